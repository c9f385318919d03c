/*
 * Turns a secondary click, a long press or a menu key on a row into a popup route on the nearest
 * navigator. The three inputs meet in open(), which takes a global point, gathers the items,
 * converts to the navigator's coordinates and pushes the route. The state remembers that route so
 * that it can close it when the region is disabled or disposed, and forgets it once the route
 * settles by itself.
 */
#include "tessel_ui/overlays/context_menu.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/ui_localizations.h"

namespace tessel {

namespace {

class ContextMenuRegionState : public tk::State<ContextMenuRegion> {
 public:
  void didUpdateView(const tk::View&) override {
    if (!enabled()) closeMenu();
  }
  // Sort mode starting on the row closes its open menu.
  void didChangeDependencies() override {
    if (!enabled()) closeMenu();
  }
  void dispose() override { closeMenu(); }
  tk::ViewPtr build(tk::BuildContext&) override {
    // Kept for the key handler, which runs outside a build and so reads the stored flag instead of
    // registering a dependency.
    const bool on = on_ = enabled();
    auto longPress = tk::mk<tk::GestureDetector>(view().child);
    auto secondary = tk::mk<tk::GestureDetector>(longPress);
    if (on) {
      // The mouse is left out: it opens the menu with its secondary button, so holding the primary
      // one does nothing here.
      longPress->supportedDevices = std::set<tk::PointerDeviceKind>{tk::PointerDeviceKind::touch, tk::PointerDeviceKind::stylus,
                                                                    tk::PointerDeviceKind::invertedStylus};
      longPress->onLongPressStart = [this](const tk::LongPressStartDetails& d) { open(d.globalPosition, true); };
      secondary->onSecondaryTapUp = [this](const tk::TapUpDetails& d) { open(d.globalPosition, false); };
    }
    auto focus = tk::mk<tk::Focus>(secondary);
    focus->canRequestFocus = false;
    focus->skipTraversal = true;
    focus->debugLabel = "context menu region";
    // Always a handler, asking each time: a focus node keeps the last handler it was given.
    focus->onKeyEvent = [this](tk::FocusNode&, const tk::KeyEvent& e) {
      const bool opens = e.key == Qt::Key_Menu || (e.key == Qt::Key_F10 && e.shift());
      if (!opens || !on_) return tk::KeyEventResult::ignored;
      // Other event types of the key are consumed too but open nothing, so one press gives one
      // menu.
      if (e.type == tk::KeyEvent::Type::down) openAtRow();
      return tk::KeyEventResult::handled;
    };
    return focus;
  }

 private:
  // Off while its row is sorting; asking registers the dependency on the row's sort mode.
  bool enabled() {
    // Asked before the items are looked at: behind a short-circuit, a row without items would skip
    // the dependency and miss the change of sort mode.
    const bool sorting = SortableItem::isSorting(context());
    return !sorting && (bool(view().itemsBuilder) || (view().items && !view().items->empty()));
  }
  void openAtRow() {
    auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    if (!box || !box->hasSize()) return;
    // The bottom left corner of the row stands in for a pointer.
    open(box->localToGlobal({0, box->size.height}), true);
  }
  void open(tk::Offset global, bool avoid) {
    std::optional<std::vector<PopupMenuItemPtr>> items = view().items;
    // The fixed list wins; the builder is asked when there is no list at all, not when the list is
    // empty.
    if (!items && view().itemsBuilder) items = view().itemsBuilder(context());
    if (!items || items->empty()) return;
    tk::NavigatorState* nav = tk::Navigator::maybeOf(context());
    auto* region = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    auto* navBox = nav ? dynamic_cast<tk::RenderBox*>(nav->context().findRenderObject()) : nullptr;
    if (!nav || !region || !navBox || !region->hasSize() || !navBox->hasSize()) return;
    // The popup is laid out in the navigator's box, so both the point and the row's rectangle are
    // expressed there.
    const tk::Offset point = navBox->globalToLocal(global);
    const tk::Offset topLeft = navBox->globalToLocal(region->localToGlobal({0, 0}));
    const tk::Rect regionRect = tk::Rect::fromOffsetSize(topLeft, region->size);
    const std::vector<PopupMenuItemPtr> menu = *items;
    auto route = std::make_shared<AnchoredPopupRoute>(
        [point] { return std::optional<tk::Rect>(tk::Rect{point.dx, point.dy, point.dx, point.dy}); }, uiLocalizationsOf(context()).close(),
        [menu](tk::BuildContext&) { return tk::mk<PopupMenu>(menu); }, PopupPlacement::belowPoint);
    route->elevated = ElevatedSurfaceTheme::isIn(context());
    if (avoid) route->avoid = regionRect;
    tk::carryScopesFrom(*route, context(), *nav);
    route_ = route;
    // The future may settle after this state is gone. The callback therefore tests the shared flag
    // before it touches a member, and compares routes so that an older menu settling late does not
    // clear a newer one.
    auto alive = alive_;
    std::weak_ptr<AnchoredPopupRoute> weak = route;
    nav->push(route).onSettled([this, alive, weak] {
      if (*alive && route_ && route_ == weak.lock()) route_.reset();
    });
  }
  void closeMenu() {
    auto route = std::exchange(route_, nullptr);
    if (!route) return;
    // Closing is requested from updates and disposal, in the middle of a frame, so the pop waits
    // until the frame is done. By then the route may be gone or covered by another, hence the
    // check that it is still on top.
    tk::Scheduler::instance().addPostFrameCallback([route](tk::Duration) {
      if (route->navigator() && route->navigator()->current() == route.get()) route->navigator()->pop();
    }, true);
  }
  std::shared_ptr<AnchoredPopupRoute> route_;
  bool on_ = false;  // as of the last build
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~ContextMenuRegionState() override { *alive_ = false; }
};

}  // namespace

std::unique_ptr<tk::StateBase> ContextMenuRegion::createState() const { return std::make_unique<ContextMenuRegionState>(); }

}  // namespace tessel
