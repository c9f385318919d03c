#pragma once
// The routed probes of the stand-in core: the outbound-IP lookup and the service check. They fetch
// loopback addresses a test sets (KESTROVA_STANDIN_PROBE_BASE: "/ip/<host><path>" for an IP source,
// "/services/<id>" for a service); without one the IP lookup fetches the sources themselves and a
// service check fails. The core owns one; each answer reaches its callback once.
#include "platform/base/json.h"
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace standin {

// The route an answer is stamped with: the proxies on its path (node first) under the name asked for.
struct ProbeRoute {
  QString proxy;
  QStringList chain;
  qint64 epoch = 0;
  qint64 version = 0;
};

class RouteProbes : public QObject {
  Q_OBJECT
 public:
  explicit RouteProbes(QObject* parent = nullptr);
  // One OutboundIpResult: the first source that answers, or an error ("timeout" or another text).
  void outboundIp(const ks::Json& args, const ProbeRoute& route, std::function<void(ks::Json)> done);
  // A list of ServiceCheckItem, one per asked id, in the asked order.
  void services(const ks::Json& args, const ProbeRoute& route, std::function<void(ks::Json)> done);

 private:
  struct Fetch {
    int status = 0;  // HTTP status, 0 when nothing came back
    bool timedOut = false;
    QString error;
    QByteArray body;
    qint64 elapsedMs = 0;
  };
  void fetch(const QUrl& url, int timeoutMs, std::function<void(Fetch)> done);
  static ks::Json hitsOf(const QString& host, const ProbeRoute& route);

  QNetworkAccessManager net_;
  QUrl base_;
};

// The wait a probe is given: the asked milliseconds, bounded, or the fallback.
int probeTimeoutOf(const ks::Json& args, int fallbackMs);

}  // namespace standin
