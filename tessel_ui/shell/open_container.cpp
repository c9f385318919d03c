/*
 * Opens a card into a full page and shrinks it back. The card's state pushes a route when its open
 * callback runs, and passes the route's result to onClosed once it settles. For the container
 * transition, the route measures the card against the navigator, puts an empty box of that size in
 * its place, and builds the card's content under the same global key inside its own page, so the
 * content moves there with its state. The render object then asks for a frame at the animation's
 * current value and paints card and page scaled into that one rectangle. A pop measures the card
 * again, and the content goes back to the card when the animation is dismissed, or after the next
 * frame if the route is disposed first.
 */
#include "tessel_ui/shell/open_container.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/slotted.h"
#include "tessel_ui/shell/card_transition.h"
#include "tessel_ui/shell/route_springs.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme_data.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
// The icon settings, text style, selection colours and surface level the card gets from between
// `nav` and itself, nearest the card first, each as a way to set it again around another child.
std::vector<std::function<tk::ViewPtr(tk::ViewPtr)>> scopesBetween(tk::BuildContext& card, tk::BuildContext& nav) {
  // The flying copy is built under the route, so it inherits nothing from the card's surroundings,
  // and these closures put that back. The list runs outwards: for a card in a text style inside an
  // icon theme it holds text style, then icon theme. Applying them in list order makes the last
  // one the outermost, as it was around the card.
  std::vector<std::function<tk::ViewPtr(tk::ViewPtr)>> out;
  const tk::Element* top = &nav.element();
  // The walk starts at the card's parent and stops short of the navigator. Scopes above the
  // navigator are left out because the route's page sits below them as well.
  for (const tk::Element* e = card.element().parent(); e && e != top; e = e->parent()) {
    const tk::View& v = e->view();
    if (const auto* s = dynamic_cast<const IconThemeScope*>(&v)) {
      // Each closure captures the scope's values, not the view, so it can still be applied after
      // the card's page has rebuilt. Two scopes of one kind are both kept, and the one nearer the
      // card ends up inside and wins.
      out.push_back([data = s->data](tk::ViewPtr c) { return tk::ViewPtr(tk::mk<IconThemeScope>(data, std::move(c))); });
    } else if (const auto* s = dynamic_cast<const tk::DefaultTextStyle*>(&v)) {
      out.push_back([style = s->style, align = s->textAlign, wrap = s->softWrap, overflow = s->overflow,
                     lines = s->maxLines](tk::ViewPtr c) {
        auto t = tk::mk<tk::DefaultTextStyle>(style, std::move(c));
        t->textAlign = align;
        t->softWrap = wrap;
        t->overflow = overflow;
        t->maxLines = lines;
        return tk::ViewPtr(t);
      });
    } else if (const auto* s = dynamic_cast<const DefaultSelectionStyle*>(&v)) {
      out.push_back([style = s->style](tk::ViewPtr c) { return tk::ViewPtr(tk::mk<DefaultSelectionStyle>(style, std::move(c))); });
    } else if (const auto* s = dynamic_cast<const SurfaceLevelScope*>(&v)) {
      out.push_back([level = s->level](tk::ViewPtr c) { return tk::ViewPtr(tk::mk<SurfaceLevelScope>(level, std::move(c))); });
    }
  }
  return out;
}

// The card in its page: shown, hidden with its state kept, or replaced by an empty box of its size
// while its subtree is in the transition.
class Hideable : public tk::StatefulView {
 public:
  explicit Hideable(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The placeholder takes precedence over visibility: while one is set the child is not built at
// all. That matters because the content carries a global key, which can have just one place in the
// tree, so the card must drop it before the route can take it in.
class HideableState : public tk::State<Hideable> {
 public:
  std::optional<tk::Size> placeholderSize() const { return placeholder_; }
  bool isVisible() const { return visible_; }
  void setPlaceholderSize(std::optional<tk::Size> s) {
    if (s == placeholder_) return;
    placeholder_ = s;
    // The new value is kept even when the state is not mounted; only the rebuild is skipped.
    if (mounted()) setState();
  }
  void setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (mounted()) setState();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    if (placeholder_) return tk::mk<tk::SizedBox>(placeholder_->width, placeholder_->height);
    // At opacity 0 the child stays in the tree, so it keeps its state and its space in the layout,
    // and the pointer guard stops an unseen card from taking taps.
    return tk::mk<tk::IgnorePointer>(tk::mk<tk::Opacity>(visible_ ? 1.0 : 0.0, view().child), !visible_);
  }

 private:
  std::optional<tk::Size> placeholder_;
  bool visible_ = true;
};
std::unique_ptr<tk::StateBase> Hideable::createState() const { return std::make_unique<HideableState>(); }

// Gives null when the keyed card is not in the tree, for example after its page has dropped it.
// Callers have to test for that before use.
HideableState* hideableOf(const std::shared_ptr<tk::GlobalKeyBase>& key) {
  return dynamic_cast<HideableState*>(key->currentStateBase());
}

class OpenContainerState : public tk::State<OpenContainer> {
 public:
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext&) override {
    std::weak_ptr<bool> alive = alive_;
    // The card's content may hold this callback for longer than the state lives. The weak token
    // expires with the state, and it is tested first because mounted() needs a live object.
    auto open = [this, alive] {
      if (!alive.expired() && mounted()) openContainer();
    };
    // ContainerRoute::install builds the same content under this same key. The shared key is what
    // makes the framework move the subtree, with its state, between card and route instead of
    // creating a second one.
    tk::ViewPtr content = tk::keyed(closedBuilderKey_, tk::mk<tk::Builder>([b = view().closedBuilder, open](tk::BuildContext& c) {
                                      return b(c, open);
                                    }));
    // A clear surface in the card's shape: its outline on top, and taps inside it stay with the card.
    auto surface = tk::mk<Surface>(content);
    if (view().closedShape)
      surface->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), *view().closedShape);
    surface->clipBehavior = view().clip ? tk::Clip::antiAlias : tk::Clip::none;
    surface->absorbsHits = true;
    // Through this key the route reaches both the Hideable's state, to swap in the placeholder,
    // and its render box, to measure the card.
    return tk::keyed(hideableKey_, tk::mk<Hideable>(tk::mk<tk::RepaintBoundary>(surface)));
  }

 private:
  void openContainer() {
    // The navigator is looked up from the card's own context, so a card in a nested navigator
    // opens within that one. Both kinds of route go through the same push and report their result
    // in the same way.
    tk::NavigatorState* nav = tk::Navigator::of(context());
    tk::RoutePtr route;
    if (view().transitionType == OpenContainerTransition::push) {
      auto openBuilder = view().openBuilder;
      route = std::make_shared<CardPageRoute>([openBuilder](tk::BuildContext& c) {
        tk::BuildContext* page = &c;
        return openBuilder(c, [page](std::any r) { tk::Navigator::of(*page)->pop(std::move(r)); });
      });
    } else {
      route = std::make_shared<ContainerRoute>(view().closedBuilder, view().openBuilder, view().closedShape.value_or(tk::BorderRadius{}),
                                               hideableKey_, closedBuilderKey_);
    }
    std::weak_ptr<bool> alive = alive_;
    // The card holds the pending result, not its own callback: a route still open when the
    // window goes never settles, and a callback holding its future would keep both for ever.
    auto result = std::make_shared<rt::Future<std::any>>(nav->push(route));
    // The state owns the future until it settles. The callback has just a weak handle to it, so
    // dropping the state drops the future too.
    pending_.push_back(result);
    std::weak_ptr<rt::Future<std::any>> held = result;
    result->onSettled([this, alive, held] {
      const std::shared_ptr<rt::Future<std::any>> settled = held.lock();
      if (alive.expired() || !settled) return;
      // Erasing gives up the list's ownership, but the local `settled` still holds the future, so
      // it can be read below.
      std::erase(pending_, settled);
      if (!view().onClosed) return;
      // A failed result reaches onClosed as an empty value, so the handler cannot tell it from a
      // page closed without a result.
      view().onClosed(settled->hasError() ? std::any() : settled->get());
    });
  }
  std::vector<std::shared_ptr<rt::Future<std::any>>> pending_;
  std::shared_ptr<tk::GlobalKey<HideableState>> hideableKey_ = tk::globalKey<HideableState>("open container card");
  std::shared_ptr<tk::GlobalKey<>> closedBuilderKey_ = tk::globalKey<>("open container content");
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// These lengths are the settling times of the springs: opening starts with a speed, closing starts
// from rest. settleTo uses the same springs and the same starting speeds for a full run, so a
// change to one side has to be made on the other.
tk::Duration openDuration() { return settlingTimeOf(containerOpenSpring(), containerOpenSpeed()); }
tk::Duration closeDuration() { return settlingTimeOf(containerCloseSpring(), 0); }

// Falls back to left-to-right when there is no navigator or it is no longer mounted, since its
// context could not be asked then.
bool rightToLeftOf(tk::NavigatorState* nav) {
  return nav && nav->mounted() && tk::WidgetsLocalizations::of(nav->context()).textDirection == tk::TextDirection::rtl;
}
}  // namespace

std::unique_ptr<tk::StateBase> OpenContainer::createState() const { return std::make_unique<OpenContainerState>(); }

// ---------------------------------------------------------------------------------------------
// Route

ContainerRoute::ContainerRoute(OpenContainer::ClosedBuilder closed, OpenContainer::OpenBuilder open, tk::BorderRadius closedRadius,
                               std::shared_ptr<tk::GlobalKeyBase> hideableKey, std::shared_ptr<tk::GlobalKeyBase> closedBuilderKey)
    : closedBuilder_(std::move(closed)), openBuilder_(std::move(open)), closedRadius_(closedRadius),
      hideableKey_(std::move(hideableKey)), closedBuilderKey_(std::move(closedBuilderKey)) {
  transitionDuration = openDuration();
  reverseTransitionDuration = closeDuration();
}
ContainerRoute::~ContainerRoute() { *alive_ = false; }

void ContainerRoute::closeContainer(std::any result) {
  if (navigator()) navigator()->pop(std::move(result));
}

// source_ is a plain pointer to a route that this one does not own. The token expires with that
// route, so later code must come through here and expect null.
tk::ModalRoute* ContainerRoute::sourceRoute() const { return sourceLife_.expired() ? nullptr : source_; }

double ContainerRoute::openOpacity() const { return openOpacityOf(animation()->value(), animation()->isCompleted()); }
double ContainerRoute::closedOpacity() const { return closedOpacityOf(animation()->value(), animation()->isCompleted()); }
// False before the animation exists as well as during the transition, so it can be asked at any
// time.
bool ContainerRoute::settled() const { return animation() && animation()->isCompleted(); }

double ContainerRoute::extentOf(tk::Size size) const { return dragAxis_ == DragAxis::vertical ? size.height : size.width; }

double ContainerRoute::dragProgress() const {
  tk::Offset f = followOffset_.value();
  return containerDragProgress(dragAxis_ == DragAxis::vertical ? f.dy : f.dx, extentOf(dragSize_));
}

std::pair<double, tk::Offset> ContainerRoute::draggedTransform(tk::Size size, bool rtl) const {
  return containerDraggedTransform(size, followOffset_.value(), dragStart_, dragProgress(), rtl);
}

// Gives the card's rectangle at a chosen transition value, not the current one, which lets the
// drag dismissal work out where the card will be at any point of its run. An unmeasured card
// counts as the whole page.
tk::Rect ContainerRoute::closedRectAt(tk::Size size, double t) const {
  tk::Rect r = closedRect_.value().value_or(tk::Rect::fromOffsetSize({0, 0}, size));
  return sourceRecedes_ ? recededRect(r, size, t) : r;
}

// closedRect_ holds the card as if its page were at rest. If the source page recedes beneath this
// route, the live secondary animation value is applied here to get the place where the card is
// drawn now.
std::optional<tk::Rect> ContainerRoute::closedRectIn(tk::Size size) const {
  if (!closedRect_.value()) return std::nullopt;
  tk::ModalRoute* source = sourceRoute();
  if (!sourceRecedes_ || !source) return closedRect_.value();
  return recededRect(*closedRect_.value(), size, source->secondaryAnimation()->value());
}

bool ContainerRoute::followsDrag() const { return dragBackHeld() && !dismiss_; }

// Three cases: a settled page uses the plain card behaviour, a held drag fades the items, and any
// other moment of the transition shows them without a fade. The fade reaches 0 at a drag progress
// of 0.6; at 0.3 it is 1 - 0.3 / 0.6 = 0.5.
BarItems ContainerRoute::computeBarItems() {
  BarItems base = CardRoute::computeBarItems();
  if (settled()) return base;
  if (followsDrag()) return {true, true, true, std::clamp(1 - dragProgress() / 0.6, 0.0, 1.0)};
  return {true, true, base.shown && !dismiss_, std::nullopt};
}

std::optional<double> ContainerRoute::barItemsUncovering() const {
  if (!followsDrag()) return std::nullopt;
  // Stays at 0 up to a progress of 0.4 and reaches 1 at full progress. This overlaps the fade in
  // computeBarItems: at 0.5 both give about 0.17.
  return std::clamp((dragProgress() - 0.4) / 0.6, 0.0, 1.0);
}

rt::Future<bool> ContainerRoute::settleTo(double target, std::optional<double> velocity) {
  tk::AnimationController* c = controller();
  double v = c->value();
  bool opening = target == 1.0;
  const tk::SpringDescription& spring = opening ? containerOpenSpring() : containerCloseSpring();
  // Without a given velocity, an opening starts at a speed in proportion to the distance left:
  // from 0.25 it gets three quarters of the full opening speed. A closing starts from rest.
  double speed = velocity.value_or(opening ? (1 - v) * containerOpenSpeed() : 0.0);
  auto sim = std::make_shared<tk::SpringSimulation>(spring, v, target, speed, kSettleTolerance, true);
  auto arriving = std::make_shared<ArrivingSimulation>(sim, v, target);
  // The direction matters beyond the motion itself: containerFrameOf and the painter choose the
  // closing path and the paint order by the reverse status.
  return opening ? c->animateWith(arriving) : c->animateBackWith(arriving);
}

tk::Offset ContainerRoute::dragBackTargetOf(tk::Offset offset) const {
  return containerDragTarget(offset, dragAxis_ == DragAxis::vertical, dragSize_);
}

const tk::SpringDescription& ContainerRoute::dragBackFollowSpring(bool fromRest) const {
  return fromRest ? containerFirstFollowSpring() : dragFollowSpring();
}

// Only the part of the drag along the route's axis counts, so sideways movement in a vertical drag
// neither helps nor hinders the pop.
bool ContainerRoute::dragBackPops(tk::Offset offset, tk::Offset velocity) const {
  bool vertical = dragAxis_ == DragAxis::vertical;
  return containerDragPops(vertical ? offset.dy : offset.dx, vertical ? velocity.dy : velocity.dx);
}

std::optional<rt::Future<void>> ContainerRoute::settleDragBack(bool pops, tk::Offset) {
  updateOpenSnapshot();
  // A drag that does not pop springs the page back through the follow offset; the controller keeps
  // its value until didEndDragBack.
  if (!pops) return followDragBackTo(containerReturnSpring());
  // The pop leads through didPop to dismissFromDrag, which gives the controller its new
  // simulation, so the wait below covers the whole dismissal. A route that is no longer current is
  // not popped a second time.
  if (isCurrent()) navigator()->pop();  // its pop starts the dismiss
  return whenStopped(controller());
}

void ContainerRoute::didStartDragBack() {
  // At exactly 1 the animation counts as completed and containerFrameOf returns no frame, so the
  // page would be painted plainly and ignore the drag. A value just below 1 looks the same but
  // keeps frames coming.
  controller()->setValue(0.999999);  // the transition draws frames while dragged
  updateOpenSnapshot();
}

void ContainerRoute::didEndDragBack() {
  // Still being current means the drag did not pop the page. The offset is cleared and the value
  // returns to 1, which makes the route settled again. After a pop, the dismissal is driving the
  // controller and must not be overwritten.
  if (isCurrent()) {
    followOffset_.setValue({});
    controller()->setValue(1);
  }
  updateOpenSnapshot();
}

void ContainerRoute::didFollowDragBack(tk::Offset offset) { followOffset_.setValue(offset); }

// Snapshots are allowed just while the route is in motion, so a settled page is painted live. The
// source card's bar items are refreshed along with this route's own, as both change with the drag
// and the animation.
void ContainerRoute::updateOpenSnapshot() {
  openSnapshot_.setAllowSnapshotting(!settled());
  updateBarItems();
  if (auto* card = dynamic_cast<CardRoute*>(sourceRoute())) card->updateBarItems();
}

void ContainerRoute::install() {
  // The mixin goes first because the animation is needed right below for the status listener.
  CardRouteMixin::install();
  followToken_ = followOffset_.addListener([this] { updateOpenSnapshot(); });
  statusToken_ = animation()->addStatusListener([this](tk::AnimationStatus) { updateOpenSnapshot(); });
  // One listenable for the three values that decide what the closed child looks like, so buildPage
  // rebuilds when a measurement arrives.
  closedChanges_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{&closedRect_, &closedCaptured_, &capturedTheme_});
  auto builder = closedBuilder_;
  // The copy gets an empty open callback, so nothing inside it can push a second route. It is only
  // prepared here; buildPage places it in the tree once the card has been captured.
  tk::ViewPtr content = tk::keyed(closedBuilderKey_, tk::mk<tk::Builder>([builder](tk::BuildContext& c) { return builder(c, [] {}); }));
  // The flying copy is the card in a plain surface (its text style), out of reach of every input.
  auto snap = tk::mk<tk::SnapshotView>(
      &closedSnapshot_, tk::mk<tk::IgnorePointer>(tk::mk<tk::ExcludeFocus>(tk::ExcludeSemantics(tk::mk<Surface>(content)))));
  snap->mode = tk::SnapshotMode::permissive;
  closedChild_ = snap;
}

// Does nothing unless both the navigator and the card are attached, since a transform between
// detached boxes has no meaning. In that case any earlier measurement stays in force.
void ContainerRoute::measure() {
  tk::NavigatorState* nav = navigator();
  if (!nav || !nav->mounted()) return;
  auto* navBox = dynamic_cast<tk::RenderBox*>(nav->context().findRenderObject());
  tk::BuildContext* cardCtx = hideableKey_->currentContext();
  if (!navBox || !navBox->attached() || !cardCtx) return;
  auto* cardBox = dynamic_cast<tk::RenderBox*>(cardCtx->findRenderObject());
  if (!cardBox || !cardBox->attached()) return;
  QTransform t = cardBox->getTransformTo(navBox);
  // mapRect returns the upright bounding box, so a card inside a scaled page is measured at the
  // size it appears in the navigator.
  tk::Rect rect = tk::Rect::fromQt(t.mapRect(tk::Rect::fromOffsetSize({0, 0}, cardBox->size).qt()));
  tk::ModalRoute* source = sourceRoute();
  // If the source page has already receded, the measured rectangle includes that. It is taken out
  // here because closedRectIn and closedRectAt put it back for the value they need; stored as
  // measured, it would be applied twice.
  if (sourceRecedes_ && source) rect = unrecededRect(rect, navBox->size, source->secondaryAnimation()->value());
  // The scopes are a plain field and notify no one. They are set before the notifiers below, so
  // the rebuild those cause reads the new list.
  capturedScopes_ = scopesBetween(*cardCtx, nav->context());
  capturedTheme_.setValue(Theme::of(*cardCtx));
  closedRect_.setValue(rect);
  // The card lets go of its content here, and the flag set next lets the route's page take it in.
  // Setting the flag without the placeholder would leave the same global key in two places.
  if (HideableState* h = hideableOf(hideableKey_)) h->setPlaceholderSize(rect.size());
  closedCaptured_.setValue(true);
}

void ContainerRoute::takeMeasurements(bool delayForSourceRoute) {
  if (!delayForSourceRoute) return measure();
  std::weak_ptr<bool> alive = alive_;
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    // By the time the frame ends the transition may be over and the content returned. Measuring
    // then would put a placeholder back into the card with nothing left to remove it.
    if (alive.expired() || isDisposed() || animation()->isDismissed()) return;
    measure();
  }, true);
}

// Undoes measure(): the card builds its real child again and the route stops building the copy, so
// the keyed content moves home. The source page's snapshot is then retaken, as the old one may
// show the empty box. All of it is skipped if the card has left the tree.
void ContainerRoute::returnClosedChild() {
  if (HideableState* h = hideableOf(hideableKey_)) {
    h->setPlaceholderSize(std::nullopt);
    h->setVisible(true);
    closedCaptured_.setValue(false);
    if (auto* card = dynamic_cast<CardRoute*>(sourceRoute())) card->retakeSnapshot();
  }
}

void ContainerRoute::didPush() {
  if (tk::BuildContext* cardCtx = hideableKey_->currentContext()) {
    source_ = tk::ModalRoute::of(*cardCtx);
    // With no route around the card the token is empty, which counts as expired, so sourceRoute()
    // gives null.
    sourceLife_ = source_ ? source_->lifeToken() : std::weak_ptr<const bool>();
  }
  auto* sourceCard = dynamic_cast<CardRoute*>(source_);
  auto* sourceTransition = dynamic_cast<tk::TransitionRoute*>(source_);
  // Must be known before the measurement below, which reads it to decide whether a recession has
  // to be taken out.
  sourceRecedes_ = sourceCard && sourceTransition && sourceTransition->canTransitionTo(this);
  takeMeasurements(false);
  pushStatusToken_ = animation()->addStatusListener([this](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::completed) {
      // A captured card is already replaced by its placeholder. If no capture took place, the real
      // card is hidden instead, and returnClosedChild shows it again.
      if (!closedCaptured_.value())
        if (HideableState* h = hideableOf(hideableKey_)) h->setVisible(false);
    } else if (s == tk::AnimationStatus::dismissed) {
      returnClosedChild();
    }
  });
  CardRouteMixin::didPush();
}

bool ContainerRoute::didPop(const std::any& result) {
  takeMeasurements(true);  // the card may have moved while the page was open
  bool popped = CardRouteMixin::didPop(result);
  // The dismissal comes after the mixin's didPop so that its simulation is the last one the
  // controller receives. A pop without a drag keeps the ordinary closing.
  if (popped && dragBackActive()) dismissFromDrag();
  return popped;
}

// Turns a released drag into a flight to the card. The page's current scale and centre, and the
// speeds of both, are carried into the dismissal so that nothing jumps when the finger lifts.
void ContainerRoute::dismissFromDrag() {
  tk::Size size = dragSize_;
  bool rtl = rightToLeftOf(navigator());
  auto [scale, place] = draggedTransform(size, rtl);
  tk::Offset v = dragBackFollowVelocity();
  bool vertical = dragAxis_ == DragAxis::vertical;
  double vAlong = vertical ? v.dy : v.dx;
  auto spring = std::make_shared<tk::SpringSimulation>(containerMorphSpring(), controller()->value(), 0.0, 0.0, kSettleTolerance, true);
  double extent = extentOf(size);
  // The scale loses 0.4 for every 0.6 of the extent travelled. With an extent of 1000 and a speed
  // of 600 that is 600 * -0.4 / 600 = -0.4 per second. A zero extent gives 0 instead of a division
  // by zero.
  double scaleVelocity = extent > 0 ? vAlong * -0.4 / (0.6 * extent) : 0;
  tk::Offset centre{size.width / 2, size.height / 2};
  // Horizontal drag values follow the reading direction, so they are mirrored to get screen
  // movement in right-to-left text.
  tk::Offset screenV{rtl ? -v.dx : v.dx, v.dy};
  // The grabbed point moves at the finger's speed while the page shrinks around it, so the centre
  // moves at a different one. If the grab was 100 right of the centre and the scale changes by
  // -0.4 per second, the centre gains 40 per second to the right.
  tk::Offset placeVelocity = screenV - (dragStart_ - centre) * scaleVelocity;
  std::weak_ptr<bool> alive = alive_;
  // The goal is a function of the transition value, not a fixed place: the card is measured again
  // only after this frame, and its page moves as the value falls. If the route is gone, it answers
  // with the plain page centre.
  auto target = [this, alive, size](double x) -> std::pair<double, tk::Offset> {
    if (alive.expired()) return {1, {size.width / 2, size.height / 2}};
    tk::Rect r = closedRectAt(size, x);
    return {size.width > 0 ? r.width() / size.width : 1, r.center()};
  };
  // Set before the controller starts, because the reverse status makes the render object look at
  // dismiss() to decide whether to record a cut.
  dismiss_ = std::make_shared<DragDismiss>(place, placeVelocity, spring, scale, target, scaleVelocity);
  controller()->animateBackWith(dismiss_);
  updateOpenSnapshot();
}

void ContainerRoute::dispose() {
  // Covers a route torn down before its animation was dismissed, which would otherwise leave the
  // card empty or invisible. The callback holds the key and not the route, which may be destroyed
  // by the time it runs.
  if (HideableState* h = hideableOf(hideableKey_); h && (h->placeholderSize() || !h->isVisible())) {
    // The card cannot be rebuilt while the route is being torn down.
    auto key = hideableKey_;
    tk::Scheduler::instance().addPostFrameCallback([key](tk::Duration) {
      if (HideableState* s = hideableOf(key)) {
        s->setPlaceholderSize(std::nullopt);
        s->setVisible(true);
      }
    }, true);
  }
  if (animation()) {
    // A token of 0 means no listener was added, so a route disposed before install or didPush
    // completes passes through here unharmed. The listeners come off before the mixin's dispose
    // and the notifiers are disposed after it.
    if (statusToken_) animation()->removeStatusListener(statusToken_);
    if (pushStatusToken_) animation()->removeStatusListener(pushStatusToken_);
  }
  statusToken_ = pushStatusToken_ = 0;
  if (followToken_) followOffset_.removeListener(followToken_);
  followToken_ = 0;
  CardRouteMixin::dispose();
  followOffset_.dispose();
  closedSnapshot_.dispose();
  openSnapshot_.dispose();
  closedRect_.dispose();
  closedCaptured_.dispose();
  capturedTheme_.dispose();
}

tk::ViewPtr ContainerRoute::buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) {
  auto openBuilder = openBuilder_;
  std::weak_ptr<bool> alive = alive_;
  auto page = tk::mk<tk::Builder>([this, alive, openBuilder](tk::BuildContext& c) -> tk::ViewPtr {
    return tk::mk<KeyboardInsetHold>(openBuilder(c, [this, alive](std::any r) {
      if (!alive.expired()) closeContainer(std::move(r));
    }));
  });
  auto open = tk::mk<tk::SnapshotView>(&openSnapshot_, tk::mk<tk::RepaintBoundary>(tk::mk<Surface>(page)));
  open->mode = tk::SnapshotMode::permissive;
  // The open page is passed as the builder's child, so a new measurement rebuilds the closed side
  // and the colours but not the page itself.
  return tk::mk<tk::ListenableBuilder>(closedChanges_.get(), [this](tk::BuildContext& ctx, const tk::ViewPtr& child) -> tk::ViewPtr {
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    tk::ViewPtr closed;
    if (closedCaptured_.value()) {
      closed = closedChild_;
      // The list starts with the scope nearest the card, so each step wraps the one before. The
      // captured theme goes around them all.
      for (const auto& scope : capturedScopes_) closed = scope(closed);
      if (capturedTheme_.value()) closed = tk::mk<Theme>(capturedTheme_.value(), closed);
    }
    auto v = tk::mk<ContainerTransition>(this, closed, child);
    v->pageColor = surfaceLevelColorOf(SurfaceLevel::page, scheme);
    v->settledColor = scheme.surface;
    return v;
  }, open);
}

tk::ViewPtr ContainerRoute::buildTransitions(tk::BuildContext& ctx, tk::Animation*, tk::Animation* secondary, tk::ViewPtr child) {
  // Only the motion of being covered by another route and the drag gesture are added here. The
  // container's own growth is painted by ContainerTransition inside the page.
  return dragBackDetector(coveredTransition(ctx, secondary, std::move(child)));
}

// ---------------------------------------------------------------------------------------------
// Rendering

ZoomEnds containerEndsOf(const ContainerRoute& route, tk::Size size, bool rtl) {
  ZoomEnds e;
  e.open = tk::Rect::fromOffsetSize({0, 0}, size);
  e.closed = route.closedRectIn(size).value_or(e.open);
  double measured = route.closedRect().value() ? route.closedRect().value()->width() : 0;
  // The corners shrink with a receded card: measured 200 wide and now drawn 180 wide, f is 0.9 and
  // a radius of 20 becomes 18. Without a measurement both ends are the full page and f is 1.
  double f = measured > 0 ? e.closed.width() / measured : 1;
  const tk::BorderRadius& r = route.closedRadius();
  auto s = [f](tk::Radius x) { return tk::Radius{x.x * f, x.y * f}; };
  // The radius is given for left-to-right text, so left and right corners change places in
  // right-to-left.
  e.closedRadius = rtl ? tk::BorderRadius{s(r.topRight), s(r.topLeft), s(r.bottomLeft), s(r.bottomRight)}
                       : tk::BorderRadius{s(r.topLeft), s(r.topRight), s(r.bottomRight), s(r.bottomLeft)};
  return e;
}

std::optional<ZoomFrame> containerFrameOf(const ContainerRoute& route, tk::Size size, bool rtl, const std::optional<ContainerCut>& cut) {
  const tk::Animation* a = route.animation();
  if (!a || a->isCompleted()) return std::nullopt;
  double t = a->value();
  const ZoomEnds e = containerEndsOf(route, size, rtl);
  // The dismissal is tested before the drag because it begins while the drag still counts as
  // active; the other way round the page would stay where the finger left it.
  if (const DragDismiss* d = route.dismiss()) return dismissFrame(e, size, d->scale(), d->place(), t);
  if (route.dragBackActive()) {
    auto [scale, centre] = route.draggedTransform(size, rtl);
    return draggedFrame(size, scale, centre);
  }
  if (a->status() != tk::AnimationStatus::reverse) return openingFrame(e, t);
  ZoomFrame closing = closingFrame(e, t);
  // Opening and closing follow different paths, so an opening reversed halfway would jump. The
  // difference between the two at the cut is added with a weight of t / cut->t: for a cut at 0.6
  // that is 1 at 0.6, 0.5 at 0.3 and 0 at the card.
  if (cut && cut->t > 0) return closing.movedBy(cut->closing, cut->opening, t / cut->t);
  return closing;
}

namespace {
enum Slot { kClosed = 0, kOpen = 1 };

// Lays the card out at its measured size and the page at full size, and makes the whole transition
// from paint transforms. A step of the animation therefore repaints but does not lay out the
// children again.
class RenderContainerTransition : public tk::RenderSlottedBox {
 public:
  ~RenderContainerTransition() override { unlisten(); }
  void setRoute(ContainerRoute* r) {
    if (r == route_) return;
    bool was = listening_;
    // The listeners have to come off while route_ still points to the old route, as unlisten()
    // needs it. A detached object has none, and attach() adds them later.
    if (was) unlisten();
    route_ = r;
    if (was) listen();
    markNeedsPaint();
  }
  template <class T>
  void set(T& field, const T& v) {
    if (field == v) return;
    field = v;
    markNeedsPaint();
  }
  tk::Color pageColor, settledColor;
  bool light = true, rtl = false;

  void attach(tk::PipelineOwner* o) override {
    RenderSlottedBox::attach(o);
    listen();
  }
  void detach() override {
    unlisten();
    RenderSlottedBox::detach();
  }
  void performLayout() override {
    size = constraints().biggest();
    if (auto* c = childForSlot(kClosed)) {
      std::optional<tk::Rect> m = route_ ? route_->closedRect().value() : std::nullopt;
      // Without a measurement the card gets no room, and closedTransform then keeps it from being
      // painted.
      c->layout(tk::BoxConstraints::tight(m ? m->size() : tk::Size{0, 0}), false);
    }
    if (auto* o = childForSlot(kOpen)) o->layout(tk::BoxConstraints::tight(size), false);
  }
  std::optional<ZoomFrame> frame() const { return route_ ? containerFrameOf(*route_, size, rtl, cut_) : std::nullopt; }
  QTransform openTransform(const ZoomFrame& f) const {
    QTransform t;
    t.translate(f.rect.left, f.rect.top);
    // One scale, taken from the width, serves both axes so the page is not distorted: a page 400
    // wide in a frame 200 wide is drawn at 0.5. Whatever is too tall for the frame is cut by the
    // clip in paint().
    double s = size.width > 0 ? f.rect.width() / size.width : 1;
    t.scale(s, s);
    return t;
  }
  std::optional<QTransform> closedTransform(const ZoomFrame& f) const {
    std::optional<tk::Rect> m = route_ ? route_->closedRect().value() : std::nullopt;
    // An unmeasured card or one of zero width has no scale; returning nothing avoids the division
    // and leaves the card unpainted.
    if (!m || m->width() <= 0) return std::nullopt;
    QTransform t;
    t.translate(f.rect.left, f.rect.top);
    double s = f.rect.width() / m->width();
    t.scale(s, s);
    return t;
  }

  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    tk::RenderBox* open = childForSlot(kOpen);
    tk::RenderBox* closed = childForSlot(kClosed);
    auto f = frame();
    if (!f) {
      // Settled open: the page is drawn plainly and the kept layers are let go.
      clipLayer_.set(nullptr);
      openTransform_.reset();
      closedTransform_.reset();
      openOpacity_.set(nullptr);
      closedOpacity_.set(nullptr);
      tk::Paint p;
      p.color = settledColor;
      ctx.canvas().drawRect(tk::Rect::fromOffsetSize(offset, size), p);
      if (open) ctx.paintChild(open, offset);
      return;
    }
    // The springs may run past their ends, while t is used below as a factor for alphas, so it is
    // kept between 0 and 1.
    double t = std::clamp(route_->animation()->value(), 0.0, 1.0);
    // The shadow is painted before the clip is pushed, since it lies outside the container's edge.
    if (light && t > 0) paintShadow(ctx.canvas(), offset, *f, t);
    tk::Color fill = pageColor.withAlphaScaled(t);
    bool reversing = route_->animation()->status() == tk::AnimationStatus::reverse;
    const double closedOpacity = route_->closedOpacity(), openOpacity = route_->openOpacity();
    const std::optional<QTransform> closedT = closedTransform(*f);
    const bool showsClosed = closed && closedT && closedOpacity > 0, showsOpen = open && openOpacity > 0;
    // The children are layers of their own (or fade through one): the clip and the scales are
    // layers then too, or a child's layer would escape them.
    const bool fades = (showsClosed && closedOpacity < 1) || (showsOpen && openOpacity < 1);
    const bool layered = needsCompositing() || fades;
    auto inside = [&](tk::PaintingContext& c, tk::Offset o) {
      tk::Paint p;
      p.color = fill;
      c.canvas().drawRect(f->rect.shift(o), p);
      auto paintClosed = [&] {
        if (!showsClosed) {
          closedTransform_.reset();
          closedOpacity_.set(nullptr);
          return;
        }
        auto draw = [&](tk::PaintingContext& c2, tk::Offset o2) {
          pushChildTransform(c2, o2, *closedT, closed, closedTransform_);
        };
        if (closedOpacity >= 1) {
          closedOpacity_.set(nullptr);
          draw(c, o);
        } else {
          c.pushOpacity(o, closedOpacity, draw, &closedOpacity_);
        }
      };
      auto paintOpen = [&] {
        if (!showsOpen) {
          openTransform_.reset();
          openOpacity_.set(nullptr);
          return;
        }
        auto draw = [&](tk::PaintingContext& c2, tk::Offset o2) {
          // The page is scaled by width and may end above the frame's bottom: 400 by 800 in a
          // frame of 200 by 600 covers only 400 of the height. The solid fill closes that gap and
          // fades together with the page.
          tk::Paint solid;
          solid.color = pageColor;
          c2.canvas().drawRect(f->rect.shift(o2), solid);
          pushChildTransform(c2, o2, openTransform(*f), open, openTransform_);
        };
        if (openOpacity >= 1) {
          openOpacity_.set(nullptr);
          draw(c, o);
        } else {
          c.pushOpacity(o, openOpacity, draw, &openOpacity_);
        }
      };
      // The child being revealed is painted last, on top: the page while opening, the card while
      // closing.
      if (reversing) {
        paintOpen();
        paintClosed();
      } else {
        paintClosed();
        paintOpen();
      }
    };
    if (f->radius.isZero()) ctx.pushClipRect(layered, offset, f->rect, inside, tk::Clip::antiAlias, &clipLayer_);
    else ctx.pushClipPath(layered, offset, tk::superellipsePath(tk::RSuperellipse{f->rect, f->radius}), inside, tk::Clip::antiAlias, &clipLayer_);
  }

  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override {
    tk::RenderBox* open = childForSlot(kOpen);
    auto f = frame();
    if (!open) return false;
    if (!f) return open->hitTest(r, p);
    // During the transition the page can be touched only inside the frame and once it is visible.
    // The card's copy is not tested at all, so taps cannot reach it.
    if (!f->rect.contains(p) || route_->openOpacity() <= 0) return false;
    return r.addWithPaintTransform(openTransform(*f), p, [open](tk::HitTestResult& rr, tk::Offset pp) { return open->hitTest(rr, pp); });
  }

  // The open page is read only while it shows: at the very start of an opening it is not there yet.
  void visitChildrenForSemantics(const std::function<void(tk::RenderObject*)>& fn) const override {
    if (auto* c = childForSlot(kClosed)) fn(c);
    if (auto* o = childForSlot(kOpen); o && openVisible_) fn(o);
  }

  void applyPaintTransform(const tk::RenderObject* child, QTransform& t) const override {
    // Has to agree with what paint() does, or positions computed through this object would be off.
    // When measuring at rest the transition is left out on purpose, as with a settled page.
    if (measuringAtRest()) return;
    auto f = frame();
    if (!f) return;
    // Qt applies the left factor first, so the child's own transform stands before the one
    // gathered so far.
    if (child == childForSlot(kOpen)) t = openTransform(*f) * t;
    else if (auto tr = closedTransform(*f)) t = *tr * t;
  }

 private:
  void pushChildTransform(tk::PaintingContext& ctx, tk::Offset offset, const QTransform& t, tk::RenderBox* child,
                          std::shared_ptr<tk::TransformLayer>& kept) {
    pushKeptTransform(ctx, needsCompositing(), offset, t, child, kept);
  }

  void paintShadow(tk::Canvas& canvas, tk::Offset offset, const ZoomFrame& f, double t) {
    tk::Rect moved = f.rect.shift({offset.dx, offset.dy + f.offsetY});
    QPainterPath shape = tk::superellipsePath(tk::RSuperellipse{moved, f.radius});
    // Only around the container: the shadow never shows through it.
    QPainterPath region;
    region.setFillRule(Qt::OddEvenFill);
    // The even-odd rule turns the container's shape into a hole in this larger rectangle. Three
    // sigmas of margin hold practically all of the blur; a sigma of 8 leaves 24 on each side.
    region.addRect(moved.inflate(3 * f.sigma).qt());
    region.addPath(tk::superellipsePath(tk::RSuperellipse{f.rect.shift(offset), f.radius}));
    canvas.save();
    canvas.clipPath(region, true);
    tk::Paint p;
    p.color = tk::Color(0.4 * t, 0, 0, 0);
    p.maskBlurSigma = f.sigma;
    canvas.drawPath(shape, p);
    canvas.restore();
  }
  void listen() {
    if (listening_ || !route_) return;
    listening_ = true;
    // The animation is remembered so that unlisten() takes the listeners off the same object they
    // were added to.
    animation_ = route_->animation();
    valueToken_ = animation_->addListener([this] { changed(); });
    statusToken_ = animation_->addStatusListener([this](tk::AnimationStatus s) {
      // The cut is recorded before the repaint is requested, so the first closing frame can
      // already use it.
      if (s == tk::AnimationStatus::reverse) cutOpening();
      changed();
    });
    followToken_ = const_cast<tk::ValueNotifier<tk::Offset>&>(route_->followOffset()).addListener([this] { changed(); });
    openVisible_ = route_->openOpacity() > 0;
  }
  void unlisten() {
    if (!listening_) return;
    listening_ = false;
    animation_->removeListener(valueToken_);
    animation_->removeStatusListener(statusToken_);
    // A disposed route has disposed its follow offset too, so there is no listener left to remove
    // there.
    if (route_ && !route_->isDisposed()) const_cast<tk::ValueNotifier<tk::Offset>&>(route_->followOffset()).removeListener(followToken_);
  }
  void changed() {
    markNeedsPaint();
    bool visible = route_->openOpacity() > 0;
    // Semantics are updated only when the page appears or disappears, not at each step, because
    // visitChildrenForSemantics depends on nothing else that changes here.
    if (visible != openVisible_) {
      openVisible_ = visible;
      markNeedsSemanticsUpdate();
    }
  }
  void cutOpening() {
    double t = route_->animation()->value();
    // Only an opening caught strictly between its ends needs a cut. A page closed from 1 follows
    // the closing path from its start, and a drag dismissal has its own frames; a cut left from an
    // earlier reversal is cleared in these cases.
    if (size.width <= 0 || !(t > 0 && t < 1) || route_->dismiss()) {
      cut_.reset();
      return;
    }
    // The ends the drawn frames use, so the reversed opening goes on from where it stood.
    const ZoomEnds e = containerEndsOf(*route_, size, rtl);
    cut_ = ContainerCut{t, closingFrame(e, t), openingFrame(e, t)};
  }
  ContainerRoute* route_ = nullptr;
  tk::Animation* animation_ = nullptr;
  bool listening_ = false, openVisible_ = false;
  int valueToken_ = 0, statusToken_ = 0, followToken_ = 0;
  // Stays set after the closing ends, which does no harm to a later opening: containerFrameOf
  // reads it only while the status is reverse.
  std::optional<ContainerCut> cut_;
  // Kept from frame to frame while the transition needs them; let go once it does not.
  tk::LayerHandle<tk::ClipPathLayer> clipLayer_;
  std::shared_ptr<tk::TransformLayer> openTransform_, closedTransform_;
  tk::LayerHandle<tk::OpacityLayer> openOpacity_, closedOpacity_;
};
}  // namespace

std::unique_ptr<tk::RenderObject> ContainerTransition::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderContainerTransition>();
  // A new object is filled through the update path, so both cases set the same fields. It is not
  // attached yet, so setRoute adds no listeners here.
  updateRenderObject(ctx, *r);
  return r;
}

void ContainerTransition::updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderContainerTransition&>(ro);
  r.setRoute(route);
  r.set(r.pageColor, pageColor);
  r.set(r.settledColor, settledColor);
  bool light = Theme::of(ctx)->colorScheme()->brightness == Brightness::light;
  bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  if (light != r.light || rtl != r.rtl) {
    r.light = light;
    r.rtl = rtl;
    r.markNeedsLayout();
  }
}

}  // namespace tessel
