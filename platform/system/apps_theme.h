// Whether the desktop asks apps for their dark look, and a watch of that setting.
// Windows: the personalisation setting (AppsUseLightTheme under the current user's
// Software\Microsoft\Windows\CurrentVersion\Themes\Personalize: 0 dark, 1 light). POSIX: the
// desktops here publish it through the desktop portal, which the app's Qt layer reads; this layer
// answers none and watches nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/system/error.h"

namespace ks::sys {

// True for dark, false for light; none when the system does not say.
Result<std::optional<bool>> appsPreferDark();

// Calls `changed` on a thread of its own after each change of the setting, until destroyed.
class AppsThemeWatch {
 public:
  explicit AppsThemeWatch(std::function<void()> changed);
  ~AppsThemeWatch();
  AppsThemeWatch(const AppsThemeWatch&) = delete;
  AppsThemeWatch& operator=(const AppsThemeWatch&) = delete;
  // False when the system gives no way to watch (the watch then never calls).
  bool active() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace ks::sys
