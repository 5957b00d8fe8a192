#pragma once

#include <yaml-cpp/node/node.h>

#include <map>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {

/// The configuration file `config.yaml`: a YAML mapping of keys to text values.
/// Keys are matched without regard to letter case; a missing key reads as "".
class ConfigStore {
 public:
  /// The store for the configuration directory `configDir`; empty means the
  /// home directory joined with ".config/morna/ferroxctl".
  explicit ConfigStore(std::string configDir = "");

  /// Reads config.yaml into the store. A missing file is created empty (its
  /// directory with mode 0744, the file owner-only) and the store stays empty.
  /// A file that can't be read or parsed fails the load and is left untouched.
  /// Loading again replaces every value set meanwhile with the file's.
  Result<void> load();
  /// Writes the whole store back as a YAML mapping with lower-case keys,
  /// replacing the file atomically, owner-only. A file that already holds
  /// exactly that text, owner-only, is left as it is (no rewrite, no sync).
  Result<void> writeBack() const;

  /// The value of `key` (any letter case), "" when absent.
  std::string get(std::string_view key) const;
  /// Sets `key`; the stored key is its lower-case form.
  void set(std::string_view key, std::string value);

  /// The configuration directory in use (after load()).
  const std::string& directory() const { return dir_; }
  /// Path of config.yaml (after load()).
  std::string filePath() const { return dir_ + "/config.yaml"; }

 private:
  Result<void> resolveDirectory();

  std::string configDir_;
  std::string dir_;
  std::map<std::string, YAML::Node> values_;  // lower-case key -> value
  std::string loadedText_;                    // the file's text as load() read it
  bool holdsLoadedText_ = false;              // values_ are loadedText_'s, unchanged since
};

}  // namespace ferroxctl
