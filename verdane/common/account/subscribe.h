#pragma once
// The signed-in user's subscription and user information in both dialects, and the subscribe
// URLs formed for a PPanel subscription, which carries a token instead of a URL.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/account.h"
#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {
class ApiService;
class ConfigService;
}  // namespace ks::panel

namespace ks::account {

class AccountSession;

// Reads the subscription and the user; one request of each kind at a time, shared by the
// callers that arrive while it runs. Borrows the client, which must outlive it.
class SubscribeClient {
 public:
  static constexpr qint64 kForcedWaitMs = 30'000;
  static constexpr qint64 kStartupSessionWaitMs = 8'000;
  static constexpr qint64 kHostCheckWaitMs = 20'000;

  explicit SubscribeClient(panel::ApiService& api) : api_(api) {}
  // The remote configuration (host check, "SubPath", "SubscribeUa", PPanel site data) and the
  // session (start-up renewal); both borrowed, either may be null, both must outlive this.
  void setSessionParts(panel::ConfigService* config, AccountSession* session) {
    config_ = config;
    session_ = session;
  }

  // Before the first subscription call of a session: waits for a running host check and the
  // start-up session (8 s), runs the host check (20 s) when the configuration, its subscription
  // agent, the API base or the host's readiness is missing, and loads the PPanel site data.
  // Never fails.
  QCoro::Task<> prepareSubscribeSession();
  // One request shared by the callers; `force`: a request of its own, after the one in flight
  // (waited for at most 30 s). Throws panel::MessageError (the text to show) or
  // SessionExpiredError.
  QCoro::Task<SubscribeResponse> fetchSubscribeInfo(bool force = false);
  // fetchSubscribeInfo after preparing the session (unless `sessionPrepared`); a reply without a
  // subscribe URL is asked for again, forced, after 0.8, 2 and 3 s (the last reply is returned).
  QCoro::Task<SubscribeResponse> fetchSubscribeInfoResolvingUrl(bool force, bool sessionPrepared = false);
  QCoro::Task<UserInfoResponse> fetchUserInfo();

 private:
  QCoro::Task<SubscribeResponse> performSubscribe();
  QCoro::Task<UserInfoResponse> performUserInfo();
  // The PPanel site data: the configuration service's copy, else fetched and kept there; null on
  // failure.
  QCoro::Task<Json> ppanelSiteData();
  // V2Board-style subscribe path: the remote configuration's "SubPath", else "/user/getSubscribe".
  QString subscribePath() const;
  panel::ApiService& api_;
  panel::ConfigService* config_ = nullptr;
  AccountSession* session_ = nullptr;
  rt::SingleFlight<SubscribeResponse> subscribeFlight_;
  rt::SingleFlight<UserInfoResponse> userFlight_;
};

// The legacy {"data": ...} reply built from one PPanel user-subscription row; "reset_day" from
// its "reset_time" counts the days left from `now`.
Json subscribeEnvelopeFromRow(const Json& row, const QString& apiBase, const Json& siteData,
                              const QDateTime& now = QDateTime::currentDateTime());
// The first row whose "status" is absent or 1, else the first map row; null without one.
Json firstSubscribeRow(const Json& rows);
// The host of an API base or host entry ("https://" assumed), never its port, as a subscribe
// domain; empty when it names no host.
QString apiHostOfLooseUrl(QString text);
// PPanel subscribe URLs over the site's subscribe domains, the API host and the extra domains,
// in that order without repeats. The token and the type are percent-encoded. Empty without a token.
QStringList resolveSubscribeUrlCandidates(const QString& apiBase, const QStringList& extraDomains, const Json& row,
                                          const Json& siteData, const std::optional<QString>& subscribeType = std::nullopt);
// Download order: the subscribe URL, the alternates, then the saved URL; trimmed, no repeats.
QStringList candidateSubscribeUrls(const QStringList& alternates, const QString& subscribeUrl,
                                   const std::optional<QString>& savedUrl);

}  // namespace ks::account
