#pragma once

#include <string>
#include <vector>

namespace ferroxtest {

/// Debian's Chromium, the browser the page tests drive.
inline constexpr char kChromium[] = "/usr/bin/chromium";

/// The command line that starts Chromium headless with a fresh profile in
/// `profile` and without any network use of its own (no sync, updates or
/// background requests). Adds --no-sandbox only when running as root, where
/// Chromium refuses to start without it.
std::vector<std::string> headlessChromium(const std::string& profile);

}  // namespace ferroxtest
