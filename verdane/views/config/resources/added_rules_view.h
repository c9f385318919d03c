#pragma once
// The global added rules: the rules every profile takes after its own added rules, unless the
// profile switched one off. Search, drag to reorder, select and delete, presets, and the rule form
// in a form sheet; every change goes through the global rule list's operations at once.
#include "platform/toolkit/widgets/element.h"

namespace ks::views {

// The page, titled "Added rules". Immutable.
class AddedRulesView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::views
