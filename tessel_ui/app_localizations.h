#pragma once
// The application's localizations for the kit root: its message tables, the kit's labels over
// those tables and the toolkit's element texts, and the locales they support.
#include "platform/toolkit/localizations.h"
#include "tessel_ui/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"

#include <vector>

namespace tessel {

// The kit's labels: each is the application's message of the same name.
using ks::AppUiLocalizations;

// The delegates for the kit root, in its order: the application's message tables (loading one
// also makes it the current catalogue), the kit's labels, the toolkit's element texts.
std::vector<tk::DelegatePtr> appLocalizationsDelegates();
// en, es, fr, ja, ko, ru, vi, zh, zh-TW.
std::vector<QLocale> appSupportedLocales();
// The application's messages for the context's locale; fails (StateError) without them.
const ks::AppLocalizations& appLocalizationsOf(tk::BuildContext& ctx);

}  // namespace tessel
