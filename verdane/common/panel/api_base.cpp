#include "verdane/common/panel/api_base.h"
#include "platform/base/text_utils.h"
#include <QUrl>

namespace ks::panel {

QString removeTrailingSlashes(QString s) {
  while (s.endsWith(u'/')) s.chop(1);
  return s;
}

bool hostEntryHasPath(const QString& s) {
  if (s.startsWith(QLatin1String("https://"))) return s.indexOf(u'/', 8) >= 0;
  if (s.startsWith(QLatin1String("http://"))) return s.indexOf(u'/', 7) >= 0;
  return s.contains(u'/');
}

QString httpsOrigin(const QString& s) {
  if (s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"))) return s;
  return QStringLiteral("https://") + s;
}

QString apiRootForHostEntry(const QString& entry, bool ppanel) {
  const QString e = removeTrailingSlashes(entry.trimmed());
  if (hostEntryHasPath(e)) return e;
  return ppanel ? ppanelApiRootForOrigin(httpsOrigin(e)) : httpsOrigin(e) + QStringLiteral("/api/v1");
}

QString canonicalApiBaseUrl(const QString& url, bool ppanel) {
  const QString t = removeTrailingSlashes(url.trimmed());
  return ppanel ? normalizePpanelApiBase(t) : t;
}

QString apiPathPrefixFromBase(const QString& base) {
  QString t = base.trimmed();
  if (t.isEmpty()) return {};
  if (!t.startsWith(QLatin1String("http://")) && !t.startsWith(QLatin1String("https://"))) t = QStringLiteral("https://") + t;
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QString path = removeTrailingSlashes(url.path());
  return path.isEmpty() || path == QLatin1String("/") ? QString() : path;
}

QString normalizePpanelApiBase(const QString& base) {
  QString t = base.trimmed();
  if (t.isEmpty()) return t;
  if (!t.endsWith(u'/')) t += u'/';
  if (!apiPathPrefixFromBase(t).isEmpty()) return t;
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid()) return removeTrailingSlashes(t) + QStringLiteral("/v1/");
  if (url.host().isEmpty()) return t;
  // The origin as a URI reader gives it: a scheme's own port (https 443, http 80) is not written.
  return urlOrigin(url) + QStringLiteral("/v1/");
}

QString ppanelApiRootForOrigin(const QString& origin) { return removeTrailingSlashes(origin) + QStringLiteral("/v1"); }

QString siteConfigUrl(const QString& base) {
  QString b = base;
  if (b.endsWith(u'/')) b.chop(1);
  return b + QStringLiteral("/common/site/config");
}

}  // namespace ks::panel
