#pragma once
// The app's history of connections: every open connection plus the most recently closed ones.
// Values are immutable for their users; all values of one lineage share one entry store, and
// every change gives a new value one version higher. Counters and speeds live in flat
// per-slot arrays; records are rebuilt only when read. UI thread only.
#include "verdane/models/app/core_records.h"
#include "verdane/models/app/speed_sampler.h"
#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>

namespace ks {

enum class ConnectionChangeKind { opened, changed, closed, removed };
KS_ENUM(ConnectionChangeKind, KS_E(opened), KS_E(changed), KS_E(closed), KS_E(removed))

struct ConnectionChange {
  QString id;
  ConnectionChangeKind kind = ConnectionChangeKind::opened;
  friend bool operator==(const ConnectionChange&, const ConnectionChange&) = default;
};

struct ConnectionCounters {
  int64_t download = 0;
  int64_t upload = 0;
};

class ConnectionLog {
 public:
  static constexpr int kClosedLimit = 2000;
  static constexpr int kChangeLimit = 8192;

  // A new lineage: empty store, version 0.
  ConnectionLog();

  int64_t version() const { return version_; }
  int limit() const { return limit_; }

  // Current records of the live connections in log order; made once per value.
  QList<TrackerInfo> list() const;
  std::optional<TrackerInfo> operator[](const QString& id) const;
  // The live record, else the last record of a forgotten one.
  std::optional<TrackerInfo> lastOf(const QString& id) const;
  std::optional<int64_t> seqOf(const QString& id) const;
  // When the oldest remembered connection closed: anything older was closed by then.
  std::optional<QDateTime> forgottenBy() const;
  int activeCount() const;
  int liveCount() const;
  std::vector<int32_t> slotGenerations() const;
  // Changes after `since` up to this value's version, oldest first; none when out of range.
  std::optional<QList<ConnectionChange>> changesSince(int64_t since) const;
  // Live connections resolved by a DNS query, newest first; the same list while nothing changes.
  QStringList resolvedBy(int64_t dnsQueryId) const;

  // Appends new connections; a known one takes its DNS ids and, from a report that carries its
  // close, the core's close time, end and failure.
  [[nodiscard]] ConnectionLog open(const QList<TrackerInfo>& records) const;
  [[nodiscard]] ConnectionLog updateTraffic(const QHash<QString, ConnectionCounters>& counters) const;
  [[nodiscard]] ConnectionLog close(const QStringList& ids, const QDateTime& at) const;
  [[nodiscard]] ConnectionLog closeAll(const QDateTime& at) const;
  // Merges a sampler result; writes slots and generations of the fresh connections into its samples.
  [[nodiscard]] ConnectionLog poll(TrackerPollResult& result, const QDateTime& pollTime) const;

  friend bool operator==(const ConnectionLog& a, const ConnectionLog& b) {
    return a.store_ == b.store_ && a.version_ == b.version_;
  }
  friend bool operator!=(const ConnectionLog& a, const ConnectionLog& b) { return !(a == b); }
  size_t hashCode() const;
  friend size_t qHash(const ConnectionLog& v, size_t seed = 0) { return v.hashCode() ^ seed; }
  QString toString() const;
  bool sameLineage(const ConnectionLog& other) const { return store_ == other.store_; }

  struct Entries;

 private:
  ConnectionLog(int limit, std::shared_ptr<Entries> store, int64_t version);
  ConnectionLog next() const { return ConnectionLog(limit_, store_, version_ + 1); }

  int limit_;
  std::shared_ptr<Entries> store_;
  int64_t version_;
  mutable std::shared_ptr<const QList<TrackerInfo>> cached_;
};

}  // namespace ks
