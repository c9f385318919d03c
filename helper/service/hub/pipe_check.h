// Whether the calling process itself serves the core pipe that a start names, so that the core
// is never handed to a pipe of another program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/error.h"

namespace ks::helper {

// Windows: the server process of the named pipe. POSIX: the listener of the local socket that the
// core will connect to for that pipe name (the same place the core computes from its
// environment, which is the helper's).
sys::Status callerServesPipe(const std::string& address, uint32_t callerPid);

}  // namespace ks::helper
