// The running process's resident memory (working set on Windows, resident pages elsewhere), and
// handing the heap's free pages back to the system.
#pragma once

#include <cstdint>
#include <optional>

namespace ks::sys {

// Bytes of the current process resident in memory now; none when the system does not say.
std::optional<int64_t> currentResidentBytes();

// Gives the system back the pages the heap holds free when it holds at least `atLeast` bytes
// free; whether it gave any. glibc keeps what is freed inside its heaps, resident, until asked;
// the Windows heap gives its free pages back by itself, so there this does nothing.
bool releaseFreeHeapMemory(int64_t atLeast);

}  // namespace ks::sys
