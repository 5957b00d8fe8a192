#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

class Clock;

/// Opens a file or address with the desktop's default handler. Abstract so
/// tests never open anything.
class Opener {
 public:
  virtual ~Opener() = default;
  /// Starts the handler and gives it a short time to fail; it is not waited
  /// for beyond that (it may run as long as the browser it started). Fails
  /// when it can't be started or ends unsuccessfully within that time.
  virtual Result<void> open(const std::string& target) = 0;
};

/// The platform's opener: "xdg-open" on Linux and other Unix desktops,
/// "rundll32" "url.dll,FileProtocolHandler" on Windows. xdg-open starts and
/// then finds that no browser is configured, or stays in the foreground for
/// as long as the browser it started runs: open() waits for its end, but no
/// longer than `settle` on `clock`. An end with a status other than 0 (or by
/// a signal) within it is the error; a handler still running after it counts
/// as opened, and is reaped whenever it ends. It reads nothing of the
/// program's standard input, which stays the operator's.
class SystemOpener : public Opener {
 public:
  SystemOpener(Clock& clock, std::chrono::nanoseconds settle) : clock_(clock), settle_(settle) {}
  Result<void> open(const std::string& target) override;

 private:
  Clock& clock_;
  std::chrono::nanoseconds settle_;
};

/// The process's SystemOpener: on the real clock, with the settle window of
/// the process's settings (openerSettleSeconds) as they are at its first use.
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
