#pragma once
// The tools page: the navigation pages kept out of the navigation bar, the settings pages with the
// language choice, and the developer and about pages. Its state owns the list's scroll controller.
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

class ToolsView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The language choices in the order offered: none (follow the system), then the UI locales.
std::vector<std::optional<QString>> languageChoices();
// The choice a stored locale text shows as current: none without one, else the closest supported.
std::optional<QString> shownLanguageChoice(const std::optional<QString>& stored);
// "Default" for none, else the language's own name.
QString languageChoiceLabel(const AppLocalizations& texts, const std::optional<QString>& locale);

}  // namespace ks::views
