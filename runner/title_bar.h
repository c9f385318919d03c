#pragma once
// The title bar's light or dark look from the user's app theme (Windows: AppsUseLightTheme and the
// DWM dark-mode attribute).
#include <cstdint>
#include <optional>

namespace ks::runner {

// The REG_DWORD "AppsUseLightTheme" of the current user; none when absent or of another type.
std::optional<uint32_t> appsUseLightTheme();
// Sets the native window's dark title bar when the user's apps are dark, the light one when they
// are light, and leaves it alone when the setting cannot be read.
void applyTitleBarTheme(void* nativeWindow);

}  // namespace ks::runner
