/*
 * Talks to the two panel dialects behind api_, PPanel and V2Board-style, and gives both the same
 * V2Board-shaped results. Public calls pick the endpoint by api_.isPpanel(), check the reply,
 * reshape PPanel rows with the free functions at the top, and build the models from that JSON. The
 * request work sits in a body coroutine that goes through guarded, which gets the not-signed-in
 * text and the fallback text; ticket writes share ticketWrite. Notices are the one cached result:
 * fetchNotices serves or refreshes them, and filterNoticesForCurrentClient picks those meant for
 * this client.
 */
#include "verdane/common/account/support_client.h"

#include "verdane/common/account/reply_util.h"
#include "platform/base/errors.h"
#include "verdane/common/account/shop.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/l10n/app_localizations.h"

#include "platform/base/logger.h"
#include <QSet>
#include <algorithm>
#include <vector>

namespace ks::account {

using namespace detail;

namespace {

const AppLocalizations& L() { return currentAppLocalizations(); }

// A notice must carry one of these texts exactly, case included, to pass
// filterNoticesForCurrentClient; announcementRowToLegacyNoticeJson adds the second one to pinned
// and pop-up announcements.
const QStringList kClientTags{QStringLiteral("OpenClash"), QStringLiteral("Tovrel")};

// PPanel 1 pending, 2 waiting for the user, 3 resolved, 4 closed; V2Board 0 open, 1 closed.
int64_t legacyTicketStatus(int64_t s) { return s >= 3 ? 1 : 0; }

// A failed PPanel ticket read: the envelope's failure text while it carries no data, else the
// server-error text.
QString ppanelReadFailure(const Json& body, const QString& serverError) {
  // A reply that does carry data was not refused by the panel, so its message would mislead and
  // the general text is used.
  const Json* data = body.is_object() ? member(body, "data") : nullptr;
  if (data) return serverError;
  return panel::failureMessage(body).value_or(serverError);
}

// A missing time counts as 0, which puts the notice last in the newest-first sorts.
int64_t createdAtOf(const Json& n) { return memberInt(n, "created_at").value_or(0); }

// Who wrote a V2Board-style ticket's last message: 1 staff (waiting for the user), 0 the user or
// nobody yet; none without a message list. The panel's own "reply_status" is not read: upstream
// V2Board writes 0 for a staff answer, its forks and Xboard write 1.
std::optional<int64_t> replyStatusFromMessages(const Json& ticket) {
  // A closed ticket waits for nobody.
  if (memberInt(ticket, "status").value_or(0) != 0) return 0;
  // Without a list nothing can be said, and none is returned rather than 0: fetchTickets takes
  // none as the sign to ask for the ticket's detail.
  const Json* messages = member(ticket, "message");
  if (!messages || !messages->is_array()) return std::nullopt;
  const Json* last = nullptr;
  // The list is taken to be in time order, so the last object in it is the latest message; entries
  // that are not objects are passed over.
  for (const Json& m : *messages)
    if (m.is_object()) last = &m;
  if (!last) return 0;
  const Json* isMe = member(*last, "is_me");
  // Without "is_me" the writer is the user when the message and the ticket name the same user. Two
  // missing ids compare equal as well and count as the user's.
  const bool mine = isMe ? panel::truthy(*isMe) : memberInt(*last, "user_id") == memberInt(ticket, "user_id");
  return mine ? 0 : 1;
}

// V2Board and Xboard send notices five a page with the "total"; a bound for panels that ignore the page.
constexpr int kMaxNoticePages = 20;

}  // namespace

bool followIsFromUser(const Json& follow) {
  // Trimmed and lower-cased before the comparison, so " User " is the user, while any name outside
  // the three, such as "agent", counts as staff.
  const QString from = memberText(follow, "from").trimmed().toLower();
  // "from" names the writer when present ("System", "Admin" are staff); only without it
  // does the message type decide.
  if (!from.isEmpty()) return from == "user" || from == "customer" || from == "client";
  // With neither a name nor a type the follow-up counts as staff's.
  const auto type = memberInt(follow, "type");
  return type && (*type == 0 || *type == 1);
}

Json ticketRowToLegacyJson(const Json& row) {
  const int64_t id = memberInt(row, "id").value_or(0);
  const int64_t userId = memberInt(row, "user_id").value_or(0);
  const int64_t createdAt = memberInt(row, "created_at").value_or(0);
  const int64_t ppStatus = memberInt(row, "status").value_or(0);
  // PPanel keeps the opening text in the row's "description" and the rest in "follow"; here they
  // become one list, with the description first under id 0. A blank description adds no message.
  Json messages = Json::array();
  if (const QString d = memberText(row, "description"); !d.trimmed().isEmpty())
    messages.push_back(Json{{"id", 0}, {"user_id", userId}, {"ticket_id", id}, {"message", s(d)},
                            {"created_at", createdAt}, {"updated_at", createdAt}, {"is_me", true}});
  const Json* lastFollow = nullptr;
  if (const Json* follows = member(row, "follow"); follows && follows->is_array())
    for (const Json& f : *follows) {
      if (!f.is_object()) continue;
      lastFollow = &f;
      const auto at = memberInt(f, "created_at");
      // "user_id" is the ticket owner's on staff messages too, so "is_me" alone tells who wrote
      // one. A missing ticket id falls back to the row's id, and a missing update time to the
      // creation time.
      messages.push_back(Json{{"id", memberInt(f, "id").value_or(0)},
                              {"user_id", userId},
                              {"ticket_id", memberInt(f, "ticket_id").value_or(id)},
                              {"message", s(memberText(f, "content"))},
                              {"created_at", at.value_or(0)},
                              {"updated_at", memberInt(f, "updated_at").value_or(at.value_or(0))},
                              {"is_me", followIsFromUser(f)}});
    }
  // PPanel 1 and 2 become 0 (open), 3 and 4 become 1 (closed).
  const int64_t status = legacyTicketStatus(ppStatus);
  // Staff answered last on an open ticket (1): PPanel says so with status 2 ("waiting for the
  // user"), or the last follow-up is staff's.
  int64_t replyStatus = 0;
  // The PPanel status is needed beside the mapped one, since 2 is lost in the mapping. Status 1
  // with a last follow-up from "System" gives 1; status 3 with the same follow-up stays 0, as a
  // closed ticket waits for nobody.
  if (status == 0 && (ppStatus == 2 || (lastFollow && !followIsFromUser(*lastFollow)))) replyStatus = 1;
  QString subject = memberText(row, "title");
  // "subject" stands in only when "title" is missing; a title that is present but empty stays
  // empty.
  if (!member(row, "title")) subject = memberText(row, "subject");
  return Json{{"id", id},
              {"user_id", userId},
              {"subject", s(subject)},
              {"level", memberInt(row, "level").value_or(0)},
              {"status", status},
              {"reply_status", replyStatus},
              {"created_at", createdAt},
              {"updated_at", memberInt(row, "updated_at").value_or(0)},
              {"message", messages}};
}

// The row must be an object, which performFetchNotices checks before calling: value() throws on
// anything else.
Json announcementRowToLegacyNoticeJson(const Json& row) {
  QStringList tags;
  // "tags" may be a list or one single text. Entries are trimmed, blank and repeated ones dropped,
  // and the order kept.
  if (const Json* t = member(row, "tags")) {
    if (t->is_array()) {
      for (const Json& e : *t)
        if (!e.is_null())
          if (const QString tag = jsonText(e).trimmed(); !tag.isEmpty() && !tags.contains(tag)) tags.append(tag);
    } else if (t->is_string() && !jsonText(*t).trimmed().isEmpty()) {
      tags.append(jsonText(*t).trimmed());
    }
  }
  // The member test has to come first: reading an absent key with [] on a const object is
  // undefined.
  const bool pinned = member(row, "pinned") && panel::truthy(row["pinned"]);
  const bool popup = member(row, "popup") && panel::truthy(row["popup"]);
  // A pinned or pop-up announcement counts as meant for this client even if the panel gave it no
  // client tag; without this tag filterNoticesForCurrentClient would drop it. One tagged only
  // "OpenClash" gets the second tag too.
  if ((pinned || popup) && !tags.contains("Tovrel")) tags.append("Tovrel");
  if (pinned) tags.append("pinned");
  Json tagJson = Json::array();
  for (const QString& t : tags) tagJson.push_back(s(t));
  // "pinned" and "popup" are passed on as the panel wrote them, or null when absent, while "show"
  // is turned into a plain truth value that noticeIsShown accepts.
  return Json{{"id", memberInt(row, "id").value_or(0)},
              {"title", s(memberText(row, "title"))},
              {"content", s(memberText(row, "content"))},
              {"show", member(row, "show") && panel::truthy(row["show"])},
              {"img_url", member(row, "img_url") ? Json(s(memberText(row, "img_url"))) : Json(nullptr)},
              {"created_at", createdAtOf(row)},
              {"updated_at", memberInt(row, "updated_at").value_or(0)},
              {"pinned", row.value("pinned", Json(nullptr))},
              {"popup", row.value("popup", Json(nullptr))},
              {"tags", tagJson}};
}

// A value of a type the notice record does not allow there fails the whole filter.
bool noticeIsShown(const Json& notice) {
  const Json* show = member(notice, "show");
  // A notice that does not say it is shown is hidden.
  if (!show) return false;
  if (show->is_boolean()) return show->get<bool>();
  // Only 1 means shown: 0, 2 and -1 all hide the notice without an error.
  if (show->is_number_integer()) return show->get<int64_t>() == 1;
  throw FormatError(QStringLiteral("a notice's \"show\" is neither a truth value nor an integer"));
}

// Anything but a list gives an empty list, while one bad "show" inside a list throws and no notice
// is returned.
Json filterShownNotices(const Json& notices) {
  Json out = Json::array();
  if (notices.is_array())
    for (const Json& n : notices)
      if (noticeIsShown(n)) out.push_back(n);
  return out;
}

// Both the reader and the writer of the mark build the key here, so they agree on it: a suffix of
// " 7 " gives "notice_popup_last_read_date_7", a blank one the bare name.
QString noticePopupLastReadPrefsKey(const QString& suffix) {
  QString key = QStringLiteral("notice_popup_last_read_date");
  const QString trimmed = suffix.trimmed();
  if (!trimmed.isEmpty()) key += QStringLiteral("_") + trimmed;
  return key;
}

// The ISO text is yyyy-MM-dd, then "T" and the time; the first ten characters are the date. Marks
// are compared as text, so another format here would make every stored mark count as unread.
QString noticePopupTodayDateString() { return QDateTime::currentDateTime().toString(Qt::ISODate).left(10); }

bool hasReadNoticePopupToday(storage::Preferences* prefs, const QString& suffix) {
  if (!prefs || !prefs->isInit()) return false;
  return prefs->getString(noticePopupLastReadPrefsKey(suffix)) == noticePopupTodayDateString();
}

QFuture<bool> markNoticePopupReadToday(storage::Preferences* prefs, const QString& suffix) {
  if (!prefs) return QtFuture::makeReadyFuture(false);
  return prefs->setString(noticePopupLastReadPrefsKey(suffix), noticePopupTodayDateString());
}

Json filterNoticesForCurrentClient(const Json& notices) {
  Json out = Json::array();
  // The "show" of every notice is checked before the first tag is looked at, so a bad one fails
  // the call even on a notice for another client.
  for (const Json& n : filterShownNotices(notices)) {
    const Json* tags = member(n, "tags");
    // Missing tags are allowed and simply leave the notice untagged; tags of another type are an
    // error.
    if (tags && !tags->is_array()) throw FormatError(QStringLiteral("a notice's \"tags\" is not a list"));
    bool tagged = false;
    if (tags)
      for (const Json& t : *tags) tagged = tagged || kClientTags.contains(jsonText(t));
    if (!tagged) continue;
    // Checked only on notices that passed the tag test, so a bad time on another client's notice
    // does no harm. The check comes before the sort, where a bad time could no longer be told from
    // a missing one.
    const Json* created = member(n, "created_at");
    if (created && !created->is_number_integer())
      throw FormatError(QStringLiteral("a notice's \"created_at\" is not an integer"));
    out.push_back(n);
  }
  // Stable, so notices of the same second keep the order in which the panel sent them.
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return createdAtOf(a) > createdAtOf(b); });
  return out;
}

// Only the first tag counts. With the first tag {"name": "", "title": "Guide"} the blank name wins
// over the title and the result is the default category, not "Guide".
QString documentCategory(const Json& row) {
  QString category;
  if (const Json* tags = member(row, "tags"); tags && tags->is_array() && !tags->empty()) {
    const Json& first = (*tags)[0];
    if (first.is_object()) {
      // The first key present names it, a blank one too.
      for (const char* k : {"name", "title", "label"})
        if (member(first, k)) {
          category = memberText(first, k).trimmed();
          break;
        }
    } else if (!first.is_null()) {
      category = jsonText(first).trimmed();
    }
  }
  return category.isEmpty() ? QString::fromUtf8("默认") : category;
}

Json documentsToLegacyKnowledgeData(const Json& rows) {
  Json out = Json::object();
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    // No "show" test: PPanel's list rows all say false (their detail says true).
    if (!row.is_object()) continue;
    const QString category = documentCategory(row);
    const auto updated = memberInt(row, "updated_at");
    // The first article of a category creates its entry: [] adds a null there and push_back turns
    // that null into a list.
    out[s(category)].push_back(Json{{"id", memberInt(row, "id").value_or(0)}, {"category", s(category)},
                                    {"title", s(memberText(row, "title"))}, {"updated_at", updated ? Json(*updated) : Json(nullptr)}});
  }
  for (auto& [_, items] : out.items())
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
      // Articles without an update time carry null here, count as 0 and so come last in their
      // category.
      return memberInt(a, "updated_at").value_or(0) > memberInt(b, "updated_at").value_or(0);
    });
  return out;
}

CustomerServiceTarget customerServiceTarget(const QString& setting) {
  using K = CustomerServiceTarget::Kind;
  if (setting.isEmpty()) return {};
  // Only the scheme is compared in lower case; host and token are cut from the original text,
  // since a token may depend on its case.
  const QString lower = setting.toLower();
  if (lower.startsWith("chatwoot://")) {
    const QStringList parts = setting.mid(11).split('/');
    if (parts.size() < 2) return {K::badChatwoot, {}, {}};
    const QString host = parts.first();
    return {K::chatwoot, host.startsWith("http") ? host : QStringLiteral("https://") + host, parts.mid(1).join('/')};
  }
  if (lower.startsWith("salesmartly://")) {
    QString rest = setting.mid(13);
    if (rest.startsWith('/')) rest.remove(0, 1);
    if (rest.isEmpty()) return {K::badSalesmartly, {}, {}};
    return {K::salesmartly, {}, rest};
  }
  // Blanks alone mean no live chat. Any other text without a known scheme is taken as a Crisp
  // setting, and the caller reads the value from the setting itself.
  if (setting.trimmed().isEmpty()) return {};
  return {K::crisp, {}, {}};
}

SupportClient::SupportClient(panel::ApiService& api) : api_(api) {
  // Ties the notices to the account client's own cache clearing, so that they go whenever it runs
  // its clearers.
  api_.addCacheClearer([this] { clearNoticesCache(); });
}

// --- Tickets -------------------------------------------------------------------------

QCoro::Task<QList<Ticket>> SupportClient::fetchTickets() {
  // A coroutine lambda reads its captures from the closure object, not from its own frame. Keeping
  // the closure in a local of this coroutine makes it outlast the task awaited below; the same
  // holds for the other bodies in this class.
  std::function<QCoro::Task<QList<Ticket>>()> body = [this]() -> QCoro::Task<QList<Ticket>> {
    const QString serverError = L().getTicketListFailedServerError();
    Json rows;
    if (api_.isPpanel()) {
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/ticket/list"));
      // One page of 100 is asked for, with no further pages.
      r.query = {{"page", "1"}, {"size", "100"}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      auto list = reply.status == 200 ? panel::listFromEnvelope(reply.body) : std::nullopt;
      if (!list) throw panel::MessageError(ppanelReadFailure(reply.body, serverError));
      rows = Json::array();
      for (const Json& row : *list)
        if (row.is_object()) rows.push_back(ticketRowToLegacyJson(row));
    } else {
      // The client's own status test: a status outside 200..299 fails as the request's error.
      panel::ApiRequest req1 = getRequest(QStringLiteral("/user/ticket/fetch"));
      req1.acceptAnyStatus = false;
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req1));
      rows = legacyData(reply, serverError);
      if (!rows.is_array()) throw panel::MessageError(serverError);
      // The list carries no messages: an open ticket's detail says who answered last, read anew
      // on every list read, a few at a time.
      std::vector<size_t> unread;
      for (size_t i = 0; i < rows.size(); ++i) {
        Json& row = rows[i];
        if (!row.is_object()) continue;
        // Settles the rows that need no request: closed tickets, which give 0 at once, and rows
        // that do bring their messages. The rest are kept by index, and rows does not change size
        // while the details are read.
        if (std::optional<int64_t> last = replyStatusFromMessages(row)) {
          row["reply_status"] = *last;
          continue;
        }
        unread.push_back(i);
      }
      // Each batch is awaited to its end before the next begins: ten unread tickets go out as 4, 4
      // and 2.
      for (size_t start = 0; start < unread.size(); start += kTicketDetailsAtOnce) {
        // The whole batch is built before the first wait, so that its requests can overlap. Each
        // future travels with its row index, so the order of the answers does not matter.
        std::vector<std::pair<size_t, rt::Future<std::optional<int64_t>>>> batch;
        for (size_t k = start; k < std::min(unread.size(), start + kTicketDetailsAtOnce); ++k)
          batch.emplace_back(unread[k], rt::toFuture(lastReplyOf(memberInt(rows[unread[k]], "id").value_or(0))));
        for (auto& [i, pending] : batch) {
          // An exception here is a lost session, which lastReplyOf lets through; it fails the
          // whole list.
          const std::optional<int64_t> last = co_await rt::toTask(pending);
          Json& row = rows[i];
          // Written even when the detail failed, so that the panel's own value, which means
          // opposite things on different panels, does not remain in the row.
          row["reply_status"] = last.value_or(kReplyStatusUnknown);
        }
      }
    }
    QList<Ticket> out;
    for (const Json& row : rows)
      if (row.is_object()) out.append(Ticket::ksReadJson(row));
    co_return out;
  };
  auto task = guarded<QList<Ticket>>(api_, L().notLoggedInCannotGetTicketList(), L().getTicketListFailed(), body);
  QList<Ticket> value = co_await std::move(task);
  co_return value;
}

QCoro::Task<std::optional<int64_t>> SupportClient::lastReplyOf(int64_t id) {
  try {
    panel::ApiRequest detail = getRequest(QStringLiteral("/user/ticket/fetch"), {{"id", QString::number(id)}});
    panel::ApiReply answer = co_await sendSignedIn(api_, std::move(detail));
    failOnServerStatus(answer);
    const Json data = legacyData(answer, L().getTicketListFailedServerError());
    // A detail that is not an object counts as unknown, like a failed one.
    if (!data.is_object()) co_return std::nullopt;
    co_return replyStatusFromMessages(data);
  } catch (const SessionExpiredError&) {
    // Every other detail would fail for the same reason, so an expired session must reach
    // fetchTickets and not end as an unknown status.
    throw;
  } catch (const std::exception& e) {
    // A lost session can also arrive as an ordinary API error, hence the second test before the
    // failure is logged and swallowed.
    if (isSessionInvalidApiError(std::current_exception())) throw;
    commonPrint().log(QStringLiteral("ticket %1 detail: ").arg(id) + errorText(e), LogLevel::warning);
    co_return std::nullopt;
  }
}

QCoro::Task<Ticket> SupportClient::fetchTicketDetail(int64_t id) {
  std::function<QCoro::Task<Ticket>()> body = [this, id]() -> QCoro::Task<Ticket> {
    const QString serverError = L().getTicketDetailFailedServerError();
    if (api_.isPpanel()) {
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/ticket/detail"));
      r.query = {{"id", QString::number(id)}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      auto row = reply.status == 200 ? panel::mapFromEnvelope(reply.body) : std::nullopt;
      if (!row) throw panel::MessageError(ppanelReadFailure(reply.body, serverError));
      co_return Ticket::ksReadJson(ticketRowToLegacyJson(*row));
    }
    panel::ApiRequest req2 = getRequest(QStringLiteral("/user/ticket/fetch"), {{"id", QString::number(id)}});
    req2.acceptAnyStatus = false;
    panel::ApiReply reply =
        co_await sendSignedIn(api_, std::move(req2));
    Json data = legacyData(reply, serverError);
    if (!data.is_object()) throw panel::MessageError(serverError);
    // Without a message list the panel's own "reply_status" stays as it came, whereas fetchTickets
    // would write kReplyStatusUnknown.
    if (auto last = replyStatusFromMessages(data)) data["reply_status"] = *last;
    co_return Ticket::ksReadJson(data);
  };
  auto task = guarded<Ticket>(api_, L().notLoggedInCannotGetTicketDetail(), L().getTicketDetailFailed(), body);
  Ticket value = co_await std::move(task);
  co_return value;
}

// The common path of create, reply and close. The method applies to PPanel only; V2Board-style
// panels get a POST of the form whatever it says, as with the "PUT" of closeTicket. statusTest is
// also used on the V2Board side alone.
QCoro::Task<bool> SupportClient::ticketWrite(QByteArray method, QString v2Path, QList<std::pair<QString, QString>> form,
                                             QString ppPath, Json ppBody, QString notLoggedIn, QString serverError,
                                             QString fallback, bool statusTest) {
  std::function<QCoro::Task<bool>()> body = [=, this]() -> QCoro::Task<bool> {
    if (api_.isPpanel()) {
      panel::ApiRequest req3 = ppRequest(api_, method, ppPath, ppBody, true);
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req3));
      // A refused envelope is a failure, whatever the status.
      if (reply.status == 200 && (!reply.body.is_object() || panel::isOkEnvelope(reply.body))) co_return true;
      // The panel's own words come first, and the general text serves when it gave none.
      throw panel::MessageError(panel::failureMessage(reply.body).value_or(serverError));
    }
    panel::ApiRequest r = formRequest("POST", v2Path, form);
    // A repeated write could store the same ticket or reply twice if the first one had arrived.
    r.extras->noRetry = true;
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
    // A close is judged by its data alone: a refused status beside data is the server's error.
    const Json data = legacyData(reply, serverError, statusTest, messageFieldOf);
    // A truth value is the answer itself. Otherwise only the number 0 means refusal: 1, a text or
    // an object all count as success.
    co_return data.is_boolean() ? data.get<bool>() : !(data.is_number() && data.get<double>() == 0);
  };
  auto task = guarded<bool>(api_, notLoggedIn, fallback, body);
  bool value = co_await std::move(task);
  co_return value;
}

QCoro::Task<bool> SupportClient::createTicket(QString subject, int64_t level, QString message) {
  const AppLocalizations& l = L();
  // Not a coroutine itself; it hands on the task of ticketWrite, which takes its arguments by
  // value, so the temporaries built here may end with the call. The level reaches V2Board-style
  // panels only, since the PPanel body has no place for it.
  return ticketWrite("POST", QStringLiteral("/user/ticket/save"),
                     {{"subject", subject}, {"level", QString::number(level)}, {"message", message}}, QStringLiteral("public/ticket/"),
                     Json{{"title", s(subject)}, {"description", s(message)}}, l.notLoggedInCannotCreateTicket(),
                     l.createTicketFailedServerError(), l.createTicketFailed(), true);
}

QCoro::Task<bool> SupportClient::replyTicket(int64_t id, QString message) {
  const AppLocalizations& l = L();
  // The PPanel body sets both "from" and "type" to values that followIsFromUser reads as the
  // user's, so the reply is shown as the user's own when the ticket is read back.
  return ticketWrite("POST", QStringLiteral("/user/ticket/reply"), {{"id", QString::number(id)}, {"message", message}},
                     QStringLiteral("public/ticket/follow"),
                     Json{{"ticket_id", id}, {"from", "user"}, {"type", 0}, {"content", s(message)}},
                     l.notLoggedInCannotReplyTicket(), l.replyTicketFailedServerError(), l.replyTicketFailed(), true);
}

QCoro::Task<bool> SupportClient::closeTicket(int64_t id) {
  const AppLocalizations& l = L();
  // Status 4 is PPanel's closed. The last argument turns the status test off, unlike in the other
  // two writes.
  return ticketWrite("PUT", QStringLiteral("/user/ticket/close"), {{"id", QString::number(id)}}, QStringLiteral("public/ticket/"),
                     Json{{"id", id}, {"status", 4}}, l.notLoggedInCannotCloseTicket(), l.closeTicketFailedServerError(),
                     l.closeTicketFailed(), false);
}

// --- Notices -------------------------------------------------------------------------

void SupportClient::clearNoticesCache() {
  noticesCache_.reset();
  noticesCachedAtMs_ = 0;
  noticesFlight_.reset();
}

QCoro::Task<Json> SupportClient::fetchNotices(bool forceRefresh) {
  // A copy: a task's co_return of a plain reference moves from it, which would empty the cache.
  if (!forceRefresh && noticesCache_ && rt::Clock::now() - noticesCachedAtMs_ < 60'000) co_return Json(*noticesCache_);
  // A forced call skips the cache but still goes through the shared flight, so callers that arrive
  // together cause one fetch.
  auto future = noticesFlight_.run([this] { return performFetchNotices(); });
  Json value = co_await rt::toTask(std::move(future));
  co_return value;
}

QCoro::Task<Json> SupportClient::performFetchNotices() {
  std::function<QCoro::Task<Json>()> body = [this]() -> QCoro::Task<Json> {
    const QString serverError = L().getNoticeFailedServerError();
    Json out = Json::array();
    if (api_.isPpanel()) {
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/announcement/list"));
      // One page of 50; the page loop further down is for the other dialect.
      r.query = {{"page", "1"}, {"size", "50"}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      if (reply.status != 200)
        throw panel::MessageError(panel::failureMessage(reply.body)
                                      .value_or(serverError + QStringLiteral(": HTTP ") + QString::number(reply.status)));
      // A status of 200 without an OK envelope holds no notices: an empty list.
      if (auto list = panel::listFromEnvelope(reply.body))
        for (const Json& row : *list)
          if (row.is_object() && !(row.contains("show") && !panel::truthy(row["show"])))
            out.push_back(announcementRowToLegacyNoticeJson(row));
      std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return createdAtOf(a) > createdAtOf(b); });
    } else {
      // Every page, so that the newest notice for this client arrives wherever the panel's order
      // (V2Board: newest first; Xboard: by sort, then newest id) puts it.
      QSet<int64_t> seen;
      for (int page = 1; page <= kMaxNoticePages; ++page) {
        panel::ApiRequest req4 = getRequest(QStringLiteral("/user/notice/fetch"), {{"current", QString::number(page)}});
        panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req4));
        failOnServerStatus(reply);
        // A missing page ends the reading and keeps what was gathered; on the first page that
        // means an empty list.
        if (reply.status == 404) break;
        // The panel's message only while it sent no data; another status is the server's error.
        const Json data = legacyData(reply, serverError, false, messageFieldOf);
        if (!data.is_array()) throw panel::MessageError(serverError);
        bool added = false;
        for (const Json& n : data) {
          if (!n.is_object()) throw std::runtime_error("a notice is not an object");
          const auto id = memberInt(n, "id");
          if (id && seen.contains(*id)) continue;
          if (id) seen.insert(*id);
          out.push_back(n);
          added = true;
        }
        const auto total = memberInt(reply.body, "total");
        // Stops without a "total", after a page that brought nothing new, or once the total is
        // reached. With a total of 12 and five a page, the count goes 5, 10, 12 and the third page
        // is the last. A panel that ignores the page number stops at the second, where every id is
        // known.
        if (!total || !added || qsizetype(out.size()) >= *total) break;
      }
    }
    // Reached only when all the reading succeeded, so a failed refresh leaves the earlier list and
    // its time as they were. An empty list is cached too.
    noticesCache_ = out;
    noticesCachedAtMs_ = rt::Clock::now();
    co_return out;
  };
  auto task = guarded<Json>(api_, L().notLoggedInCannotGetNotice(), L().getNoticeFailed(), body);
  Json value = co_await std::move(task);
  co_return value;
}

// --- Knowledge base ------------------------------------------------------------------

QCoro::Task<KnowledgeListResponse> SupportClient::fetchKnowledgeList(QString language) {
  const AppLocalizations& l = L();
  std::function<QCoro::Task<KnowledgeListResponse>()> body = [this, language, &l]() -> QCoro::Task<KnowledgeListResponse> {
    Json data;
    if (api_.isPpanel()) {
      panel::ApiRequest req5 = ppRequest(api_, "GET", QStringLiteral("public/document/list"));
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req5));
      if (reply.status != 200) throw panel::MessageError(l.getKnowledgeListFailed() + QStringLiteral(": HTTP ") + QString::number(reply.status));
      if (reply.raw.isEmpty()) throw panel::MessageError(l.getKnowledgeListFailedEmptyResponse());
      // A failure text counts only when the envelope has no usable data; beside data it is
      // ignored.
      if (const auto failure = panel::failureMessage(reply.body); failure && !panel::mapFromEnvelope(reply.body))
        throw panel::MessageError(*failure);
      // An envelope without a list is shown as an empty knowledge base, not as an error.
      data = documentsToLegacyKnowledgeData(panel::listFromEnvelope(reply.body).value_or(Json::array()));
    } else {
      panel::ApiRequest req101 = getRequest(QStringLiteral("/user/knowledge/fetch"), {{"language", knowledgeLanguageTag(language)}});
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req101));
      if (reply.status != 200) throw panel::MessageError(l.getKnowledgeListFailed() + QStringLiteral(": HTTP ") + QString::number(reply.status));
      if (reply.raw.isEmpty()) throw panel::MessageError(l.getKnowledgeListFailedEmptyResponse());
      if (!reply.body.is_object()) throw panel::MessageError(l.getKnowledgeListFailedFormatError());
      // Order matters: the panel's own message explains missing data better than the general text,
      // and a message beside data is no failure.
      if (auto m = messageFieldOf(reply.body); m && dataMissing(reply.body)) throw panel::MessageError(*m);
      if (dataMissing(reply.body)) throw panel::MessageError(l.getKnowledgeListFailedEmptyData());
      data = reply.body["data"];
      // A list is how the panel sends an empty knowledge base.
      if (data.is_array()) data = Json::object();
      if (!data.is_object()) throw panel::MessageError(l.getKnowledgeListFailedFormatError());
    }
    KnowledgeListResponse out;
    for (const auto& [category, items] : data.items()) {
      // A category whose value is not a list is left out, while a bad article inside a list fails
      // the whole read.
      if (!items.is_array()) continue;
      QList<KnowledgeItem> list;
      for (const Json& item : items) {
        // One unreadable article spoils the list: the panel's data is not what it should be.
        if (!item.is_object()) throw std::runtime_error("a knowledge article is not an object");
        list.append(KnowledgeItem::fromJson(item));
      }
      out.data.insert(QString::fromStdString(category), list);
    }
    co_return out;
  };
  // PPanel serves the knowledge base without a session.
  if (api_.isPpanel() && !api_.token()) {
    try {
      // Runs the body directly, since guarded would need a session. Failures therefore have to be
      // turned into displayable errors here, with the same fallback text.
      auto task = body();
      KnowledgeListResponse value = co_await std::move(task);
      co_return value;
    } catch (...) {
      rethrowForDisplay(std::current_exception(), l.getKnowledgeListFailed());
    }
  }
  auto task = guarded<KnowledgeListResponse>(api_, l.notLoggedInCannotGetKnowledgeList(), l.getKnowledgeListFailed(), body);
  KnowledgeListResponse value = co_await std::move(task);
  co_return value;
}

QCoro::Task<KnowledgeDetailResponse> SupportClient::fetchKnowledgeDetail(int64_t id, QString language) {
  const AppLocalizations& l = L();
  std::function<QCoro::Task<KnowledgeDetailResponse>()> body = [this, id, language, &l]() -> QCoro::Task<KnowledgeDetailResponse> {
    if (api_.isPpanel()) {
      // Such an id names no document, so it is reported as missing without a request.
      if (id <= 0) throw panel::MessageError(l.getKnowledgeDetailFailedEmptyData());
      panel::ApiRequest r = ppRequest(api_, "GET", QStringLiteral("public/document/detail"));
      r.query = {{"id", QString::number(id)}};
      panel::ApiReply reply = co_await sendSignedIn(api_, std::move(r));
      if (reply.status != 200) throw panel::MessageError(l.getKnowledgeDetailFailed() + QStringLiteral(": HTTP ") + QString::number(reply.status));
      if (reply.raw.isEmpty()) throw panel::MessageError(l.getKnowledgeDetailFailedEmptyResponse());
      if (!reply.body.is_object()) throw panel::MessageError(l.getKnowledgeDetailFailedFormatError());
      // Prepared before the row is known because two cases share it: no row at all, and a row that
      // is hidden.
      const QString missing = panel::failureMessage(reply.body).value_or(l.getKnowledgeDetailFailedEmptyData());
      auto row = panel::mapFromEnvelope(reply.body);
      if (!row) throw panel::MessageError(missing);
      // A hidden article is told as missing.
      if (row->contains("show") && !panel::truthy((*row)["show"])) throw panel::MessageError(missing);
      // The same rule as in the list, so an article carries the category under which the list
      // showed it.
      const QString category = documentCategory(*row);
      QString text = memberText(*row, "content");
      // "body" is read only when "content" is missing; an empty "content" stays empty.
      if (!member(*row, "content")) text = memberText(*row, "body");
      // Keeps a missing number as null, where 0 would look like a real position or time.
      auto opt = [&](const char* k) { auto v = memberInt(*row, k); return v ? Json(*v) : Json(nullptr); };
      // The language is the one asked for, copied as it is; it is not sent to PPanel and not read
      // from its reply.
      const Json article{{"id", memberInt(*row, "id").value_or(0)}, {"language", s(language)}, {"category", s(category)},
                         {"title", s(memberText(*row, "title"))}, {"body", s(text)}, {"sort", opt("sort")},
                         {"show", row->contains("show") && panel::truthy((*row)["show"])},
                         {"created_at", opt("created_at")}, {"updated_at", opt("updated_at")}};
      // Wrapped in "data" to match the V2Board-style envelope, which the other branch passes whole
      // to the same parser.
      co_return KnowledgeDetailResponse::fromJson(Json{{"data", article}});
    }
    panel::ApiRequest req102 = getRequest(QStringLiteral("/user/knowledge/fetch"), {{"id", QString::number(id)}, {"language", knowledgeLanguageTag(language)}});
    panel::ApiReply reply = co_await sendSignedIn(api_, std::move(req102));
    if (reply.status != 200) throw panel::MessageError(l.getKnowledgeDetailFailed() + QStringLiteral(": HTTP ") + QString::number(reply.status));
    if (reply.raw.isEmpty()) throw panel::MessageError(l.getKnowledgeDetailFailedEmptyResponse());
    if (!reply.body.is_object()) throw panel::MessageError(l.getKnowledgeDetailFailedFormatError());
    // The same order of checks as in fetchKnowledgeList, but here a list as data is a format
    // error, since a detail must be one object.
    if (auto m = messageFieldOf(reply.body); m && dataMissing(reply.body)) throw panel::MessageError(*m);
    if (dataMissing(reply.body)) throw panel::MessageError(l.getKnowledgeDetailFailedEmptyData());
    if (!reply.body["data"].is_object()) throw panel::MessageError(l.getKnowledgeDetailFailedFormatError());
    co_return KnowledgeDetailResponse::fromJson(reply.body);
  };
  if (api_.isPpanel() && !api_.token()) {
    try {
      auto task = body();
      KnowledgeDetailResponse value = co_await std::move(task);
      co_return value;
    } catch (...) {
      rethrowForDisplay(std::current_exception(), l.getKnowledgeDetailFailed());
    }
  }
  auto task = guarded<KnowledgeDetailResponse>(api_, l.notLoggedInCannotGetKnowledgeDetail(), l.getKnowledgeDetailFailed(), body);
  KnowledgeDetailResponse value = co_await std::move(task);
  co_return value;
}

}  // namespace ks::account
