/*
 * Opens pages that the dashboard reaches but does not build itself. showProxiesPage and
 * showCustomProfileSheet fetch the set of builders from the container above the context, call the
 * one they need and push or show its result. Where a builder or page is absent, nothing opens, and
 * the functions that return a future hand back one already completed with an empty value. The
 * default set fills in only the proxies page, with a picker whose marks follow the watched groups
 * and whose taps go to the proxies action.
 */
#include "verdane/views/dashboard/widgets/pages.h"

#include "platform/base/logger.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// Until the proxies page exists: every group of the current mode with its members; a tap picks.
class ProxyPickerPage : public tk::ConsumerView {
 public:
  // Without a group every group is listed. A name narrows the page to that group, and a name that
  // matches none leaves just the title bar.
  explicit ProxyPickerPage(std::optional<QString> group) : group(std::move(group)) {}
  std::optional<QString> group;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // The shown groups carry no picks: the one in force comes from the core's groups.
    const GroupsState groups = ref.watch(currentGroupsStateProvider);
    sc::Container* container = &ref.container();
    tk::Views rows;
    auto back = mk<DashboardIconButton>(DashboardGlyphs::chevronLeft(), dashboardL10n(ctx).back(),
                                        tk::Fn<void()>([&ctx] { tk::Navigator::of(ctx)->pop(); }));
    auto title = mk<tk::Text>(dashboardL10n(ctx).proxies(),
                              tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title2, true));
    auto bar = mk<tk::Row>(tk::Views{back, tk::Expanded(title)});
    bar->spacing = 12;
    rows.push_back(bar);
    for (const Group& g : groups.value) {
      if (group && g.name != *group) continue;
      tk::TextStyle head = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote, true);
      head.color = scheme.onSurfaceVariant;
      rows.push_back(mk<tk::Padding>(tk::EdgeInsets::only(4, 12, 0, 0), mk<tk::Text>(g.name, head)));
      // Watched inside the loop, so the page follows the picks of the groups it shows and no
      // others. A group without a pick gives an empty name, which marks no named proxy.
      const QString current = ref.watch(selectedProxyNameProvider(g.name)).value_or(QString());
      for (const Proxy& p : g.all) {
        const bool chosen = p.name == current;
        tk::TextStyle s = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, chosen);
        s.color = chosen ? scheme.primary : scheme.onSurface;
        tk::Views line{tk::Expanded(mk<tk::Text>(p.name, s))};
        if (chosen) {
          auto mark = mk<tessel::GlyphIcon>(DashboardGlyphs::check());
          mark->size = 18;
          mark->color = scheme.primary;
          line.push_back(mark);
        }
        auto block = mk<DashboardBlock>(mk<tk::Row>(line));
        block->radius = 14;
        block->padding = tk::EdgeInsets::symmetric(14, 10);
        block->semanticLabel = p.name;
        // Copies, because `g` and `p` refer into the local `groups`, which is gone by the time of
        // a tap.
        const QString groupName = g.name, proxy = p.name;
        // The tap does not mark the row itself; the mark moves when the watched pick changes.
        block->onTap = tk::Fn<void()>([container, groupName, proxy] {
          container->notifier(proxiesActionProvider)->changeProxyDebounce(groupName, proxy);
        });
        rows.push_back(block);
      }
    }
    auto col = mk<tk::Column>(rows);
    col->spacing = 6;
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;
    // The whole column is the list's single child, so all rows are built at once and not as they
    // scroll into view.
    auto list = tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 16), col)});
    return mk<tk::ColoredBox>(DashboardColors::of(ctx).page, mk<tk::SafeArea>(list));
  }
};

}  // namespace

// The other builders stay empty, and calling an empty std::function throws, so callers must test a
// builder before using it.
DashboardPagesPtr defaultDashboardPages(sc::Ref) {
  auto pages = std::make_shared<DashboardPages>();
  pages->proxies = [](std::optional<QString> group) -> ViewPtr { return mk<ProxyPickerPage>(std::move(group)); };
  return pages;
}

// Null when no container lies above `ctx`; callers test the pointer before they look at its
// builders.
DashboardPagesPtr dashboardPagesOf(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  return c ? c->read(dashboardPagesProvider) : nullptr;
}

void pushDashboardPage(tk::BuildContext& ctx, ViewPtr page) {
  // Accepts a null page, so a builder's result can be passed straight in.
  if (!tk::Navigator::of(ctx) || !page) return;
  (void)tessel::BaseNavigator::push(ctx, page);
}

rt::Future<std::any> showExtendPage(tk::BuildContext& ctx, ViewPtr page) {
  if (!page) {
    // Completed before it is returned, so a caller that awaits the sheet goes on at once.
    rt::Completer<std::any> none;
    none.complete(std::any());
    return none.future();
  }
  // The page is captured by value because the sheet may call its builder after this function has
  // returned.
  return tessel::showExtend(ctx, [page](tk::BuildContext&) { return page; });
}

rt::Future<std::any> showProxiesPage(tk::BuildContext& ctx, std::optional<QString> group) {
  DashboardPagesPtr pages = dashboardPagesOf(ctx);
  ViewPtr page;
  // Only a missing builder is logged. One that returns null leaves `page` null without a message,
  // and both cases end in the completed future below.
  if (!pages || !pages->proxies) commonPrint().log(QStringLiteral("dashboard: the proxies page is not available"), LogLevel::warning);
  else page = pages->proxies(std::move(group));
  // Through the layout's own push: a page opened narrow moves beside the side bar when the window widens.
  if (page) return tessel::BaseNavigator::push(ctx, page);
  rt::Completer<std::any> none;
  none.complete(std::any());
  return none.future();
}

void showCustomProfileSheet(tk::BuildContext& ctx, int64_t profileId) {
  DashboardPagesPtr pages = dashboardPagesOf(ctx);
  if (!pages) return;
  // The fallback opens the general profiles page, so `profileId` has no effect there. With neither
  // builder nothing opens.
  if (!pages->customProfile) {
    if (pages->profiles) pushDashboardPage(ctx, pages->profiles());
    return;
  }
  // A copy of the builder, so the sheet can build again later without holding on to the set it
  // came from.
  auto build = pages->customProfile;
  ui::showNestedSheet(ctx, [build, profileId](tk::BuildContext&) -> ViewPtr { return build(profileId); });
}

}  // namespace ks::views
