/*
 * Builds a text field from nested layers and restyles them as text, focus, hover and errors
 * change. TextFieldState makes the editor, hands it as a finished child to a controller listener
 * that wraps it in an InputDecorator, and puts a second listener around that for the accessibility
 * node. InputDecorator completes its decoration from the inherited theme, picks a border for the
 * state and wraps the input from the inside out: hint, affixes, label, padding, icons, frame,
 * message line. Both listeners read the controller afresh on an edit, while focus and hover arrive
 * through setState. The editor must keep its identity throughout, or typing would lose the focus.
 */
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/elastic_press.h"

#include "tessel_ui/controls/loupe.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/surface.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/controls/loupe.h"
#include "tessel_ui/overlays/text_selection_menu.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <memory>

namespace tessel {

// Counts the characters a user sees, not UTF-16 units, so that limits and counters agree with what
// was typed: "a" followed by an emoji stored as a surrogate pair has 3 units, boundaries at 1 and
// 3, and counts 2. The finder returns -1 when no boundary is left, which ends the loop and gives 0
// for an empty text.
int graphemeLength(const QString& text) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (f.toNextBoundary() > 0) ++n;
  return n;
}

namespace {
using ColorExtension::opacity12;
using ColorExtension::opacity38;

// The frame over the line under it, both as wide as the space: the frame takes the height the
// line leaves, filling it only when the height is fixed (a free height keeps the field's own).
class RenderFrameAndLine : public tk::RenderContainerBox {
 public:
  // The real and the dry layout share run(), so a size foretold by the dry pass cannot drift from
  // the one laid out.
  void performLayout() override { size = run(constraints(), false); }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return run(c, true); }
  double computeMinIntrinsicWidth(double h) override { return widest(h, false); }
  double computeMaxIntrinsicWidth(double h) override { return widest(h, true); }
  // The two heights add up because the children are stacked, whereas the widths in widest() take
  // the larger of the two.
  double computeMinIntrinsicHeight(double w) override { return pair() ? frame()->getMinIntrinsicHeight(w) + line()->getMinIntrinsicHeight(w) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return pair() ? frame()->getMaxIntrinsicHeight(w) + line()->getMaxIntrinsicHeight(w) : 0; }
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline b) override { return defaultFirstBaseline(b); }
  void paint(tk::PaintingContext& ctx, tk::Offset o) override { defaultPaint(ctx, o); }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  // Guards the indexed access in frame() and line(). Without both children the box measures 0 and
  // takes the smallest size allowed.
  bool pair() const { return children_.size() == 2; }
  tk::RenderBox* frame() const { return children_[0]; }
  tk::RenderBox* line() const { return children_[1]; }
  double widest(double h, bool max) {
    if (!pair()) return 0;
    auto of = [&](tk::RenderBox* b) { return max ? b->getMaxIntrinsicWidth(h) : b->getMinIntrinsicWidth(h); };
    return std::max(of(frame()), of(line()));
  }
  // Lays out the line first, at its natural height, and offers the frame what is left. With a
  // height fixed at 100 and a line of 20, the frame gets exactly 80; with a height free up to 100
  // it gets 0 to 80 and keeps its own; with no upper limit it may grow freely.
  tk::Size run(const tk::BoxConstraints& c, bool dry) {
    if (!pair()) return c.smallest();
    auto lay = [dry](tk::RenderBox* b, const tk::BoxConstraints& bc) { return dry ? b->getDryLayout(bc) : (b->layout(bc, true), b->size); };
    const bool bounded = std::isfinite(c.maxWidth);
    // A bounded width is forced on both children, so that they end flush. An unbounded one cannot
    // be filled, so each child then takes its own width and the box the wider of them.
    const double minW = bounded ? c.maxWidth : 0;
    const tk::Size ls = lay(line(), {minW, c.maxWidth, 0, tk::kInfinity});
    // Stops at 0 when the line alone is taller than the space, since a negative height limit is
    // not a valid constraint.
    const double maxH = std::isfinite(c.maxHeight) ? std::max(0.0, c.maxHeight - ls.height) : tk::kInfinity;
    const double minH = std::min(maxH, std::max(0.0, c.minHeight - ls.height));
    const tk::Size fs = lay(frame(), {minW, c.maxWidth, minH, maxH});
    const tk::Size own = c.constrain({std::max(fs.width, ls.width), fs.height + ls.height});
    // A dry pass only measures; moving the children there would disturb the layout already in
    // place.
    if (!dry) {
      setChildOffset(frame(), {0, 0});
      setChildOffset(line(), {0, fs.height});
    }
    return own;
  }
};

// The order of the children is a contract with RenderFrameAndLine, which reads the frame at index
// 0 and the line at index 1.
class FrameAndLine : public tk::MultiChildRenderObjectView {
 public:
  FrameAndLine(tk::ViewPtr frame, tk::ViewPtr line) : MultiChildRenderObjectView({std::move(frame), std::move(line)}) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override { return std::make_unique<RenderFrameAndLine>(); }
};

}  // namespace

// The first matching state wins: disabled, error, focus, hover, then rest. Focus is what makes the
// outline 2 wide, with or without an error, so a field that is focused, hovered and in error gets
// the error colour at width 2. `filled` matters only to the disabled and the resting colour.
InputOutline inputOutlineFor(const ColorScheme& s, bool enabled, bool focused, bool hovered, bool error, bool filled) {
  if (!enabled) return {filled ? opacity38(s.onSurface) : opacity12(s.onSurface), 1};
  if (error) {
    if (focused) return {s.error, 2};
    return {hovered ? s.onErrorContainer : s.error, 1};
  }
  if (focused) return {s.primary, 2};
  if (hovered) return {s.onSurface, 1};
  return {filled ? s.onSurfaceVariant : s.outline, 1};
}

// An absent argument keeps the present value, and whatever else the border holds is carried over
// by the copy.
InputBorder InputBorder::copyWith(std::optional<tk::BorderSide> side, std::optional<tk::BorderRadius> radius) const {
  InputBorder b = *this;
  if (side) b.borderSide = *side;
  if (radius) b.borderRadius = *radius;
  return b;
}

// The room the stroke takes on each side: a solid outline of width 2 gives 2 all round, while a
// border without an outline, or with its side switched off, takes none.
tk::EdgeInsets InputBorder::dimensions() const {
  if (!isOutline() || borderSide.style == tk::BorderStyle::none) return tk::EdgeInsets::all(0);
  return tk::EdgeInsets::all(borderSide.width);
}

// Scales the corners along with the stroke, so the shape keeps its proportions: at 0.5 a radius of
// 12 becomes 6. A border that is no outline comes back unchanged.
InputBorder InputBorder::scale(double t) const {
  if (!isOutline()) return *this;
  InputBorder b = *this;
  b.borderSide = borderSide.scale(t);
  auto r = [t](tk::Radius x) { return tk::Radius{x.x * t, x.y * t}; };
  b.borderRadius = {r(borderRadius.topLeft), r(borderRadius.topRight), r(borderRadius.bottomRight), r(borderRadius.bottomLeft)};
  return b;
}

// Two outlines blend in stroke and radius. If either is not an outline there is no shape in
// between, so the result switches from `a` to `b` at the midpoint: 0.49 still gives `a`, 0.5 gives
// `b`.
InputBorder InputBorder::lerp(const InputBorder& a, const InputBorder& b, double t) {
  if (a.isOutline() && b.isOutline()) {
    InputBorder r = a;
    r.borderSide = tk::BorderSide::lerp(a.borderSide, b.borderSide, t);
    r.borderRadius = tk::BorderRadius::lerp(a.borderRadius, b.borderRadius, t);
    return r;
  }
  return t < 0.5 ? a : b;
}

// Fills only what the decoration leaves unset, so the field's own value wins over the theme's.
// Afterwards isDense and isCollapsed hold a value for certain; the others may still be empty if
// the theme is silent too, which is why the decorator reads them with a fallback.
InputDecoration InputDecoration::applyDefaults(const InputDecorationThemeData& t) const {
  InputDecoration d = *this;
  if (!d.contentPadding) d.contentPadding = t.contentPadding;
  if (!d.filled) d.filled = t.filled;
  if (!d.fillColor) d.fillColor = t.fillColor;
  if (!d.hoverColor) d.hoverColor = t.hoverColor;
  if (!d.border) d.border = t.border;
  if (!d.enabledBorder) d.enabledBorder = t.enabledBorder;
  if (!d.disabledBorder) d.disabledBorder = t.disabledBorder;
  if (!d.focusedBorder) d.focusedBorder = t.focusedBorder;
  if (!d.errorBorder) d.errorBorder = t.errorBorder;
  if (!d.focusedErrorBorder) d.focusedErrorBorder = t.focusedErrorBorder;
  if (!d.isDense) d.isDense = false;
  if (!d.isCollapsed) d.isCollapsed = false;
  return d;
}

// Compares the pointers, not the contents. FilledInputTheme makes a new data object at each build,
// so its rebuild notifies the dependents even when the values came out equal.
bool InputDecorationTheme::updateShouldNotify(const tk::InheritedView& old) const {
  return static_cast<const InputDecorationTheme&>(old).data != data;
}

// Falls back to a default-made theme when there is none above, or one without data. That fallback
// is static, so the returned reference stays valid; the other lives as long as the theme's data,
// so use it at once, as InputDecorator does.
const InputDecorationThemeData& InputDecorationTheme::of(tk::BuildContext& ctx) {
  static const InputDecorationThemeData kit;
  const auto* t = ctx.dependOn<InputDecorationTheme>();
  return t && t->data ? *t->data : kit;
}

// Gives a filled field with no outline at rest and a ring of width 2 on focus. The state borders
// are set one by one because stateBorder takes such a border as it stands, without recolouring it
// for hover or error.
tk::ViewPtr FilledInputTheme::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  auto d = std::make_shared<InputDecorationThemeData>();
  const AppInputBorder plain{tk::BorderSide::none(), borderRadius};
  d->border = d->enabledBorder = d->disabledBorder = d->errorBorder = plain;
  d->focusedBorder = AppInputBorder{tk::BorderSide{s.primary, 2, -1, tk::BorderStyle::solid}, borderRadius};
  d->focusedErrorBorder = AppInputBorder{tk::BorderSide{s.error, 2, -1, tk::BorderStyle::solid}, borderRadius};
  d->contentPadding = contentPadding;
  d->filled = true;
  d->fillColor = fillColor.value_or(surfaceLevelColorOf(SurfaceScope::raisedOf(ctx), s));
  // Transparent rather than unset: an unset hover colour would make InputDecorator tint the fill
  // with onSurface at 0.08, while this one leaves the fill as it is.
  d->hoverColor = tk::Color{0, 0, 0, 0};
  return tk::mk<InputDecorationTheme>(d, child);
}

namespace {

// `top` composited over `below`.
tk::Color over(const tk::Color& top, const tk::Color& below) {
  // Source-over blending with colours that are not premultiplied, hence the division by the
  // resulting alpha. Black at 0.08 over opaque white gives alpha 0.08 + 1 × 0.92 = 1 and channels
  // of 0.92.
  const double a = top.a + below.a * (1 - top.a);
  // Both colours fully transparent: returning here avoids dividing by zero.
  if (a <= 0) return tk::Color{0, 0, 0, 0};
  auto mix = [&](double t, double b) { return (t * top.a + b * below.a * (1 - top.a)) / a; };
  return tk::Color{a, mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

// Created at first use and then shared, so the outline, label, affixes and error move alike.
const tk::CurvePtr& inputCurve() {
  static const tk::CurvePtr c = tk::curves::cubic(0.4, 0.0, 0.2, 1.0);
  return c;
}
constexpr tk::Duration kOutlineTime = tk::ms(167), kHintTime = tk::ms(20);

// Fades `child` to `shown` (1 or 0) over `time`; the same shape either way, so the input beside it
// keeps its element and its focus.
tk::ViewPtr fadeTo(double shown, tk::Duration time, const tk::CurvePtr& curve, tk::ViewPtr child) {
  // The child is passed beside the builder, so a frame of the animation renews the opacity around
  // it and not the child. The value is clamped because the curve comes from the caller and might
  // overshoot 0 to 1.
  auto t = tk::mk<tk::TweenAnimationBuilder<double>>(shown, time, [](tk::BuildContext&, const double& v, const tk::ViewPtr& c) -> tk::ViewPtr {
    return tk::mk<tk::Opacity>(std::clamp(v, 0.0, 1.0), c);
  });
  t->curve = curve;
  t->child = std::move(child);
  return t;
}

// The error line: once, when first shown, it fades in and slides down into place.
tk::ViewPtr fadeIn(tk::Duration time, tk::ViewPtr child) {
  // The offset is a fraction of the child's own height: a quarter of it above its place at v = 0,
  // a tenth at v = 0.6, none at 1. The target stays 1, so a changed message does not replay the
  // entrance.
  auto t = tk::mk<tk::TweenAnimationBuilder<double>>(1.0, time, [](tk::BuildContext&, const double& v, const tk::ViewPtr& c) -> tk::ViewPtr {
    return tk::mk<tk::Opacity>(std::clamp(v, 0.0, 1.0), tk::mk<tk::FractionalTranslation>(tk::Offset{0, -(1 - v) * 0.25}, c));
  });
  // An explicit start lets the first build animate; fadeTo gives only a target.
  t->begin = 0.0;
  t->curve = inputCurve();
  t->child = std::move(child);
  return t;
}

// The outline for the state: the state's own border as it stands, else the base recoloured.
InputBorder stateBorder(const InputDecoration& given, const InputDecoration& d, const ColorScheme& s, bool focused, bool hovered) {
  // An empty error text counts as an error too. TextFieldState relies on this to turn the frame
  // red past the length limit without showing a message.
  const bool error = given.errorText.has_value();
  const bool enabled = d.enabled;
  // Disabled is tested before focus, so a disabled field in error uses errorBorder, not
  // focusedErrorBorder.
  const std::optional<InputBorder>& own = !enabled ? (error ? d.errorBorder : d.disabledBorder)
                                          : focused ? (error ? d.focusedErrorBorder : d.focusedBorder)
                                                    : (error ? d.errorBorder : d.enabledBorder);
  if (own) return *own;
  // With no border for the state, a single base serves all of them. A base that is an outline
  // without a visible stroke stays unseen even on focus, and one that is no outline yields no
  // border at all.
  const InputBorder base = d.border.value_or(AppInputBorder());
  if (base.borderSide.style == tk::BorderStyle::none || base.borderSide.width == 0 || !base.isOutline()) {
    if (!base.isOutline()) return NoInputBorder();
    return base;
  }
  const InputOutline o = inputOutlineFor(s, enabled, focused && enabled, hovered, error, d.filled.value_or(false));
  // Only the stroke is replaced; the radius of the base survives.
  return base.copyWith(tk::BorderSide{o.color, o.width, -1, tk::BorderStyle::solid});
}

// Paints the fill (with the hover tint over it) inside the outline, then the outline; the
// outline moves from the one shown to a new one over 167 ms.
tk::ViewPtr container(const InputBorder& border, tk::Duration time, std::optional<tk::Color> fill, std::optional<tk::Color> tint,
                      tk::ViewPtr child) {
  // Only the border is animated. Fill and tint are captured as plain values, so a hover or a new
  // fill colour shows at once while the outline is still moving.
  auto t = tk::mk<tk::TweenAnimationBuilder<InputBorder>>(border, time,
      [fill, tint](tk::BuildContext&, const InputBorder& b, const tk::ViewPtr& c) -> tk::ViewPtr {
        tk::BoxDecoration box;
        // Without an outline the box stays a plain rectangle, which still carries the fill.
        if (b.isOutline()) {
          box.shape = tk::BoxShape::superellipse;
          box.borderRadius = b.borderRadius;
          if (b.borderSide.style != tk::BorderStyle::none && b.borderSide.width > 0) box.border = b.borderSide;
        }
        // The box takes a single colour, so the tint is blended into the fill beforehand. Without
        // a fill the tint is ignored.
        if (fill) box.color = tint ? over(*tint, *fill) : *fill;
        return tk::mk<tk::DecoratedBox>(box, c);
      });
  t->curve = inputCurve();
  t->child = std::move(child);
  return t;
}

// The floated label's colour: the error's, the focus's or the hint's.
tk::Color labelColorOf(const ColorScheme& s, bool enabled, bool focused, bool error) {
  // Follows the precedence of inputOutlineFor, less the hover: a focused field in error has its
  // label in the error colour.
  if (!enabled) return opacity38(s.onSurface);
  if (error) return s.error;
  return focused ? s.primary : s.onSurfaceVariant;
}

// The input under a line kept for its label. The label moves between the middle of the block,
// at the input's size in the hint colour, and that line, at the footnote's size in its colour.
tk::ViewPtr labelled(tk::BuildContext& ctx, const QString& label, bool floated, tk::Color floatColor, const tk::TextStyle& rest,
                     bool rtl, tk::ViewPtr input) {
  // Stacks an animated label over a column of an invisible label line, a gap of 2 and the input.
  // The column alone decides the height, so the input does not move when the label floats.
  tk::TextStyle small = AppTextStyles::of(ctx, AppTextStyle::footnote);
  small.color = floatColor;
  const double from = rest.fontSize.value_or(0), to = small.fontSize.value_or(0);
  // The scale that brings the input's size to the footnote's: from 16 to 12 it is 0.75, and
  // halfway through the move the label stands at 0.875. If either size is unknown it stays 1, and
  // the label moves without shrinking.
  const double ratio = from > 0 && to > 0 ? to / from : 1;
  // Drawn at opacity 0 only to reserve the height of the floated label, and hidden from
  // accessibility so that the label is not announced from here.
  auto room = tk::mk<tk::Text>(label, small);
  room->maxLines = 1;
  auto column = tk::mk<tk::Column>(tk::Views{tk::ExcludeSemantics(tk::mk<tk::Opacity>(0.0, room)), tk::mk<tk::SizedBox>(0, 2), input});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  const tk::Color restColor = rest.color.value_or(floatColor);
  // Runs from 0, resting over the input, to 1, floated. The builder captures copies because it is
  // called again during the animation, after this function has returned.
  auto moving = tk::mk<tk::TweenAnimationBuilder<double>>(floated ? 1.0 : 0.0, kOutlineTime,
      [label, rest, restColor, floatColor, ratio, rtl](tk::BuildContext&, const double& v, const tk::ViewPtr&) -> tk::ViewPtr {
        const double t = std::clamp(v, 0.0, 1.0);
        tk::TextStyle st = rest;
        st.color = tk::Color::lerp(restColor, floatColor, t);
        auto text = tk::mk<tk::Text>(label, st);
        text->maxLines = 1;
        text->overflow = tk::TextOverflow::ellipsis;
        const double scale = 1 + (ratio - 1) * t;
        // The text stays laid out at its resting size and only its drawing is scaled, so its line
        // and ellipsis do not change on the way.
        auto scaled = tk::mk<tk::Transform>(tk::Matrix4::scale(scale, scale), text);
        // Scaling about the top corner on the reading side keeps the start of the label on the
        // text's edge; about the centre, it would drift inwards.
        scaled->alignment = rtl ? tk::Alignment::topRight() : tk::Alignment::topLeft();
        // The vertical alignment runs from 0, the middle of the block, to -1, its top, where the
        // reserved line is.
        return tk::mk<tk::Align>(tk::Alignment{rtl ? 1.0 : -1.0, -t}, scaled);
      });
  moving->curve = inputCurve();
  // The label lies on top of the input, so it must let pointers through for a tap or a drag to
  // reach the text.
  auto over = tk::PositionedFill(tk::mk<tk::IgnorePointer>(tk::ExcludeSemantics(moving)));
  return tk::mk<tk::Stack>(tk::Views{column, over});
}

}  // namespace

// Settles the state and the measures first, then wraps `child` layer by layer. Layers that come
// and go, such as icons or the message line, change the depth at which the child sits; the caller
// has to key the child if its state must survive that.
tk::ViewPtr InputDecorator::build(tk::BuildContext& ctx) const {
  auto theme = Theme::of(ctx);
  const ColorScheme& s = *theme->colorScheme();
  const InputDecoration d = decoration.applyDefaults(InputDecorationTheme::of(ctx));
  const bool collapsed = d.isCollapsed.value_or(false), dense = d.isDense.value_or(false), filled = d.filled.value_or(false);
  const bool enabled = d.enabled;
  // A disabled field may hold the focus when navigation is by arrows; here it still counts as
  // unfocused, so it neither floats its label nor gains a focus outline.
  const bool focused = isFocused && enabled;
  const tk::TextDirection direction = tk::WidgetsLocalizations::of(ctx).textDirection;
  const bool rtl = direction == tk::TextDirection::rtl;
  const InputBorder border = stateBorder(decoration, d, s, focused, isHovering);
  const bool outline = border.isOutline();
  // Extra space at the sides for a field with a visible shape. It is added to the padding below,
  // so a start of 12 puts the text at 16.
  const double x = collapsed || (!outline && !filled) ? 0 : 4;
  // The padding: given, else the border's rule; the density shift; centred or spread.
  EdgeInsetsDirectional p;
  // A given padding replaces the rules that follow, but the density shift, the centring and the
  // extra side space still apply to it.
  if (d.contentPadding) p = *d.contentPadding;
  else if (collapsed) p = EdgeInsetsDirectional::all(0);
  else if (outline) p = dense ? EdgeInsetsDirectional{12, 16, 12, 8} : EdgeInsetsDirectional{12, 20, 12, 12};
  else p = EdgeInsetsDirectional{filled ? 12.0 : 0.0, dense ? 4.0 : 8.0, filled ? 12.0 : 0.0, dense ? 4.0 : 8.0};
  // The density's change to the whole height, shared between top and bottom: -8 takes 4 off each.
  const double dy = collapsed ? 0 : theme->visualDensity().baseSizeAdjustment().dy;
  const TextAlignVertical vertical = textAlignVertical.value_or(outline ? TextAlignVertical::center : TextAlignVertical::top);
  double top, bottom;
  // Centring evens out the two paddings, the other choices keep them apart. An outlined field with
  // 20 above and 12 below and a shift of -8 gets 12 and 12 when centred, else 16 and 8.
  if (vertical == TextAlignVertical::center) top = bottom = (p.top + p.bottom + dy) / 2;
  else top = p.top + dy / 2, bottom = p.bottom + dy / 2;
  // A compact density can outweigh a small padding: 0 with a shift of -8 would give -4, and
  // padding must not be negative.
  top = std::max(0.0, top);
  bottom = std::max(0.0, bottom);

  // The input with its hint and affixes.
  tk::TextStyle base = AppTextStyles::of(ctx, AppTextStyle::body).merge(baseStyle);
  const tk::Color hintColor = enabled ? s.onSurfaceVariant : opacity38(s.onSurface);
  tk::TextStyle affix = base;
  affix.color = hintColor;
  tk::ViewPtr input = child;
  tk::ViewPtr hint = d.hint;
  // A hint given as a view takes precedence over the hint text. The text takes the affix style,
  // with hintStyle merged over it.
  if (!hint && d.hintText) {
    auto h = tk::mk<tk::Text>(*d.hintText, d.hintStyle ? affix.merge(*d.hintStyle) : affix);
    h->textAlign = textAlign;
    h->overflow = tk::TextOverflow::ellipsis;
    h->maxLines = d.hintMaxLines;
    // The field's node carries the hint text (as its name or hint) whether or not it shows.
    hint = tk::ExcludeSemantics(h);
  }
  // A label floats once the field holds text or the focus; until then it stands where the input
  // goes, and the hint waits for it to float.
  const bool floated = !isEmpty || focused;
  // Without a label the hint shows whenever the field is empty. With one, an empty field shows it
  // only on focus; before that, label and hint would be painted over each other.
  const bool hintShown = isEmpty && (!d.labelText || floated);
  if (hint) {
    // The stack stays when text arrives, only the hint fades: a changed shape would rebuild the
    // editor and take its focus away after the first key.
    tk::ViewPtr shown = fadeTo(hintShown ? 1 : 0, kHintTime, tk::curves::linear, hint);
    // At opacity 0 the hint is still in the tree, so it has to be taken out of the accessibility
    // tree separately.
    if (!hintShown) shown = tk::ExcludeSemantics(shown);
    // The hint lies beneath the input and ignores pointers, so a tap on it lands in the editor.
    auto st = tk::mk<tk::Stack>(tk::Views{tk::mk<tk::IgnorePointer>(shown), input});
    st->alignment = rtl ? tk::Alignment::topRight() : tk::Alignment::topLeft();
    input = st;
  }
  tk::ViewPtr suffix = d.suffix;
  if (!suffix && d.suffixText) suffix = tk::mk<tk::Text>(*d.suffixText, affix);
  tk::ViewPtr prefix = d.prefixText ? tk::ViewPtr(tk::mk<tk::Text>(*d.prefixText, affix)) : nullptr;
  // The affixes are faded, not removed, while the field is empty. They keep their width, so the
  // input does not shift sideways at the first key.
  if (prefix || suffix) {
    tk::Views parts;
    if (prefix) parts.push_back(fadeTo(isEmpty ? 0 : 1, kOutlineTime, inputCurve(), prefix));
    parts.push_back(tk::Expanded(input));
    if (suffix) parts.push_back(fadeTo(isEmpty ? 0 : 1, kOutlineTime, inputCurve(), suffix));
    if (rtl) std::reverse(parts.begin(), parts.end());  // rows lay out left to right
    auto r = tk::mk<tk::Row>(std::move(parts));
    r->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    input = r;
  }
  // Wrapped around the affixes as well as the input, so a resting label spans the full row. The
  // hint-coloured affix style serves as its resting style.
  if (d.labelText) input = labelled(ctx, *d.labelText, floated, labelColorOf(s, enabled, focused, decoration.errorText.has_value()), affix, rtl, input);

  const tk::Color iconColor = enabled ? s.onSurfaceVariant : opacity38(s.onSurface);
  const std::optional<tk::Color> fill = filled ? std::optional<tk::Color>(d.fillColor.value_or(s.surfaceContainerHighest)) : std::nullopt;
  const std::optional<tk::Color> tint = filled && isHovering && enabled
                                            ? std::optional<tk::Color>(d.hoverColor.value_or(s.onSurface.withOpacity(0.08)))
                                            : std::nullopt;

  // Beside an icon the side padding falls to 4, without the extra space, because the icon's slot
  // brings its own room.
  const double inStart = d.prefixIcon ? 4 : p.start + x, inEnd = d.suffixIcon ? 4 : p.end + x;
  tk::ViewPtr row = tk::mk<tk::Padding>(EdgeInsetsDirectional{inStart, top, inEnd, bottom}.resolve(direction), input);
  // Centres the padded input vertically when something outside makes the row taller, such as the
  // minimum height below.
  auto align = tk::mk<tk::Align>(rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(), row);
  align->heightFactor = 1.0;  // as tall as the input, at least the minimum below
  row = align;
  if (d.prefixIcon || d.suffixIcon) {
    // At the standard density a slot is at least 48 wide and high, which leaves 12 around an icon
    // of 24. Constraints given in the decoration replace that minimum altogether. The arrow cursor
    // overrides the field's text cursor here.
    auto slot = [&](const tk::ViewPtr& icon, const std::optional<tk::BoxConstraints>& c, tk::Color color) -> tk::ViewPtr {
      IconThemeData icons;
      icons.size = 24;
      icons.color = color;
      auto box = tk::mk<tk::ConstrainedBox>(c.value_or(theme->visualDensity().effectiveConstraints(tk::BoxConstraints{48, tk::kInfinity, 48, tk::kInfinity})),
                                            tk::mk<tk::Center>(tk::mk<IconThemeScope>(icons, icon)));
      auto m = tk::mk<tk::MouseRegion>(box);
      m->cursor = tk::MouseCursor::basic;
      return m;
    };
    tk::Views parts;
    if (d.prefixIcon) parts.push_back(slot(d.prefixIcon, d.prefixIconConstraints, iconColor));
    parts.push_back(tk::Expanded(row));
    // Only the suffix icon takes the error colour; the prefix icon keeps the neutral one.
    if (d.suffixIcon) parts.push_back(slot(d.suffixIcon, d.suffixIconConstraints, decoration.errorText && enabled ? s.error : iconColor));
    if (rtl) std::reverse(parts.begin(), parts.end());
    auto r = tk::mk<tk::Row>(std::move(parts));
    r->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row = r;
  }
  // Sets the minimum height of an ordinary field to 48. Dense and collapsed fields waive it and
  // are as tall as their content and padding.
  row = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, collapsed || dense ? 0.0 : 48.0, tk::kInfinity}, row);
  // Under reduced motion the outline and the error arrive at once.
  const tk::Duration motion = motionDurationOf(ctx, kOutlineTime);
  tk::ViewPtr frame = container(border, motion, fill, tint, row);

  // The line under the frame: the error, then the counter at the end.
  tk::ViewPtr counter = d.counter;
  // An empty counter text counts as no counter, so it does not open a message line of its own.
  if (!counter && d.counterText && !d.counterText->isEmpty()) {
    tk::TextStyle cs = AppTextStyles::of(ctx, AppTextStyle::footnote);
    cs.color = enabled ? s.onSurfaceVariant : opacity38(s.onSurface);
    if (d.counterStyle) cs = cs.merge(*d.counterStyle);
    auto c = tk::mk<tk::Text>(*d.counterText, cs);
    c->textAlign = tk::TextAlign::end;
    c->overflow = tk::TextOverflow::ellipsis;
    counter = c;
  }
  // Present but empty also counts: the message line is then built with an empty error text that
  // takes up the free width.
  const bool hasError = d.errorText.has_value();
  tk::ViewPtr out = frame;
  if (counter || hasError) {
    tk::Views line;
    if (hasError) {
      tk::TextStyle es = AppTextStyles::of(ctx, AppTextStyle::footnote);
      es.color = s.error;
      auto e = tk::mk<tk::Text>(*d.errorText, es);
      e->textAlign = textAlign;
      e->overflow = tk::TextOverflow::ellipsis;
      e->maxLines = d.errorMaxLines;
      line.push_back(tk::Expanded(fadeIn(motion, e)));
    } else {
      // Stands in for the error so that the counter is still pushed to the end.
      line.push_back(tk::Spacer());
    }
    // The gap of 16 lies on the side facing the error: left of the counter, or right of it when
    // the row is mirrored.
    if (counter) line.push_back(tk::mk<tk::Padding>(rtl ? tk::EdgeInsets{0, 0, 16, 0} : tk::EdgeInsets{16, 0, 0, 0}, counter));
    if (rtl) std::reverse(line.begin(), line.end());
    auto under = tk::mk<tk::Row>(line);
    under->crossAxisAlignment = tk::CrossAxisAlignment::start;
    // Indented like the text in a field without icons: 12 + 4 = 16 from the edge, with 4 between
    // frame and line.
    out = tk::mk<FrameAndLine>(frame, tk::mk<tk::Padding>(EdgeInsetsDirectional{p.start + x, 4, p.end + x, 0}.resolve(direction), under));
  }
  // Applies to frame and line together, so under a fixed height the frame gives up the line's
  // share.
  if (d.constraints) out = tk::mk<tk::ConstrainedBox>(*d.constraints, out);
  return out;
}

// Without hints it returns the plain defaults. A list that is present but empty still turns
// autofill on. The text of an obscured field is left out, so a password is not handed over as the
// current value.
AutofillConfiguration TextField::autofillConfiguration() const {
  AutofillConfiguration a;
  if (!autofillHints) return a;
  a.enabled = true;
  a.hints = *autofillHints;
  if (decoration && decoration->hintText) a.hintText = *decoration->hintText;
  if (!obscureText && controller) a.currentValue = controller->text();
  return a;
}

namespace {
// The field's state. The whole field rebuilds on focus, hover and configuration changes; an edit
// rebuilds only the frame and the accessibility node, which listen to the controller.
class TextFieldState : public tk::State<TextField> {
 public:
  // Goes through focus(), which creates the field's own node when the view brings none.
  void initState() override { listen(); }
  void didUpdateView(const tk::View& old) override {
    const auto& o = static_cast<const TextField&>(old);
    if (o.focusNode != view().focusNode) {
      // view() already returns the new configuration here, so the old node must come from `o`.
      // Detach before listening again, since listen() overwrites the token needed to remove the
      // old listener. The own node is kept, ready for a later view without one.
      unlisten(o.focusNode ? o.focusNode : ownFocus_.get());
      listen();
    }
  }
  void dispose() override {
    // Detaches before the own node is destroyed; in the other order focus() would create a new
    // node just to remove a listener from it.
    unlisten(focus());
    ownFocus_.reset();
  }

  // Wraps from the inside out: editor, repaint boundary, decorator, pointer block when disabled,
  // accessibility node, mouse region. The closures copy the values they need because they run
  // again on edits, when the locals here are gone.
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const TextField& f = view();
    auto theme = Theme::of(ctx);
    const ColorScheme& s = *theme->colorScheme();
    const bool enabled = f.isEnabled();
    tk::FocusNode* node = focus();
    const bool focused = node->hasFocus();
    tk::TextEditingController* controller = f.controller;
    // A remote's arrows reach a disabled field too; elsewhere only an enabled one takes focus.
    const auto* media = ctx.dependOn<tk::MediaQuery>(tk::Aspect(int64_t(tk::MediaAspect::navigationMode)));
    const bool directional = media && media->data.navigationMode == tk::MediaQueryData::NavigationMode::directional;

    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::body);
    style.color = enabled ? s.onSurface : opacity38(s.onSurface);
    // Merged after the default colour is set, so a colour in the field's own style wins, even
    // while disabled.
    style = style.merge(f.style);

    const SelectionStyle selection = DefaultSelectionStyle::of(ctx);
    const bool givenError = f.decoration && f.decoration->errorText.has_value();
    const std::optional<int> maxLength = f.maxLength;
    // A limit of 0 or less means no limit. The text is read when this is called, so one closure
    // serves later edits too.
    auto overLimit = [controller, maxLength] {
      return maxLength && *maxLength > 0 && graphemeLength(controller->text()) > *maxLength;
    };
    // A copy, because editorFor may run long after this build, when the reference `s` need no
    // longer hold.
    const ColorScheme scheme = s;
    // Reads the configuration when it runs: on an edit, after this build has returned.
    auto editorFor = [this, scheme, style, selection, enabled, focused, directional](tk::BuildContext& c, bool hasError) {
      const TextField& f = view();
      const ColorScheme& s = scheme;
      auto editor = tk::mk<tk::EditableText>(f.controller, focus());
      editor->style = style;
      editor->cursorColor = hasError ? s.error : selection.cursorColor.value_or(s.primary);
      editor->cursorWidth = f.cursorWidth;
      // The caret stands behind the text, steady, as on the desktop.
      editor->paintCursorAboveText = false;
      // An unfocused field shows no highlight.
      if (focused) editor->selectionColor = selection.selectionColor.value_or(textSelectionColorOf(s));
      editor->obscureText = f.obscureText;
      editor->obscuringCharacter = f.obscuringCharacter;
      editor->readOnly = f.readOnly || !enabled;
      editor->autofocus = f.autofocus;
      editor->enabled = enabled;
      editor->canRequestFocus = directional || enabled;
      // Handles and the loupe on touch platforms; the desktop gets neither.
      if (f.enableInteractiveSelection) editor->selectionHandles = sharedTextSelectionControlsFor(Theme::of(c)->platform());
      editor->magnifierBuilder = textLoupeBuilder();
      editor->textAlign = f.textAlign;
      editor->showCursor = f.showCursor;
      editor->minLines = f.minLines;
      editor->maxLines = f.maxLines;
      // A limit of 0 is not passed on: it asks for a counter without a maximum, not for a field
      // that accepts nothing.
      if (f.maxLength && *f.maxLength > 0) editor->maxLength = f.maxLength;
      editor->inputFormatters = f.inputFormatters;
      editor->configuration.keyboardType = f.keyboardType;
      editor->configuration.inputAction = f.textInputAction;
      editor->configuration.obscureText = f.obscureText;
      editor->configuration.capitalization = f.textCapitalization;
      editor->configuration.autocorrect = f.autocorrect;
      editor->configuration.enableSuggestions = f.enableSuggestions;
      // One switch stands for dashes and quotes: it is on if either is. Left unset, both follow
      // the obscuring, so a password gets no substitutions.
      editor->configuration.smartPunctuation = f.smartDashesType.value_or(!f.obscureText) || f.smartQuotesType.value_or(!f.obscureText);
      editor->configuration.autofillHints = f.autofillHints.value_or(QStringList{});
      editor->onChanged = f.onChanged;
      editor->onSubmitted = f.onSubmitted;
      editor->scrollPadding = f.scrollPadding;
      editor->clipBehavior = f.clipBehavior;
      editor->mouseCursor = f.mouseCursor.value_or(enabled ? tk::MouseCursor::text : tk::MouseCursor::basic);
      // A long press selects in the field: the pressable surface around it must not stay pressed.
      editor->onLongPressStart = [this](tk::Offset) {
        // The gesture may be reported after the field has left the tree, where context() must not
        // be used.
        if (!mounted()) return;
        if (ElasticPressState* press = ElasticPress::maybeOf(context())) press->release();
      };
      editor->contextMenuBuilder = f.contextMenuBuilder ? f.contextMenuBuilder : TextSelectionMenu::editableTextFor(ElevatedSurfaceTheme::isIn(c));
      editor->enableInteractiveSelection = f.enableInteractiveSelection;
      editor->span = f.span;
      // Only a field of more than one line shows a bar.
      if (f.maxLines != 1) editor->scrollbarColor = s.onSurface.withOpacity(s.isDark() ? 0.35 : 0.25);
      editor->scrollable = f.scrollable;
      editor->scrollPhysics = f.scrollPhysics;
      // Touch, pens and trackpads drag the text along; the mouse's drags select it.
      editor->dragScrollDevices = {tk::PointerDeviceKind::touch, tk::PointerDeviceKind::stylus, tk::PointerDeviceKind::invertedStylus,
                                   tk::PointerDeviceKind::trackpad, tk::PointerDeviceKind::unknown};
      editor->dragStartBehavior = f.dragStartBehavior;
      // Keyed so that the input keeps its state and the keyboard when the frame around it changes
      // shape (the message line under it comes and goes as the user types).
      return tk::keyed(editorKey_, editor);
    };
    tk::ViewPtr editor;
    // Only a positive limit makes the caret's colour depend on the text. With an error already
    // given the caret has the error colour anyway, so the editor needs no rebuild on edits in
    // either of the other cases.
    if (maxLength && *maxLength > 0 && !givenError) {
      // Text set beyond the limit turns the caret to the error colour.
      editor = tk::mk<tk::ListenableBuilder>(controller, [editorFor, overLimit](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
        return editorFor(c, overLimit());
      });
    } else {
      editor = editorFor(ctx, givenError);
    }
    // Typing and the caret's blink repaint the editor alone, not the frame around it.
    tk::ViewPtr body = tk::mk<tk::RepaintBoundary>(editor);

    if (f.decoration) {
      const InputDecoration given = *f.decoration;
      const CounterBuilder buildCounter = f.buildCounter;
      const std::optional<int> maxLines = f.maxLines;
      const bool hovering = hovering_;
      const tk::TextStyle baseStyle = f.style;
      const tk::TextAlign textAlign = f.textAlign;
      const std::optional<TextAlignVertical> vertical = f.textAlignVertical;
      const tk::Color counterError = s.error;
      body = tk::mk<tk::ListenableBuilder>(controller, [given, buildCounter, maxLines, maxLength, hovering, baseStyle, textAlign, vertical, counterError, controller, enabled, focused](tk::BuildContext& c, const tk::ViewPtr& child) -> tk::ViewPtr {
        const QString text = controller->text();
        const int length = graphemeLength(text);
        const bool intrinsicError = maxLength && *maxLength > 0 && length > *maxLength;
        // Works on a fresh copy at each edit, so an error or counter added for a text that was too
        // long is gone once it fits again.
        InputDecoration d = given;
        d.enabled = enabled;
        // A hint may take as many lines as the text itself, unless the decoration sets its own
        // number.
        if (!d.hintMaxLines) d.hintMaxLines = maxLines;
        // A field with its own counter, or with a counter builder, keeps its decoration as given
        // even past the limit: only the kit's own counter turns the frame to the error state.
        if (!d.counter && !d.counterText) {
          if (buildCounter) {
            // Told, not shown: the field then has no counter.
            (void)buildCounter(c, length, maxLength, focused);
          } else if (maxLength) {
            // With 3 characters typed, a limit of 10 shows "3/10" and a limit of 0 shows just "3".
            d.counterText = *maxLength > 0 ? QString("%1/%2").arg(length).arg(*maxLength) : QString::number(length);
            if (intrinsicError) {
              // The empty text sets the error state without a message; an error given by the
              // caller stays as it is. The red is merged last, so it wins over a colour in the
              // given counter style.
              if (!d.errorText) d.errorText = QString();
              tk::TextStyle red;
              red.color = counterError;
              d.counterStyle = d.counterStyle ? d.counterStyle->merge(red) : red;
            }
          }
        }
        // `child` is the body built outside this listener, so an edit renews the decoration around
        // the same editor.
        auto dec = tk::mk<InputDecorator>(d, child);
        dec->baseStyle = baseStyle;
        dec->textAlign = textAlign;
        dec->textAlignVertical = vertical;
        dec->isFocused = focused;
        dec->isHovering = hovering;
        dec->isEmpty = text.isEmpty();
        return dec;
      }, body);
    }
    // Placed inside the mouse region, so a disabled field takes no taps but still shows its
    // cursor.
    if (!enabled) body = tk::mk<tk::IgnorePointer>(body);

    // One node for the field: its name, its text and lengths, never an obscured value. The name
    // stays when text is typed: the painted label and hint (which go then) are not merged in.
    const std::optional<InputDecoration> decoration = f.decoration;
    const bool readOnly = f.readOnly, obscured = f.obscureText;
    body = tk::mk<tk::ListenableBuilder>(controller, [this, controller, decoration, enabled, focused, readOnly, obscured, maxLength](
                                                         tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
      const QString text = controller->text();
      tk::SemanticsConfiguration sc;
      sc.isSemanticBoundary = true;
      sc.isMergingSemanticsOfDescendants = true;
      sc.isTextField = true;
      sc.isEnabled = enabled;
      sc.isObscured = obscured;
      sc.isReadOnly = readOnly || !enabled;
      sc.isFocused = focused;
      sc.isFocusable = enabled;
      const QString hintText = decoration ? decoration->hintText.value_or(QString()) : QString();
      // The name comes from the semantic label, then the painted label, then the hint text. The
      // hint is given separately only if it differs from the name, so it is not read twice, and a
      // message in the given error text takes its place: label "City", hint "Where you live" and
      // error "Required" are announced as "City" and "Required".
      if (decoration && decoration->semanticLabel) sc.label = *decoration->semanticLabel;
      else if (decoration && decoration->labelText) sc.label = *decoration->labelText;
      else sc.label = hintText;
      if (sc.label != hintText) sc.hint = hintText;
      if (decoration && decoration->errorText && !decoration->errorText->isEmpty()) sc.hint = *decoration->errorText;
      // An obscured field withholds its text but still reports its length below.
      if (!obscured) sc.value = text;
      sc.currentValueLength = graphemeLength(text);
      if (maxLength && *maxLength > 0) sc.maxValueLength = maxLength;
      if (!readOnly) {
        sc.actions[tk::SemanticsAction::tap] = [this, controller] {
          // Before a caret has been placed the selection may be invalid, and it is then put at the
          // end: "hello" gives position 5. The position counts UTF-16 units, not the graphemes
          // used for the limits.
          if (!controller->value().selection.isValid())
            controller->setSelection(tk::TextSelection::collapsed(int(controller->text().size())));
          if (mounted()) focus()->requestFocus();
        };
      }
      if (!sc.isReadOnly) {
        // Text set by assistive technology goes in as typed text does.
        sc.onSetText = [this, controller](const QString& t) {
          if (!mounted()) return;
          controller->setText(t);
          // The text goes straight to the controller here, so the callback is called by hand to
          // tell the owner of the change.
          if (view().onChanged) view().onChanged(t);
        };
      }
      if (enabled) {
        // Focus when the node may take it; a focused field only asks for the keyboard again.
        sc.actions[tk::SemanticsAction::focus] = [this] {
          if (!mounted()) return;
          tk::FocusNode* n = focus();
          // A focused field that is read-only does nothing, as it has no use for a keyboard.
          if (!n->hasFocus() ? n->canRequestFocus : !view().readOnly) n->requestFocus();
        };
      }
      return tk::mk<tk::Semantics>(sc, child);
    }, body);

    auto m = tk::mk<tk::MouseRegion>(body);
    m->cursor = f.mouseCursor.value_or(enabled ? tk::MouseCursor::text : tk::MouseCursor::basic);
    m->onEnter = [this](const tk::PointerEvent&) { setHover(true); };
    m->onExit = [this](const tk::PointerEvent&) { setHover(false); };
    return m;
  }

 private:
  // Returns the caller's node when there is one, else the field's own, made on first need, so the
  // result is not null. Only the own node belongs to this state; the caller's must outlive its use
  // here.
  tk::FocusNode* focus() {
    if (view().focusNode) return view().focusNode;
    if (!ownFocus_) ownFocus_ = std::make_unique<tk::FocusNode>("TextField");
    return ownFocus_.get();
  }
  // Holds one registration at a time, so a call must be preceded by unlisten() if a node is
  // already being listened to.
  void listen() { focusToken_ = focus()->addListener([this] { setState(); }); }
  // Must receive the node that listen() registered with, as the token belongs to it. Zero stands
  // for no registration, which makes a second call harmless.
  void unlisten(tk::FocusNode* n) {
    if (n && focusToken_) n->removeListener(focusToken_);
    focusToken_ = 0;
  }
  void setHover(bool on) {
    // Rebuilds only on a real change, since setState renews the whole field.
    if (on != hovering_) setState([&] { hovering_ = on; });
  }
  std::unique_ptr<tk::FocusNode> ownFocus_;
  // Made once per state and kept for its lifetime; a new key at each build would discard the
  // editor along with its focus and keyboard.
  std::shared_ptr<tk::GlobalKey<>> editorKey_ = tk::globalKey<>("text field input");
  int focusToken_ = 0;
  bool hovering_ = false;
};
}  // namespace

std::unique_ptr<tk::StateBase> TextField::createState() const { return std::make_unique<TextFieldState>(); }

}  // namespace tessel
