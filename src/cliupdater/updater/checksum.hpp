#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl::updater {

/// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

/// SHA-256 of the file at `path`, read in pieces; errors carry the system's text.
Result<std::string> Sha256OfFile(const std::string& path);

}  // namespace ferroxctl::updater
