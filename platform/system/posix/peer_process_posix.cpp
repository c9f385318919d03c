/*
 * Checks a local peer process through /proc: whether it runs an expected file with an expected
 * hash, and whether it holds the sockets that listen at a path. The socket check joins two sources
 * by inode number, the listeners parsed from /proc/net/unix and the socket links among the
 * process's descriptors.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/system/peer_process.h"
#include "platform/system/posix/fs_util.h"
#include "platform/system/sha256.h"

namespace ks::sys {
namespace {

constexpr unsigned kAcceptingConnections = 1u << 16;  // __SO_ACCEPTCON: the socket listens

Error withPid(const char* what, uint32_t pid, const Error& cause) {
  return Error(std::string(what) + " of process " + std::to_string(pid) + ": " + cause.message())
      .withOsCode(cause.osCode().value_or(0));
}

// The socket inodes that process `pid` holds.
Result<std::set<uint64_t>> heldSockets(uint32_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(dir.c_str());
  if (!fds) return withPid("read the open files", pid, Error::lastOs());
  std::set<uint64_t> held;
  while (dirent* f = readdir(fds)) {
    if (f->d_name[0] == '.') continue;
    char target[64];
    std::string link = dir + "/" + f->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // A socket's link reads like "socket:[12345]". The prefix alone takes 8 characters, so a
    // shorter or equal length cannot hold an inode.
    if (n <= 8) continue;
    // readlink adds no terminator; the byte held back from its size leaves room for this one.
    target[n] = '\0';
    if (std::strncmp(target, "socket:[", 8) == 0) held.insert(std::strtoull(target + 8, nullptr, 10));
  }
  closedir(fds);
  return held;
}

}  // namespace

// Opens the running image once and takes both its identity and its hash from that descriptor, so
// both results concern the same file.
Status verifyProcessImage(uint32_t pid, const std::string& expectedPath, const std::string& expectedSha256) {
  // The file the process was started from, even when its name has since been taken by another.
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  int fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return withPid("read the program", pid, Error::lastOs());
  struct stat running {};
  struct stat expected {};
  if (fstat(fd, &running) != 0) {
    Error e = withPid("read the program", pid, Error::lastOs());
    ::close(fd);
    return e;
  }
  if (stat(expectedPath.c_str(), &expected) != 0) {
    Error e = Error::lastOs();
    ::close(fd);
    return Error(expectedPath + ": " + e.message()).withOsCode(e.osCode().value_or(0));
  }
  // Device and inode together identify a file: another spelling of the path or a hard link
  // matches, while a copy with the same bytes does not.
  if (running.st_dev != expected.st_dev || running.st_ino != expected.st_ino) {
    ::close(fd);
    return Error("process " + std::to_string(pid) + " does not run " + expectedPath);
  }
  Sha256 hash;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = withPid("read the program", pid, Error::lastOs());
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    hash.update(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (hash.finishHex() != expectedSha256)
    return Error("process " + std::to_string(pid) + " runs " + expectedPath + " with another SHA256");
  return {};
}

std::vector<UnixSocketRow> parseProcNetUnix(const std::string& text) {
  std::vector<UnixSocketRow> rows;
  // Text without a line break has no rows. A last row without one is still parsed, and then `next`
  // ends the loop.
  size_t pos = text.find('\n');  // past the heading
  while (pos != std::string::npos && pos + 1 < text.size()) {
    size_t next = text.find('\n', pos + 1);
    std::string line = text.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    pos = next;
    // "Num: RefCount Protocol Flags Type St Inode[ Path]"
    unsigned flags = 0;
    unsigned long long inode = 0;
    int end = 0;
    // The starred fields are skipped and %n is not counted, so a full match returns 2. For "0:
    // 00000002 00000000 00010000 0001 01 12345 /run/a.sock", flags is 0x10000 (listening), inode
    // is 12345 and `end` is the index of the space before the path.
    if (std::sscanf(line.c_str(), "%*s %*x %*x %x %*x %*x %llu%n", &flags, &inode, &end) != 2) continue;
    UnixSocketRow row;
    row.inode = inode;
    row.listening = (flags & kAcceptingConnections) != 0;
    // The rest of the line is taken whole, so a path may contain spaces.
    if (static_cast<size_t>(end) < line.size() && line[end] == ' ') row.path = line.substr(end + 1);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Gathers the inodes of the listeners at `path`, then looks for each among the sockets of `pid`; a
// single missing one fails the check.
Status checkServesLocalSocket(uint32_t pid, const std::string& path) {
  auto text = posix::readFile("/proc/net/unix");
  if (!text) return text.error().context("read the local socket table");
  // Every listener bound at the path counts: a lingering one of another process could be the one
  // that a client reaches.
  std::vector<uint64_t> listeners;
  for (const auto& row : parseProcNetUnix(*text))
    if (row.listening && row.path == path) listeners.push_back(row.inode);
  if (listeners.empty()) return Error("nothing listens at " + path);
  auto held = heldSockets(pid);
  if (!held) return held.error();
  for (uint64_t inode : listeners)
    if (!held->count(inode)) return Error(path + " is served by a process other than " + std::to_string(pid));
  return {};
}

}  // namespace ks::sys
