/*
 * Walks a path one component at a time from the root, keeping the components still to visit in a
 * queue and checking each entry's owner and write permissions before going past it. A symbolic
 * link puts its target's components at the front of the queue, so they are walked and checked like
 * the rest. The object reached at the end is checked once more without the exception for sticky
 * folders.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

#include "platform/system/path_trust.h"

namespace ks::sys {
namespace {

constexpr int kMaxLinks = 40;

// Reads errno, so call it directly after the failed call. The OS code is carried over because
// isPathNotFound decides by it.
Error osErrorAt(const std::string& path) {
  Error e = Error::lastOs();
  int code = e.osCode().value_or(0);
  return Error(path + ": " + e.message()).withOsCode(code);
}

// Empty parts are dropped, so "/a//b/" gives a and b. With `front`, the parts go ahead of those
// already queued, in their own order.
void splitInto(const std::string& path, std::deque<std::string>& out, bool front) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) parts.push_back(std::move(part));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (front) out.insert(out.begin(), parts.begin(), parts.end());
  else out.insert(out.end(), parts.begin(), parts.end());
}

std::string parentOf(const std::string& dir) {
  auto slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// One entry on the way. A folder above the object may be writable by others when it is sticky:
// then they cannot rename or remove the entry below it, whose owner is checked in turn.
Status checkEntry(const std::string& path, const struct stat& st, bool isObject) {
  if (st.st_uid != 0 && st.st_uid != geteuid())
    return Error(path + " is owned by uid " + std::to_string(st.st_uid) + ", not by an administrator");
  // The mode bits of a link do not govern who can change it (Linux shows 0777), so only its owner
  // counts.
  if (S_ISLNK(st.st_mode)) return {};
  const bool stickyFolder = !isObject && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
  if ((st.st_mode & S_IWOTH) && !stickyFolder) return Error(path + " can be written by every user");
  if ((st.st_mode & S_IWGRP) && !stickyFolder) return Error(path + " can be written by its group");
  return {};
}

}  // namespace

Status checkAdminOnlyPath(const std::string& path) {
  if (path.empty()) return Error("an empty path").withOsCode(ENOENT);
  std::deque<std::string> pending;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return Error::lastOs();
    splitInto(cwd, pending, false);
  }
  splitInto(path, pending, false);

  // `at` is always a real folder (links replaced by what they lead to), checked on the way.
  std::string at = "/";
  struct stat st;
  if (lstat("/", &st) != 0) return osErrorAt("/");
  if (auto ok = checkEntry("/", st, false); !ok) return ok;
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Cutting off the last name is enough, because `at` holds no links; the parent of "/" is
      // "/".
      at = parentOf(at);
      continue;
    }
    std::string next = join(at, part);
    if (lstat(next.c_str(), &st) != 0) return osErrorAt(next);
    if (auto ok = checkEntry(next, st, false); !ok) return ok;
    if (S_ISLNK(st.st_mode)) {
      // Bounds the walk when links lead to each other in a circle.
      if (++links > kMaxLinks) return Error("too many symbolic links in " + path).withOsCode(ELOOP);
      char target[PATH_MAX];
      ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
      if (n < 0) return osErrorAt(next);
      std::string to(target, static_cast<size_t>(n));
      // A relative target starts from the folder that holds the link, so `at` stays. With /a/l/c
      // and l leading to ../x, the queue becomes "..", x, c and the walk goes on to /x/c.
      if (!to.empty() && to[0] == '/') at = "/";
      splitInto(to, pending, true);
      continue;
    }
    // Only the last component may be something other than a folder.
    if (!pending.empty() && !S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return osErrorAt(next);
    }
    at = next;
  }
  // The object itself, which no sticky bit excuses.
  if (lstat(at.c_str(), &st) != 0) return osErrorAt(at);
  return checkEntry(at, st, true);
}

bool isPathNotFound(const Error& error) {
  auto code = error.osCode();
  return code && (*code == ENOENT || *code == ENOTDIR);
}

}  // namespace ks::sys
