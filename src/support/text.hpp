#pragma once

#include <string>
#include <string_view>
#include <vector>

// Letter case of the ASCII letters only: keys, names and answers are compared
// the same way whatever the process's locale. And the one join of texts, and
// the one trim of blanks around a value.

namespace ferroxctl {

/// `s` with the ASCII letters A-Z turned into a-z; other bytes unchanged.
std::string lowerAscii(std::string_view s);

/// `s` with the ASCII letters a-z turned into A-Z; other bytes unchanged.
std::string upperAscii(std::string_view s);

/// True when `a` and `b` are equal once their ASCII letters are lower-cased.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// `s` without the blanks (spaces and tabs) at its start and end.
std::string_view trimBlanks(std::string_view s);

/// The parts in order with `separator` between each two; "" for none.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace ferroxctl
