/*
 * Builds a list row as a card with a hairline under it, and decides when that hairline shows and
 * where it lies. The state's build nests the title in a marker, the row in a card and the card in
 * a separator; the marker finds the separator above it on attach and gives it the line's start
 * edge. Card and separator share one states controller, so a press or keyboard focus hides the
 * lines on both sides of the row, the upper one being painted by the previous row. After a frame,
 * attached separators compare their pixel position with the painted one and repaint once it has
 * settled. Two small layout wrappers, for filling a bounded height and for hanging below the box,
 * complete the set.
 */
#include "tessel_ui/controls/decoration_list_item.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/focus_traversal.h"
#include "tessel_ui/theme/list_vocabulary.h"
#include "tessel_ui/theme/proxy_decorator.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace tessel {

namespace list_item {
// The result is in logical pixels but is always a whole number of device pixels, at least one. At
// dpr 1 it is 1; at dpr 2, round(1.5) = 2 device pixels, again 1; at dpr 3, round(2.25) = 2 device
// pixels, about 0.67.
double separatorThickness(double dpr) { return std::max(1.0, std::round(0.75 * dpr)) / dpr; }

// How far a device coordinate lies past a whole pixel: 100.4 gives 0.4. The 0.001 tolerance makes
// 100.9995 count as 101 with a tiny negative overhang, instead of almost a full pixel past 100.
// Coordinates that are not finite give none.
std::optional<double> pixelOverhang(double deviceY) {
  if (!std::isfinite(deviceY)) return std::nullopt;
  return deviceY - std::floor(deviceY + 0.001);
}

// Asks for a repaint only after two checks in a row see the same new offset. Painted at 0 and now
// at 0.4, the first call stores 0.4 and answers checkAgain; the second, still at 0.4, answers
// repaint. A row still moving keeps replacing `observed`. `repainted` limits this to one request
// until paint() clears it, and with no line painted there is nothing to check.
PixelAlignment::Step PixelAlignment::check(std::optional<double> current) {
  if (!painted || !current) return Step::none;
  if (std::abs(*current - *painted) < 0.01) {
    observed.reset();
    return Step::none;
  }
  if (observed && std::abs(*current - *observed) < 0.01) {
    if (repainted) return Step::none;
    repainted = true;
    return Step::repaint;
  }
  observed = current;
  return Step::checkAgain;
}

// An explicit padding wins. Otherwise a single-line row made lower than standard gives up half the
// difference at each edge: with standard 51 and height 44 the padding is 15.5 - 3.5 = 12, which
// leaves 20 for the title line. It stops at 0, and none leaves the choice to the row.
std::optional<double> verticalPadding(std::optional<double> given, bool hasMinHeight, bool hasSubtitle, double rowHeight,
                                      double standard) {
  if (given) return given;
  if (hasMinHeight && !hasSubtitle && rowHeight < standard) return std::max(15.5 - (standard - rowHeight) / 2, 0.0);
  return std::nullopt;
}
}  // namespace list_item

namespace {

class RenderListRowSeparator;

// Marks where the line under the row starts (the title's start edge).
class RenderSeparatorStart : public tk::RenderProxyBox {
 public:
  void attach(tk::PipelineOwner* o) override;
  void detach() override;
  RenderListRowSeparator* separator = nullptr;
};

// Paints the row, then the hairline under it unless this row or the next is highlighted.
class RenderListRowSeparator : public tk::RenderProxyBox {
 public:
  bool separated = false, emphasized = false, rtl = false;
  double endIndent = 0, dpr = 1;
  Color color;
  // Not owned. The marker sets it on attach and clears it on detach; while it is null the line
  // starts at the row's edge.
  RenderSeparatorStart* start = nullptr;

  void setStates(tk::WidgetStatesController* s) {
    if (s == states_) return;
    // Must come before the pointer changes, since the listener is removed through the old
    // controller.
    unlisten();
    states_ = s;
    // While detached, nothing is registered; attach() does it later with whatever controller is
    // set then.
    if (attached()) listen();
    updateHighlighted();
  }
  // A line that goes away or moves is repainted, also when the row itself does not change.
  void setLine(bool isSeparated, double indent, Color lineColor, bool isRtl, double ratio) {
    bool changed = isSeparated != separated || indent != endIndent || !(lineColor == color) || isRtl != rtl || ratio != dpr;
    separated = isSeparated;
    endIndent = indent;
    color = lineColor;
    rtl = isRtl;
    dpr = ratio;
    if (changed) markNeedsPaint();
  }
  void setEmphasized(bool e) {
    if (e == emphasized) return;
    emphasized = e;
    updateHighlighted();
  }
  bool highlighted() const { return highlighted_; }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    listen();
    // States may have changed while nobody listened, so the value is worked out afresh. The
    // previous row is not told here; performLayout() does that.
    highlighted_ = resolve();
    watch(this);
  }
  void detach() override {
    // Leaves the watched set first, so the check after a frame does not meet a detached row.
    unwatch(this);
    unlisten();
    RenderProxyBox::detach();
  }
  void performLayout() override {
    RenderProxyBox::performLayout();
    // The line above is painted by the previous row, which must repaint when a row arrives already
    // highlighted.
    if (highlighted_)
      if (auto* p = neighbour(false)) p->markNeedsPaint();
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    RenderProxyBox::paint(ctx, offset);
    // Cleared before the early returns: a row that paints no line then has no painted offset, and
    // the pixel check skips it.
    alignment_.painted.reset();
    alignment_.repainted = false;
    if (!separated || highlighted_) return;
    if (auto* n = neighbour(true); n && n->highlighted()) return;
    double from = 0, to = size.width;
    std::optional<tk::Rect> r;
    if (start && start->hasSize()) {
      // The title may sit several boxes deep, so its rectangle is mapped into this row's
      // coordinates before use.
      QRectF q = start->getTransformTo(this).mapRect(QRectF(0, 0, start->size.width, start->size.height));
      r = tk::Rect::fromQt(q);
    }
    // The line runs from the title's start edge to the end indent. With width 360, indent 16 and
    // the title starting at 56, that is 56 to 344; mirrored, with the title's right edge at 304,
    // it is 16 to 304.
    if (!rtl) {
      from = r ? r->left : 0;
      to = size.width - endIndent;
    } else {
      from = endIndent;
      to = r ? r->right : size.width;
    }
    // Keep the line on the device pixel grid where the row's bottom edge falls between pixels.
    const double overhang = currentOverhang().value_or(0);
    alignment_.painted = overhang;
    double t = list_item::separatorThickness(dpr);
    // Moves the line up by the overhang, turned back into logical pixels. At dpr 2 with the bottom
    // edge at device y 200.5, it rises by 0.25 and ends exactly at 200.
    double bottomY = size.height - overhang / dpr;
    tk::Paint p;
    p.color = color;
    ctx.canvas().drawRect(tk::Rect{offset.dx + from, offset.dy + bottomY - t, offset.dx + to, offset.dy + bottomY}, p);
  }

 private:
  std::optional<double> currentOverhang() const {
    if (!attached() || !hasSize()) return std::nullopt;
    // Measured from the root rather than the parent, because scrolling or any offset on the way up
    // shifts the row against the pixel grid.
    const QPointF bottom = const_cast<RenderListRowSeparator*>(this)->getTransformTo(nullptr).map(QPointF(0, size.height));
    return list_item::pixelOverhang(bottom.y() * dpr);
  }
  // The separators on screen, checked once the screen has come to rest (no frame asked for):
  // one moved by a fraction of a pixel since its paint is repainted where it settles.
  static std::set<RenderListRowSeparator*>& rows() {
    static std::set<RenderListRowSeparator*> all;
    return all;
  }
  static void watch(RenderListRowSeparator* r) {
    rows().insert(r);
    // The scheduler drops its callbacks when it is reset: the token goes with the callback.
    static std::weak_ptr<const char> registered;
    // Only a weak reference is kept here, so once the callback is gone the next row to attach
    // registers a new one.
    if (!registered.expired()) return;
    auto token = std::make_shared<const char>(0);
    registered = token;
    tk::Scheduler::instance().addPersistentFrameCallback([token](tk::Duration) { checkAll(); });
  }
  static void unwatch(RenderListRowSeparator* r) { rows().erase(r); }
  static void checkAll() {
    // A frame already scheduled means something may still move; the check then waits for a later
    // frame.
    if (rows().empty() || tk::Scheduler::instance().hasScheduledFrame()) return;
    bool frame = false;
    // Walks a copy, so the loop does not depend on the set staying unchanged.
    for (RenderListRowSeparator* r : std::vector<RenderListRowSeparator*>(rows().begin(), rows().end())) {
      switch (r->alignment_.check(r->currentOverhang())) {
        // Falls through because a repaint needs a frame too, just as a second look does.
        case list_item::PixelAlignment::Step::repaint: r->markNeedsPaint(); [[fallthrough]];
        case list_item::PixelAlignment::Step::checkAgain: frame = true; break;
        case list_item::PixelAlignment::Step::none: break;
      }
    }
    if (frame) tk::Scheduler::instance().scheduleFrame();
  }
  // Emphasis wins over everything and needs no controller. Of the widget states, only pressed and
  // keyboard focus count; hover does not hide the line.
  bool resolve() const {
    if (emphasized) return true;
    if (!states_) return false;
    if (states_->value().contains(tk::WidgetState::pressed)) return true;
    // A focused row counts only when focus came by keyboard: a click focuses without a ring.
    return states_->value().contains(tk::WidgetState::focused) && FocusMovedByKey::instance().moved();
  }
  void updateHighlighted() {
    bool h = resolve();
    if (h == highlighted_) return;
    highlighted_ = h;
    markNeedsPaint();
    if (auto* p = neighbour(false)) p->markNeedsPaint();  // the line above belongs to the previous row
  }
  // Token 0 means not registered, so calling this twice adds no second listener. The key listener
  // is needed as well, because the answer of resolve() can change with the way focus moved while
  // the states stay the same.
  void listen() {
    if (states_ && !token_) token_ = states_->addListener([this] { updateHighlighted(); });
    if (!keyToken_) keyToken_ = FocusMovedByKey::instance().addListener([this] { updateHighlighted(); });
  }
  void unlisten() {
    if (states_ && token_) states_->removeListener(token_);
    token_ = 0;
    if (keyToken_) FocusMovedByKey::instance().removeListener(keyToken_);
    keyToken_ = 0;
  }
  // The separator of the list entry after (or before) this row's.
  RenderListRowSeparator* neighbour(bool forward) const {
    const tk::RenderObject* entry = this;
    for (int i = 0; i < 32 && entry->parent(); ++i) {
      tk::RenderObject* p = entry->parent();
      tk::RenderObject* sibling = nullptr;
      bool multi = false;
      if (auto* c = dynamic_cast<tk::RenderContainerBox*>(p)) {
        multi = true;
        const auto& kids = c->children();
        auto it = std::find(kids.begin(), kids.end(), entry);
        if (it != kids.end()) {
          if (forward && it + 1 != kids.end()) sibling = *(it + 1);
          if (!forward && it != kids.begin()) sibling = *(it - 1);
        }
      } else if (auto* s = dynamic_cast<tk::RenderSliverMultiBoxAdaptor*>(p)) {
        multi = true;
        auto* box = dynamic_cast<const tk::RenderBox*>(entry);
        if (box) sibling = s->childAt(tk::RenderSliverMultiBoxAdaptor::indexOf(box) + (forward ? 1 : -1));
      }
      if (multi) {
        for (int k = 0; k < 32 && sibling; ++k) {
          if (auto* sep = dynamic_cast<RenderListRowSeparator*>(sibling)) return sep;
          tk::RenderObject* only = nullptr;
          int n = 0;
          sibling->visitChildren([&](tk::RenderObject* c) {
            only = c;
            ++n;
          });
          sibling = n == 1 ? only : nullptr;
        }
        return nullptr;
      }
      entry = p;
    }
    return nullptr;
  }
  tk::WidgetStatesController* states_ = nullptr;
  int token_ = 0, keyToken_ = 0;
  bool highlighted_ = false;
  list_item::PixelAlignment alignment_;
};

void RenderSeparatorStart::attach(tk::PipelineOwner* o) {
  RenderProxyBox::attach(o);
  separator = findAncestor<RenderListRowSeparator>();
  if (separator) separator->start = this;
}
void RenderSeparatorStart::detach() {
  // Clears the link only if it is still this marker's, so one that attached later keeps its place.
  if (separator && separator->start == this) separator->start = nullptr;
  separator = nullptr;
  RenderProxyBox::detach();
}

class SeparatorStart : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSeparatorStart>();
  }
};

class ListRowSeparator : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  bool separated = false, emphasized = false;
  tk::WidgetStatesController* states = nullptr;
  double endIndent = 0;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderListRowSeparator>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderListRowSeparator&>(ro);
    r.setLine(separated, endIndent, Divider::colorOf(ctx),
              tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl,
              tk::MediaQuery::devicePixelRatioOf(ctx));
    r.setEmphasized(emphasized);
    r.setStates(states);
    // setLine() notices its own values alone. A title whose start edge moved changes none of them,
    // so a row with a line repaints on every update.
    if (separated) r.markNeedsPaint();
  }
};

// Makes the child as tall as a finite maximum height: 0 to 56 becomes exactly 56. With unbounded
// height the constraints pass unchanged and the child picks its own. The dry measurements use the
// same constraints, so they agree with the real layout.
class RenderFillsBoundedHeight : public tk::RenderProxyBox {
 public:
  tk::BoxConstraints forChild(const tk::BoxConstraints& c) const {
    if (!std::isfinite(c.maxHeight)) return c;
    return {c.minWidth, c.maxWidth, c.maxHeight, c.maxHeight};
  }
  void performLayout() override {
    if (!child()) {
      size = constraints().smallest();
      return;
    }
    child()->layout(forChild(constraints()), true);
    size = child()->size;
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    return child() ? child()->getDryLayout(forChild(c)) : c.smallest();
  }
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) override {
    return child() ? child()->getDryBaseline(forChild(c), b) : std::nullopt;
  }
};

// Reports a height smaller than the child's by `hang`: a child 60 high with hang 8 takes 52, and
// its last 8 px reach below the box. A hang larger than the child gives 0, after which the
// incoming constraints still apply.
class RenderHangingBottom : public tk::RenderProxyBox {
 public:
  double hang = 0;
  void performLayout() override {
    if (!child()) {
      size = constraints().smallest();
      return;
    }
    child()->layout(constraints().loosen(), true);
    size = constraints().constrain({child()->size.width, std::max(child()->size.height - hang, 0.0)});
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    if (!child()) return c.smallest();
    tk::Size s = child()->getDryLayout(c.loosen());
    return c.constrain({s.width, std::max(s.height - hang, 0.0)});
  }
  // The intrinsic heights subtract the hang too, or a parent sizing by them would reserve space
  // that layout gives up.
  double computeMinIntrinsicHeight(double w) override { return child() ? std::max(child()->getMinIntrinsicHeight(w) - hang, 0.0) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return child() ? std::max(child()->getMaxIntrinsicHeight(w) - hang, 0.0) : 0; }
  // Tests against the child's full size, so the hanging part can still be hit when the parent
  // passes the point on.
  bool hitTest(tk::HitTestResult& r, tk::Offset p) override {
    if (!child() || !tk::Rect::fromOffsetSize({}, child()->size).contains(p)) return false;
    return hitTestChildren(r, p);
  }
};

class DecorationListItemState : public tk::State<DecorationListItem> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const DecorationListItem& v = view();
    // The provider's presence marks this as the lifted row: it then takes no tap, draws no line
    // and gets a rounded clip.
    const ProxyDecoratorProvider* drag = ProxyDecoratorProvider::maybeOf(ctx);
    const bool dragging = drag != nullptr;
    const std::optional<SortableRecord> sortItem = SortableItem::maybeOf(ctx);
    const bool sorting = sortItem && sortItem->sorting;
    std::optional<ItemPosition> position = ItemPositionProvider::of(ctx);
    // The last row of a group has no line under it. Without a position the row counts as not last
    // and keeps its line.
    bool lastInGroup = position == ItemPosition::end || position == ItemPosition::startAndEnd;
    ListInsets insets = listInsetsOf(ctx);
    double rowHeight = v.minHeight ? *v.minHeight : listRowHeightOf(ctx);
    // Even an explicit minimum height is raised to the tap target's height.
    rowHeight = std::max(rowHeight, Card::tapTargetOf(ctx).height);
    // 31 is twice the 15.5 edge padding used in verticalPadding(), so standard is the title line
    // with both paddings, but at least 44.
    double standard = std::max(AppTextStyles::metricsOf(rolesOf(ListTextScope::of(ctx)).title).lineHeight + 31, 44.0);
    auto vertical = list_item::verticalPadding(v.minVerticalPadding, v.minHeight.has_value(), bool(v.subtitle), rowHeight, standard);
    bool drawSeparator = v.separated && !dragging && !lastInGroup;

    auto row = tk::mk<ListRow>(tk::mk<SeparatorStart>(v.title));
    // One tree shape whether sorting or not, so the leading part keeps its state.
    if (v.leading) row->leading = tk::mk<tk::IgnorePointer>(v.leading, sorting);
    row->subtitle = v.subtitle;
    row->trailing = sortItem ? tk::mk<SortableTrailing>(*sortItem, v.trailing) : v.trailing;
    const bool hasTrailing = sortItem || v.trailing;
    // Without explicit padding, the end inset is the page inset when something trails, be it a
    // sort handle or the caller's view, and the item inset otherwise.
    row->padding = v.padding.value_or(tk::EdgeInsets{insets.item, 0, hasTrailing ? insets.page : insets.item, 0});
    row->gap = v.gap;
    row->minVerticalPadding = vertical;
    row->minHeight = rowHeight;
    row->alignment = ListRowAlignment::center;

    auto card = tk::mk<Card>(tk::mk<FillsBoundedHeight>(row));
    if (!dragging) card->onPressed = v.onTap;
    card->inert = sorting;  // the press belongs to the reorder drag
    card->padding = tk::EdgeInsets{};
    card->shape = AppShape::of(listItemRadiusOf(position));
    card->destructive = v.error;
    card->statesController = &states_;
    card->selected = v.selected.value_or(false);

    auto sep = tk::mk<ListRowSeparator>(card);
    sep->separated = drawSeparator;
    // An error row counts as highlighted, so the lines above and below it disappear.
    sep->emphasized = v.error;
    sep->states = &states_;
    sep->endIndent = insets.item;
    if (!dragging) return sep;
    // The lifted row keeps its corners rounding in as it rises.
    return tk::ClipRSuperellipse(tk::BorderRadius::circular(drag->lift * 26), sep, tk::Clip::antiAlias);
  }

 private:
  // Card and separator both get its address, and the separator removes its listener through it on
  // detach, so it has to live in the state rather than in a single build.
  tk::WidgetStatesController states_;
};

}  // namespace

std::unique_ptr<tk::StateBase> DecorationListItem::createState() const { return std::make_unique<DecorationListItemState>(); }

std::unique_ptr<tk::RenderObject> FillsBoundedHeight::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderFillsBoundedHeight>();
}

std::unique_ptr<tk::RenderObject> HangingBottom::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<RenderHangingBottom>();
  r->hang = hang;
  return r;
}

void HangingBottom::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  auto& h = static_cast<RenderHangingBottom&>(r);
  // A new layout is requested only when the value differs, so rebuilding with the same hang costs
  // none.
  if (h.hang == hang) return;
  h.hang = hang;
  h.markNeedsLayout();
}

}  // namespace tessel
