#pragma once

#include <string>

namespace ferroxctl {
class Console;
class Clock;
class Opener;
}  // namespace ferroxctl

namespace ferroxctl::syncer {

/// What a sync touches outside its own objects, injected so tests can script
/// the operator, fix the time, keep the browser closed and use their own
/// directory.
struct SyncIo {
  Console& console;
  Clock& clock;
  Opener& opener;
  /// Directory holding "tmp/" and "templates/"; empty: the working directory.
  std::string workDir;

  /// `rel` below workDir; "./rel" for the working directory.
  std::string path(const std::string& rel) const;
};

}  // namespace ferroxctl::syncer
