#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

/// One CSV line ending in a line feed, quoted as RFC 4180 says: a cell holding a comma, a
/// double quote, a carriage return or a line feed is quoted, its double
/// quotes doubled, and a row of one empty cell is written `""` (a blank line
/// would be no row), a cell beginning with a byte order mark quoted. A cell that a spreadsheet
/// would take for a formula (one beginning with "=", "+", "-", "@", a tab or a carriage return)
/// gets a leading "'" first, so that opening the file runs nothing: names come from outside, and
/// the password files sit next to them.
std::string csvLine(const std::vector<std::string>& cells);

}  // namespace ferroxctl
