#pragma once
// The proxy and certificate rules of the app's own HTTP clients: app traffic through the
// user's engine while it runs (loopback and images direct), bad certificates by the user's
// setting, and the core's root bundle added to the trusted roots. Every panel-side client (the
// account API, the remote configuration and the host probes) keeps the certificate rule; only
// the update download always verifies.
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace ks::panel {

// What the rules read of the app state, taken when a connection is made.
struct ProxyState {
  bool started = false;    // the user's engine runs
  bool suspended = false;  // suspended on an excluded network
  int mixedPort = 7890;
  QStringList credentials;  // "user:password" when proxy authentication is on
  bool checkCertificate = true;
};

// Loopback 127.0.0.1 and image URLs go direct.
bool shouldBypassProxyForUri(const QUrl& url);
// "DIRECT", or "PROXY [credential@]localhost:<mixed port>".
QString findProxyFor(const ProxyState& state, const QUrl& url);
// Accepts a bad certificate of a loopback host, or of any host when checking is off (logged).
bool allowBadCertificate(const ProxyState& state, const QString& issuer, const QString& host, int port);
// The PEM bundle's certificates; an empty file gives none, a missing or unreadable one none (logged).
QList<QSslCertificate> loadCoreRoots(const QString& pemPath);
// Where the core's root bundle lies under the app's asset folder.
inline constexpr const char* kCoreRootsAsset = "core/Clash.Meta/component/ca/ca-certificates.crt";
// Adds the bundle's certificates to the roots every TLS connection of the process trusts; a
// missing or empty bundle leaves them as they are.
void trustCoreRoots(const QString& pemPath);

}  // namespace ks::panel
