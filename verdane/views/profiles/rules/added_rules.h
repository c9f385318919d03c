#pragma once
// Rules the app adds to a file or URL profile and the exits of a profile: the added-rules section
// of the extension page (the profile's own rules, the row to the global added rules, the exits),
// the page that switches global added rules on and off for the profile, and the exits section
// that maps each custom exit to a target of the profile.
#include "platform/toolkit/widgets/element.h"

#include <cstdint>

namespace ks::views {

// A sliver for a `tk::CustomScrollView`: the header "Added rules" with its actions (add, quick
// actions; with a selection delete and select all), the profile's added rules as a reorderable
// list of selectable rows, the row to the global added rules and the exits section. Needs a
// `ui::ProfileIdProvider` above it. Its state owns the selection.
class AddedRulesContent : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A box (a titled list section) of the exits that apply to the profile, each with its target
// or its fallback; tapping a row picks a target and stores it in the profile's `exitTargets`.
// Nothing at all while there are no exits. `modulesOnly` lists only the exits of rewrite
// modules (the custom profile editor); otherwise those of the profile's and the taken global
// custom-exit rules first. Immutable.
class ExitsSection : public tk::StatelessView {
 public:
  explicit ExitsSection(int64_t profileId, bool modulesOnly = false) : profileId(profileId), modulesOnly(modulesOnly) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
  bool modulesOnly;
};

// The row "Control global added rules" with "taken/all" while global rules exist; opens
// `EditGlobalAddedRules`. Immutable.
class GlobalAddedRulesItem : public tk::StatelessView {
 public:
  explicit GlobalAddedRulesItem(int64_t profileId) : profileId(profileId) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
};

// "Edit global rules": every global added rule with a switch that takes it into the profile or
// leaves it out, searchable; it leads to the global added rules screen (`ui::PageLinks`).
class EditGlobalAddedRules : public tk::StatefulView {
 public:
  explicit EditGlobalAddedRules(int64_t profileId) : profileId(profileId) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int64_t profileId;
};

}  // namespace ks::views
