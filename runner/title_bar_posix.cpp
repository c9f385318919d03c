#include "runner/title_bar.h"

namespace ks::runner {

// The desktop's window manager draws the title bar here; it follows the desktop's own theme.
std::optional<uint32_t> appsUseLightTheme() { return std::nullopt; }
void applyTitleBarTheme(void*) {}

}  // namespace ks::runner
