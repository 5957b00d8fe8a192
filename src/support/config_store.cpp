#include "support/config_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/files.hpp"
#include "support/text.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl {
namespace {

// Far more than any configuration; a larger file is not one.
constexpr std::size_t kMaxConfigSize = 1 << 20;

using Values = std::map<std::string, YAML::Node>;

Result<Values> parseConfig(const std::string& text, const std::string& file) {
  Values loaded;
  try {
    YAML::Node doc = YAML::Load(text);
    if (doc.IsMap()) {
      for (const auto& kv : doc)
        loaded[lowerAscii(kv.first.as<std::string>())] = YAML::Clone(kv.second);
    } else if (!doc.IsNull()) {
      return fail("While parsing config: {} is not a mapping of keys to values", file);
    }
  } catch (const YAML::Exception& e) {
    return fail("While parsing config: {}", e.what());
  }
  return loaded;
}

std::string emitConfig(const Values& values) {
  if (values.empty()) return "{}\n";
  YAML::Emitter out;
  out << YAML::BeginMap;
  for (const auto& [k, v] : values) out << YAML::Key << k << YAML::Value << v;
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// The same value, byte for byte: texts compared as read, anything nested as written.
bool sameValue(const YAML::Node& a, const YAML::Node& b) {
  // Quoting is the writer's choice (it shows in the tag): only the text counts.
  if (a.Type() != b.Type()) return false;
  if (a.IsScalar()) return a.Scalar() == b.Scalar();
  if (a.IsNull()) return true;
  YAML::Emitter ea, eb;
  ea << a;
  eb << b;
  return std::string_view(ea.c_str()) == std::string_view(eb.c_str());
}

}  // namespace

ConfigStore::ConfigStore(std::string configDir) : configDir_(std::move(configDir)) {}

Result<void> ConfigStore::resolveDirectory() {
  if (!configDir_.empty()) {
    dir_ = configDir_;
    return {};
  }
  auto home = homeDirectory();
  if (!home) return wrap(home.error(), "coult not read home directory: {}\n");
  dir_ = *home + "/.config/morna/ferroxctl";
  return {};
}

Result<void> ConfigStore::load() {
  if (auto r = resolveDirectory(); !r) return r;
  const std::string file = filePath();
  struct stat st;
  const bool present = stat(file.c_str(), &st) == 0;
  // A path through a regular file counts as missing, so creating its
  // directory reports the fault; any other failure is the reader's error.
  if (!present && errno != ENOENT && errno != ENOTDIR)
    return fail("stat {}: {}", file, std::strerror(errno));
  if (!present) {
    if (auto r = makeDirectories(dir_, 0744); !r)
      return wrap(r.error(), "could not create path to config file: {}\n");
    // O_EXCL: never truncate a file that appeared meanwhile, nor follow a
    // dangling link to create a file somewhere else.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
      return fail("could not create config file: open {}: {}\n", file, std::strerror(errno));
    close(fd);
    values_.clear();
    loadedText_.clear();
    holdsLoadedText_ = true;
    return {};
  }
  removeStaleTemporaries(dir_, "config.yaml", ".tmp-");
  auto text = readOwnFile(file, kMaxConfigSize);
  if (!text) return std::unexpected(text.error());
  // Read again (the update check does at every start) and unchanged on both
  // sides: the values are those already held, checks and all.
  if (holdsLoadedText_ && *text == loadedText_) return {};
  if (auto bad = invalidUtf8Position(*text))
    return fail(
        "While parsing config: {}: line {}, column {}: not UTF-8; the file is left as it is, "
        "since writing it back would change that value",
        file, bad->line, bad->column);
  // YAML allows no NUL; the parser would take it for the start of another encoding.
  if (text->find('\0') != std::string::npos)
    return fail("While parsing config: {}: holds a NUL byte", file);
  auto loaded = parseConfig(*text, file);
  if (!loaded) return std::unexpected(loaded.error());
  // What cannot be written back as it was is refused now, not changed later.
  const std::string written = emitConfig(*loaded);
  auto again = parseConfig(written, file);
  if (!again || again->size() != loaded->size() || invalidUtf8Position(written))
    return fail("While parsing config: {}: its keys would not be written back as they are", file);
  for (const auto& [key, value] : *loaded) {
    auto it = again->find(key);
    if (it == again->end() || !sameValue(value, it->second))
      return fail("While parsing config: {}: the value of {} would not be written back as it is",
                  file, key);
  }
  values_ = std::move(*loaded);
  loadedText_ = std::move(*text);
  holdsLoadedText_ = true;
  return {};
}

Result<void> ConfigStore::writeBack() const {
  std::string text = emitConfig(values_);
  // Replacing a symbolic link would cut it off from the file it points to
  // (e.g. a configuration kept with the operator's dotfiles): write the target.
  std::string target = filePath();
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    auto resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = resolved.string();
  }
  // Most commands change nothing: rewriting and syncing the same text would
  // be most of a short command's time on a busy disk.
  struct stat st;
  if (text == loadedText_ && stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & 07777) == 0600 && st.st_uid == geteuid())
    return {};
  return writeFileAtomically(target, text, 0600);
}

std::string ConfigStore::get(std::string_view key) const {
  auto it = values_.find(lowerAscii(key));
  // Values are read as text; a nested value (which the file should not hold)
  // reads as empty but is written back as it was.
  if (it == values_.end() || !it->second.IsScalar()) return "";
  return it->second.as<std::string>();
}

void ConfigStore::set(std::string_view key, std::string value) {
  values_[lowerAscii(key)] = YAML::Node(std::move(value));
  holdsLoadedText_ = false;
}

}  // namespace ferroxctl
