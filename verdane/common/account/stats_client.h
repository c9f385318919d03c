#pragma once
// The signed-in user's small panel features in both dialects: the statistics counters (read in
// the background for the open-ticket figures), the traffic log, the daily check-in and gift cards.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/knowledge.h"
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel { class ApiService; }

namespace ks::account {

class SubscribeClient;

// A list of integers from a reply value: integers as they are, other numbers truncated toward
// zero, texts read as the integer they spell; not a list, or one entry that spells none: none.
std::optional<QList<int64_t>> coerceIntList(const Json& value);
// The counters of a statistics reply, at least three: a V2Board-style "data" is coerced, a
// PPanel one is taken only when every entry already is an integer; none otherwise.
std::optional<QList<int64_t>> userStatCounts(const Json& body, bool ppanel);
// The traffic rows of a PPanel traffic_stats reply: "data" as a list, or the first list among
// its members "list", "stats", "records", "items", "traffic_stats", "traffic"; empty otherwise
// and when the envelope failed without data.
QList<Json> trafficRowsFromTrafficStats(const Json& body);

// Borrows the account client and the subscription client (the PPanel traffic log needs the
// user's subscription id); both must outlive it.
class StatsClient {
 public:
  StatsClient(panel::ApiService& api, SubscribeClient& subscribe) : api_(api), subscribe_(subscribe) {}

  // At least three counters, or none for every failure and without a token; callers that
  // arrive while a request runs share it.
  QCoro::Task<std::optional<QList<int64_t>>> fetchUserStat();
  // The traffic log in the reply's order (PPanel: newest first). Throws the text to show.
  QCoro::Task<QList<TrafficLog>> fetchTrafficLogs();
  // The text to show after a check-in (the panel's own when it sends one). Throws the text to show.
  QCoro::Task<QString> checkIn();
  // Redeems a gift card in the V2Board-style or the Xboard-style form. Throws the text to show.
  QCoro::Task<bool> redeemGiftCard(QString code);
  QCoro::Task<bool> redeemXboardGiftCard(QString code);

 private:
  QCoro::Task<std::optional<QList<int64_t>>> performFetchUserStat();
  QCoro::Task<bool> redeem(QString v2Path, QString ppPath, Json body, bool xboard);

  panel::ApiService& api_;
  SubscribeClient& subscribe_;
  rt::SingleFlight<std::optional<QList<int64_t>>> statFlight_;
};

}  // namespace ks::account
