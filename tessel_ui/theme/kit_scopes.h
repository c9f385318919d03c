#pragma once
// Scopes the kit root installs around the application. Where the toolkit has no scope of its
// own yet (default text style, selection style, platform settings), these
// are the kit's; the overlay is a pass-through frame that overlay code attaches to (the glass
// host is tessel_ui/surfaces/liquid_glass_host.h, the banner host tessel_ui/overlays/banner.h).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

namespace tessel {

// The platform's settings as the view reports them (text scale, brightness).
struct PlatformSettings {
  tk::Size size{800, 600};
  double textScaleFactor = 1.0;
  Brightness platformBrightness = Brightness::light;
  bool operator==(const PlatformSettings&) const = default;
};
// Hands the platform settings down; without a scope of its own it reads the toolkit's media data.
class PlatformSettingsScope : public tk::InheritedView {
 public:
  PlatformSettingsScope(PlatformSettings s, tk::ViewPtr child) : InheritedView(std::move(child)), settings(s) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const PlatformSettingsScope&>(old).settings == settings);
  }
  // Defaults (scale 1, light) without a scope.
  static PlatformSettings of(tk::BuildContext& ctx);
  PlatformSettings settings;
};

// Cursor and selection colours of text selections.
struct SelectionStyle {
  std::optional<Color> cursorColor;
  std::optional<Color> selectionColor;
  bool operator==(const SelectionStyle&) const = default;
};
// The kit's selection colours for the text below.
class DefaultSelectionStyle : public tk::InheritedView {
 public:
  DefaultSelectionStyle(SelectionStyle s, tk::ViewPtr child) : InheritedView(std::move(child)), style(s) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const DefaultSelectionStyle&>(old).style == style);
  }
  static SelectionStyle of(tk::BuildContext& ctx);
  SelectionStyle style;
};
// The selection highlight: primary at 0.35 in dark schemes, 0.2 in light ones.
Color textSelectionColorOf(const ColorScheme& scheme);

// The shared-element transition scope of the root; owns nothing itself.
class HeroControllerScope : public tk::InheritedView {
 public:
  HeroControllerScope(std::shared_ptr<void> controller, tk::ViewPtr child)
      : InheritedView(std::move(child)), controller(std::move(controller)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const HeroControllerScope&>(old).controller != controller;
  }
  std::shared_ptr<void> controller;
};

enum class LiquidGlassQuality { standard, ultra };
// "LiquidGlassQuality." and the member's name.
QString toString(LiquidGlassQuality quality);

// Whether glass is drawn below and at which quality.
class LiquidGlassScope : public tk::InheritedView {
 public:
  LiquidGlassScope(bool enabled, std::optional<LiquidGlassQuality> quality, tk::ViewPtr child)
      : InheritedView(std::move(child)), enabled(enabled), quality(quality) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    const auto& o = static_cast<const LiquidGlassScope&>(old);
    return o.enabled != enabled || o.quality != quality;
  }
  // False without a scope.
  static bool of(tk::BuildContext& ctx);
  // `ultra` without a scope or without a quality.
  static LiquidGlassQuality qualityOf(tk::BuildContext& ctx);
  bool enabled;
  std::optional<LiquidGlassQuality> quality;
};

// Remote-control focus navigation, and keyboard tracking (FocusMovedByKey) for as long as it is in
// the tree. Its scope never notifies: the flag is fixed per adapter.
class RemoteFocusAdapter : public tk::StatefulView {
 public:
  RemoteFocusAdapter(bool enabled, tk::ViewPtr child) : enabled(enabled), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // True only below an enabled adapter.
  static bool isEnabledOf(tk::BuildContext& ctx);
  bool enabled;
  tk::ViewPtr child;
};

// A single-entry overlay layer above the routes.
class OverlayLayer : public tk::ProxyView {
 public:
  using ProxyView::ProxyView;
  std::unique_ptr<tk::Element> createElement() const override;
};

// The last system overlay style the kit root asked for (light content on dark schemes).
enum class SystemOverlayStyle { light, dark };
// Remembers the overlay style the kit root asked for; the platform layer applies it.
struct SystemChrome {
  static void setSystemUIOverlayStyle(SystemOverlayStyle s);
  static std::optional<SystemOverlayStyle> lastStyle();
};

}  // namespace tessel
