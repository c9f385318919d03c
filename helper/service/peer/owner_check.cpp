#include "helper/service/peer/owner_check.h"

#include "platform/system/account.h"
#include "platform/system/peer_process.h"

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

Admission ownerCheck(const std::optional<Ipv4Endpoint>& peer, const std::optional<Ipv4Endpoint>& local,
                     const std::string& ownerSid, const CallerImage& caller, const OwnerCheckDeps& deps) {
  if (!peer || !local) return {};
  // The client's own end: its local side is our peer, its remote side our local end.
  auto owner = deps.findOwner(peer->address, peer->port, local->address, local->port);
  if (!owner || !*owner || **owner == 0) return {};
  const uint32_t pid = **owner;
  auto sid = deps.accountSid ? deps.accountSid(pid) : sys::accountSidOfProcess(pid);
  if (!sid || !sidEquals(*sid, ownerSid)) return {};
  // Any other program of the owner (the core relaying another account's proxy request, say) is
  // not the application.
  if (caller.sha256.empty() || caller.path.empty() || !deps.verifyImage(pid, caller.path, caller.sha256))
    return {std::nullopt, true};
  return {pid, false};
}

}  // namespace ks::helper
