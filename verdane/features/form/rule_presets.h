#pragma once
// The sheet of ready-made rule sets: the user ticks presets, confirms, and the caller receives
// their rules, parsed, in the table's order.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/config/rule.h"

#include <QList>
#include <functional>
#include <vector>

namespace ks::features {

// The rules of the ticked presets: presets in table order (not ticking order), each preset's
// lines in order, every rule with a new id.
QList<Rule> rulesOfPresets(const std::vector<RulePreset>& ticked);

// "Quick actions": the seven presets, each with its glyph, label and rule lines; a confirm action
// only while one is ticked. Confirming closes the sheet, then hands the rules to `onPick`.
class RulePresetSheet : public tk::StatefulView {
 public:
  explicit RulePresetSheet(std::function<void(const QList<Rule>&)> onPick) : onPick(std::move(onPick)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::function<void(const QList<Rule>&)> onPick;
};

}  // namespace ks::features
