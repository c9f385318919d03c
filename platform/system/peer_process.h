// What a privileged program can learn about a local process that talks to it: which program
// image it runs, and whether it is the one that serves a given pipe or local socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/error.h"

namespace ks::sys {

// Succeeds when process `pid` runs the file at `expectedPath` (the same file, not only the same
// name) and that file's SHA-256 is `expectedSha256` (lower-case hexadecimal). POSIX: the file the
// kernel started it from, /proc/<pid>/exe. Windows: QueryFullProcessImageNameW, opened with
// read-only sharing while it is hashed.
Status verifyProcessImage(uint32_t pid, const std::string& expectedPath, const std::string& expectedSha256);

#ifdef _WIN32
// The process that serves the named pipe `name`: a client handle is opened for identification
// only (the server cannot act as the caller), asked with GetNamedPipeServerProcessId and closed.
Result<uint32_t> namedPipeServerProcessId(const std::string& name);
#else
// Succeeds when process `pid` holds every listening local socket bound at `path` (there is at
// least one): /proc/net/unix for the sockets, /proc/<pid>/fd for what the process holds.
Status checkServesLocalSocket(uint32_t pid, const std::string& path);

struct UnixSocketRow {
  uint64_t inode = 0;
  bool listening = false;
  std::string path;  // empty when unbound; abstract names start with "@"
};
// Parses the text of /proc/net/unix.
std::vector<UnixSocketRow> parseProcNetUnix(const std::string& text);
#endif

}  // namespace ks::sys
