#include "verdane/views/profiles/custom/members_sliver.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/controls/collapsible_section.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/proxy_decorator.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/form/filter_expressions.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/profile_id_scope.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/member_offers.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

namespace {

const AppLocalizations& textsOf(tk::BuildContext& ctx) { return widgets::AppContextExtension::appLocalizations(ctx); }

std::pair<tk::Color, tk::Color> chipColorsOf(const tessel::ColorScheme& s, MemberKind kind) {
  switch (kind) {
    case MemberKind::filter: return {s.tertiaryContainer, s.onTertiaryContainer};
    case MemberKind::excludeFilter: return {s.errorContainer, s.onErrorContainer};
    default: return {s.secondaryContainer, s.onSecondaryContainer};
  }
}

struct RowLook {
  QString title;
  std::optional<QString> chip;
  bool valid = true;
  QString invalidMessage;
};

RowLook lookOf(const AppLocalizations& l, tk::WatchRef& ref, int64_t profileId, const Member& m,
               const QMap<QString, QString>& groupTypes, const QMap<QString, QString>& nodeTypes,
               const QMap<QString, QString>& filterLabels) {
  RowLook look;
  switch (m.kind) {
    case MemberKind::allProxies: look = {l.allReferencedProxies(), l.autoInclude()}; break;
    case MemberKind::allProviders: look = {l.allReferencedProxyProviders(), l.autoInclude()}; break;
    case MemberKind::filter: look = {filterLabels.value(m.name, m.name), l.filters()}; break;
    case MemberKind::excludeFilter: look = {filterLabels.value(m.name, m.name), l.excludeFilter()}; break;
    case MemberKind::provider:
      look = {m.name, l.proxyProviders()};
      look.valid = ref.watch(customProfileProxyProviderIsValidProvider(CustomNameKey{profileId, m.name}));
      look.invalidMessage = l.invalidProxyProvider(m.name);
      break;
    case MemberKind::proxy: {
      look.title = m.name;
      if (groupTypes.contains(m.name)) look.chip = groupTypes.value(m.name);
      else if (nodeTypes.contains(m.name)) look.chip = nodeTypes.value(m.name);
      else if (RuleTargets::baseTargetNames().contains(m.name)) look.chip = l.basicStrategy();
      const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(profileId));
      look.valid = !data || data->isRuleTarget(m.name) || data->proxies.contains(m.name) ||
                   RuleTargets::baseTargetNames().contains(m.name);
      look.invalidMessage = l.invalidProxy(m.name);
      break;
    }
  }
  return look;
}

template <class Host>
typename Host::Record readRecord(sc::Container& c);
template <>
ProxyGroup readRecord<GroupMembers>(sc::Container& c) { return c.read(proxyGroupProvider); }
template <>
ProxyProviderOptions readRecord<ProviderFilters>(sc::Container& c) { return c.read(proxyProviderOptionsProvider); }

template <class Host>
void writeRecord(sc::Container& c, const typename Host::Record& r);
template <>
void writeRecord<GroupMembers>(sc::Container& c, const ProxyGroup& r) { c.notifier(proxyGroupProvider)->setValue(r); }
template <>
void writeRecord<ProviderFilters>(sc::Container& c, const ProxyProviderOptions& r) {
  c.notifier(proxyProviderOptionsProvider)->setValue(r);
}

template <class Host>
typename Host::Record watchRecord(tk::WatchRef& ref);
template <>
ProxyGroup watchRecord<GroupMembers>(tk::WatchRef& ref) { return ref.watch(proxyGroupProvider); }
template <>
ProxyProviderOptions watchRecord<ProviderFilters>(tk::WatchRef& ref) { return ref.watch(proxyProviderOptionsProvider); }

template <class Host>
ViewPtr membersSliver(tk::BuildContext&) {
  constexpr bool group = std::is_same_v<Host, GroupMembers>;
  return mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const ui::ProfileIdScope* scope = ui::ProfileIdScope::of(ctx);
    const int64_t profileId = scope ? scope->profileId : 0;
    const auto record = watchRecord<Host>(ref);
    const Members members = membersOf(record);
    QMap<QString, QString> groupTypes, nodeTypes, filterLabels;
    if constexpr (group) {
      if (const auto data = ref.watch(customProfileDataProvider(profileId)))
        for (const ProxyGroup& g : data->proxyGroups) groupTypes.insert(g.name, enumWire(g.type));
      if (const auto proxies = ref.watch(customProxiesProvider).valueOrNone())
        for (const CustomProxy& p : *proxies) nodeTypes.insert(p.name(), p.type());
    }
    for (const Filter& f : ref.watch(appSettingProvider).filters) filterLabels.insert(f.regex, f.label);
    sc::Container* c = &ref.container();
    tk::BuildContext* cc = &ctx;
    const int n = int(members.size()) + 1;
    const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
    std::vector<ViewPtr> rows;
    for (int i = 0; i < int(members.size()); ++i) {
      const Member m = members[i];
      const RowLook look = lookOf(l, ref, profileId, m, groupTypes, nodeTypes, filterLabels);
      auto title = mk<tk::Text>(look.title);
      title->maxLines = 1;
      title->overflow = tk::TextOverflow::ellipsis;
      tk::Views titleRow{tk::Flexible(title)};
      if (look.chip) {
        const auto [bg, fg] = chipColorsOf(scheme, m.kind);
        titleRow.push_back(mk<tk::SizedBox>(8, -1));
        titleRow.push_back(mk<tessel::TonalChip>(*look.chip, bg, fg));
      }
      auto head = mk<tk::Row>(titleRow);
      head->mainAxisSize = tk::MainAxisSize::min;
      auto item = mk<tessel::DecorationListItem>(head);
      item->leading = mk<tessel::EntryButton>(false, l.delete_(), [c, m] {
        const auto r = readRecord<Host>(*c);
        Members next = membersOf(r);
        next.removeOne(m);
        writeRecord<Host>(*c, Host::withMembers(r, next));
      });
      tk::Views trailing;
      if (!look.valid) trailing.push_back(mk<tessel::InfoMessageButton>(look.invalidMessage, l.tip()));
      trailing.push_back(mk<tessel::SortHandle>(i));
      auto tr = mk<tk::Row>(trailing);
      tr->mainAxisSize = tk::MainAxisSize::min;
      item->trailing = tr;
      item->error = !look.valid;
      ViewPtr placed = mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(i, n), item);
      rows.push_back(tk::keyed(tk::valueKey(memberKindName(m.kind) + QLatin1Char(':') + m.name),
                               mk<tessel::ReorderDragStartListener>(i, mk<tk::Padding>(widgets::pageInsets(ctx), placed))));
    }
    tk::TextStyle primary = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
    primary.color = scheme.primary;
    auto open = [cc] { ui::pushNestedPage(*cc, mk<MemberPickerView>(std::is_same_v<Host, GroupMembers>)); };
    auto addTitle = mk<tk::Text>(group ? l.addNodes() : l.addFilters(), primary);
    auto add = mk<tessel::DecorationListItem>(addTitle);
    add->leading = mk<tessel::EntryButton>(true, group ? l.addNodes() : l.addFilters(), open);
    add->onTap = open;
    rows.push_back(tk::keyed(tk::valueKey(QStringLiteral("add")),
                             mk<tk::Padding>(widgets::pageInsets(ctx),
                                             mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(n - 1, n), add))));
    auto header = mk<tessel::ListHeader>(group ? l.nodes() : l.filters());
    auto list = mk<tk::SliverReorderableList>(
        n, [rows](tk::BuildContext&, int i) { return rows[size_t(i)]; },
        [c, n](int from, int to) {
          if (from >= n - 1) return;
          const auto r = readRecord<Host>(*c);
          Members next = membersOf(r);
          const Member moved = next.takeAt(from);
          next.insert(std::clamp(to, 0, int(next.size())), moved);
          writeRecord<Host>(*c, Host::withMembers(r, next));
        });
    list->proxyDecorator = [](ViewPtr row, int, const tk::Animation& lift) {
      return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
    };
    return mk<tk::SliverMainAxisGroup>(
        tk::Views{mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(widgets::pageInsets(ctx), header)), list});
  });
}

// ---- picker ----

class PickerState : public tk::State<MemberPickerView> {
 public:
  void didChangeDependencies() override {
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (view().group) group_ = container_->read(proxyGroupProvider);
    else options_ = container_->read(proxyProviderOptionsProvider);
    search_ = std::make_shared<ui::AppBarSearchState>();
    search_->onSearch = [this](const QString& text) { setState([&] { query_ = SearchQuery(text); }); };
  }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const ui::ProfileIdScope* scope = ui::ProfileIdScope::of(ctx);
      const int64_t profileId = scope ? scope->profileId : 0;
      MemberOfferInputs in;
      in.presets = ref.watch(appSettingProvider).filters;
      QList<MemberCategory> categories;
      if (view().group) {
        if (const auto proxies = ref.watch(customProxiesProvider).valueOrNone())
          for (const CustomProxy& p : *proxies) in.customProxies.push_back({p.name(), p.type()});
        if (const auto data = ref.watch(customProfileDataProvider(profileId)))
          for (const ProxyGroup& g : data->proxyGroups) in.groups.push_back({g.name, enumWire(g.type)});
        QMap<QString, ProfileType> byLabel;
        for (const Profile& p : ref.watch(profilesProvider))
          if (p.type != ProfileType::custom) byLabel.insert(p.label.trimmed().isEmpty() ? p.defaultLabel() : p.label, p.type);
        for (const QString& name : ref.watch(appProviderNamesProvider(ProviderKind::proxy))) {
          std::optional<QString> source;
          if (byLabel.contains(name)) source = byLabel.value(name) == ProfileType::url ? l.url() : l.file();
          in.providers.push_back({name, source});
        }
        categories = memberCategoriesOf(*group_, in, l);
      } else {
        categories = memberCategoriesOf(*options_, in, l);
      }
      qsizetype total = 0;
      for (const auto& cat : categories) total += cat.entries.size();
      const QList<MemberCategory> shown = searchMemberCategories(categories, query_);
      std::vector<tessel::CollapsibleGroup> groups;
      for (const auto& cat : shown) groups.push_back({cat.title, cat.title, int(cat.entries.size())});
      auto list = mk<tessel::SliverCollapsibleGroups>(groups, [this, shown](tk::BuildContext& ctx, int gi, int ei) -> ViewPtr {
        const MemberOffer e = shown[gi].entries[ei];
        const Member m{e.kind, e.name};
        auto title = mk<tk::Text>(e.title);
        title->maxLines = 1;
        title->overflow = tk::TextOverflow::ellipsis;
        auto item = mk<tessel::DecorationListItem>(title);
        if (e.subtitle) {
          if (e.kind == MemberKind::filter || e.kind == MemberKind::excludeFilter)
            item->subtitle = mk<features::FilterRegexText>(*e.subtitle);
          else
            item->subtitle = mk<tk::Text>(*e.subtitle);
        }
        const bool picked = picks_.contains(m);
        item->selected = picked;
        if (picked) item->trailing = mk<tessel::GlyphIcon>(features::FormGlyphs::check());
        item->onTap = [this, m] { toggle(m); };
        const int n = int(shown[gi].entries.size());
        return mk<tk::Padding>(widgets::pageInsets(ctx), mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(ei, n), item));
      });
      list->collapsible = query_.isEmpty();
      ViewPtr body;
      if (shown.isEmpty()) {
        auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::data));
        empty->label = l.noData();
        auto switcher = mk<tessel::NullStatusSwitcher>(mk<tk::SizedBox>(-1, -1));
        switcher->empty = true;
        switcher->searching = !query_.isEmpty();
        switcher->emptyStatus = empty;
        body = switcher;
      } else {
        body = mk<tk::CustomScrollView>(tk::Views{mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::contentTopPadding(ctx))), list,
                                                  mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 20))});
      }
      auto scaffold = mk<ui::Scaffold>(body);
      scaffold->title = view().group ? l.addNodes() : l.addFilters();
      if (!query_.isEmpty() || total > 9) scaffold->searchState = search_;
      return scaffold;
    });
  }

 private:
  void toggle(const Member& m) {
    setState([&] { picks_ = toggledPick(picks_, m); });
    if (view().group) container_->notifier(proxyGroupProvider)->setValue(withPicks(*group_, picks_));
    else container_->notifier(proxyProviderOptionsProvider)->setValue(withPicks(*options_, picks_));
  }

  sc::Container* container_ = nullptr;
  std::optional<ProxyGroup> group_;
  std::optional<ProxyProviderOptions> options_;
  QList<Member> picks_;
  SearchQuery query_{QString()};
  std::shared_ptr<ui::AppBarSearchState> search_;
};

}  // namespace

ViewPtr ProxyGroupMembersSliver::build(tk::BuildContext& ctx) const { return membersSliver<GroupMembers>(ctx); }
ViewPtr ProxyProviderFiltersSliver::build(tk::BuildContext& ctx) const { return membersSliver<ProviderFilters>(ctx); }
std::unique_ptr<tk::StateBase> MemberPickerView::createState() const { return std::make_unique<PickerState>(); }

}  // namespace ks::views
