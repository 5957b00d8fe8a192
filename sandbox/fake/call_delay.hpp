#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "support/error.hpp"

namespace ferroxsandbox {

/// A pause before every answer of a simulated service, so the sandbox can
/// answer as slowly as the institution's systems do across a network. The
/// pause itself is handed in, so tests see it without waiting.
class CallDelay {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;
  /// Every call from now on waits `delay` (zero: none) through `pause`
  /// (empty: the calling thread sleeps).
  void set(std::chrono::milliseconds delay, Pause pause = {});
  /// Called by a service before it answers a call.
  void apply() const;

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds delay_{0};
  Pause pause_;
};

/// How fast the simulated institution works: read from STATE/speed.json when
/// the services start (written before `sandbox/ctl start`; no file: as fast
/// as it can). Keys, all in milliseconds: "provisioningFinishMs" (how long the
/// provisioning service takes to finish a request), "iamCallDelayMs",
/// "peopleCallDelayMs", "resourcesCallDelayMs" (a pause before every answer).
struct SandboxSpeed {
  std::chrono::milliseconds provisioningFinish{0};
  std::chrono::milliseconds iamCall{0};
  std::chrono::milliseconds peopleCall{0};
  std::chrono::milliseconds resourcesCall{0};
};

/// The speed named in `file`; a missing file is the full speed. An unknown
/// key or a value that is not a whole number of at least 0 is an error, so a
/// misspelt setting cannot silently leave the sandbox at full speed.
ferroxctl::Result<SandboxSpeed> loadSandboxSpeed(const std::string& file);

}  // namespace ferroxsandbox
