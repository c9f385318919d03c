/*
 * Draws the node selection block from live app state and routes its tap. ProxySelector watches the
 * group names, the subscription and the profiles, reduces them to a few flags and hands these to a
 * ProxySelectorCard. The card picks the sizes and the tap action, then wraps a SelectorBody, which
 * watches the groups and picks itself and asks proxySelectionOf what to name. The main group's
 * name comes from currentGroupsStateProvider but is looked up again in groupsProvider, so a name
 * absent there counts as having no proxies.
 */
#include "verdane/views/dashboard/widgets/proxy_selector.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_view.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/subscription_check.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/widgets/dialogs.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// List order decides, not the closeness of the match: "My Global" before "GLOBAL" returns "My
// Global". An empty list gives no name, which later leaves the block without proxies.
std::optional<QString> mainProxyGroupName(const QStringList& names) {
  if (names.isEmpty()) return std::nullopt;
  for (const QString& n : names) {
    if (n == QLatin1String("GLOBAL") || n.toUpper().contains(QLatin1String("GLOBAL"))) return n;
  }
  return names.first();
}

namespace {
// Returns the first match as a pointer into the caller's list, so it must not outlive that list or
// a change to it.
const Group* findGroup(const QList<Group>& groups, const QString& name) {
  for (const Group& g : groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}
// A stored pick wins over the group's own `now`. Empty strings count as no pick in both places, so
// a returned value is never empty.
std::optional<QString> preferFixedThenNow(const QString& stored, const std::optional<QString>& now) {
  if (!stored.isEmpty()) return stored;
  if (now && !now->isEmpty()) return now;
  return std::nullopt;
}
}  // namespace

// Resolves the pick of one group and follows it one level down. With "Main" picking "Auto" and the
// group "Auto" picking "Tokyo", the result is pick "Auto", display "Tokyo", nested true. If "Auto"
// is no group, pick and display are both "Auto".
ProxySelection proxySelectionOf(const QList<Group>& groups, const OrderedMap<QString, QString>& picks,
                                const std::optional<QString>& groupName, bool hasProxies) {
  if (!hasProxies || !groupName) return {};
  const Group* g = findGroup(groups, *groupName);
  if (!g) return {};
  const QString stored = picks.value(*groupName);
  // A group of a computed type ends the search here: its pick is shown as it is, even when that
  // pick names another group.
  if (GroupTypeExt::isComputedSelected(g->type)) {
    const auto p = preferFixedThenNow(stored, g->now);
    return {p, p, false};
  }
  const QString p = !stored.isEmpty() ? stored : g->now.value_or(QString());
  if (p.isEmpty()) return {};
  const Group* inner = findGroup(groups, p);
  if (!inner) return {p, p, false};
  const auto innerPick = preferFixedThenNow(picks.value(p), inner->now);
  // An inner group without a pick of its own falls back to the outer name, and an inner pick equal
  // to the outer one is not nested, so the text never repeats a name as "Auto - Auto".
  return {p, innerPick.value_or(p), innerPick && *innerPick != p};
}

namespace {

struct PickerMetrics {
  double icon;
  tk::EdgeInsets padding;
  double radius;
};
// Only the compact density has its own numbers; mobile shares those of the standard one.
PickerMetrics pickerMetricsOf(DashboardDensity d) {
  if (d == DashboardDensity::compact) return {24, tk::EdgeInsets::only(12, 8, 10, 8), 16};
  return {26, tk::EdgeInsets::only(14, 10, 12, 10), 20};
}

// Copies the card's fields instead of pointing at the card, so the body does not depend on the
// card's lifetime.
class SelectorBody : public tk::ConsumerView {
 public:
  SelectorBody(const ProxySelectorCard& c, double iconSize)
      : groupName(c.groupName),
        hasProxies(c.hasProxies),
        ready(c.ready),
        checking(c.checking),
        message(c.message),
        iconSize(iconSize) {}
  std::optional<QString> groupName;
  bool hasProxies, ready, checking;
  std::optional<QString> message;
  double iconSize;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const auto gn = groupName;
    const bool hp = hasProxies;
    // The picks are watched on their own and captured by value below, so a changed pick rebuilds
    // the body even when the groups stay the same.
    const OrderedMap<QString, QString> picks = ref.watch(selectedMapProvider);
    const ProxySelection s = ref.watch(sc::select(groupsProvider, [gn, hp, picks](const QList<Group>& groups) {
      return proxySelectionOf(groups, picks, gn, hp);
    }));
    QString text;
    // The order of the cases matters: checking hides everything else, then a ready block names its
    // pick or asks for an update, and only a block that is not ready shows the subscription
    // message.
    if (checking) {
      text = l.loading();
    } else if (hasProxies && ready) {
      // A group can have proxies and still no pick, so this is checked before the display name is
      // used. A nested pick reads "Auto - Tokyo".
      if (!s.pick) text = l.noNodesAvailable();
      else if (s.nested) text = *s.pick + QStringLiteral(" - ") + s.display.value_or(QString());
      else text = s.display.value_or(QString());
    } else if (!hasProxies && ready) {
      text = l.clickToUpdateNodes();
    } else {
      text = message && !message->isEmpty() ? *message : l.invalidSubscription();
    }
    auto globe = mk<tessel::GlyphIcon>(DashboardGlyphs::globe());
    globe->size = iconSize;
    globe->color = scheme.onSurfaceVariant;
    auto caption = mk<tk::Text>(l.nodeSelection(), DashboardText::label(ctx));
    caption->maxLines = 1;
    caption->softWrap = false;
    caption->overflow = tk::TextOverflow::ellipsis;
    tk::TextStyle ts = DashboardText::mobileCardTitle(ctx);
    ts.color = ready && !checking ? scheme.onSurface : scheme.onSurfaceVariant;
    auto label = mk<tessel::EmojiText>(text);
    label->style = ts;
    label->maxLines = 1;
    label->overflow = tk::TextOverflow::ellipsis;
    auto col = mk<tk::Column>(tk::Views{caption, label});
    col->spacing = 2;
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = tk::MainAxisSize::min;
    auto chevron = mk<tessel::GlyphIcon>(DashboardGlyphs::chevronRight());
    chevron->size = 18;
    chevron->color = scheme.onSurfaceVariant;
    auto row = mk<tk::Row>(tk::Views{globe, tk::Expanded(col), chevron});
    row->spacing = 12;
    return row;
  }
};

}  // namespace

ViewPtr ProxySelectorCard::build(tk::BuildContext& ctx) const {
  const PickerMetrics m = pickerMetricsOf(DashboardDensityScope::of(ctx));
  auto block = mk<DashboardBlock>(mk<SelectorBody>(*this, m.icon));
  block->radius = m.radius;
  block->padding = m.padding;
  block->semanticLabel = dashboardL10n(ctx).nodeSelection();
  // Checking counts like ready here, so a tap during the check opens the proxies page instead of
  // reporting an error that is not known yet.
  block->onTap = ready || checking ? onOpen : onAlert;
  return block;
}

ViewPtr ProxySelector::build(tk::BuildContext&) const {
  return mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    // Only the names are selected, so the block need not follow other changes inside the groups.
    const QStringList names = ref.watch(sc::select(currentGroupsStateProvider, [](const GroupsState& s) {
      QStringList n;
      for (const Group& g : s.value) n.append(g.name);
      return n;
    }));
    const SubscriptionStatus status = ref.watch(subscriptionStatusProvider);
    const bool hasSubscriptionProfile = ref.watch(sc::select(profilesProvider, [](const QList<Profile>& ps) {
      for (const Profile& p : ps) {
        if (p.id == 999999 && !p.url.isEmpty()) return true;
      }
      return false;
    }));
    // One of the three is enough. With no group but an active subscription the block is ready
    // without proxies, and its text asks to update the nodes.
    const bool ready = !names.isEmpty() || status.active || hasSubscriptionProfile;
    const bool pending = ref.watch(subscriptionCheckPendingProvider);
    const std::optional<QString> group = mainProxyGroupName(names);
    bool hasProxies = false;
    // Without a group name there is nothing to look up, and hasProxies stays false.
    if (group) {
      const QString g = *group;
      hasProxies = ref.watch(sc::select(groupsProvider, [g](const QList<Group>& groups) {
        const Group* found = findGroup(groups, g);
        return found && !found->all.isEmpty();
      }));
    }
    sc::Container* c = &ref.container();
    tk::BuildContext* where = &ctx;
    auto card = mk<ProxySelectorCard>();
    card->groupName = group;
    card->hasProxies = hasProxies;
    card->ready = ready;
    // No failure text while the first answer is still due; a ready block already knows its text.
    card->checking = pending && !ready && !status.message;
    card->message = status.message;
    card->onOpen = tk::Fn<void()>([where] { (void)showProxiesPage(*where); });
    // The message and the config are read at the moment of the tap, so the banner tells the
    // current state and not the one the card was built with.
    card->onAlert = tk::Fn<void()>([c, where] {
      const AppLocalizations& l = dashboardL10n(*where);
      const std::optional<QString> m = c->read(subscriptionStatusProvider).message;
      const QString text = m && !m->isEmpty() ? *m : l.planError();
      const std::optional<RemoteConfig> config = c->read(remoteConfigProvider);
      // A config that has not arrived counts as store enabled; only an explicit 0 turns the link
      // to the plans page off.
      const bool store = !config || config->store != 0;
      AppDialogs* dialogs = c->read(appDialogsProvider);
      // Only widgets::Dialogs takes a tap action. Another implementation gets the same banner
      // without it, and a null one shows nothing.
      if (auto* d = dynamic_cast<widgets::Dialogs*>(dialogs)) {
        std::function<void()> onTap;
        if (store) onTap = [c] { c->notifier(navigationActionProvider)->toPage(PageLabel::plans); };
        d->showBanner(text, BannerLevel::error, onTap);
      } else if (dialogs) {
        dialogs->showBanner(text, BannerLevel::error);
      }
    });
    return card;
  });
}

}  // namespace ks::views
