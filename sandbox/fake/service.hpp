#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fake/call_delay.hpp"
#include "support/error.hpp"

namespace ferroxsandbox {

/// What every simulated service gets: where state lives and the sandbox PKI.
struct SandboxContext {
  std::string stateDir;
  std::string caCertFile;      // the sandbox CA (plays the institution root)
  std::string serverCertFile;  // certificate for 127.0.0.1/localhost signed by it
  std::string serverKeyFile;
  std::string seedDir;  // sandbox/seed: the organisation's data the services start from
  SandboxSpeed speed;   // STATE/speed.json
};

/// One simulated outside system, listening on loopback.
class FakeService {
 public:
  virtual ~FakeService() = default;
  /// A short name for logs ("signin", "people", "tools", ...).
  virtual std::string name() const = 0;
  /// Starts listening (on a free port unless told otherwise) and returns the
  /// ferroxctl settings that point at it, as a JSON object of text values.
  virtual ferroxctl::Result<nlohmann::json> start(const SandboxContext& ctx) = 0;
  /// Stops listening; called once before the program ends.
  virtual void stop() = 0;
};

/// The context for a state directory laid out by sandbox/ctl.
SandboxContext contextForState(const std::string& stateDir);

}  // namespace ferroxsandbox
