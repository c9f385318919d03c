#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <vector>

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

// Whether process `pid` holds the socket `wanted` ("socket:[inode]").
bool holdsSocket(uint32_t pid, const char* wanted, int wantedLen) {
  char path[64];
  char target[64];
  int dirLen = std::snprintf(path, sizeof path, "/proc/%u/fd", pid);
  DIR* fds = opendir(path);
  if (!fds) return false;
  bool found = false;
  while (dirent* f = readdir(fds)) {
    if (f->d_name[0] == '.') continue;
    size_t nameLen = std::strlen(f->d_name);
    if (dirLen + 1 + nameLen >= sizeof path) continue;
    path[dirLen] = '/';
    std::memcpy(path + dirLen + 1, f->d_name, nameLen + 1);
    ssize_t n = readlink(path, target, sizeof target);
    if (n == wantedLen && std::memcmp(target, wanted, n) == 0) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}

// The process that held the last socket found: the same client usually connects again, so it is
// looked at first (and checked afresh like any other).
std::atomic<uint32_t> gLastOwner{0};

// The first process found holding the socket; after the last owner, recent processes (higher
// ids) first, since a client usually started after the service.
uint32_t ownerOfInode(uint64_t inode) {
  char wanted[40];
  int wantedLen = std::snprintf(wanted, sizeof wanted, "socket:[%llu]", static_cast<unsigned long long>(inode));
  const uint32_t hint = gLastOwner.load();
  if (hint != 0 && holdsSocket(hint, wanted, wantedLen)) return hint;
  std::vector<uint32_t> pids;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      char* end = nullptr;
      unsigned long pid = std::strtoul(e->d_name, &end, 10);
      if (end && *end == '\0' && pid != 0 && pid != hint) pids.push_back(static_cast<uint32_t>(pid));
    }
    closedir(proc);
  }
  std::sort(pids.rbegin(), pids.rend());
  for (uint32_t pid : pids) {
    if (holdsSocket(pid, wanted, wantedLen)) {
      gLastOwner.store(pid);
      return pid;
    }
  }
  return 0;
}

// Asks the kernel's socket diagnostics for the one socket with these ends and answers its inode:
// a direct lookup, where reading /proc/net/tcp walks the whole table. Answers 0 when no socket
// matches, and an error when the interface is not usable.
Result<uint64_t> diagInode(uint32_t localAddr, uint16_t localPort, uint32_t remoteAddr, uint16_t remotePort) {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return Error::lastOs();
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } msg{};
  msg.header.nlmsg_len = sizeof msg;
  msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.header.nlmsg_flags = NLM_F_REQUEST;
  msg.request.sdiag_family = AF_INET;
  msg.request.sdiag_protocol = IPPROTO_TCP;
  msg.request.idiag_states = ~0u;
  msg.request.id.idiag_sport = htons(localPort);
  msg.request.id.idiag_dport = htons(remotePort);
  msg.request.id.idiag_src[0] = localAddr;
  msg.request.id.idiag_dst[0] = remoteAddr;
  msg.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    Error e = Error::lastOs();
    ::close(fd);
    return e;
  }
  alignas(nlmsghdr) char buf[8192];
  ssize_t n;
  do n = ::recv(fd, buf, sizeof buf, 0);
  while (n < 0 && errno == EINTR);
  Error failure = Error::lastOs();
  ::close(fd);
  if (n < 0) return failure;
  for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n)); h = NLMSG_NEXT(h, n)) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      int err = -reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
      if (err == ENOENT) return uint64_t{0};
      return Error::os(err);
    }
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      auto* d = reinterpret_cast<inet_diag_msg*>(NLMSG_DATA(h));
      if (d->id.idiag_src[0] == localAddr && ntohs(d->id.idiag_sport) == localPort &&
          d->id.idiag_dst[0] == remoteAddr && ntohs(d->id.idiag_dport) == remotePort)
        return static_cast<uint64_t>(d->idiag_inode == 0 ? ~0ull : d->idiag_inode);
    }
  }
  return uint64_t{0};
}

}  // namespace

TcpOwnerLookup findTcpConnectionOwner(uint32_t localAddr, uint16_t localPort, uint32_t remoteAddr,
                                      uint16_t remotePort) {
  if (auto inode = diagInode(localAddr, localPort, remoteAddr, remotePort); inode.ok()) {
    if (*inode == 0) return std::optional<uint32_t>{};
    return std::optional<uint32_t>(*inode == ~0ull ? 0 : ownerOfInode(*inode));
  }
  // Without socket diagnostics: the whole table.
  auto text = slurp("/proc/net/tcp");
  if (!text) return text.error();
  const std::string& t = *text;
  size_t pos = t.find('\n');
  ProcTcpRow row;
  while (pos != std::string::npos && pos + 1 < t.size()) {
    size_t next = t.find('\n', pos + 1);
    std::string line = t.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    pos = next;
    if (!parseProcNetTcpLine(line.c_str(), &row)) continue;
    if (row.localAddr == localAddr && row.localPort == localPort && row.remoteAddr == remoteAddr &&
        row.remotePort == remotePort)
      return std::optional<uint32_t>(row.inode == 0 ? 0 : ownerOfInode(row.inode));
  }
  return std::optional<uint32_t>{};
}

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
