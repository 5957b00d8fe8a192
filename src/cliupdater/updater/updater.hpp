#pragma once

#include <string>

#include "support/error.hpp"

namespace ferroxctl {
class Console;
}

namespace ferroxctl::updater {

/// The daily update check for program `name` (the frame ignores its result).
Result<void> Check(const std::string& name, Console& console);
/// The interactive self-replacement; ends the process with status 0 after a
/// successful replacement.
Result<void> Update(const std::string& name, Console& console);

}  // namespace ferroxctl::updater
