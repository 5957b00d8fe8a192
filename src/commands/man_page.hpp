#pragma once

#include <string>

namespace ferroxctl {

/// The manual page ferroxctl(1) in the man macros of roff: the program, then
/// one section per command with its usage line, aliases, help text, options
/// and examples, all from the command and option tables.
std::string manPage();

}  // namespace ferroxctl
