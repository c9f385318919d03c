#include "tessel_ui/ui_localizations.h"

#include <stdexcept>

namespace tessel {

const UiLocalizations& UiLocalizations::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<UiLocalizationsScope>();
  if (!s || !s->labels) throw std::logic_error("UiLocalizations.of: no kit labels above this context");
  return *s->labels;
}

}  // namespace tessel
