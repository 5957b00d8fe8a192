#pragma once

#include <string>

#include "support/error.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::syncer {

/// "Diff on resource <kind> failed: <description>. Original error was: <cause>\n";
/// a missing cause reads <nil>.
Error diffError(const std::string& kind, const std::string& description, const Error* cause);

/// "Execution of action <action> failed: <description>. Original error message
/// was <cause>.\n" with the action in one line without field names.
Error executionError(const DiffAction& action, const std::string& description, const Error& cause);

}  // namespace ferroxctl::syncer
