/*
 * Reports no light or dark preference and a watch that is never active; the callback is dropped
 * uncalled.
 */
#include "platform/system/apps_theme.h"

namespace ks::sys {

Result<std::optional<bool>> appsPreferDark() { return std::optional<bool>{}; }

struct AppsThemeWatch::State {};

AppsThemeWatch::AppsThemeWatch(std::function<void()>) {}
AppsThemeWatch::~AppsThemeWatch() = default;
bool AppsThemeWatch::active() const { return false; }

}  // namespace ks::sys
