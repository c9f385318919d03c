#pragma once
// The message catalogue: one class per language over generated tables.
//
// Every message key is a member: a getter for a constant text, or a method that
// takes the message's arguments (texts, integers) and returns the finished text.
// Keys that are C++ keywords get a trailing underscore (delete_, import_, auto_,
// register_). Instances are immutable and shared; see lookupAppLocalizations.
#include <QString>
#include <initializer_list>

#include "verdane/l10n/app_locale.h"
#include "verdane/l10n/message_table.h"

namespace ks {

class AppLocalizations;
class UiLocalizations;

// Whatever sits above a view and can hand it its localizations: a
// LocalizationsScope, or the view context of the UI toolkit.
class LocalizationsContext {
 public:
  virtual ~LocalizationsContext() = default;
  // The nearest catalogue above the view, or null when there is none.
  virtual const AppLocalizations* findAppLocalizations() const = 0;
  virtual const UiLocalizations* findUiLocalizations() const = 0;
};

// How the UI toolkit obtains localized resources for a locale.
template <class T>
class LocalizationsDelegate {
 public:
  virtual ~LocalizationsDelegate() = default;
  virtual bool isSupported(const AppLocale& locale) const = 0;
  // Completes at once: no frame waits for texts.
  virtual const T& load(const AppLocale& locale) const = 0;
  virtual bool shouldReload(const LocalizationsDelegate& old) const { return false; }
};

namespace l10n {
enum class PluralCategory { zero, one, two, few, many, other };
}

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // Canonical name of the catalogue's locale ("en", "zh_TW"); also selects the plural rules.
  const QString& localeName() const { return localeName_; }
  l10n::Language catalogueLanguage() const { return language_; }

  // The catalogue of the nearest localizations above a view; fails (StateError) without one.
  static const AppLocalizations& of(const LocalizationsContext& context);
  // Supports the eight language codes (region and script ignored); loads with lookup.
  static const LocalizationsDelegate<AppLocalizations>& delegate();

#include "verdane/l10n/messages_accessors.inc"

  // Generic access, for code that holds a message id.
  QString text(l10n::MessageId id) const;
  QString format(l10n::MessageId id, std::initializer_list<QString> args) const;
  QString formatPlural(l10n::MessageId id, qint64 count, std::initializer_list<QString> args) const;
  // The CLDR category of a count under this catalogue's locale.
  l10n::PluralCategory pluralCategory(qint64 count) const;
  // The forms this catalogue shows for a message (its own, else the zh row for zh-TW,
  // else English so that a gap never shows an empty text).
  const l10n::MessageForms& formsFor(l10n::MessageId id) const;

 protected:
  AppLocalizations(QString localeName, l10n::Language language)
      : localeName_(std::move(localeName)), language_(language) {}

 private:
  QString localeName_;
  l10n::Language language_;
};

class AppLocalizationsEn : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations("en", l10n::Language::en) {}
};
class AppLocalizationsEs : public AppLocalizations {
 public:
  AppLocalizationsEs() : AppLocalizations("es", l10n::Language::es) {}
};
class AppLocalizationsFr : public AppLocalizations {
 public:
  AppLocalizationsFr() : AppLocalizations("fr", l10n::Language::fr) {}
};
class AppLocalizationsJa : public AppLocalizations {
 public:
  AppLocalizationsJa() : AppLocalizations("ja", l10n::Language::ja) {}
};
class AppLocalizationsKo : public AppLocalizations {
 public:
  AppLocalizationsKo() : AppLocalizations("ko", l10n::Language::ko) {}
};
class AppLocalizationsRu : public AppLocalizations {
 public:
  AppLocalizationsRu() : AppLocalizations("ru", l10n::Language::ru) {}
};
class AppLocalizationsVi : public AppLocalizations {
 public:
  AppLocalizationsVi() : AppLocalizations("vi", l10n::Language::vi) {}
};
class AppLocalizationsZh : public AppLocalizations {
 public:
  AppLocalizationsZh() : AppLocalizations("zh", l10n::Language::zh) {}

 protected:
  AppLocalizationsZh(QString localeName, l10n::Language language)
      : AppLocalizations(std::move(localeName), language) {}
};
// Shows the Simplified Chinese text of every message it does not define itself.
class AppLocalizationsZhTw : public AppLocalizationsZh {
 public:
  AppLocalizationsZhTw() : AppLocalizationsZh("zh_TW", l10n::Language::zhTw) {}
};

// True when a locale's language is one of en, es, fr, ja, ko, ru, vi, zh.
bool isSupportedAppLocale(const AppLocale& locale);

// Whether a locale gets the Traditional Chinese catalogue: Chinese with region TW, whatever its
// script (Chinese of Hong Kong, Macau or the Hant script alone gets Simplified Chinese).
bool isTraditionalChinese(const AppLocale& locale);

// The catalogue for a locale. Fails (ArgumentError) for an unsupported language.
const AppLocalizations& lookupAppLocalizations(const AppLocale& locale);
// The catalogue of one language of the table.
const AppLocalizations& appLocalizationsFor(l10n::Language language);

}  // namespace ks
