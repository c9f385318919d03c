// The desktop's accent colour, for the app's colour scheme when the theme names none.
// Windows: the DWM accent (HKCU\Software\Microsoft\Windows\DWM, AccentColor, stored as ABGR).
// POSIX: the desktops here publish none; KESTROVA_ACCENT_COLOR (hex RRGGBB or AARRGGBB) stands in.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/system/error.h"

namespace ks::sys {

// Opaque ARGB; none when the system reports no accent colour.
Result<std::optional<uint32_t>> systemAccentColor();

}  // namespace ks::sys
