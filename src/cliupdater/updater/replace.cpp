#include "cliupdater/updater/replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "support/console.hpp"

namespace ferroxctl::updater {
namespace {

std::string systemError(const std::string& op, const std::string& path) {
  return fmt::format("{} {}: {}", op, path, std::strerror(errno));
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

Result<void> writeAll(int fd, std::string_view content, const std::string& path) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("{}", systemError("write", path));
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("{}", systemError("sync", path));
  return {};
}

// The new build in a temporary file beside the executable, complete and with
// its final mode, so nothing under the executable's own name changes until it
// can be swapped in whole.
Result<std::string> writeTemporary(const std::string& path, std::string_view content,
                                   const std::string& downloadURL) {
  std::string temp = path + ".update-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("failed to create the file: {}", systemError("open", temp));
  auto abandon = [&](std::unexpected<Error> e) {
    close(fd);
    unlink(temp.c_str());
    return e;
  };
  if (auto w = writeAll(fd, content, temp); !w)
    return abandon(fail("failed to write the file: Download it manually from: {}\n{}", downloadURL,
                        w.error().message));
  if (fchmod(fd, 0744) != 0)
    return abandon(fail("failed to make the file executable:\nRun `chmod +x {}` to keep using {}",
                        path, baseName(path)));
  if (close(fd) != 0) {
    auto e = systemError("close", temp);
    unlink(temp.c_str());
    return fail("failed to write the file: Download it manually from: {}\n{}", downloadURL, e);
  }
  return temp;
}

}  // namespace

Result<void> ReplaceExecutable(const std::string& path, std::string_view content,
                               const std::string& downloadURL, Console& console,
                               const ReplaceOps& ops) {
  const std::string old = path + "_old";
  console.out() << "rename binary to " << old << "\n";
  console.out() << "writing new file " << path << "\n";
  auto temp = writeTemporary(path, content, downloadURL);
  if (!temp) return std::unexpected(temp.error());

  if (ops.rename(path.c_str(), old.c_str()) != 0) {
    auto e = fail("failed to rename binary to {}: {}", old, systemError("rename", path));
    unlink(temp->c_str());
    return e;
  }
  if (ops.rename(temp->c_str(), path.c_str()) != 0) {
    auto e = fail("failed to create the file: {}", systemError("rename", *temp));
    // Put the running program back under its name before reporting.
    ops.rename(old.c_str(), path.c_str());
    unlink(temp->c_str());
    return e;
  }
  syncDirectory(dirName(path));

  console.out() << "deleting " << old << "\n";
  if (unlink(old.c_str()) != 0) return fail("failed to delete {}", old);
  return {};
}

}  // namespace ferroxctl::updater
