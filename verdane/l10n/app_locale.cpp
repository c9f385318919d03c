#include "verdane/l10n/app_locale.h"

#include <QHash>

namespace ks {

AppLocale AppLocale::withScript(QString language, QString script, QString country) {
  AppLocale l(std::move(language), std::move(country));
  l.scriptCode = std::move(script);
  return l;
}

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
  // QLocale fills in a likely script and region; keep only what the name states.
  const QStringList parts = locale.name().split(u'_');
  AppLocale l(parts.value(0));
  const QString bcp = locale.bcp47Name();
  const QStringList tags = bcp.split(u'-');
  for (int i = 1; i < tags.size(); ++i) {
    if (tags[i].size() == 4) l.scriptCode = tags[i];
    else if (tags[i].size() == 2 || tags[i].size() == 3) l.countryCode = tags[i];
  }
  if (l.countryCode.isEmpty() && parts.size() > 1 && parts[1] != u"C") l.countryCode = parts[1];
  return l;
}

QString AppLocale::canonicalLanguage() const {
  static const QHash<QString, QString> replaced = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
  };
  auto it = replaced.find(languageCode);
  return it == replaced.end() ? languageCode : it.value();
}

QString AppLocale::toString() const {
  QString out = canonicalLanguage();
  if (!scriptCode.isEmpty()) out += u'_' + scriptCode;
  if (!countryCode.isEmpty()) out += u'_' + countryCode;
  return out;
}

}  // namespace ks
