#pragma once
// The core's store of intercepted HTTP exchanges, as "mitm.query", "mitm.exchange" and
// "mitm.body" answer. Shared with the module engine, so this target needs nothing but base.
#include "platform/base/ordered.h"
#include "platform/base/record.h"
#include <QDateTime>
#include <QStringList>
#include <optional>

namespace ks {

// A time as the core writes it, to the microsecond: QDateTime keeps milliseconds, so the
// microseconds below them ride beside it. Equality, hash and text take both.
struct MicroDateTime : QDateTime {
  int micros = 0;  // 0..999, below the millisecond
  MicroDateTime() = default;
  MicroDateTime(const QDateTime& t, int micros = 0) : QDateTime(t), micros(micros) {}
  bool operator==(const MicroDateTime& o) const;
  size_t hashCode() const;
  QString toString() const;
};

// Header fields by name as the core spells them; a repeated header keeps its values in order.
using MitmHeaders = OrderedMap<QString, QStringList>;

struct MitmApp {
  QString process;
  QString processPath;
  std::optional<int64_t> uid;
  KS_RECORD(MitmApp, KS_F(process), KS_F(processPath).key("process-path"), KS_F(uid))
  static MitmApp ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

struct MitmExchangeSummary {
  int64_t id = 0;
  MicroDateTime start;
  bool pending = false;
  int64_t duration = 0;
  QString method;
  QString url;
  int64_t status = 0;
  int64_t requestSize = 0;
  int64_t responseSize = 0;
  QString error;
  QString host;
  QString path;
  QString contentType;
  QString statusClass;
  QString kind;
  bool rewritten = false;
  QStringList actionKinds;
  QString answer;
  std::optional<QString> connectionId;
  std::optional<MitmApp> app;
  KS_RECORD(MitmExchangeSummary, KS_F(id), KS_F(start), KS_F(pending), KS_F(duration), KS_F(method), KS_F(url),
            KS_F(status), KS_F(requestSize).key("request-size"), KS_F(responseSize).key("response-size"),
            KS_F(error), KS_F(host), KS_F(path), KS_F(contentType).key("content-type"),
            KS_F(statusClass).key("status-class"), KS_F(kind), KS_F(rewritten),
            KS_F(actionKinds).key("action-kinds"), KS_F(answer), KS_F(connectionId).key("connection-id"),
            KS_F(app))
  static MitmExchangeSummary ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

struct MitmQueryPage {
  bool capturing = false;
  std::optional<MicroDateTime> since;
  int64_t version = 0;
  int64_t oldest = 0;
  int64_t held = 0;
  int64_t matched = 0;
  QList<MitmExchangeSummary> exchanges;
  std::optional<int64_t> next;
  QList<int64_t> unmatched;
  KS_RECORD(MitmQueryPage, KS_F(capturing), KS_F(since), KS_F(version), KS_F(oldest), KS_F(held), KS_F(matched),
            KS_F(exchanges), KS_F(next), KS_F(unmatched))
  static MitmQueryPage ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

struct MitmRoute {
  QString rule;
  QString rulePayload;
  QStringList chains;
  KS_RECORD(MitmRoute, KS_F(rule), KS_F(rulePayload).key("rule-payload"), KS_F(chains))
  static MitmRoute ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

struct MitmAction {
  QString kind;
  QString phase;
  QString detail;
  QString module;
  KS_RECORD(MitmAction, KS_F(kind), KS_F(phase), KS_F(detail), KS_F(module))
  static MitmAction ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

struct MitmExchange {
  int64_t id = 0;
  MicroDateTime start;
  bool pending = false;
  int64_t duration = 0;
  int64_t ttfb = 0;
  QString method;
  QString url;
  QString originalUrl;
  QString proto;
  int64_t status = 0;
  QString reason;
  int64_t requestSize = 0;
  int64_t responseSize = 0;
  QString error;
  QString connection;
  MitmHeaders requestHeader;
  MitmHeaders responseHeader;
  QList<MitmAction> actions;
  std::optional<MitmRoute> route;
  KS_RECORD(MitmExchange, KS_F(id), KS_F(start), KS_F(pending), KS_F(duration), KS_F(ttfb), KS_F(method), KS_F(url),
            KS_F(originalUrl).key("original-url"), KS_F(proto), KS_F(status), KS_F(reason),
            KS_F(requestSize).key("request-size"), KS_F(responseSize).key("response-size"), KS_F(error),
            KS_F(connection), KS_F(requestHeader).key("request-header"),
            KS_F(responseHeader).key("response-header"), KS_F(actions), KS_F(route))
  static MitmExchange ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

// One side's body: base64 bytes, whether only the start was kept, and the content coding
// still applied (empty when already decoded).
struct MitmBody {
  QString data;
  bool truncated = false;
  QString encoding;
  KS_RECORD(MitmBody, KS_F(data), KS_F(truncated), KS_F(encoding))
  static MitmBody ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

namespace mitmjson {
// ISO-8601 date-time: "T" or a blank between date and time, any fraction (kept to the
// microsecond), "Z" or an offset for UTC, none for local time. Throws FormatError.
MicroDateTime parseDateTime(const QString& text);
// Milliseconds always, three more digits when the microseconds are not zero.
QString writeDateTime(const MicroDateTime& v);
}  // namespace mitmjson

}  // namespace ks
