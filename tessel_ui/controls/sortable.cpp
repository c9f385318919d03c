/*
 * Swaps a row's trailing content for a drag handle and back as sort mode turns on and off, and
 * lets the keyboard move the row. SortableItem reads the mode, wraps the row in a drag listener
 * and hands index and mode down through an inherited scope. SortableTrailing turns a change of
 * mode into a run of one controller, and RenderSortableSlot derives scale, width and slide from
 * that controller's value, so layout, paint and hit tests share one progress. A grabbed handle
 * calls the list's onReorder; once rebuilt with its new index it scrolls itself back into view.
 */
#include "tessel_ui/controls/sortable.h"

#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/viewport.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/focus_traversal.h"
#include "tessel_ui/theme/motion.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

namespace tessel {

namespace {

// The record of the nearest sortable item; dependants rebuild when it differs.
class SortableItemScope : public tk::InheritedView {
 public:
  SortableItemScope(SortableRecord record, tk::ViewPtr child) : InheritedView(std::move(child)), record(record) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const SortableItemScope&>(old).record == record);
  }
  SortableRecord record;
};

// Built on first use and shared by the handles: three strokes from x 4 to x 20, at y 7, 12 and 17.
const GlyphPtr& sortGlyph() {
  auto line = [](double y) -> GlyphShapePtr {
    return std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4, y, 0}, {20, y, 0}}, false);
  };
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{line(7), line(12), line(17)});
  return g;
}

class SortHandleState : public tk::State<SortHandle> {
 public:
  // Clears the flag that pending post-frame callbacks hold a share of, so they can tell the state
  // is gone without touching it.
  ~SortHandleState() override { *alive_ = false; }
  // Its row moved under the keyboard: after the frame, keep the handle in view at the end it
  // moved towards.
  void didUpdateView(const tk::View& oldView) override {
    const int was = static_cast<const SortHandle&>(oldView).index;
    // Rows that the moved one passes can get a new index too; the focus test keeps them from
    // scrolling the list.
    if (was == view().index || !focused_) return;
    // 1 lines the handle up with the viewport's far end, 0 with its near end. Going from index 3
    // to 4 gives 1.
    const double alignment = view().index > was ? 1 : 0;
    tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_, alignment](tk::Duration) {
      // The flag has to be read first: mounted() is a call on this state, which may be destroyed
      // by the time the frame ends.
      if (*alive && mounted()) reveal(alignment);
    });
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const ColorScheme& s = *Theme::of(ctx)->colorScheme();
    // Grab wins over focus, since a grabbed handle is focused as well.
    const double alpha = grabbed_ ? 0.16 : focused_ ? 0.12 : 0;
    auto glyph = tk::mk<GlyphIcon>(sortGlyph());
    if (grabbed_) glyph->color = s.primary;
    const Color base = s.onSurface;
    // Each rebuild with another alpha animates the circle from its present shade to the new one.
    // The builder runs on later frames, after build() has returned, so it takes the colour by
    // value.
    auto circle = tk::mk<tk::TweenAnimationBuilder<double>>(
        alpha, motionDurationOf(ctx, tk::ms(200)),
        [base](tk::BuildContext&, const double& a, const tk::ViewPtr& child) -> tk::ViewPtr {
          tk::ShapeDecoration d;
          d.color = base.withOpacity(a);
          d.shape = AppShape::all(1000);
          return tk::mk<tk::SizedBox>(40, 40, tk::mk<tk::ShapeDecoratedBox>(d, child));
        });
    // Handed over as the builder's child, so the glyph is not built again on each step of the
    // fade.
    circle->child = tk::mk<tk::Center>(glyph);
    tk::ShapeDecoration area;
    area.color = tk::colors::transparent;  // the whole square is hit
    auto target = tk::mk<tk::ShapeDecoratedBox>(area, tk::mk<tk::SizedBox>(48, 48, tk::mk<tk::Center>(circle)));
    auto region = tk::mk<tk::MouseRegion>(target);
    region->cursor = tk::MouseCursor::grab;
    // Lets mouse regions behind the handle, such as one on the row, notice the pointer as well.
    region->opaque = false;
    auto focus = tk::mk<tk::Focus>(region);
    focus->canRequestFocus = true;
    focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) { return handleKey(e); };
    focus->onFocusChange = [this](bool f) {
      setState([&] {
        focused_ = f;
        // Losing focus ends the grab; otherwise the arrows would move the row straight away when
        // focus came back.
        if (!f) grabbed_ = false;
      });
    };
    tk::SemanticsConfiguration c;
    c.isButton = true;
    c.label = uiLocalizationsOf(ctx).sort();
    c.isSemanticBoundary = true;
    // The label stands for the whole handle, so a screen reader meets one button and nothing
    // inside it.
    c.excludeChildren = true;
    return tk::mk<tk::Semantics>(c, focus);
  }

 private:
  // Select keys toggle the grab at any time; the other keys count only while grabbed. "Ignored"
  // leaves a key to other handlers, such as focus traversal, while "handled" ends it here.
  tk::KeyEventResult handleKey(const tk::KeyEvent& e) {
    const bool select = remoteSelectKeys().count(e.key) > 0 || e.key == Qt::Key_Space;
    if (select) {
      // Only the down event toggles. The other events of the key are still consumed, so letting go
      // of it does not undo the grab.
      if (e.type == tk::KeyEvent::Type::down) setState([&] { grabbed_ = !grabbed_; });
      return tk::KeyEventResult::handled;
    }
    if (!grabbed_ || e.type == tk::KeyEvent::Type::up) return tk::KeyEventResult::ignored;
    if (e.key == Qt::Key_Escape) {
      setState([&] { grabbed_ = false; });
      return tk::KeyEventResult::handled;
    }
    int step = 0;
    switch (e.key) {
      case Qt::Key_Up: step = -1; break;
      case Qt::Key_Down: step = 1; break;
      // Sideways arrows move nothing but are consumed while grabbed, so they cannot carry focus
      // off the handle and end the grab.
      case Qt::Key_Left:
      case Qt::Key_Right: step = 0; break;
      default: return tk::KeyEventResult::ignored;
    }
    auto* list = tk::SliverReorderableListState::maybeOf(context());
    if (step == 0 || !list) return tk::KeyEventResult::handled;
    const int from = view().index, to = from + step;
    const auto& lv = static_cast<const tk::SliverReorderableList&>(list->view());
    // This only asks for the move; the row has moved once the owner rebuilds it with another
    // index, which brings didUpdateView() into play. Down on index 2 asks for (2, 3). With 5
    // items, Down on index 4 gives 5, which fails the range check, and nothing happens.
    if (to >= 0 && to < lv.itemCount && lv.onReorder) lv.onReorder(from, to);
    return tk::KeyEventResult::handled;
  }
  // Scrolls just far enough to show the handle at the given end. Does nothing without a scroll
  // position, with another kind of viewport, or before there is a render object.
  void reveal(double alignment) {
    tk::ScrollPosition* position = tk::Scrollable::of(context());
    auto* viewport = position ? dynamic_cast<tk::RenderViewport*>(position->viewport) : nullptr;
    tk::RenderObject* self = context().findRenderObject();
    if (!viewport || !self) return;
    // Clamped so that the first and last rows do not ask for an offset beyond the scroll range.
    // Example for alignment 1 with the list at 300: a target of 340 scrolls to 340, while a target
    // of 260 is raised to 300 and the list stays put.
    double to = std::clamp(viewport->getOffsetToReveal(self, alignment), position->minScrollExtent(), position->maxScrollExtent());
    // Only towards the edge it would leave by: a handle still in view stays where it is.
    if (alignment == 1) to = std::max(to, position->pixels());
    else to = std::min(to, position->pixels());
    // Exact comparison works here, because max and min hand back the very value of pixels() when
    // no scroll is needed.
    if (to == position->pixels()) return;
    const tk::Duration d = motionDurationOf(context(), tk::ms(200));
    // With no duration left for motion the list jumps instead of animating.
    if (d.count() <= 0) position->jumpTo(to);
    else auto run = position->animateTo(to, d, tk::curves::ease);
  }
  // A grab implies focus: keys arrive only while focused, and losing focus clears both.
  bool focused_ = false, grabbed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Looking up the scope registers a dependency, so a change of mode rebuilds the row; without a
// scope the row counts as not sorting. The listener stays in the tree in both modes and only its
// flag changes, so the child keeps its place and its state.
tk::ViewPtr SortableItem::build(tk::BuildContext& ctx) const {
  const auto* scope = SortModeScope::maybeOf(ctx);
  const bool sorting = scope && scope->sorting;
  auto listener = tk::mk<ReorderDragStartListener>(index, child, sorting);
  return tk::mk<SortableItemScope>(SortableRecord{index, sorting}, listener);
}

std::optional<SortableRecord> SortableItem::maybeOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<SortableItemScope>();
  return s ? std::optional<SortableRecord>(s->record) : std::nullopt;
}

std::unique_ptr<tk::StateBase> SortHandle::createState() const { return std::make_unique<SortHandleState>(); }

// ---------------------------------------------------------------------------------------
// Trailing morph

namespace {

// Limits the input only. The result may leave 0 to 1 when the curve overshoots.
double apply(const tk::Curve& c, double t) { return c.transform(std::clamp(t, 0.0, 1.0)); }

// Damping of about 16.2 is well below the critical 2 * sqrt(322.27), about 35.9, so the curve runs
// past 1 before it settles and the handle briefly overshoots its place.
const SpringCurve& handleSpring() {
  static const SpringCurve c(tk::SpringDescription{1, 322.2727967702648, 16.156762218461793}, 0.65);
  return c;
}

// Passes the morph's inputs to the render object. The order of children is a contract: the first
// is the trailing content, the second, when there is one, the handle.
class SortableSlot : public tk::MultiChildRenderObjectView {
 public:
  SortableSlot(tk::AnimationController* controller, bool sorting, tk::Views children)
      : MultiChildRenderObjectView(std::move(children)), controller(controller), sorting(sorting) {}
  tk::AnimationController* controller;
  bool sorting;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderSortableSlot>();
    // Creation goes through the update path, so a new render object gets the same three settings
    // as an updated one.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderSortableSlot&>(ro);
    r.setController(controller);
    r.setSorting(sorting);
    r.setRtl(tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl);
  }
};

// The controller's value is the morph's position: 0 shows the trailing content, 1 the handle.
class SortableTrailingState : public tk::TickerProviderState<SortableTrailing> {
 public:
  void initState() override {
    // Starts at the end that fits the record, so a row first built during sort mode shows its
    // handle without a run.
    controller_ = std::make_unique<tk::AnimationController>(this, tk::ms(650), 0, 1, view().record.sorting ? 1.0 : 0.0);
    controller_->addStatusListener([this](tk::AnimationStatus s) {
      // A rebuild at the end of a run lets build() drop the handle once the way back is over.
      if ((s == tk::AnimationStatus::completed || s == tk::AnimationStatus::dismissed) && mounted()) setState();
    });
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const SortableTrailing&>(oldView);
    // A new index alone, as after a reorder, must not start the morph again.
    if (old.record.sorting == view().record.sorting) return;
    if (view().record.sorting) auto run = controller_->animateTo(1, motionDurationOf(context(), tk::ms(650)));
    else auto run = controller_->animateBack(0, motionDurationOf(context(), tk::ms(420)));
  }
  void dispose() override {
    // The controller lets go of its ticker before the base class, which supplied it, shuts down.
    controller_->dispose();
    tk::TickerProviderState<SortableTrailing>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    const auto& v = view();
    const bool sorting = v.record.sorting;
    // An empty box stands in for missing content, so the handle stays the second child.
    tk::ViewPtr trailing = v.trailing ? v.trailing : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0));
    // Content on its way out takes no focus and is not read out; the slot's hit test skips it as
    // well.
    if (sorting) trailing = tk::ExcludeSemantics(tk::mk<tk::ExcludeFocus>(trailing));
    tk::Views children{trailing};
    // While the way back plays, sorting is already false but the handle is still visible, so it
    // stays in. didUpdateView() runs before build(), so the run has begun by the time this asks.
    if (sorting || controller_->isAnimatingNow()) children.push_back(tk::mk<SortHandle>(v.record.index));
    // Keeps the repaints of each animation step from spreading to the rest of the row.
    return tk::mk<tk::RepaintBoundary>(tk::mk<SortableSlot>(controller_.get(), sorting, std::move(children)));
  }

 private:
  std::unique_ptr<tk::AnimationController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> SortableTrailing::createState() const { return std::make_unique<SortableTrailingState>(); }

// The token belongs to the old controller, so the listener is removed before the pointer changes.
// While detached only the pointer is stored, and attach() registers later.
void RenderSortableSlot::setController(tk::AnimationController* c) {
  if (c == controller_) return;
  if (attached() && controller_) controller_->removeListener(token_);
  controller_ = c;
  if (attached() && controller_) token_ = controller_->addListener([this] { tick(); });
  markNeedsLayout();
}

// The mode chooses between the curves for the way in and the way back, so the width can change
// even at the same controller value.
void RenderSortableSlot::setSorting(bool v) {
  if (v == sorting_) return;
  sorting_ = v;
  markNeedsLayout();
}

void RenderSortableSlot::setRtl(bool v) {
  if (v == rtl_) return;
  rtl_ = v;
  markNeedsLayout();
}

void RenderSortableSlot::attach(tk::PipelineOwner* owner) {
  tk::RenderContainerBox::attach(owner);
  if (controller_) token_ = controller_->addListener([this] { tick(); });
}

void RenderSortableSlot::detach() {
  if (controller_) controller_->removeListener(token_);
  tk::RenderContainerBox::detach();
}

// While sorting, the content has shrunk to nothing by t = 0.2. On the way back t falls from 1 to
// 0, so 1 - t is the share already played: growth starts at t = 0.6, and the curve's 1.275 carries
// the scale briefly past 1.
double RenderSortableSlot::trailingScale() const {
  static const tk::Interval on(0, 0.2, std::make_shared<tk::Cubic>(0.42, 0, 1, 1));
  static const tk::Interval off(0.4, 1.0, std::make_shared<tk::Cubic>(0.175, 0.885, 0.32, 1.275));
  const double t = controller_ ? controller_->value() : 0;
  return sorting_ ? 1 - apply(on, t) : apply(off, 1 - t);
}

// 0 means the content's width, 1 the handle's. While sorting it arrives at t = 0.5. On the way
// back it holds 1 until t has fallen to 0.8 and reaches 0 at t = 0.2.
double RenderSortableSlot::widthProgress() const {
  static const tk::Interval on(0, 0.5, std::make_shared<tk::Cubic>(0.215, 0.61, 0.355, 1));
  static const tk::Interval off(0.2, 0.8, std::make_shared<tk::Cubic>(0.645, 0.045, 0.355, 1));
  const double t = controller_ ? controller_->value() : 0;
  return sorting_ ? apply(on, t) : 1 - apply(off, 1 - t);
}

// 0 puts the handle a full width of its own outside, 1 in place. On the way back it is out again
// once t has fallen to 0.55, before the width has finished changing.
double RenderSortableSlot::handleProgress() const {
  static const tk::Interval off(0.55, 1.0, std::make_shared<tk::Cubic>(0, 0, 0.58, 1));
  const double t = controller_ ? controller_->value() : 0;
  return sorting_ ? handleSpring().at(std::clamp(t, 0.0, 1.0)) : apply(off, t);
}

// Lays out only when the last layout used the width progress and that has changed since. Past t =
// 0.5 on the way in it stays at 1, so the rest of the spring costs only paint.
void RenderSortableSlot::tick() {
  if (laidOutWidthProgress_ && *laidOutWidthProgress_ != widthProgress()) markNeedsLayout();
  else markNeedsPaint();
}

void RenderSortableSlot::performLayout() {
  ++layouts;
  const tk::BoxConstraints loose = constraints().loosen();
  tk::RenderBox* trailing = children_.empty() ? nullptr : children_[0];
  tk::RenderBox* handle = children_.size() > 1 ? children_[1] : nullptr;
  if (trailing) trailing->layout(loose, true);
  if (handle) handle->layout(loose, true);
  const tk::Size ts = trailing ? trailing->size : tk::Size{0, 0};
  const tk::Size hs = handle ? handle->size : tk::Size{0, 0};
  const double p = widthProgress();
  // Left empty without a handle or with equal widths, since progress then cannot change the size
  // and each step need only paint.
  laidOutWidthProgress_ = handle && hs.width != ts.width ? std::optional<double>(p) : std::nullopt;
  // Content 100 wide and a handle 48 wide give 74 at p = 0.5.
  const double w = handle ? ts.width + (hs.width - ts.width) * p : ts.width;
  size = constraints().constrain({w, std::max(ts.height, hs.height)});
  // Children sit at the end edge and are centred in height. One wider than the slot sticks out at
  // the start: left to right, content 100 wide in a slot of 74 gets x = -26.
  for (tk::RenderBox* c : children_)
    setChildOffset(c, {rtl_ ? 0 : size.width - c->size.width, (size.height - c->size.height) / 2});
}

// Has to give the size that performLayout() would, including the plain content size when there is
// no handle.
tk::Size RenderSortableSlot::computeDryLayout(const tk::BoxConstraints& c) {
  const tk::BoxConstraints loose = c.loosen();
  const tk::Size ts = children_.empty() ? tk::Size{0, 0} : children_[0]->getDryLayout(loose);
  if (children_.size() < 2) return c.constrain(ts);
  const tk::Size hs = children_[1]->getDryLayout(loose);
  return c.constrain({ts.width + (hs.width - ts.width) * widthProgress(), std::max(ts.height, hs.height)});
}

// Blended like the real width: 100 and 48 at progress 0.25 give 87.
double RenderSortableSlot::computeMinIntrinsicWidth(double h) {
  const double t = children_.empty() ? 0 : children_[0]->getMinIntrinsicWidth(h);
  if (children_.size() < 2) return t;
  return t + (children_[1]->getMinIntrinsicWidth(h) - t) * widthProgress();
}

double RenderSortableSlot::computeMaxIntrinsicWidth(double h) {
  const double t = children_.empty() ? 0 : children_[0]->getMaxIntrinsicWidth(h);
  if (children_.size() < 2) return t;
  return t + (children_[1]->getMaxIntrinsicWidth(h) - t) * widthProgress();
}

// Progress plays no part, because layout also takes the taller child throughout the morph.
double RenderSortableSlot::computeMinIntrinsicHeight(double w) {
  double h = 0;
  for (auto* c : children_) h = std::max(h, c->getMinIntrinsicHeight(w));
  return h;
}

double RenderSortableSlot::computeMaxIntrinsicHeight(double w) {
  double h = 0;
  for (auto* c : children_) h = std::max(h, c->getMaxIntrinsicHeight(w));
  return h;
}

// The child's transform inside the slot, before its offset.
QTransform RenderSortableSlot::transformOf(const tk::RenderBox* child) const {
  QTransform t;
  // Scales the content about its centre by moving it half of what it loses: 40 wide at scale 0.5
  // shifts by 10 and covers 10 to 30.
  if (!children_.empty() && child == children_[0]) {
    const double s = trailingScale();
    t.translate(child->size.width / 2 * (1 - s), child->size.height / 2 * (1 - s));
    t.scale(s, s);
  } else {
    // The end is on the right, or on the left in right-to-left text. A 48 wide handle at progress
    // 0.25 sits 36 outside; past 1 the sign turns and it overshoots inwards.
    const double dir = rtl_ ? -1 : 1;
    t.translate(dir * (1 - handleProgress()) * child->size.width, 0);
  }
  return t;
}

void RenderSortableSlot::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  for (size_t i = 0; i < children_.size(); ++i) {
    tk::RenderBox* c = children_[i];
    // At zero scale there is nothing to draw, so the content is skipped.
    if (i == 0 && trailingScale() <= 0) continue;
    const tk::Offset at = offset + childOffset(c);
    ctx.pushTransform(needsCompositing(), at, transformOf(c), [c](tk::PaintingContext& p, tk::Offset o) { p.paintChild(c, o); });
  }
}

bool RenderSortableSlot::hitTestChildren(tk::HitTestResult& r, tk::Offset position) {
  // Runs against the paint order, so the handle, painted last, is asked first. The index is signed
  // because the loop ends below 0.
  for (int i = int(children_.size()) - 1; i >= 0; --i) {
    tk::RenderBox* c = children_[size_t(i)];
    // Sorting shuts off taps on the content even while it is still visible. A zero scale has no
    // inverse to map the position with.
    if (i == 0 && (sorting_ || trailingScale() <= 0)) continue;
    QTransform t = transformOf(c);
    // The child's own transform comes first and the offset second, as in paint(), so a tap meets
    // the child where it is seen.
    t *= QTransform::fromTranslate(childOffset(c).dx, childOffset(c).dy);
    if (r.addWithPaintTransform(t, position, [c](tk::HitTestResult& rr, tk::Offset p) { return c->hitTest(rr, p); })) return true;
  }
  return false;
}

// Puts the child's transform and offset in front of what t already holds, so code that maps
// positions up the tree finds the moving child where it is painted.
void RenderSortableSlot::applyPaintTransform(const tk::RenderObject* child, QTransform& t) const {
  const auto* c = static_cast<const tk::RenderBox*>(child);
  QTransform own = transformOf(c);
  own *= QTransform::fromTranslate(childOffset(c).dx, childOffset(c).dy);
  t = own * t;
}

}  // namespace tessel
