/*
 * Lists the custom proxies a profile names and lets a tap choose what each one dials through. The
 * page watches the proxies, the profile data, the dialer map and the issues; a tap starts
 * selectDialer, which shows a nested sheet built by dialerSheetOf and waits for its result. The
 * result is written to the dialer provider, and the page follows because it watches that provider.
 * Throughout the sheet an empty string stands for "None", while closing it without a choice yields
 * no string at all.
 */
#include "verdane/views/profiles/custom/proxy_dialers_view.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/theme/context.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/custom_graph.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_pieces.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"

#include <any>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// The sheet's choices for one proxy, from what the profile holds now.
features::SelectionSheet<QString> dialerSheetOf(const AppLocalizations& l, tk::WatchRef& ref, int64_t profileId, const CustomProxy& proxy) {
  // Without profile data there are no groups, and the check in the proxy loop leaves the local
  // list empty as well, so the sheet offers nothing but "None".
  const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(profileId));
  const QList<ProxyGroup> groups = data ? data->proxyGroups : QList<ProxyGroup>{};
  const OrderedMap<QString, QString> dialers = data ? data->dialers : OrderedMap<QString, QString>{};
  // Called with a candidate's name, it gives the loops that would arise if this proxy dialled
  // through it. If A already dials through B, then B through A would close a circle, so A is not
  // offered for B.
  const DialerLoopsOf loops = dialerLoopsOf(groups, dialers, proxy.name());
  std::vector<QString> local, groupNames;
  // One map for both sections: groups are entered after proxies, so on a shared name the group's
  // type is shown for both.
  QMap<QString, QString> subtitles;
  if (const auto proxies = ref.watch(customProxiesProvider).valueOrNone())
    for (const CustomProxy& p : *proxies)
      if (data && data->namedProxies().contains(p.name()) && loops(p.name()).isEmpty()) {
        local.push_back(p.name());
        subtitles.insert(p.name(), p.type());
      }
  for (const ProxyGroup& g : groups)
    if (loops(g.name).isEmpty()) {
      groupNames.push_back(g.name);
      subtitles.insert(g.name, enumName(g.type));
    }
  features::SelectionSheet<QString> sheet;
  sheet.title = l.dialerProxy();
  // Takes the map by copy, as the sheet calls it after this function has returned.
  auto describe = [subtitles](tk::BuildContext&, const QString& n) -> std::optional<QString> {
    if (subtitles.contains(n)) return subtitles.value(n);
    return std::nullopt;
  };
  // The first section has no heading and a single item, the empty string, which itemLabel turns
  // into "None".
  sheet.sections = {{std::nullopt, {QString()}, {}}, {l.localProxies(), local, describe}, {l.proxyGroup(), groupNames, describe}};
  const QString none = l.none();
  sheet.itemLabel = [none](const QString& s) { return s.isEmpty() ? none : s; };
  const int64_t proxyId = proxy.id;
  // Watches the map itself, so the mark follows a binding that changes while the sheet is open. No
  // binding, or a map not loaded yet, selects "None".
  sheet.selectedOf = [profileId, proxyId](tk::WatchRef& ref) -> std::optional<QString> {
    const auto map = ref.watch(proxyDialersProvider(profileId)).valueOrNone();
    if (map && map->contains(proxyId)) return map->value(proxyId);
    return QString();
  };
  return sheet;
}

// A coroutine that outlives the tap, so the proxy is taken by value. The build context is used
// before the wait; after it, just the container, the profile id and the proxy are needed.
QCoro::Task<void> selectDialer(tk::BuildContext& ctx, sc::Container* c, int64_t profileId, CustomProxy proxy) {
  const AppLocalizations* l = &textsOf(ctx);
  // Holds the sheet's own context, which does not exist yet when close is made. The sheet's
  // builder fills it in and close empties it.
  auto at = std::make_shared<tk::BuildContext*>(nullptr);
  auto close = [at](const QString& item) {
    // After the first choice the slot is null, so a second tap during the closing does not pop the
    // page beneath.
    if (!*at) return;
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(**at)) nav->pop(std::any(item));
    *at = nullptr;
  };
  // The sheet follows the profile's data, the custom proxies and the dialer map while it is open.
  auto opening = ui::showNestedSheet(ctx, [at, close, l, profileId, proxy](tk::BuildContext& sc) -> ViewPtr {
    *at = &sc;
    return mk<tk::Consumer>([close, l, profileId, proxy](tk::BuildContext&, tk::WatchRef& ref) -> ViewPtr {
      features::SelectionSheet<QString> sheet = dialerSheetOf(*l, ref, profileId, proxy);
      sheet.onSelected = close;
      return sheet.view();
    });
  });
  const std::any picked = co_await std::move(opening);
  // The pointer form of the cast gives null when the sheet was closed without a choice, and the
  // binding then stays as it is.
  const QString* v = std::any_cast<QString>(&picked);
  if (!v) co_return;
  // An empty string leaves target unset, which clears the binding; any other string is the name to
  // dial through.
  std::optional<QString> target;
  if (!v->isEmpty()) target = *v;
  c->notifier(proxyDialersProvider(profileId))->set(proxy.id, target);
}

}  // namespace

ViewPtr CustomProxyDialersView::build(tk::BuildContext&) const {
  const int64_t id = profileId;
  return mk<tk::Consumer>([id](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const auto proxies = ref.watch(customProxiesProvider).valueOrNone();
    const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(id));
    const auto dialers = ref.watch(proxyDialersProvider(id)).valueOrNone();
    const CustomProfileIssues issues = ref.watch(customProfileIssuesProvider(id));
    QList<CustomProxy> rows;
    // Rows need both sources: a proxy appears once the profile data names it, and until both are
    // loaded the list stays empty.
    if (proxies && data)
      for (const CustomProxy& p : *proxies)
        if (data->namedProxies().contains(p.name())) rows << p;
    sc::Container* c = &ref.container();
    tk::BuildContext* cc = &ctx;
    tk::Views items;
    for (int i = 0; i < int(rows.size()); ++i) {
      const CustomProxy p = rows[i];
      auto title = mk<tk::Text>(p.name());
      title->maxLines = 1;
      title->overflow = tk::TextOverflow::ellipsis;
      auto item = mk<tessel::DecorationListItem>(mk<tessel::TooltipText>(title));
      if (dialers && dialers->contains(p.id)) item->subtitle = mk<tk::Text>(dialers->value(p.id));
      // Issues are looked up by the proxy's id; a proxy without any gets an empty list, hence no
      // button and no error mark.
      const QList<CustomIssue> own = issues.dialers.value(p.id);
      if (!own.isEmpty()) item->trailing = issueButton(ctx, own);
      item->error = !own.isEmpty();
      // The tap does not wait for the coroutine; it is spawned and writes its result when the
      // sheet closes.
      item->onTap = [cc, c, id, p] { rt::spawn(selectDialer(*cc, c, id, p), QStringLiteral("select dialer")); };
      items.push_back(tk::keyed(tk::valueKey(p.id), item));
    }
    auto list = tk::ListView::children(tk::Views{mk<tk::SizedBox>(-1, tessel::BuildContextExtension::contentTopPadding(ctx)),
                                                 mk<tk::Padding>(widgets::pageInsets(ctx), widgets::generateSection(items))});
    auto switcher = mk<tessel::NullStatusSwitcher>(list);
    // Before the data arrives the rows are empty too, so this flag is what separates waiting from
    // a profile that uses no custom proxies.
    switcher->loading = !proxies || !data;
    switcher->empty = rows.isEmpty();
    auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::data));
    empty->label = l.appProxiesEmpty();
    switcher->emptyStatus = empty;
    auto scaffold = mk<ui::Scaffold>(switcher);
    scaffold->title = l.dialerProxy();
    return scaffold;
  });
}

}  // namespace ks::views
