#pragma once
// Small readers shared by the account operations (not part of the folder's interface): JSON
// values as text, form bodies, the panel's message, and the frame that turns any failure into
// the text a caller shows.
#include "platform/base/json.h"
#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::account::detail {

// Text form: a text as it is, null as empty, anything else as its JSON.
inline QString jsonText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}

// The member when present and not null.
inline const Json* member(const Json& m, const char* key) {
  if (!m.is_object()) return nullptr;
  auto it = m.find(key);
  return it == m.end() || it->is_null() ? nullptr : &*it;
}

inline QString memberText(const Json& m, const char* key) {
  const Json* v = member(m, key);
  return v ? jsonText(*v) : QString();
}

inline std::optional<int64_t> memberInt(const Json& m, const char* key) {
  const Json* v = member(m, key);
  return v ? panel::ni(*v) : std::nullopt;
}

inline std::string s(const QString& q) { return q.toStdString(); }

// "application/x-www-form-urlencoded" body; every name and value percent-encoded.
inline QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [k, v] : fields) {
    if (!body.isEmpty()) body += '&';
    body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
  }
  return body;
}

// A V2Board-style form request that hands every status back.
inline panel::ApiRequest formRequest(QByteArray method, QString path, const QList<std::pair<QString, QString>>& fields) {
  panel::ApiRequest r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.contentType = "application/x-www-form-urlencoded";
  r.rawBody = formBody(fields);
  r.acceptAnyStatus = true;
  return r;
}

// A V2Board-style GET that hands every status back.
inline panel::ApiRequest getRequest(QString path, QList<std::pair<QString, QString>> query = {}) {
  panel::ApiRequest r;
  r.path = std::move(path);
  r.query = std::move(query);
  r.acceptAnyStatus = true;
  return r;
}

// A PPanel request with a JSON body (or none for GET).
inline panel::ApiRequest ppRequest(panel::ApiService& api, QByteArray method, QString path,
                                   std::optional<Json> body = std::nullopt, bool mutating = false) {
  panel::ApiRequest r = mutating ? api.ppanel().mutatingJsonOpts() : api.ppanel().jsonOpts();
  r.method = std::move(method);
  r.path = std::move(path);
  r.json = std::move(body);
  return r;
}

// The body's "message" (else "msg") as trimmed text, when it is not empty.
inline std::optional<QString> messageOf(const Json& body) {
  return panel::ApiService::apiErrorFromBody(body);
}
// The body's "message" alone as trimmed text, when it is not empty (replies whose "msg" is not
// the panel's word to the user).
inline std::optional<QString> messageFieldOf(const Json& body) {
  return panel::ApiService::bodyTextAt(body, "message");
}

inline bool dataMissing(const Json& body) { return member(body, "data") == nullptr; }

// A V2Board-style status of 500 or more is a transport failure, as without acceptAnyStatus.
// It keeps the panel's own words (its "message", else "msg") as its text, so a business error
// the panel answers with 500 still tells the user what the panel said.
inline void failOnServerStatus(const panel::ApiReply& reply) {
  if (reply.status < 500) return;
  const QString text = panel::ApiService::apiErrorFromBody(reply.body).value_or(QStringLiteral("HTTP status %1").arg(reply.status));
  throw panel::ApiError(files::HttpErrorKind::badResponse, text, reply);
}

// Which of the body's fields carry the panel's words to the user.
using MessageReader = std::optional<QString> (*)(const Json&);

// The legacy reply check: an object body; its message fails when "data" is missing or (with
// statusTest) the status is not 200; status 200 with "data" gives "data"; else serverError.
inline Json legacyData(const panel::ApiReply& reply, const QString& serverError, bool statusTest = true,
                       MessageReader messageIn = messageOf) {
  if (!reply.body.is_object()) throw panel::MessageError(serverError);
  if (auto m = messageIn(reply.body); m && (dataMissing(reply.body) || (statusTest && reply.status != 200)))
    throw panel::MessageError(*m);
  if (reply.status == 200 && !dataMissing(reply.body)) return reply.body["data"];
  throw panel::MessageError(serverError);
}

// Truth of a reply's "data": booleans, "true" in any case, integers not 0.
inline bool dataTruth(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) return QString::fromStdString(v.get<std::string>()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  if (v.is_number_integer()) return v.get<int64_t>() != 0;
  return false;
}

// Turns any failure into what the caller shows: an ended session stays SessionExpiredError, a
// failure that is a text stays that text (trimmed; the fallback when empty), also a panel's words
// of a lost login, which the callers recognise themselves; everything else becomes MessageError
// with the panel's text or the fallback.
[[noreturn]] inline void rethrowForDisplay(const std::exception_ptr& error, const QString& fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const SessionExpiredError&) {
    throw;
  } catch (const panel::MessageError&) {
    throw panel::MessageError(panel::ApiService::handleError(error, fallback));
  } catch (...) {
  }
  if (isSessionInvalidApiError(error)) throw SessionExpiredError();
  throw panel::MessageError(panel::ApiService::handleError(error, fallback));
}

// Runs body with a signed-in token; without one fails with notLoggedIn (no request).
template <class T>
QCoro::Task<T> guarded(panel::ApiService& api, QString notLoggedIn, QString fallback, std::function<QCoro::Task<T>()> body) {
  if (!api.token() || api.token()->isEmpty()) throw panel::MessageError(notLoggedIn);
  std::exception_ptr failure;
  try {
    auto task = body();
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return;
    } else {
      T value = co_await std::move(task);
      co_return value;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowForDisplay(failure, fallback);
}

}  // namespace ks::account::detail

namespace ks::account::detail {

// Sends a signed-in request; an ended session (status or envelope code) is thrown as such.
inline QCoro::Task<panel::ApiReply> sendSignedIn(panel::ApiService& api, panel::ApiRequest request) {
  panel::ApiReply reply;
  try {
    reply = co_await api.send(std::move(request));
  } catch (const panel::ApiError& e) {
    // PPanel's session codes arrive with HTTP 200 and fail the request itself.
    if (e.reply() && e.reply()->status == 200 && panel::isSessionExpiredReply(*e.reply())) throw SessionExpiredError();
    throw;
  }
  throwIfSessionEnded(reply);
  co_return reply;
}

}  // namespace ks::account::detail
