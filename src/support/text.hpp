#pragma once

#include <string>
#include <string_view>

// Letter case of the ASCII letters only: keys, names and answers are compared
// the same way whatever the process's locale.

namespace ferroxctl {

/// `s` with the ASCII letters A-Z turned into a-z; other bytes unchanged.
std::string lowerAscii(std::string_view s);

/// `s` with the ASCII letters a-z turned into A-Z; other bytes unchanged.
std::string upperAscii(std::string_view s);

/// True when `a` and `b` are equal once their ASCII letters are lower-cased.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ferroxctl
