#pragma once
// What every kit root of the app loads for its locale: the app's message tables, the kit's labels
// and the toolkit's element texts, and the locales the app supports in the order it declares them.
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/l10n/app_locale.h"
#include <QLocale>
#include <optional>
#include <vector>

namespace ks {

std::vector<tk::DelegatePtr> rootLocalizationsDelegates();
std::vector<QLocale> rootSupportedLocales();
// The locale a kit root loads: the chosen one, else the system's, resolved over the app's
// languages as the catalogue resolves them (Traditional Chinese for the region TW only).
QLocale rootLocale(const std::optional<AppLocale>& chosen, const QLocale& system = QLocale::system());

}  // namespace ks
