#include <cstdio>

#include "platform/system/process.h"

namespace ks::sys {

std::string ExitStatus::text() const {
  if (signaled) return "signal: " + std::to_string(code);
  if (code & 0x80000000u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", code);
    return std::string("exit code: 0x") + buf;
  }
  return "exit code: " + std::to_string(code);
}

std::optional<std::string> parentDirectory(const std::string& path) {
  auto pos = path.find_last_of(pathSeparator() == '\\' ? "\\/" : "/");
  if (pos == std::string::npos) return std::nullopt;
  if (pos == 0) return path.substr(0, 1);
#ifdef _WIN32
  if (pos == 2 && path[1] == ':') return path.substr(0, 3);
#endif
  return path.substr(0, pos);
}

}  // namespace ks::sys
