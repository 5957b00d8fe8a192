#pragma once

#include "support/interruption.hpp"

namespace ferroxtest {

/// An interrupt a test raises by hand, at the moment it chooses.
class ManualInterruption : public ferroxctl::Interruption {
 public:
  bool requested() const override { return raised; }
  void changesStarting() const override { changesStarted = true; }
  void raise() { raised = true; }
  bool raised = false;
  mutable bool changesStarted = false;
};

}  // namespace ferroxtest
