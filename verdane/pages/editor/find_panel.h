#pragma once
// The find and replace bar over the code while the find controller is active. It holds nothing
// of its own: it shows the controller's inputs, counter and toggles, and every control calls the
// controller. Two columns from 440 wide (times the text scale), stacked below that. Tab keeps to
// the panel (query, replacement, then the other controls); Escape and a dismiss request hide it.
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace scrivane {
class FindController;
}
namespace tk {
class FocusNode;
}
namespace ks {
class AppLocalizations;
}

namespace ks::pages {

// The counter beside the query: none for an empty query, "None" without matches, else "3/17".
std::optional<QString> findCounterText(const scrivane::FindController& find, const AppLocalizations& l);

class FindPanel : public tk::StatelessView {
 public:
  FindPanel(scrivane::FindController* findController, bool readOnly, double topInset, tk::FocusNode* editorFocus = nullptr)
      : findController(findController), readOnly(readOnly), topInset(topInset), editorFocus(editorFocus) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  scrivane::FindController* findController;  // the page's
  bool readOnly;
  double topInset;  // room above the panel: the page's app-bar inset
  tk::FocusNode* editorFocus;  // the code's, which takes the focus back when the panel hides

  static constexpr double kWideWidth = 440;
};

}  // namespace ks::pages
