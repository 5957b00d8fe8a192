#pragma once

#include <optional>
#include <string>

namespace ferroxctl {
class Console;
}

namespace ferroxctl::syncer {

/// Prints "[y]: " and reads the operator's answer without its line end
/// ("\n" or "\r\n"); nullopt when input has ended or can't be read.
std::optional<std::string> promptAnswer(Console& console);

}  // namespace ferroxctl::syncer
