#include "tessel_ui/overlays/popup_anchor.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/raw_gesture_detector.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>

namespace tessel {

namespace {

// Visits the subtree depth first, children in order, until `fn` answers true.
bool walk(tk::Element* e, const std::function<bool(tk::Element*)>& fn) {
  bool stop = false;
  e->visitChildren([&](tk::Element* c) {
    if (stop) return;
    if (fn(c) || walk(c, fn)) stop = true;
  });
  return stop;
}

// The anchor's press: accepted at once (or after `delay` inside a scrollable, so the list may still
// scroll), it wins over other gestures and reports the press, then every move, the up and a
// cancel. A move beyond the slop before it was accepted gives the pointer up.
class PopupPressRecognizer : public tk::GestureRecognizer {
 public:
  tk::Duration delay{0};
  std::function<bool()> canOpen;
  std::function<void(const tk::PointerEvent&)> onPress, onMove, onUp;
  std::function<void()> onCancel;
  double touchSlop = 18;

  bool isPointerAllowed(const tk::PointerEvent& down) const override {
    return !down_ && down.buttons == tk::kPrimaryButton && tk::GestureRecognizer::isPointerAllowed(down);
  }
  void acceptGesture(int) override {}
  void rejectGesture(int) override {
    const bool was = pressed_;
    reset();
    if (was && onCancel) onCancel();
  }
  void dispose() override {
    timer_.cancel();
    tk::GestureRecognizer::dispose();
  }

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override {
    if (!canOpen || !canOpen()) return;
    down_ = down;
    pressed_ = false;
    startTrackingPointer(down.pointer, down.transform);
    if (delay.count() > 0) timer_ = rt::Timer::once(delay.count() / 1000, [this] { press(); });
    else press();
  }
  void handleEvent(const tk::PointerEvent& e) override {
    if (!down_ || e.pointer != down_->pointer) return;
    switch (e.type) {
      case tk::PointerEventType::move: {
        if (pressed_) {
          if (onMove) onMove(e);
          return;
        }
        const double slop = e.kind == tk::PointerDeviceKind::mouse ? 1 : touchSlop;
        if ((e.position - down_->position).distance() > slop) {
          resolvePointer(e.pointer, false);
          reset();
        }
        return;
      }
      case tk::PointerEventType::up:
        // A tap shorter than the delay still opens.
        press();
        if (onUp) onUp(e);
        reset();
        return;
      case tk::PointerEventType::cancel:
        if (pressed_) {
          if (onCancel) onCancel();
        } else {
          resolvePointer(e.pointer, false);
        }
        reset();
        return;
      default: return;
    }
  }

 private:
  void press() {
    timer_.cancel();
    if (!down_ || pressed_) return;
    pressed_ = true;
    const tk::PointerEvent down = *down_;
    resolvePointer(down.pointer, true);
    if (onPress) onPress(down);
  }
  void reset() {
    timer_.cancel();
    if (down_) stopTrackingPointer(down_->pointer);
    down_.reset();
    pressed_ = false;
  }
  std::optional<tk::PointerEvent> down_;
  bool pressed_ = false;
  rt::Timer timer_;
};

class PopupAnchorState : public tk::State<PopupAnchor> {
 public:
  void dispose() override {
    *alive_ = false;
    hidden_.dispose();
    tk::State<PopupAnchor>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto* self = this;
    followPage(tk::ModalRoute::of(ctx));
    std::function<void()> open = [self, alive = alive_] {
      if (*alive) self->open();
    };
    auto content = tk::keyed(boundaryKey_, tk::mk<tk::RepaintBoundary>(view().builder(open)));
    auto shown = tk::ValueListenableBuilder<bool>(&hidden_, [content](tk::BuildContext&, const bool& hidden, const tk::ViewPtr&) -> tk::ViewPtr {
      // While its picture stands in, the anchor is neither seen nor announced.
      tk::SemanticsConfiguration quiet;
      quiet.excludeChildren = hidden;
      return tk::mk<tk::Opacity>(hidden ? 0.0 : 1.0, tk::mk<tk::Semantics>(quiet, content));
    });
    const bool inList = tk::Scrollable::of(context()) != nullptr;
    const double slop = tk::MediaQuery::of(context()).touchSlop;
    std::map<std::type_index, tk::GestureRecognizerFactory> gestures;
    gestures[typeid(PopupPressRecognizer)] = tk::GestureRecognizerFactory::of<PopupPressRecognizer>(
        [] { return std::make_unique<PopupPressRecognizer>(); },
        [self, inList, slop](PopupPressRecognizer& r) {
          r.delay = inList ? tk::ms(100) : tk::Duration(0);
          r.touchSlop = slop;
          r.canOpen = [self] { return self->canOpen(); };
          r.onPress = [self](const tk::PointerEvent& e) { self->handlePress(e); };
          r.onMove = [self](const tk::PointerEvent& e) { self->handleMove(e); };
          r.onUp = [self](const tk::PointerEvent& e) { self->handleUp(e); };
          r.onCancel = [self] { self->handleCancel(); };
        });
    return tk::mk<tk::RawGestureDetector>(gestures, shown);
  }

 private:
  bool canOpen() { return !pointer_ && !route_ && targetEnabled(); }

  // The popup belongs to the page it was opened on: once that page is presented again above the
  // popup on the popup's navigator (the window crossed widths), the popup goes with its old
  // presentation rather than stay for whatever comes over the page next.
  void followPage(tk::ModalRoute* page) {
    if (page == page_) return;
    page_ = page;
    if (!route_) return;
    std::weak_ptr<AnchoredPopupRoute> weak = route_;
    tk::Scheduler::instance().addPostFrameCallback([self = this, alive = alive_, weak](tk::Duration) {
      auto popup = weak.lock();
      if (!*alive || !self->mounted() || !popup || popup != self->route_) return;
      tk::NavigatorState* nav = popup->navigator();
      tk::ModalRoute* page = self->page_;
      if (!nav || !page || !nav->isPresent(page)) return;
      const std::vector<tk::Route*> history = nav->history();
      const auto at = std::find(history.begin(), history.end(), page);
      const auto over = std::find(history.begin(), history.end(), popup.get());
      if (at != history.end() && over != history.end() && at > over) popup->dropUnderItsPage();
    }, true);
  }

  // The first press surface or region inside decides: an anchor around a disabled button cannot open.
  bool targetEnabled() {
    std::optional<bool> enabled;
    walk(&context().element(), [&](tk::Element* e) {
      if (auto* s = dynamic_cast<const PressSurface*>(&e->view())) enabled = s->enabled();
      else if (auto* r = dynamic_cast<const PressRegion*>(&e->view())) enabled = bool(r->onTap);
      return enabled.has_value();
    });
    return enabled.value_or(false);
  }

  Color sourceColor() {
    std::optional<Color> found;
    walk(&context().element(), [&](tk::Element* e) {
      if (auto* c = dynamic_cast<const CardSurface*>(&e->view())) found = c->fill;
      else if (auto* s = dynamic_cast<const Surface*>(&e->view())) found = s->color.value_or(Color(0, 0, 0, 0));
      return found.has_value();
    });
    if (found && found->a > 0) return *found;
    if (LiquidGlassScope::of(context())) return Color(0, 0, 0, 0);
    const ColorScheme& scheme = *Theme::of(context())->colorScheme();
    return surfaceLevelColorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  }

  std::optional<tk::Rect> sourceRect() {
    if (!mounted()) return std::nullopt;
    auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    if (!box || !box->attached() || !box->hasSize()) return std::nullopt;
    tk::NavigatorState* nav = sheetNavigatorOf(context());
    auto* navBox = nav ? dynamic_cast<tk::RenderBox*>(nav->context().findRenderObject()) : nullptr;
    const tk::Offset global = box->localToGlobal({});
    const tk::Offset at = navBox ? navBox->globalToLocal(global) : global;
    return tk::Rect::fromOffsetSize(at, box->size);
  }

  void handlePress(const tk::PointerEvent& e) {
    pointer_ = e.pointer;
    pressPosition_ = e.position;
    moved_ = false;
    open();
    // The menu takes the elastic feedback over: an enclosing press lets go of the button, so it
    // does not follow the pointer into the menu.
    rt::microtask([this, alive = alive_] {
      if (!*alive || !mounted()) return;
      if (ElasticPressState* press = ElasticPress::maybeOf(context())) press->release();
    });
  }
  void handleMove(const tk::PointerEvent& e) {
    if (!pointer_ || e.pointer != *pointer_) return;
    const double slop = e.kind == tk::PointerDeviceKind::mouse ? 1 : tk::MediaQuery::of(context()).touchSlop;
    moved_ = moved_ || (e.position - pressPosition_).distance() > slop;
    if (moved_ && route_ && route_->carried().slide) route_->carried().slide(e.position);
  }
  void handleUp(const tk::PointerEvent& e) {
    if (!pointer_ || e.pointer != *pointer_) return;
    pointer_.reset();
    // A press released without moving leaves the popup open.
    if (moved_ && route_ && route_->carried().release) route_->carried().release(e.position);
  }
  void handleCancel() {
    if (!pointer_) return;
    pointer_.reset();
    if (route_ && route_->carried().cancel) route_->carried().cancel();
  }

  void open() {
    if (route_) return;
    auto holder = std::make_shared<AnchorPicture>(std::nullopt);
    auto* self = this;
    auto alive = alive_;
    auto route = std::make_shared<AnchoredPopupRoute>([self, alive]() -> std::optional<tk::Rect> { return *alive ? self->sourceRect() : std::nullopt; },
                                                      uiLocalizationsOf(context()).close(), view().menuBuilder, view().placement);
    route->elevated = ElevatedSurfaceTheme::isIn(context());
    route->sourceColor = view().bare ? Color(0, 0, 0, 0) : sourceColor();
    route->sourceImage = holder;
    route->bareSource = view().bare;
    route_ = route;
    tk::NavigatorState* nav = sheetNavigatorOf(context());
    tk::carryScopesFrom(*route, context(), *nav);
    rt::Future<std::any> done = nav->push(route);
    std::weak_ptr<AnchoredPopupRoute> weak = route;
    // After this frame the anchor is painted as it stands while its popup opens: that picture
    // stands in for it from then on.
    tk::Scheduler::instance().addPostFrameCallback([self, alive, weak, holder](tk::Duration) {
      auto open = weak.lock();
      if (!*alive || !self->mounted() || !open || !open->isActive()) return;
      self->captureInto(*holder);
      if (holder->value()) self->hidden_.setValue(true);
    }, true);
    // The push's future completes when the pop begins; the anchor comes back once the close has
    // ended and the popup is gone from the screen.
    route->animation()->addStatusListener([self, alive, weak, holder](tk::AnimationStatus s) {
      if (s != tk::AnimationStatus::dismissed) return;
      holder->setValue(std::nullopt);
      if (!*alive) return;
      if (self->route_ && self->route_ == weak.lock()) self->route_.reset();
      self->hidden_.setValue(false);
    });
    (void)done;
  }

  // The anchor's picture as it is on screen now; empty when it cannot be taken.
  void captureInto(AnchorPicture& holder) {
    auto* boundary = dynamic_cast<tk::RenderRepaintBoundary*>(boundaryKey_->currentRenderObject());
    if (!boundary || !boundary->attached() || !boundary->hasSize() || boundary->size.isEmpty()) return;
    // The popup draws its own glass; a pane inside the anchor's picture would show twice.
    const double ratio = tk::MediaQuery::devicePixelRatioOf(context());
    QImage img = LiquidGlass::withoutPanes([&] { return boundary->toImageSync(ratio); });
    if (!img.isNull()) holder.setValue(std::move(img));
  }

  std::shared_ptr<tk::GlobalKey<>> boundaryKey_ = tk::globalKey<>("popup anchor");
  tk::ValueNotifier<bool> hidden_{false};
  std::shared_ptr<AnchoredPopupRoute> route_;
  tk::ModalRoute* page_ = nullptr;  // the route the anchor was last built in
  std::optional<int> pointer_;
  tk::Offset pressPosition_;
  bool moved_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> PopupAnchor::createState() const { return std::make_unique<PopupAnchorState>(); }

}  // namespace tessel
