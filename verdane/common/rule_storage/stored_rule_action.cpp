#include "verdane/common/rule_storage/stored_rule_action.h"

namespace ks {

StoredRuleAction parseStoredRuleAction(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return {};
  if (auto a = enumTryName<RuleAction>(text)) return {*a, {}, {}};
  if (auto a = enumTryWire<RuleAction>(text)) return {*a, {}, {}};
  const QString upper = text.toUpper();
  if (upper == QLatin1String("DIRECT") || upper == QLatin1String("REJECT") || upper == QLatin1String("MATCH"))
    return {RuleAction::DOMAIN, {}, upper};
  if (text.contains(QLatin1Char(','))) {
    try {
      const Rule r = Rule::parse(text, 0);
      return {r.ruleAction, r.content, r.ruleTarget ? r.ruleTarget : r.subRule};
    } catch (...) {
      // a line that does not parse reads as a domain rule without content or target
    }
  }
  return {};
}

}  // namespace ks
