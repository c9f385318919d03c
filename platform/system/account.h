// Accounts of processes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/error.h"

namespace ks::sys {

// The text form of the SID of the account a process runs under. Windows: the token's user SID
// (S-1-5-21-...). POSIX: the SID of the process's real user id, "S-1-22-1-<uid>" (the form
// Unix users take in Windows networks).
Result<std::string> accountSidOfProcess(uint32_t pid);

#ifndef _WIN32
std::string sidOfUid(uint32_t uid);
#endif

}  // namespace ks::sys
