/*
 * Measures this process's resident memory and, with glibc, gives free heap memory back to the
 * system; with other C libraries the release does nothing and returns false.
 */
#include "platform/system/process_memory.h"

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

namespace ks::sys {

std::optional<int64_t> currentResidentBytes() {
  // The second field of statm is the resident page count.
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return std::nullopt;
  long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  if (read != 2 || page <= 0) return std::nullopt;
  // Pages become bytes: 2560 pages of 4096 bytes give 10485760.
  return int64_t(resident) * page;
}

bool releaseFreeHeapMemory(int64_t atLeast) {
#if defined(__GLIBC__)
  // fordblks is the number of free bytes the allocator holds; below the threshold no trim is
  // tried.
  if (int64_t(mallinfo2().fordblks) < atLeast) return false;
  return malloc_trim(0) != 0;
#else
  (void)atLeast;
  return false;
#endif
}

}  // namespace ks::sys
