#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "cliupdater/updater/replace.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class Clock;
class ConfigStore;
class Console;
}  // namespace ferroxctl

namespace ferroxctl::updater {

class HttpGetter;

/// Everything the update touches outside itself. The default (see Check and
/// Update without one) is the console, clock and configuration store the
/// frame hands over, libcurl, the running executable and the deployment's
/// settings.
struct Environment {
  Console& console;
  ConfigStore& config;
  Clock& clock;
  HttpGetter& http;
  /// The URL schema document's address and the download base address.
  std::string schemaAddress;
  std::string downloadBase;
  /// The path of the program file to check and replace.
  std::function<Result<std::string>()> executablePath;
  ReplaceOps replaceOps = {};
  /// How long the daily check may wait for the tools server in all, before it
  /// asks the operator: it must never hold up the command for long.
  std::chrono::milliseconds checkTimeLimit = std::chrono::seconds(5);
  /// When set (the daily check sets it), the requests made before the
  /// operator is asked must be done by then.
  std::optional<std::chrono::steady_clock::time_point> deadline = {};
};

/// The longest URL schema document or checksum file taken.
inline constexpr std::size_t kMaxDocumentSize = 16 << 10;
/// The longest build taken.
inline constexpr std::size_t kMaxBuildSize = std::size_t(512) << 20;

/// The operating-system and processor names of this build as the tools server
/// spells them in download addresses ("linux", "amd64").
std::string OSName();
std::string ArchName();

/// The download address of program `name`: the download base address followed
/// by the URL schema's `url` with its placeholders filled from `vars`.
Result<std::string> GetURL(const std::string& name, const Environment& env);

/// The daily update check for program `name` (the frame ignores its result):
/// at most once in 24 hours, recorded in last_update_check before it runs
/// Update, whose requests before the question are bounded by checkTimeLimit.
/// Whatever goes wrong comes back as an error (only the end of the process
/// after a successful update leaves it otherwise).
Result<void> Check(const std::string& name, Console& console, Clock& clock, ConfigStore& config);
Result<void> Check(const std::string& name, const Environment& env);

/// The interactive self-replacement. Ends the process with status 0 (through
/// exitProcess) after a successful replacement; returns without error when
/// the program is up to date or the operator declines.
Result<void> Update(const std::string& name, Console& console, Clock& clock, ConfigStore& config);
Result<void> Update(const std::string& name, const Environment& env);

/// The path of the running executable, symbolic links resolved.
Result<std::string> RunningExecutable();

}  // namespace ferroxctl::updater
