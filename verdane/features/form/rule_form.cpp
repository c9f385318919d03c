/*
 * Builds the rule form, checks its input and closes its sheet with the finished rule. The state
 * object holds the edited values apart from the rule it was given, so dismissing the sheet changes
 * nothing. On each build and each save it passes these values to ruleFormIssue; only when that
 * finds no problem does ruleFromForm make the rule, which is popped as the sheet's result.
 * Problems stay hidden until a save has been refused, and from then on they follow the typing.
 */
#include "verdane/features/form/rule_form.h"

#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/switch.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/storage/ids.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

#include <QRegularExpression>
#include <algorithm>

namespace ks::features {

std::vector<RuleTargetChoice> ruleTargetChoices(const RuleTargetChoice& current, const OrderedSet<QString>& exits) {
  std::vector<RuleTargetChoice> out;
  for (const QString& name : RuleTargets::ruleTargetNames()) out.push_back({false, name});
  for (const QString& name : exits) out.push_back({true, name});
  // An edited rule may use an exit that `exits` lacks. With exits {A} and current exit B the list
  // is the built-in targets, A, B, then the new-exit choice.
  if (current.exit && !current.isNewExit() && !exits.contains(current.name)) out.push_back(current);
  out.push_back({true, QString()});
  // Keeps the current choice among the options. Equality includes the `exit` flag, so a custom
  // exit and a built-in target of the same name are different choices.
  if (std::find(out.begin(), out.end(), current) == out.end()) out.insert(out.begin(), current);
  return out;
}

std::optional<RuleFormIssue> ruleFormIssue(const AppLocalizations& l, RuleAction action, const QString& content,
                                           const RuleTargetChoice& target, const QString& exitName) {
  // Blanks are no content: saving them would store a rule without a payload.
  if (content.trimmed().isEmpty()) return RuleFormIssue{RuleField::content, l.emptyTip(l.content())};
  // The probe carries only the type and the content, which is what the payload check is to judge;
  // target and flags are checked below or not at all.
  Rule probe;
  probe.ruleAction = action;
  probe.content = content;
  // Other payloads, address ranges too, are left to the core, whose refusal shows when the
  // rules are applied.
  if (auto e = probe.payloadError()) return RuleFormIssue{RuleField::content, rulePayloadErrorMessage(l, *e)};
  if (target.isNewExit()) {
    // The name is judged trimmed because ruleFromForm stores it trimmed; otherwise " DIRECT "
    // could slip past a built-in name "DIRECT". A name that another rule's exit already has is not
    // refused: the rule then simply targets that exit.
    const QString name = exitName.trimmed();
    if (name.isEmpty()) return RuleFormIssue{RuleField::exit, l.emptyTip(l.name())};
    if (RuleTargets::ruleTargetNames().contains(name)) return RuleFormIssue{RuleField::exit, l.existsTip(l.name())};
    return std::nullopt;
  }
  // Reached with an empty name only for a non-exit target, which is what initState makes of an
  // edited rule that has no target.
  if (target.name.isEmpty()) return RuleFormIssue{RuleField::target, l.splitStrategyNotEmpty()};
  return std::nullopt;
}

Rule ruleFromForm(const std::optional<Rule>& base, RuleAction action, const QString& content, RuleTargetChoice target,
                  const QString& exitName, bool noResolve, bool src) {
  // Must come before the target is stored: the new-exit choice has an empty name, and the typed
  // one takes its place.
  if (target.isNewExit()) target = {true, exitName.trimmed()};
  Rule r;
  if (base) {
    // Starting from a copy keeps the id and whatever else the form does not edit, so the caller
    // can match the result to the rule it replaces.
    r = *base;
  } else {
    r.id = snowflake().id();
    r.ruleAction = RuleAction::DOMAIN;
  }
  r.ruleAction = action;
  r.content = content;
  r.ruleTarget = target.name;
  r.customExit = target.exit;
  // The flags are stored for every type, including those whose switches the form does not show.
  r.noResolve = noResolve;
  r.src = src;
  return r;
}

namespace {

class RuleFormState : public tk::State<RuleForm> {
 public:
  void initState() override {
    const std::optional<Rule>& r = view().rule;
    const QList<RuleAction> actions = addedRuleActions();
    action_ = r ? r->ruleAction : actions.front();
    // A new rule starts on the first base target. An edited rule without a target gets an empty
    // name, which ruleFormIssue refuses until the user picks one.
    target_ = {r ? r->customExit : false, r ? r->ruleTarget.value_or(QString()) : RuleTargets::baseTargetNames().front()};
    content_.setText(r ? r->content.value_or(QString()) : QString());
    noResolve_ = r && r->noResolve;
    src_ = r && r->src;
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    tk::BuildContext* c = &ctx;
    const std::optional<RuleFormIssue> issue = currentIssue(l);
    const std::optional<RuleFormIssue> shown = submitted_ ? issue : std::nullopt;
    // Before the first refused save nothing on the page depends on the typed text, so typing
    // causes no rebuild. Afterwards each change rebuilds, and the message moves on or disappears.
    auto refresh = [this](const QString&) {
      if (submitted_) setState();
    };
    auto submit = [this, c](const QString&) { handleSubmit(*c); };

    tk::Views basic;
    const QList<RuleAction> actionList = addedRuleActions();
    basic.push_back(widgets::ListItem::options<RuleAction>(
        tk::mk<tk::Text>(l.proxyType()), std::vector<RuleAction>(actionList.begin(), actionList.end()), action_,
        [](const RuleAction& a) { return enumWire(a); }, [this](const RuleAction& a) { setState([&] { action_ = a; }); }));

    auto content = tk::mk<FormRowTextField>(&content_);
    content->hintText = l.inputRuleContent();
    content->inputFormatters = TextInputLimits::limit(1024);
    content->autocorrect = false;
    content->onChanged = refresh;
    content->onSubmitted = submit;
    basic.push_back(row(l.content(), content, shown, RuleField::content));

    // Computed from the live choice, not the rule's first one: an exit outside `exits` is offered
    // only while it is selected.
    const std::vector<RuleTargetChoice> choices = ruleTargetChoices(target_, view().exits);
    std::set<RuleTargetChoice> starts;
    // Marks the first named exit and the new-exit choice as starts. With targets X, Y, exits A, B
    // and the new-exit choice, the marks fall on A and the last entry.
    for (const RuleTargetChoice& t : choices)
      if (t.exit && !t.isNewExit()) {
        starts.insert(t);
        break;
      }
    starts.insert(RuleTargetChoice{true, QString()});
    const QString newExit = l.customExit();
    basic.push_back(widgets::ListItem::options<RuleTargetChoice>(
        tk::mk<tk::Text>(l.splitStrategy()), choices, target_,
        [newExit](const RuleTargetChoice& t) { return t.isNewExit() ? newExit : t.name; },
        [this](const RuleTargetChoice& t) { setState([&] { target_ = t; }); }, starts));

    // The field exists only while the new-exit choice is selected, but its controller belongs to
    // the state, so a typed name survives switching to another target and back.
    if (target_.isNewExit()) {
      auto name = tk::mk<FormRowTextField>(&exitName_);
      name->hintText = l.inputExitName();
      name->inputFormatters = TextInputLimits::policyName(64);
      name->inputFormatters.insert(name->inputFormatters.begin(), tk::FilteringTextInputFormatter::singleLine());
      name->autofocus = true;
      name->autocorrect = false;
      name->onChanged = refresh;
      name->onSubmitted = submit;
      basic.push_back(row(l.name(), name, shown, RuleField::exit));
    }

    tk::Views sections{widgets::generateSection(basic, l.basicInfo())};
    // Hiding the switches does not reset them: after changing to a type without parameters and
    // back, they show their earlier values.
    if (RuleActionExt::hasParams(action_)) {
      sections.push_back(widgets::generateSection(
          {switchRow(l.noResolveHostname(), noResolve_, [this](bool v) { setState([&] { noResolve_ = v; }); }),
           switchRow(l.matchSourceIp(), src_, [this](bool v) { setState([&] { src_ = v; }); })},
          l.additionalParameters()));
    }
    auto page = tk::mk<FormPage>(view().rule ? l.editRule() : l.addRule(), sections);
    page->onSave = [this, c] { handleSubmit(*c); };
    // The page shows the message for any field. This matters for RuleField::target, since the
    // target row is not made by row() and so cannot be marked invalid.
    if (shown) page->errorText = shown->message;
    return page;
  }

 private:
  static tk::ViewPtr row(const QString& title, tk::ViewPtr field, const std::optional<RuleFormIssue>& issue, RuleField f) {
    auto r = tk::mk<FormRow>(title, std::move(field));
    r->invalid = issue && issue->field == f;
    if (r->invalid) r->invalidMessage = issue->message;
    return r;
  }

  // A switch at the row's end; a tap anywhere on the row flips it too.
  static tk::ViewPtr switchRow(const QString& title, bool value, std::function<void(bool)> onChanged) {
    auto sw = tk::mk<tessel::Switch>(value);
    sw->onChanged = [onChanged](bool v) { onChanged(v); };
    sw->semanticLabel = title;
    auto r = tk::mk<FormRow>(title, sw);
    // `value` is the one from this build, so the tap is right only because each change calls
    // setState, which builds the row anew with the new value.
    r->onPressed = [onChanged, value] { onChanged(!value); };
    return r;
  }

  std::optional<RuleFormIssue> currentIssue(const AppLocalizations& l) const {
    return ruleFormIssue(l, action_, content_.text(), target_, exitName_.text());
  }

  void handleSubmit(tk::BuildContext& ctx) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // Checks again instead of reusing the result from build(), which can be out of date because
    // typing does not rebuild before the first refusal.
    if (currentIssue(l)) {
      setState([this] { submitted_ = true; });
      return;
    }
    const Rule result = ruleFromForm(view().rule, action_, content_.text(), target_, exitName_.text(), noResolve_, src_);
    // The result travels as a std::any holding a Rule, so the receiver has to cast to exactly that
    // type.
    if (auto* nav = tk::Navigator::maybeOf(ctx)) nav->pop(std::any(result));
  }

  RuleAction action_ = RuleAction::DOMAIN;
  RuleTargetChoice target_;
  tk::TextEditingController content_, exitName_;
  bool noResolve_ = false, src_ = false;
  bool submitted_ = false;  // from the first refused save on, problems show
};

}  // namespace

std::unique_ptr<tk::StateBase> RuleForm::createState() const { return std::make_unique<RuleFormState>(); }

}  // namespace ks::features
