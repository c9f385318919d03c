/*
 * Creates directory trees, replaces and reads whole files, and reads environment variables with a
 * default. Errors are captured from errno before any cleanup call can change it, and reads and
 * writes interrupted by a signal are retried.
 */
#include "platform/system/posix/fs_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ks::sys::posix {

Status makeDirs(const std::string& path) {
  if (path.empty()) return {};
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Status{} : Status{Error::os(ENOTDIR)};
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    auto parent = makeDirs(path.substr(0, slash));
    if (!parent) return parent;
  }
  // EEXIST is accepted because another process may have created the directory since the stat
  // above.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return Error::lastOs();
  return {};
}

Status writeFileAtomic(const std::string& path, const std::string& content, unsigned mode) {
  // The temporary file shares the target's directory, so both are normally on one filesystem,
  // which rename needs to replace the target in one step.
  std::string tmp = path + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return Error::lastOs();
  fchmod(fd, mode);
  size_t off = 0;
  while (off < content.size()) {
    ssize_t n = write(fd, content.data() + off, content.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = Error::lastOs();
      close(fd);
      unlink(tmp.c_str());
      return e;
    }
    off += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that a crash does not leave the final name on unwritten content.
  if (fsync(fd) != 0 || close(fd) != 0) {
    Error e = Error::lastOs();
    unlink(tmp.c_str());
    return e;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    Error e = Error::lastOs();
    unlink(tmp.c_str());
    return e;
  }
  return {};
}

Result<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::lastOs();
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = Error::lastOs();
      close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable set to the empty string counts as unset.
  return v && *v ? v : fallback;
}

}  // namespace ks::sys::posix
