#pragma once
// The stand-in's own DNS lookups: the system resolver behind a small cache, each lookup told as
// DNS records ("dns" pushes) with ids that the connection it served lists. Owned by the core.
#include "platform/base/json.h"
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <functional>

namespace standin {

class DnsLookups : public QObject {
  Q_OBJECT
 public:
  // How long an answer is reused; the system resolver tells no TTL.
  static constexpr int kCacheSeconds = 60;

  struct Answer {
    QList<QHostAddress> addresses;  // empty when the lookup failed
    QString error;                  // why it failed
    QList<int64_t> ids;             // the DNS records this lookup made
  };

  explicit DnsLookups(QObject* parent = nullptr);
  // Resolves `host` (a name, not an address) and answers once, later.
  void resolve(const QString& host, std::function<void(Answer)> done);
  void clearCache() { cache_.clear(); }
  // Called with each DNS record, as the "dns" push carries it.
  std::function<void(const ks::Json&)> onQuery;

 private:
  struct Cached {
    QList<QHostAddress> addresses;
    QDateTime until;
  };
  // One record per address family of the answer (A always, AAAA when there are such answers).
  QList<int64_t> report(const QString& host, const QList<QHostAddress>& addresses, const QString& rcode,
                        const QString& error, bool cached, qint64 delayMs);

  QHash<QString, Cached> cache_;
  int64_t nextId_ = 1;
};

}  // namespace standin
