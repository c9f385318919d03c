// Admits a loopback connection only when the process at the other end runs under the owner and
// is the application itself (the allowed program image).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/error.h"
#include "platform/system/peer_process.h"
#include "platform/system/tcp_table.h"

namespace ks::helper {

struct Ipv4Endpoint {
  uint32_t address = 0;  // network byte order, as the socket API stores it
  uint16_t port = 0;     // host order
};

// The one program allowed to call: the file and its SHA-256 (lower-case hexadecimal).
struct CallerImage {
  std::string path;
  std::string sha256;
};

struct OwnerCheckDeps {
  // The owner of a connection in the system's IPv4 TCP table.
  std::function<sys::TcpOwnerLookup(uint32_t localAddr, uint16_t localPort, uint32_t remoteAddr, uint16_t remotePort)>
      findOwner = sys::findTcpConnectionOwner;
  std::function<sys::Result<std::string>(uint32_t)> accountSid;  // default: accountSidOfProcess
  std::function<sys::Status(uint32_t pid, const std::string& path, const std::string& sha256)> verifyImage =
      sys::verifyProcessImage;
};

// The outcome for one connection: the client's process id when admitted.
struct Admission {
  std::optional<uint32_t> pid;
  bool otherProgram = false;  // refused: the owner's account, but not the allowed program
  explicit operator bool() const { return pid.has_value(); }
};

// Admits only when the client's row is found, owned by a process whose account SID equals
// `ownerSid` (ASCII letters compared without case) and that runs `caller`. Every failure
// refuses; a caller without a digest admits nobody.
Admission ownerCheck(const std::optional<Ipv4Endpoint>& peer, const std::optional<Ipv4Endpoint>& local,
                     const std::string& ownerSid, const CallerImage& caller, const OwnerCheckDeps& deps = {});

bool sidEquals(const std::string& a, const std::string& b);

}  // namespace ks::helper
