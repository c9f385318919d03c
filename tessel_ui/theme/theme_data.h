#pragma once
// The kit's theme record: colour scheme, platform, fonts, density and the two base text
// styles every kit text style derives from. Themes compare by identity.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace tessel {

enum class TargetPlatform { android, fuchsia, iOS, linux, macOS, windows };
// The platform the program runs on: Windows in this system, also when developed elsewhere.
TargetPlatform defaultTargetPlatform();
bool isDesktopPlatform(TargetPlatform p);

enum class TapTargetSize { padded, shrinkWrap };

// How much denser than standard controls are laid out, per axis.
struct VisualDensity {
  double horizontal = 0;
  double vertical = 0;
  static constexpr VisualDensity standard() { return {0, 0}; }
  static constexpr VisualDensity compact() { return {-2, -2}; }
  tk::Offset baseSizeAdjustment() const { return {horizontal * 4.0, vertical * 4.0}; }
  tk::BoxConstraints effectiveConstraints(const tk::BoxConstraints& c) const;
  bool operator==(const VisualDensity&) const = default;
};

// Ambient icon settings; unset fields are left to the icon.
struct IconThemeData {
  std::optional<Color> color;
  std::optional<double> size;
  std::optional<double> opacity;
  std::optional<double> fill;  // glyph fill, 0 outline to 1 solid
  bool operator==(const IconThemeData&) const = default;
};

// The platform's UI font: family and its fallback list (none: the platform's own).
struct SystemFont {
  std::optional<QStringList> fallback;
  QString family;
};
SystemFont systemFontOf(TargetPlatform platform, bool display = false);

class ThemeData;
using ThemeDataPtr = std::shared_ptr<const ThemeData>;

// What a theme is made from; unset fields take the platform's defaults.
struct ThemeDataOptions {
  std::optional<Brightness> brightness;  // only picks the default scheme
  ColorSchemePtr colorScheme;
  ColorSchemePtr elevatedColorScheme;
  std::optional<QString> fontFamily;
  std::optional<QStringList> fontFamilyFallback;
  std::optional<TargetPlatform> platform;
  std::optional<Color> scaffoldBackgroundColor;
  std::optional<TapTargetSize> tapTargetSize;
  std::optional<VisualDensity> visualDensity;
};

// What copyWith replaces.
struct ThemeDataChanges {
  ColorSchemePtr colorScheme{};
  std::optional<Color> scaffoldBackgroundColor{};
  std::optional<VisualDensity> visualDensity{};
};

// An immutable theme: colour schemes, platform, fonts, density and tap targets. Shared and compared
// by identity.
class ThemeData {
 public:
  static ThemeDataPtr create(const ThemeDataOptions& options = {});
  // The theme of a context with no enclosing Theme: one per platform, built on first use.
  static ThemeDataPtr fallback(TargetPlatform platform = defaultTargetPlatform());

  const ColorSchemePtr& colorScheme() const { return colorScheme_; }
  const ColorSchemePtr& elevatedColorScheme() const { return elevatedColorScheme_; }
  TargetPlatform platform() const { return platform_; }
  const std::optional<QString>& fontFamily() const { return fontFamily_; }
  const std::optional<QStringList>& fontFamilyFallback() const { return fontFamilyFallback_; }
  VisualDensity visualDensity() const { return visualDensity_; }
  TapTargetSize tapTargetSize() const { return tapTargetSize_; }
  Color scaffoldBackgroundColor() const { return scaffoldBackgroundColor_; }
  Brightness brightness() const { return colorScheme_->brightness; }

  // Computed on first read, then kept.
  const tk::TextStyle& displayTextStyle() const;
  const tk::TextStyle& bodyTextStyle() const;
  IconThemeData iconTheme() const;

  ThemeDataPtr copyWith(const ThemeDataChanges& changes) const;

  static Brightness estimateBrightnessForColor(const Color& c);

  ThemeData(const ThemeData&) = delete;
  ThemeData& operator=(const ThemeData&) = delete;

 private:
  explicit ThemeData(const ThemeDataOptions& o);
  tk::TextStyle textStyle(bool display) const;

  ColorSchemePtr colorScheme_;
  ColorSchemePtr elevatedColorScheme_;
  TargetPlatform platform_;
  std::optional<QString> fontFamily_;
  std::optional<QStringList> fontFamilyFallback_;
  VisualDensity visualDensity_;
  TapTargetSize tapTargetSize_;
  Color scaffoldBackgroundColor_;
  mutable std::optional<tk::TextStyle> display_;
  mutable std::optional<tk::TextStyle> body_;
};

// The default scheme of a brightness (seed 0xFF6750A4, soft), from the process's scheme cache.
ColorSchemePtr defaultColorScheme(Brightness brightness);
// Fill of the page surface level: surfaceContainer in light schemes, surface in dark ones.
Color pageSurfaceColorOf(const ColorScheme& scheme);

}  // namespace tessel
