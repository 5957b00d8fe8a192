#pragma once

#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

/// Opens a file or address with the desktop's default handler. Abstract so
/// tests never open anything.
class Opener {
 public:
  virtual ~Opener() = default;
  /// Starts the handler and returns once it has started, without waiting for
  /// it (or the browser it starts). Fails only when it can't be started.
  virtual Result<void> open(const std::string& target) = 0;
};

/// The platform's opener: "xdg-open" on Linux and other Unix desktops,
/// "rundll32" "url.dll,FileProtocolHandler" on Windows.
Opener& systemOpener();

/// The command line the platform's opener runs for `target`. A target that
/// starts with "-" is taken as a relative path, so it is never read as an option.
std::vector<std::string> openerCommand(const std::string& target, bool windows);

}  // namespace ferroxctl
