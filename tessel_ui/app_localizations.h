#pragma once
// The application's localizations for the kit root: its message tables, the kit's labels over
// those tables and the toolkit's element texts, and the locales they support.
#include "platform/toolkit/localizations.h"
#include "tessel_ui/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"

#include <vector>

namespace tessel {

// The kit's labels: each is the application's message of the same name.
class AppUiLocalizations : public UiLocalizations {
 public:
  explicit AppUiLocalizations(const ks::AppLocalizations& l10n) : l10n_(l10n) {}
  const ks::AppLocalizations& localizations() const { return l10n_; }
  QString close() const override { return l10n_.close(); }
  QString select() const override { return l10n_.select(); }
  QString more() const override { return l10n_.more(); }
  QString cancel() const override { return l10n_.cancel(); }
  QString search() const override { return l10n_.search(); }
  QString sort() const override { return l10n_.sort(); }
  QString back() const override { return l10n_.back(); }
  QString hidePassword() const override { return l10n_.hidePassword(); }
  QString showPassword() const override { return l10n_.showPassword(); }
  QString submit() const override { return l10n_.submit(); }
  QString reset() const override { return l10n_.reset(); }
  QString noSearchResults() const override { return l10n_.noSearchResults(); }
  QString clearSearch() const override { return l10n_.clearSearch(); }
  QString dialog() const override { return l10n_.dialog(); }
  QString showMore() const override { return l10n_.showMore(); }
  QString showLess() const override { return l10n_.showLess(); }

 private:
  const ks::AppLocalizations& l10n_;
};

// The delegates for the kit root, in its order: the application's message tables (loading one
// also makes it the current catalogue), the kit's labels, the toolkit's element texts.
std::vector<tk::DelegatePtr> appLocalizationsDelegates();
// en, es, fr, ja, ko, ru, vi, zh, zh-TW.
std::vector<QLocale> appSupportedLocales();
// The application's messages for the context's locale; fails (StateError) without them.
const ks::AppLocalizations& appLocalizationsOf(tk::BuildContext& ctx);

}  // namespace tessel
