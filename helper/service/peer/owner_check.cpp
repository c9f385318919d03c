#include "helper/service/peer/owner_check.h"

#include "platform/system/account.h"

namespace ks::helper {

bool sidEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ownerCheck(const std::optional<Ipv4Endpoint>& peer, const std::optional<Ipv4Endpoint>& local,
                const std::string& ownerSid, const OwnerCheckDeps& deps) {
  if (!peer || !local) return false;
  auto rows = deps.readTable();
  if (!rows) return false;
  const sys::TcpOwnerRow* client = nullptr;
  for (const auto& row : *rows) {
    if (row.localAddr == peer->address && row.localPort == peer->port && row.remoteAddr == local->address &&
        row.remotePort == local->port) {
      client = &row;
      break;
    }
  }
  if (!client || client->pid == 0) return false;
  auto sid = deps.accountSid ? deps.accountSid(client->pid) : sys::accountSidOfProcess(client->pid);
  if (!sid) return false;
  return sidEquals(*sid, ownerSid);
}

}  // namespace ks::helper
