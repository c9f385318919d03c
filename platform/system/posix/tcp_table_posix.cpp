#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/system/tcp_table.h"

namespace ks::sys {
namespace {

Result<std::string> slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::os(errno ? errno : ENOENT);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Socket inode -> the first process found holding it.
std::unordered_map<uint64_t, uint32_t> socketOwners(const std::vector<ProcTcpRow>& wanted) {
  std::unordered_map<uint64_t, uint32_t> owners;
  std::unordered_map<uint64_t, bool> want;
  for (const auto& r : wanted)
    if (r.inode != 0) want[r.inode] = true;
  if (want.empty()) return owners;
  DIR* proc = opendir("/proc");
  if (!proc) return owners;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (!end || *end != '\0' || pid == 0) continue;
    std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* f = readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char target[64];
      std::string link = fdDir + "/" + f->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 8) continue;
      target[n] = '\0';
      if (std::strncmp(target, "socket:[", 8) != 0) continue;
      uint64_t inode = std::strtoull(target + 8, nullptr, 10);
      if (want.count(inode) && !owners.count(inode)) owners[inode] = static_cast<uint32_t>(pid);
    }
    closedir(fds);
    if (owners.size() == want.size()) break;
  }
  closedir(proc);
  return owners;
}

}  // namespace

Result<std::vector<TcpOwnerRow>> readTcpOwnerTable() {
  auto text = slurp("/proc/net/tcp");
  if (!text) return text.error();
  std::vector<ProcTcpRow> rows = parseProcNetTcp(*text);
  auto owners = socketOwners(rows);
  std::vector<TcpOwnerRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    auto it = owners.find(r.inode);
    out.push_back(TcpOwnerRow{it == owners.end() ? 0u : it->second, r.localAddr, r.localPort, r.remoteAddr,
                              r.remotePort});
  }
  return out;
}

}  // namespace ks::sys
