#include "verdane/common/panel/constant.h"
#include <QUrl>

namespace ks::panel {

std::optional<QString> validTestUrl(const std::optional<QString>& url) {
  const QString t = url.value_or(QString()).trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QUrl parsed(t, QUrl::TolerantMode);
  if (!parsed.isValid()) return std::nullopt;
  if (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")) return std::nullopt;
  if (parsed.host().isEmpty()) return std::nullopt;
  return t;
}

QString resolveTestUrl(const std::optional<QString>& remoteTestUrl, const std::optional<QString>& userTestUrl) {
  if (auto r = validTestUrl(remoteTestUrl)) return *r;
  if (auto u = validTestUrl(userTestUrl)) return *u;
  return kDefaultTestUrl;
}

}  // namespace ks::panel
