#pragma once
// The proxy rule and the trusted roots of the app's HTTP clients, for a network access manager
// made outside them.
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkProxyFactory;
class QNetworkRequest;

namespace ks::files {

// A proxy factory that asks `chooser` for every connection ("DIRECT", or "PROXY
// [user:password@]host:port"); the manager it is set on owns it.
QNetworkProxyFactory* chooserProxyFactory(std::function<QString(const QUrl&)> chooser);
// Lets the request trust `roots` beside the system's (none: unchanged).
void trustRoots(QNetworkRequest& request, const QList<QSslCertificate>& roots);

}  // namespace ks::files
