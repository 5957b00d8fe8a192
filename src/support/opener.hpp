#pragma once

#include <string>

#include "support/error.hpp"

namespace ferroxctl {

/// Hands a file or address to the desktop's default handler (the browser for
/// addresses and HTML reports). Abstract so tests can open nothing, or drive a
/// headless browser instead.
class Opener {
 public:
  virtual ~Opener() = default;
  /// Starts the handler for `target` without waiting for it; errors say why it
  /// could not be started.
  virtual Result<void> open(const std::string& target) = 0;
};

/// The desktop's opener: "rundll32 url.dll,FileProtocolHandler" on Windows,
/// "open" on macOS, "xdg-open" elsewhere. The target is passed as one
/// argument, never through a shell.
Opener& systemOpener();

}  // namespace ferroxctl
