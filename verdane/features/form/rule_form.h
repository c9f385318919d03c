#pragma once
// The form sheet that adds a routing rule to, or edits one of, a list of added rules: type,
// payload, target (built-in, a custom exit in use, or a new one) and the two parameters. Its
// sheet closes with the edited Rule, or with nothing when dismissed.
#include "platform/base/ordered.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/rule.h"

#include <QString>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// A target choice: `exit` marks a custom exit; an exit with an empty name is the new-exit choice.
struct RuleTargetChoice {
  bool exit = false;
  QString name;
  bool isNewExit() const { return exit && name.isEmpty(); }
  bool operator==(const RuleTargetChoice&) const = default;
  bool operator<(const RuleTargetChoice& o) const { return exit != o.exit ? exit < o.exit : name < o.name; }
};

// The targets offered for `current`: the built-in ones, the custom exits in use (and the current
// exit when it is not among them), the new-exit choice; a current target found nowhere first.
std::vector<RuleTargetChoice> ruleTargetChoices(const RuleTargetChoice& current, const OrderedSet<QString>& exits);

enum class RuleField { content, target, exit };
struct RuleFormIssue {
  RuleField field;
  QString message;
};

// The form's first problem, or none. Blank content counts as empty.
std::optional<RuleFormIssue> ruleFormIssue(const AppLocalizations& l, RuleAction action, const QString& content,
                                           const RuleTargetChoice& target, const QString& exitName);

// The rule a valid form saves: `base` (or a new DOMAIN rule with a new id) with the form's type,
// content as typed, target and flags; a new exit takes its trimmed name.
Rule ruleFromForm(const std::optional<Rule>& base, RuleAction action, const QString& content, RuleTargetChoice target,
                  const QString& exitName, bool noResolve, bool src);

// Shown with showFormSheet; `exits` are the custom exits of the caller's rules (customExitsOf).
class RuleForm : public tk::StatefulView {
 public:
  RuleForm(std::optional<Rule> rule, OrderedSet<QString> exits) : rule(std::move(rule)), exits(std::move(exits)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<Rule> rule;
  OrderedSet<QString> exits;
};

}  // namespace ks::features
