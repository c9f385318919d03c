#pragma once
// The extension page of a file or url profile: its extend script, the rules the app adds to it
// and their exits. It tells when the running core does not reflect these yet (for the current
// profile) with "Apply now", and re-applies when it closes. The state owns the baseline inputs
// and its flags; `ScriptContent` keeps no state.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/rule.h"
#include "platform/base/ordered.h"
#include "platform/base/value.h"

#include <QList>
#include <optional>

namespace ks::views {

// What the page gives the core beyond the profile's own configuration; two are compared in full.
struct ExtendInputs {
  std::optional<int64_t> scriptId;
  OrderedMap<QString, QString> exitTargets;
  QList<Rule> rules;
  QList<int64_t> disabledRuleIds;
  friend bool operator==(const ExtendInputs& a, const ExtendInputs& b) {
    return a.scriptId == b.scriptId && valueEquals(a.exitTargets, b.exitTargets) && valueEquals(a.rules, b.rules) &&
           a.disabledRuleIds == b.disabledRuleIds;
  }
};
// The inputs of profile `profileId` as watched now; none until its rules and disabled ids loaded.
std::optional<ExtendInputs> watchExtendInputs(tk::WatchRef& ref, int64_t profileId);
// Whether "Apply now" shows: while applying, or for the current profile with complete inputs
// that were unapplied on opening or differ from the baseline.
bool showsApplyNow(bool applying, bool isCurrent, const std::optional<ExtendInputs>& inputs,
                   const std::optional<ExtendInputs>& baseline, bool unappliedOnOpen);

// The script section: "Extend script" among None and the stored scripts (a deleted script shows
// as None), and the row to the scripts page. Needs a `ui::ProfileIdProvider` above it.
class ScriptContent : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};
// Stores `scriptId` (none removes it) as the profile's extend script, every other field kept.
void setProfileScript(sc::Container& container, int64_t profileId, std::optional<int64_t> scriptId);

class ExtendView : public tk::StatefulView {
 public:
  explicit ExtendView(int64_t profileId) : profileId(profileId) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t profileId;
};

}  // namespace ks::views
