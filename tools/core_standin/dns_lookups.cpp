/*
 * Resolves names through the system resolver and keeps good answers for a while. resolve looks in
 * cache_ first and otherwise starts an asynchronous lookup; both ways pass through report, which
 * emits the DNS records and returns their ids, before done gets the answer. Failures are reported
 * too but not cached.
 */
#include "tools/core_standin/dns_lookups.h"
#include <QElapsedTimer>
#include <QHostInfo>
#include <memory>

namespace standin {

using ks::Json;
using ks::toStd;

DnsLookups::DnsLookups(QObject* parent) : QObject(parent) {}

QList<int64_t> DnsLookups::report(const QString& host, const QList<QHostAddress>& addresses, const QString& rcode,
                                  const QString& error, bool cached, qint64 delayMs) {
  QList<int64_t> ids;
  const std::string time = toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  for (const auto family : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
    Json answers = Json::array();
    for (const QHostAddress& a : addresses)
      if (a.protocol() == family) answers.push_back(toStd(a.toString()));
    // An empty AAAA record is left out while an empty A record is kept, so a failed lookup still
    // yields one record and one id.
    if (family == QAbstractSocket::IPv6Protocol && answers.empty()) continue;
    // The id is used up even when nobody listens on onQuery.
    const int64_t id = nextId_++;
    ids << id;
    if (onQuery)
      onQuery(Json{{"id", id}, {"domain", toStd(host)}, {"type", family == QAbstractSocket::IPv4Protocol ? "A" : "AAAA"},
                   {"initiator", "direct"}, {"upstream", "system://"}, {"cached", cached}, {"answers", answers},
                   {"rcode", toStd(rcode)}, {"error", toStd(error)}, {"delay", delayMs}, {"time", time}});
  }
  return ids;
}

void DnsLookups::resolve(const QString& name, std::function<void(Answer)> done) {
  // Names differing only in letter case share one cache entry.
  const QString host = name.toLower();
  if (auto it = cache_.constFind(host); it != cache_.constEnd() && it->until > QDateTime::currentDateTimeUtc()) {
    Answer a{it->addresses, {}, {}};
    a.ids = report(host, a.addresses, QStringLiteral("NOERROR"), {}, true, 0);
    // Answered later all the same, as a lookup is.
    QMetaObject::invokeMethod(this, [a, done = std::move(done)] { done(a); }, Qt::QueuedConnection);
    return;
  }
  // Shared, because the clock has to outlive this call and be read in the callback.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Passing this as the context drops the callback if the object is destroyed before the resolver
  // answers.
  QHostInfo::lookupHost(host, this, [this, host, clock, done = std::move(done)](const QHostInfo& info) {
    Answer a;
    const qint64 delay = clock->elapsed();
    if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty()) {
      a.addresses = info.addresses();
      cache_.insert(host, Cached{a.addresses, QDateTime::currentDateTimeUtc().addSecs(kCacheSeconds)});
      a.ids = report(host, a.addresses, QStringLiteral("NOERROR"), {}, false, delay);
    } else if (info.error() == QHostInfo::HostNotFound || info.error() == QHostInfo::NoError) {
      a.error = QStringLiteral("no such host");
      a.ids = report(host, {}, QStringLiteral("NXDOMAIN"), {}, false, delay);
    } else {
      // Other failures say nothing about the name itself, so the record has an empty rcode and
      // carries the error text.
      a.error = info.errorString();
      a.ids = report(host, {}, QString(), a.error, false, delay);
    }
    done(a);
  });
}

}  // namespace standin
