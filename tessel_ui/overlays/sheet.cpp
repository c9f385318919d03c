/*
 * Opens sheets and returns a future for the value they close with, choosing the presentation from
 * the view kind read off the caller's context. A bottom sheet route is given the caller's scopes
 * and then pushed on the sheet navigator; side sheets go through showModalSideSheet, which takes
 * the same two steps. For showSnapSheet there is a loop as well: SnapSheetHome watches the view
 * kind from inside the open sheet, and SnapPresentation closes and reopens the content until one
 * presentation ends by itself. One completer serves the caller through all those rounds, so a
 * switch is invisible to whoever awaits the result.
 */
#include "tessel_ui/overlays/sheet.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "tessel_ui/overlays/form_sheet.h"
#include "tessel_ui/overlays/side_sheet.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

namespace tessel {

namespace {

Color scrimOf(tk::BuildContext& ctx) { return ColorSchemeExtension::alertScrim(*Theme::of(ctx)->colorScheme()); }

// Closing functions of a sheet route, for the provider over its content.
tk::Fn<void(std::any)> popWith(tk::ModalRoute* route) {
  return tk::Fn<void(std::any)>([route](std::any r) {
    if (route && route->navigator()) route->navigator()->pop(std::move(r));
  });
}
tk::Fn<void()> maybePopOf(tk::ModalRoute* route) {
  return tk::Fn<void()>([route] {
    // Unlike popWith, this asks only while the route is on top, because maybePop acts on the
    // navigator and not on a given route.
    if (route && route->navigator() && route->isCurrent()) route->navigator()->maybePop();
  });
}

std::shared_ptr<SnapSheetRoute> bottomSheetRoute(tk::BuildContext& ctx, SheetContentBuilder builder, const SheetProps& props) {
  // The content builder takes no scroll controller, so the adapter drops it. The final `true` is
  // fitsContent, under which the sheet offers the same controller to its content as the primary
  // one instead.
  auto route = std::make_shared<SnapSheetRoute>(
      uiLocalizationsOf(ctx).close(), [builder](tk::BuildContext& c, tk::ScrollController*) { return builder(c); }, scrimOf(ctx),
      props.detents, true);
  route->barrierColorOf = scrimOf;
  return route;
}

rt::Future<std::any> showBottomSheet(tk::BuildContext& ctx, SheetContentBuilder builder, const SheetProps& props) {
  auto route = bottomSheetRoute(ctx, std::move(builder), props);
  tk::NavigatorState* nav = sheetNavigatorOf(ctx);
  tk::carryScopesFrom(*route, ctx, *nav);
  return nav->push(route);
}

rt::Future<std::any> showSideSheet(tk::BuildContext& ctx, SheetContentBuilder builder, std::optional<Color> background = {}) {
  return showModalSideSheet(
      ctx,
      [builder](tk::BuildContext& c) -> tk::ViewPtr {
        // Looked up from a context inside the pushed route, so the closing functions address this
        // sheet and not the route the caller stands on.
        tk::ModalRoute* route = tk::ModalRoute::of(c);
        // The content gets a Builder of its own so that its context lies below the provider and
        // can find it.
        return tk::mk<SheetProvider>(SheetType::sideSheet, popWith(route), maybePopOf(route),
                                     tk::mk<tk::Builder>([builder](tk::BuildContext& inner) { return builder(inner); }));
      },
      scrimOf(ctx), background, scrimOf);
}

// Re-presents its sheet the other way when the view kind it was made for changes; reopens it
// when it was dropped (its navigator rebuilt away).
class SnapSheetHome : public tk::StatefulView {
 public:
  SnapSheetHome(bool isMobile, std::function<void(tk::BuildContext&)> onSwitch, std::function<void()> reopenIfDropped, tk::ViewPtr child)
      : isMobile(isMobile), onSwitch(std::move(onSwitch)), reopenIfDropped(std::move(reopenIfDropped)), child(std::move(child)) {}
  bool isMobile;
  std::function<void(tk::BuildContext&)> onSwitch;
  std::function<void()> reopenIfDropped;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SnapSheetHomeState : public tk::State<SnapSheetHome> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // A switch pops and pushes routes, which must not happen in the middle of a build, so it waits
    // for the end of the frame. By then this state may be destroyed: the life token is tested
    // first, and only if it still holds is `this` touched through mounted().
    if (ViewScope::isMobileOf(ctx, true) != view().isMobile) {
      auto life = context().element().lifeToken();
      tk::Scheduler::instance().addPostFrameCallback([this, life](tk::Duration) {
        if (!life.expired() && mounted()) view().onSwitch(context());
      });
    }
    return view().child;
  }
  void dispose() override {
    // Runs at every disposal, ordinary closing included; the callback itself works out from its
    // flags whether the sheet was really dropped.
    if (view().reopenIfDropped) view().reopenIfDropped();
    tk::State<SnapSheetHome>::dispose();
  }
};

std::unique_ptr<tk::StateBase> SnapSheetHome::createState() const { return std::make_unique<SnapSheetHomeState>(); }

// One call of showSnapSheet: completes once, with the result of the presentation that ended
// without being switched away.
struct SnapPresentation : std::enable_shared_from_this<SnapPresentation> {
  tk::BuildContext* caller;
  std::weak_ptr<const bool> callerLife;
  std::function<tk::ViewPtr(tk::BuildContext&, tk::ScrollController*)> builder;
  rt::Completer<std::any> done;

  bool callerMounted() const { return !callerLife.expired(); }

  void open(bool isMobile) {
    // Each call of open makes a fresh pair, shared by the three callbacks of that one
    // presentation, so a late callback of an earlier presentation cannot disturb the current one.
    auto flags = std::make_shared<std::pair<bool, bool>>(false, false);  // switched, done
    auto self = shared_from_this();
    auto onSwitch = [self, flags, isMobile](tk::BuildContext& home) {
      // A build can queue the switch more than once, so a presentation already switched away is
      // left alone. A sheet covered by another route is not switched either, since the pop below
      // would hit the route on top.
      if (flags->first || !self->callerMounted()) return;
      tk::ModalRoute* route = tk::ModalRoute::of(home);
      if (!route || !route->navigator() || !route->isCurrent()) return;
      // Must be set before the pop. With a bottom sheet open and the window widened, the pop
      // settles the old future; the settle callback sees the flag and leaves `done` open, and
      // open(false) then shows the side sheet.
      flags->first = true;
      route->navigator()->pop();
      self->open(!isMobile);
    };
    auto reopen = [self, flags] {
      // Disposal after a switch or after the future has settled is the normal end. With neither
      // flag set, the content vanished while the sheet was still meant to be open.
      if (flags->first || flags->second) return;
      flags->first = true;
      tk::Scheduler::instance().addPostFrameCallback([self](tk::Duration) {
        // With the caller gone there is no context to open from, so the future ends empty instead
        // of staying pending. Otherwise the view kind is read again, as it may have changed since
        // the drop.
        if (!self->callerMounted()) {
          if (!self->done.isCompleted()) self->done.complete(std::any());
          return;
        }
        self->open(BuildContextExtension::isMobileView(*self->caller));
      });
    };
    rt::Future<std::any> result;
    tk::BuildContext& ctx = *caller;
    if (isMobile) {
      auto b = builder;
      auto route = std::make_shared<SnapSheetRoute>(
          uiLocalizationsOf(ctx).close(),
          [b, onSwitch, reopen](tk::BuildContext& c, tk::ScrollController* sc) -> tk::ViewPtr {
            return tk::mk<SnapSheetHome>(true, onSwitch, reopen, b(c, sc));
          },
          scrimOf(ctx));
      tk::NavigatorState* nav = sheetNavigatorOf(ctx);
      tk::carryScopesFrom(*route, ctx, *nav);
      result = nav->push(route);
    } else {
      auto b = builder;
      result = showSideSheet(ctx, [b, onSwitch, reopen](tk::BuildContext& c) -> tk::ViewPtr {
        return tk::mk<SnapSheetHome>(false, onSwitch, reopen, b(c, nullptr));
      });
    }
    // The future is captured by copy so that its result can be read once settled. A presentation
    // given up for another does not complete `done`, and an error reaches the caller as an empty
    // value.
    result.onSettled([self, flags, result] {
      flags->second = true;
      if (flags->first || self->done.isCompleted()) return;
      self->done.complete(result.hasError() ? std::any() : result.get());
    });
  }
};

}  // namespace

rt::Future<std::any> showSheet(SheetContentBuilder builder, tk::BuildContext& ctx, SheetProps props) {
  if (BuildContextExtension::isMobileView(ctx)) return showBottomSheet(ctx, std::move(builder), props);
  return showSideSheet(ctx, std::move(builder), props.backgroundColor);
}

rt::Future<std::any> showFormSheet(SheetContentBuilder builder, tk::BuildContext& ctx, SheetProps props) {
  // The form follows the layout as a page does, a bottom sheet narrow and a form sheet wide, with
  // what was typed into it.
  auto form = tk::mk<tk::Builder>([builder](tk::BuildContext& c) { return builder(c); });
  CarriedRoute route = [props](tk::BuildContext& at, bool mobile, tk::ViewPtr content) -> tk::RoutePtr {
    // The context is ignored on purpose: both routes show the very view they are handed, rather
    // than building a new one.
    SheetContentBuilder shown = [content](tk::BuildContext&) { return content; };
    if (mobile) return bottomSheetRoute(at, shown, props);
    return std::make_shared<FormSheetRoute>(props.backgroundColor, scrimOf(at), uiLocalizationsOf(at).close(), shown);
  };
  return CarriedPage::make(ctx, form, route, &sheetNavigatorOf)->open(ctx);
}

rt::Future<std::any> showExtend(tk::BuildContext& ctx, SheetContentBuilder builder, ExtendProps props) {
  if (!BuildContextExtension::isMobileView(ctx) && !props.forcePage) return showSideSheet(ctx, std::move(builder));
  // The page's provider gets empty closing functions, and the content is built at once with the
  // caller's context, not with one below the provider.
  auto page = tk::mk<SheetProvider>(SheetType::page, tk::Fn<void(std::any)>(), tk::Fn<void()>(), builder(ctx));
  return BaseNavigator::push(ctx, page);
}

rt::Future<std::any> showSnapSheet(tk::BuildContext& ctx, std::function<tk::ViewPtr(tk::BuildContext&, tk::ScrollController*)> builder) {
  auto p = std::make_shared<SnapPresentation>();
  // A raw pointer, which is why later rounds test callerLife before they open again. The
  // presentation itself lives on through the shared pointers its callbacks hold.
  p->caller = &ctx;
  p->callerLife = ctx.element().lifeToken();
  p->builder = std::move(builder);
  p->open(BuildContextExtension::isMobileView(ctx));
  return p->done.future();
}

}  // namespace tessel
