#pragma once
// The view actions: the theme action copies the platform's brightness and the view size into the
// app state after the next frame; the navigation action switches the home shell's page.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/models/app/app_state.h"

namespace ks {

// The platform's colour brightness; start-up installs the window's, tests a fixed one.
class BrightnessSource {
 public:
  virtual ~BrightnessSource() = default;
  virtual Brightness current() const = 0;
};
// Without a source the platform counts as dark (the app's default theme).
const BrightnessSource* darkBrightnessSource(sc::Ref ref);
inline constexpr sc::Provider<const BrightnessSource*> brightnessSourceProvider{"brightnessSourceProvider",
                                                                                sc::keepAlive, &darkBrightnessSource};

// Owned by its provider; holds nothing.
class ThemeAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }
  void updateBrightness();
  void updateViewSize(ViewSize size);
};
inline constexpr sc::NotifierProvider<ThemeAction> themeActionProvider{"themeActionProvider", sc::keepAlive};

// Owned by its provider; holds nothing.
class NavigationAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }
  void toPage(PageLabel label);
};
inline constexpr sc::NotifierProvider<NavigationAction> navigationActionProvider{"navigationActionProvider",
                                                                                 sc::keepAlive};

}  // namespace ks
