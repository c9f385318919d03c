#include "helper/service/hub/pipe_check.h"

#include "platform/system/peer_process.h"

#ifndef _WIN32
#include "native/hostlink/pipe_path.h"
#endif

namespace ks::helper {

sys::Status callerServesPipe(const std::string& address, uint32_t callerPid) {
#ifdef _WIN32
  auto server = sys::namedPipeServerProcessId(address);
  if (!server) return server.error();
  if (*server != callerPid) return sys::Error(address + " is served by process " + std::to_string(*server));
  return {};
#else
  return sys::checkServesLocalSocket(callerPid, hostlink::localSocketPathForPipe(address));
#endif
}

}  // namespace ks::helper
