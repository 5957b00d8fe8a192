#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl::updater {

/// SHA-256 of data given piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view data);
  /// The digest of everything so far as 64 lower-case hexadecimal digits.
  std::string hex() const;

 private:
  struct Context;
  Context* ctx_;
};

/// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

/// SHA-256 of the file at `path`, read in pieces; errors carry the system's text.
Result<std::string> Sha256OfFile(const std::string& path);

}  // namespace ferroxctl::updater
