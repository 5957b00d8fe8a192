#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferroxctl {

/// Standard base64 (RFC 4648 section 4) of `bytes`, with "=" fill.
std::string base64Encode(std::string_view bytes);

/// The bytes of standard base64 text with "=" fill; nullopt when `text` is not
/// such text (a wrong length, a character outside the alphabet).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace ferroxctl
