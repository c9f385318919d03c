#pragma once
// Records the core reports: connections, DNS queries, log lines and traffic figures.
#include "platform/base/record.h"
#include "verdane/models/config/config_enums.h"
#include <QDateTime>
#include <memory>
#include <optional>

namespace ks {

enum class ConnectionEndReason { local, remote, finished, timeout, reset, core, error, failed };
KS_ENUM(ConnectionEndReason, KS_E(local), KS_E(remote), KS_E(finished), KS_E(timeout), KS_E(reset), KS_E(core),
        KS_E(error), KS_E(failed))

enum class ConnectionFailureKind { timeout, refused, unreachable, dns, handshake, other };
KS_ENUM(ConnectionFailureKind, KS_E(timeout), KS_E(refused), KS_E(unreachable), KS_E(dns), KS_E(handshake),
        KS_E(other))

enum class DnsQueryInitiator { app, rule, direct, proxy, other };
KS_ENUM(DnsQueryInitiator, KS_E(app), KS_E(rule), KS_E(direct), KS_E(proxy), KS_E(other))

struct Metadata {
  int64_t uid = 0;
  QString network;
  QString sourceIP;
  QString sourcePort;
  QString destinationIP;
  QString destinationPort;
  QString host;
  std::optional<DnsMode> dnsMode;
  QString process;
  QString processPath;
  QString remoteDestination;
  QList<QString> sourceGeoIP;
  QList<QString> destinationGeoIP;
  QString destinationIPASN;
  QString sourceIPASN;
  QString specialRules;
  QString specialProxy;
  bool mitm = false;
  bool mitmRefused = false;
  KS_RECORD(Metadata, KS_F(uid), KS_F(network), KS_F(sourceIP), KS_F(sourcePort), KS_F(destinationIP),
            KS_F(destinationPort), KS_F(host), KS_F(dnsMode), KS_F(process), KS_F(processPath),
            KS_F(remoteDestination), KS_F(sourceGeoIP), KS_F(destinationGeoIP), KS_F(destinationIPASN),
            KS_F(sourceIPASN), KS_F(specialRules), KS_F(specialProxy), KS_F(mitm), KS_F(mitmRefused))
  static Metadata ksReadJson(const Json& j);
};

struct ConnectionEnd {
  ConnectionEndReason reason = ConnectionEndReason::error;
  QDateTime endedAt;
  QString message;
  KS_RECORD(ConnectionEnd, KS_F(reason), KS_F(endedAt), KS_F(message))
  static ConnectionEnd ksReadJson(const Json& j);
};

struct ConnectionFailure {
  ConnectionFailureKind kind = ConnectionFailureKind::other;
  QString message;
  KS_RECORD(ConnectionFailure, KS_F(kind), KS_F(message))
  static ConnectionFailure ksReadJson(const Json& j);
};

struct ConnectionTiming {
  QDateTime accepted;
  std::optional<int64_t> dnsStart, dnsEnd, routed, dialStart, connected, tls, dialEnd, decrypted;
  KS_RECORD(ConnectionTiming, KS_F(accepted), KS_F(dnsStart), KS_F(dnsEnd), KS_F(routed), KS_F(dialStart),
            KS_F(connected), KS_F(tls), KS_F(dialEnd), KS_F(decrypted))
  static ConnectionTiming ksReadJson(const Json& j);
};

// One connection of the core.
struct TrackerInfo {
  QString id;
  int64_t upload = 0;
  int64_t download = 0;
  QDateTime start;
  Metadata metadata;
  QList<QString> chains;
  QString rule;
  QString rulePayload;
  std::optional<int64_t> downloadSpeed;
  std::optional<int64_t> uploadSpeed;
  std::optional<QDateTime> closedAt;
  std::optional<ConnectionFailure> failure;
  std::optional<ConnectionTiming> timing;
  std::optional<int64_t> ruleIndex;
  QList<int64_t> dnsQueries;
  std::optional<ConnectionEnd> end;
  KS_RECORD(TrackerInfo, KS_F(id), KS_F(upload), KS_F(download), KS_F(start), KS_F(metadata), KS_F(chains),
            KS_F(rule), KS_F(rulePayload), KS_F(downloadSpeed), KS_F(uploadSpeed), KS_F(closedAt), KS_F(failure),
            KS_F(timing), KS_F(ruleIndex), KS_F(dnsQueries), KS_F(end))
  static TrackerInfo ksReadJson(const Json& j);
};

// One DNS query the core resolved.
struct DnsQuery {
  std::optional<int64_t> id;
  QString domain;
  QString type;
  std::optional<DnsQueryInitiator> initiator;
  QString upstream;
  bool cached = false;
  QList<QString> answers;
  QString rcode;
  QString error;
  int64_t delay = 0;
  QDateTime time;
  // The query's place in the app's log (from 1; 0 before it is logged): tells apart two queries
  // that are alike in every field. Neither compared nor written.
  int64_t serial = 0;
  KS_RECORD(DnsQuery, KS_F(id), KS_F(domain), KS_F(type), KS_F(initiator), KS_F(upstream), KS_F(cached),
            KS_F(answers), KS_F(rcode), KS_F(error), KS_F(delay), KS_F(time))
  static DnsQuery ksReadJson(const Json& j);
};

// One log line; its time is when the app received it.
struct Log {
  LogLevel logLevel = LogLevel::info;
  QString payload;
  QString dateTime;
  KS_RECORD(Log, KS_F(logLevel).key("LogLevel"), KS_F(payload).key("Payload"), KS_F(dateTime))
  static Log ksReadJson(const Json& j);
  // The app's own line, stamped now.
  static Log app(const QString& payload, LogLevel level = LogLevel::info);
};
// A line as the app's log holds it: shared and never changed, so that the views hold the very
// line the log holds and tell it apart from a line alike in every field.
using LogPtr = std::shared_ptr<const Log>;

// One traffic figure, numbers kept as received (integer or real).
struct Traffic {
  Json up = 0;
  Json down = 0;
  KS_RECORD(Traffic, KS_F(up), KS_F(down))
  static Traffic ksReadJson(const Json& j);
  double upValue() const { return up.is_number() ? up.get<double>() : 0; }
  double downValue() const { return down.is_number() ? down.get<double>() : 0; }
};

// The connections under "connections" of a result; elements that are not objects are skipped.
QList<TrackerInfo> trackerInfosOf(const Json& result);

}  // namespace ks
