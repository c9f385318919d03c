/*
 * Maps surface depth to colour and builds the views that use it. A depth travels down the tree in
 * an inherited scope, and lookups fall back to the page level without one. Floating subtrees get a
 * theme whose dark surface roles have moved up a step, together with a marker that descendants can
 * look for. Surface wraps its child from the inside out, while FocusRing only watches the focus of
 * its descendants and redraws its outline.
 */
#include "tessel_ui/surfaces/surface.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

namespace tessel {

// Dark schemes grow lighter with depth by climbing the container roles. Light schemes alternate
// instead: page and block share surfaceContainer, with surfaceBright for the card between them, so
// neighbouring levels use different roles but distant ones may not.
Color surfaceLevelColorOf(SurfaceLevel level, const ColorScheme& s) {
  const bool dark = s.isDark();
  switch (level) {
    case SurfaceLevel::page: return dark ? s.surface : s.surfaceContainer;
    case SurfaceLevel::card: return dark ? s.surfaceContainer : s.surfaceBright;
    case SurfaceLevel::block: return dark ? s.surfaceContainerHigh : s.surfaceContainer;
    case SurfaceLevel::inset: return s.surfaceContainerHighest;
  }
  return s.surface;
}

SurfaceLevel raisedLevel(SurfaceLevel level) {
  switch (level) {
    case SurfaceLevel::page: return SurfaceLevel::card;
    case SurfaceLevel::card: return SurfaceLevel::block;
    default: return SurfaceLevel::inset;
  }
}

Color chromeSurfaceOf(const ColorScheme& s) { return s.isDark() ? s.surfaceContainerLow : s.surfaceContainerHighest; }

tk::ViewPtr SurfaceScope::build(tk::BuildContext&) const { return tk::mk<SurfaceLevelScope>(level, child); }

SurfaceLevel SurfaceScope::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<SurfaceLevelScope>();
  return s ? s->level : SurfaceLevel::page;
}

ColorSchemePtr elevatedScheme(const ColorSchemePtr& scheme) {
  if (!scheme || !scheme->isDark()) return scheme;
  const ColorScheme& s = *scheme;
  // Steps are measured in tone, on the scheme passed in. With tones 6, 12, 17 and 22 for surface,
  // container, high and highest, `d` is 6 and `top` is 5. The first three roles take the next
  // one's colour (12, 17, 22).
  const double d = ColorExtension::tone(s.surfaceContainer) - ColorExtension::tone(s.surface);
  const double top = ColorExtension::tone(s.surfaceContainerHighest) - ColorExtension::tone(s.surfaceContainerHigh);
  ColorSchemeChanges c;
  c.surface = s.surfaceContainer;
  c.surfaceContainer = s.surfaceContainerHigh;
  c.surfaceContainerHigh = s.surfaceContainerHighest;
  // Nothing lies above the highest role, so it repeats the last step: 22 + 5 gives 27 in that
  // example. The roles below move by `d`, which keeps their distance to the new surface.
  c.surfaceContainerHighest = ColorExtension::shiftTone(s.surfaceContainerHighest, top);
  c.surfaceDim = ColorExtension::shiftTone(s.surfaceDim, d);
  c.surfaceBright = ColorExtension::shiftTone(s.surfaceBright, d);
  c.surfaceContainerLowest = ColorExtension::shiftTone(s.surfaceContainerLowest, d);
  c.surfaceContainerLow = ColorExtension::shiftTone(s.surfaceContainerLow, d);
  return std::make_shared<const ColorScheme>(s.copyWith(c));
}

ThemeDataPtr elevatedTheme(const ThemeDataPtr& theme) {
  if (!theme || !theme->elevatedColorScheme()) return theme;
  ThemeDataChanges c;
  c.colorScheme = theme->elevatedColorScheme();
  return theme->copyWith(c);
}

namespace {

// Marks a floating subtree; its presence is all that counts.
class ElevatedSurfaceMarker : public tk::InheritedView {
 public:
  using InheritedView::InheritedView;
  // The marker carries no data, so there is never a change to tell dependents about.
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
};

// Stops hits inside its box from reaching what lies behind it.
class RenderHitAbsorber : public tk::RenderProxyBox {
 public:
  // Makes the whole box count as hit, including places where no child takes the hit.
  bool hitTestSelf(tk::Offset) override { return true; }
};

class HitAbsorber : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderHitAbsorber>();
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject&) const override {}
};

// Paints a shape's own line over the whole box.
class ShapeSidePainter : public tk::CustomPainter {
 public:
  explicit ShapeSidePainter(tk::ShapeBorderPtr shape) : shape(std::move(shape)) {}
  void paint(tk::Canvas& c, tk::Size size) override { shape->paint(c, tk::Rect::fromOffsetSize({}, size)); }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    return !tk::sameShape(static_cast<const ShapeSidePainter&>(old).shape, shape);
  }
  tk::ShapeBorderPtr shape;
};

}  // namespace

tk::ViewPtr ElevatedSurfaceTheme::build(tk::BuildContext& ctx) const {
  return tk::mk<ElevatedSurfaceMarker>(tk::mk<Theme>(elevatedTheme(Theme::of(ctx)), child));
}

bool ElevatedSurfaceTheme::isIn(tk::BuildContext& ctx) { return ctx.find<ElevatedSurfaceMarker>() != nullptr; }

tk::ViewPtr Surface::build(tk::BuildContext& ctx) const {
  auto text = tk::mk<tk::DefaultTextStyle>(textStyle ? *textStyle : AppTextStyles::of(ctx, AppTextStyle::subheadline), child);
  text->softWrap = true;
  text->overflow = tk::TextOverflow::clip;
  tk::ViewPtr result = text;
  // The order of wrapping matters from here on: the absorber lies inside the shape's line, and the
  // clip or the fill encloses both.
  if (absorbsHits) result = tk::mk<HitAbsorber>(result);
  if (shape) {
    auto paint = tk::mk<tk::CustomPaint>(nullptr, result);
    // A foreground painter draws after the child, so content that reaches the edge can't cover the
    // line.
    paint->foregroundPainter = std::make_shared<ShapeSidePainter>(shape);
    result = paint;
  }
  // Without a fill, elevation and shadowColor have no effect, and clipBehavior counts only when
  // there is a shape to clip to.
  if (!color) {
    if (shape && clipBehavior != tk::Clip::none) {
      auto s = shape;
      auto clip = tk::ClipPath([s](tk::Size size) { return s->outerPath(tk::Rect::fromOffsetSize({}, size)); }, result);
      clip->clip = clipBehavior;
      result = clip;
    }
    return result;
  }
  const Color shadow = shadowColor ? *shadowColor : Theme::of(ctx)->colorScheme()->shadow;
  if (!shape) {
    auto m = tk::mk<tk::PhysicalModel>(*color, result);
    m->clip = clipBehavior;
    m->elevation = elevation;
    m->shadowColor = shadow;
    return m;
  }
  auto m = tk::mk<tk::PhysicalShape>(shape, *color, result);
  m->clip = clipBehavior;
  m->elevation = elevation;
  m->shadowColor = shadow;
  return m;
}

tk::BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff) {
  // The third value places the stroke: -1 keeps it inside the edge, 2 moves it outside.
  // SwitchPainter reads it back through strokeOffset().
  return {scheme.primary, 2.0, standsOff ? 2.0 : -1.0, tk::BorderStyle::solid};
}

namespace {

class FocusRingState : public tk::State<FocusRing> {
 public:
  bool focused = false;
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    tk::ShapeDecoration d;
    // Both cases build the same tree and differ only in the shape's side, so gaining or losing
    // focus doesn't rebuild the child's state.
    d.shape = focused ? v.shape->withSide(focusRingSide(*Theme::of(ctx)->colorScheme(), v.standsOff))
                      : v.shape->withSide(tk::BorderSide::none());
    auto box = tk::mk<tk::ShapeDecoratedBox>(d, v.child);
    box->foreground = true;
    auto focus = tk::mk<tk::Focus>(box);
    // This node only listens: it can't take focus itself and is no extra stop in keyboard
    // traversal, yet it still hears when a descendant gains or loses focus.
    focus->canRequestFocus = false;
    focus->skipTraversal = true;
    focus->onFocusChange = [this](bool f) {
      if (f != focused) setState([&] { focused = f; });
    };
    return focus;
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> FocusRing::createState() const { return std::make_unique<FocusRingState>(); }

}  // namespace tessel
