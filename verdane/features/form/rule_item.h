#pragma once
// The list rows of one routing rule: `RuleItem` in the rule lists (type and payload, the target
// coloured by its kind, an info button when invalid, a selection check box) and
// `RuleStatusItem`, which switches a global added rule on or off for a profile.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/rule.h"

#include <QString>
#include <functional>
#include <optional>

namespace tessel {
class ColorScheme;
}

namespace ks::features {

// The fixed height of a rule row: list title + list subtitle + 14.
double ruleItemHeight(tk::BuildContext& ctx);

// The key of an added rule's row in a reorderable list: the whole rule, so a row is reused only
// for an unchanged rule and an edited one starts afresh.
tk::KeyPtr ruleRowKey(const Rule& rule);

// How a rule's target shows: its colour, whether the row is invalid, and the check's message.
struct RuleTargetLook {
  tk::Color color;
  bool invalid = false;
  std::optional<QString> message;
};
// Custom exits tertiary; built-ins by kind (DIRECT, COMPATIBLE success; REJECT, REJECT-DROP
// warning; PASS, PASS-RULE, GLOBAL tertiary); anything else is invalid (error) unless a given
// check finds nothing wrong. `check` is none in the added-rules lists.
RuleTargetLook ruleTargetLook(const tessel::ColorScheme& scheme, const Rule& rule,
                              const std::function<std::optional<QString>(const Rule&)>& check);

// A tap selects in selection mode and opens the rule otherwise; the check box always selects.
class RuleItem : public tk::StatelessView {
 public:
  explicit RuleItem(Rule rule) : rule(std::move(rule)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  Rule rule;
  bool selected = false, selectionMode = false;
  tk::Fn<void()> onSelected;
  std::function<void(const Rule&)> onEdit;
  std::function<std::optional<QString>(const Rule&)> issueCheck;
};

// The rule's line (at most 2 lines) with a switch; the switch and a tap flip `enabled`.
class RuleStatusItem : public tk::StatelessView {
 public:
  RuleStatusItem(Rule rule, bool enabled) : rule(std::move(rule)), enabled(enabled) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  Rule rule;
  bool enabled;
  std::function<void(bool)> onChanged;
};

}  // namespace ks::features
