#pragma once
// The signed-in user's subscription and user information in both dialects, and the subscribe
// URLs formed for a PPanel subscription, which carries a token instead of a URL.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/account.h"
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel { class ApiService; }

namespace ks::account {

// Reads the subscription and the user; one request of each kind at a time, shared by the
// callers that arrive while it runs. Borrows the client, which must outlive it.
class SubscribeClient {
 public:
  explicit SubscribeClient(panel::ApiService& api) : api_(api) {}
  // Throws panel::MessageError (the text to show) or SessionExpiredError.
  QCoro::Task<SubscribeResponse> fetchSubscribeInfo();
  QCoro::Task<UserInfoResponse> fetchUserInfo();
  // V2Board-style subscribe path: the remote configuration's "SubPath", else "/user/getSubscribe".
  void setSubPath(QString subPath) { subPath_ = std::move(subPath); }

 private:
  QCoro::Task<SubscribeResponse> performSubscribe();
  QCoro::Task<UserInfoResponse> performUserInfo();
  panel::ApiService& api_;
  QString subPath_;
  rt::SingleFlight<SubscribeResponse> subscribeFlight_;
  rt::SingleFlight<UserInfoResponse> userFlight_;
};

// The legacy {"data": ...} reply built from one PPanel user-subscription row.
Json subscribeEnvelopeFromRow(const Json& row, const QString& apiBase, const Json& siteData);
// The first row whose "status" is absent or 1, else the first map row; null without one.
Json firstSubscribeRow(const Json& rows);
// PPanel subscribe URLs over the site's subscribe domains, the API host and the extra domains,
// in that order without repeats. The token and the type are percent-encoded. Empty without a token.
QStringList resolveSubscribeUrlCandidates(const QString& apiBase, const QStringList& extraDomains, const Json& row,
                                          const Json& siteData, const std::optional<QString>& subscribeType = std::nullopt);
// Download order: the subscribe URL, the alternates, then the saved URL; trimmed, no repeats.
QStringList candidateSubscribeUrls(const QStringList& alternates, const QString& subscribeUrl,
                                   const std::optional<QString>& savedUrl);

}  // namespace ks::account
