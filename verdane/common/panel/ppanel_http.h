#pragma once
// The PPanel dialect's frame: requests through the account client with every status accepted,
// the envelope readers ({"code", "msg"/"message", "data"}) and the PPanel caches.
//
// Usage: `ApiRequest r = api.ppanel().jsonOpts(); r.path = "public/user/info";`
// then `Json data = requireOkData(co_await api.send(r), l10n.getUserInfoFailed());`
// A refused envelope is always a failure, whatever the HTTP status.
#include "platform/base/json.h"
#include "verdane/common/panel/api_service.h"
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

// PPanel answers an expired (40004) or revoked (40005) session with HTTP 200 and these codes.
inline constexpr int64_t kPpanelSessionExpiredCode = 40004;
inline constexpr int64_t kPpanelSessionRevokedCode = 40005;

// "code" absent, or 0, 1, 200 (numbers truncated, texts trimmed).
bool isOkEnvelope(const Json& body);
// "message", else "msg", trimmed and non-empty; none otherwise.
std::optional<QString> failureMessage(const Json& body);
// The list of an OK envelope: "data" itself, or its "list"/"announcements", or its first list
// value that is empty or holds maps.
std::optional<Json> listFromEnvelope(const Json& body);
// A copy of "data" when the envelope is OK and "data" is a map.
std::optional<Json> mapFromEnvelope(const Json& body);
// User-subscription replies (the code plays no part): a list, one subscription sent as an
// object, or the list under "list", "subscribe", "subscriptions", "records", "rows".
std::optional<Json> extractListEnvelope(const Json& body);
// JSON value to integer: integers, truncated numbers, integer texts ("0x" hex), booleans.
std::optional<int64_t> ni(const Json& v);
// Truth of a loose flag: numbers not 0, texts "1", "true", "yes", "on".
bool truthy(const Json& v);
// The reply tells that the session is over: HTTP 401/403, or an envelope code 40004/40005.
bool isSessionExpiredReply(const ApiReply& reply);
// "data" of a status-200 OK envelope; otherwise throws MessageError with the panel's message,
// else with fallback.
Json requireOkData(const ApiReply& reply, const QString& fallback);

// One per ApiService (owned by it); sends through it and keeps the PPanel caches.
class PpanelHttp {
 public:
  explicit PpanelHttp(ApiService& api) : api_(api) {}

  // A JSON request that accepts every status (the operation tests status and envelope); a reply
  // with a session code fails at once as an ended session.
  ApiRequest jsonOpts() const;
  // jsonOpts with "noRetry": writes that must never be sent twice.
  ApiRequest mutatingJsonOpts() const;

  // "common/site/config" data, cached for the current base URL.
  QCoro::Task<Json> loadSiteConfigForWithdraw();
  const std::optional<Json>& siteConfigCache() const { return siteConfigCache_; }

  void setCatalog(Json catalog, QString language);
  // The cached plan catalogue when it was loaded for this language.
  std::optional<Json> catalogFor(const QString& language) const;

  void clearCaches();

  // The user subscription last chosen (id and a copy of its row).
  std::optional<int64_t> ppanelUserSubscribeId;
  std::optional<Json> ppanelUserSubscribeRow;

 private:
  ApiService& api_;
  std::optional<Json> siteConfigCache_;
  std::optional<QString> siteConfigBaseUrl_;
  std::optional<Json> catalogCache_;
  std::optional<QString> catalogLanguage_;
};

}  // namespace ks::panel
