/*
 * Shows a panel at the right edge of the window and drives its slide, its drag and the barrier
 * behind it. The route's animation value passes through a curve into SideSheetLayout, whose render
 * object turns it into a horizontal offset. In the other direction the render object reports the
 * panel's size, and after the frame the route stores it in clip_, which the barrier's semantics
 * read. That deferred step can outlive the route, so it shares the alive_ flag, cleared on
 * disposal and destruction. showModalSideSheet sets up the route, carries the caller's scopes to
 * it and pushes it.
 */
#include "tessel_ui/overlays/side_sheet.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>

namespace tessel {

// A window 1000 wide gives 400; one of 800 would give 320 and is raised to 360; one of 1600 would
// give 640 and is held at 560.
double sideSheetWidthFor(double windowWidth) { return std::clamp(0.4 * windowWidth, 360.0, 560.0); }

namespace {

// Fills the constraints and holds its child at full height, `width` wide, moved in from the right
// edge by `t` of its width; tells `onChildSizeChanged` each new size of the child.
class RenderSideSheetLayout : public tk::RenderProxyBox {
 public:
  void set(std::function<void(tk::Size)> onChange, double t, double width) {
    // The callback is a new closure at each rebuild and cannot be compared, so it is replaced
    // without a layout; only a changed position or width asks for one.
    onChange_ = std::move(onChange);
    if (t == t_ && width == width_) return;
    t_ = t;
    width_ = width;
    markNeedsLayout();
  }
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    size = c.biggest();
    if (!child_) return;
    // Here the 360 minimum yields to a narrow window: with 300 available the panel is 300 wide.
    const tk::Size childSize{std::min(width_, c.maxWidth), c.maxHeight};
    child_->layout(tk::BoxConstraints::tight(childSize), true);
    // In a window 1000 wide with a panel of 400, t = 0 puts its left edge at 1000, just out of
    // view, t = 0.5 at 800 and t = 1 at 600.
    setChildOffset(child_, {size.width - child_->size.width * t_, 0});
    // Layout runs at each step of the slide while the panel's size stays the same, so comparing
    // with the last report keeps the callback from being queued every frame.
    if (!(child_->size == last_)) {
      last_ = child_->size;
      if (onChange_) onChange_(last_);
    }
  }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
  double computeMinIntrinsicWidth(double h) override { return 0; }
  double computeMaxIntrinsicWidth(double h) override { return 0; }
  double computeMinIntrinsicHeight(double w) override { return 0; }
  double computeMaxIntrinsicHeight(double w) override { return 0; }

 private:
  std::function<void(tk::Size)> onChange_;
  double t_ = 0, width_ = 0;
  tk::Size last_{0, 0};
};

class SideSheetLayout : public tk::SingleChildRenderObjectView {
 public:
  SideSheetLayout(std::function<void(tk::Size)> onChange, double t, double width, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), onChildSizeChanged(std::move(onChange)), animationValue(t), width(width) {}
  std::function<void(tk::Size)> onChildSizeChanged;
  double animationValue, width;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderSideSheetLayout>();
    // Goes through the update path so that a new render object and a rebuilt one are configured in
    // the same way.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderSideSheetLayout&>(r).set(onChildSizeChanged, animationValue, width);
  }
};

// The sheet's surface: the background colour, square, absorbing hits; keeps its content's state
// across rebuilds of the motion around it.
class SideSheet : public tk::StatefulView {
 public:
  SideSheet(std::function<tk::ViewPtr(tk::BuildContext&)> builder, Color color) : builder(std::move(builder)), color(color) {}
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  Color color;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SideSheetState : public tk::State<SideSheet> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto content = tk::mk<tk::Builder>([b = view().builder](tk::BuildContext& c) { return b(c); });
    auto s = tk::mk<Surface>(tk::keyed(key_, content));
    s->color = view().color;
    // A superellipse of radius 0 is a plain rectangle, which gives the square corners.
    s->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(0));
    s->absorbsHits = true;
    return s;
  }

 private:
  // Made once with the state, so each rebuild wraps the content in the same key and its element is
  // found again rather than made anew.
  std::shared_ptr<tk::GlobalKey<>> key_ = tk::globalKey<>("SideSheet child");
};

std::unique_ptr<tk::StateBase> SideSheet::createState() const { return std::make_unique<SideSheetState>(); }

const tk::CurvePtr& standardDecelerate() {
  static const tk::CurvePtr c = tk::curves::cubic(0, 0, 0, 1);
  return c;
}

}  // namespace

ModalSideSheetRoute::ModalSideSheetRoute(std::function<tk::ViewPtr(tk::BuildContext&)> b, std::optional<Color> barrier,
                                         std::optional<Color> background, QString label)
    : builder(std::move(b)), backgroundColor(background) {
  barrierColor = barrier;
  barrierDismissible = true;
  barrierLabel = label;
  barrierOnTapHint = std::move(label);
  transitionDuration = tk::ms(300);
  reverseTransitionDuration = tk::ms(200);
}

// Callbacks hold their own reference to the flag, so they can still read it after the route is
// gone.
ModalSideSheetRoute::~ModalSideSheetRoute() { *alive_ = false; }

std::unique_ptr<tk::AnimationController> ModalSideSheetRoute::createAnimationController() {
  auto c = tk::TransitionRoute::createAnimationController();
  c->duration = tk::ms(300);
  c->reverseDuration = tk::ms(200);
  return c;
}

bool ModalSideSheetRoute::didChangeBarrierSemanticsClip(tk::EdgeInsets insets) {
  if (clip_.value() == insets) return false;
  clip_.setValue(insets);
  return true;
}

tk::ViewPtr ModalSideSheetRoute::buildModalBarrier() {
  auto* self = this;
  auto dismiss = [self] { self->dismissFromBarrier(); };
  // Shared by the still and the animated barrier below, so the two differ in nothing but colour.
  auto barrierFor = [this, dismiss](std::optional<Color> color) {
    auto b = tk::mk<tk::ModalBarrier>();
    b->color = color;
    b->dismissible = true;
    b->semanticsLabel = barrierLabel;
    b->semanticsOnTapHint = barrierOnTapHint;
    b->semanticsClip = &clip_;
    b->onDismiss = dismiss;
    return b;
  };
  // Without a visible scrim there is nothing to animate, but the barrier is still built, because
  // it is what takes the dismissing tap.
  if (!barrierColor || barrierColor->isTransparent() || offstage()) return barrierFor(std::nullopt);
  tk::Animation* a = animation();
  const Color fixed = *barrierColor;
  static const tk::CurvePtr ease = tk::curves::cubic(0.25, 0.1, 0.25, 1);
  return tk::mk<tk::AnimatedBuilder>(a, [self, a, fixed, barrierFor](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
    // Asked with the animated builder's own context, so the colour comes from the theme in force
    // there. The fade starts from the same colour at zero opacity, not from black, so the hue
    // holds while the scrim appears.
    const Color to = self->barrierColorOf ? self->barrierColorOf(c) : fixed;
    return barrierFor(Color::lerp(to.withOpacity(0), to, ease->transform(std::clamp(a->value(), 0.0, 1.0))));
  });
}

tk::ViewPtr ModalSideSheetRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  auto* self = this;
  // A Builder, so that the theme lookups inside see the elevated theme wrapped around it at the
  // end of this method.
  auto sheet = tk::mk<tk::Builder>([self](tk::BuildContext& inner) -> tk::ViewPtr {
    const ColorScheme& scheme = *Theme::of(inner)->colorScheme();
    const TargetPlatform platform = Theme::of(inner)->platform();
    // The route's label is left empty on Apple platforms and is the localized word for a dialog
    // elsewhere.
    const QString label = platform == TargetPlatform::iOS || platform == TargetPlatform::macOS ? QString() : uiLocalizationsOf(inner).dialog();
    const double width = sideSheetWidthFor(tk::MediaQuery::sizeOf(inner).width);
    auto surface = tk::mk<SideSheet>(self->builder, self->backgroundColor.value_or(surfaceLevelColorOf(SurfaceLevel::page, scheme)));
    tk::Animation* a = self->animation();
    auto alive = self->alive_;
    // The size is reported during layout; the barrier's semantics follow after the frame.
    auto onSize = [self, alive](tk::Size s) {
      tk::Scheduler::instance().addPostFrameCallback([self, alive, s](tk::Duration) {
        // The panel covers the right side, so its width becomes the right inset: a panel 400 wide
        // keeps the barrier's semantics off the last 400 of the window.
        if (*alive) self->didChangeBarrierSemanticsClip(tk::EdgeInsets{0, 0, s.width, 0});
      });
    };
    // The sheet can be dragged away; while it is, it follows the pointer (the raw value).
    auto dragged = self->dragBackDetector(surface);
    // The panel is passed as the builder's child, so a tick of the animation rebuilds only the
    // semantics, clip and layout around it and not the content.
    return tk::mk<tk::AnimatedBuilder>(a, [self, a, label, width, onSize](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
      const double v = std::clamp(a->value(), 0.0, 1.0);
      const double t = self->dragBackActive() ? v : standardDecelerate()->transform(v);
      tk::SemanticsConfiguration c;
      c.scopesRoute = true;
      c.namesRoute = true;
      c.label = label;
      c.explicitChildNodes = true;
      // The clip cuts off the part of the panel that still lies beyond the right edge during the
      // slide.
      return tk::mk<tk::Semantics>(c, tk::ClipRect(tk::mk<SideSheetLayout>(onSize, t, width, child)));
    }, dragged);
  });
  return tk::mk<ElevatedSurfaceTheme>(sheet);
}

// Clears alive_ before the notifier is disposed, since a size callback still queued for the end of
// the frame tests the flag before it writes to clip_.
void ModalSideSheetRoute::dispose() {
  *alive_ = false;
  clip_.dispose();
  SheetCoverRouteMixin::dispose();
}

rt::Future<std::any> showModalSideSheet(tk::BuildContext& ctx, std::function<tk::ViewPtr(tk::BuildContext&)> builder,
                                        std::optional<Color> barrierColor, std::optional<Color> backgroundColor,
                                        std::function<Color(tk::BuildContext&)> barrierColorOf) {
  const QString close = uiLocalizationsOf(ctx).close();
  // The localized close text serves twice: the constructor uses it as the barrier's label and as
  // its tap hint.
  auto route = std::make_shared<ModalSideSheetRoute>(std::move(builder), barrierColor, backgroundColor, close);
  route->barrierColorOf = std::move(barrierColorOf);
  tk::NavigatorState* nav = sheetNavigatorOf(ctx);
  tk::carryScopesFrom(*route, ctx, *nav);
  return nav->push(route);
}

}  // namespace tessel
