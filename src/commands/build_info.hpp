#pragma once

#include <string_view>

namespace ferroxctl {

/// The version of this program, as `version` prints it.
inline constexpr std::string_view kVersion = "0.0.2";

/// The commit this build was made from (12 hex digits), or "unknown" when the
/// sources were not a git checkout.
std::string_view buildCommit();
/// The day of the build, YYYY-MM-DD (UTC).
std::string_view buildDate();

}  // namespace ferroxctl
