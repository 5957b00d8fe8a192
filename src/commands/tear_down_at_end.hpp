#pragma once

namespace ferroxctl {

/// Tears a manager down when the command ends, on every path.
template <typename M>
struct TearDownAtEnd {
  M& manager;
  ~TearDownAtEnd() { manager.TearDown(); }
};

}  // namespace ferroxctl
