#pragma once
// The support side of the account panel in both dialects: tickets, notices (cached for a
// minute, one fetch shared), the knowledge base, and which live chat the configuration names.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/knowledge.h"
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel { class ApiService; }
namespace ks::storage { class Preferences; }

namespace ks::account {

// One PPanel ticket row as the V2Board-style ticket: status 0 open / 1 closed, and
// "reply_status" 1 when staff answered last on an open ticket (PPanel 2, waiting for the user), 0 otherwise.
Json ticketRowToLegacyJson(const Json& row);
// A PPanel follow-up written by the user: "from" user/customer/client; without "from", "type" 0 or 1.
bool followIsFromUser(const Json& follow);

// PPanel announcement row as the V2Board-style notice; client tags from "popup"/"pinned".
Json announcementRowToLegacyNoticeJson(const Json& row);
bool noticeIsShown(const Json& notice);
// Notices shown and tagged for this client, newest first.
Json filterNoticesForCurrentClient(const Json& notices);
Json filterShownNotices(const Json& notices);

// The once-a-day notice pop-up's mark: the local date it was last read, in the plain store under
// "notice_popup_last_read_date", followed by "_" and the trimmed suffix when that is not blank.
QString noticePopupLastReadPrefsKey(const QString& suffix);
// Today's local date as yyyy-MM-dd.
QString noticePopupTodayDateString();
// Whether the mark under `suffix` is today's; false without a store or when it cannot be opened.
bool hasReadNoticePopupToday(storage::Preferences* prefs, const QString& suffix);
// Stores today's mark; the write's success (false without a store).
QFuture<bool> markNoticePopupReadToday(storage::Preferences* prefs, const QString& suffix);

// PPanel documents grouped by their first tag ("默认" without one), newest first; the list's
// "show" is not read (PPanel's list rows all say false).
Json documentsToLegacyKnowledgeData(const Json& rows);
// A PPanel document's category: its first tag (a text, or an object's first present "name",
// "title" or "label"), trimmed; "默认" when that is none or blank.
QString documentCategory(const Json& row);

// The live chat of the configuration's "crisp" text.
struct CustomerServiceTarget {
  enum class Kind { none, crisp, chatwoot, salesmartly, badChatwoot, badSalesmartly };
  Kind kind = Kind::none;
  QString baseUrl;  // Chatwoot: https origin of the host part
  QString token;    // Chatwoot website token; SaleSmartly address
};
CustomerServiceTarget customerServiceTarget(const QString& setting);

// Borrows the account client, which must outlive it; owns the notices cache.
class SupportClient {
 public:
  explicit SupportClient(panel::ApiService& api);

  // V2Board-style tickets get "reply_status" from their messages (1: staff wrote last), the open
  // ones of the list from their detail, since the families write the panel's value oppositely.
  // The details are read a few at a time on every list read (nothing is kept between reads); a
  // detail that fails leaves its ticket's reply status unknown (kReplyStatusUnknown).
  QCoro::Task<QList<Ticket>> fetchTickets();
  static constexpr int64_t kReplyStatusUnknown = -1;
  static constexpr int kTicketDetailsAtOnce = 4;
  QCoro::Task<Ticket> fetchTicketDetail(int64_t id);
  QCoro::Task<bool> createTicket(QString subject, int64_t level, QString message);
  QCoro::Task<bool> replyTicket(int64_t id, QString message);
  QCoro::Task<bool> closeTicket(int64_t id);

  // A copy of the cached list when under 60 s old (unless forced); a running fetch is shared.
  // V2Board-style panels are read page by page ("current") up to their "total".
  QCoro::Task<Json> fetchNotices(bool forceRefresh = false);
  void clearNoticesCache();

  // language: the UI language; V2Board gets the full tag ("en" -> "en-US").
  QCoro::Task<KnowledgeListResponse> fetchKnowledgeList(QString language);
  QCoro::Task<KnowledgeDetailResponse> fetchKnowledgeDetail(int64_t id, QString language);

 private:
  QCoro::Task<bool> ticketWrite(QByteArray method, QString v2Path, QList<std::pair<QString, QString>> form, QString ppPath,
                                Json ppBody, QString notLoggedIn, QString serverError, QString fallback, bool statusTest);
  QCoro::Task<Json> performFetchNotices();
  // Who answered an open V2Board-style ticket last, from its detail; none when that fails.
  QCoro::Task<std::optional<int64_t>> lastReplyOf(int64_t id);

  panel::ApiService& api_;
  std::optional<Json> noticesCache_;
  qint64 noticesCachedAtMs_ = 0;
  rt::SingleFlight<Json> noticesFlight_;
};

}  // namespace ks::account
