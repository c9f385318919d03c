#pragma once
// The live feeds of a running core: the in-app log, the traffic samples and totals, the active
// connections, the connection log, the DNS queries and their counters. All are bounded and
// appended in place, so an event costs one append and a new state object, never a list copy.
#include "platform/state/container.h"
#include "verdane/models/app/app_state.h"
#include <functional>

namespace ks {

// The in-app log, newest last, at most 5000 lines; payloads are stored with domains masked.
// Each added line is a new shared line, so that the views tell it apart from an earlier one alike.
class Logs final : public sc::Notifier<FixedList<LogPtr>> {
 public:
  static constexpr qsizetype kLimit = 5000;
  FixedList<LogPtr> build(sc::Ref) override { return FixedList<LogPtr>(kLimit); }
  void add(const Log& log);
  // Writes the lines to a temporary file and offers it for saving; false when the user cancels.
  QCoro::Task<bool> exportLogs();
};

// The last 30 traffic samples; identical samples on a full list are not news.
class Traffics final : public sc::Notifier<FixedList<Traffic>> {
 public:
  static constexpr qsizetype kLimit = 30;
  FixedList<Traffic> build(sc::Ref) override { return FixedList<Traffic>(kLimit); }
  void addTraffic(const Traffic& traffic);
  // An empty list over a new buffer: always news.
  void clear();
};

class TotalTraffic final : public sc::Notifier<Traffic> {
 public:
  Traffic build(sc::Ref) override { return {}; }
};

// The core's active connections as last pushed or polled, with when they arrived.
class ConnectionsSnapshot final : public sc::Notifier<QList<TrackerInfo>> {
 public:
  static constexpr rt::Millis kFreshFor{3000};
  QList<TrackerInfo> build(sc::Ref) override { return {}; }
  void apply(const QList<TrackerInfo>& connections);
  void clear();
  // Stored less than three seconds ago.
  bool isFresh() const;
  // When the current list arrived (wall clock); none before the first or after a clear.
  std::optional<QDateTime> stamp() const { return stamp_; }

 private:
  std::optional<rt::Millis> storedAt_;
  std::optional<QDateTime> stamp_;
};

// The connection log; each operation keeps the log object when nothing changed.
class Requests final : public sc::Notifier<ConnectionLog> {
 public:
  ConnectionLog build(sc::Ref) override { return {}; }
  void addRequests(const QList<TrackerInfo>& connections);
  void updateTraffic(const QHash<QString, ConnectionCounters>& counters);
  void close(const QStringList& ids);
  void closeAll();
  // Merges a poll taken over `readBefore`; a poll that started before a reset of the log (a
  // log of another lineage) is dropped and answers false.
  bool poll(TrackerPollResult& result, const ConnectionLog& readBefore, const QDateTime& pollTime);

 private:
  void replace(ConnectionLog next);
};

class RequestCount final : public sc::Notifier<int64_t> {
 public:
  int64_t build(sc::Ref) override { return 0; }
};

// The last 3000 DNS queries, IP lookups left out; each logged query gets the next serial.
class DnsQueries final : public sc::Notifier<FixedList<DnsQuery>> {
 public:
  static constexpr qsizetype kLimit = 3000;
  FixedList<DnsQuery> build(sc::Ref) override { return FixedList<DnsQuery>(kLimit); }
  void addQuery(const DnsQuery& query);

 private:
  int64_t serial_ = 0;
};

class DnsQueryCount final : public sc::Notifier<int64_t> {
 public:
  int64_t build(sc::Ref) override { return 0; }
};

// Offers a written file to the user under a suggested name; the app shell implements it, tests
// record it. Answers whether the user saved it.
class FileSaver {
 public:
  virtual ~FileSaver() = default;
  virtual QCoro::Task<bool> saveFileWithPath(const QString& path, const QString& suggestedName) = 0;
};
// The desktop save picker; tests override it.
FileSaver* desktopFileSaver(sc::Ref ref);
inline constexpr sc::Provider<FileSaver*> fileSaverProvider{"fileSaverProvider", sc::keepAlive, &desktopFileSaver};

inline constexpr sc::NotifierProvider<Logs> logsProvider{"logsProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<Traffics> trafficsProvider{"trafficsProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<TotalTraffic> totalTrafficProvider{"totalTrafficProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<ConnectionsSnapshot> connectionsSnapshotProvider{"connectionsSnapshotProvider",
                                                                                       sc::keepAlive};
inline constexpr sc::NotifierProvider<Requests> requestsProvider{"requestsProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<RequestCount> requestCountProvider{"requestCountProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<DnsQueries> dnsQueriesProvider{"dnsQueriesProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<DnsQueryCount> dnsQueryCountProvider{"dnsQueryCountProvider", sc::keepAlive};

}  // namespace ks
