/*
 * Finds the account of a process by reading its user id from /proc and writing it as a SID string,
 * so uid 1000 gives S-1-22-1-1000.
 */
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/account.h"

namespace ks::sys {

std::string sidOfUid(uint32_t uid) { return "S-1-22-1-" + std::to_string(uid); }

Result<std::string> accountSidOfProcess(uint32_t pid) {
  if (pid == 0) return Error::os(ESRCH);
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return Error::os(ESRCH);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      unsigned long realUid;
      // The real uid comes first on the line, before the effective one.
      if (fields >> realUid) return sidOfUid(static_cast<uint32_t>(realUid));
      break;
    }
  }
  return Error::os(EIO);
}

}  // namespace ks::sys
