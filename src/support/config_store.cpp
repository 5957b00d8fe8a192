#include "support/config_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/files.hpp"
#include "support/text.hpp"

namespace ferroxctl {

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
    return {};
  }
  auto text = readFile(file);
  if (!text) return std::unexpected(text.error());
  std::map<std::string, YAML::Node> loaded;
  try {
    YAML::Node doc = YAML::Load(*text);
    if (doc.IsMap()) {
      for (const auto& kv : doc)
        loaded[lowerAscii(kv.first.as<std::string>())] = YAML::Clone(kv.second);
    } else if (!doc.IsNull()) {
      return fail("While parsing config: {} is not a mapping of keys to values", file);
    }
  } catch (const YAML::Exception& e) {
    return fail("While parsing config: {}", e.what());
  }
  values_ = std::move(loaded);
  return {};
}

Result<void> ConfigStore::writeBack() const {
  YAML::Emitter out;
  out << YAML::BeginMap;
  for (const auto& [k, v] : values_) out << YAML::Key << k << YAML::Value << v;
  out << YAML::EndMap;
  std::string text = values_.empty() ? "{}\n" : std::string(out.c_str()) + "\n";
  // Replacing a symbolic link would cut it off from the file it points to
  // (e.g. a configuration kept with the operator's dotfiles): write the target.
  std::string target = filePath();
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    auto resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = resolved.string();
  }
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
}

}  // namespace ferroxctl
