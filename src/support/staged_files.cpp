/*
 * Replaces a group of files in two phases: a staging step writes and syncs a temporary file next
 * to its target, and a commit step renames the temporaries into place. Both work on staged_, where
 * an entry owns an open descriptor and a file on disk until its rename succeeds. The destructor
 * closes and unlinks whatever is still listed there.
 */
#include "support/staged_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "support/files.hpp"

namespace ferroxctl {
namespace {

std::unexpected<Error> osError(const std::string& op, const std::string& path) {
  return fail("{} {}: {}", op, path, std::strerror(errno));
}

std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  // "conf/a.txt" gives "conf", "a.txt" gives "." and "/a.txt" gives "/", so the result can be
  // opened as a directory.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<void> writeAll(int fd, std::string_view content, const std::string& path) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("write", path);
    }
    // A short write only advances done; the loop then sends the rest.
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

StagedFiles::~StagedFiles() {
  for (const Staged& s : staged_) {
    unlink(s.temporary.c_str());
    close(s.fd);
  }
}

Result<void> StagedFiles::stage(const std::string& path, std::string_view content, mode_t mode) {
  std::string tmpl = path + ".tmp-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return osError("create", path);
  lockTemporary(fd);
  // The argument osError(...) is evaluated before this body runs, so close and unlink can't
  // disturb the errno it reports.
  auto failed = [&](std::unexpected<Error> e) {
    close(fd);
    unlink(tmpl.c_str());
    return e;
  };
  if (fchmod(fd, mode) != 0) return failed(osError("chmod", tmpl));
  if (auto w = writeAll(fd, content, tmpl); !w) return failed(std::unexpected(w.error()));
  if (fsync(fd) != 0) return failed(osError("sync", tmpl));
  staged_.push_back(Staged{path, std::move(tmpl), fd});
  return {};
}

Result<void> StagedFiles::commit() {
  std::set<std::string> dirs;
  while (!staged_.empty()) {
    const Staged& s = staged_.front();
    if (rename(s.temporary.c_str(), s.path.c_str()) != 0) return osError("rename", s.path);
    close(s.fd);
    dirs.insert(dirOf(s.path));
    // Erased only after the rename, so the destructor won't unlink it; s dangles from here on.
    staged_.erase(staged_.begin());
  }
  for (const std::string& d : dirs) {
    int dfd = open(d.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
      fsync(dfd);
      close(dfd);
    }
  }
  return {};
}

}  // namespace ferroxctl
