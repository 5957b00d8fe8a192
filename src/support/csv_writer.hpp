#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

/// One CSV line ending in a line feed, quoted as RFC 4180 says: a cell holding a comma, a
/// double quote, a carriage return or a line feed is quoted, its double
/// quotes doubled.
std::string csvLine(const std::vector<std::string>& cells);

}  // namespace ferroxctl
