/*
 * Holds the shared account data in notifiers and fills it from the account panel, which may be
 * null. User and subscription records take the same path: a guarded fetch drops the answer when
 * the notifier is gone or the user has signed out, and otherwise the record is time-stamped,
 * cached and published. Restoring from the cache leaves the time stamps alone, so a restored
 * record does not hold back the next fetch. Cache trouble is swallowed throughout, since the panel
 * can supply the data again. The currency symbol, notices, subscription status and ticket badges
 * have simpler rules of their own further down.
 */
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_desktop.h"
#include "platform/base/async.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/common/account/shop.h"
#include "verdane/providers/support_panel.h"
#include <algorithm>

namespace ks {

// With this default panel the signedIn helper answers false, so the fetches below end before they
// touch the pointer.
AccountPanel* noAccountPanel(sc::Ref) { return nullptr; }
desktop::AppIconSource* noAppIconSource(sc::Ref) { return nullptr; }

namespace {

AccountPanel* panelOf(const sc::Ref& ref) { return ref.read(accountPanelProvider); }

bool signedIn(AccountPanel* panel) { return panel && panel->signedIn(); }

// A cached JSON object, or none; a damaged or unreadable entry counts as none.
std::optional<Json> cachedObject(AccountPanel* panel, const QString& key) {
  try {
    storage::SecurePreferences* store = panel ? panel->secureStore() : nullptr;
    if (!store) return std::nullopt;
    const std::optional<QString> text = store->getString(key);
    if (!text || text->isEmpty()) return std::nullopt;
    // The bytes need a named local because the string view handed to the parser points into them.
    const QByteArray utf8 = text->toUtf8();
    return storage::optionalStringKeyMap(tryParseJson(std::string_view(utf8.constData(), size_t(utf8.size()))));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Writes without waiting; a failed write only costs the cache.
void storeCached(AccountPanel* panel, const QString& key, const std::optional<Json>& value) {
  // An empty value removes the entry instead of writing one, which is how the clear methods erase
  // their cache.
  try {
    storage::SecurePreferences* store = panel ? panel->secureStore() : nullptr;
    if (!store) return;
    if (value) store->setString(key, jsonText(*value));
    else store->remove(key);
  } catch (const std::exception&) {
  }
}

// Only failures the panel itself classifies as an ended session lead to the sign-in page; a
// timeout or network failure passes silently here.
void reportSessionEnd(AccountPanel* panel, const std::exception_ptr& error) {
  if (panel && panel->isSessionInvalid(error)) panel->showExpiredLogin(error);
}

// The cached record under `key`, or none when absent or unreadable.
template <class T>
std::optional<T> restoredRecord(AccountPanel* panel, const QString& key) {
  const auto cached = cachedObject(panel, key);
  if (!cached) return std::nullopt;
  // An entry can be valid JSON and still not fit the record; that counts as no cache rather than
  // failing the restore.
  try {
    return fromJson<T>(*cached);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One record from the panel while signed in. None when signed out (also meanwhile), when the
// notifier behind `self` went away, or on a failure (a session end is reported).
template <class T, class Fetch>
QCoro::Task<std::optional<T>> fetchSignedIn(AccountPanel* panel, sc::Guard self, Fetch fetch) {
  // This test also proves the panel non-null, which the fetch callback and the later
  // panel->signedIn() call rely on.
  if (!signedIn(panel)) co_return std::nullopt;
  std::exception_ptr failure;
  std::optional<T> record;
  try {
    auto fetched = fetch();
    record.emplace(co_await std::move(fetched));
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is kept until after this check, so a notifier that has gone away neither reports a
  // session end nor hands on a record.
  if (!self) co_return std::nullopt;
  if (failure) {
    reportSessionEnd(panel, failure);
    co_return std::nullopt;
  }
  if (!panel->signedIn()) co_return std::nullopt;  // signed out meanwhile: the answer is dropped
  co_return record;
}

}  // namespace

// ---- user information ----

void UserInfoState::restoreUserInfoFromCache() {
  if (auto cached = restoredRecord<UserInfo>(panelOf(ref()), kCachedUserInfoKey)) setValue(std::move(*cached));
}

QCoro::Task<> UserInfoState::fetchUserInfoIfNeeded() {
  auto self = guard();
  // A second caller returns at once instead of waiting for the running fetch, unlike the
  // subscription's version below.
  if (!signedIn(panelOf(ref())) || fetching_) co_return;
  // An age of exactly 300000 ms still counts as fresh. A failed fetch does not move fetchedAt_, so
  // the next call tries again.
  if (fetchedAt_ && rt::Clock::now() - *fetchedAt_ <= kFreshMs) co_return;
  fetching_ = true;
  auto fetch = fetchUserInfo();
  co_await std::move(fetch);
  // A failed panel call comes back from fetchSignedIn as an empty result, so the flag is released
  // after a failure too.
  if (self) fetching_ = false;
}

// Asks the panel regardless of age and of fetching_, so a direct call can run beside one started
// by fetchUserInfoIfNeeded.
QCoro::Task<> UserInfoState::fetchUserInfo() {
  auto self = guard();
  AccountPanel* panel = panelOf(ref());
  auto fetched = fetchSignedIn<UserInfo>(panel, self, [panel] { return panel->fetchUserInfo(); });
  std::optional<UserInfo> info = co_await std::move(fetched);
  if (!self || !info) co_return;
  fetchedAt_ = rt::Clock::now();
  updateUserInfo(std::move(*info));
}

void UserInfoState::updateUserInfo(UserInfo info) {
  // Must come before setValue, which moves the record away.
  storeCached(panelOf(ref()), kCachedUserInfoKey, toJson(info));
  setValue(std::move(info));
}

void UserInfoState::clearUserInfo() {
  // Without this reset, an account signing in within 300 s of the last fetch would find the data
  // "fresh" and stay empty.
  fetchedAt_.reset();
  setValue(std::nullopt);
  storeCached(panelOf(ref()), kCachedUserInfoKey, std::nullopt);
}

// ---- subscription information ----

void SubscribeInfoState::restoreSubscribeInfoFromCache() {
  if (auto cached = restoredRecord<SubscribeInfo>(panelOf(ref()), kCachedSubscribeInfoKey)) setValue(std::move(*cached));
}

bool SubscribeInfoState::recentlyFetched(rt::Millis within) const {
  // Strictly less: with the forced limit of 2000 ms, an age of 1999 counts as recent and 2000 does
  // not.
  return fetchedAt_ && rt::Clock::now() - *fetchedAt_ < within;
}

// Takes the future by value, so the wait keeps its own handle when the owner resets running_
// meanwhile.
QCoro::Task<> awaitQuietly(rt::Future<void> running) {
  try {
    co_await running;
  } catch (...) {
  }
}

QCoro::Task<> SubscribeInfoState::fetchSubscribeInfoIfNeeded(bool force) {
  auto self = guard();
  if (!signedIn(panelOf(ref()))) co_return;
  // An unforced caller is content with whatever the running fetch brings. A forced one accepts it
  // only if it succeeded within the last 2 s; after a failure fetchedAt_ is still old, so it goes
  // on to start its own.
  if (running_) {
    co_await awaitQuietly(*running_);
    if (!self || !force || recentlyFetched(kForcedFreshMs)) co_return;
  } else if (!force && fetchedAt_ && rt::Clock::now() - *fetchedAt_ <= kFreshMs) {
    co_return;
  }
  if (running_) {  // another caller started one meanwhile
    co_await awaitQuietly(*running_);
    if (!self || !force || recentlyFetched(kForcedFreshMs)) co_return;
    // Yet another fetch may have begun during the second wait. Waiting for that one and returning
    // bounds the rounds, so a caller cannot queue forever.
    if (running_) {
      co_await awaitQuietly(*running_);
      co_return;
    }
  }
  const int64_t run = ++runs_;
  auto fetch = fetchSubscribeInfo(force);
  rt::Future<void> future = rt::toFuture(std::move(fetch));
  // Stored before the first wait, so that callers arriving while this one is suspended join the
  // same fetch.
  running_ = future;
  std::exception_ptr failure;
  try {
    co_await future;
  } catch (...) {
    failure = std::current_exception();
  }
  // The run number keeps a finished older run from clearing the future of a newer one; the guard
  // comes first because runs_ is a member.
  if (self && runs_ == run) running_.reset();
  // Thrown after running_ is cleared, so a failure does not block later fetches. It reaches the
  // caller that started the run, while the joined callers drop it in awaitQuietly.
  if (failure) std::rethrow_exception(failure);
}

// Does not look at running_ or at the age of the data; sharing and freshness are the business of
// fetchSubscribeInfoIfNeeded.
QCoro::Task<> SubscribeInfoState::fetchSubscribeInfo(bool forceRefresh) {
  auto self = guard();
  AccountPanel* panel = panelOf(ref());
  auto fetched =
      fetchSignedIn<SubscribeInfo>(panel, self, [panel, forceRefresh] { return panel->fetchSubscribeInfo(forceRefresh); });
  std::optional<SubscribeInfo> info = co_await std::move(fetched);
  if (!self || !info) co_return;
  fetchedAt_ = rt::Clock::now();
  updateSubscribeInfo(std::move(*info));
}

void SubscribeInfoState::updateSubscribeInfo(SubscribeInfo info) {
  storeCached(panelOf(ref()), kCachedSubscribeInfoKey, toJson(info));
  setValue(std::move(info));
}

void SubscribeInfoState::clearSubscribeInfo() {
  fetchedAt_.reset();
  setValue(std::nullopt);
  storeCached(panelOf(ref()), kCachedSubscribeInfoKey, std::nullopt);
}

// ---- currency symbol ----

void CurrencySymbolState::restoreFromCache() {
  try {
    AccountPanel* panel = panelOf(ref());
    storage::Preferences* store = panel ? panel->plainStore() : nullptr;
    if (!store) return;
    const auto symbol = store->getString(kCachedCurrencySymbolKey);
    // Not persisted, because the value has just come from that same store.
    if (symbol && !symbol->isEmpty()) setSymbol(*symbol, false);
  } catch (const std::exception&) {
  }
}

void CurrencySymbolState::setSymbol(const QString& symbol, bool persist) {
  // An empty symbol turns into the default here, so prices are not shown without one. The state is
  // set before the write, so a failing store still leaves the new symbol visible.
  const QString value = symbol.isEmpty() ? kDefaultCurrencySymbol : symbol;
  setValue(value);
  if (!persist) return;
  try {
    AccountPanel* panel = panelOf(ref());
    if (storage::Preferences* store = panel ? panel->plainStore() : nullptr) store->setString(kCachedCurrencySymbolKey, value);
  } catch (const std::exception&) {
  }
}

void CurrencySymbolState::clear() {
  refreshedAt_.reset();
  // Persisting here would write the default into the cache; instead the entry is removed below.
  setSymbol(kDefaultCurrencySymbol, false);
  try {
    AccountPanel* panel = panelOf(ref());
    if (storage::Preferences* store = panel ? panel->plainStore() : nullptr) store->remove(kCachedCurrencySymbolKey);
  } catch (const std::exception&) {
  }
}

QCoro::Task<> CurrencySymbolState::refresh(bool force) {
  auto self = guard();
  if (!signedIn(panelOf(ref()))) co_return;
  if (!force && refreshedAt_ && rt::Clock::now() - *refreshedAt_ < kFreshMs) co_return;
  // Even a forced call joins a running refresh. The local copy of the future stays valid when the
  // starter resets running_.
  if (running_) {
    rt::Future<void> running = *running_;
    co_await running;
    co_return;
  }
  auto task = runRefresh();
  rt::Future<void> future = rt::toFuture(std::move(task));
  running_ = future;
  std::exception_ptr failure;
  try {
    co_await future;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the future this call started is cleared, so a refresh begun later keeps its entry.
  if (self && running_ && running_->sameAs(future)) running_.reset();
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The withdrawal configuration, failing with a TimeoutError after limitMs (rt timers).
QCoro::Task<Json> withdrawConfigWithin(AccountPanel* panel, rt::Millis limitMs) {
  // The request and the timer share this completer and whichever finishes first decides the
  // result; the isCompleted tests stop the loser from completing it twice.
  auto done = std::make_shared<rt::Completer<Json>>();
  // Panel and completer are parameters, not captures: parameters are copied into the coroutine's
  // frame, while captures would vanish with this closure when the function returns at the limit
  // and the request is still running.
  auto fetch = [](AccountPanel* p, std::shared_ptr<rt::Completer<Json>> d) -> QCoro::Task<> {
    try {
      auto t = p->fetchWithdrawConfig();
      Json j = co_await std::move(t);
      if (!d->isCompleted()) d->complete(std::move(j));
    } catch (...) {
      if (!d->isCompleted()) d->completeError(std::current_exception());
    }
  };
  auto run = fetch(panel, done);
  // Spawned rather than awaited, so the wait can end after limitMs while the request runs on; its
  // late answer is then discarded.
  rt::spawn(std::move(run), QStringLiteral("currency symbol"));
  rt::Timer limit = rt::Timer::once(limitMs, [done] {
    if (!done->isCompleted())
      done->completeError(std::make_exception_ptr(TimeoutError(QStringLiteral("currency symbol request timed out"))));
  });
  auto future = done->future();
  co_return co_await future;
}

}  // namespace

QCoro::Task<> CurrencySymbolState::runRefresh() {
  auto self = guard();
  AccountPanel* panel = panelOf(ref());
  try {
    auto fetch = withdrawConfigWithin(panel, kRefreshLimitMs);
    const Json config = co_await std::move(fetch);
    if (!self) co_return;
    const auto it = config.is_object() ? config.find("currency_symbol") : config.end();
    const QString symbol = it != config.end() && it->is_string() ? toQ(it->get_ref<const std::string&>()) : QString();
    // An answer without a usable symbol keeps the current one: with "€" shown and {} received, "€"
    // is stored again and counts as refreshed, so the panel is not asked again for 600 s unless
    // forced.
    setSymbol(symbol.isEmpty() ? state() : symbol, true);
    refreshedAt_ = rt::Clock::now();
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("刷新货币符号失败: ") + errorText(e), LogLevel::warning);
    // A failure leaves the shown symbol in place and refreshedAt_ unchanged, so the next call may
    // retry at once.
    if (self && state().isEmpty()) setSymbol(kDefaultCurrencySymbol, false);
  }
}

// ---- notices ----

namespace {

QList<Json> noticeList(const Json& notices) {
  // Anything but an array gives an empty list, and items that are not objects are skipped:
  // [{"id":1}, 5] yields one notice.
  QList<Json> out;
  if (notices.is_array())
    for (const auto& n : notices)
      if (n.is_object()) out << storage::normalizeStringKeyMap(n);
  return out;
}

}  // namespace

QCoro::Task<QList<Json>> ClientNotices::build(sc::Ref ref) {
  AccountPanel* panel = ref.read(accountPanelProvider);
  if (!signedIn(panel)) co_return QList<Json>{};
  std::exception_ptr failure;
  Json notices;
  try {
    auto fetch = panel->fetchClientNotices(false);
    notices = co_await std::move(fetch);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // An ended session yields an empty list instead of an error, and the sign-in page is not
    // requested from here. Other failures make the build fail.
    if (panel->isSessionInvalid(failure)) co_return QList<Json>{};
    std::rethrow_exception(failure);
  }
  co_return noticeList(notices);
}

QCoro::Task<> ClientNotices::refresh() {
  auto self = guard();
  AccountPanel* panel = ref().read(accountPanelProvider);
  if (!signedIn(panel)) {
    clear();
    co_return;
  }
  // The loading state carries the previous list, and so does the error state below, so a page can
  // keep showing the old notices.
  setState(sc::AsyncValue<QList<Json>>::loading(state().valueOrNone()));
  std::exception_ptr failure;
  Json notices;
  try {
    auto fetch = panel->fetchClientNotices(true);
    notices = co_await std::move(fetch);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) setState(sc::AsyncValue<QList<Json>>::error(failure, state().valueOrNone()));
  else setValue(noticeList(notices));
}

void ClientNotices::clear() { setValue({}); }

// ---- subscription status ----

SubscriptionStatus subscriptionStatusFromInfo(const SubscribeInfo& info, const QString& noPlanText,
                                              const QString& expiredText) {
  // Expiry is tested first, so an expired subscription whose plan id is 0 gets the expired text,
  // not the no-plan text.
  if (info.isExpired()) return {false, expiredText};
  if (info.plan.id == 0) return {false, noPlanText};
  return {true, std::nullopt};
}

bool ticketIsUnread(const Ticket& ticket) {
  // The panel client's ticket shape says who answered last.
  return ticket.status == 0 && account::v2boardTicketState(ticket.status, ticket.replyStatus) == account::TicketState::waitingForUser;
}

void TicketUnreadState::update(const QList<Ticket>& tickets) {
  // Starts from the current state so that pendingOrders, which a ticket list cannot tell, is kept.
  // An empty list gives openTickets 0, which differs from -1 for unknown.
  TicketUnread next = state();
  next.unread = std::any_of(tickets.begin(), tickets.end(), [](const Ticket& t) { return ticketIsUnread(t); });
  next.openTickets = std::count_if(tickets.begin(), tickets.end(), [](const Ticket& t) { return t.status == 0; });
  setValue(next);
}

void TicketUnreadState::updateFromStat(const QList<int64_t>& counts) {
  TicketUnread next = state();
  // Missing counts leave the old values: {2, 1} sets two pending orders and one open ticket, {2}
  // sets just the orders. The unread flag is not touched, as the counts do not show it.
  if (!counts.isEmpty()) next.pendingOrders = counts[0];
  if (counts.size() > 1) next.openTickets = counts[1];
  setValue(next);
}

void TicketUnreadState::clearGlobal() {
  TicketUnread next = state();
  // Clears the unread mark alone; both counts stay as they were.
  next.unread = false;
  setValue(next);
}

void syncSubscriptionStatus(sc::Container& container, const SubscribeInfo& info) {
  const auto& l10n = currentAppLocalizations();
  // The message is stored as finished text, so after a change of language it stays in the old one
  // until this is called again.
  container.notifier(subscriptionStatusProvider)->setValue(subscriptionStatusFromInfo(info, l10n.noPlan(), l10n.planExpired()));
}

}  // namespace ks
