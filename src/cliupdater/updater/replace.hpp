#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {
class Console;
}

namespace ferroxctl::updater {

class Sha256;

/// The file operations of a replacement that can fail after the new build is
/// written. A seam so tests can make any of them fail.
struct ReplaceOps {
  std::function<int(const char* from, const char* to)> link = [](const char* from, const char* to) {
    return ::link(from, to);
  };
  std::function<int(const char* from, const char* to)> rename =
      [](const char* from, const char* to) { return ::rename(from, to); };
};

/// The new build as it arrives: written piece by piece to a temporary file
/// beside the program (named after it with ".update-" and six random
/// characters) and hashed on the way, so a build never stands in memory. A
/// failure to create or write the file is kept and reported by
/// ReplaceExecutable, in its place among the steps; the pieces are hashed all
/// the same. The file is removed unless the build was put in place.
class NewBuild {
 public:
  explicit NewBuild(const std::string& programPath);
  ~NewBuild();
  NewBuild(const NewBuild&) = delete;
  NewBuild& operator=(const NewBuild&) = delete;

  void append(std::string_view piece);
  /// SHA-256 of everything appended, as 64 lower-case hexadecimal digits.
  std::string sha256() const;

 private:
  friend Result<void> ReplaceExecutable(const std::string&, NewBuild&, const std::string&, Console&,
                                        const ReplaceOps&);
  std::string temp_;
  int fd_ = -1;
  std::optional<std::string> createFailure_;
  std::optional<std::string> writeFailure_;
  std::unique_ptr<Sha256> digest_;
};

/// Puts `build` in place of the executable at `path` so that the program
/// under `path` is, at every moment, either the old or the new one, complete:
/// the temporary file gets mode 0744 and is flushed to disk, the running file
/// is linked as `path` + "_old" (a stale one from an interrupted update is
/// replaced), the new file is renamed over `path` in one step, and the old
/// link is deleted. `downloadURL` goes into the message of a failed write,
/// which tells the operator where to get the build by hand.
Result<void> ReplaceExecutable(const std::string& path, NewBuild& build,
                               const std::string& downloadURL, Console& console,
                               const ReplaceOps& ops = {});

/// Removes the temporary files of builds beside `path` that an update killed
/// half-way left behind (none that a running update still writes).
void RemoveStaleBuilds(const std::string& path);

/// ReplaceExecutable with a build held in memory.
Result<void> ReplaceExecutable(const std::string& path, std::string_view content,
                               const std::string& downloadURL, Console& console,
                               const ReplaceOps& ops = {});

}  // namespace ferroxctl::updater
