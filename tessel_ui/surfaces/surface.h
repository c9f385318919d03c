#pragma once
// Surface depths and their fills, the elevated scheme of floating surfaces, the plain surface
// and the keyboard focus ring.
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme_data.h"

#include <optional>

namespace tessel {

// The four depths content is layered in, lowest first.
enum class SurfaceLevel { page, card, block, inset };

// The fill of a level: each step up is told apart by its fill alone.
Color surfaceLevelColorOf(SurfaceLevel level, const ColorScheme& scheme);
// One step up: page gives card, card gives block, block and inset give inset.
SurfaceLevel raisedLevel(SurfaceLevel level);
// The fill of window chrome (side bar, title bar).
Color chromeSurfaceOf(const ColorScheme& scheme);

// The level below it; dependents rebuild when the level changes.
class SurfaceLevelScope : public tk::InheritedView {
 public:
  SurfaceLevelScope(SurfaceLevel level, tk::ViewPtr child) : InheritedView(std::move(child)), level(level) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const SurfaceLevelScope&>(old).level != level;
  }
  SurfaceLevel level;
};

// Tells its subtree which surface level it sits on.
class SurfaceScope : public tk::StatelessView {
 public:
  SurfaceScope(SurfaceLevel level, tk::ViewPtr child) : level(level), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext&) const override;
  // The nearest level (registering a dependency); `page` without a scope.
  static SurfaceLevel of(tk::BuildContext& ctx);
  // One step above `of`.
  static SurfaceLevel raisedOf(tk::BuildContext& ctx) { return raisedLevel(of(ctx)); }
  SurfaceLevel level;
  tk::ViewPtr child;
};

// The scheme of floating surfaces: dark schemes move every surface role one step up the
// container ladder; light schemes come back as the same object.
ColorSchemePtr elevatedScheme(const ColorSchemePtr& scheme);
// The theme with its elevated scheme, or the theme itself when it has none.
ThemeDataPtr elevatedTheme(const ThemeDataPtr& theme);

// Re-themes its subtree with the elevated theme and marks it as floating.
class ElevatedSurfaceTheme : public tk::StatelessView {
 public:
  explicit ElevatedSurfaceTheme(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Whether an elevated theme lies above `ctx` (registers no dependency).
  static bool isIn(tk::BuildContext& ctx);
  tk::ViewPtr child;
};

// The kit's plain surface: an optional fill with elevation in an optional shape, the shape's line
// on top, a default text style and optional hit absorption.
class Surface : public tk::StatelessView {
 public:
  explicit Surface(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<Color> color;      // none: no fill and no shadow
  tk::ShapeBorderPtr shape;        // none: a rectangle without a line
  tk::Clip clipBehavior = tk::Clip::none;
  double elevation = 0;
  std::optional<Color> shadowColor;      // default the scheme's shadow
  std::optional<tk::TextStyle> textStyle;  // default the subheadline style
  bool absorbsHits = false;        // hits inside it never reach what lies behind
  tk::ViewPtr child;
};

// The keyboard focus ring: primary, 2 wide, inside the edge or standing off it with a gap.
tk::BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff = false);

// Draws the focus ring on `shape` while the focus is inside its child.
class FocusRing : public tk::StatefulView {
 public:
  FocusRing(std::shared_ptr<const tk::OutlinedBorder> shape, tk::ViewPtr child) : shape(std::move(shape)), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::shared_ptr<const tk::OutlinedBorder> shape;
  bool standsOff = false;
  tk::ViewPtr child;
};

}  // namespace tessel
