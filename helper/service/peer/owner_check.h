// Admits a loopback connection only when the process at the other end runs under the owner.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/error.h"
#include "platform/system/tcp_table.h"

namespace ks::helper {

struct Ipv4Endpoint {
  uint32_t address = 0;  // network byte order, as the socket API stores it
  uint16_t port = 0;     // host order
};

struct OwnerCheckDeps {
  // The owner of a connection in the system's IPv4 TCP table.
  std::function<sys::TcpOwnerLookup(uint32_t localAddr, uint16_t localPort, uint32_t remoteAddr, uint16_t remotePort)>
      findOwner = sys::findTcpConnectionOwner;
  std::function<sys::Result<std::string>(uint32_t)> accountSid;  // default: accountSidOfProcess
};

// Answers true (admitted) only when the client's row is found, owned by a process whose account
// SID equals `ownerSid` (ASCII letters compared without case). Every failure refuses.
bool ownerCheck(const std::optional<Ipv4Endpoint>& peer, const std::optional<Ipv4Endpoint>& local,
                const std::string& ownerSid, const OwnerCheckDeps& deps = {});

bool sidEquals(const std::string& a, const std::string& b);

}  // namespace ks::helper
