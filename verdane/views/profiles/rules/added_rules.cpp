/*
 * Builds the list of a profile's own added rules, the page that switches the global ones for it,
 * and the picker that maps an exit to a target. The views watch providers inside a Consumer, so a
 * write through a notifier comes back as a rebuild rather than as a local change. The profile
 * stores which global rules it leaves out, not which it takes. Handlers that wait for a sheet or
 * dialog copy the container and profile id first, or check a shared alive flag before they touch
 * their state again.
 */
#include "verdane/views/profiles/rules/added_rules.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/surfaces/proxy_decorator.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/features/form/rule_form.h"
#include "verdane/features/form/rule_item.h"
#include "verdane/features/form/rule_presets.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/rules/exits.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"

#include <QUuid>
#include <any>
#include <map>

namespace ks::views {

namespace ctxx = tessel::BuildContextExtension;

namespace {

// A state with no value yet reads as an empty list, so a caller cannot tell "nothing stored" from
// "not loaded". Where that difference matters, as for the loading flag of the edit page, the
// caller asks hasValue() itself.
template <class T>
QList<T> listOf(const sc::AsyncValue<QList<T>>& state) {
  return state.hasValue() ? *state.valueOrNone() : QList<T>{};
}

tk::ViewPtr textOf(const QString& text) { return tk::mk<tk::Text>(text); }

// The section of one exit's choices; the picked name closes the sheet.
QCoro::Task<void> selectExitTarget(tk::BuildContext& ctx, sc::Container* container, int64_t profileId, QString exit) {
  // Shows the sheet, waits for its result and writes the pick into the profile. The context serves
  // only to open the sheet; after the wait the code works with the container and the copied id and
  // exit name.
  const AppLocalizations& l = textsOf(ctx);
  const AppLocalizations* texts = &l;
  // A shared slot for the sheet's latest context: both builders refresh it, and closing reads it.
  // It is emptied after the pop, so a second tap during the closing motion finds null and does not
  // pop the route below.
  auto at = std::make_shared<tk::BuildContext*>(nullptr);
  auto close = [at](const QString& picked) {
    if (!*at) return;
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(**at)) nav->pop(std::any(picked));
    *at = nullptr;
  };
  // This builder outlives the statements around it, so everything it needs is captured by value,
  // the slot as a shared pointer.
  tessel::SheetContentBuilder builder = [container, profileId, exit, texts, at, close](tk::BuildContext& sheetCtx) -> tk::ViewPtr {
    *at = &sheetCtx;
    return tk::mk<tk::Consumer>([container, profileId, exit, texts, at, close](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
      *at = &c;
      const WatchedOutbounds outbounds = watchOutbounds(ref, profileId);
      // The empty string passed to close() is the value for "default", the same one the normal
      // list uses, so both ways of going back to the default are stored alike.
      if (outbounds.runsScript && outbounds.scriptError) {
        // A failed script leaves nothing to choose from but the default.
        auto fallback = tk::mk<tessel::FilledButton>(textOf(texts->defaultText()), [close] { close(QString()); });
        auto status = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::error));
        status->label = texts->scriptFailed();
        status->description = *outbounds.scriptError;
        status->action = fallback;
        return ui::baseScaffold(exit, status);
      }
      // Without a config, for instance while it loads, the choices are worked out from an empty
      // one, so the sheet can still be built.
      const std::optional<QString> fallback = watchFallback(ref, profileId, outbounds);
      const ExitChoices choices = exitChoicesOf(exit, outbounds.config.value_or(ClashConfig{}), fallback);
      // Descriptions are gathered by name across the sections. The braced list below runs its
      // section() calls from left to right, so a name found in both the groups and the proxies
      // ends up with the description from the proxies.
      std::map<QString, std::optional<QString>> described;
      auto section = [&described](std::optional<QString> title, const std::vector<ExitChoice>& items) {
        features::SelectionSection<QString> s{std::move(title), {}, {}};
        for (const ExitChoice& c : items) {
          s.items.push_back(c.name);
          described[c.name] = c.description;
        }
        return s;
      };
      features::SelectionSheet<QString> sheet;
      sheet.title = exit;
      sheet.sections = {section(std::nullopt, {choices.byDefault}), section(texts->basicStrategy(), choices.basic),
                        section(texts->ruleTarget(), choices.groups), section(texts->proxies(), choices.proxies)};
      // The map moves to shared ownership because the description callbacks run after this build
      // has returned. The move must follow the last section() call, since that lambda still writes
      // to `described` by reference.
      auto shared = std::make_shared<std::map<QString, std::optional<QString>>>(std::move(described));
      for (auto& s : sheet.sections)
        s.descriptionOf = [shared](tk::BuildContext&, const QString& n) -> std::optional<QString> {
          auto it = shared->find(n);
          return it == shared->end() ? std::nullopt : it->second;
        };
      const QString byDefault = texts->defaultText();
      // The default choice travels as an empty name; only its label is put into words here.
      sheet.itemLabel = [byDefault](const QString& n) { return n.isEmpty() ? byDefault : n; };
      // A missing profile and an exit with no stored target both give the empty name, so the
      // default shows as selected. The profile is watched through the sheet's own ref, so the mark
      // follows a change made while the sheet is open.
      sheet.selectedOf = [profileId, exit](tk::WatchRef& r) -> std::optional<QString> {
        const std::optional<Profile> p = r.watch(profileProvider(profileId));
        const QString* t = p ? p->exitTargets.find(exit) : nullptr;
        return t ? *t : QString();
      };
      sheet.onSelected = close;
      if (outbounds.loading)
        sheet.loadingView = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::proxies));
      return sheet.view();
    });
  };
  auto shown = ui::showNestedSheet(ctx, builder);
  const std::any result = co_await std::move(shown);
  // The pointer form of any_cast gives null for an empty result instead of throwing. A dismissed
  // sheet therefore changes nothing, while picking the default yields a non-null empty string and
  // goes on to the update.
  const QString* picked = std::any_cast<QString>(&result);
  if (!picked) co_return;  // dismissed
  const QString value = *picked;
  // The new value is built from the profile handed to this function, not from one read before the
  // sheet opened, so edits made to other fields in the meantime are kept.
  container->notifier(profilesProvider)->updateProfile(profileId, [exit, value](const Profile& p) {
    Profile out = p;
    out.exitTargets = exitTargetsWith(p.exitTargets, exit, value);
    return out;
  });
}

// One row: the exit's name, its target at the end, and below the name up to two lines. With a
// fallback and modules A and B, the first line is the fallback and the second names "A, B"; with
// neither, no subtitle is set.
tk::ViewPtr exitRow(tk::BuildContext& ctx, sc::Container* container, int64_t profileId, const QString& exit,
                    const std::optional<QString>& target, const ExitLook& look, const QStringList& modules) {
  const AppLocalizations& l = textsOf(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  QStringList lines;
  if (look.fallback) lines << *look.fallback;
  if (!modules.isEmpty()) lines << l.mitmExitModules(modules.join(QStringLiteral(", ")));
  tk::TextStyle valueStyle = tessel::FontFamilyTextStyle::toJetBrainsMono(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline));
  // The error colour marks a target that exitLookOf judged invalid; the name itself is still
  // shown, so the user can see what has to be replaced.
  valueStyle.color = look.invalid ? scheme.error : scheme.tertiary;
  auto value = tk::mk<tk::Text>(target ? *target : l.defaultText(), valueStyle);
  value->maxLines = 1;
  value->overflow = tk::TextOverflow::ellipsis;
  auto row = std::make_shared<widgets::ListItem>(textOf(exit));
  if (!lines.isEmpty()) row->subtitle = textOf(lines.join(QLatin1Char('\n')));
  row->trailing = value;
  tk::BuildContext* c = &ctx;
  // A tap cannot wait for the sheet, so the coroutine is spawned and finishes on its own.
  row->onTap = [c, container, profileId, exit] { rt::spawn(selectExitTarget(*c, container, profileId, exit), QStringLiteral("pick an exit")); };
  return row;
}

}  // namespace

// ---- exits ----

tk::ViewPtr ExitsSection::build(tk::BuildContext&) const {
  // The consumer's builder can run again long after this method returned, so it captures copies of
  // the two fields instead of `this`.
  const int64_t id = profileId;
  const bool modules = modulesOnly;
  return tk::mk<tk::Consumer>([id, modules](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const auto& moduleState = ref.watch(mitmModuleExitsProvider);
    const OrderedMap<QString, QStringList> moduleExits =
        moduleState.isData() ? *moduleState.valueOrNone() : OrderedMap<QString, QStringList>{};
    QStringList exits;
    // With modulesOnly the rule providers are not watched at all, so a change to the rules does
    // not rebuild the section in that mode.
    if (modules) {
      exits = exitNamesOf({}, {}, {}, moduleExits, true);
    } else {
      exits = exitNamesOf(listOf(ref.watch(profileRulesProvider(id))), listOf(ref.watch(globalRulesProvider)),
                          listOf(ref.watch(profileDisabledRuleIdsProvider(id))), moduleExits, false);
    }
    // Leaving here, before the outbounds are watched, means a profile without exits does not
    // subscribe to them just to draw nothing.
    if (exits.isEmpty()) return tk::mk<tk::SizedBox>(0, 0);
    const std::optional<Profile> profile = ref.watch(profileProvider(id));
    const WatchedOutbounds outbounds = watchOutbounds(ref, id);
    // The names stay unset while there is no config. exitLookOf can so tell "names not known" from
    // "known, and this target is not among them".
    std::optional<OrderedSet<QString>> names;
    if (outbounds.config) names = outboundNamesOf(*outbounds.config);
    const std::optional<QString> fallback = watchFallback(ref, id, outbounds);
    sc::Container* container = &ref.container();
    tk::Views rows;
    for (const QString& exit : exits) {
      std::optional<QString> target;
      // An exit without a stored target leaves this empty; the row then shows the default text,
      // and exitLookOf sees the same absence.
      if (profile)
        if (const QString* t = profile->exitTargets.find(exit)) target = *t;
      const QStringList* from = moduleExits.find(exit);
      rows.push_back(exitRow(ctx, container, id, exit, target, exitLookOf(exit, target, names, fallback), from ? *from : QStringList{}));
    }
    return widgets::generateSection(rows, textsOf(ctx).outboundExit());
  });
}

// ---- the row and page of the global added rules ----

namespace {

tk::ViewPtr globalRulesPage(int64_t profileId) { return tk::mk<EditGlobalAddedRules>(profileId); }

}  // namespace

tk::ViewPtr GlobalAddedRulesItem::build(tk::BuildContext&) const {
  const int64_t id = profileId;
  return tk::mk<tk::Consumer>([id](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const QList<Rule> globals = listOf(ref.watch(globalRulesProvider));
    const QList<int64_t> disabled = listOf(ref.watch(profileDisabledRuleIdsProvider(id)));
    auto row = widgets::ListItem::open(textOf(l.controlGlobalAddedRules()), [id](tk::BuildContext&) { return globalRulesPage(id); });
    // Without global rules the row keeps the look that open() gave it. Otherwise the trailing view
    // is replaced, which is why the chevron is built again next to the count.
    if (!globals.isEmpty()) {
      // Counts the global rules whose id is not disabled, instead of subtracting the list sizes.
      // With rules 1 to 5 and the disabled ids 2, 4 and 9, the row shows 3/5; the id 9 belongs to
      // no rule and must not lower the count.
      int taken = 0;
      for (const Rule& r : globals)
        if (!disabled.contains(r.id)) ++taken;
      const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
      tk::TextStyle style = ctxx::listValueStyle(ctx);
      style.color = scheme.onSurfaceVariant;
      auto count = tk::mk<tk::Text>(QStringLiteral("%1/%2").arg(taken).arg(globals.size()), style);
      auto chevron = tk::mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
      chevron->color = scheme.onSurfaceVariant;
      auto trailing = tk::mk<tk::Row>(tk::Views{count, tk::mk<tk::SizedBox>(2, 0), chevron});
      // The row takes just the width of its content, so it does not claim the space of the title.
      trailing->mainAxisSize = tk::MainAxisSize::min;
      row->trailing = trailing;
    }
    return row;
  });
}

namespace {

// The state of the switch page: it holds the search text and rebuilds the filtered rows from the
// providers. Flipping a switch writes to the provider, and the watch brings the new state back.
class EditGlobalAddedRulesState : public tk::State<EditGlobalAddedRules> {
 public:
  void initState() override {
    // Made once here and kept for the state's life, so rebuilds hand the scaffold the same search
    // object and an open search is not lost.
    search_ = std::make_shared<ui::AppBarSearchState>();
    // The search object is shared and may outlive this state. The callback holds its own reference
    // to the flag and reads it before it touches `this`.
    auto alive = alive_;
    search_->onSearch = [this, alive](const QString& text) {
      if (*alive)
        setState([&] {
          // Raw text and parsed query change together: the query filters the rows, the raw text
          // decides whether the page counts as searching.
          queryText_ = text;
          query_ = SearchQuery(text);
        });
    };
  }
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = textsOf(ctx);
    const int64_t id = view().profileId;
    const auto& disabledState = ref.watch(profileDisabledRuleIdsProvider(id));
    const auto& globalState = ref.watch(globalRulesProvider);
    // Both lists must be there. With the rules loaded but the disabled ids missing, listOf would
    // give an empty list and every switch would briefly show on.
    const bool loading = !disabledState.hasValue() || !globalState.hasValue();
    const QList<int64_t> disabled = listOf(disabledState);
    const QList<Rule> visible = SearchIterableExt::whereMatches(
        listOf(globalState), query_, [](const Rule& r) { return r.searchFields(); }, texts_);
    sc::Container* container = &ref.container();
    tk::BuildContext* c = &ctx;

    tk::Views rows;
    const double rowHeight = features::ruleItemHeight(ctx);
    for (qsizetype i = 0; i < visible.size(); ++i) {
      const Rule& r = visible[i];
      const bool enabled = !disabled.contains(r.id);
      auto item = tk::mk<features::RuleStatusItem>(r, enabled);
      const int64_t ruleId = r.id;
      // The provider holds the ids that are switched off, so turning a rule on deletes its id and
      // turning it off adds it. The id is copied, as `r` points into a list that ends with this
      // build.
      item->onChanged = [container, id, ruleId](bool on) {
        auto list = container->notifier(profileDisabledRuleIdsProvider(id));
        if (on) list->del(ruleId);
        else list->put(ruleId);
      };
      // Every row is one rule row high, whether its line takes one line or two.
      rows.push_back(tk::keyed(tk::valueKey(r.id), tk::mk<tk::SizedBox>(-1, rowHeight, item)));
    }
    tk::Views children;
    // The link to the global rules page is left out during a search, so that the results stand
    // alone.
    if (query_.isEmpty())
      children.push_back(widgets::generateSection(
          {widgets::ListItem::open(textOf(l.goToConfigureAddedRules()),
                                   [](tk::BuildContext& pageCtx) -> tk::ViewPtr {
                                     return ui::buildLinked(pageCtx, "global added rules",
                                                            [](const ui::PageLinks& links) {
                                                              // The link may be unset; null is then returned and
                                                              // the caller has to cope with it.
                                                              return links.globalAddedRules ? links.globalAddedRules() : nullptr;
                                                            });
                                   })},
          std::nullopt, true));
    children.push_back(widgets::generateSection(rows, std::nullopt, !query_.isEmpty()));
    auto list = tk::ListView::children({tk::mk<tk::Padding>(
        widgets::pageInsets(ctx, ctxx::contentTopPadding(ctx), ctxx::bottomInset(ctx) + 24), tk::mk<tk::Column>(children))});
    auto switcher = tk::mk<tessel::NullStatusSwitcher>(list);
    switcher->loading = loading;
    // True both when there are no rules and when the search matched none; the `searching` flag set
    // below tells the two apart.
    switcher->empty = visible.isEmpty();
    // Any typed text, blanks too, is a search.
    switcher->searching = !queryText_.isEmpty();
    auto empty = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::rules));
    empty->label = l.nullTip(l.rule());
    auto go = tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::section, l.goToConfigureAddedRules(), [c] {
      auto shown = ui::showNestedSheet(*c, [](tk::BuildContext& sheetCtx) -> tk::ViewPtr {
        tk::ViewPtr page = ui::buildLinked(sheetCtx, "global added rules", [](const ui::PageLinks& links) {
          return links.globalAddedRules ? links.globalAddedRules() : nullptr;
        });
        // A sheet builder has to return a view, so a missing page becomes an empty box.
        return page ? page : tk::mk<tk::SizedBox>(0, 0);
      });
      (void)shown;
    });
    empty->action = go;
    switcher->emptyStatus = empty;
    auto scaffold = tk::mk<ui::Scaffold>(switcher);
    scaffold->title = l.editGlobalRules();
    scaffold->searchState = search_;
    return scaffold;
  }

  std::shared_ptr<ui::AppBarSearchState> search_;
  QString queryText_;
  SearchQuery query_{QString()};
  RecordSearchTexts<Rule> texts_;
  // Shared with the callbacks and set to false in dispose(). It lives on after the state, which a
  // plain member could not do.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> EditGlobalAddedRules::createState() const { return std::make_unique<EditGlobalAddedRulesState>(); }

// ---- the added rules of a profile ----

namespace {

// Holds the selection and the latest copy of the rules. A non-empty selection is itself the
// selection mode: it swaps the header's actions, changes the rows and holds back the back gesture,
// so there is no second flag to keep in step.
class AddedRulesContentState : public tk::State<AddedRulesContent> {
 public:
  // Runs again when the scope above changes, so the section follows a new profile id. If no scope
  // is found, the id from before stays.
  void didChangeDependencies() override {
    if (const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(context())) profileId_ = scope->profileId;
  }
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = textsOf(ctx);
    // This view stands among slivers, so even the empty case has to be a sliver and not a bare
    // box.
    if (!profileId_) return tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(0, 0));
    const int64_t id = *profileId_;
    // Kept for the handlers, which run outside a build. It is null until the first build with a
    // profile id, hence the null checks there.
    container_ = &ref.container();
    rules_ = listOf(ref.watch(profileRulesProvider(id)));
    // Ids of rules that are gone drop out of the selection.
    std::set<int64_t> live;
    // With 3 and 7 selected and only the rules 3 and 5 left, the selection becomes {3}. Were the 7
    // kept, the page could stay in selection mode with no selected row in sight. Plain assignment
    // is enough, since this build already draws the result.
    for (const Rule& r : rules_)
      if (selected_.count(r.id)) live.insert(r.id);
    selected_ = live;
    const bool selecting = !selected_.empty();
    tk::BuildContext* c = &ctx;
    auto alive = alive_;

    auto action = [](tessel::GlyphPtr glyph, QString tip, std::function<void()> press) {
      tessel::IconButtonData d;
      d.glyph = std::move(glyph);
      d.tooltip = std::move(tip);
      d.onPressed = tk::Fn<void()>(std::move(press));
      return d;
    };
    std::vector<tessel::IconButtonData> actions;
    if (selecting) {
      actions.push_back(action(features::ListEditorGlyphs::trash(), l.delete_(), [this, alive] {
        if (*alive) rt::spawn(handleDelete(), QStringLiteral("delete added rules"));
      }));
      actions.push_back(action(features::ListEditorGlyphs::selectAll(), l.selectAll(), [this, alive] {
        if (*alive) handleSelectAll();
      }));
    } else {
      actions.push_back(action(features::FormGlyphs::batchImport(), l.quickActions(), [this, c, alive] {
        if (*alive) handleQuickActions(*c);
      }));
      actions.push_back(action(features::ListEditorGlyphs::add(), l.add(), [this, c, alive] {
        if (*alive) rt::spawn(handleAddOrUpdate(*c, std::nullopt), QStringLiteral("add a rule"));
      }));
    }
    // The script section stands above: the header keeps its top space.
    auto header = tk::mk<tessel::ListHeader>(l.addedRules());
    header->subtitle = l.addedRulesAfterScript();
    header->actions = actions;

    const int count = int(rules_.size());
    auto list = std::make_shared<tk::SliverReorderableList>(
        count, [this, selecting](tk::BuildContext& rowCtx, int index) { return rowAt(rowCtx, index, selecting); },
        [this, id](int from, int to) { container_->notifier(profileRulesProvider(id))->order(from, to); });
    // A fixed extent lets the list work out positions without measuring rows, so it has to be the
    // height the rule rows really take.
    list->itemExtent = features::ruleItemHeight(ctx);
    list->autoScrollerVelocityScalar = 50;
    list->proxyDecorator = [](tk::ViewPtr row, int, const tk::Animation& lift) {
      return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
    };

    tk::Views tail;
    // The gap parts the rules from the sections below, so without rules it would be stray space.
    if (count > 0) tail.push_back(tk::mk<tessel::ListSectionGap>());
    tail.push_back(tk::mk<tk::Padding>(widgets::pageInsets(ctx), widgets::generateGroup({tk::mk<GlobalAddedRulesItem>(id)})));
    tail.push_back(tk::mk<tk::Padding>(widgets::pageInsets(ctx), tk::mk<ExitsSection>(id, false)));
    // The header, the list and the boxes are grouped so that the view still gives its parent a
    // single sliver.
    auto group = tk::mk<tk::SliverMainAxisGroup>(tk::Views{
        tk::mk<tk::SliverToBoxAdapter>(header), list,
        tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::Column>(tail))});
    // A back gesture first clears a selection.
    return tk::mk<tk::PopScope>(group, [this] { return selected_.empty(); }, [this, alive](bool didPop) {
      if (!didPop && *alive) setState([&] { selected_.clear(); });
    });
  }

  tk::ViewPtr rowAt(tk::BuildContext& ctx, int index, bool selecting) {
    // The list asks for rows later than the build that set its count, and rules_ may have changed
    // since; an index out of range gets an empty box instead of a bad read.
    if (index < 0 || index >= rules_.size()) return tk::mk<tk::SizedBox>(0, 0);
    const Rule& rule = rules_[index];
    const int64_t ruleId = rule.id;
    auto item = tk::mk<features::RuleItem>(rule);
    item->selected = selected_.count(ruleId) > 0;
    item->selectionMode = selecting;
    auto alive = alive_;
    // The callbacks capture the id and not the reference, because the next build replaces rules_.
    // Toggling the first row starts selection mode, and toggling off the last selected one ends
    // it.
    item->onSelected = [this, alive, ruleId] {
      if (*alive) setState([&] { selected_ = features::listSelection::toggled(selected_, ruleId); });
    };
    tk::BuildContext* c = &ctx;
    item->onEdit = [this, alive, c](const Rule& r) {
      if (*alive) rt::spawn(handleAddOrUpdate(*c, r), QStringLiteral("edit a rule"));
    };
    auto positioned = tk::mk<tessel::ItemPositionProvider>(tessel::itemPositionOf(index, int(rules_.size())), item);
    auto padded = tk::mk<tk::Padding>(widgets::pageInsets(ctx), positioned);
    // The key sits on the outermost view of the row, where the reorderable list looks for it to
    // follow a row through a move.
    return tk::keyed(features::ruleRowKey(rule), tk::mk<tessel::ReorderDragStartListener>(index, padded));
  }

  void handleSelectAll() {
    std::vector<int64_t> ids;
    for (const Rule& r : rules_) ids.push_back(r.id);
    setState([&] { selected_ = features::listSelection::selectAll(ids, selected_); });
  }

  QCoro::Task<void> handleDelete() {
    // A copy in the coroutine's frame: after the wait `this` may be gone, and the flag must be
    // readable without it.
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(context());
    widgets::Dialogs* dialogs = container_ ? widgets::dialogsOf(*container_) : nullptr;
    if (!dialogs || !profileId_) co_return;
    widgets::MessageOptions options;
    options.title = l.tip();
    options.confirmText = l.delete_();
    options.destructive = true;
    auto asking = dialogs->showMessage(l.deleteMultipTip(l.rule()), options);
    const std::optional<bool> yes = co_await std::move(asking);
    // A dismissed dialog gives no value, which also differs from true. The flag is tested before
    // mounted(), since mounted() already needs a living state.
    if (yes != true || !*alive || !mounted()) co_return;
    // The ids are taken after the answer, so a rule that vanished while the dialog was open and
    // dropped out of the selection is not sent for deletion.
    const QList<int64_t> ids(selected_.begin(), selected_.end());
    container_->notifier(profileRulesProvider(*profileId_))->delAll(ids);
    setState([&] { selected_.clear(); });
  }

  void handleQuickActions(tk::BuildContext& ctx) {
    if (!profileId_ || !container_) return;
    sc::Container* container = container_;
    const int64_t id = *profileId_;
    // The sheet's callback holds the container and the id but not `this`, so presets can still be
    // added after this section is gone.
    auto shown = ui::showNestedSheet(ctx, [container, id](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<features::RulePresetSheet>(
          [container, id](const QList<Rule>& rules) { container->notifier(profileRulesProvider(id))->putAll(rules); });
    });
    (void)shown;
  }

  QCoro::Task<void> handleAddOrUpdate(tk::BuildContext& ctx, std::optional<Rule> rule) {
    std::shared_ptr<bool> alive = alive_;
    if (!profileId_ || !container_) co_return;
    const int64_t id = *profileId_;
    sc::Container* container = container_;
    // The form gets the custom exits of the profile's own and of the global rules. The global list
    // is read once, not watched, as this is an event and not a build.
    QList<Rule> all = rules_;
    all << listOf(container->read(globalRulesProvider));
    const OrderedSet<QString> exits = customExitsOf(all);
    auto shown = tessel::showFormSheet([rule, exits](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<features::RuleForm>(rule, exits); }, ctx);
    const std::any result = co_await std::move(shown);
    // Null when the sheet was dismissed, so nothing is stored. From here on only the local
    // container and id are used, so no alive check is needed for the write.
    const Rule* saved = std::any_cast<Rule>(&result);
    if (!saved) co_return;
    container->notifier(profileRulesProvider(id))->put(*saved);
  }

  std::optional<int64_t> profileId_;
  sc::Container* container_ = nullptr;
  QList<Rule> rules_;
  std::set<int64_t> selected_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> AddedRulesContent::createState() const { return std::make_unique<AddedRulesContentState>(); }

}  // namespace ks::views
