#include "owner_access.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks::storage::access {

namespace {
std::string failure(const char* what, const std::string& path) { return std::string(what) + " " + path + ": " + std::strerror(errno); }
}  // namespace

std::string restrictToOwner(const std::string& path, Kind kind) {
  if (kind == Kind::folder) {
    if (::chmod(path.c_str(), 0700) != 0) return failure("Cannot restrict", path);
    return {};
  }
  // Through the opened file, so that a link put in its place is not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? std::string() : failure("Cannot restrict", path);
  struct stat st {};
  std::string error;
  if (::fstat(fd, &st) != 0) error = failure("Cannot restrict", path);
  else if (S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)
    error = failure("Cannot restrict", path);
  ::close(fd);
  return error;
}

std::string createOwnerOnlyFolder(const std::string& path) {
  // Created with no access for others (the umask can only take more away), then set exactly.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return failure("Cannot create", path);
  return restrictToOwner(path, Kind::folder);
}

}  // namespace ks::storage::access
