#pragma once
// The proxy rule of the app's HTTP clients, for a network access manager made outside them.
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkProxyFactory;

namespace ks::files {

// A proxy factory that asks `chooser` for every connection ("DIRECT", or "PROXY
// [user:password@]host:port"); the manager it is set on owns it.
QNetworkProxyFactory* chooserProxyFactory(std::function<QString(const QUrl&)> chooser);

}  // namespace ks::files
