#pragma once

#include <string>
#include <string_view>

namespace ferroxctl {

/// Standard base64 (RFC 4648 section 4) of `bytes`, with "=" fill.
std::string base64Encode(std::string_view bytes);

}  // namespace ferroxctl
