/*
 * Streams a build into a temporary file beside the program, hashing it on the way, and swaps that
 * file in for the program with a rename. NewBuild owns the descriptor and the temporary name until
 * ReplaceExecutable takes them over by setting fd_ to -1. Creation and write errors wait inside
 * the build, so they surface in the replacement's own sequence of messages. The temporary file
 * stands in the program's directory because rename cannot cross file systems.
 */
#include "cliupdater/updater/replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "cliupdater/updater/checksum.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace ferroxctl::updater {
namespace {

// Reads errno, so call it before any cleanup such as unlink can overwrite the cause.
std::string systemError(const std::string& op, const std::string& path) {
  return fmt::format("{} {}: {}", op, path, std::strerror(errno));
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/opt/bin/x" gives "/opt/bin", "/x" gives "/", and a bare "x" gives ".".
std::string dirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the directory entry so the rename survives a crash. This is best effort: the new program
// is already in place, so failures are ignored.
void syncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

NewBuild::NewBuild(const std::string& programPath)
    : temp_(programPath + ".update-XXXXXX"), digest_(std::make_unique<Sha256>()) {
  // mkostemp writes the random characters into temp_ itself, which from then on holds the real
  // name.
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0)
    createFailure_ = systemError("open", temp_);
  else
    lockTemporary(fd_);
}

NewBuild::~NewBuild() {
  // A negative fd_ means there is nothing to clean up: creation failed, or ReplaceExecutable took
  // the file over.
  if (fd_ >= 0) {
    close(fd_);
    unlink(temp_.c_str());
  }
}

void NewBuild::append(std::string_view piece) {
  // Hashed before the failure check, so the digest covers every piece even when the disk does not.
  digest_->update(piece);
  if (fd_ < 0 || writeFailure_) return;
  while (!piece.empty()) {
    ssize_t n = write(fd_, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      writeFailure_ = systemError("write", temp_);
      return;
    }
    // write may take fewer bytes than asked; the loop goes on with the rest.
    piece.remove_prefix(static_cast<size_t>(n));
  }
}

std::string NewBuild::sha256() const { return digest_->hex(); }

Result<void> ReplaceExecutable(const std::string& path, NewBuild& build,
                               const std::string& downloadURL, Console& console,
                               const ReplaceOps& ops) {
  const std::string old = path + "_old";
  console.out() << "rename binary to " << old << "\n";
  console.out() << "writing new file " << path << "\n";
  if (build.createFailure_) return fail("failed to create the file: {}", *build.createFailure_);
  const std::string& temp = build.temp_;
  // The temporary file is removed (by the build) on every failure from here.
  if (build.writeFailure_)
    return fail("failed to write the file: Download it manually from: {}\n{}", downloadURL,
                *build.writeFailure_);
  if (fsync(build.fd_) != 0)
    return fail("failed to write the file: Download it manually from: {}\n{}", downloadURL,
                systemError("sync", temp));
  if (fchmod(build.fd_, 0744) != 0)
    return fail("failed to make the file executable:\nRun `chmod +x {}` to keep using {}", path,
                baseName(path));
  const int fd = build.fd_;
  // Cleared before the close so the destructor neither closes the descriptor again nor unlinks the
  // name. Each later failure must unlink the temporary file itself.
  build.fd_ = -1;
  if (close(fd) != 0) {
    auto e = systemError("close", temp);
    unlink(temp.c_str());
    return fail("failed to write the file: Download it manually from: {}\n{}", downloadURL, e);
  }

  // The old program stays reachable under `old` while `path` itself is
  // swapped in one rename: there is no moment without a program at `path`.
  if (unlink(old.c_str()) != 0 && errno != ENOENT) {
    auto e = fail("failed to rename binary to {}: {}", old, systemError("unlink", old));
    unlink(temp.c_str());
    return e;
  }
  // link refuses an existing target, which is why any stale old file was unlinked first.
  if (ops.link(path.c_str(), old.c_str()) != 0) {
    auto e = fail("failed to rename binary to {}: {}", old, systemError("link", path));
    unlink(temp.c_str());
    return e;
  }
  if (ops.rename(temp.c_str(), path.c_str()) != 0) {
    auto e = fail("failed to create the file: {}", systemError("rename", temp));
    unlink(temp.c_str());
    // This drops just the second name; the old program still stands at `path`.
    unlink(old.c_str());
    return e;
  }
  syncDirectory(dirName(path));

  console.out() << "deleting " << old << "\n";
  if (unlink(old.c_str()) != 0) return fail("failed to delete {}", old);
  return {};
}

void RemoveStaleBuilds(const std::string& path) {
  // The infix must match the one in NewBuild's file name template.
  removeStaleTemporaries(dirName(path), baseName(path), ".update-");
}

Result<void> ReplaceExecutable(const std::string& path, std::string_view content,
                               const std::string& downloadURL, Console& console,
                               const ReplaceOps& ops) {
  NewBuild build(path);
  build.append(content);
  return ReplaceExecutable(path, build, downloadURL, console, ops);
}

}  // namespace ferroxctl::updater
