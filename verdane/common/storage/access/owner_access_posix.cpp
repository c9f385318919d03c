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
  // By path without following a link, never by opening the file: closing any descriptor of a
  // file drops every POSIX lock this process holds on it, SQLite's on a live database included.
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failure("Cannot restrict", path);
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0777) == 0600) return {};
  // A link put in its place since is refused, not followed.
  if (::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0 && errno != EOPNOTSUPP)
    return failure("Cannot restrict", path);
  return {};
}

std::string createOwnerOnlyFolder(const std::string& path) {
  // Created with no access for others (the umask can only take more away), then set exactly.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return failure("Cannot create", path);
  return restrictToOwner(path, Kind::folder);
}

}  // namespace ks::storage::access
