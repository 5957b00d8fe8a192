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

/// `inner`, used only where a desktop session can show what it opens: on a
/// Unix machine without DISPLAY and WAYLAND_DISPLAY (over SSH, in cron) it
/// fails with the reason instead of starting an opener that can only fail,
/// or take over the terminal with a text browser.
class DesktopOpener : public Opener {
 public:
  explicit DesktopOpener(Opener& inner) : inner_(inner) {}
  Result<void> open(const std::string& target) override;

 private:
  Opener& inner_;
};

/// The command line the platform's opener runs for `target`. A target that
/// starts with "-" is taken as a relative path, so it is never read as an option.
std::vector<std::string> openerCommand(const std::string& target, bool windows);

}  // namespace ferroxctl
