#pragma once

#include <string>

#include "support/error.hpp"

namespace ferroxctl {

/// A fresh institution password: 31 distinct characters (10 digits, 21
/// lower-case letters) in random order, followed by "#". Every choice and the
/// shuffle come from the operating system's secure random source (OpenSSL);
/// its failure is returned.
Result<std::string> GenerateKELPassword();

}  // namespace ferroxctl
