#include "tessel_ui/ui_localizations.h"

#include "platform/toolkit/localizations.h"

#include <stdexcept>

namespace tessel {

const UiLocalizations& uiLocalizationsOf(tk::BuildContext& ctx) {
  const auto* labels = tk::Localizations::of<UiLocalizations>(ctx);
  if (!labels) throw std::logic_error("uiLocalizationsOf: no kit labels above this context");
  return *labels;
}

}  // namespace tessel
