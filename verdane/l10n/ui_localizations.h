#pragma once
// The app's implementation of the UI kit's labels over the catalogue, and what the kit root is
// handed at start-up.
#include <QLocale>
#include <QString>

#include <memory>
#include <vector>

#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks {

// The kit's label interface, with the lookup for views under a localizations scope.
class UiLocalizations : public tessel::UiLocalizations {
 public:
  // The kit labels of the nearest localizations above a view; fails (StateError) without one.
  static const UiLocalizations& of(const LocalizationsContext& context);
};

// Each kit label is the catalogue message of the same name.
class AppUiLocalizations : public UiLocalizations {
 public:
  explicit AppUiLocalizations(const AppLocalizations& localizations) : l10n_(localizations) {}
  const AppLocalizations& localizations() const { return l10n_; }

  QString back() const override { return l10n_.back(); }
  QString cancel() const override { return l10n_.cancel(); }
  QString clearSearch() const override { return l10n_.clearSearch(); }
  QString close() const override { return l10n_.close(); }
  QString dialog() const override { return l10n_.dialog(); }
  QString hidePassword() const override { return l10n_.hidePassword(); }
  QString more() const override { return l10n_.more(); }
  QString noSearchResults() const override { return l10n_.noSearchResults(); }
  QString reset() const override { return l10n_.reset(); }
  QString search() const override { return l10n_.search(); }
  QString select() const override { return l10n_.select(); }
  QString showLess() const override { return l10n_.showLess(); }
  QString showMore() const override { return l10n_.showMore(); }
  QString showPassword() const override { return l10n_.showPassword(); }
  QString sort() const override { return l10n_.sort(); }
  QString submit() const override { return l10n_.submit(); }

 private:
  const AppLocalizations& l10n_;
};

// The kit labels of one language (shared immutable instances).
const AppUiLocalizations& appUiLocalizationsFor(const AppLocalizations& localizations);

// The kit labels for a locale's language, none for a language without a catalogue: the loader the
// kit root takes (tessel::uiLocalizationsDelegate(ks::kitLabelsFor)).
std::shared_ptr<const tessel::UiLocalizations> kitLabelsFor(const QLocale& locale);
// The supported locales (supportedAppLocales) as the kit root takes them.
std::vector<QLocale> kitSupportedLocales();

}  // namespace ks
