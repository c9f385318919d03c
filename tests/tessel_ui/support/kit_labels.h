/*
 * EnglishLabels answers label lookups with fixed strings, and withLabels() puts it above a view
 * through a localizations delegate, next to the toolkit's own, so that code below can find its
 * labels through its context.
 */
#pragma once
// The kit's own labels in English, for views tested without the kit root.
#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <memory>

namespace tessel::testing {

class EnglishLabels : public UiLocalizations {
 public:
  QString back() const override { return "Back"; }
  QString cancel() const override { return "Cancel"; }
  QString clearSearch() const override { return "Clear search"; }
  QString close() const override { return "Close"; }
  QString dialog() const override { return "Dialog"; }
  QString hidePassword() const override { return "Hide password"; }
  QString more() const override { return "More"; }
  QString noSearchResults() const override { return "No results"; }
  QString reset() const override { return "Reset"; }
  QString search() const override { return "Search"; }
  QString select() const override { return "Select"; }
  QString showLess() const override { return "Show less"; }
  QString showMore() const override { return "Show more"; }
  QString showPassword() const override { return "Show password"; }
  QString sort() const override { return "Sort"; }
  QString submit() const override { return "Submit"; }
};

// `child` under the English labels and the toolkit's own texts.
inline tk::ViewPtr withLabels(tk::ViewPtr child, QLocale locale = QLocale("en")) {
  // Made once and shared by later calls, so a rebuilt view is given the same delegate. The factory
  // ignores its locale: under an Arabic one the kit's labels stay English, while the toolkit's
  // delegate still sits under the locale passed in.
  static const auto delegate = uiLocalizationsDelegate([](const QLocale&) { return std::make_shared<EnglishLabels>(); });
  return tk::mk<tk::Localizations>(locale, std::vector<tk::DelegatePtr>{delegate, tk::widgetsLocalizationsDelegate()},
                                   std::move(child));
}

}  // namespace tessel::testing
