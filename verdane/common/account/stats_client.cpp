/*
 * Reads the panel's small user features and turns two reply dialects into one result each. The
 * public calls choose path and request form by dialect, then judge the reply by its body, since a
 * refusal can arrive in the envelope, in a message or as false data. The counters go through a
 * shared flight and swallow every failure, while the log, the check-in and the gift cards run
 * inside a guard and throw a text to show. Both gift card forms share one request routine and
 * differ in how the answer is read.
 */
#include "verdane/common/account/stats_client.h"

#include "verdane/common/account/reply_util.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/l10n/app_localizations.h"
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ks::account {

using namespace detail;

namespace {

const AppLocalizations& L() { return currentAppLocalizations(); }

// The body's "message" when it is a non-empty text; another type counts as none.
std::optional<QString> messageText(const Json& body) {
  const Json* m = member(body, "message");
  if (!m || !m->is_string()) return std::nullopt;
  QString text = jsonText(*m).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Strictly the boolean: a "data" of 1 or "true" does not count as success.
bool dataIsTrue(const Json& body) {
  const Json* d = member(body, "data");
  return d && d->is_boolean() && d->get<bool>();
}

// Whoever gets a list may read indexes 0 to 2 without a size check; an empty or shorter list
// becomes none.
std::optional<QList<int64_t>> atLeastThree(std::optional<QList<int64_t>> counts) {
  if (!counts || counts->size() < 3) return std::nullopt;
  return counts;
}

}  // namespace

// All or nothing: dropping a bad entry would shift the later ones, and counters are told apart by
// position. [3, "1", 2.9] gives 3, 1, 2, while [3, "x", 2] gives none. An empty list stays an
// empty list.
std::optional<QList<int64_t>> coerceIntList(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  QList<int64_t> out;
  for (const Json& e : value) {
    if (e.is_number_integer()) {
      out.append(e.get<int64_t>());
    } else if (e.is_number_float()) {
      const double d = e.get<double>();
      // Infinity and NaN have no integer value, so they are turned away before the cast.
      if (!std::isfinite(d)) return std::nullopt;
      out.append(static_cast<int64_t>(std::trunc(d)));
    } else {
      // " 12 " reads as 12; "12.5" or a number beyond 64 bits fails the conversion and voids the
      // whole list.
      bool ok = false;
      const int64_t n = jsonText(e).trimmed().toLongLong(&ok);
      if (!ok) return std::nullopt;
      out.append(n);
    }
  }
  return out;
}

std::optional<QList<int64_t>> userStatCounts(const Json& body, bool ppanel) {
  const Json* data = member(body, "data");
  if (!data) return std::nullopt;
  // Tested before coercion, which would otherwise let texts and fractions through: [3, "1", 2] is
  // none here but 3, 1, 2 in the other dialect.
  if (ppanel && data->is_array())
    for (const Json& e : *data)
      if (!e.is_number_integer()) return std::nullopt;
  return atLeastThree(coerceIntList(*data));
}

QList<Json> trafficRowsFromTrafficStats(const Json& body) {
  QList<Json> rows;
  if (!body.is_object()) return rows;
  const Json* data = member(body, "data");
  // A failure text alone does not discard the reply: when a list came with it, the rows are still
  // read.
  if (panel::failureMessage(body) && (!data || (data->is_boolean() && !data->get<bool>()))) return rows;
  if (!data) return rows;
  const Json* list = nullptr;
  if (data->is_array()) {
    list = data;
  } else if (data->is_object()) {
    // The order of the names decides when several lists are present. A name whose value is not a
    // list is passed over, so {"list": null, "items": [...]} yields the items.
    for (const char* key : {"list", "stats", "records", "items", "traffic_stats", "traffic"})
      if (const Json* m = member(*data, key); m && m->is_array()) {
        list = m;
        break;
      }
  }
  if (!list) return rows;
  // Entries that are not objects are skipped, so the row reader only ever sees objects.
  for (const Json& row : *list)
    if (row.is_object()) rows.append(row);
  return rows;
}

QCoro::Task<std::optional<QList<int64_t>>> StatsClient::fetchUserStat() {
  auto future = statFlight_.run([this] { return performFetchUserStat(); });
  std::optional<QList<int64_t>> value = co_await rt::toTask(std::move(future));
  co_return value;
}

// The token is tested here because this path does not run inside the guard. Everything thrown, an
// expired session included, ends as none, so a background read never disturbs the user.
QCoro::Task<std::optional<QList<int64_t>>> StatsClient::performFetchUserStat() {
  if (!api_.token() || api_.token()->isEmpty()) co_return std::nullopt;
  try {
    if (api_.isPpanel()) {
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/user/getStat"));
      panel::ApiReply reply = co_await api_.send(std::move(r));
      co_return userStatCounts(reply.body, true);
    }
    panel::ApiRequest r = getRequest(QStringLiteral("/user/getStat"));
    panel::ApiReply reply = co_await api_.send(std::move(r));
    // 4xx answers are still read; only a server failure means nothing came.
    if (reply.status >= 500) co_return std::nullopt;
    co_return userStatCounts(reply.body, false);
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<QList<TrafficLog>> StatsClient::fetchTrafficLogs() {
  // A coroutine lambda's captures live in the closure, not in the coroutine frame, so the closure
  // is held in a local that lasts until the await below is done.
  std::function<QCoro::Task<QList<TrafficLog>>()> body = [this]() -> QCoro::Task<QList<TrafficLog>> {
    const QString failed = L().getTrafficLogFailed();
    QList<TrafficLog> out;
    if (api_.isPpanel()) {
      std::optional<int64_t> id = api_.ppanel().ppanelUserSubscribeId;
      if (!id) {
        // Run for its side effect: the result is dropped and the subscription id is read again
        // from the PPanel state. If it is still unset, no traffic request is sent.
        auto fetch = subscribe_.fetchSubscribeInfo();
        co_await std::move(fetch);
        id = api_.ppanel().ppanelUserSubscribeId;
      }
      if (!id) throw panel::MessageError(failed);
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/user/traffic_stats"));
      r.query = {{"user_subscribe_id", QString::number(*id)}, {"days", "30"}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      // Any status but 200 counts as no rows, yet its body can still supply the failure text
      // below.
      const QList<Json> rows = reply.status == 200 ? trafficRowsFromTrafficStats(reply.body) : QList<Json>{};
      // An answer without rows is a failure in this dialect.
      if (rows.isEmpty()) throw panel::MessageError(panel::failureMessage(reply.body).value_or(failed));
      for (const Json& row : rows) out.append(TrafficLog::ksReadJson(row));
      // Stable, so rows with the same time keep the reply's order: times 100, 300, 300 become 300,
      // 300, 100 with the two equal rows unswapped.
      std::stable_sort(out.begin(), out.end(), [](const TrafficLog& a, const TrafficLog& b) { return a.recordAt > b.recordAt; });
      co_return out;
    }
    panel::ApiRequest r = getRequest(QStringLiteral("/user/stat/getTrafficLog"));
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    failOnServerStatus(reply);
    const Json* data = reply.body.is_object() ? member(reply.body, "data") : nullptr;
    // Only missing or null data fails here; an empty list passes and gives an empty log, unlike in
    // the PPanel branch.
    if (!data || data->is_null()) throw panel::MessageError(messageOf(reply.body).value_or(failed));
    // A wrong shape is a fault of the reply, told with its detail.
    if (!data->is_array()) throw std::runtime_error("\"data\" of the traffic log is not a list");
    for (const Json& row : *data)
      if (row.is_object()) out.append(TrafficLog::ksReadJson(row));
    co_return out;
  };
  auto task = guarded<QList<TrafficLog>>(api_, L().notLoggedInCannotGetTrafficLog(), L().getTrafficLogFailed(), body);
  QList<TrafficLog> value = co_await std::move(task);
  co_return value;
}

QCoro::Task<QString> StatsClient::checkIn() {
  std::function<QCoro::Task<QString>()> body = [this]() -> QCoro::Task<QString> {
    const QString failed = L().checkinFailed();
    panel::ApiRequest r;
    if (api_.isPpanel()) {
      r = ppRequest(api_, "GET", QStringLiteral("public/user/checkin"));
    } else {
      r.path = QStringLiteral("/user/checkin");
    }
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    if (!reply.body.is_object()) throw panel::MessageError(failed);
    // A refused PPanel envelope says why in its "msg".
    if (api_.isPpanel() && !panel::isOkEnvelope(reply.body))
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(failed));
    // A missing, null or blank message falls through to "data": {"message": " ", "data": true}
    // ends in the app's own success text, and with false data it fails.
    const Json* m = member(reply.body, "message");
    if (m && !m->is_string() && !m->is_null()) throw std::runtime_error("\"message\" of the check-in is not a text");
    // The panel's own text is shown, even beside a false "data".
    if (auto text = messageText(reply.body)) co_return *text;
    if (dataIsTrue(reply.body)) co_return L().checkinSuccess();
    throw panel::MessageError(failed);
  };
  auto task = guarded<QString>(api_, L().pleaseLogin(), L().checkinFailed(), body);
  QString value = co_await std::move(task);
  co_return value;
}

// The result is only ever true, since every refusal throws. The PPanel envelope is judged first,
// so a refused one never reaches the reading of either card form.
QCoro::Task<bool> StatsClient::redeem(QString v2Path, QString ppPath, Json payload, bool xboard) {
  std::function<QCoro::Task<bool>()> body = [=, this]() -> QCoro::Task<bool> {
    const QString failed = L().redeemGiftCardFailed();
    const bool pp = api_.isPpanel();
    panel::ApiRequest r;
    if (pp) {
      r = ppRequest(api_, "POST", ppPath, payload, true);
    } else {
      r.method = "POST";
      r.path = v2Path;
      r.json = payload;
    }
    r.extras->noRetry = true;  // a redemption is never replayed
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    const Json& b = reply.body;
    if (pp && b.is_object() && !panel::isOkEnvelope(b)) throw panel::MessageError(panel::failureMessage(b).value_or(failed));
    if (xboard) {
      // Success needs both status 200 and the text "success"; a true "data" means nothing in this
      // form. Any other answer fails with the panel's message, or with the general text when that
      // is empty.
      if (reply.status == 200 && b.is_object()) {
        const QString status = memberText(b, "status");
        if (status == QLatin1String("success")) co_return true;
        if (status == QLatin1String("fail")) {
          const QString m = memberText(b, "message");
          throw panel::MessageError(m.isEmpty() ? failed : m);
        }
      }
      const QString m = b.is_object() ? memberText(b, "message") : QString();
      throw panel::MessageError(m.isEmpty() ? failed : m);
    }
    if (!b.is_object()) throw panel::MessageError(failed);
    // True data wins over any message here, the reverse of the check-in, where the message comes
    // first.
    if (dataIsTrue(b)) co_return true;
    throw panel::MessageError(messageText(b).value_or(failed));
  };
  auto task = guarded<bool>(api_, L().notLoggedInCannotRedeemGiftCard(), L().redeemGiftCardFailed(), body);
  bool value = co_await std::move(task);
  co_return value;
}

// Not a coroutine itself: it hands on the task of the shared routine, which takes its arguments by
// value, so they live in that routine's frame after this call returns.
QCoro::Task<bool> StatsClient::redeemGiftCard(QString code) {
  return redeem(QStringLiteral("/user/redeemgiftcard"), QStringLiteral("public/user/redeemgiftcard"),
                Json{{"giftcard", s(code)}}, false);
}

// Differs from the other form in the payload key as well as the paths, and the last argument has
// the reply judged by its "status" text.
QCoro::Task<bool> StatsClient::redeemXboardGiftCard(QString code) {
  return redeem(QStringLiteral("/user/gift-card/redeem"), QStringLiteral("public/user/gift-card/redeem"),
                Json{{"code", s(code)}}, true);
}

}  // namespace ks::account
