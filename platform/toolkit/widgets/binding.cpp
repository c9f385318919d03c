/*
 * Turns platform changes, frames and input into work on one element tree and its render tree. A
 * change of media, fonts or root view updates the trees and schedules a frame; the scheduler's
 * persistent callback then builds, lays out, paints and composites in that order, as each step
 * reads the result of the one before. Pointer events go along a hit-test path, then to the router
 * and the gesture arena. Hover state is worked out again after frames too, because content can
 * move under a still mouse.
 */
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/painting/font_registry.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/painting/band_raster.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/raster_cache.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/runtime/runtime.h"
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {
namespace {
Binding* g_binding = nullptr;
// Puts a RenderView at the top of the render tree; the window's size and pixel ratio reach it
// through setConfiguration, not through this view.
class RootView : public SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return std::make_unique<RenderView>(); }
};

}  // namespace

Binding* Binding::instance() { return g_binding; }
// Carries the platform's changes into the binding.
class Binding::PlatformListener : public PlatformObserver {
 public:
  explicit PlatformListener(Binding& b) : b_(b) {}
  void didChangePlatformBrightness() override { b_.applyPlatformSettings(); }
  void didChangeTextScaleFactor() override { b_.applyPlatformSettings(); }
  void didChangeFonts() override { b_.reloadFonts(); }

 private:
  Binding& b_;
};

Binding::Binding() : rasterCache_(std::make_unique<RasterCache>()) {
  g_binding = this;
  // The hold belongs to a singleton, so whatever an earlier binding left in it is dropped here.
  GestureBinding::instance().hold.clear();
  platformListener_ = std::make_unique<PlatformListener>(*this);
  platform_.addObserver(platformListener_.get());
  media_.platformBrightness = platform_.brightness() == PlatformBrightness::dark ? MediaQueryData::Brightness::dark
                                                                                 : MediaQueryData::Brightness::light;
  media_.textScaler = TextScaler{platform_.textScaleFactor()};
  // Registered once per process and looked up through g_binding: capturing this would leave the
  // scheduler calling a destroyed binding, and registering for each binding would run the pipeline
  // several times a frame.
  static bool registered = false;
  if (!registered) {
    registered = true;
    Scheduler::instance().addPersistentFrameCallback([](Duration) {
      if (g_binding) g_binding->runPipeline();
    });
  }
  buildOwner_.onBuildScheduled = [] { Scheduler::instance().scheduleFrame(); };
  pipeline_.onNeedVisualUpdate = [] { Scheduler::instance().scheduleFrame(); };
  // Layout can ask for views to be built; that runs in a build scope too, with null where
  // runPipeline passes the root element.
  pipeline_.layoutCallbackRunner = [this](const std::function<void()>& fn) { buildOwner_.buildScope(nullptr, fn); };
  buildOwner_.stats = &pipeline_.stats;
  // The first hook captures this, so the destructor has to clear the hooks.
  rt::setFrameHooks({[this] { return firstFrame_; },
                     [](std::function<void()> fn) { Scheduler::instance().addPostFrameCallback([fn](Duration) { fn(); }); },
                     [] { Scheduler::instance().scheduleFrame(); }});
}

Binding::~Binding() {
  // The root leaves like any removed element, deactivated, then inactive, then finalized, while
  // the owners it refers to still exist.
  if (root_) {
    root_->deactivate();
    buildOwner_.addInactive(std::move(root_));
    buildOwner_.finalizeTree();
  }
  semantics_.reset();
  rt::setFrameHooks({});
  // A newer binding may have put itself here; its pointer is left alone.
  if (g_binding == this) g_binding = nullptr;
}

// Makes a new MediaQuery from the current media_ around the same app_, so both must be set before
// the call.
ViewPtr Binding::wrapRoot() const { return mk<RootView>(mk<MediaQuery>(media_, app_)); }
void Binding::attachRootView(ViewPtr root) {
  app_ = std::move(root);
  if (!root_) {
    root_ = wrapRoot()->createElement();
    root_->mount(nullptr, &buildOwner_);
    // The casts rely on wrapRoot returning a RootView at the top. The pointer is borrowed: the
    // render view lives as long as its element in root_.
    renderView_ = static_cast<RenderView*>(static_cast<RenderObjectElement*>(root_.get())->renderObject());
    renderView_->setConfiguration(media_.size, media_.devicePixelRatio);
    pipeline_.setRoot(renderView_);
    renderView_->prepareInitialFrame();
  } else {
    root_->update(wrapRoot());
  }
  Scheduler::instance().scheduleFrame();
}

void Binding::setMedia(const MediaQueryData& m) {
  if (m == media_) return;
  // A new size or pixel ratio invalidates the whole image; other changes, such as text scale,
  // reach it through the damage of what repaints.
  bool metrics = !(m.size == media_.size) || m.devicePixelRatio != media_.devicePixelRatio;
  media_ = m;
  Scheduler::instance().animationsDisabled = m.disableAnimations;
  if (metrics) fullRepaint_ = true;
  if (root_) {
    root_->update(wrapRoot());
    renderView_->setConfiguration(m.size, m.devicePixelRatio);
  }
  Scheduler::instance().scheduleFrame();
}

void Binding::applyPlatformSettings() {
  // Starts from a copy so that the size, pixel ratio and other settings survive.
  MediaQueryData m = media_;
  m.platformBrightness = platform_.brightness() == PlatformBrightness::dark ? MediaQueryData::Brightness::dark
                                                                            : MediaQueryData::Brightness::light;
  m.textScaler = TextScaler{platform_.textScaleFactor()};
  setMedia(m);
}

void Binding::reloadFonts() {
  // The registry comes first, so the layout that follows measures with the new fonts.
  FontRegistry::systemFontsChanged();
  // Every text measured so far may have used a font that changed.
  std::function<void(RenderObject*)> mark = [&mark](RenderObject* r) {
    r->markNeedsLayout();
    r->markNeedsPaint();
    r->visitChildren(mark);
  };
  if (renderView_) mark(renderView_);
  fullRepaint_ = true;
  Scheduler::instance().scheduleFrame();
}

void Binding::setWindowSize(Size logical, double dpr) {
  MediaQueryData m = media_;
  m.size = logical;
  m.devicePixelRatio = dpr;
  setMedia(m);
}

void Binding::drawFrame(std::optional<Duration> ts) { Scheduler::instance().drawFrame(ts); }
ContainerLayer* Binding::rootLayer() const { return renderView_ ? renderView_->layer.get() : nullptr; }
void Binding::runPipeline() {
  // A frame can be scheduled before a root view is attached.
  if (!root_) return;
  pipeline_.stats.reset();
  buildOwner_.buildScope(root_.get());
  pipeline_.flushLayout();
  pipeline_.flushPaint();
  composite();
  // Semantics follow changes only: a flagged node, or anything laid out or painted again.
  if (semantics_ && (pipeline_.semanticsDirty || pipeline_.stats.layouts > 0 || pipeline_.stats.repaints > 0)) {
    semantics_->update(*renderView_);
    pipeline_.semanticsDirty = false;
  }
  // Removed elements wait until here because layout may still build, and compositing and semantics
  // come after that.
  buildOwner_.finalizeTree();
  // Copied after compositing to include the raster area, which keeps its reset value when nothing
  // was damaged.
  lastStats_ = pipeline_.stats;
  for (auto& cb : pipeline_.takePostFrameCallbacks())
    Scheduler::instance().addPostFrameCallback([cb](Duration) { cb(); });
  // Without an event, the last mouse position is hit-tested again against the new layout.
  Scheduler::instance().addPostFrameCallback([this](Duration) { updateMouse(std::nullopt); });
  if (!firstFrame_) {
    // Set before the callback, which therefore already sees firstFrameRendered() as true.
    firstFrame_ = true;
    if (onFirstFrame) onFirstFrame();
  }
}

void Binding::composite() {
  ContainerLayer* rootLayer = renderView_->layer.get();
  if (!rootLayer) return;
  double dpr = media_.devicePixelRatio;
  // Rounded up so that a fractional edge still gets a pixel: a width of 333 at a ratio of 1.25 is
  // 416.25, which gives 417.
  QSize dev(int(std::ceil(media_.size.width * dpr)), int(std::ceil(media_.size.height * dpr)));
  rasterCache_->beginFrame(QRect(QPoint(0, 0), dev));
  SceneBuilder b(dpr, &previousFrame_, rasterCache_.get());
  b.enterLayer(*rootLayer);
  rootLayer->addToScene(b);
  b.leaveLayer(*rootLayer);
  Scene scene = b.build();
  rasterCache_->endFrame();
  if (frame_.size() != dev) {
    // A new image holds no earlier pixels to keep, so the damage has to cover all of it.
    frame_ = QImage(dev, QImage::Format_ARGB32_Premultiplied);
    fullRepaint_ = true;
  }
  QRect full(QPoint(0, 0), dev);
  QRegion damage = fullRepaint_ ? QRegion(full) : (scene.damage & full);
  fullRepaint_ = false;
  lastDamage_ = damage;
  // An unchanged frame stops here: lastDamage_ is empty, frame_ keeps its pixels and
  // onFrameRasterised is not called.
  if (damage.isEmpty()) return;
  // The raster takes the ratio as an argument; the image's own is 1 meanwhile so that painting
  // does not scale twice.
  frame_.setDevicePixelRatio(1.0);
  BandRaster::raster(frame_, damage, *scene.picture, dpr, backgroundColor);
  frame_.setDevicePixelRatio(dpr);
  double area = 0;
  // The rectangles of a QRegion do not overlap, so their areas add up: 100 by 20 and 50 by 10 give
  // 2500.
  for (const QRect& r : damage) area += double(r.width()) * r.height();
  pipeline_.stats.rasterArea = area;
  if (onFrameRasterised) onFrameRasterised(frame_, damage);
}

void Binding::handlePointerEvent(const PointerEvent& in) {
  if (!renderView_) return;
  PointerEvent e = in;
  // Events keep the time the platform took them; gesture deadlines are measured on it.
  if (e.timeStamp.count() == 0) e.timeStamp = Scheduler::instance().now();
  GestureHold& hold = GestureBinding::instance().hold;
  // The rest of a gesture that closed an overlay ends where it began: nothing under it takes it.
  if (hold.takes(e)) {
    if (e.kind == PointerDeviceKind::mouse || e.kind == PointerDeviceKind::stylus) updateMouse(e);
    return;
  }
  // Clears the pointer to the local event on every way out of the function, an exception included.
  struct Dispatching {
    GestureHold& hold;
    ~Dispatching() { hold.dispatching = nullptr; }
  } dispatching{hold};
  hold.dispatching = &e;
  HitTestResult path;
  bool track = false;
  switch (e.type) {
    case PointerEventType::down:
      renderView_->hitTest(path, e.position);
      // The path of the down is kept for the pointer, so a drag that leaves a button still sends
      // its moves and its up to that button.
      hitTests_[e.pointer] = path;
      FocusManager::instance().setHighlightMode(e.kind == PointerDeviceKind::touch ? FocusHighlightMode::touch
                                                                                   : FocusHighlightMode::traditional);
      track = true;
      break;
    case PointerEventType::move:
    case PointerEventType::up:
    case PointerEventType::cancel:
      // A pointer with no recorded down gets an empty path; the router below still receives the
      // event.
      if (auto it = hitTests_.find(e.pointer); it != hitTests_.end()) path = it->second;
      break;
    case PointerEventType::hover:
    case PointerEventType::scroll:
    case PointerEventType::panZoomStart:
    case PointerEventType::panZoomUpdate:
    case PointerEventType::panZoomEnd:
      renderView_->hitTest(path, e.position);
      break;
    default: break;
  }
  for (auto& entry : path.path()) {
    PointerEvent local = e.transformed(entry.transform);
    guarded("gestures", "while dispatching a pointer event", [&] { entry.target->handleEvent(local, entry); });
  }
  // Routes run after the targets, so one that a target adds while handling a down is already in
  // place for it.
  GestureBinding::instance().router.route(e);
  auto& arena = GestureBinding::instance().arena;
  // Closed after dispatch, when the targets and routes of this down have had their chance to enter
  // the arena.
  if (track) arena.close(e.pointer);
  if (e.type == PointerEventType::up) {
    arena.sweep(e.pointer);
    hitTests_.erase(e.pointer);
  } else if (e.type == PointerEventType::cancel) {
    hitTests_.erase(e.pointer);
  } else if (e.type == PointerEventType::scroll) {
    // Resolved last, once the targets along the path have seen the scroll.
    GestureBinding::instance().signalResolver.resolve(e);
  }
  if (e.kind == PointerDeviceKind::mouse || e.kind == PointerDeviceKind::stylus)
    if (e.type == PointerEventType::hover || e.type == PointerEventType::move || e.type == PointerEventType::down ||
        e.type == PointerEventType::up || e.type == PointerEventType::exit)
      updateMouse(e);
  // Work the handlers queued runs before this call returns.
  rt::drainMicrotasks();
}

void Binding::updateMouse(std::optional<PointerEvent> e) {
  if (e) {
    // Leaving the window forgets the position, so nothing counts as hovered and the old
    // annotations get their exit.
    if (e->type == PointerEventType::exit) lastMouse_.reset();
    else lastMouse_ = e;
  }
  std::vector<MouseTrackerAnnotation*> now;
  if (lastMouse_ && renderView_) {
    HitTestResult r;
    renderView_->hitTest(r, lastMouse_->position);
    for (auto& entry : r.path())
      if (auto* a = dynamic_cast<MouseTrackerAnnotation*>(entry.target))
        if (a->validForMouseTracker()) now.push_back(a);
  }
  // hovered_ holds raw pointers from an earlier pass. The live set shows which still exist; a
  // destroyed one is dropped without a call.
  auto& live = liveMouseAnnotations();
  PointerEvent ev = lastMouse_ ? *lastMouse_ : (e ? *e : PointerEvent{});
  for (auto* old : hovered_)
    if (live.count(old) && std::find(now.begin(), now.end(), old) == now.end())
      guarded("gestures", "in a mouse exit handler", [&] { old->onMouseExit(ev); });
  // Hit paths run from the innermost target outwards, so going backwards enters a parent before
  // its child.
  for (auto it = now.rbegin(); it != now.rend(); ++it)
    if (std::find(hovered_.begin(), hovered_.end(), *it) == hovered_.end())
      guarded("gestures", "in a mouse enter handler", [&] { (*it)->onMouseEnter(ev); });
  if (e && (e->type == PointerEventType::hover || e->type == PointerEventType::move))
    for (auto* a : now) guarded("gestures", "in a mouse hover handler", [&] { a->onMouseHover(ev); });
  hovered_ = now;
  MouseCursor c = MouseCursor::basic;
  // The innermost annotation that does not defer decides; if all defer, the basic cursor stays.
  for (auto* a : now)
    if (a->cursor() != MouseCursor::defer) { c = a->cursor(); break; }
  if (c != cursor_) {
    cursor_ = c;
    if (onCursorChanged) onCursorChanged(c);
  }
}

bool Binding::handleKeyEvent(const KeyEvent& e) {
  bool handled = FocusManager::instance().handleKeyEvent(e);
  rt::drainMicrotasks();
  return handled;
}

void Binding::enableSemantics(bool on) {
  if (on && !semantics_) {
    semantics_ = std::make_unique<SemanticsOwner>();
    Scheduler::instance().scheduleFrame();
    // The new owner has no tree yet, so an update is flagged even if the next frame lays out and
    // paints nothing.
    if (renderView_) renderView_->markNeedsSemanticsUpdate();
  } else if (!on) {
    semantics_.reset();
  }
}

}  // namespace tk
