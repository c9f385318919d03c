#include "verdane/common/panel/http_overrides.h"
#include "platform/base/logger.h"
#include <QFile>
#include <QSslConfiguration>
#include <QRegularExpression>

namespace ks::panel {

bool shouldBypassProxyForUri(const QUrl& url) {
  static const QRegularExpression image(QStringLiteral("\\.(png|jpe?g|gif|webp|bmp|svg|avif)(\\?|#|$)"),
                                        QRegularExpression::CaseInsensitiveOption);
  return url.host() == QLatin1String("127.0.0.1") || image.match(url.path()).hasMatch();
}

QString findProxyFor(const ProxyState& state, const QUrl& url) {
  if (shouldBypassProxyForUri(url) || !state.started || state.suspended) return QStringLiteral("DIRECT");
  QString out = QStringLiteral("PROXY ");
  if (!state.credentials.isEmpty()) out += state.credentials.first() + u'@';
  return out + QStringLiteral("localhost:") + QString::number(state.mixedPort);
}

bool allowBadCertificate(const ProxyState& state, const QString& issuer, const QString& host, int port) {
  if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
  commonPrint().log(QStringLiteral("untrusted certificate for %1:%2 issued by %3, check: %4")
                        .arg(host)
                        .arg(port)
                        .arg(issuer, state.checkCertificate ? QStringLiteral("true") : QStringLiteral("false")),
                    LogLevel::warning);
  return !state.checkCertificate;
}

QList<QSslCertificate> loadCoreRoots(const QString& pemPath) {
  QFile file(pemPath);
  if (!file.open(QIODevice::ReadOnly)) {
    // A missing bundle is a failed load too: the default roots stay, and the log says why.
    commonPrint().log(QStringLiteral("trustCoreRoots error ") + pemPath + QStringLiteral(": ") + file.errorString(),
                      LogLevel::warning);
    return {};
  }
  const QByteArray pem = file.readAll();
  if (pem.trimmed().isEmpty()) return {};
  const auto roots = QSslCertificate::fromData(pem, QSsl::Pem);
  if (roots.isEmpty()) commonPrint().log(QStringLiteral("trustCoreRoots error no certificate in the bundle"), LogLevel::warning);
  return roots;
}

void trustCoreRoots(const QString& pemPath) {
  const QList<QSslCertificate> roots = loadCoreRoots(pemPath);
  if (roots.isEmpty()) return;
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> known = conf.caCertificates();
  QList<QSslCertificate> added;
  for (const QSslCertificate& root : roots)
    if (!known.contains(root)) added << root;
  if (added.isEmpty()) return;
  conf.addCaCertificates(added);
  QSslConfiguration::setDefaultConfiguration(conf);
}

}  // namespace ks::panel
