#pragma once
// What every kit root of the app loads for its locale: the app's message tables, the kit's labels
// and the toolkit's element texts, and the locales the app supports in the order it declares them.
#include "platform/toolkit/widgets/localizations.h"
#include <QLocale>
#include <vector>

namespace ks {

std::vector<tk::DelegatePtr> rootLocalizationsDelegates();
std::vector<QLocale> rootSupportedLocales();

}  // namespace ks
