/*
 * Holds the process-wide settings and builds them from the compiled-in table plus optional JSON
 * overrides. Overrides are applied file by file to one copy, which is returned only if all of them
 * succeed. The shared object changes only through setSettings.
 */
#include "support/settings.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/files.hpp"

namespace ferroxctl {
namespace {

Settings& current() {
  // Built on first use, so reading settings before any setSettings call yields the built-in
  // values.
  static Settings s = Settings::builtIn();
  return s;
}

Result<void> applyFile(Settings& s, const std::string& file) {
  auto text = readFile(file);
  if (!text) return std::unexpected(text.error());
  // With exceptions turned off, malformed JSON yields a discarded value, which the object check
  // below refuses.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return fail("settings file {}: not a JSON object", file);
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return fail("settings file {}: {} is not a text", file, key);
    bool known = false;
// Expands to one comparison per table entry, so a new entry in the table is accepted here without
// further code.
#define FERROXCTL_SETTING_APPLY(name, v, help) \
  if (key == #name) {                          \
    s.name = value.get<std::string>();         \
    known = true;                              \
  }
    FERROXCTL_SETTINGS(FERROXCTL_SETTING_APPLY)
#undef FERROXCTL_SETTING_APPLY
    if (!known) return fail("settings file {}: unknown setting {}", file, key);
  }
  return {};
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
    // Directory iteration has no defined order; sorting makes the later name win when two files
    // set the same key.
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  for (const auto& f : files)
    if (auto r = applyFile(s, f); !r) return std::unexpected(r.error());
  return s;
}

const Settings& settings() { return current(); }
// Assigns in place, so references obtained earlier from settings() see the new values.
void setSettings(Settings s) { current() = std::move(s); }

}  // namespace ferroxctl
