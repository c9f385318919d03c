/*
 * Draws the member rows of a record held in a provider, and the page on which more members are
 * picked. One state template serves both hosts; the readRecord, writeRecord and listenRecord
 * specialisations tie it to the group record or to the provider options. Control runs in a circle:
 * a remove, a move or a pick writes a whole new record, the subscription passes its members to
 * handleMembers, and that merges them with the rows on screen and rebuilds. The picker works from
 * a copy of the record taken at opening and writes that copy plus its picks after each tap.
 */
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
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/controls/animated_entries.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/controls/collapsible_section.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/overlays/common_button.h"
#include "verdane/widgets/dialogs.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/surfaces/proxy_decorator.h"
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
#include "verdane/ui/profile_id_provider.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/member_offers.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"

#include <map>
#include <optional>
#include <set>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

namespace {

// The two filter kinds get colours of their own, so an excluding filter stands out in the error
// tint; every other kind falls through to the secondary pair.
std::pair<tk::Color, tk::Color> chipColorsOf(const tessel::ColorScheme& s, MemberKind kind) {
  switch (kind) {
    case MemberKind::filter: return {s.tertiaryContainer, s.onTertiaryContainer};
    case MemberKind::excludeFilter: return {s.errorContainer, s.onErrorContainer};
    default: return {s.secondaryContainer, s.onSecondaryContainer};
  }
}

// What one row displays, worked out before any view is made so that it can be compared with the
// memo. A row without a chip leaves chip empty, and valid starts as true so that kinds without a
// check are not marked.
struct RowLook {
  QString title;
  std::optional<QString> chip = {};
  bool valid = true;
  QString invalidMessage = {};
};

// Watches providers as it goes, so it has to run inside a build. The three maps are passed in
// because they are the same for all rows of that build.
RowLook lookOf(const AppLocalizations& l, tk::WatchRef& ref, int64_t profileId, const Member& m,
               const QMap<QString, QString>& groupTypes, const QMap<QString, QString>& nodeTypes,
               const QMap<QString, QString>& filterLabels) {
  RowLook look;
  switch (m.kind) {
    case MemberKind::allProxies: look = {l.allReferencedProxies(), l.autoInclude()}; break;
    case MemberKind::allProviders: look = {l.allReferencedProxyProviders(), l.autoInclude()}; break;
    // For both filter kinds the member's name is the regex itself. A preset with the same regex
    // lends its label; without one the raw regex is the title.
    case MemberKind::filter: look = {filterLabels.value(m.name, m.name), l.filters()}; break;
    case MemberKind::excludeFilter: look = {filterLabels.value(m.name, m.name), l.excludeFilter()}; break;
    case MemberKind::provider:
      look = {m.name, l.proxyProviders()};
      // The message is filled in whatever the verdict; the row shows it when valid is false.
      look.valid = ref.watch(customProfileProxyProviderIsValidProvider(CustomNameKey{profileId, m.name}));
      look.invalidMessage = l.invalidProxyProvider(m.name);
      break;
    case MemberKind::proxy: {
      look.title = m.name;
      // The order decides when a name occurs twice: a group's type wins over a node's type, and
      // both win over the base targets. A name found in none of them gets no chip.
      if (groupTypes.contains(m.name)) look.chip = groupTypes.value(m.name);
      else if (nodeTypes.contains(m.name)) look.chip = nodeTypes.value(m.name);
      else if (RuleTargets::baseTargetNames().contains(m.name)) look.chip = l.basicStrategy();
      // Without profile data the member counts as valid, so rows do not flash an error before the
      // data is there.
      const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(profileId));
      // A rule target (a base target or a group) or a custom proxy; GLOBAL is no member.
      look.valid = !data || data->ruleTargets.contains(m.name) || data->proxies.contains(m.name);
      look.invalidMessage = l.invalidProxy(m.name);
      break;
    }
  }
  return look;
}

// Declared without a body on purpose of the specialisations below: a further host type needs its
// own readRecord, writeRecord and listenRecord, or the template does not build for it.
template <class Host>
typename Host::Record readRecord(sc::Container& c);
template <>
ProxyGroup readRecord<GroupMembers>(sc::Container& c) { return c.read(proxyGroupProvider); }
template <>
ProxyProviderOptions readRecord<ProviderFilters>(sc::Container& c) { return c.read(proxyProviderOptionsProvider); }

// Replaces the whole record in the provider. Callers therefore read the current record first and
// change just the members in it.
template <class Host>
void writeRecord(sc::Container& c, const typename Host::Record& r);
template <>
void writeRecord<GroupMembers>(sc::Container& c, const ProxyGroup& r) { c.notifier(proxyGroupProvider)->setValue(r); }
template <>
void writeRecord<ProviderFilters>(sc::Container& c, const ProxyProviderOptions& r) {
  c.notifier(proxyProviderOptionsProvider)->setValue(r);
}

// Passes on the new record and drops the previous one, since handleMembers compares with its own
// copy. The listener lives as long as the returned subscription.
template <class Host>
sc::Subscription listenRecord(sc::Container& c, std::function<void(const typename Host::Record&)> fn);
template <>
sc::Subscription listenRecord<GroupMembers>(sc::Container& c, std::function<void(const ProxyGroup&)> fn) {
  return c.listen(proxyGroupProvider, [fn](const auto&, const ProxyGroup& next) { fn(next); });
}
template <>
sc::Subscription listenRecord<ProviderFilters>(sc::Container& c, std::function<void(const ProxyProviderOptions&)> fn) {
  return c.listen(proxyProviderOptionsProvider, [fn](const auto&, const ProxyProviderOptions& next) { fn(next); });
}

// The kind is part of the id because the same name may occur under two kinds: "hk" as a filter and
// "hk" as an excluding filter must be two rows. The widget key, the slide table and the row memo
// all rest on this string.
QString memoIdOf(const Member& m) { return memberKindName(m.kind) + QLatin1Char(':') + m.name; }
tk::KeyPtr keyOf(const Member& m) { return tk::valueKey(memoIdOf(m)); }

// The rows of the members section: the record's members plus those still sliding out. Its state
// owns the slide table and the ticker; the record belongs to the scope's provider.
template <class Host>
class MembersSliverView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Keeps two lists: the members as last seen in the record, and the entries drawn, which may still
// hold members that have left. Writes go to the provider, and the lists follow through the
// subscription.
template <class Host>
class MembersSliverState : public tk::TickerProviderState<MembersSliverView<Host>> {
  using Base = tk::TickerProviderState<MembersSliverView<Host>>;

 public:
  // May be called again whenever an inherited dependency changes; the container check makes the
  // set-up run once. The lists are filled before the subscription starts, so the first change has
  // something to be compared with.
  void didChangeDependencies() override {
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(this->context());
    if (!container_) return;
    members_ = membersOf(readRecord<Host>(*container_));
    entries_ = members_;
    sub_ = std::make_unique<sc::Subscription>(
        listenRecord<Host>(*container_, [this](const typename Host::Record& r) { handleMembers(membersOf(r)); }));
  }
  // The subscription goes first so that no record change reaches a state being torn down. The
  // slide table goes before the base class, which is the ticker provider it was given.
  void dispose() override {
    sub_.reset();
    if (transitions_) transitions_->dispose();
    Base::dispose();
  }
  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  // Made on first use, with this state as its ticker provider. The table reports a key back
  // through handleLeft, which drops the row.
  tessel::EntryTransitions& transitions() {
    if (!transitions_)
      transitions_ = std::make_unique<tessel::EntryTransitions>(this, [this](const tk::KeyPtr& k) { handleLeft(k); });
    return *transitions_;
  }
  // The slide table compares lists of keyed views, so each member is stood in for by an empty box
  // that carries its key. The real rows are made in buildWith.
  static tk::Views keyedViews(const Members& list) {
    tk::Views out;
    for (const Member& m : list) out.push_back(tk::keyed(keyOf(m), mk<tk::SizedBox>(0, 0)));
    return out;
  }
  // Members that left stay among the entries while they slide out; new ones slide in.
  void handleMembers(Members next) {
    // The comparison is with members_, not entries_, which may hold rows still leaving. A record
    // change that leaves the members alone, such as a new group name, stops here and starts no
    // slide.
    if (!this->mounted() || next == members_) return;
    QMap<QString, Member> byKey;
    // The inline string must equal memoIdOf, because the keys that come back from the table are
    // looked up in this map. Both lists go in: the old one supplies members that are leaving, the
    // new one those that arrive.
    for (const Member& m : entries_ + next) byKey.insert(memberKindName(m.kind) + QLatin1Char(':') + m.name, m);
    // With entries A, B, C and a new list A, C, the merged views still include B, now marked as
    // leaving.
    const tk::Views merged =
        transitions().sync(keyedViews(entries_), keyedViews(next), tessel::motionDurationOf(this->context(), tk::ms(300)));
    Members entries;
    // Turns the merged views back into members by the string in their key.
    for (const ViewPtr& v : merged)
      if (const auto* k = dynamic_cast<const tk::ValueKey<QString>*>(v->key.get())) entries.push_back(byKey.value(k->value));
    // Both lists change in one step, so a build does not see new members with old entries. The
    // move out of next comes last because the map and the sync above read it.
    this->setState([&] {
      members_ = std::move(next);
      entries_ = std::move(entries);
    });
  }
  // Runs once a row has slid out. A member that was added again in the meantime is in members_ and
  // must keep its row; otherwise the entry goes and the list gets shorter.
  void handleLeft(const tk::KeyPtr& key) {
    if (!this->mounted()) return;
    for (const Member& m : members_)
      if (tk::keysEqual(keyOf(m), key)) return;  // back meanwhile
    this->setState([&] { entries_.removeIf([&](const Member& m) { return tk::keysEqual(keyOf(m), key); }); });
  }
  bool leaving(const Member& m) { return transitions().isLeaving(keyOf(m)); }
  // A move among the entries: leaving ones neither take nor shift a place.
  void handleReorder(int from, int to) {
    // Refuses an index outside the entries, which includes the add row's, and a row that is
    // already sliding out.
    if (from < 0 || from >= int(entries_.size()) || leaving(entries_[from])) return;
    Members rest = entries_;
    const Member moved = rest.takeAt(from);
    // Turns a place among the rows on screen into a place among the members that stay. With A, B,
    // C, D where B is leaving, moving D to 2 leaves A, B, C; of the first two only A stays, so at
    // is 1 and the record becomes A, D, C.
    int at = 0;
    for (int i = 0; i < std::min(to, int(rest.size())); ++i)
      if (!leaving(rest[i])) ++at;
    Members next;
    for (const Member& m : rest)
      if (!leaving(m)) next.push_back(m);
    next.insert(std::clamp(at, 0, int(next.size())), moved);
    // The entries are not touched here. The new order goes into the record and comes back through
    // handleMembers, and leaving rows are not written.
    const auto r = readRecord<Host>(*container_);
    writeRecord<Host>(*container_, Host::withMembers(r, next));
  }

  // Builds the header, one row for each entry and the add row. Rows whose content is unchanged are
  // taken from rows_ instead of being made again.
  ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    constexpr bool group = std::is_same_v<Host, GroupMembers>;
    const AppLocalizations& l = textsOf(ctx);
    const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(ctx);
    const int64_t profileId = scope ? scope->profileId : 0;
    QMap<QString, QString> groupTypes, nodeTypes, filterLabels;
    // Type chips matter for group members alone. For the filters host this block is compiled out,
    // both maps stay empty and the two providers are not watched here.
    if constexpr (group) {
      if (const auto data = ref.watch(customProfileDataProvider(profileId)))
        for (const ProxyGroup& g : data->proxyGroups) groupTypes.insert(g.name, enumWire(g.type));
      if (const auto proxies = ref.watch(customProxiesProvider).valueOrNone())
        for (const CustomProxy& p : *proxies) nodeTypes.insert(p.name(), p.type());
    }
    // Keyed by regex, since that is what a filter member stores. If two presets share a regex, the
    // later label replaces the earlier.
    for (const Filter& f : ref.watch(appSettingProvider).filters) filterLabels.insert(f.regex, f.label);
    sc::Container* c = &ref.container();
    tk::BuildContext* cc = &ctx;
    tessel::EntryTransitions& table = transitions();
    std::vector<tk::KeyPtr> keys;
    for (const Member& m : entries_) keys.push_back(keyOf(m));
    table.place(keys, 1);  // the add row closes the group
    // One more than the entries, because the add row is an item of the reorderable list too, at
    // index n - 1.
    const int n = int(entries_.size()) + 1;
    const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
    std::vector<ViewPtr> rows;
    const tk::EdgeInsets insets = widgets::pageInsets(ctx);
    // Rows of members that are gone leave the memo.
    std::set<QString> present;
    for (const Member& m : entries_) present.insert(memoIdOf(m));
    for (auto it = rows_.begin(); it != rows_.end();) it = present.count(it->first) ? std::next(it) : rows_.erase(it);
    for (int i = 0; i < int(entries_.size()); ++i) {
      const Member m = entries_[i];
      const tk::KeyPtr key = keys[size_t(i)];
      // Called before the memo is consulted, so the providers a row depends on are watched in
      // every build, also for rows that are then kept.
      const RowLook look = lookOf(l, ref, profileId, m, groupTypes, nodeTypes, filterLabels);
      const auto [chipBg, chipFg] = chipColorsOf(scheme, m.kind);
      // The view is left empty here; it is filled in further down if the row has to be made, and
      // sameAs does not look at it.
      const RowMemo memo{i, table.positionOf(key), look.title, look.chip, look.valid, look.invalidMessage, chipBg, chipFg,
                         insets, table.isLeaving(key), table.animationOf(key), &l, {}};
      // A row is made again only when what it shows changed: a member added elsewhere keeps it.
      if (auto found = rows_.find(memoIdOf(m)); found != rows_.end() && found->second.sameAs(memo)) {
        rows.push_back(found->second.view);
        continue;
      }
      auto title = mk<tk::Text>(look.title);
      title->maxLines = 1;
      title->overflow = tk::TextOverflow::ellipsis;
      // The flexible title gives way and is cut with an ellipsis when space is short, while the
      // chip keeps its width.
      tk::Views titleRow{tk::Flexible(mk<tessel::TooltipText>(title))};
      if (look.chip) {
        titleRow.push_back(mk<tk::SizedBox>(8, -1));
        titleRow.push_back(mk<tessel::TonalChip>(*look.chip, chipBg, chipFg));
      }
      auto head = mk<tk::Row>(titleRow);
      head->mainAxisSize = tk::MainAxisSize::min;
      auto item = mk<tessel::DecorationListItem>(head);
      // Reads the record at the moment of the press, so edits made since this row was built are
      // kept. Removing a member that is already gone changes nothing, and handleMembers then
      // ignores the write, so a second press on a leaving row is harmless.
      item->leading = mk<tessel::EntryButton>(false, l.remove(), [c, m] {
        const auto r = readRecord<Host>(*c);
        Members next = membersOf(r);
        next.removeOne(m);
        writeRecord<Host>(*c, Host::withMembers(r, next));
      });
      tk::Views trailing;
      if (!look.valid) trailing.push_back(widgets::infoMessageButton(look.invalidMessage));
      // The handle carries the row's index, which is why the index belongs to the memo.
      trailing.push_back(mk<tessel::SortHandle>(i));
      auto tr = mk<tk::Row>(trailing);
      tr->mainAxisSize = tk::MainAxisSize::min;
      item->trailing = tr;
      item->error = !look.valid;
      ViewPtr placed = mk<tessel::ItemPositionProvider>(memo.position, item);
      // The slide wraps the padding as well, so the page margins move with the row.
      ViewPtr slid = mk<tessel::EntryTransition>(memo.animation, memo.leaving, mk<tk::Padding>(insets, placed));
      RowMemo made = memo;
      // The key sits on the outermost view because the list tells its children apart there; it is
      // the same key the slide table uses.
      made.view = tk::keyed(key, mk<tessel::ReorderDragStartListener>(i, slid));
      // The view is copied into the rows before the memo is moved into the map on the next line;
      // the other way round would push an emptied pointer.
      rows.push_back(made.view);
      rows_.insert_or_assign(memoIdOf(m), std::move(made));
    }
    tk::TextStyle primary = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
    primary.color = scheme.primary;
    // The template's host type becomes the picker's runtime flag here.
    auto open = [cc] { ui::pushNestedPage(*cc, mk<MemberPickerView>(std::is_same_v<Host, GroupMembers>)); };
    auto addTitle = mk<tk::Text>(group ? l.addNodes() : l.addFilters(), primary);
    auto add = mk<tessel::DecorationListItem>(addTitle);
    add->leading = mk<tessel::EntryButton>(true, l.add(), open);
    add->onTap = open;
    // The add row is the last of the group, or alone once every member has slid out.
    const int staying = int(std::count_if(keys.begin(), keys.end(), [&](const tk::KeyPtr& k) { return !table.isLeaving(k); }));
    rows.push_back(tk::keyed(tk::valueKey(QStringLiteral("add")),
                             mk<tk::Padding>(widgets::pageInsets(ctx), mk<tessel::ItemPositionProvider>(
                                                                           tessel::itemPositionOf(staying, staying + 1), add))));
    auto header = mk<tessel::ListHeader>(group ? l.nodes() : l.filters());
    // The builder holds its own copy of the row pointers, so indices up to n - 1 stay valid for it
    // after this function returns.
    auto list = mk<tk::SliverReorderableList>(
        n, [rows](tk::BuildContext&, int i) { return rows[size_t(i)]; },
        [this, n](int from, int to) {
          // The add row cannot be dragged. Dropping a member below it is allowed: handleReorder
          // limits the target to the number of members, so the member ends up last.
          if (from >= n - 1) return;
          handleReorder(from, to);
        });
    list->proxyDecorator = [](ViewPtr row, int, const tk::Animation& lift) {
      return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
    };
    // Header and list travel as one sliver, so the caller can place the section in any scroll view
    // as a single child.
    return mk<tk::SliverMainAxisGroup>(
        tk::Views{mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(widgets::pageInsets(ctx), header)), list});
  }

  // What a member's row was made from; the row is kept while none of it changes.
  struct RowMemo {
    // Built into the sort handle and the drag listener, so a row that shifts has to be made again
    // even if it looks the same.
    int index;
    tessel::ItemPosition position;
    QString title;
    std::optional<QString> chip;
    bool valid;
    QString invalidMessage;
    tk::Color chipBg, chipFg;
    tk::EdgeInsets insets;
    bool leaving;
    // Belongs to the slide table and is compared by address: a row given another controller must
    // be rebuilt to follow it.
    tk::AnimationController* animation;
    // Compared by address as well, so that another set of texts remakes the rows.
    const AppLocalizations* texts;
    ViewPtr view;
    // Has to cover everything the row is built from, apart from the view itself. A value used in
    // the row but missing here would leave the old row on screen after it changed.
    bool sameAs(const RowMemo& o) const {
      return index == o.index && position == o.position && title == o.title && chip == o.chip && valid == o.valid &&
             invalidMessage == o.invalidMessage && chipBg == o.chipBg && chipFg == o.chipFg && insets == o.insets &&
             leaving == o.leaving && animation == o.animation && texts == o.texts;
    }
  };

  // Not owned. Once set, it also marks the set-up in didChangeDependencies as done.
  sc::Container* container_ = nullptr;
  std::unique_ptr<sc::Subscription> sub_;
  std::unique_ptr<tessel::EntryTransitions> transitions_;
  // members_ mirrors the record; entries_ is what is drawn, namely those members plus the ones
  // still leaving.
  Members members_, entries_;
  std::map<QString, RowMemo> rows_;  // by memoIdOf
};

template <class Host>
std::unique_ptr<tk::StateBase> MembersSliverView<Host>::createState() const {
  return std::make_unique<MembersSliverState<Host>>();
}

// ---- picker ----

class MemberPickerState : public tk::State<MemberPickerView> {
 public:
  // Copies the record once, at opening. Either group_ or options_ is filled, following the view's
  // flag, and the code below dereferences the one that matches the same flag.
  void didChangeDependencies() override {
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (view().group) group_ = container_->read(proxyGroupProvider);
    else options_ = container_->read(proxyProviderOptionsProvider);
    // Shared because the scaffold gets it too, and kept across rebuilds so the search text is not
    // lost. Each change of the text rebuilds the page with a new query.
    search_ = std::make_shared<ui::AppBarSearchState>();
    search_->onSearch = [this](const QString& text) { setState([&] { query_ = SearchQuery(text); }); };
  }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(ctx);
      const int64_t profileId = scope ? scope->profileId : 0;
      MemberOfferInputs in;
      in.presets = ref.watch(appSettingProvider).filters;
      QList<MemberCategory> categories;
      if (view().group) {
        if (const auto proxies = ref.watch(customProxiesProvider).valueOrNone())
          for (const CustomProxy& p : *proxies) in.customProxies.push_back({p.name(), p.type()});
        if (const auto data = ref.watch(customProfileDataProvider(profileId)))
          for (const ProxyGroup& g : data->proxyGroups) in.groups.push_back({g.name, enumWire(g.type)});
        const OrderedSet<QString> names = ref.watch(appProviderNamesProvider(ProviderKind::proxy));
        in.providers = providerSourcesOf(QList<QString>(names.begin(), names.end()), ref.watch(profilesProvider), l);
        // The offers are worked out from the copy taken at opening, so writing a pick to the
        // provider does not alter this input. Picked entries stay listed with a check mark and can
        // be tapped off again.
        categories = memberCategoriesOf(*group_, in, l);
      } else {
        categories = memberCategoriesOf(*options_, in, l);
      }
      // Counted before the search narrows the list, so that typing does not affect whether the
      // search field is offered.
      qsizetype total = 0;
      for (const auto& cat : categories) total += cat.entries.size();
      const QList<MemberCategory> shown = searchMemberCategories(categories, query_);
      std::vector<tessel::CollapsibleGroup> groups;
      for (const auto& cat : shown) groups.push_back({cat.title, cat.title, int(cat.entries.size())});
      // Captures the same filtered categories the group sizes were counted from, so both indices
      // fit them.
      auto list = mk<tessel::SliverCollapsibleGroups>(groups, [this, shown](tk::BuildContext& ctx, int gi, int ei) -> ViewPtr {
        const MemberOffer e = shown[gi].entries[ei];
        // A pick is identified by kind and name; title and subtitle take no part.
        const Member m{e.kind, e.name};
        auto title = mk<tk::Text>(e.title);
        title->maxLines = 1;
        title->overflow = tk::TextOverflow::ellipsis;
        auto item = mk<tessel::DecorationListItem>(mk<tessel::TooltipText>(title));
        if (e.subtitle) {
          // The subtitle of a filter offer is its regex, which has a text widget of its own.
          if (e.kind == MemberKind::filter || e.kind == MemberKind::excludeFilter) {
            item->subtitle = mk<features::FilterRegexText>(*e.subtitle);
          } else {
            auto label = mk<tk::Text>(*e.subtitle);
            label->maxLines = 1;
            label->overflow = tk::TextOverflow::ellipsis;
            item->subtitle = label;
          }
        }
        const bool picked = picks_.contains(m);
        item->selected = picked;
        if (picked) item->trailing = mk<tessel::GlyphIcon>(features::FormGlyphs::check());
        item->onTap = [this, m] { toggle(m); };
        const int n = int(shown[gi].entries.size());
        return mk<tk::Padding>(widgets::pageInsets(ctx), mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(ei, n), item));
      });
      // Sections can be folded while there is no query; during a search they stay open so that
      // matches are in view.
      list->collapsible = query_.isEmpty();
      ViewPtr body;
      // Nothing shown means either no offers at all or no match; the searching flag tells the
      // switcher which of the two it is.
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
      // Ten offers or more bring the search field, nine do not. The query test keeps the field in
      // place if the offers shrink during a search, so the text can still be cleared.
      if (!query_.isEmpty() || total > 9) scaffold->searchState = search_;
      return scaffold;
    });
  }

 private:
  // Each tap writes the opening copy plus the complete set of picks, not a change to the current
  // record. After picking B and C, tapping B again writes the copy with C alone. While the page is
  // open the record must have no other writer, since the next tap would replace its changes.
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

ViewPtr ProxyGroupMembersSliver::build(tk::BuildContext&) const { return mk<MembersSliverView<GroupMembers>>(); }
ViewPtr ProxyProviderFiltersSliver::build(tk::BuildContext&) const { return mk<MembersSliverView<ProviderFilters>>(); }
std::unique_ptr<tk::StateBase> MemberPickerView::createState() const { return std::make_unique<MemberPickerState>(); }

}  // namespace ks::views
