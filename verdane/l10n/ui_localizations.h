#pragma once
// The UI kit's sixteen labels, and the app's implementation over the catalogue.
#include <QString>

#include "verdane/l10n/l10n.h"

namespace ks {

class UiLocalizations {
 public:
  virtual ~UiLocalizations() = default;
  virtual QString back() const = 0;
  virtual QString cancel() const = 0;
  virtual QString clearSearch() const = 0;
  virtual QString close() const = 0;
  virtual QString dialog() const = 0;
  virtual QString hidePassword() const = 0;
  virtual QString more() const = 0;
  virtual QString noSearchResults() const = 0;
  virtual QString reset() const = 0;
  virtual QString search() const = 0;
  virtual QString select() const = 0;
  virtual QString showLess() const = 0;
  virtual QString showMore() const = 0;
  virtual QString showPassword() const = 0;
  virtual QString sort() const = 0;
  virtual QString submit() const = 0;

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

}  // namespace ks
