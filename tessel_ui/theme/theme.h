#pragma once
// Publishing a theme to a subtree, and finding it.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/theme_data.h"

namespace tessel {

// The ambient icon settings below a theme.
class IconThemeScope : public tk::InheritedView {
 public:
  IconThemeScope(IconThemeData data, tk::ViewPtr child) : InheritedView(std::move(child)), data(std::move(data)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const IconThemeScope&>(old).data != data;
  }
  // Empty settings without a scope.
  static IconThemeData of(tk::BuildContext& ctx);
  IconThemeData data;
};

// Hands a theme down the tree; of() gives the platform's fallback theme without one.
class Theme : public tk::StatelessView {
 public:
  Theme(ThemeDataPtr data, tk::ViewPtr child) : data(std::move(data)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;

  // The nearest theme (registering a dependency), or the shared fallback theme.
  static ThemeDataPtr of(tk::BuildContext& ctx);
  static Brightness brightnessOf(tk::BuildContext& ctx) { return of(ctx)->brightness(); }

  ThemeDataPtr data;
  tk::ViewPtr child;
};

// The inherited part of Theme. Dependents rebuild only when the theme is a different object.
class InheritedTheme : public tk::InheritedView {
 public:
  InheritedTheme(ThemeDataPtr data, tk::ViewPtr child) : InheritedView(std::move(child)), data(std::move(data)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const InheritedTheme&>(old).data != data;
  }
  // Carries this theme into a subtree built elsewhere (popups, menus, overlay routes).
  tk::ViewPtr wrap(tk::ViewPtr child) const { return tk::mk<Theme>(data, std::move(child)); }
  ThemeDataPtr data;
};

}  // namespace tessel
