#include "support/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace ferroxctl {
namespace {

// Gives "a" for "a/b", "/" for "/x" and "." for a bare name.
std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads errno, so it has to run before another call, such as close or unlink, can overwrite it.
std::unexpected<Error> osError(const std::string& op, const std::string& path) {
  return fail("{} {}: {}", op, path, std::strerror(errno));
}

}  // namespace

namespace {

// Writes `content` in full to a new temporary file beside `path` (locked while
// it is written, mode `mode`, flushed to disk) and gives its name.
Result<std::string> writeTemporaryBeside(const std::string& path, std::string_view content,
                                         mode_t mode) {
  std::string tmpl = path + ".tmp-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return osError("open", path);  // the random name would tell nothing
  lockTemporary(fd);
  auto cleanup = [&](std::unexpected<Error> e) {
    close(fd);
    unlink(tmpl.c_str());
    return e;
  };
  if (fchmod(fd, mode) != 0) return cleanup(osError("chmod", tmpl));
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cleanup(osError("write", tmpl));
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return cleanup(osError("sync", tmpl));
  if (close(fd) != 0) {
    unlink(tmpl.c_str());
    return osError("close", tmpl);
  }
  return tmpl;
}

void syncDirectoryOf(const std::string& path) {
  int dfd = open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

// Moves `from` to `to` unless `to` exists (errno EEXIST then). File systems
// without renameat2's no-replace flag get a hard link and an unlink, which is
// just as atomic for the name.
bool moveIfFree(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// "<dir>/<stem>-<n><ext>" for "<dir>/<stem><ext>", the extension being the
// file name's part from its last dot.
std::string numbered(const std::string& path, int n) {
  const auto slash = path.rfind('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

}  // namespace

Result<void> writeFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  auto tmp = writeTemporaryBeside(path, content, mode);
  if (!tmp) return std::unexpected(tmp.error());
  if (rename(tmp->c_str(), path.c_str()) != 0) {
    auto e = osError("rename", path);
    unlink(tmp->c_str());
    return e;
  }
  syncDirectoryOf(path);
  return {};
}

Result<std::string> writeNewFileAtomically(const std::string& path, std::string_view content,
                                           mode_t mode) {
  constexpr int kMaxNumber = 1000;
  auto tmp = writeTemporaryBeside(path, content, mode);
  if (!tmp) return std::unexpected(tmp.error());
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string candidate = n == 1 ? path : numbered(path, n);
    if (moveIfFree(*tmp, candidate)) {
      syncDirectoryOf(candidate);
      return candidate;
    }
    if (errno != EEXIST) {
      auto e = osError("rename", candidate);
      unlink(tmp->c_str());
      return e;
    }
  }
  unlink(tmp->c_str());
  return fail("rename {}: it and {} numbered names beside it are taken", path, kMaxNumber - 1);
}

// Does not wait, and ignores failure: on a file system without flock the write still goes ahead.
void lockTemporary(int fd) { (void)flock(fd, LOCK_EX | LOCK_NB); }

namespace {

bool isTemporaryName(std::string_view name, std::string_view prefix, std::string_view infix) {
  constexpr std::size_t kRandom = 6;  // mkstemp's XXXXXX
  // The extra one demands a character before the infix. With ".tmp-" the minimum is 5 + 6 + 1 =
  // 12, so "a.tmp-Ab12Cd" passes and ".tmp-Ab12Cd" does not.
  if (name.size() < infix.size() + kRandom + 1) return false;
  // A given prefix must be directly followed by the infix, so prefix "a" does not claim the
  // temporaries of "ab".
  if (!prefix.empty() && name.size() != prefix.size() + infix.size() + kRandom) return false;
  if (!name.starts_with(prefix)) return false;
  const std::string_view tail = name.substr(name.size() - kRandom - infix.size());
  if (!tail.starts_with(infix)) return false;
  for (char c : tail.substr(infix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void removeStaleTemporaries(const std::string& dir, std::string_view prefix,
                            std::string_view infix) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (!isTemporaryName(e->d_name, prefix, infix)) continue;
    const std::string path = dir + "/" + e->d_name;
    // A symbolic link makes this open fail, and a FIFO does not block it.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A writer that is still at work holds the lock.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

Result<std::string> readOwnFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return osError("open", path);
  struct stat st;
  // Examines the opened descriptor, not the path, so the answer concerns the very file that is
  // read below.
  if (fstat(fd, &st) != 0) {
    auto e = osError("stat", path);
    close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail("read {}: not a regular file", path);
  }
  std::string content;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto e = osError("read", path);
      close(fd);
      return e;
    }
    if (n == 0) break;
    // Counts bytes actually read, so a file that grows meanwhile is caught too. Exactly maxBytes
    // is still accepted.
    if (content.size() + static_cast<size_t>(n) > maxBytes) {
      close(fd);
      return fail("read {}: larger than {} bytes", path, maxBytes);
    }
    content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

Result<void> makeDirectories(const std::string& path, mode_t mode) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 steps over a leading slash: "/a/b" yields "/a", then "/a/b" when no
    // slash is left. An empty path creates nothing and succeeds.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), mode) == 0) continue;
    if (errno != EEXIST) return fail("mkdir {}: {}", partial, std::strerror(errno));
    struct stat st;
    // stat follows links, so a link to a directory counts as one.
    if (stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail("mkdir {}: not a directory", partial);
  }
  return {};
}

// Has neither the size limit nor the file type test of readOwnFile, and opening a FIFO waits for a
// writer.
Result<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return osError("open", path);
  std::string content;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {  // e.g. a directory: EISDIR
      auto e = osError("read", path);
      close(fd);
      return e;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

Result<std::string> homeDirectory() {
  // An empty HOME counts as unset and falls through to the password entry of the real user ID.
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return std::string(pw->pw_dir);
  return fail("$HOME is not defined");
}

}  // namespace ferroxctl
