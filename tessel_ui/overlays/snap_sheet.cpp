/*
 * Runs the bottom sheet that is dragged between detents, from route to pixels. SnapSheetRoute owns
 * the presentation, meaning the slide in and out, the barrier and dismissal, while SnapSheetState
 * owns a SheetModel holding the sheet's height and feeds it drags, wheel events and scrolling. Two
 * render objects work on that model: RenderSheetViewport asks it for a height and places the
 * sheet, and RenderSheetContent, deeper in the tree, lays the content out for that height and
 * reports back what it measured. Stacked sheets are linked through coverReach, which the upper one
 * writes and the lower one reads to shrink behind it.
 */
#include "tessel_ui/overlays/snap_sheet.h"

#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/primary_scroll_controller.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/sheet_shapes.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <QTransform>
#include <algorithm>

namespace tessel {

// Scopes.

DismissHandlerNotifier* SheetDismissScope::of(tk::BuildContext& ctx) {
  // Null when there is no sheet scope above the context.
  const auto* s = ctx.find<SheetDismissScope>();
  return s ? s->handler : nullptr;
}

rt::Future<void> dismissRoute(tk::Route& route, DismissHandlerNotifier& handler) {
  // The local shared pointer keeps the handler alive during the call, even if the handler replaces
  // itself in the notifier meanwhile. An empty function counts as no handler.
  if (std::shared_ptr<const DismissHandler> h = handler.value(); h && *h) return (*h)();
  rt::Completer<void> done;
  if (tk::NavigatorState* nav = route.navigator()) {
    rt::Future<bool> popped = nav->maybePop();
    // Completes whether or not the pop was granted: the future says that the attempt is over, not
    // that the route is gone.
    popped.onSettled([done]() mutable { done.complete(); });
  } else {
    done.complete();
  }
  return done.future();
}

namespace {

// The share of its scale a fully covered sheet loses: a sheet 400 wide is drawn 400 * 0.9204 =
// 368.16 wide.
constexpr double kCoverShrink = 0.0796;
constexpr double kCoverRise = 10;
// A fully floating sheet is 16 narrower than the viewport, 8 on each side, and ends 8 above its
// bottom edge.
constexpr double kFloatingWidth = 16;
constexpr double kFloatingBottom = 8;
constexpr tk::Duration kWheelPause = tk::ms(500);

// Lays the content out against the model's limits: a trial at a pending measurement height, then
// the height the model offers (plus the slack a floating sheet needs).
class RenderSheetContent : public tk::RenderProxyBox {
 public:
  explicit RenderSheetContent(SheetModel* m) : model_(m) {}
  void setModel(SheetModel* m) {
    if (m == model_) return;
    // Withdraws only if the model still points here; another content may have registered itself in
    // the meantime, and clearing that one would cut it off from the model.
    if (attached() && model_ && model_->content() == this) model_->setContent(nullptr);
    model_ = m;
    if (attached() && model_) model_->setContent(this);
    markNeedsLayout();
  }
  std::optional<double> laidOutFor() const { return laidOutFor_; }
  void attach(tk::PipelineOwner* owner) override {
    RenderProxyBox::attach(owner);
    if (model_) model_->setContent(this);
  }
  void detach() override {
    if (model_ && model_->content() == this) model_->setContent(nullptr);
    RenderProxyBox::detach();
  }
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    const double offered = model_->layoutHeight();
    const double l = offered + model_->slackFor(offered);
    // Remembered so that the viewport can tell whether this layout still matches the height it is
    // about to use.
    laidOutFor_ = l;
    if (child_) {
      // The trial lets the content choose its height up to the trial limit and hands the result to
      // the model. It is not the final layout, so the child is always laid out again below.
      if (std::optional<double> trial = model_->takeMeasure()) {
        child_->layout(tk::BoxConstraints(c.maxWidth, c.maxWidth, 0, *trial), true);
        model_->measured(child_->size.height, *trial);
      }
      // With a limit of 500 and content that needs 200, a fitting sheet gets a child 200 high;
      // otherwise the child is forced to the full 500 and may only choose its width.
      if (model_->fitsContent()) child_->layout(tk::BoxConstraints(c.maxWidth, c.maxWidth, 0, l), true);
      else child_->layout(tk::BoxConstraints(0, c.maxWidth, l, l), true);
      model_->setContentHeight(child_->size.height);
    }
    size = c.biggest();
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }

 private:
  SheetModel* model_;
  std::optional<double> laidOutFor_;
};

class SheetContent : public tk::SingleChildRenderObjectView {
 public:
  SheetContent(SheetModel* model, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), model(model) {}
  SheetModel* model;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSheetContent>(model);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderSheetContent&>(r).setModel(model); }
};

// Places, scales, clips and hit-tests the sheet: fills its constraints, lays the sheet out for the
// model's height and draws it floating, covered or sliding with the presentation.
class RenderSheetViewport : public tk::RenderProxyBox {
 public:
  // Nothing here is owned. The model must be set, as layout and placement use it unchecked; the
  // animations, coverReach and onReach may be null.
  struct Config {
    SheetModel* model = nullptr;
    double keyboard = 0, display = 0;
    tk::Animation* presentation = nullptr;
    tk::Animation* cover = nullptr;
    tk::ValueNotifier<double>* coverReach = nullptr;
    std::function<void(double)> onReach;
  };
  explicit RenderSheetViewport(Config c) : c_(std::move(c)) {}

  void set(Config c) {
    const bool relayout = c.model != c_.model || c.keyboard != c_.keyboard || c.display != c_.display;
    const bool repaint = c.presentation != c_.presentation || c.cover != c_.cover || c.coverReach != c_.coverReach;
    // Listeners have to come off while c_ still names the old sources, because unlisten finds them
    // through c_. They go onto the new ones after the assignment.
    if (attached() && (relayout || repaint)) unlisten();
    const Config old = c_;
    c_ = std::move(c);
    if (attached() && (relayout || repaint)) listen();
    if (relayout) markNeedsLayout();
    else if (repaint) markNeedsPaint();
    (void)old;
  }
  void attach(tk::PipelineOwner* owner) override {
    RenderProxyBox::attach(owner);
    listen();
  }
  void detach() override {
    unlisten();
    RenderProxyBox::detach();
  }

  void performLayout() override {
    size = constraints().biggest();
    SheetModel& m = *c_.model;
    const double hv = size.height, w = size.width;
    double a = m.beginLayout(hv, w, c_.keyboard);
    auto* content = static_cast<RenderSheetContent*>(m.content());
    // The content's constraints come from the viewport and do not change with the sheet's height,
    // so it would keep its old layout if it were not marked here when its recorded limit is stale
    // or a measurement waits.
    if (content && (content->laidOutFor() != a + m.slackFor(a) || m.pendingMeasure())) content->markNeedsLayout();
    const double b = m.height();
    layoutSheet(b);
    // Releasing the limit changes the height the content is offered, so it needs a second layout
    // within the same pass.
    if (content && m.releaseLimit()) {
      content->markNeedsLayout();
      layoutSheet(b);
    }
    if (m.fitsContent()) {
      // Now that the content's height is known, the model may settle on another one. It is taken
      // over in this pass only if it lies within the height the content was laid out for.
      m.fitContent();
      const double d = m.height();
      if (d != b && d <= m.layoutHeight()) layoutSheet(d);
    }
    m.endLayout(c_.display);
    // Reported last, once the height is final. The sheet below answers with a repaint and not a
    // layout, so this may happen during layout.
    if (c_.onReach) c_.onReach(m.reach());
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }

  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    const Placement p = placement();
    ctx.pushTransform(needsCompositing(), offset, p.transform, [this, p](tk::PaintingContext& c, tk::Offset o) {
      // The child is painted whole and cut to the visible part. Height and width are in the
      // sheet's own units, since the transform around this scales them.
      const tk::Rect clip = tk::Rect::fromLTWH(o.dx, o.dy, size.width, p.visibleHeight);
      QPainterPath path = tk::superellipsePath(tk::RSuperellipse{clip, floatingSheetRadius(c_.display, p.floating)});
      c.pushClipPath(needsCompositing(), {}, path, [this, o](tk::PaintingContext& cc, tk::Offset) { cc.paintChild(child_, o); });
    });
  }
  // Must use the same placement as paint, or positions converted between the content and the
  // screen would drift from what is drawn.
  void applyPaintTransform(const tk::RenderObject*, QTransform& t) const override { t = placement().transform * t; }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override {
    if (!child_) return false;
    const Placement p = placement();
    return r.addWithPaintTransform(p.transform, position, [this, p](tk::HitTestResult& rr, tk::Offset local) {
      // The child is laid out regardless of the visible height, so a touch below the cut is
      // refused here rather than landing on something unseen.
      if (local.dy > p.visibleHeight) return false;
      return child_->hitTest(rr, local);
    });
  }

  // For tests: the sheet's rectangle on screen.
  tk::Rect sheetRect() const {
    const Placement p = placement();
    return tk::Rect::fromLTWH(p.transform.dx(), p.transform.dy(), size.width * p.transform.m11(), p.visibleHeight * p.transform.m22());
  }

 private:
  // visibleHeight is measured before scaling; `floating` runs from 0 for an attached sheet to 1
  // for a fully floating one.
  struct Placement {
    QTransform transform;
    double visibleHeight = 0;
    double floating = 0;
  };
  Placement placement() const {
    SheetModel& m = *c_.model;
    const double pv = c_.presentation ? c_.presentation->value() : 1;
    // Latches at the first full presentation. Until then the floating shape grows with the slide;
    // afterwards it no longer depends on it, so a sheet being closed keeps its shape on the way
    // out.
    if (pv >= 1) presented_ = true;
    double f = m.floating();
    if (!presented_) f *= std::clamp(pv, 0.0, 1.0);
    // The product of the covering animation, how far the sheet above reaches and how far this one
    // does, so any of them at 0 leaves the sheet unshrunk.
    const double cover = (c_.cover ? c_.cover->value() : 0) * (c_.coverReach ? c_.coverReach->value() : 0) * m.reach();
    const double mw = m.viewportWidth();
    // In a viewport 400 wide a fully floating sheet gets 1 - 16 / 400 = 0.96 and is drawn 384
    // wide. Before the first layout the width is 0, and the guard avoids dividing by it.
    const double s = mw > 0 ? 1 - kFloatingWidth * f / mw : 1;
    const double e = (1 - kCoverShrink * cover) * s;
    const double hv = size.height, w = size.width, k = c_.keyboard;
    // With a viewport 800 high, a sheet of 400 and no keyboard, the top lies at 400 when
    // presented. At pv = 0 another 400 is added, or the minimum height if larger, which puts the
    // top at 800, out of view. Full cover lifts it by 10.
    const double ty = hv - (sheetHeight_ + k) - kCoverRise * cover + (1 - pv) * (std::max(sheetHeight_, m.minHeight()) + k);
    Placement p;
    p.transform = QTransform(e, 0, 0, e, w / 2 * (1 - e), ty);
    // Divided by the scale because the transform multiplies it back. The 400 sheet floating at
    // 0.96 gets 392 / 0.96, about 408.3, hence 392 on screen, ending at 792 of 800. Under cover
    // the added 10 makes up for the rise, so the foot stays on the bottom edge.
    p.visibleHeight = std::max((sheetHeight_ + k + kCoverRise * cover - kFloatingBottom * f) / e, 0.0);
    p.floating = f;
    return p;
  }
  void layoutSheet(double height) {
    // The height is only stored for placement; the child's constraints stay the same. The content
    // learns the height from the model, which is why callers mark it before laying out again.
    sheetHeight_ = height;
    if (child_) child_->layout(tk::BoxConstraints(size.width, size.width, 0, size.height), true);
  }
  void listen() {
    // A model change can alter the height and needs a layout. The animations and the cover only
    // move or scale the sheet, so a repaint is enough for them.
    if (c_.model) modelToken_ = c_.model->addListener([this] { markNeedsLayout(); });
    auto repaint = [this] { markNeedsPaint(); };
    if (c_.presentation) presentationToken_ = c_.presentation->addListener(repaint);
    if (c_.cover) coverToken_ = c_.cover->addListener(repaint);
    if (c_.coverReach) reachToken_ = c_.coverReach->addListener(repaint);
  }
  void unlisten() {
    if (c_.model && modelToken_) c_.model->removeListener(modelToken_);
    if (c_.presentation && presentationToken_) c_.presentation->removeListener(presentationToken_);
    if (c_.cover && coverToken_) c_.cover->removeListener(coverToken_);
    if (c_.coverReach && reachToken_) c_.coverReach->removeListener(reachToken_);
    modelToken_ = presentationToken_ = coverToken_ = reachToken_ = 0;
  }
  Config c_;
  double sheetHeight_ = 0;
  mutable bool presented_ = false;
  int modelToken_ = 0, presentationToken_ = 0, coverToken_ = 0, reachToken_ = 0;
};

class SheetViewport : public tk::SingleChildRenderObjectView {
 public:
  SheetViewport(RenderSheetViewport::Config c, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), config(std::move(c)) {}
  RenderSheetViewport::Config config;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSheetViewport>(config);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderSheetViewport&>(r).set(config); }
};

// The element of the sheet: owns the model and the sheet's scroll controller.
class SnapSheet : public tk::StatefulView {
 public:
  explicit SnapSheet(SnapSheetRoute* route) : route(route) {}
  SnapSheetRoute* route;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SnapSheetState : public tk::TickerProviderState<SnapSheet> {
 public:
  void initState() override {
    TickerProviderState::initState();
    // Once the route starts closing, the model's own motion is stopped so that the two do not move
    // the sheet together. The model does not exist before the first build, hence the test.
    statusToken_ = view().route->animation()->addStatusListener([this](tk::AnimationStatus s) {
      if (s == tk::AnimationStatus::reverse && model_) model_->stop();
    });
  }
  void dispose() override {
    if (statusToken_) view().route->animation()->removeStatusListener(statusToken_);
    // The scroll controller holds a pointer to the model, so it is disposed and released first.
    if (scroll_) scroll_->dispose();
    if (model_) model_->dispose();
    scroll_.reset();
    model_.reset();
    TickerProviderState::dispose();
  }
  SheetModel& model() {
    // Made at the first build and kept through later ones, so a rebuild does not lose the sheet's
    // height.
    if (!model_) model_ = std::make_unique<SheetModel>(*view().route, view().route->detents, view().route->fitsContent, this);
    return *model_;
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    SnapSheetRoute* route = view().route;
    SheetModel& m = model();
    if (!scroll_) scroll_ = std::make_unique<SheetScrollController>(&m, 0);
    const tk::MediaQueryData& media = tk::MediaQuery::of(ctx);
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    const Color page = surfaceLevelColorOf(SurfaceLevel::page, scheme);

    // Built below the sheet's scopes, so that the content finds them.
    tk::ViewPtr content = tk::mk<tk::Builder>([route, sc = scroll_.get()](tk::BuildContext& inner) -> tk::ViewPtr {
      return route->builder ? route->builder(inner, sc) : nullptr;
    });
    // The builder of a fitting sheet may not take the controller, so it is offered as the primary
    // one too, and a scroll view inside can still move the sheet.
    if (route->fitsContent) content = tk::mk<tk::PrimaryScrollController>(scroll_.get(), content);
    // Further scroll views get controllers of their own, each with its own start offset but bound
    // to the same model.
    SheetScrollScope::Factory factory([model = &m](double initial) -> std::unique_ptr<tk::ScrollController> {
      return std::make_unique<SheetScrollController>(model, initial);
    });
    content = tk::mk<SheetScrollScope>(factory, content);
    content = tk::mk<SheetDismissScope>(&route->dismissHandler, content);
    content = tk::mk<SheetOverhangScope>(&m.lift, route->fitsContent, content);
    content = tk::mk<SheetCornersScope>(&m.corners, content);
    tk::Fn<void(std::any)> pop([route](std::any result) {
      if (route->navigator()) route->navigator()->pop(std::move(result));
    });
    // Closing goes through dismiss, where a dismiss handler gets its say, whereas `pop` above
    // hands its result straight to the navigator.
    tk::Fn<void()> close([route] { route->dismiss(); });
    content = tk::mk<SheetProvider>(SheetType::bottomSheet, pop, close, content);
    tk::MediaQueryData inner = media;
    // The viewport already raises the sheet by the keyboard's height; leaving the inset in would
    // make the content allow for it a second time.
    inner.viewInsets.bottom = 0;
    content = tk::mk<tk::MediaQuery>(inner, content);
    content = tk::mk<SheetContent>(&m, content);
    auto surface = tk::mk<Surface>(content);
    surface->color = page;
    surface->absorbsHits = true;
    // A scaffold inside shows the sheet's own colour, whatever the app's theme gives scaffolds.
    ThemeDataChanges pageTheme;
    pageTheme.scaffoldBackgroundColor = page;
    auto themed = tk::mk<Theme>(Theme::of(ctx)->copyWith(pageTheme), surface);

    auto drag = tk::mk<tk::GestureDetector>(themed);
    // Pointer deltas grow downwards while the model counts upwards, so the sign flips: a finger
    // moving down by 12 becomes dragBy(-12).
    drag->onVerticalDragUpdate = [&m](const tk::DragUpdateDetails& d) { m.dragBy(-d.primaryDelta.value_or(0), true); };
    drag->onVerticalDragEnd = [&m](const tk::DragEndDetails& d) { m.dragEnd(-d.primaryVelocity.value_or(0)); };
    // A cancelled drag ends as one without speed, so the model is not left in the middle of a
    // drag.
    drag->onVerticalDragCancel = [&m] { m.dragEnd(0); };
    auto listener = tk::mk<tk::Listener>(drag);
    // Taken from the raw pointer event, so the model hears of a touch before any gesture has been
    // recognized. A trackpad sends no pointer down, so the start of its pan counts instead.
    listener->onPointerDown = [&m](const tk::PointerEvent&) { m.fingerDown(); };
    listener->onPointerPanZoom = [&m](const tk::PointerEvent& e) {
      if (e.type == tk::PointerEventType::panZoomStart) m.fingerDown();
    };
    listener->onPointerSignal = [this](const tk::PointerEvent& e) { handlePointerSignal(e); };

    RenderSheetViewport::Config c;
    c.model = &m;
    c.keyboard = media.viewInsets.bottom;
    c.display = media.displayCornerRadius;
    c.presentation = route->animation();
    c.cover = route->secondaryAnimation();
    c.coverReach = &route->coverReach;
    c.onReach = [route](double reach) {
      if (SnapSheetRoute* below = route->previousSheet()) below->coverReach.setValue(reach);
    };
    // The boundary lets the sheet slide and scale without painting its content again.
    auto viewport = tk::mk<SheetViewport>(c, tk::mk<tk::RepaintBoundary>(listener));
    auto safe = tk::mk<tk::SafeArea>(viewport);
    // The sheet runs down to the screen's bottom edge, so that inset is not taken off here.
    safe->bottom = false;
    return safe;
  }

 private:
  void handlePointerSignal(const tk::PointerEvent& e) {
    if (e.type != tk::PointerEventType::scroll || e.scrollDelta.dy == 0) return;
    // The time is stored for ignored events too, so the pause counts from the latest event and not
    // from the last one that acted. Events at 0, 300 and 700 ms move the sheet once; one at 1300
    // ms moves it again.
    const std::optional<tk::Duration> last = std::exchange(lastWheel_, e.timeStamp);
    // A run of wheel events acts once, after a pause.
    if (last && e.timeStamp - *last < kWheelPause) return;
    SheetModel* m = model_.get();
    const double dy = e.scrollDelta.dy;
    // Registered with the resolver instead of acting here, which leaves it to the resolver whether
    // this sheet answers the event.
    tk::GestureBinding::instance().signalResolver.registerHandler(e, [m, dy](const tk::PointerEvent&) { m->settleTowards(dy); });
  }
  std::unique_ptr<SheetModel> model_;
  std::unique_ptr<SheetScrollController> scroll_;
  std::optional<tk::Duration> lastWheel_;
  int statusToken_ = 0;
};

std::unique_ptr<tk::StateBase> SnapSheet::createState() const { return std::make_unique<SnapSheetState>(); }

const tk::Tolerance kPresentationTolerance{0.001, 0.001, 0.02};

}  // namespace

// The route.

SnapSheetRoute::SnapSheetRoute(QString label, Builder b, Color barrier, std::vector<double> d, bool fits)
    : builder(std::move(b)), detents(std::move(d)), fitsContent(fits), baseBarrierColor_(barrier) {
  acceptsHolds_ = false;
  barrierLabel = std::move(label);
  barrierDismissible = true;
  barrierColor = barrier;
  transitionDuration = tk::ms(500);
  reverseTransitionDuration = tk::ms(500);
}

SnapSheetRoute::~SnapSheetRoute() { *alive_ = false; }

tk::SimulationPtr SnapSheetRoute::presentationSpring(double target, double velocity) const {
  const double c = controller() ? controller()->value() : 0;
  auto [ratio, v] = sheetLaunch(false, target - c, velocity);
  // The spring works relative to its target: going to 1 from 0.7, it is launched for a distance of
  // 0.3 and starts at -0.3.
  return std::make_shared<SheetSpring>(target, ratio, c - target, v, kPresentationTolerance);
}

tk::SimulationPtr SnapSheetRoute::createSimulation(bool forward) {
  const double v = forward ? 0 : closeVelocity_;
  // Used up by one simulation, so a fling's speed does not carry over to a later close.
  closeVelocity_ = 0;
  // Under reduced motion the controller's shortened duration runs instead of the spring.
  if (tk::Scheduler::instance().animationsDisabled) return nullptr;
  return presentationSpring(forward ? 1 : 0, v);
}

void SnapSheetRoute::dragPresentation(double value) {
  // Follows a drag directly, without animation; restorePresentation springs back from wherever
  // this leaves it.
  if (controller()) controller()->setValue(value);
}

void SnapSheetRoute::restorePresentation(double velocity) {
  if (controller()) controller()->animateWith(presentationSpring(1, velocity));
}

void SnapSheetRoute::closeSheet(double velocity) {
  // Restored first: a refused pop leaves the sheet springing back.
  restorePresentation(0);
  // Stored before dismiss, because a pop made there asks createSimulation for the closing motion,
  // which reads it. If no pop has used it by the end of the frame it is cleared, so a later close
  // starts from rest.
  closeVelocity_ = velocity;
  tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
    if (*alive) closeVelocity_ = 0;
  });
  dismiss();
}

rt::Future<void> SnapSheetRoute::dismiss() { return dismissRoute(*this, dismissHandler); }

tk::ViewPtr SnapSheetRoute::buildModalBarrier() {
  auto* self = this;
  auto alive = alive_;
  auto onDismiss = [self, alive] {
    // Only while it is the top route: a press queued behind the dismissing one pops nothing.
    if (*alive && self->isCurrent()) self->dismiss();
  };
  const Color color = barrierColor.value_or(Color(0, 0, 0, 0));
  // With no visible scrim, or while the route is offstage, a plain barrier without animation still
  // catches the dismissing tap.
  if (color.isTransparent() || offstage()) {
    auto b = tk::mk<tk::ModalBarrier>();
    b->dismissible = true;
    b->semanticsLabel = barrierLabel;
    b->onDismiss = onDismiss;
    return b;
  }
  tk::Animation* a = animation();
  const QString label = barrierLabel;
  return tk::mk<tk::AnimatedBuilder>(a, [self, a, color, label, onDismiss](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
    Color to = color;
    if (self->barrierColorOf) {
      const Color base = self->barrierColorOf(c);
      // barrierColorOf returns the full colour, so the reduction for a sheet on top of another is
      // applied here: an opacity of 0.5 becomes 0.3. The fixed colour was already reduced in
      // didChangePrevious and must not be reduced twice.
      to = self->previousSheet_ ? base.withOpacity(base.a * 0.6) : base;
    }
    auto b = tk::mk<tk::ModalBarrier>();
    b->color = Color::lerp(to.withOpacity(0), to, std::clamp(a->value(), 0.0, 1.0));
    b->dismissible = true;
    b->semanticsLabel = label;
    b->onDismiss = onDismiss;
    return b;
  });
}

void SnapSheetRoute::didChangeNext(tk::Route* next) {
  SheetCoverRouteMixin::didChangeNext(next);
  // Only another snap sheet writes to coverReach. Under any other route it is reset, so the sheet
  // does not stay shrunk by the reach of a sheet that is no longer above it.
  if (!dynamic_cast<SnapSheetRoute*>(next)) coverReach.setValue(0);
}

void SnapSheetRoute::didChangePrevious(tk::Route* previous) {
  SheetCoverRouteMixin::didChangePrevious(previous);
  previousSheet_ = dynamic_cast<SnapSheetRoute*>(previous);
  // Always computed from the base colour, so repeated changes of the route below do not multiply
  // the 0.6 again and again.
  barrierColor = previousSheet_ ? baseBarrierColor_.withOpacity(baseBarrierColor_.a * 0.6) : baseBarrierColor_;
}

// The flag is cleared first, because the barrier's and closeSheet's callbacks test it before they
// touch the route.
void SnapSheetRoute::dispose() {
  *alive_ = false;
  dismissHandler.dispose();
  coverReach.dispose();
  SheetCoverRouteMixin::dispose();
}

tk::ViewPtr SnapSheetRoute::buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) {
  // The elevated theme goes around the sheet so that SnapSheetState picks its page colour from
  // that theme.
  return tk::mk<ElevatedSurfaceTheme>(tk::mk<SnapSheet>(this));
}

}  // namespace tessel
