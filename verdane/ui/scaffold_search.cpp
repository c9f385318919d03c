/*
 * Places the search field, its side views and its cancel button for a given frame of the search
 * motion, and builds the views that draw them. The geometry comes first: barFieldRect blends a
 * measured SearchOrigin with the rest layout from barSearchLayout, and besideFieldRect takes the
 * resulting rectangle so that the neighbours follow the field's moving edges. The swelling button,
 * the folding segment, the glyph and the field layer listen to one SearchMotion clock and read its
 * frame() on a tick, which keeps them in step. They hold plain pointers to that motion, so it has
 * to outlive them. The docked field stands apart: its own controller follows focus and text
 * instead of the shared motion.
 */
#include "verdane/ui/scaffold_search.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/image_filtered.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/dock_lens.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/goo.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/ui/scaffold.h"

#include <algorithm>
#include <cmath>

namespace ks::ui {

namespace {

// Side of the square buttons and height of the field, the gap between neighbours, and the greatest
// rest width of a field that has no cancel button.
constexpr double kButton = 44;
constexpr double kGap = 12;
constexpr double kFieldCap = 280;

tk::Rect square(tk::Offset c, double side) { return tk::Rect::fromLTWH(c.dx - side / 2, c.dy - side / 2, side, side); }

// Left and right trade places so that left stays the smaller edge: in a width of 400, a rectangle
// from 10 to 54 becomes one from 346 to 390.
tk::Rect mirrored(const tk::Rect& r, double width) { return {width - r.right, r.top, width - r.left, r.bottom}; }


}  // namespace

SearchOrigin SearchOrigin::withField(tk::Rect f) const {
  SearchOrigin o = *this;
  o.field = f;
  return o;
}

// Signed: negative when the field's centre lies to the left. SearchSwell multiplies it by the
// frame's travel, so a 0 leaves the button in its place.
double SearchOrigin::toField() const { return field ? field->center().dx - from.center().dx : 0; }

// In a group, the edge on the lead's side moves by one button width while the other edge stays
// put. With a swell from 290 to 390 and a lead from 346 to 390, `from` spans 290 to 390 and `to`
// spans 290 to 346.
SearchOrigin SearchOrigin::of(tk::Rect swell, std::optional<tk::Rect> lead, std::optional<tk::Rect> leading) {
  SearchOrigin o;
  // Only the centre of the measured leading button counts; the square has the button size whatever
  // the swell around it measured.
  if (leading) o.home = square(leading->center(), kButton);
  if (!lead) {
    o.from = o.to = swell;
    o.single = true;
    return o;
  }
  o.single = false;
  if (lead->center().dx >= swell.center().dx) {
    o.from = {swell.left, swell.top, lead->left + kButton, swell.bottom};
    o.to = {swell.left, swell.top, lead->left, swell.bottom};
  } else {
    // The lead sits on the left, as in a right-to-left bar, so here the left edge moves and the
    // right one is kept.
    o.from = {lead->right - kButton, swell.top, swell.right, swell.bottom};
    o.to = {lead->right, swell.top, swell.right, swell.bottom};
  }
  return o;
}

SearchReturn searchReturnFor(const std::optional<SearchOrigin>& origin, bool compact) {
  if (!origin || !origin->single) return SearchReturn::group;
  if (!compact) return SearchReturn::morph;
  return origin->home ? SearchReturn::pinch : SearchReturn::droplet;
}

// Works from start to end as if that were left to right, and mirrors the finished rectangles once
// at the end. A width of 402 with no padding, an action inset of 16, no side views and a cancel
// button gives a field from 16 to 330, a cancel square from 342 to 386 and a default origin from
// 286 to 330.
BarSearchLayout barSearchLayout(tk::Size size, double startPadding, double endPadding, double actionInset,
                                double sideWidth, bool cancel, bool rtl) {
  const double w = size.width;
  // With a height of 44 this leaves 14 below the row.
  const double top = size.height - 58;
  const double startInset = startPadding + actionInset;
  const double areaEnd = w - endPadding - actionInset;
  double fieldStart = startInset + (sideWidth > 0 ? sideWidth + kGap : 0);
  double fieldEnd = cancel ? areaEnd - kButton - kGap : areaEnd;
  // Without a cancel button the field keeps to the end edge and is at most 280 wide: with the area
  // ending at 984 it starts at 704, however early the start inset would let it begin.
  if (!cancel) fieldStart = std::max(fieldStart, areaEnd - kFieldCap);
  // In a bar too narrow for its contents the end could fall before the start, so the field is
  // clamped to zero width. The default origin uses the end from before that clamp and so stays
  // tied to the bar's end edge.
  const double unclampedEnd = fieldEnd;
  fieldEnd = std::max(fieldEnd, fieldStart);
  BarSearchLayout l;
  l.field = {fieldStart, top, fieldEnd, top + kButton};
  // Measured back from the field's start and not from the bar's, so the side views stay beside a
  // field that the width cap has pushed toward the end.
  if (sideWidth > 0) l.side = tk::Rect::fromLTWH(fieldStart - (sideWidth + kGap), top, sideWidth, kButton);
  if (cancel) l.cancel = tk::Rect::fromLTWH(areaEnd - kButton, top, kButton, kButton);
  l.defaultOrigin = tk::Rect::fromLTWH(unclampedEnd - kButton, top, kButton, kButton);
  if (rtl) {
    l.field = mirrored(l.field, w);
    if (l.side) l.side = mirrored(*l.side, w);
    if (l.cancel) l.cancel = mirrored(*l.cancel, w);
    l.defaultOrigin = mirrored(l.defaultOrigin, w);
  }
  return l;
}

// Long shapes gain about 16 on their longest side and small ones at most a quarter. At a = 1 a 314
// x 44 field becomes 330 wide, while a 44 square, where 16 / 44 is over the cap, becomes 55. An
// empty rectangle returns early because its longest side is the divisor.
tk::Rect liftedRect(const tk::Rect& r, double a) {
  const double longest = std::max(r.width(), r.height());
  if (longest <= 0 || a == 0) return r;
  const double s = 1 + a * std::min(0.25, 16 / longest);
  const tk::Offset c = r.center();
  return tk::Rect::fromLTWH(c.dx - r.width() * s / 2, c.dy - r.height() * s / 2, r.width() * s, r.height() * s);
}

tk::Rect barFieldRect(const SearchFrame& f, const BarSearchLayout& l, const std::optional<SearchOrigin>& origin,
                      bool cancel) {
  tk::Rect from = origin ? origin->at(f.collapse) : l.defaultOrigin;
  // Homing moves just the starting rectangle, so its pull fades as growth nears 1 and is gone at
  // the field's rest place. The lift comes last and so scales about the centre reached by then.
  if (cancel && origin && origin->home) from = tk::Rect::lerp(from, *origin->home, f.homing);
  return liftedRect(tk::Rect::lerp(from, l.field, f.growth), f.lift + f.fieldLift);
}

tk::Rect besideFieldRect(const SearchFrame& f, const tk::Rect& target, const tk::Rect& field, bool leads, bool rtl,
                         std::optional<tk::Rect> home) {
  // A growth below 0 would turn the sizes negative, so it is cut off here; values above 1 pass
  // through.
  const double g = std::max(0.0, f.growth);
  // The view comes out of the middle of the button and ends one gap outside the field. At g = 0 it
  // has no size and sits 22 inside the field's edge, the centre of a 44 wide origin; at g = 0.5 it
  // is 5 inside, and at g = 1 it is 12 outside, which is the target from barSearchLayout.
  const double c = tk::lerpDouble(22, -12, g);
  const double w = target.width() * g, h = target.height() * g;
  const double cy = target.center().dy;
  // Leading views sit before the field's start edge, the cancel button after its end edge.
  const bool beforeLeft = leads != rtl;
  const double left = beforeLeft ? field.left + c - w : field.right - c;
  tk::Rect r = tk::Rect::fromLTWH(left, cy - h / 2, w, h);
  // The inner blend grows the view straight from `home` to its target without regard to the
  // field's edge; homing then decides how far that path replaces the one beside the field.
  if (home) r = tk::Rect::lerp(r, tk::Rect::lerp(*home, target, g), f.homing);
  r = liftedRect(r, f.lift);
  const tk::Offset ctr = r.center();
  // Applied about the final centre, so the view shrinks on the spot. At 0 the width is 0 and
  // BarSearch leaves the view out.
  const double s = f.sideScale;
  return tk::Rect::fromLTWH(ctr.dx - r.width() * s / 2, ctr.dy - r.height() * s / 2, r.width() * s, r.height() * s);
}

// The clamp comes first to keep sigma between 0 and 6: an opacity of 0.5 gives a blur of 3. At 1
// the child comes back without either wrapper.
tk::ViewPtr blurredIn(tk::ViewPtr child, double o) {
  o = std::clamp(o, 0.0, 1.0);
  const double sigma = (1 - o) * 6;
  tk::ViewPtr v = sigma > 0 ? tk::ViewPtr(tk::mk<tk::ImageFiltered>(sigma, std::move(child))) : std::move(child);
  return o < 1 ? tk::ViewPtr(tk::mk<tk::Opacity>(o, v)) : v;
}

// The builder runs again on later ticks, so it captures its own copies of the animation pointer
// and the flag and does not reach back into this view.
tk::ViewPtr UnderBarSearch::build(tk::BuildContext&) const {
  auto a = animation;
  const bool ignore = ignoring;
  return tk::mk<tk::ListenableBuilder>(
      a.get(),
      [a, ignore](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
        tk::ViewPtr v = tk::mk<tk::Opacity>(std::clamp(a->value(), 0.0, 1.0), c);
        if (!ignore) return v;
        return tk::mk<tk::IgnorePointer>(tk::ExcludeSemantics(tk::mk<tk::ExcludeFocus>(v)), true);
      },
      child);
}

tk::ViewPtr SearchSwell::build(tk::BuildContext&) const {
  SearchMotion* m = motion;
  const double base = baseWidth, collapsible = collapsibleWidth;
  auto* o = origin;
  auto inner = tk::mk<tk::ListenableBuilder>(
      &m->clock(),
      [m, base, collapsible, o](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
        const SearchFrame& f = m->frame();
        // The same rule as in liftedRect, taken from the width the item has right now. With a base
        // of 88 and a collapsible 44, k is 16 / 88 = 0.18 unfolded and the capped 0.25 once
        // folded. The floor of 1 keeps the divisor above zero.
        const double k = std::min(0.25, 16 / std::max(1.0, base - collapsible * f.collapse));
        double scale = 1 + (f.lift + f.returnSwell) * k;
        double dx = 0;
        // Travel is a share of the distance to the field: 0.25 of a distance of -160 moves the
        // button 40 to the left. Until an origin has been measured, the button swells in place.
        if (o && o->value()) {
          scale *= f.buttonScale;
          dx = o->value()->toField() * f.travel;
        }
        if (scale == 1 && dx == 0) return c;
        // The translation stands to the left of the scale, so dx is in bar pixels and does not
        // shrink along with the button.
        auto t = tk::mk<tk::Transform>(tk::Matrix4::translation(dx, 0) * tk::Matrix4::scale(scale, scale), c);
        return t;
      },
      child);
  if (!o) return inner;
  return tk::mk<tk::ListenableBuilder>(o, [inner](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr { return inner; });
}

tk::ViewPtr SearchLead::build(tk::BuildContext&) const {
  SearchMotion* m = motion;
  return tk::mk<tk::ListenableBuilder>(
      &m->clock(),
      [m](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
        const SearchFrame& f = m->frame();
        tk::ViewPtr v = blurredIn(c, std::clamp(f.glyphOpacity, 0.0, 1.0));
        if (f.collapse <= 0) return v;
        auto fold = tk::mk<tk::Align>(tk::Alignment::center(), v);
        // The slot narrows while the child keeps its own width: at a collapse of 0.25 a segment of
        // 44 takes up 33 and its neighbours close up. The clip below cuts off what then hangs over
        // the slot.
        fold->widthFactor = std::clamp(1 - f.collapse, 0.0, 1.0);
        return tk::ClipRect(fold);
      },
      child);
}

tk::ViewPtr searchGlyphView(SearchMotion* motion) {
  // Marked for the bar item presence around the plain glyph, so that the search button of a page
  // above or below in the same slot takes the slot over without swapping the glyph for itself.
  auto icon = tk::mk<tessel::BarItemGlyph>(tk::mk<tessel::GlyphIcon>(searchGlyph()));
  // The icon goes in as the builder's child, so a tick wraps the same view again and does not
  // create a new glyph.
  return tk::mk<tk::ListenableBuilder>(
      &motion->clock(),
      [motion](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr { return blurredIn(c, motion->frame().glyphOpacity); },
      icon);
}

tk::ViewPtr BarSearch::build(tk::BuildContext& ctx) const {
  // A copy for the nested builders below, which run after this method has returned.
  const BarSearchParts p = parts;
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  const double inset = tessel::appBarActionInset(ctx, bool(p.cancel));
  const tk::EdgeInsets pad = tk::MediaQuery::of(ctx).padding;
  const bool glass = tessel::LiquidGlassScope::of(ctx);
  const tessel::ColorScheme& scheme = tessel::BuildContextExtension::colorScheme(ctx);
  const tk::Color fill = tessel::surfaceLevelColorOf(tessel::raisedLevel(tessel::SurfaceLevel::page), scheme);

  // The field row: the kit's search field in a capsule, with the lens drawn over a closing field.
  auto field = tk::mk<tessel::SearchField>(p.controller, p.onChanged);
  field->focusNode = p.focus;
  field->glyph = searchGlyph();
  field->autofocus = true;
  tk::ViewPtr fieldView = field;

  // Three builders are nested by how often their input changes: the layout follows the size, the
  // next one the measured origin, and the innermost the clock. A tick therefore redoes the frame's
  // rectangles but not the rest layout.
  auto layer = tk::mk<tk::LayoutBuilder>([=](tk::BuildContext& c, const tk::BoxConstraints& bc) -> tk::ViewPtr {
    const tk::Size size = bc.biggest();
    // Media padding is given as left and right, whereas barSearchLayout expects start and end.
    const double startPad = rtl ? pad.right : pad.left, endPad = rtl ? pad.left : pad.right;
    const BarSearchLayout l = barSearchLayout(size, startPad, endPad, inset, p.sideWidth, bool(p.cancel), rtl);
    return tk::mk<tk::ListenableBuilder>(p.origin, [=](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<tk::ListenableBuilder>(&p.motion->clock(), [=](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        const SearchFrame& f = p.motion->frame();
        const bool idle = !p.motion->isAnimating();
        // Both tests matter: a closed search whose motion still runs has to stay in the tree, or
        // its closing animation would not be seen.
        if (!p.open && idle) return tk::mk<tk::SizedBox>(0, 0);
        const std::optional<SearchOrigin> origin = p.origin->value();
        const tk::Rect fr = barFieldRect(f, l, origin, bool(p.cancel));
        tk::Views layers;
        // The views beside the field and the cancel button, mapped from their rest places.
        auto placed = [&](const tk::Rect& target, tk::ViewPtr v, bool leads, std::optional<tk::Rect> home) {
          const tk::Rect r = besideFieldRect(f, target, fr, leads, rtl, home);
          // The view is laid out at its full target size and scaled as a picture, so its contents
          // do not reflow while it shrinks. A 44 wide button mapped to 22 gets a scale of 0.5.
          const double s = target.width() > 0 ? r.width() / target.width() : 0;
          if (s <= 0) return;
          auto t = tk::mk<tk::Transform>(
              tk::Matrix4::translation(r.left - target.left, r.top - target.top) * tk::Matrix4::scale(s, s),
              blurredIn(std::move(v), f.sideOpacity));
          // The translation above moves the target's top left corner to that of `r`, which holds
          // only if the scaling starts from that corner; an alignment would shift the result.
          t->alignment.reset();
          layers.push_back(tk::Positioned({.left = target.left, .top = target.top, .width = target.width(),
                                           .height = target.height()},
                                          t));
        };
        if (l.side && !p.sideViews.empty()) {
          auto row = tk::mk<tk::Row>([&] {
            tk::Views vs;
            for (size_t i = 0; i < p.sideViews.size(); ++i) {
              if (i > 0) vs.push_back(tk::mk<tk::SizedBox>(8, 0));
              vs.push_back(p.sideViews[i]);
            }
            return vs;
          }());
          row->mainAxisSize = tk::MainAxisSize::min;
          placed(*l.side, row, true, std::nullopt);
        }
        if (l.cancel && p.cancel) {
          std::optional<tk::Rect> home;
          // The homes are crossed: while barFieldRect pulls the field toward the leading button,
          // the cancel button heads for the place of the search button.
          if (origin && origin->home) home = origin->to;
          placed(*l.cancel, p.cancel, false, home);
        }
        tk::Views capsule{tk::PositionedFill(blurredIn(fieldView, f.fieldOpacity))};
        // A morph return is the one closing that raises this opacity; there the shrinking field
        // turns into the search button and needs its lens.
        if (f.fieldGlyphOpacity > 0) {
          auto lens = tk::mk<tessel::GlyphIcon>(searchGlyph());
          lens->size = 24;
          capsule.push_back(tk::PositionedFill(tk::mk<tk::Center>(blurredIn(lens, f.fieldGlyphOpacity))));
        }
        auto stack = tk::mk<tk::Stack>(capsule);
        stack->fit = tk::StackFit::expand;
        auto clipped = tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), stack);
        auto press = tk::mk<tessel::ElasticPress>(tk::mk<tessel::GooPane>(clipped));
        press->growth = 16;
        // The views placed before the field drop out of the list at zero size, which shifts its
        // index. The key keeps the field matched to its state, so the text input carries on. The
        // size is held at 0 or more because the interpolated rectangle can have crossed edges.
        layers.push_back(tk::Positioned({.left = fr.left, .top = fr.top, .width = std::max(0.0, fr.width()),
                                         .height = std::max(0.0, fr.height())},
                                        tk::keyed(p.fieldKey, press)));
        auto s = tk::mk<tk::Stack>(layers);
        s->fit = tk::StackFit::expand;
        // Lifted shapes may reach past the layer's bounds and are not cut off there.
        s->clip = tk::Clip::none;
        auto surface = tk::mk<tessel::GooSurface>(fill, s);
        if (glass) surface->glass = tessel::LiquidGlassStyle::regular(scheme);
        // The whole layer fades, its glass too: a glass pane ignores the fill's alpha.
        tk::ViewPtr out = surface;
        if (p.layerFade) out = tk::mk<tessel::LiquidGlassFade>(p.layerFade.get(), out);
        // A closing layer is still drawn over the bar's items, so it gives up input and focus as
        // soon as the query is gone.
        if (!p.open) out = tk::mk<tk::IgnorePointer>(tk::mk<tk::ExcludeFocus>(out), true);
        return out;
      });
    });
  });
  auto region = tk::mk<tk::TapRegion>(layer);
  // In the text field's tap group, a tap on the cancel button or a side view counts as inside the
  // field and not as a tap outside it.
  region->groupId = tk::editableTextTapGroup();
  return region;
}

namespace {

// Built on first use and then shared. Its 0.45 is also the duration that update() gives the
// simulation, so change the two together.
const tessel::SpringCurve& searchCurve() {
  static const tessel::SpringCurve c(kSearchOpenSpring, 0.45);
  return c;
}

// Keeps two values for one condition: inUse_ flips at once and decides whether the cancel button
// takes input, while shown_ runs between 0 and 1 and shapes what is drawn. The controller is
// unbounded so that the spring curve may pass beyond either end.
class DockedSearchState : public tk::TickerProviderState<DockedSearch> {
 public:
  void initState() override {
    // Starts at the value that fits the current focus and text, so a field that already holds text
    // appears with its cancel button in place and no animation.
    inUse_ = isShown() ? 1 : 0;
    shown_ = tk::AnimationController::unbounded(this, inUse_);
    focusToken_ = view().focus->addListener([this] { update(); });
    textToken_ = view().controller->addListener([this] { update(); });
  }
  void dispose() override {
    // The listeners go before the controller, since they lead to update(), which uses shown_.
    view().focus->removeListener(focusToken_);
    view().controller->removeListener(textToken_);
    shown_->dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const DockedSearch& v = view();
    const bool dark = tessel::BuildContextExtension::colorScheme(ctx).brightness == tessel::Brightness::dark;
    const tessel::ColorScheme& scheme = tessel::BuildContextExtension::colorScheme(ctx);
    auto field = tk::mk<tessel::SearchField>(v.controller, v.onChanged);
    field->focusNode = v.focus;
    field->height = 48;
    field->glyph = searchGlyph();
    auto fieldPress = tk::mk<tessel::ElasticPress>(tk::mk<tessel::GooPane>(field));
    fieldPress->growth = 16;

    tessel::IconButtonData d;
    d.glyph = closeGlyph();
    d.tooltip = tessel::uiLocalizationsOf(ctx).cancel();
    auto cancel = v.onCancel;
    d.onPressed = [cancel] { cancel(); };
    auto cancelButton = tk::mk<tk::TapRegion>(tk::mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::docked, barButtonOf(d)));
    cancelButton->groupId = tk::editableTextTapGroup();

    auto* shown = shown_.get();
    const bool inUse = isShown();
    // Start and end follow the reading direction: the cancel button sits at the end edge.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    auto row = tk::mk<tk::ListenableBuilder>(shown, [fieldPress, cancelButton, shown, inUse, rtl](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      const double s = shown->value();
      // The curve can dip below 0, where a scale or an inset would turn negative. Above 1 it is
      // kept, so the button and the field's edge overshoot a little; the opacity is clamped at
      // both ends.
      const double vis = std::max(0.0, s);
      auto scaled = tk::Transform::scale(vis, cancelButton);
      // The button grows from its edge next to the field, while the translation below brings it in
      // from up to 24 farther out.
      scaled->alignment = rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft();
      const double towardEnd = 24 * (1 - s);
      tk::ViewPtr c = tk::Transform::translate({rtl ? -towardEnd : towardEnd, 0},
                                               tk::mk<tk::Opacity>(std::clamp(s, 0.0, 1.0), scaled));
      if (!inUse) c = tk::mk<tk::IgnorePointer>(tk::ExcludeSemantics(tk::mk<tk::ExcludeFocus>(c)), true);
      // The field gives way at its end by up to 60, the 48 of the cancel button and a gap of 12;
      // halfway through, the inset is 30.
      tk::PositionedArgs fieldAt{.top = 0, .bottom = 0};
      tk::PositionedArgs cancelAt{.top = 0, .width = 48, .height = 48};
      (rtl ? fieldAt.left : fieldAt.right) = vis * 60;
      (rtl ? fieldAt.right : fieldAt.left) = 0;
      (rtl ? cancelAt.left : cancelAt.right) = 0;
      return tk::mk<tk::SizedBox>(-1, 48, tk::mk<tk::Stack>(tk::Views{tk::Positioned(fieldAt, fieldPress), tk::Positioned(cancelAt, c)}));
    });
    auto surface = tk::mk<tessel::GooSurface>(
        tessel::surfaceLevelColorOf(dark ? tessel::SurfaceLevel::block : tessel::SurfaceLevel::card, scheme), row);
    if (tessel::LiquidGlassScope::of(ctx)) surface->glass = tessel::LiquidGlassStyle::pill(scheme);
    else surface->shadows = tessel::dockShadows(scheme);
    auto safe = tk::mk<tk::SafeArea>(tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 0, 16, 16), surface));
    // The field is docked at the foot, so the top inset has no bearing on it.
    safe->top = false;
    return safe;
  }

 private:
  bool isShown() const { return view().focus->hasFocus() || !view().controller->text().isEmpty(); }
  void update() {
    if (!mounted()) return;
    const double target = isShown() ? 1 : 0;
    // The cancel button takes input from the moment the field is in use, not once it has faded in.
    if (target != inUse_) setState([this, target] { inUse_ = target; });
    if (tk::MediaQuery::disableAnimationsOf(context())) {
      shown_->setValue(target);
      return;
    }
    // Typing calls this for each change of the text, mostly with an unchanged target. A value that
    // merely passes through the target during a run is not at rest, hence the second test.
    if (shown_->value() == target && !shown_->isAnimatingNow()) return;
    const double from = shown_->value();
    auto curve = std::make_shared<tk::FunctionCurve>([](double t) { return searchCurve().at(t); });
    // Starts from the value currently shown, so losing focus halfway turns the animation round
    // without a jump.
    shown_->animateWith(std::make_shared<tk::InterpolationSimulation>(from, target, 0.45, curve));
  }
  std::unique_ptr<tk::AnimationController> shown_;
  double inUse_ = 0;
  int focusToken_ = 0, textToken_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> DockedSearch::createState() const { return std::make_unique<DockedSearchState>(); }

tk::ViewPtr KeywordStrip::build(tk::BuildContext& ctx) const {
  // The lists' start inset: 16 up to 402 wide, 20 beyond.
  const double inset = tessel::listInsetsOf(ctx).item;
  auto kws = keywords;
  return tk::mk<tk::LayoutBuilder>([kws, inset](tk::BuildContext&, const tk::BoxConstraints& bc) -> tk::ViewPtr {
    // A chip is at most as wide as the strip between its insets, so a long keyword fits in view as
    // a whole: 402 with insets of 16 leaves 370.
    const double maxChip = std::max(0.0, bc.maxWidth - 2 * inset);
    tk::Views chips;
    for (size_t i = 0; i < kws.size(); ++i) {
      if (i > 0) chips.push_back(tk::mk<tk::SizedBox>(8, 0));
      auto tap = kws[i].onTap;
      // Calling an empty std::function throws, so a keyword without a tap handler needs the test.
      auto chip = tk::mk<tessel::Chip>(kws[i].label, [tap] {
        if (tap) tap();
      });
      // Keyed by filter, so the remaining chips keep their own state when one before them is
      // removed. The filters in a strip have to differ for this to work.
      chips.push_back(tk::keyed(tk::valueKey(kws[i].filter),
                                tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, maxChip, 0, tk::kInfinity}, chip)));
    }
    auto row = tk::mk<tk::Row>(chips);
    row->mainAxisSize = tk::MainAxisSize::min;
    // The inset lies inside the scrolling content, so chips scroll right up to the strip's edges
    // and are not cut off at the inset.
    auto scroll = tk::ListView::children({tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(inset, 0), row)});
    scroll->scrollDirection = tk::Axis::horizontal;
    return tk::mk<tk::SizedBox>(-1, 36, scroll);
  });
}

}  // namespace ks::ui
