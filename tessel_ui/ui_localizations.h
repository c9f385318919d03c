#pragma once
// The kit's own few labels, supplied by the application for the current locale.
#include "platform/toolkit/element.h"
#include "verdane/l10n/ui_localizations.h"

#include <QString>

namespace tessel {

// The label interface of the message tables; the kit reads it through the toolkit's
// localizations.
using UiLocalizations = ks::UiLocalizations;

// The labels the nearest localizations loaded for the context's locale; the kit root always
// installs them, so a context without them is a programming error.
const UiLocalizations& uiLocalizationsOf(tk::BuildContext& ctx);

}  // namespace tessel
