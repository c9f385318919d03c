/*
 * Builds the surface that a sheet's pages sit on, and the state of a sheet that carries its own
 * page navigator. The state hands that navigator one cached first route and wraps the result in a
 * SheetProvider whose callbacks lead back to the state. Back arrives through PopScope and goes to
 * handlePop, which pops a pushed page before it closes anything. A dismissal comes from the
 * handler registered with the enclosing scope, or from a tap above the sheet, and goes to
 * handleDismiss. Both end in popSheet on the outer navigator unless the view's onPop or onDismiss
 * takes over.
 */
#include "tessel_ui/overlays/paged_sheet.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/controls/sheet_shapes.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/shell/floating_header.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/shell/resizable_navigator.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <any>

namespace tessel {

tk::ViewPtr PagedSheet::build(tk::BuildContext& ctx) const {
  const SheetProvider* p = SheetProvider::of(ctx);
  const bool bottom = p && p->sheetType == SheetType::bottomSheet;
  // One shape with or without the drag handle: a sheet that becomes a bottom sheet or leaves one
  // (the window crossed the layouts) keeps its resizable navigator, whose routes hold its sizes.
  tk::Views layers{tk::mk<NavigatorResizable>(navigator)};
  if (bottom) {
    // The handle spans the sheet's width on top of the pages, so it lets pointers through to them.
    auto handle = tk::mk<tk::IgnorePointer>(tk::mk<SheetDragHandle>());
    tk::PositionedArgs top;
    top.left = top.top = top.right = 0;
    layers.push_back(tk::Positioned(top, handle));
  }
  auto stack = tk::mk<tk::Stack>(std::move(layers));
  // The surface around this stack does the clipping, to its rounded shape.
  stack->clip = tk::Clip::none;
  tk::ViewPtr child = stack;
  auto surface = tk::mk<Surface>(child);
  surface->color = surfaceLevelColorOf(SurfaceLevel::page, *Theme::of(ctx)->colorScheme());
  surface->shape = AppShape::of(bottom ? bottomSheetRadiusOf(ctx) : tk::BorderRadius{});
  surface->clipBehavior = tk::Clip::antiAlias;
  surface->absorbsHits = true;
  return surface;
}

namespace {

class NestedPagedSheetState : public tk::State<NestedPagedSheet> {
 public:
  void didChangeDependencies() override {
    DismissHandlerNotifier* n = SheetDismissScope::of(context());
    // This runs again whenever a dependency changes; the same notifier needs no new registration.
    if (n == registered_) return;
    release();
    if (!n) return;
    if (!handler_) {
      // The notifier shares ownership of the handler, so a call may come after this state is gone.
      // The copied flag lets it answer with a completed future without touching `this`.
      auto alive = alive_;
      handler_ = std::make_shared<const DismissHandler>([this, alive]() -> rt::Future<void> {
        if (!*alive) {
          rt::Completer<void> done;
          done.complete();
          return done.future();
        }
        return handleDismiss();
      });
    }
    n->setValue(handler_);
    registered_ = n;
  }
  void dispose() override {
    *alive_ = false;
    release();
    tk::State<NestedPagedSheet>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const SheetProvider* p = SheetProvider::of(ctx);
    auto nav = tk::mk<SheetPagesNavigator>();
    nav->onGenerateRoute = [this](const tk::RouteSettings&) -> tk::RoutePtr {
      if (!first_) {
        // The builder is copied when the route is made: a rebuild of the sheet with another
        // builder leaves the first page as it was.
        auto builder = view().builder;
        first_ = std::make_shared<PagedSheetRoute>([builder](tk::BuildContext& c) { return builder(c); },
                                                   [this](std::any r) { popSheet(std::move(r)); });
      }
      return first_;
    };
    // The global key keeps the navigator and its pushed pages when the sheet type changes and the
    // content moves into or out of the stack below.
    tk::ViewPtr content = tk::mk<PagedSheet>(tk::keyed(navKey_, nav));
    const SheetType type = p ? p->sheetType : SheetType::page;
    if (type != SheetType::bottomSheet && type != SheetType::formSheet) {
      // Tapping the empty area above the sheet dismisses it. The sheet is at most as tall as that
      // area: a height without bound would leave its pages' navigator nowhere to lay them out.
      auto outside = tk::mk<tk::GestureDetector>(tk::SizedBox::expand());
      // The box paints nothing, so it has to claim the hits itself.
      outside->behavior = tk::HitTestBehavior::opaque;
      outside->onTap = [this] { handleDismiss(); };
      auto foot = tk::mk<tk::Align>(tk::Alignment::bottomCenter(), tk::mk<tk::SizedBox>(tk::kInfinity, -1, content));
      auto stack = tk::mk<tk::Stack>(tk::Views{outside, foot});
      stack->fit = tk::StackFit::expand;
      content = stack;
    }
    // `nested` closes the whole sheet with a result; `close` takes one step back, so with pages
    // pushed it pops the top one.
    tk::Fn<void(std::any)> nested([this](std::any r) { popSheet(std::move(r)); });
    tk::Fn<void()> close([this] { handlePop(); });
    tk::ViewPtr provided = p ? tk::ViewPtr(p->copyWith(content, nested, close)) : tk::mk<SheetProvider>(SheetType::page, nested, close, content);
    // The refused pop comes back with didPop false and is handled here. The real close reports
    // true and must not be handled a second time.
    return tk::mk<tk::PopScope>(provided, [] { return false; }, [this](bool didPop) {
      if (!didPop) handlePop();
    });
  }

 private:
  bool hasPushedPages() {
    tk::NavigatorState* nested = navKey_->currentState();
    return nested && nested->canPop();
  }
  void popSheet(std::any result) {
    if (!mounted()) return;
    // This context lies above the nested navigator, so the lookup finds the one that holds the
    // sheet.
    if (tk::NavigatorState* outer = tk::Navigator::maybeOf(context())) outer->pop(std::move(result));
  }
  void close() { popSheet({}); }
  void handlePop() {
    if (hasPushedPages()) return void(navKey_->currentState()->pop());
    if (view().onPop) return view().onPop();
    close();
  }
  rt::Future<void> handleDismiss() {
    // Without `onDismiss` the sheet closes at once, pushed pages included.
    if (view().onDismiss) return view().onDismiss(hasPushedPages());
    close();
    rt::Completer<void> done;
    done.complete();
    return done.future();
  }
  void release() {
    // Cleared only while the notifier still holds this state's handler, so that another handler
    // registered since then stays in place.
    if (registered_ && !registered_->disposed() && registered_->value() == handler_) registered_->setValue(nullptr);
    registered_ = nullptr;
  }
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> navKey_ = tk::globalKey<tk::NavigatorState>("paged sheet");
  std::shared_ptr<PagedSheetRoute> first_;
  DismissHandlerNotifier* registered_ = nullptr;
  std::shared_ptr<const DismissHandler> handler_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> NestedPagedSheet::createState() const { return std::make_unique<NestedPagedSheetState>(); }

}  // namespace tessel
