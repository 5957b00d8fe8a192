/*
 * Replaces the running program with the build a tools server publishes, after the operator agrees.
 * Check skips the work if the recorded time is less than 24 hours old, otherwise records the new
 * time and hands over to Update with a deadline. Update gets the address from the schema document,
 * compares local and published digests, asks, streams the build into a temporary file, verifies it
 * and only then swaps the files. The overloads taking a console build the real Environment and
 * turn exceptions into errors; those taking an Environment do the work.
 */
#include "cliupdater/updater/updater.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "cliupdater/updater/check_time.hpp"
#include "cliupdater/updater/checksum.hpp"
#include "cliupdater/updater/http_get.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace ferroxctl::updater {
namespace {

constexpr auto kCheckInterval = std::chrono::hours(24);

// An unknown variable still yields a value, so it fills its placeholder and the counts keep
// matching: "version" becomes the path part "asdf".
std::string valueOf(const std::string& var, const std::string& name) {
  if (var == "OS") return OSName();
  if (var == "ARCH") return ArchName();
  if (var == "name") return name;
  return "asdf";
}

// Fills the %s placeholders of `format` with `values` in order ("%%" is a
// percent sign). A count that does not match, or any other verb, is an error
// rather than a mangled address.
Result<std::string> fillPlaceholders(const std::string& format,
                                     const std::vector<std::string>& values) {
  // With "/%s/100%%" and the value "linux" this builds "/linux/100%". Inserted values aren't
  // scanned again, so a percent sign inside one is copied as it is.
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // A percent sign at the very end gets '\0' as its verb and so ends in the error of the last
    // branch.
    char verb = i + 1 < format.size() ? format[i + 1] : '\0';
    ++i;
    if (verb == '%') {
      out += '%';
    } else if (verb == 's' && next < values.size()) {
      out += values[next++];
    } else if (verb == 's') {
      return fail("url schema: \"url\" has more placeholders than \"vars\" names values");
    } else {
      return fail("url schema: \"url\" may only hold %s placeholders");
    }
  }
  // Here `next` is the number of values used, so a smaller number than given means some were left
  // over.
  if (next != values.size())
    return fail("url schema: \"vars\" names more values than \"url\" has placeholders");
  return out;
}

std::string fetchFailure(const HttpFailure& f) { return f.message; }

// A schema document or checksum file: short, and within the check's time.
GetLimits documentLimits(const Environment& env) {
  // Without a deadline the time limit stays zero, which leaves just the getter's own connect and
  // stall limits.
  GetLimits limits;
  limits.maxBody = kMaxDocumentSize;
  if (env.deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*env.deadline -
                                                             std::chrono::steady_clock::now());
    // A deadline that has passed gives zero or less, and zero would mean no limit at all. With 20
    // ms overrun the request gets 1 ms and fails quickly instead.
    limits.timeLimit = std::max(left, std::chrono::milliseconds(1));
  }
  return limits;
}

Result<std::string> localChecksum(const Environment& env) {
  auto path = env.executablePath();
  if (!path) return wrap(path.error(), "could not evaluate checksum of binary: {}");
  auto sum = Sha256OfFile(*path);
  if (!sum) return wrap(sum.error(), "could not evaluate checksum of binary: {}");
  return *sum;
}

Result<std::string> remoteChecksum(const std::string& url, const Environment& env) {
  auto answer = env.http.get(url + ".checksum", documentLimits(env));
  if (!answer) {
    // The failure's kind picks the wording: the answer broke off, or none came.
    const char* what = answer.error().whileReading ? "could not read checksum from server"
                                                   : "could request checksum from server";
    return fail("could not retreive remote checksum: {}: {}", what, answer.error().message);
  }
  const std::string& body = answer->body;
  // A file of the form "digest  name" is cut at the first blank. Without a blank, find gives npos
  // and the whole body is kept, including a line end.
  return body.substr(0, body.find(' '));
}

// The operator's consent: only "y" or "yes" in any letter case.
bool operatorAgrees(const std::string& name, Console& console) {
  console.out() << "Do you want to update " << name << "? [Y/n]\n";
  std::string line;
  // No line to read counts as a refusal, as do an empty line and an answer with blanks around it.
  if (!console.readLine(line)) return false;
  if (line.ends_with('\r')) line.pop_back();
  return equalsIgnoringCase(line, "y") || equalsIgnoringCase(line, "yes");
}

// The published digest without the line end a checksum file may carry: the
// up-to-date comparison is byte for byte, but a build must still verify
// against a correctly published digest.
std::string publishedDigest(std::string remote) {
  while (!remote.empty() && (remote.back() == '\n' || remote.back() == '\r')) remote.pop_back();
  return remote;
}

Result<void> verifyDownload(long status, const std::string& actual, const std::string& remote) {
  constexpr auto kPrefix = "the download failed verification and was not installed: ";
  // Tested before the digest, since the body of an error answer was hashed too and would otherwise
  // be reported as a mismatch.
  if (status < 200 || status > 299)
    return fail("{}the server answered with status {}", kPrefix, status);
  std::string expected = publishedDigest(remote);
  if (actual != expected)
    return fail("{}its SHA-256 checksum is {}, the published checksum is {}", kPrefix, actual,
                expected);
  return {};
}

Result<void> checkAndRun(const std::string& name, Console& console, Clock& clock,
                         ConfigStore& config,
                         Result<void> (*step)(const std::string&, const Environment&)) {
  // Lives on this frame while `env` refers to it, so the step must be done with it when it
  // returns.
  CurlGetter http(settings().extraRootCAFile);
  Environment env{console,
                  config,
                  clock,
                  http,
                  settings().updateUrlSchemaAddress,
                  settings().updateDownloadBaseAddress,
                  RunningExecutable};
  // An answer the tools server shapes must not end the program with an
  // exception; only a finished update ends it (ProcessExit is no exception).
  try {
    return step(name, env);
  } catch (const std::exception& e) {
    return fail("the update stopped: {}", e.what());
  }
}

}  // namespace

// Fixed when the program is compiled, so a build asks for its own kind. An unlisted system stops
// the compilation instead of asking for a wrong address.
std::string OSName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
#error "no tools-server name for this operating system"
#endif
}

// Names the processor the build was made for, not the machine's: a 32-bit x86 build says "386" on
// a 64-bit machine too.
std::string ArchName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#else
#error "no tools-server name for this processor"
#endif
}

// The status isn't looked at: any answer whose body is a well-formed schema is used.
Result<std::string> GetURL(const std::string& name, const Environment& env) {
  auto answer = env.http.get(env.schemaAddress, documentLimits(env));
  if (!answer) return fail("{}", fetchFailure(answer.error()));
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(answer->body);
  } catch (const nlohmann::json::exception& e) {
    return fail("{}", e.what());
  }
  // The order matters: operator[] throws on a value that is neither object nor null, and on this
  // non-const object it would insert a missing key. So the type and contains tests come first.
  const bool wellFormed = doc.is_object() && doc.contains("url") && doc["url"].is_string() &&
                          doc.contains("vars") && doc["vars"].is_array() &&
                          std::all_of(doc["vars"].begin(), doc["vars"].end(),
                                      [](const nlohmann::json& v) { return v.is_string(); });
  if (!wellFormed)
    return fail("url schema: expected an object with a text \"url\" and a list of texts \"vars\"");
  std::vector<std::string> values;
  for (const auto& var : doc["vars"]) values.push_back(valueOf(var.get<std::string>(), name));
  auto path = fillPlaceholders(doc["url"].get<std::string>(), values);
  if (!path) return std::unexpected(path.error());
  // Appended to an origin, anything but a path would change which host serves the build.
  if (!path->starts_with('/'))
    return fail("url schema: \"url\" must give a path beginning with \"/\", not {}", *path);
  return env.downloadBase + *path;
}

Result<void> Check(const std::string& name, Console& console, Clock& clock, ConfigStore& config) {
  // The parameter type of `step` selects the overload that takes an Environment, so this is no
  // recursion.
  return checkAndRun(name, console, clock, config, Check);
}

Result<void> Check(const std::string& name, const Environment& env) {
  // Done before the interval test, so leftovers go even when the check itself is skipped. Without
  // a path there is nothing to clean, and the check goes on.
  if (auto path = env.executablePath()) RemoveStaleBuilds(*path);
  if (auto loaded = env.config.load(); !loaded)
    return wrap(loaded.error(), "could not read config: {}");
  const auto now = env.clock.now();
  // An empty or unreadable time gives nothing and lets the check run. A time exactly 24 hours old
  // runs it as well, since the comparison is strict.
  if (auto last = ParseCheckTime(env.config.get("last_update_check"));
      last && *last + kCheckInterval > now)
    return {};
  // Recorded before the update runs, so a declined or failed update also
  // counts as the day's check.
  env.config.set("last_update_check", FormatCheckTime(now));
  // If the time can't be recorded the update doesn't run, because every later command would then
  // check again.
  if (auto written = env.config.writeBack(); !written)
    return wrap(written.error(), "could not update cache: {}");
  // A copy, so the caller's Environment keeps its own deadline. The one set here covers the schema
  // and checksum requests together, not each of them.
  Environment bounded = env;
  bounded.deadline = std::chrono::steady_clock::now() + env.checkTimeLimit;
  return Update(name, bounded);
}

Result<void> Update(const std::string& name, Console& console, Clock& clock, ConfigStore& config) {
  return checkAndRun(name, console, clock, config, Update);
}

Result<void> Update(const std::string& name, const Environment& env) {
  Console& console = env.console;
  if (auto path = env.executablePath()) RemoveStaleBuilds(*path);
  auto url = GetURL(name, env);
  if (!url) return wrap(url.error(), "could not get URL: {}");
  console.out() << "Download URL is: " << *url << "\n";

  constexpr auto kCheckFailed =
      "could not check if up-to-date (updating might resolve this issue): {}";
  auto local = localChecksum(env);
  if (!local) return wrap(local.error(), kCheckFailed);
  auto remote = remoteChecksum(*url, env);
  if (!remote) return wrap(remote.error(), kCheckFailed);
  // Compared with the digest as received. One that ends in a line break differs from the local
  // digest, so the operator is asked.
  if (*local == *remote) {
    console.out() << "already up-to-date\n";
    return {};
  }
  if (!operatorAgrees(name, console)) return {};

  console.out() << "downloading from " << *url << "\n";
  // Located first: the build is written beside it as it arrives.
  auto path = env.executablePath();
  if (!path) return wrap(path.error(), "failed to retreive the executable path: {}");
  // A failure to create the file isn't visible here; ReplaceExecutable reports it. On each early
  // return below, the destructor removes the temporary file.
  NewBuild build(*path);
  // Fresh limits without a time limit: the daily check's deadline must not cut off a long download
  // the operator has agreed to.
  GetLimits limits;
  limits.maxBody = kMaxBuildSize;
  limits.sink = [&build](std::string_view piece) {
    build.append(piece);
    // The transfer goes on even if a piece couldn't be written, since append keeps that failure
    // for later.
    return true;
  };
  auto download = env.http.get(*url, limits);
  if (!download && !download.error().whileReading)
    return fail("failed to connect to the server: {}", download.error().message);
  if (!download)
    return fail("the download failed verification and was not installed: {}",
                download.error().message);
  // Up to here the program's own file is untouched; status and digest must both pass before it is
  // replaced.
  if (auto verified = verifyDownload(download->status, build.sha256(), *remote); !verified)
    return verified;

  if (auto replaced = ReplaceExecutable(*path, build, *url, console, env.replaceOps); !replaced)
    return replaced;
  console.out() << "update successful\n";
  // Flushed first, because nothing in this function runs after exitProcess.
  console.out().flush();
  exitProcess(0);
}

Result<std::string> RunningExecutable() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return fail("readlink /proc/self/exe: {}", std::strerror(errno));
  // readlink doesn't add a terminating zero, so the length has to come from its return value.
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace ferroxctl::updater
