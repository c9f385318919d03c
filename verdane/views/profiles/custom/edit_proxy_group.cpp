/*
 * Builds the edit page for one proxy group and stores the result in its profile. The edited group
 * lives in `proxyGroupProvider`: inputs write to it, rows watch their own part of it, and two
 * checks (group issues, filter expressions) rerun as it changes. Their findings feed the banner,
 * the invalid marks and, on saving, the decision to refuse. Saving judges the group afresh instead
 * of relying on what is shown, then puts it into the profile's group list and leaves the sheet.
 * Sheets, checks and saves are coroutines that can outlast the page, so they test a shared alive
 * flag after waiting before they touch it.
 */
#include "verdane/views/profiles/custom/edit_proxy_group.h"

#include "platform/base/errors.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "tessel_ui/controls/animated_entries.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/storage/ids.h"
#include "verdane/core/controller.h"
#include "verdane/features/form/custom_issues.h"
#include "verdane/features/form/filter_expressions.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/features/editor/relaxed_yaml.h"
#include "verdane/features/form/pick_in_sheet.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/checks_group_issues.h"
#include "verdane/core/core_provider.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_pieces.h"
#include "verdane/views/profiles/custom/group_options.h"
#include "verdane/views/profiles/custom/icon_picker.h"
#include "verdane/views/profiles/custom/members_sliver.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/disclosure_indicator.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/target_icon.h"

#include <map>
#include <any>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

// The issues that stop a save. Others, such as CoreRejectedIssue, are shown but let the group be
// stored. Filter errors are not listed here either: saveGroup adds them itself from its own filter
// check.
bool blocksGroupSave(const CustomIssue& issue) {
  return std::holds_alternative<DialerLoopIssue>(issue) || std::holds_alternative<InvalidEmptyFallbackIssue>(issue) ||
         std::holds_alternative<GroupLoopIssue>(issue) || std::holds_alternative<NoProxySourceIssue>(issue) ||
         std::holds_alternative<DuplicateNameIssue>(issue) || std::holds_alternative<ReservedNameIssue>(issue) ||
         std::holds_alternative<EmptyNameIssue>(issue);
}

// Holds back complaints about what the user has not had a chance to fill in. A new group with no
// name and no proxies opens without those two issues; the first save attempt sets `submitted` and
// they appear. An existing group shows the full list from the start.
QList<CustomIssue> shownGroupIssues(const QList<CustomIssue>& issues, bool isNew, bool submitted) {
  if (!isNew || submitted) return issues;
  QList<CustomIssue> out;
  for (const CustomIssue& i : issues)
    if (!std::holds_alternative<NoProxySourceIssue>(i) && !std::holds_alternative<CoreRejectedIssue>(i) &&
        !std::holds_alternative<EmptyNameIssue>(i))
      out << i;
  return out;
}

namespace {

// The keys are positions in the list filtersOf returns: 0 is the filter, 1 the exclude filter. An
// error map {1: "bad"} thus gives one issue, labelled as the exclude filter. Changing the order
// there means changing it here.
QList<CustomIssue> filterIssuesOf(const AppLocalizations& l, const QMap<int64_t, QString>& errors) {
  QList<CustomIssue> out;
  if (errors.contains(0)) out << InvalidFilterIssue{l.filter(), errors.value(0)};
  if (errors.contains(1)) out << InvalidFilterIssue{l.excludeFilter(), errors.value(1)};
  return out;
}

// The core that judges filters; none where the container has no core (the verdict is then
// unknown and blocks nothing).
core::CoreController* coreOf(sc::Container& c) {
  try {
    return c.read(core::coreHandlerProvider);
  } catch (const StateError&) {
    return nullptr;
  }
}

// Holds two entries in a fixed order, which lets callers index 0 and 1 without a size check. An
// unset filter becomes an empty string, so going from unset to empty does not count as a change.
QList<QString> filtersOf(const ProxyGroup& g) { return {g.filter.value_or(QString()), g.excludeFilter.value_or(QString())}; }

// The part of the group an option's row shows: its field alone.
ProxyGroup optionPart(const ProxyGroup& g, GroupOption o) {
  // Starts from a default group and copies one field, so two results are equal exactly when that
  // field is. Editing the URL leaves the interval's part equal, and the interval row is not
  // rebuilt. An option without a case here would give equal parts for every value, and its row
  // would miss its changes.
  ProxyGroup p;
  switch (o) {
    case GroupOption::emptyFallback: p.emptyFallback = g.emptyFallback; break;
    case GroupOption::url: p.url = g.url; break;
    case GroupOption::interval: p.interval = g.interval; break;
    case GroupOption::timeout: p.timeout = g.timeout; break;
    case GroupOption::maxFailedTimes: p.maxFailedTimes = g.maxFailedTimes; break;
    case GroupOption::lazy: p.lazy = g.lazy; break;
    case GroupOption::expectedStatus: p.expectedStatus = g.expectedStatus; break;
    case GroupOption::tolerance: p.tolerance = g.tolerance; break;
    case GroupOption::defaultSelected: p.defaultSelected = g.defaultSelected; break;
    case GroupOption::strategy: p.strategy = g.strategy; break;
    case GroupOption::hashKey: p.hashKey = g.hashKey; break;
    case GroupOption::hidden: p.hidden = g.hidden; break;
    case GroupOption::disableUDP: p.disableUDP = g.disableUDP; break;
  }
  return p;
}

// A view rebuilt only when `field` of the edited group changes; `build` gets the field's value.
template <class F, class B>
ViewPtr onGroupField(F field, B build) {
  // `field` is applied to the group on each change and its result compared with the last one, so
  // it must return a value with a meaningful equality. Both callables are copied into the view,
  // because it builds after this function has returned.
  return mk<tk::Consumer>([field, build](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    return build(ctx, ref.watch(sc::select(proxyGroupProvider, field)));
  });
}

// Holds what the group itself cannot tell: which option rows are open, what the checks last found,
// and how far a save has got. The group's values stay in the provider, apart from the name's text,
// which the controller mirrors.
class EditorState : public tk::State<EditProxyGroupView> {
 public:
  // May run again when an inherited dependency changes; the guard on `container_` makes the setup
  // happen once. Without it a second run would add duplicate subscriptions and reset the name text
  // and the open rows.
  void didChangeDependencies() override {
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (const ui::ProfileIdProvider* s = ui::ProfileIdProvider::of(context())) profileId_ = s->profileId;
    const ProxyGroup g = container_->read(proxyGroupProvider);
    // An id of -1 marks a group that has not been stored yet; saveGroup gives it a real one. The
    // answer is taken once, at opening, and decides the title, the delete row and which issues are
    // held back.
    isNew_ = g.id == -1;
    shown_ = groupOptionsShownIn(g);
    name_.setText(g.name);
    // The check reports later, possibly after disposal, so the callback carries its own copy of
    // the flag and tests it before using `this`.
    issueCheck_ = std::make_unique<ProxyGroupIssueCheck>([this, alive = alive_](QList<CustomIssue> list) {
      if (*alive) handleGroupIssues(std::move(list));
    });
    // Must be set before the listener below is added and before the first scheduleFilterCheck:
    // both read its two entries.
    filters_ = filtersOf(g);
    auto alive = alive_;
    features::NestedFormSheet::bindSave(context(), [this, alive]() -> QCoro::Task<void> {
      if (!*alive) co_return;
      auto saving = handleSave();
      co_await std::move(saving);
    });
    // Any edit reruns the group check, but the filter check is rescheduled only when a filter text
    // differs. Typing a name therefore does not keep pushing back a pending filter check.
    subs_.push_back(container_->listen(proxyGroupProvider, [this](const auto&, const ProxyGroup& next) {
      if (filtersOf(next) != filters_) {
        filters_ = filtersOf(next);
        scheduleFilterCheck();
      }
      checkGroup();
    }));
    // Issues depend on the rest of the profile too, for example on a name another group already
    // uses, so a change in the profile's data, including its first load, calls for a new check.
    subs_.push_back(container_->listen(customProfileDataProvider(profileId_), [this](const auto&, const auto&) { checkGroup(); }));
    scheduleFilterCheck();
    checkGroup();
  }

  // Clearing the flag first turns pending callbacks and suspended coroutines into no-ops: they
  // share ownership of the bool, so they can still read it once this state is gone. The issue
  // check is null if the setup never ran.
  void dispose() override {
    *alive_ = false;
    subs_.clear();
    timer_.cancel();
    if (issueCheck_) issueCheck_->cancel();
  }

  ViewPtr build(tk::BuildContext& ctx) override { return page(ctx); }

 private:
  // Reads the current group, lets `edit` change a copy and writes that back. Since the read
  // happens at the time of the edit, a sheet that has been open for a while changes its own field
  // and keeps what was edited elsewhere meanwhile.
  void update(const std::function<ProxyGroup(ProxyGroup)>& edit) {
    container_->notifier(proxyGroupProvider)->setValue(edit(container_->read(proxyGroupProvider)));
  }

  // Without profile data there is nothing to check against: a running check is cancelled so that
  // it cannot report late, and the shown issues are emptied.
  void checkGroup() {
    const std::optional<CustomProfileData> data = container_->read(customProfileDataProvider(profileId_));
    if (!data) {
      issueCheck_->cancel();
      handleGroupIssues({});
      return;
    }
    issueCheck_->run(container_->read(proxyGroupProvider), *data);
  }

  void handleGroupIssues(QList<CustomIssue> list) {
    // Checks run on each edit and mostly find the same as before; an equal list skips the rebuild.
    // It also means that the first call during setup, with no data and an empty list, does not
    // reach setState.
    if (list == issues_) return;
    setState([&] { issues_ = std::move(list); });
  }

  // Waits for a pause of 400 ms in typing before asking the core. Each call cancels the waiting
  // timer and takes a new run number, which also disowns a check already under way: if run 1 is
  // still waiting for its answer when run 2 is scheduled, run 1 finds 1 != 2 and drops its result.
  void scheduleFilterCheck() {
    timer_.cancel();
    const int run = ++filterRun_;
    // Two empty filters need no check, so old errors are cleared at once. The run number has been
    // raised by then, so an answer still on its way for the deleted text cannot bring them back.
    if (filters_[0].isEmpty() && filters_[1].isEmpty()) {
      if (!filterErrors_.isEmpty()) setState([this] { filterErrors_.clear(); });
      return;
    }
    // The texts are copied, so the check judges what was entered when it was scheduled, whatever
    // `filters_` holds by the time it runs.
    const QList<QString> texts = filters_;
    auto alive = alive_;
    timer_ = rt::Timer::once(rt::Millis(400), [this, alive, run, texts] {
      if (*alive) rt::spawn(runFilterCheck(alive, run, texts), QStringLiteral("group filter check"));
    });
  }

  QCoro::Task<void> runFilterCheck(std::shared_ptr<bool> alive, int run, QList<QString> texts) {
    core::CoreController* core = coreOf(*container_);
    auto checking = features::checkFilters(core, texts);
    const std::optional<QMap<int64_t, QString>> result = co_await std::move(checking);
    // The flag is tested first because `filterRun_` is a member and may be read only while the
    // state exists.
    if (!*alive || run != filterRun_) co_return;
    // An unknown verdict is shown like no errors, and replaces the errors of an earlier text.
    setState([&] { filterErrors_ = result.value_or(QMap<int64_t, QString>{}); });
  }

  // Reached from the save button, from submitting the name and from the sheet's own save. Nothing
  // happens while a save is running, so a double press stores once, or while the profile's data
  // has not loaded.
  QCoro::Task<void> handleSave() {
    if (saving_) co_return;
    if (!container_->read(customProfileDataProvider(profileId_))) co_return;
    std::shared_ptr<bool> alive = alive_;
    setState([this] {
      saving_ = true;
      // From here on a new group shows all its issues, even if this attempt is refused; the flag
      // is not reset.
      submitted_ = true;
    });
    // The exception is kept and thrown again at the end, so that `saving_` is reset first. Were it
    // to escape directly, the flag would stay set and each later save would return at the top.
    std::exception_ptr failure;
    bool stored = false;
    try {
      auto saving = saveGroup();
      stored = co_await std::move(saving);
    } catch (...) {
      failure = std::current_exception();
    }
    if (*alive) {
      saving_ = false;
      if (stored) {
        features::NestedFormSheet::leave(context());
      } else {
        setState([] {});
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  // Returns true once the group is in the profile's list. False means it was refused, with a
  // message, or that the data or the page went away. It does not leave the sheet; handleSave does
  // that.
  QCoro::Task<bool> saveGroup() {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(context());
    // The checks take time, during which the group can still be edited. The loop judges one copy,
    // and if the provider holds something else afterwards it starts over. If the name goes from
    // "A" to "B" during the checks, the verdict on "A" is thrown away and "B" is checked before
    // being stored.
    for (;;) {
      const ProxyGroup group = container_->read(proxyGroupProvider);
      const std::optional<CustomProfileData> data = container_->read(customProfileDataProvider(profileId_));
      if (!data) co_return false;
      // Both checks are given the same copy of the group, so their findings can be combined below.
      // This one-time check is separate from `issueCheck_`, whose result may belong to an earlier
      // edit.
      auto once = ProxyGroupIssueCheck::once(group, *data);
      core::CoreController* core = coreOf(*container_);
      auto filtering = features::checkFilters(core, filtersOf(group));
      const std::optional<QMap<int64_t, QString>> filterResult = co_await std::move(filtering);
      const QList<CustomIssue> found = co_await std::move(once);
      if (!*alive) co_return false;
      if (!(container_->read(proxyGroupProvider) == group)) continue;
      QList<CustomIssue> blocking;
      for (const CustomIssue& i : found)
        if (blocksGroupSave(i)) blocking << i;
      // An absent result means the filters could not be judged, and then they do not block the
      // save. An error in either filter does block it.
      if (filterResult) blocking += filterIssuesOf(l, *filterResult);
      if (!blocking.isEmpty()) {
        auto blocked = features::showSaveBlocked(context(), features::customIssuesMessage(blocking, l));
        co_await std::move(blocked);
        co_return false;
      }
      ProxyGroup out = group;
      // An existing group keeps its id, so `put` can tell it from a new one. The profile id is set
      // in both cases.
      if (out.id == -1) out.id = snowflake().id();
      out.profileId = profileId_;
      // The list itself has the last word: a refusal here is reported as a duplicate name even
      // though the check above found none.
      if (!container_->notifier(proxyGroupsProvider(profileId_))->put(out)) {
        auto blocked = features::showSaveBlocked(context(), features::customIssueMessage(DuplicateNameIssue{out.name}, l));
        co_await std::move(blocked);
        co_return false;
      }
      // Hands the stored copy, with its final id and profile, back to the provider, so the edited
      // group and the one in the list agree.
      if (*alive) container_->notifier(proxyGroupProvider)->setValue(out);
      co_return true;
    }
  }

  // The page itself follows no field of the group: each row follows the one it shows.
  ViewPtr page(tk::BuildContext& ctx) {
    const AppLocalizations& l = textsOf(ctx);
    // Group issues and filter errors come from separate checks that finish at different times, so
    // they are joined at each build. Filter errors are not among the issues held back for a new
    // group and show right away.
    QList<CustomIssue> all = issues_ + filterIssuesOf(l, filterErrors_);
    const QList<CustomIssue> shown = shownGroupIssues(all, isNew_, submitted_);
    bool nameInvalid = false;
    QList<CustomIssue> fallbackIssues;
    // Sorts the shown issues onto rows: a name issue marks the name row, a fallback issue goes
    // with the empty fallback row. The banner still gets the full list.
    for (const CustomIssue& i : shown) {
      if (std::holds_alternative<DuplicateNameIssue>(i) || std::holds_alternative<ReservedNameIssue>(i) ||
          std::holds_alternative<EmptyNameIssue>(i))
        nameInvalid = true;
      if (std::holds_alternative<InvalidEmptyFallbackIssue>(i)) fallbackIssues << i;
    }
    tk::BuildContext* c = &ctx;

    // The name uses a controller owned by the state, unlike the option fields, which get an
    // initial text. Code that replaces the group as a whole therefore has to set the controller's
    // text too.
    auto nameField = mk<features::FormRowTextField>(&name_);
    nameField->hintText = l.inputProxyGroupName();
    nameField->inputFormatters = TextInputLimits::policyName(64);
    nameField->autocorrect = false;
    nameField->onChanged = [this](const QString& t) { update([t](ProxyGroup x) { x.name = t; return x; }); };
    nameField->onSubmitted = [this](const QString&) { rt::spawn(handleSave(), QStringLiteral("save group")); };
    auto nameRow = mk<features::FormRow>(l.name(), nameField);
    nameRow->invalid = nameInvalid;

    auto typeValue = onGroupField([](const ProxyGroup& x) { return x.type; },
                                  [](tk::BuildContext& c, GroupType t) { return valueWithChevron(c, enumName(t)); });
    auto typeRow = mk<features::FormRow>(l.proxyType(), typeValue);
    typeRow->onPressed = [this, c] { rt::spawn(pickType(*c), QStringLiteral("pick a group type")); };

    auto iconValue = onGroupField([](const ProxyGroup& x) { return x.icon; },
                                  [](tk::BuildContext& c, const std::optional<QString>& icon) -> ViewPtr {
      // An unset icon and an empty one look the same, as the optional hint; an image is built just
      // for a non-empty value.
      if (!icon || icon->isEmpty()) {
        // The hint in the list title style, muted.
        tk::TextStyle hint = cx::listTitleStyle(c);
        hint.color = cx::colorScheme(c).onSurfaceVariant;
        auto text = mk<tk::Text>(textsOf(c).optional(), hint);
        text->maxLines = 1;
        text->overflow = tk::TextOverflow::ellipsis;
        auto r = mk<tk::Row>(tk::Views{tk::Flexible(text), mk<tk::SizedBox>(6, -1), mk<widgets::DisclosureIndicator>()});
        r->mainAxisSize = tk::MainAxisSize::min;
        return r;
      }
      auto r = mk<tk::Row>(tk::Views{mk<tk::SizedBox>(28, 28, mk<widgets::CommonTargetIcon>(*icon)), mk<tk::SizedBox>(6, -1),
                                     mk<widgets::DisclosureIndicator>()});
      r->mainAxisSize = tk::MainAxisSize::min;
      return r;
    });
    auto iconRow = mk<features::FormRow>(l.icon(), iconValue);
    iconRow->onPressed = [this, c] { rt::spawn(pickIcon(*c), QStringLiteral("pick a group icon")); };

    const tk::EdgeInsets insets = widgets::pageInsets(ctx);
    auto box = [insets](ViewPtr v) -> ViewPtr { return mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(insets, std::move(v))); };
    tk::Views slivers{mk<features::SliverCustomIssuesBanner>(shown),
                      box(widgets::generateSection({nameRow, typeRow, iconRow}, l.general())),
                      mk<ProxyGroupMembersSliver>(),
                      box(optionsSection(fallbackIssues))};
    // A new group is not in the profile's list yet, so there is nothing to delete.
    if (!isNew_) {
      tk::TextStyle danger = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
      danger.color = cx::colorScheme(ctx).error;
      auto del = mk<features::FormRow>(l.delete_());
      del->titleStyle = danger;
      del->onPressed = [this, c] { rt::spawn(handleDelete(*c), QStringLiteral("delete group")); };
      slivers.push_back(box(widgets::generateSection({del}, l.action())));
    }
    slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 20)));
    auto scroll = mk<tk::CustomScrollView>(std::move(slivers));
    scroll->physics = tk::alwaysScrollablePhysics();
    // A quick edit raises the generation: every input below is built afresh from the new group.
    scroll->key = tk::valueKey(generation_);

    auto scaffold = mk<ui::Scaffold>(scroll);
    scaffold->title = isNew_ ? l.addProxyGroup() : l.editProxyGroup();
    auto save = features::customSaveAction(ctx, [this] { rt::spawn(handleSave(), QStringLiteral("save group")); });
    auto quick = features::customQuickEditAction(ctx, [this, c] { rt::spawn(handleQuickEdit(*c), QStringLiteral("edit a group as YAML")); });
    scaffold->actions = {quick, save};
    return scaffold;
  }

  // The group's definition as YAML in the editor page; a changed text replaces the group (keeping
  // its id, profile, order and member layout), a key it leaves out becomes unset.
  QCoro::Task<void> handleQuickEdit(tk::BuildContext& ctx) {
    const AppLocalizations& l = textsOf(ctx);
    const ProxyGroup g = container_->read(proxyGroupProvider);
    const QString title = g.name.isEmpty() ? l.quickEdit() : g.name;
    auto alive = alive_;
    sc::Container* c = container_;
    // Runs when the editor saves. It applies the text to the group as it is then, not to `g`,
    // which was read at opening and serves for the title and the first text.
    features::QuickEditSave save = [this, alive, c](QString text) -> QCoro::Task<void> {
      const ProxyGroup current = c->read(proxyGroupProvider);
      const ProxyGroup next = features::readRelaxed(text, EditorSchema::proxyGroup,
                                                    [&](const QString& t) { return current.withDefinitionYaml(t); });
      // Reached only if the text could be read: an exception from the line above leaves the group
      // untouched. The container is captured on its own, so this write does not go through the
      // page's state; the part below does and is guarded.
      c->notifier(proxyGroupProvider)->setValue(next);
      if (*alive && mounted()) {
        // The new definition may have gained or lost options, so the open rows are worked out
        // again. The name is set by hand because its controller survives the rebuild that the new
        // generation causes.
        setState([&] {
          shown_ = groupOptionsShownIn(next);
          name_.setText(next.name);
          ++generation_;
        });
      }
      co_return;
    };
    auto editing = features::showQuickEdit(ctx, std::move(save), g.definitionYaml(), title, l.definitionNotMap(),
                                           pages::Language::yaml, EditorSchema::proxyGroup);
    co_await std::move(editing);
  }

  // Follows the type (and strategy) that decide which options apply; each row follows its own field.
  ViewPtr optionsSection(const QList<CustomIssue>& fallbackIssues) {
    // Copies the two deciding fields into an otherwise default group, so the section is rebuilt
    // when the type or strategy changes, but not while someone types in one of its rows.
    auto kind = [](const ProxyGroup& x) {
      ProxyGroup k;
      k.type = x.type;
      k.strategy = x.strategy;
      return k;
    };
    return onGroupField(kind, [this, fallbackIssues](tk::BuildContext& ctx, const ProxyGroup& k) {
      return optionsOf(ctx, textsOf(ctx), k, fallbackIssues);
    });
  }

  ViewPtr optionsOf(tk::BuildContext& ctx, const AppLocalizations& l, const ProxyGroup& kind,
                    const QList<CustomIssue>& fallbackIssues) {
    tk::Views rows;
    QList<GroupOption> addable;
    // Splits the applicable options into rows and choices for the add row. An open option that
    // does not apply to the current type is in neither, yet it stays in `shown_` and keeps its
    // value, so its row returns if the type is switched back.
    for (GroupOption o : applicableGroupOptions(kind)) {
      if (!shown_.contains(o)) {
        addable << o;
        continue;
      }
      // A row leaving after its removal shows the value it had.
      auto row = onGroupField([o](const ProxyGroup& x) { return optionPart(x, o); },
                              [this, o, fallbackIssues](tk::BuildContext& c, const ProxyGroup&) {
        // The snapshot counts only while the option is not shown. An option that was removed and
        // added again still has its old entry in `removed_`, and the first test makes the row use
        // the live group instead.
        const auto snapshot = removed_.find(o);
        const ProxyGroup g = !shown_.contains(o) && snapshot != removed_.end() ? snapshot->second
                                                                               : container_->read(proxyGroupProvider);
        return optionRow(c, textsOf(c), o, g, fallbackIssues);
      });
      // Keyed by option, so that an added row slides in and a removed one slides out.
      rows.push_back(mk<tk::KeyedSubtree>(tk::valueKey(int(o)), row));
    }
    // The add row disappears once every applicable option has a row.
    if (!addable.isEmpty()) {
      tk::TextStyle primary = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
      primary.color = cx::colorScheme(ctx).primary;
      tk::BuildContext* c = &ctx;
      auto open = [this, c, addable] { rt::spawn(addOptions(*c, addable), QStringLiteral("add group options")); };
      auto add = mk<features::FormRow>(l.addSettingEntry());
      add->titleStyle = primary;
      add->leading = mk<tessel::EntryButton>(true, l.add(), open);
      add->onPressed = open;
      rows.push_back(mk<tk::KeyedSubtree>(tk::valueKey(QStringLiteral("add")), add));
    }
    return tessel::generateAnimatedSection(rows, l.options());
  }

  // Builds one option's row from `g`, which is the live group or, for a row sliding out, the
  // snapshot. The helpers below borrow the texts and context by reference and are called before
  // this returns; the handlers they install copy what they need, since they run later.
  ViewPtr optionRow(tk::BuildContext& ctx, const AppLocalizations& l, GroupOption o, const ProxyGroup& g,
                    const QList<CustomIssue>& fallbackIssues) {
    const QString label = groupOptionLabel(l, o);
    tk::BuildContext* c = &ctx;
    ViewPtr trailing;
    tk::Fn<void()> press;
    auto numberField = [this, &l, &ctx](std::optional<int64_t> value, const QString& unit,
                                        std::function<void(ProxyGroup&, std::optional<int64_t>)> set) {
      auto f = mk<features::FormRowTextField>();
      f->initialText = value ? QString::number(*value) : QString();
      f->hintText = l.optional();
      f->keyboardType = tk::TextInputType::number;
      f->inputFormatters = TextInputLimits::digitsOnly(10);
      // Text that is not a number unsets the option instead of storing 0. "300" sets 300; deleting
      // all digits makes the conversion fail and `set` receives no value.
      f->onChanged = [this, set](const QString& t) {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        update([&](ProxyGroup x) { set(x, ok ? std::optional<int64_t>(n) : std::nullopt); return x; });
      };
      if (unit.isEmpty()) return ViewPtr(f);
      auto shownUnit = mk<tk::Text>(unit, tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline));
      auto row = mk<tk::Row>(tk::Views{tk::Flexible(f), mk<tk::SizedBox>(4, -1), shownUnit});
      row->mainAxisSize = tk::MainAxisSize::min;
      return ViewPtr(row);
    };
    auto textField = [this, &l](std::optional<QString> value, int limit, tk::TextInputType kind,
                                std::function<void(ProxyGroup&, std::optional<QString>)> set) {
      auto f = mk<features::FormRowTextField>();
      f->initialText = value.value_or(QString());
      f->hintText = l.optional();
      f->keyboardType = kind;
      f->inputFormatters = TextInputLimits::limit(limit);
      f->autocorrect = false;
      // An emptied field unsets the option; an empty string is not stored.
      f->onChanged = [this, set](const QString& t) {
        update([&](ProxyGroup x) { set(x, t.isEmpty() ? std::nullopt : std::optional<QString>(t)); return x; });
      };
      return ViewPtr(f);
    };
    // The switch's new value is ignored: `flip` writes the opposite of what was drawn. The row's
    // press handler writes the same value, so switch and row agree.
    auto switchOf = [this, &label](bool value, std::function<void(ProxyGroup&)> flip) {
      auto sw = mk<tessel::Switch>(value);
      sw->semanticLabel = label;
      sw->onChanged = [this, flip](bool) { update([&](ProxyGroup x) { flip(x); return x; }); };
      return sw;
    };
    bool invalid = false;
    switch (o) {
      case GroupOption::url: trailing = textField(g.url, 2048, tk::TextInputType::url, [](ProxyGroup& x, auto v) { x.url = v; }); break;
      case GroupOption::expectedStatus:
        trailing = textField(g.expectedStatus, 128, tk::TextInputType::text, [](ProxyGroup& x, auto v) { x.expectedStatus = v; });
        break;
      case GroupOption::interval: trailing = numberField(g.interval, "s", [](ProxyGroup& x, auto v) { x.interval = v; }); break;
      case GroupOption::timeout: trailing = numberField(g.timeout, "ms", [](ProxyGroup& x, auto v) { x.timeout = v; }); break;
      case GroupOption::maxFailedTimes:
        trailing = numberField(g.maxFailedTimes, QString(), [](ProxyGroup& x, auto v) { x.maxFailedTimes = v; });
        break;
      case GroupOption::tolerance: trailing = numberField(g.tolerance, "ms", [](ProxyGroup& x, auto v) { x.tolerance = v; }); break;
      case GroupOption::lazy: {
        // An unset `lazy` counts as on, so the first tap writes false. The two switches below
        // count unset as off, and there the first tap writes true.
        const bool on = g.lazy.value_or(true);
        trailing = switchOf(on, [on](ProxyGroup& x) { x.lazy = !on; });
        press = [this, on] { update([on](ProxyGroup x) { x.lazy = !on; return x; }); };
        break;
      }
      case GroupOption::hidden: {
        const bool on = g.hidden.value_or(false);
        trailing = switchOf(on, [on](ProxyGroup& x) { x.hidden = !on; });
        press = [this, on] { update([on](ProxyGroup x) { x.hidden = !on; return x; }); };
        break;
      }
      case GroupOption::disableUDP: {
        const bool on = g.disableUDP.value_or(false);
        trailing = switchOf(on, [on](ProxyGroup& x) { x.disableUDP = !on; });
        press = [this, on] { update([on](ProxyGroup x) { x.disableUDP = !on; return x; }); };
        break;
      }
      case GroupOption::hashKey: {
        const bool on = hashByInUser(g);
        // The switch stands for one particular key, "in-user"; turning it off writes an empty
        // string.
        auto flip = [on](ProxyGroup& x) { x.hashKey = on ? QString() : QStringLiteral("in-user"); };
        trailing = switchOf(on, flip);
        press = [this, flip] { update([flip](ProxyGroup x) { flip(x); return x; }); };
        break;
      }
      case GroupOption::strategy:
        // An unset strategy is shown as consistent hashing, and the picker marks the same default.
        // Viewing it stores nothing; picking it writes it out.
        trailing = valueWithChevron(ctx, enumWire(g.strategy.value_or(LoadBalanceStrategy::consistentHashing)));
        press = [this, c] { rt::spawn(pickStrategy(*c), QStringLiteral("pick a strategy")); };
        break;
      case GroupOption::defaultSelected:
        trailing = valueWithChevron(ctx, g.defaultSelected && !g.defaultSelected->isEmpty() ? *g.defaultSelected : l.defaultText());
        press = [this, c] { rt::spawn(pickDefaultSelected(*c), QStringLiteral("pick the default selection")); };
        break;
      case GroupOption::emptyFallback: {
        // An issue marks the row and its value and puts a button with the details in front of the
        // value.
        invalid = !fallbackIssues.isEmpty();
        auto value = valueWithChevron(ctx, emptyFallbackOf(g), invalid);
        trailing = invalid ? ViewPtr(mk<tk::Row>(tk::Views{issueButton(ctx, fallbackIssues), value})) : value;
        press = [this, c] { rt::spawn(pickEmptyFallback(*c), QStringLiteral("pick the empty fallback")); };
        break;
      }
    }
    auto row = mk<features::FormRow>(label, trailing);
    row->leading = mk<tessel::EntryButton>(false, l.remove(), [this, o] { removeOption(o); });
    row->onPressed = press;
    row->invalid = invalid;
    return row;
  }

  // The snapshot must be taken before the value is cleared: a removed row stays visible while it
  // slides out and would otherwise show an empty value. A later removal of the same option
  // overwrites the entry.
  void removeOption(GroupOption o) {
    removed_[o] = container_->read(proxyGroupProvider);
    update([o](ProxyGroup x) { return groupOptionClear(std::move(x), o); });
    setState([&] { shown_.removeAll(o); });
  }

  QCoro::Task<void> pickType(tk::BuildContext& ctx) {
    auto alive = alive_;
    features::SelectionSheet<GroupType> sheet;
    sheet.title = textsOf(ctx).proxyType();
    const QList<GroupType> types = groupTypeSelectableValues();
    sheet.sections = {{std::nullopt, std::vector<GroupType>(types.begin(), types.end()), {}}};
    sheet.itemLabel = [](const GroupType& t) { return enumName(t); };
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<GroupType> { return ref.watch(proxyGroupProvider).type; };
    auto picking = features::pickOneInSheet(ctx, std::move(sheet));
    const std::optional<GroupType> t = co_await std::move(picking);
    // No value means the sheet was closed without a choice, and the type stays as it was. Only the
    // type is changed here; options set for the former type keep their values.
    if (t && *alive) update([&](ProxyGroup x) { x.type = *t; return x; });
  }

  QCoro::Task<void> pickStrategy(tk::BuildContext& ctx) {
    auto alive = alive_;
    features::SelectionSheet<LoadBalanceStrategy> sheet;
    sheet.title = textsOf(ctx).strategy();
    sheet.sections = {{std::nullopt,
                       {LoadBalanceStrategy::consistentHashing, LoadBalanceStrategy::roundRobin, LoadBalanceStrategy::stickySessions},
                       {}}};
    sheet.itemLabel = [](const LoadBalanceStrategy& s) { return enumWire(s); };
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<LoadBalanceStrategy> {
      return ref.watch(proxyGroupProvider).strategy.value_or(LoadBalanceStrategy::consistentHashing);
    };
    auto picking = features::pickOneInSheet(ctx, std::move(sheet));
    const std::optional<LoadBalanceStrategy> s = co_await std::move(picking);
    if (s && *alive) update([&](ProxyGroup x) { x.strategy = *s; return x; });
  }

  QCoro::Task<void> pickDefaultSelected(tk::BuildContext& ctx) {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    const ProxyGroup g = container_->read(proxyGroupProvider);
    // The choices are the proxies the group lists by name when the sheet opens; with none listed,
    // just the default entry remains.
    const QStringList proxies = g.proxies.value_or(QStringList{});
    features::SelectionSheet<QString> sheet;
    sheet.title = l.defaultSelected();
    // The empty string stands for the default choice. It gets a section of its own without a
    // title, is labelled with the default text, and is stored as an empty string, which the
    // option's row shows as the default again.
    sheet.sections = {{std::nullopt, {QString()}, {}}, {l.proxies(), std::vector<QString>(proxies.begin(), proxies.end()), {}}};
    const QString fallback = l.defaultText();
    sheet.itemLabel = [fallback](const QString& s) { return s.isEmpty() ? fallback : s; };
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<QString> {
      return ref.watch(proxyGroupProvider).defaultSelected.value_or(QString());
    };
    auto picking = features::pickOneInSheet(ctx, std::move(sheet));
    const std::optional<QString> s = co_await std::move(picking);
    if (s && *alive) update([&](ProxyGroup x) { x.defaultSelected = *s; return x; });
  }

  QCoro::Task<void> pickEmptyFallback(tk::BuildContext& ctx) {
    auto alive = alive_;
    const AppLocalizations* l = &textsOf(ctx);
    const int64_t profileId = profileId_;
    // The profile's proxies follow its data while the sheet is open (none until it has loaded).
    auto make = [l, profileId](tk::WatchRef& ref) {
      const std::optional<CustomProfileData>& data = ref.watch(customProfileDataProvider(profileId));
      std::vector<QString> named;
      if (data)
        for (const QString& n : data->namedProxies()) named.push_back(n);
      features::SelectionSheet<QString> sheet;
      sheet.title = l->emptyFallback();
      sheet.sections = {{l->basicStrategy(), {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE"}, {}},
                        {l->proxies(), named, {}}};
      sheet.itemLabel = [](const QString& s) { return s; };
      sheet.selectedOf = [](tk::WatchRef& r) -> std::optional<QString> { return emptyFallbackOf(r.watch(proxyGroupProvider)); };
      return sheet;
    };
    auto picking = features::pickInLiveSheet<QString>(ctx, make);
    const std::any picked = co_await std::move(picking);
    // The pointer form of any_cast gives null for an empty result, so closing the sheet without a
    // choice changes nothing and throws nothing.
    const QString* s = std::any_cast<QString>(&picked);
    if (s && *alive) {
      const QString value = *s;
      update([&](ProxyGroup x) { x.emptyFallback = value; return x; });
    }
  }

  QCoro::Task<void> addOptions(tk::BuildContext& ctx, QList<GroupOption> addable) {
    const AppLocalizations* lp = &textsOf(ctx);
    auto alive = alive_;
    auto open = features::addInSheet<GroupOption>(
        ctx, lp->addSettingEntry(), addable, [lp](const GroupOption& o) { return groupOptionSection(*lp, o); },
        [lp](const GroupOption& o) { return groupOptionLabel(*lp, o); },
        [this, alive](const GroupOption& o) {
          if (!*alive) return;
          // The group is given the option's reset value and the option is then added to `shown_`.
          // The second step is needed because the rows follow that list: a value in the group does
          // not open a row by itself. The duplicate test keeps an option to one row.
          update([o](ProxyGroup x) { return groupOptionReset(std::move(x), o); });
          setState([&] {
            if (!shown_.contains(o)) shown_ << o;
          });
        });
    co_await std::move(open);
  }

  QCoro::Task<void> pickIcon(tk::BuildContext& ctx) {
    auto alive = alive_;
    const ProxyGroup g = container_->read(proxyGroupProvider);
    std::optional<QString> current;
    // An empty icon is passed to the picker as no icon, matching how the row shows it.
    if (g.icon && !g.icon->isEmpty()) current = g.icon;
    auto picking = ui::pushNestedPage(ctx, mk<IconPickerView>(current, g.name));
    const std::any picked = co_await std::move(picking);
    const QString* v = std::any_cast<QString>(&picked);
    // No result means the picker was left without a choice and the icon stays. An empty string is
    // a choice: it removes the icon.
    if (!v || !*alive) co_return;
    const QString icon = *v;
    update([icon](ProxyGroup x) {
      x.icon = icon.isEmpty() ? std::nullopt : std::optional<QString>(icon);
      return x;
    });
  }

  QCoro::Task<void> handleDelete(tk::BuildContext& ctx) {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    // Read before the waits below, so the question and the deletion concern the same group.
    const int64_t id = container_->read(proxyGroupProvider).id;
    auto asking = container_->notifier(profilesActionProvider)->groupsInUse(profileId_, QSet<int64_t>{id});
    const QStringList names = co_await std::move(asking);
    if (!*alive) co_return;
    // Being in use does not prevent the deletion; it changes the question to one that lists the
    // names found.
    const QString text = names.isEmpty() ? l.confirmDeleteProxyGroup() : l.proxyGroupInUse(names.join(QStringLiteral(", ")));
    auto confirm = widgets::confirmDestructive(container_, text, l.delete_());
    const bool yes = co_await std::move(confirm);
    // The page may have gone during either wait, so the flag is tested after each. Past this point
    // there is no further wait, and the members and context can be used.
    if (!yes || !*alive) co_return;
    container_->notifier(proxyGroupsProvider(profileId_))->delAll({id});
    features::NestedFormSheet::leave(context());
  }

  sc::Container* container_ = nullptr;
  int64_t profileId_ = 0;
  bool isNew_ = false, submitted_ = false, saving_ = false;
  // The options that have a row, in the order they were opened. An option may be here without a
  // value, so this cannot be derived from the group after each edit.
  QList<GroupOption> shown_;
  std::map<GroupOption, ProxyGroup> removed_;  // removed options: the group just before
  QList<CustomIssue> issues_;
  // The filter texts last seen, in the order of filtersOf; it has two entries once the setup has
  // run.
  QList<QString> filters_;
  QMap<int64_t, QString> filterErrors_;
  int filterRun_ = 0;
  rt::Timer timer_;
  std::unique_ptr<ProxyGroupIssueCheck> issueCheck_;
  tk::TextEditingController name_;
  // Part of the scroll view's key. Raising it discards the inputs, whose initial texts come from
  // the former group.
  int64_t generation_ = 0;
  std::vector<sc::Subscription> subs_;
  // Shared with callbacks and coroutines so that it outlives the state; dispose sets it to false,
  // and it does not become true again.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> EditProxyGroupView::createState() const { return std::make_unique<EditorState>(); }

}  // namespace ks::views
