#pragma once
// Where a pipe name lives on this platform. On Windows the name is the pipe itself; elsewhere
// the last segment of the name becomes a local socket file in the user's runtime directory
// (or the temporary directory), so the library and the core agree on it without talking.
#include <string>

#if defined(_WIN32)
namespace hostlink {
// Named pipes live under this prefix; anything else is not a local pipe name.
inline constexpr const char* windowsPipePrefix = "\\\\.\\pipe\\";
}  // namespace hostlink
#else
#include <cstdlib>
#include <sys/stat.h>

namespace hostlink {

inline std::string localSocketPathForPipe(const std::string& pipeName) {
  auto cut = pipeName.find_last_of("\\/");
  std::string leaf = cut == std::string::npos ? pipeName : pipeName.substr(cut + 1);
  if (leaf.empty()) leaf = "pipe";
  std::string dir;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    struct stat st {};
    if (v && *v && ::stat(v, &st) == 0 && S_ISDIR(st.st_mode)) { dir = v; break; }
  }
  if (dir.empty()) dir = "/tmp";
  if (dir.back() == '/') dir.pop_back();
  return dir + "/" + leaf + ".sock";
}

}  // namespace hostlink
#endif
