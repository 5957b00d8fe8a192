#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {

/// Replaces `path` with `content` so that a crash leaves either the old or the
/// new file, never a partial one: a temporary file beside it is written,
/// flushed to disk and renamed over the old file, then the directory is
/// flushed. The file ends with permission bits `mode` (set again on every
/// write, since a create mode applies only to new files).
Result<void> writeFileAtomically(const std::string& path, std::string_view content,
                                 mode_t mode = 0600);

/// Creates `path` and its missing parents (mkdir -p), each new directory with
/// permission bits `mode`; existing directories are left as they are. Fails,
/// naming the directory, when a part exists but is no directory.
Result<void> makeDirectories(const std::string& path, mode_t mode);

/// Reads a whole file. Errors carry the operating system's text.
Result<std::string> readFile(const std::string& path);

/// The user's home directory ($HOME, else the password database).
Result<std::string> homeDirectory();

}  // namespace ferroxctl
