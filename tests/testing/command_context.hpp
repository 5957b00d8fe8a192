#pragma once

#include <string>
#include <vector>

#include "commands/command_context.hpp"
#include "commands/options.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/call_log.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "testing/recording_opener.hpp"

namespace ferroxtest {

/// What the frame hands a command, owned by the test: a scripted console, a
/// clock that stands still, an opener that opens nothing, every option at its
/// default and an empty configuration store. Set options and keys directly;
/// context() hands them to the code under test.
struct CommandWorld {
  ferroxctl::StringConsole console;
  ferroxctl::FakeClock clock;
  RecordingOpener opener;
  ferroxctl::OptionValues options = ferroxctl::OptionValues::defaults();
  ferroxctl::ConfigStore config;
  /// Whether the context's call log writes (to `console`'s standard error,
  /// timed on `clock`), as -v makes it.
  bool logCalls = false;
  ferroxctl::CallLog calls{console, clock};

  ferroxctl::CommandContext context(std::vector<std::string> args = {}, std::string path = "") {
    return {console,         clock,          opener,
            options,         config,         logCalls ? calls : ferroxctl::noCallLog(),
            std::move(args), std::move(path)};
  }
};

/// For managers built only to read: a console and a clock no test looks at,
/// to await provisioning requests with and write notices to.
inline ferroxctl::FerroxWait unreadWait() {
  static ferroxctl::StringConsole console;
  static ferroxctl::FakeClock clock;
  return {.console = console, .clock = clock};
}

}  // namespace ferroxtest
