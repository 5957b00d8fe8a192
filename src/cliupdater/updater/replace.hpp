#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {
class Console;
}

namespace ferroxctl::updater {

/// The file operations of a replacement that can fail after the new build is
/// written. A seam so tests can make either rename fail.
struct ReplaceOps {
  std::function<int(const char* from, const char* to)> rename =
      [](const char* from, const char* to) { return ::rename(from, to); };
};

/// Puts `content` in place of the executable at `path` so that a failure at
/// any step leaves a runnable program under `path`: the new build is written
/// to a temporary file beside it first (mode 0744, flushed to disk), then the
/// running file is renamed to `path` + "_old", the new file renamed into
/// place and the old file deleted. `downloadURL` goes into the message of a
/// failed write, which tells the operator where to get the build by hand.
Result<void> ReplaceExecutable(const std::string& path, std::string_view content,
                               const std::string& downloadURL, Console& console,
                               const ReplaceOps& ops = {});

}  // namespace ferroxctl::updater
