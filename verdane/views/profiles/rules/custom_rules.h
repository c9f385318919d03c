#pragma once
// The rules page of a custom profile and its rule editor: the list (search, drag to reorder,
// select and delete, copy, quick edit as text, presets) over the profile's `ProfileRules`, and the
// form that adds or changes one rule in a nested form sheet. Both read the profile's rules only
// through the rule list's operations, which show a change at once and write it afterwards.
#include "platform/base/ordered.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/rule.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// Why the rule cannot be saved from a custom profile's editor, or none: a SUB-RULE is refused,
// then the payload check of its type, then an empty payload (the rule set for RULE-SET, the
// content otherwise; MATCH needs none), then an empty target.
std::optional<QString> ruleSaveError(const AppLocalizations& l, const Rule& rule);

// The rules of a quick-edit text, checked line by line as the editor checks one rule: a line of
// no known type, a SUB-RULE line or a rule that `ruleSaveError` refuses ends it with
// "Line n: message" of that line. Lines equal to a current rule's line keep its id.
struct RuleListEdit {
  QList<Rule> rules;
  std::optional<QString> error;
};
RuleListEdit readRuleListEdit(const AppLocalizations& l, const QString& text, const QList<Rule>& current);

// The copies `copy` inserts: for each rule of `rules` whose id is in `ids`, the rule id mapped to
// an equal rule with a new id and no key.
OrderedMap<int64_t, Rule> ruleCopiesOf(const QList<Rule>& rules, const QList<int64_t>& ids);

// The page of one custom profile's rules, titled "Rules"; pushed as a nested page. Its rows open
// `AddOrEditRuleView` in a nested form sheet under the profile's id. Immutable.
class CustomRulesView : public tk::StatelessView {
 public:
  explicit CustomRulesView(int64_t profileId) : profileId(profileId) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
};

// The form of one rule: it edits the `ruleProvider` of the enclosing scope (overridden with the
// rule, or with `Rule::init()` for a new one) under a `ui::ProfileIdProvider`; its save is bound to
// the nested form sheet, stores the rule through `ProfileRules::put` and closes the sheet page.
class AddOrEditRuleView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Opens the rule form for `rule` (none: a new rule) in a nested form sheet of the profile; does
// not wait for it.
void openRuleEditor(tk::BuildContext& ctx, int64_t profileId, std::optional<Rule> rule);

// The form's save: none when the rule was stored (a new rule with a new id), else the message
// that blocks saving (also without a profile to store into). `container` holds the scoped
// `ruleProvider`.
std::optional<QString> handleSaveRule(const AppLocalizations& l, sc::Container& container, std::optional<int64_t> profileId);

}  // namespace ks::views
