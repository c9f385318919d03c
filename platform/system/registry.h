// The machine registry, as far as the helper uses it: a volatile key under HKLM with DWORD values.
// POSIX: a root-owned store of files under $KESTROVA_REGISTRY_ROOT (default /run/kestrova/registry,
// which is tmpfs, so the keys go with a restart like volatile keys do).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/error.h"

namespace ks::sys {

// RegCreateKeyExW(HKLM, path, REG_OPTION_VOLATILE, KEY_SET_VALUE) then RegSetValueExW(REG_DWORD).
Status setVolatileMachineDword(const std::string& keyPath, const std::string& name, uint32_t value);
// Reads a DWORD value; none when the key or value does not exist.
Result<std::optional<uint32_t>> readMachineDword(const std::string& keyPath, const std::string& name);
// RegDeleteKeyW(HKLM, path).
Status deleteMachineKey(const std::string& keyPath);

}  // namespace ks::sys
