#pragma once
// A locale as the catalogue sees it: language, optional script and region.
#include <QList>
#include <QLocale>
#include <QString>

namespace ks {

struct AppLocale {
  QString languageCode;
  QString scriptCode;
  QString countryCode;

  AppLocale() = default;
  explicit AppLocale(QString language, QString country = {})
      : languageCode(std::move(language)), countryCode(std::move(country)) {}
  static AppLocale withScript(QString language, QString script, QString country = {});
  // The system locale or any QLocale (script and region only when the name carries them).
  static AppLocale fromQLocale(const QLocale& locale);

  // Language code after the standard replacement of deprecated ISO codes ("iw" -> "he").
  QString canonicalLanguage() const;
  // Language, optional script and region joined by "_" ("zh_TW", "zh_Hant_TW", "en").
  QString toString() const;

  bool operator==(const AppLocale&) const = default;
};

}  // namespace ks
