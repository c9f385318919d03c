#pragma once
// The kit's own labels. The application implements them for its languages and hands them to the
// kit root; the kit reads them through the toolkit's localizations.
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

namespace tk {
class BuildContext;
class LocalizationsDelegateBase;
}  // namespace tk

namespace tessel {

// The sixteen labels the kit's views show, in one language. Implementations are immutable.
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
};

// The labels for a locale, or none when the application has none for it. Called synchronously
// whenever the localizations above the kit load a locale.
using UiLocalizationsLoader = std::function<std::shared_ptr<const UiLocalizations>(const QLocale&)>;

// A delegate for the kit root's localizations (TesselAppSettings::localizationsDelegates) that
// loads the labels through `load`. Make it once at start-up: the root reloads when its delegates
// are other objects.
std::shared_ptr<const tk::LocalizationsDelegateBase> uiLocalizationsDelegate(UiLocalizationsLoader load);

// The labels the nearest localizations loaded for the context's locale; the kit root always
// installs them, so a context without them is a programming error (std::logic_error).
const UiLocalizations& uiLocalizationsOf(tk::BuildContext& ctx);

}  // namespace tessel
