/*
 * Builds the records of the core's reports out of parsed JSON. Each reader starts with
 * requireObject, fills a fresh record key by key and returns it, so a reader that throws leaves
 * nothing half filled with its caller. The helper chosen for a key decides whether that key must
 * be present. trackerInfosOf takes a whole result and passes its connections to TrackerInfo, which
 * reads the nested metadata, failure, timing and end through their own readers.
 */
#include "verdane/models/app/core_records.h"
#include "platform/base/time_text.h"
#include "verdane/models/app/core_read.h"

namespace ks {

using namespace coreread;

namespace {
// An absent key gives nullopt and a value that is not a text fails. A text that names no value of
// E depends on unknownIsAbsent: dnsMode throws on it, while a DNS query's initiator is read as
// absent.
template <class E>
std::optional<E> optEnum(const Json& obj, const char* key, bool unknownIsAbsent) {
  const Json* v = field(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, "a text");
  QString t = toQ(v->get_ref<const std::string&>());
  if (auto e = enumTryWire<E>(t)) return e;
  if (unknownIsAbsent) return std::nullopt;
  throwUnknownEnum<E>(t, false);
}

// Stricter than optEnum on a missing key, which throws, and more lenient on an unknown text, which
// becomes `unknown`: a reason "quota" reads as ConnectionEndReason::error.
template <class E>
E enumOr(const Json& obj, const char* key, E unknown) {
  const Json* v = field(obj, key);
  if (!v || !v->is_string()) throwMissingEnum<E>(key);
  return enumTryWire<E>(toQ(v->get_ref<const std::string&>())).value_or(unknown);
}

// Local time of this machine, not UTC.
QString nowText() { return DateTimeExtension::showFull(QDateTime::currentDateTime()); }
}  // namespace

Metadata Metadata::ksReadJson(const Json& j) {
  requireObject(j, "Metadata");
  Metadata m;
  m.uid = intOr(j, "uid");
  m.network = textOr(j, "network");
  m.sourceIP = textOr(j, "sourceIP");
  m.sourcePort = textOr(j, "sourcePort");
  m.destinationIP = textOr(j, "destinationIP");
  m.destinationPort = textOr(j, "destinationPort");
  m.host = textOr(j, "host");
  m.dnsMode = optEnum<DnsMode>(j, "dnsMode", false);
  m.process = textOr(j, "process");
  m.processPath = textOr(j, "processPath");
  m.remoteDestination = textOr(j, "remoteDestination");
  m.sourceGeoIP = textListOr(j, "sourceGeoIP");
  m.destinationGeoIP = textListOr(j, "destinationGeoIP");
  m.destinationIPASN = textOr(j, "destinationIPASN");
  m.sourceIPASN = textOr(j, "sourceIPASN");
  m.specialRules = textOr(j, "specialRules");
  m.specialProxy = textOr(j, "specialProxy");
  m.mitm = boolOr(j, "mitm");
  m.mitmRefused = boolOr(j, "mitmRefused");
  return m;
}

ConnectionEnd ConnectionEnd::ksReadJson(const Json& j) {
  requireObject(j, "ConnectionEnd");
  ConnectionEnd e;
  e.reason = enumOr(j, "reason", ConnectionEndReason::error);
  e.endedAt = requiredDateTime(j, "endedAt");
  e.message = textOr(j, "message");
  return e;
}

ConnectionFailure ConnectionFailure::ksReadJson(const Json& j) {
  requireObject(j, "ConnectionFailure");
  ConnectionFailure f;
  f.kind = enumOr(j, "kind", ConnectionFailureKind::other);
  f.message = textOr(j, "message");
  return f;
}

ConnectionTiming ConnectionTiming::ksReadJson(const Json& j) {
  requireObject(j, "ConnectionTiming");
  ConnectionTiming t;
  // The one mandatory moment. The other phases stay empty optionals when not reported, which keeps
  // a phase that never happened apart from one measured as 0.
  t.accepted = requiredDateTime(j, "accepted");
  t.dnsStart = optInt(j, "dnsStart");
  t.dnsEnd = optInt(j, "dnsEnd");
  t.routed = optInt(j, "routed");
  t.dialStart = optInt(j, "dialStart");
  t.connected = optInt(j, "connected");
  t.tls = optInt(j, "tls");
  t.dialEnd = optInt(j, "dialEnd");
  t.decrypted = optInt(j, "decrypted");
  return t;
}

TrackerInfo TrackerInfo::ksReadJson(const Json& j) {
  requireObject(j, "TrackerInfo");
  TrackerInfo t;
  t.id = requiredText(j, "id");
  t.upload = intOr(j, "upload");
  t.download = intOr(j, "download");
  t.start = requiredDateTime(j, "start");
  const Json* md = field(j, "metadata");
  if (!md || !md->is_object()) fail("metadata", "an object");
  t.metadata = Metadata::ksReadJson(*md);
  // Unlike the other lists read with textListOr, chains is mandatory, so its presence and type are
  // tested before that call.
  const Json* chains = field(j, "chains");
  if (!chains || !chains->is_array()) fail("chains", "a list of texts");
  t.chains = textListOr(j, "chains");
  t.rule = requiredText(j, "rule");
  t.rulePayload = requiredText(j, "rulePayload");
  t.downloadSpeed = optInt(j, "downloadSpeed");
  t.uploadSpeed = optInt(j, "uploadSpeed");
  t.closedAt = optDateTime(j, "closedAt");
  // An absent failure, timing or end is fine, but a present one must satisfy its own reader: an
  // error in there fails the whole connection.
  if (const Json* f = field(j, "failure")) t.failure = ConnectionFailure::ksReadJson(*f);
  if (const Json* f = field(j, "timing")) t.timing = ConnectionTiming::ksReadJson(*f);
  t.ruleIndex = optInt(j, "ruleIndex");
  t.dnsQueries = intListOr(j, "dnsQueries");
  if (const Json* f = field(j, "end")) t.end = ConnectionEnd::ksReadJson(*f);
  return t;
}

// serial is not read from the JSON and keeps its 0.
DnsQuery DnsQuery::ksReadJson(const Json& j) {
  requireObject(j, "DnsQuery");
  DnsQuery q;
  q.id = optInt(j, "id");
  q.domain = requiredText(j, "domain");
  q.type = requiredText(j, "type");
  q.initiator = optEnum<DnsQueryInitiator>(j, "initiator", true);
  q.upstream = textOr(j, "upstream");
  q.cached = boolOr(j, "cached");
  q.answers = textListOr(j, "answers");
  q.rcode = textOr(j, "rcode");
  q.error = textOr(j, "error");
  q.delay = intOr(j, "delay");
  q.time = requiredDateTime(j, "time");
  return q;
}

Log Log::ksReadJson(const Json& j) {
  requireObject(j, "Log");
  Log l;
  // Without a "LogLevel" key the line keeps the record's default, info.
  if (auto level = optText(j, "LogLevel")) l.logLevel = enumFromWire<LogLevel>(*level);
  l.payload = textOr(j, "Payload");
  l.dateTime = nowText();
  return l;
}

// Filled by position: payload and dateTime are both QString, so swapping those two fields in Log
// would still compile and mix them up.
Log Log::app(const QString& payload, LogLevel level) { return Log{level, payload, nowText()}; }

Traffic Traffic::ksReadJson(const Json& j) {
  requireObject(j, "Traffic");
  Traffic t;
  // Pairs each key with the member it fills. An absent key leaves that member at 0, and the Json
  // value is assigned whole, so 5 stays an integer and 5.5 a real.
  for (auto [key, slot] : {std::pair{"up", &t.up}, std::pair{"down", &t.down}}) {
    const Json* v = field(j, key);
    if (!v) continue;
    if (!v->is_number()) fail(key, "a number");
    *slot = *v;
  }
  return t;
}

// A result of the wrong shape gives an empty list, yet one connection object that TrackerInfo
// refuses throws and the whole list is lost.
QList<TrackerInfo> trackerInfosOf(const Json& result) {
  QList<TrackerInfo> out;
  if (!result.is_object()) return out;
  auto it = result.find("connections");
  if (it == result.end() || !it->is_array()) return out;
  for (const auto& e : *it)
    if (e.is_object()) out.append(TrackerInfo::ksReadJson(e));
  return out;
}

}  // namespace ks
