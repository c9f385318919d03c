#include "tessel_ui/ui_localizations.h"

#include "platform/toolkit/localizations.h"

#include <stdexcept>

namespace tessel {

const UiLocalizations& UiLocalizations::of(tk::BuildContext& ctx) {
  const auto* labels = tk::Localizations::of<UiLocalizations>(ctx);
  if (!labels) throw std::logic_error("UiLocalizations.of: no kit labels above this context");
  return *labels;
}

}  // namespace tessel
