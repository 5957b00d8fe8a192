#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {

/// Replaces `path` with `content` so that a crash leaves either the old or the
/// new file, never a partial one: a temporary file beside it ("<path>.tmp-"
/// and six random characters, locked while it is written) is written, flushed
/// to disk and renamed over the old file, then the directory is flushed. The
/// file ends with permission bits `mode` (set again on every write, since a
/// create mode applies only to new files).
Result<void> writeFileAtomically(const std::string& path, std::string_view content,
                                 mode_t mode = 0600);

/// Writes `content` like writeFileAtomically but never replaces a file: it
/// takes `path`, or when that name is taken the first free one of
/// "<stem>-2<ext>", "<stem>-3<ext>", … (`ext` from the file name's last dot),
/// and gives the path written. Two writers at once never get the same name.
Result<std::string> writeNewFileAtomically(const std::string& path, std::string_view content,
                                           mode_t mode);

/// Removes what writers killed half-way left in `dir`: regular files of this
/// user named `prefix` (any name when empty) followed by `infix` and six
/// characters of a temporary name, that no live writer holds locked. Failures
/// are ignored: a left-over is tried again next time.
void removeStaleTemporaries(const std::string& dir, std::string_view prefix,
                            std::string_view infix);

/// Takes the lock on an open temporary file that marks it as being written
/// (see removeStaleTemporaries); it ends when the file is closed.
void lockTemporary(int fd);

/// Reads a whole file of the tool's own (configuration, token cache): only a
/// regular file (a link is followed), of at most `maxBytes`, so that a FIFO or
/// a link to a device can neither hang the program nor fill its memory.
/// Errors carry the operating system's text, or say what the file is.
Result<std::string> readOwnFile(const std::string& path, std::size_t maxBytes);

/// Creates `path` and its missing parents (mkdir -p), each new directory with
/// permission bits `mode`; existing directories are left as they are. Fails,
/// naming the directory, when a part exists but is no directory.
Result<void> makeDirectories(const std::string& path, mode_t mode);

/// Reads a whole file. Errors carry the operating system's text.
Result<std::string> readFile(const std::string& path);

/// The user's home directory ($HOME, else the password database).
Result<std::string> homeDirectory();

}  // namespace ferroxctl
