#pragma once
// The rule type as the rules table stores it.
#include "verdane/models/config/rule.h"
#include <QString>
#include <optional>

namespace ks {

// The tolerant reader of a stored rule type: (action, content, target).
struct StoredRuleAction {
  RuleAction action = RuleAction::DOMAIN;
  std::optional<QString> content;
  std::optional<QString> target;
};
StoredRuleAction parseStoredRuleAction(const QString& text);

}  // namespace ks
