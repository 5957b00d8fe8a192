#pragma once

#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl::kelgroup {

/// The group identifiers the input file names, in file order: a YAML list of
/// records of which only "identifier" counts (other keys are ignored). Fails
/// when the file does not read or decode, or a record names no identifier,
/// naming the file, line and field.
Result<std::vector<std::string>> ReadGroupInput(const std::string& fileName);
/// The same on a text read already from `fileName` (named in errors).
Result<std::vector<std::string>> ParseGroupInput(const std::string& text,
                                                 const std::string& fileName);

}  // namespace ferroxctl::kelgroup
