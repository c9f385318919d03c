#include <windows.h>
#include <psapi.h>

#include "platform/system/process_memory.h"

namespace ks::sys {

std::optional<int64_t> currentResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  // The kernel32 export, so that no psapi import library is needed.
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return std::nullopt;
  return int64_t(counters.WorkingSetSize);
}

bool releaseFreeHeapMemory(int64_t) { return false; }

}  // namespace ks::sys
