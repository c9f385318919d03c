// The running process's resident memory (working set on Windows, resident pages elsewhere).
#pragma once

#include <cstdint>
#include <optional>

namespace ks::sys {

// Bytes of the current process resident in memory now; none when the system does not say.
std::optional<int64_t> currentResidentBytes();

}  // namespace ks::sys
