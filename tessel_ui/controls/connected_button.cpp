/*
 * Builds a bar of joined buttons from the outside in: the bar turns labels into segments, the
 * group puts them in a row, and a segment animates its corners and fill between two looks. `first`
 * and `last` follow reading order, so for right-to-left text the group reverses the children while
 * the radii swap sides, and the two must stay in step. The row's render object notes the child
 * under a pointer down and paints it last, which leaves layout order alone. Selection stays with
 * the caller: a press reports an index, and the look follows when the bar is rebuilt with a new
 * `current`.
 */
#include "tessel_ui/controls/connected_button.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

namespace {
bool isRtl(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl; }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

// An end that is already outer stays at `outer` for every t; an inner end grows towards it. With
// first set, last unset, outer 22, inner 10 and t 0.5, the start radius is 22 and the end radius
// 10 + 12 * 0.5 = 16. Left to right that gives 22 on the left and 16 on the right; right to left
// swaps them.
tk::BorderRadius ConnectedButton::radiiAt(double t, bool first, bool last, double outer, double inner, bool rtl) {
  const double s = lerp(first ? outer : inner, outer, t);
  const double e = lerp(last ? outer : inner, outer, t);
  const double left = rtl ? e : s, right = rtl ? s : e;
  return {tk::Radius::circular(left), tk::Radius::circular(right), tk::Radius::circular(right), tk::Radius::circular(left)};
}

tk::ViewPtr ConnectedButton::build(tk::BuildContext& ctx) const {
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  const bool rtl = isRtl(ctx);
  // Built once per build; the animation frames only reshape and refill around it.
  tk::ViewPtr content = contentBuilder ? contentBuilder(selected ? scheme.onPrimary : scheme.onSurfaceVariant) : nullptr;
  // Members are copied into locals so that `[=]` below captures values. Naming a member inside the
  // lambda would capture `this` and tie the animation frames to this view's lifetime.
  const bool sel = selected, f = first, l = last;
  const double outer = outerRadius, inner = innerRadius;
  const Color rest = color, primary = scheme.primary;
  auto press = onPressed;
  auto tween = tk::mk<tk::TweenAnimationBuilder<double>>(
      selected ? 1.0 : 0.0, motionDurationOf(ctx, tk::ms(240)),
      [=](tk::BuildContext&, const double& t, const tk::ViewPtr& child) -> tk::ViewPtr {
        const tk::BorderRadius radii = radiiAt(t, f, l, outer, inner, rtl);
        auto shape = AppShape::of(radii);
        tk::ShapeDecoration d;
        d.color = Color::lerp(rest, primary, t);
        d.shape = shape;
        auto region = tk::mk<PressRegion>(child);
        region->onTap = press;
        // The press region, fill, clip and focus ring all take the radii of the same t, so their
        // outlines agree on every frame.
        region->shape = shape;
        region->overlay = StateOverlay::hoverOnly();
        region->focusable = true;
        // The outer semantics node carries the tap action, so the region must not announce a
        // second one.
        region->excludeTapSemantics = true;
        auto clipped = tk::ClipRSuperellipse(radii, tk::mk<tk::ShapeDecoratedBox>(d, region));
        auto ring = tk::mk<FocusRing>(shape, clipped);
        ring->standsOff = sel;
        return ring;
      });
  tween->curve = std::make_shared<tk::Cubic>(0.215, 0.61, 0.355, 1);
  tween->child = content;
  auto elastic = tk::mk<ElasticPress>(tween);
  elastic->enabled = true;
  elastic->growth = 16;
  tk::SemanticsConfiguration c;
  c.isSemanticBoundary = true;
  c.isButton = true;
  c.isSelected = selected;
  // Without a handler the segment is announced as disabled, and no tap action is registered below.
  c.isEnabled = bool(onPressed);
  c.inMutuallyExclusiveGroup = true;
  c.label = label;
  // The label stands in for the content, which would otherwise be read as well.
  c.excludeChildren = true;
  if (onPressed) c.actions[tk::SemanticsAction::tap] = [press] { press(); };
  return tk::mk<tk::Semantics>(c, elastic);
}

// ---------------------------------------------------------------------------------------
// Raised row

void RenderRaisedRow::setRenderChildren(const std::vector<tk::RenderObject*>& children) {
  tk::RenderFlex::setRenderChildren(children);
  // Runs after the base call, because it searches the new `children_`. A raised child missing from
  // that list must be forgotten, or paint() would follow a stale pointer.
  if (raised_ && std::find(children_.begin(), children_.end(), raised_) == children_.end()) raised_ = nullptr;
}

void RenderRaisedRow::removeRenderChild(tk::RenderObject* c) {
  if (c == raised_) raised_ = nullptr;
  tk::RenderFlex::removeRenderChild(c);
}

// In a gap the row joins the hit path, and so gets the event, yet returns false because no child
// was hit. A point outside the row adds nothing.
bool RenderRaisedRow::hitTest(tk::HitTestResult& r, tk::Offset position) {
  if (!tk::Rect::fromOffsetSize({}, size).contains(position)) return false;
  const bool hit = hitTestChildren(r, position);
  r.add(this);  // to see every pointer down, also in the gaps
  return hit;
}

void RenderRaisedRow::handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry& entry) {
  if (e.type != tk::PointerEventType::down) return;
  const tk::Offset local = tk::Offset::fromQt(entry.transform.map(e.position.qt()));
  for (tk::RenderBox* c : children_) {
    const tk::Offset o = childOffset(c);
    // Right and bottom edges are exclusive: a child at 0 with width 100 takes x = 99.9 but not
    // 100, so touching children cannot both claim a point.
    const bool inside = local.dx >= o.dx && local.dx < o.dx + c->size.width && local.dy >= o.dy &&
                        local.dy < o.dy + c->size.height;
    if (!inside) continue;
    // A repeated press on the raised child needs no repaint. A press in a gap matches no child and
    // leaves the earlier one raised.
    if (c != raised_) {
      raised_ = c;
      markNeedsPaint();
    }
    return;
  }
}

void RenderRaisedRow::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  for (tk::RenderBox* c : children_)
    if (c != raised_) ctx.paintChild(c, offset + childOffset(c));
  if (raised_) ctx.paintChild(raised_, offset + childOffset(raised_));
}

namespace {
class RaisedRow : public tk::Row {
 public:
  using tk::Row::Row;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& c) const override {
    auto r = std::make_unique<RenderRaisedRow>();
    // First creation goes through the same update path as later rebuilds, so both apply the same
    // settings.
    updateRenderObject(c, *r);
    return r;
  }
};
}  // namespace

tk::ViewPtr ConnectedButtonGroup::build(tk::BuildContext& ctx) const {
  tk::Views ordered = children;
  if (isRtl(ctx)) std::reverse(ordered.begin(), ordered.end());  // rows lay out left to right
  auto row = tk::mk<RaisedRow>(std::move(ordered));
  row->mainAxisAlignment = tk::MainAxisAlignment::start;
  row->mainAxisSize = tk::MainAxisSize::max;
  row->crossAxisAlignment = crossAxisAlignment;
  row->spacing = 3;
  row->clip = tk::Clip::none;
  // The segments are one choice: a group of their own around their nodes.
  tk::SemanticsConfiguration group;
  group.isSemanticBoundary = true;
  group.explicitChildNodes = true;
  group.label = semanticLabel;
  return tk::mk<tk::Semantics>(group, row);
}

// ---------------------------------------------------------------------------------------
// Bar

tk::ViewPtr ConnectedButtonBarCore::build(tk::BuildContext& ctx) const {
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  const Color fill = surfaceLevelColorOf(SurfaceScope::raisedOf(ctx), scheme);
  const tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
  tk::Views segments;
  for (size_t i = 0; i < labels.size(); ++i) {
    const int index = int(i);
    // The selection is captured as of this build, so pressing the current segment reports nothing.
    // With `current` at -1, every segment reports.
    const int now = current;
    auto report = onChanged;
    tk::Fn<void()> press = [index, now, report] {
      if (index != now && report) report(index);
    };
    const QString label = labels[i];
    auto b = tk::mk<ConnectedButton>(label, index == current, press, [label, style](Color c) -> tk::ViewPtr {
      tk::TextStyle s = style;
      s.color = c;
      auto text = tk::mk<tk::Text>(label, s);
      text->maxLines = 1;
      text->overflow = tk::TextOverflow::ellipsis;
      text->textAlign = tk::TextAlign::center;
      return tk::mk<tk::Center>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 0), text));
    });
    b->first = i == 0;
    // A lone label is both first and last, so its corners stay at the outer radius whether
    // selected or not.
    b->last = i + 1 == labels.size();
    // Half of the bar's 44 px height, which makes the outer ends full half circles.
    b->outerRadius = 22;
    b->innerRadius = 10;
    b->color = fill;
    segments.push_back(tk::Expanded(b));
  }
  auto group = tk::mk<ConnectedButtonGroup>(std::move(segments));
  group->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::mk<tk::SizedBox>(-1, 44, group);
}

}  // namespace tessel
