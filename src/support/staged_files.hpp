#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

/// A set of files replaced together: each is first written in full to a
/// temporary file beside its place and flushed; only when every one of them
/// is written does `commit` rename them over the old files. Until then no old
/// file is touched, and temporary files not committed are removed when the set
/// is destroyed, so a failure while writing leaves every file as it was.
/// Each temporary file stays locked until then (see removeStaleTemporaries),
/// so only the left-overs of a killed run are ever cleaned up.
class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  /// Writes `content` to a temporary file beside `path`, with mode `mode`.
  /// Errors carry the operating system's text and the path.
  Result<void> stage(const std::string& path, std::string_view content, mode_t mode);
  /// Renames every staged file to its place, in staging order, then flushes
  /// their directories. Stops at the first failed rename.
  Result<void> commit();

 private:
  struct Staged {
    std::string path;
    std::string temporary;
    int fd = -1;  // open and locked until the file is renamed or removed
  };
  std::vector<Staged> staged_;
};

}  // namespace ferroxctl
