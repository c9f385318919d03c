/*
 * Edits the rules of a custom profile in three ways: row by row in a list page, one rule in a
 * nested form, or the whole list as text. The form works on a draft in `ruleProvider`, overridden
 * for its sheet, and the profile's list changes only when handleSaveRule puts the draft there.
 * Form and text edit share ruleSaveError, so both accept the same rules. The list page watches the
 * profile's rules and its data, so each stored change rebuilds the rows and their issue checks.
 */
#include "verdane/views/profiles/rules/custom_rules.h"

#include "platform/base/enums.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/storage/ids.h"
#include "verdane/features/form/custom_issues.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/features/form/pick_in_sheet.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/features/form/rule_item.h"
#include "verdane/features/form/rule_presets.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/ui/profile_id_provider.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_value.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"

#include <any>

namespace ks::views {

namespace ctxx = tessel::BuildContextExtension;

namespace {

// The types the editor offers: every type but SUB-RULE, in declaration order.
std::vector<RuleAction> editorRuleActions() {
  // The exclusion matches the rest of the editor: ruleSaveError refuses SUB_RULE, and
  // readRuleListEdit drops such lines.
  std::vector<RuleAction> out;
  for (RuleAction a : enumValues<RuleAction>())
    if (a != RuleAction::SUB_RULE) out.push_back(a);
  return out;
}

}  // namespace

// ---- checks ----

std::optional<QString> ruleSaveError(const AppLocalizations& l, const Rule& rule) {
  // The checks run in a fixed order and the first failure is the one reported: type, malformed
  // payload, missing payload, missing target. A rule with neither payload nor target is thus told
  // about the payload first.
  if (rule.ruleAction == RuleAction::SUB_RULE) return l.invalidSubRule(rule.subRule.value_or(QString()));
  if (auto e = rule.payloadError()) return rulePayloadErrorMessage(l, *e);
  // MATCH carries no payload, so it goes straight to the target check. For RULE_SET the payload is
  // the provider's name and for other types the content; a content left over from an earlier type
  // is not looked at for a RULE_SET.
  if (rule.ruleAction != RuleAction::MATCH) {
    const bool set = rule.ruleAction == RuleAction::RULE_SET;
    const std::optional<QString>& payload = set ? rule.ruleProvider : rule.content;
    if (!payload || payload->isEmpty()) return set ? l.emptyTip(l.ruleSet()) : l.contentNotEmpty();
  }
  // Asked of all types, MATCH included.
  if (!rule.ruleTarget || rule.ruleTarget->isEmpty()) return l.splitStrategyNotEmpty();
  return std::nullopt;
}

// All or nothing: the result holds either an error or the rules to store, never both, so a caller
// that sees no error can replace the whole list with it.
RuleListEdit readRuleListEdit(const AppLocalizations& l, const QString& text, const QList<Rule>& current) {
  RuleListEdit out;
  QList<std::pair<int, Rule>> lines;
  try {
    // Decoding gets the current rules as well as the text and gives each rule with its line
    // number, which the messages below need.
    lines = decodeRuleList(text, current);
  } catch (const RuleLineException& e) {
    out.error = l.lineIssueTip(e.line(), l.ruleTextInvalid());
    return out;
  }
  for (const auto& [line, rule] : lines) {
    // A custom profile holds no sub-rules, so such a line is neither checked nor kept.
    if (rule.ruleAction == RuleAction::SUB_RULE) continue;
    if (auto message = ruleSaveError(l, rule)) {
      out.error = l.lineIssueTip(line, *message);
      out.rules.clear();
      return out;
    }
    out.rules << rule;
  }
  return out;
}

// Maps each original id to its copy, so the caller can place the copy after its original. The
// result follows the order of `rules`, not of `ids`, and an id without a rule is skipped.
OrderedMap<int64_t, Rule> ruleCopiesOf(const QList<Rule>& rules, const QList<int64_t>& ids) {
  OrderedMap<int64_t, Rule> out;
  for (const Rule& r : rules) {
    if (!ids.contains(r.id)) continue;
    Rule copy = r;
    // A fresh id makes the copy a rule of its own. The stored order is cleared because it belongs
    // to the original's place; the copy's place is settled by whoever inserts it.
    copy.id = snowflake().id();
    copy.order.reset();
    out.insert(r.id, copy);
  }
  return out;
}

// Stores the draft and returns nothing, or returns the message that tells why it was not stored.
// Nothing is written on any of the failing paths.
std::optional<QString> handleSaveRule(const AppLocalizations& l, sc::Container& container, std::optional<int64_t> profileId) {
  // A form opened outside a profile has nowhere to store the rule.
  if (!profileId) return l.nullTip(l.profile());
  Rule rule = container.read(ruleProvider);
  if (auto message = ruleSaveError(l, rule)) return message;
  // The id -1 marks a rule that was never stored. It gets a real id after the checks, so a refused
  // save leaves the draft as new; an edited rule keeps its id for put().
  if (rule.id == -1) rule.id = snowflake().id();
  container.notifier(profileRulesProvider(*profileId))->put(rule);
  return std::nullopt;
}

// Opens the form for a given rule, or for a fresh one when none is given. The sheet overrides
// ruleProvider with this start value, so typing changes the sheet's draft and a sheet closed
// without saving leaves the profile's list alone.
void openRuleEditor(tk::BuildContext& ctx, int64_t profileId, std::optional<Rule> rule) {
  const Rule start = rule ? *rule : Rule::init();
  auto shown = features::showNestedFormSheet<Rule>(
      ctx, [](sc::Container& c) { return c.read(ruleProvider); },
      [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<AddOrEditRuleView>(); },
      {sc::overrideWithValue(ruleProvider, start)}, profileId);
  (void)shown;
}

// ---- the rule form ----

namespace {

// An invalid row's info button, standing before its field or value.
tk::ViewPtr infoBefore(const QString& message, tk::ViewPtr value) {
  // The value is flexible, so a long name gives way to the button instead of pushing the row past
  // its width.
  auto row = tk::mk<tk::Row>(tk::Views{widgets::infoMessageButton(message), tk::mk<tk::SizedBox>(8, -1), tk::Flexible(std::move(value))});
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return row;
}

// The form's state. The rule itself is not kept here but in ruleProvider, which every control
// writes through editRule and the build watches; only the text field has a controller of its own.
class AddOrEditRuleViewState : public tk::State<AddOrEditRuleView> {
 public:
  void didChangeDependencies() override {
    container_ = tk::ProviderScope::containerOf(context());
    if (const ui::ProfileIdProvider* scope = ui::ProfileIdProvider::of(context())) profileId_ = scope->profileId;
    // This method can run again when something above changes. The profile id is refreshed each
    // time, but what follows must happen once: a second pass would reset the text field and bind
    // the save again.
    if (bound_ || !container_) return;
    bound_ = true;
    opened_ = container_->read(ruleProvider);
    // The controller is filled from the draft once. From then on text flows the other way, from
    // the field's onChanged into the draft, so a rebuild does not disturb the cursor.
    content_.setText(opened_.content.value_or(QString()));
    auto alive = alive_;
    // The sheet keeps this callback and could call it after the form is gone, so it checks its own
    // reference to the flag before it uses `this`.
    features::NestedFormSheet::bindSave(context(), [this, alive]() -> QCoro::Task<void> {
      if (!*alive) co_return;
      auto saving = handleSave();
      co_await std::move(saving);
    });
  }
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  // Reads the draft, changes one part and sets it whole. Reading it anew each time keeps two edits
  // in a row from undoing each other, and setting it triggers the watch that redraws the form.
  void editRule(const std::function<void(Rule&)>& edit) {
    if (!container_) return;
    Rule r = container_->read(ruleProvider);
    edit(r);
    container_->notifier(ruleProvider)->setValue(r);
  }

  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = textsOf(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const Rule rule = ref.watch(ruleProvider);
    // 0 stands in for "no profile" in the validity lookups, which need some id as part of their
    // key.
    const int64_t profile = profileId_.value_or(0);
    tk::BuildContext* c = &ctx;

    tk::Views basic;
    auto type = tk::mk<features::FormRow>(l.proxyType(), widgets::listValueWithChevron(ctx, enumWire(rule.ruleAction), std::nullopt, true));
    type->onPressed = [this, c] { rt::spawn(pickType(*c), QStringLiteral("pick a rule type")); };
    basic.push_back(type);

    if (rule.ruleAction == RuleAction::RULE_SET) {
      // An empty name counts as none chosen: the row then shows the placeholder and is not marked
      // invalid. Only a chosen name that the validity provider rejects turns red.
      const std::optional<QString> name = rule.ruleProvider && !rule.ruleProvider->isEmpty() ? rule.ruleProvider : std::nullopt;
      const bool invalid = name && !ref.watch(customProfileRuleProviderIsValidProvider(CustomNameKey{profile, name}));
      tk::ViewPtr value =
          widgets::listValueWithChevron(ctx, name ? *name : l.selectRuleSet(), invalid ? std::optional<tk::Color>(scheme.error) : std::nullopt);
      if (invalid) value = infoBefore(l.invalidRuleSet(*name), value);
      auto row = tk::mk<features::FormRow>(l.ruleSet(), value);
      row->invalid = invalid;
      if (invalid) row->invalidMessage = l.invalidRuleSet(*name);
      row->onPressed = [this, c] { rt::spawn(pickRuleSet(*c), QStringLiteral("pick a rule set")); };
      basic.push_back(row);
    } else if (rule.ruleAction != RuleAction::MATCH) {
      auto field = tk::mk<features::FormRowTextField>(&content_);
      field->hintText = l.inputRuleContent();
      field->inputFormatters = TextInputLimits::limit(1024);
      field->autocorrect = false;
      field->onChanged = [this](const QString& text) { editRule([&](Rule& r) { r.content = text; }); };
      // Worked out from the draft on each rebuild, so the mark comes and goes while the user
      // types. ruleSaveError asks the same question on save, so what is marked here also blocks
      // saving.
      const std::optional<RulePayloadError> error = rule.payloadError();
      auto row = tk::mk<features::FormRow>(l.content(), error ? infoBefore(rulePayloadErrorMessage(l, *error), field) : tk::ViewPtr(field));
      if (error) {
        row->invalid = true;
        row->invalidMessage = rulePayloadErrorMessage(l, *error);
      }
      basic.push_back(row);
    }

    const std::optional<QString> target = rule.ruleTarget && !rule.ruleTarget->isEmpty() ? rule.ruleTarget : std::nullopt;
    // Unlike the rule set, the target is looked up even when none is chosen. The row can then be
    // marked invalid without a message, since the message needs a name to show.
    const bool targetInvalid = !ref.watch(customProfileTargetIsValidProvider(CustomNameKey{profile, target}));
    tk::ViewPtr targetValue = widgets::listValueWithChevron(ctx, target ? *target : l.selectSplitStrategy(),
                                                        targetInvalid ? std::optional<tk::Color>(scheme.error) : std::nullopt);
    if (targetInvalid && target) targetValue = infoBefore(l.invalidPolicy(*target), targetValue);
    auto targetRow = tk::mk<features::FormRow>(l.splitStrategy(), targetValue);
    targetRow->invalid = targetInvalid;
    if (targetInvalid && target) targetRow->invalidMessage = l.invalidPolicy(*target);
    targetRow->onPressed = [this, c] { rt::spawn(pickTarget(*c), QStringLiteral("pick a rule target")); };
    basic.push_back(targetRow);

    tk::Views sections{widgets::generateSection(basic, l.basicInfo())};
    if (RuleActionExt::hasParams(rule.ruleAction)) {
      // While the source IP is matched there is no host name to resolve: the switch shows on and
      // stays; the stored no-resolve value is kept for when it is turned off again.
      auto noResolve = tk::mk<tessel::Switch>(rule.noResolve || rule.src);
      noResolve->semanticLabel = l.noResolveHostname();
      // No handler is set while src is on, neither here nor on the row below, so neither a tap on
      // the switch nor one on the row can change the hidden value.
      if (!rule.src) noResolve->onChanged = [this](bool v) { editRule([&](Rule& r) { r.noResolve = v; }); };
      auto noResolveRow = tk::mk<features::FormRow>(l.noResolveHostname(), noResolve);
      // The row toggles from the value this build showed. Each edit causes a rebuild, which gives
      // the row a new handler with the new value.
      if (!rule.src) noResolveRow->onPressed = [this, v = rule.noResolve] { editRule([&](Rule& r) { r.noResolve = !v; }); };
      auto src = tk::mk<tessel::Switch>(rule.src);
      src->semanticLabel = l.matchSourceIp();
      src->onChanged = [this](bool v) { editRule([&](Rule& r) { r.src = v; }); };
      auto srcRow = tk::mk<features::FormRow>(l.matchSourceIp(), src);
      srcRow->onPressed = [this, v = rule.src] { editRule([&](Rule& r) { r.src = !v; }); };
      sections.push_back(widgets::generateSection({noResolveRow, srcRow}, l.additionalParameters()));
    }
    // A new rule is not stored yet, and without a profile there is no list to delete from, so the
    // action appears only when both exist.
    if (rule.id != -1 && profileId_) {
      tk::TextStyle danger = ctxx::listTitleStyle(ctx);
      danger.color = scheme.error;
      auto del = tk::mk<features::FormRow>(l.delete_());
      del->titleStyle = danger;
      del->onPressed = [this, c, profile] { rt::spawn(handleDelete(*c, profile), QStringLiteral("delete a rule")); };
      sections.push_back(widgets::generateSection({del}, l.action()));
    }
    auto page = tk::mk<features::FormPage>(rule.id == -1 ? l.addRule() : l.editRule(), sections);
    // Leads to the same handleSave() that was bound to the sheet earlier, so both ways of saving
    // run the same checks.
    page->onSave = [this] { rt::spawn(handleSave(), QStringLiteral("save a rule")); };
    page->saveInBar = true;
    return page;
  }

  QCoro::Task<void> handleSave() {
    if (!container_ || !mounted()) co_return;
    const AppLocalizations& l = textsOf(context());
    const std::optional<QString> blocked = handleSaveRule(l, *container_, profileId_);
    // A refused save shows its reason and leaves the form open with the draft as it was, ready to
    // be corrected.
    if (blocked) {
      auto alert = features::showSaveBlocked(context(), *blocked);
      co_await std::move(alert);
      co_return;
    }
    features::NestedFormSheet::leave(context());
  }

  QCoro::Task<void> handleDelete(tk::BuildContext& ctx, int64_t profile) {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    auto asking = widgets::confirmDestructive(container_, l.deleteTip(l.rule()), l.delete_());
    const bool yes = co_await std::move(asking);
    // The copied flag comes first, because mounted() and container_ are read through `this`, which
    // may be gone after the wait.
    if (!yes || !*alive || !mounted() || !container_) co_return;
    // The form's edits never touch the id, so the draft still names the stored rule even when its
    // other fields have been changed.
    const int64_t id = container_->read(ruleProvider).id;
    container_->notifier(profileRulesProvider(profile))->delAll({id});
    features::NestedFormSheet::leave(context());
  }

  QCoro::Task<void> pickType(tk::BuildContext& ctx) {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    features::SelectionSheet<RuleAction> sheet;
    sheet.title = l.proxyType();
    features::SelectionSection<RuleAction> all{std::nullopt, editorRuleActions(), {}};
    all.descriptionOf = [](tk::BuildContext& c, const RuleAction& a) -> std::optional<QString> { return ruleActionDesc(textsOf(c), a); };
    sheet.sections = {all};
    sheet.itemLabel = [](const RuleAction& a) { return enumWire(a); };
    // Read from the draft through the sheet's ref, so the mark shows the current type and not the
    // one at opening.
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<RuleAction> { return ref.watch(ruleProvider).ruleAction; };
    auto picking = features::pickInSheet(ctx, std::move(sheet));
    const std::any picked = co_await std::move(picking);
    if (!*alive || !picked.has_value()) co_return;
    // Changes the type alone. Content and rule set stay in the draft, so going from RULE_SET to
    // MATCH and back finds the chosen set again.
    if (const auto* a = std::any_cast<RuleAction>(&picked)) editRule([&](Rule& r) { r.ruleAction = *a; });
  }

  QCoro::Task<void> pickRuleSet(tk::BuildContext& ctx) {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    features::SelectionSheet<QString> sheet;
    sheet.title = l.ruleSet();
    // The names are read once as the sheet opens; it does not follow providers added later.
    const OrderedSet<QString> names = container_->read(appProviderNamesProvider(ProviderKind::rule));
    sheet.sections = {features::SelectionSection<QString>{std::nullopt, std::vector<QString>(names.begin(), names.end()), {}}};
    sheet.itemLabel = [](const QString& n) { return n; };
    sheet.selectedOf = [](tk::WatchRef& ref) { return ref.watch(ruleProvider).ruleProvider; };
    sheet.emptyText = l.nullTip(l.ruleProviders());
    auto picking = features::pickInSheet(ctx, std::move(sheet));
    const std::any picked = co_await std::move(picking);
    if (!*alive || !picked.has_value()) co_return;
    if (const auto* n = std::any_cast<QString>(&picked)) editRule([&](Rule& r) { r.ruleProvider = *n; });
  }

  QCoro::Task<void> pickTarget(tk::BuildContext& ctx) {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    const int64_t profile = profileId_.value_or(0);
    // Both are read once for this sheet. Without profile data the group and proxy sections stay
    // empty and the built-in targets are still offered.
    const std::optional<CustomProfileData> data = container_->read(customProfileDataProvider(profile));
    const auto proxiesState = container_->read(customProxiesProvider);
    features::SelectionSheet<QString> sheet;
    sheet.title = l.splitStrategy();
    OrderedSet<QString> groupNames;
    OrderedMap<QString, QString> groupTypes, proxyTypes;
    std::vector<QString> groups, locals;
    if (data) {
      for (const ProxyGroup& g : data->proxyGroups) {
        groupNames.insert(g.name);
        groups.push_back(g.name);
        groupTypes.insert(g.name, enumWire(g.type));
      }
      // Not every stored custom proxy is offered: a proxy has to be among those this profile
      // names. While the proxies have no value, the section is simply empty.
      const OrderedSet<QString> named = data->namedProxies();
      if (proxiesState.hasValue())
        for (const CustomProxy& p : *proxiesState.valueOrNone())
          if (named.contains(p.name())) {
            locals.push_back(p.name());
            proxyTypes.insert(p.name(), p.type());
          }
    }
    std::vector<QString> basicNames;
    // A built-in name that a group also bears is left to the group section, so the same name does
    // not stand in two places with two meanings.
    for (const QString& n : RuleTargets::ruleTargetNames())
      if (!groupNames.contains(n)) basicNames.push_back(n);
    features::SelectionSection<QString> basicSection{l.basicStrategy(), basicNames, {}};
    features::SelectionSection<QString> groupSection{l.ruleTarget(), groups, {}};
    // The lookup map is copied into the callback, so a row drawn later does not depend on the
    // locals of this coroutine.
    groupSection.descriptionOf = [groupTypes](tk::BuildContext&, const QString& n) -> std::optional<QString> {
      const QString* t = groupTypes.find(n);
      return t ? std::optional<QString>(*t) : std::nullopt;
    };
    features::SelectionSection<QString> localSection{l.localProxies(), locals, {}};
    localSection.descriptionOf = [proxyTypes](tk::BuildContext&, const QString& n) -> std::optional<QString> {
      const QString* t = proxyTypes.find(n);
      return t ? std::optional<QString>(*t) : std::nullopt;
    };
    sheet.sections = {basicSection, groupSection, localSection};
    sheet.itemLabel = [](const QString& n) { return n; };
    sheet.selectedOf = [](tk::WatchRef& ref) { return ref.watch(ruleProvider).ruleTarget; };
    auto picking = features::pickInSheet(ctx, std::move(sheet));
    const std::any picked = co_await std::move(picking);
    // A dismissed sheet gives an empty result and keeps the old target. The flag is checked first,
    // as editRule works on the state.
    if (!*alive || !picked.has_value()) co_return;
    if (const auto* n = std::any_cast<QString>(&picked)) editRule([&](Rule& r) { r.ruleTarget = *n; });
  }

  sc::Container* container_ = nullptr;
  std::optional<int64_t> profileId_;
  Rule opened_;
  // Set once the draft was read and the save bound; see didChangeDependencies().
  bool bound_ = false;
  tk::TextEditingController content_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> AddOrEditRuleView::createState() const { return std::make_unique<AddOrEditRuleViewState>(); }

// ---- the rules page ----

namespace {

// Opens the rules as text and, on save, replaces the list with what the text says. Without loaded
// rules nothing opens, since an empty text saved over them would wipe the list.
QCoro::Task<void> quickEditRules(tk::BuildContext& ctx, sc::Container* container, int64_t profileId) {
  const auto state = container->read(profileRulesProvider(profileId));
  if (!state.hasValue()) co_return;
  const QList<Rule> rules = *state.valueOrNone();
  const AppLocalizations& l = textsOf(ctx);
  const AppLocalizations* texts = &l;
  features::QuickEditSave save = [texts, container, profileId](QString text) -> QCoro::Task<void> {
    // The list is read again at each save, so the text is decoded against the rules of that moment
    // and not those of the opening.
    const auto now = container->read(profileRulesProvider(profileId));
    const QList<Rule> current = now.hasValue() ? *now.valueOrNone() : QList<Rule>{};
    const RuleListEdit edit = readRuleListEdit(*texts, text, current);
    // Thrown before the write, so a text with one bad line leaves the stored list untouched. The
    // exception carries the message, with its line number, to the quick editor.
    if (edit.error) throw StateError(*edit.error);
    // Replaces the whole list: a rule whose line was removed from the text is removed from the
    // profile.
    container->notifier(profileRulesProvider(profileId))->setAll(edit.rules);
    co_return;
  };
  auto editing = features::showQuickEdit(ctx, save, encodeRuleList(rules), l.rule(), l.ruleListInvalid(), pages::Language::yaml,
                                         EditorSchema::rules);
  co_await std::move(editing);
}

// The token is held weakly, so the waiting dialog does not prolong its life, and is tested after
// the answer: once the page is gone, even a confirmed delete is dropped.
QCoro::Task<void> confirmDeleteRule(tk::BuildContext& ctx, std::weak_ptr<const bool> life, sc::Container* container,
                                    int64_t profileId, int64_t ruleId) {
  const AppLocalizations& l = textsOf(ctx);
  auto asking = widgets::confirmDestructive(container, l.deleteTip(l.rule()), l.delete_());
  const bool yes = co_await std::move(asking);
  if (!yes || life.expired()) co_return;
  container->notifier(profileRulesProvider(profileId))->delAll({ruleId});
}

}  // namespace

tk::ViewPtr CustomRulesView::build(tk::BuildContext& ctx) const {
  const int64_t id = profileId;
  return tk::mk<tk::Consumer>([id](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    // A new page object for new data, so rows check against it again.
    auto data = std::make_shared<const std::optional<CustomProfileData>>(ref.watch(customProfileDataProvider(id)));
    sc::Container* container = &ref.container();
    tk::BuildContext* c = &ctx;
    // This view has no state and so no alive flag; the element's token plays that part for the
    // delete action of the row menus.
    const std::weak_ptr<const bool> life = ctx.element().lifeToken();

    auto page = std::make_shared<features::ListEditorPage<Rule, int64_t>>(l.rule());
    page->itemsOf = [id](tk::WatchRef& r) -> std::optional<std::vector<Rule>> {
      const auto& state = r.watch(profileRulesProvider(id));
      // No value is reported as such rather than as an empty list, so the page can tell rules that
      // are not there yet from a profile that has none.
      if (!state.hasValue()) return std::nullopt;
      const QList<Rule>& rules = *state.valueOrNone();
      return std::vector<Rule>(rules.begin(), rules.end());
    };
    const AppLocalizations* texts = &l;
    page->itemBuilder = [id, data, texts](tk::BuildContext& rowCtx, sc::Container&, const Rule& rule, int, bool selecting,
                                          bool selected, tk::Fn<void()> toggle) -> tk::ViewPtr {
      (void)rowCtx;
      auto item = tk::mk<features::RuleItem>(rule);
      item->selected = selected;
      item->selectionMode = selecting;
      item->onSelected = toggle;
      auto at = std::make_shared<tk::BuildContext*>(&rowCtx);
      // The editor gets the rule as its start value and copies it into a draft, so the row stays
      // as it is until the draft is saved.
      item->onEdit = [id, at](const Rule& r) { openRuleEditor(**at, id, r); };
      item->issueCheck = [data, texts](const Rule& r) -> std::optional<QString> {
        // Without profile data there is nothing to check names against, so the row shows no issue
        // instead of a false one. Once the data arrives, the watch rebuilds the page and the check
        // runs again.
        if (!*data) return std::nullopt;
        const QList<CustomIssue> issues = customRuleIssues(r, **data);
        if (issues.isEmpty()) return std::nullopt;
        return features::customIssuesMessage(issues, *texts);
      };
      return item;
    };
    page->onReorder = [container, id](int from, int to) { container->notifier(profileRulesProvider(id))->order(from, to); };
    page->onAdd = [c, id] { openRuleEditor(*c, id, std::nullopt); };
    page->onQuickEdit = [c, container, id] { rt::spawn(quickEditRules(*c, container, id), QStringLiteral("quick edit rules")); };
    auto presets = tessel::menuAction(l.quickActions(), nullptr, [c, container, id] {
      auto sheet = ui::showNestedSheet(*c, [container, id](tk::BuildContext&) -> tk::ViewPtr {
        return tk::mk<features::RulePresetSheet>(
            [container, id](const QList<Rule>& rules) { container->notifier(profileRulesProvider(id))->putAll(rules); });
      });
      (void)sheet;
    });
    page->addMenuItems = {presets};
    page->emptyText = l.ruleEmpty();
    page->itemExtent = features::ruleItemHeight(ctx);
    page->idOf = [](const Rule& r) { return r.id; };
    // The page hands over a set of ids and the notifier takes a list, so it is converted; all go
    // in a single call.
    page->onDelete = [container, id](const std::set<int64_t>& ids) {
      container->notifier(profileRulesProvider(id))->delAll(QList<int64_t>(ids.begin(), ids.end()));
    };
    page->searchTextsOf = [](const Rule& r) { return r.searchFields(); };
    page->menuItemsOf = [c, container, id, life, texts](const Rule& rule) {
      const int64_t ruleId = rule.id;
      auto copy = tessel::menuAction(texts->copy(), nullptr, [container, id, ruleId] {
        // The list is read when the item is tapped, so the copy has the rule's current content. If
        // the rule is gone by then, there is no copy and nothing to insert.
        auto list = container->notifier(profileRulesProvider(id));
        list->insertAfterEach(ruleCopiesOf(list->value(), {ruleId}));
      });
      auto del = tessel::menuAction(
          texts->delete_(), nullptr,
          [c, container, id, life, ruleId] {
            // Tested before `c` is dereferenced: the menu may outlive the page, and the raw
            // context pointer does not keep its element alive.
            if (life.expired()) return;
            rt::spawn(confirmDeleteRule(*c, life, container, id, ruleId), QStringLiteral("delete a rule"));
          },
          true);
      return std::vector<tessel::PopupMenuItemPtr>{copy, del};
    };
    return page;
  });
}

}  // namespace ks::views
