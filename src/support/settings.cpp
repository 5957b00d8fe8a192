/*
 * Keeps the process's settings and builds changed copies of them from JSON files. withOverrides
 * starts from the built-in values and applies one file after another to the same object, so a
 * later file wins. The first error ends the load and no half-changed settings are returned. A
 * loaded result takes effect only once it is passed to setSettings, which overwrites the object
 * that settings() refers to.
 */
#include "support/settings.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/files.hpp"

namespace ferroxctl {
namespace {

Settings& current() {
  static Settings s = Settings::builtIn();
  return s;
}

// Whole seconds from `least` on, as the waits need them.
bool wholeSeconds(const std::string& text, int least) {
  int n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end check refuses text with a valid start: "1.5" parses as 1 and stops at the point. Empty
  // text and numbers too large for an int set `error`.
  return error == std::errc() && end == text.data() + text.size() && n >= least;
}

Result<void> checkSeconds(const std::string& file, const char* name, const std::string& value,
                          int least) {
  if (wholeSeconds(value, least)) return {};
  return fail("settings file {}: {} must be a whole number of seconds of at least {}, not {:?}",
              file, name, least, value);
}

Result<void> applyFile(Settings& s, const std::string& file) {
  auto text = readFile(file);
  if (!text) return std::unexpected(text.error());
  // With exceptions turned off, malformed text gives a discarded value, which is no object either,
  // so the next check catches both.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return fail("settings file {}: not a JSON object", file);
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return fail("settings file {}: {} is not a text", file, key);
    bool known = false;
// Expands to one comparison per entry of the settings table, so a new entry can be overridden
// without a change here.
#define FERROXCTL_SETTING_APPLY(name, v, help) \
  if (key == #name) {                          \
    s.name = value.get<std::string>();         \
    known = true;                              \
  }
    FERROXCTL_SETTINGS(FERROXCTL_SETTING_APPLY)
#undef FERROXCTL_SETTING_APPLY
    if (!known) return fail("settings file {}: unknown setting {}", file, key);
  }
  // A poll every 0 s would ask the provisioning service without pause.
  if (auto r = checkSeconds(file, "ferroxPollSeconds", s.ferroxPollSeconds, 1); !r) return r;
  // Zero is allowed here and means no wait. The checks run after every file, on the values as they
  // then stand.
  if (auto r = checkSeconds(file, "openerSettleSeconds", s.openerSettleSeconds, 0); !r) return r;
  return checkSeconds(file, "mailboxSettleSeconds", s.mailboxSettleSeconds, 0);
}

}  // namespace

Settings Settings::builtIn() { return Settings{}; }

Result<Settings> Settings::withOverrides(const std::string& path) {
  namespace fs = std::filesystem;
  Settings s = builtIn();
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    for (const auto& entry : fs::directory_iterator(path, ec))
      if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    // Directory iteration has no defined order. The sort compares text, so "10-a.json" comes
    // before "9-b.json".
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const auto& f : files)
    if (auto r = applyFile(s, f); !r) return std::unexpected(r.error());
  return s;
}

std::chrono::seconds settingSeconds(const std::string& value) {
  int n = 5;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Text such as "7x" has already set n to 7 by now, so the fallback must be assigned again.
  if (error != std::errc() || end != value.data() + value.size() || n < 0) n = 5;
  return std::chrono::seconds(n);
}

const Settings& settings() { return current(); }
void setSettings(Settings s) { current() = std::move(s); }

}  // namespace ferroxctl
