/*
 * Decides whether the dashboard greets its user with a notice or a check-in offer, and runs the
 * check-in dialog. Both decisions are coroutines that weigh a session flag and the day stored
 * under a key per e-mail, and they set the flag once they have an answer. The check-in decision
 * hands its key to the dialog, and a successful check-in writes today's date under it, so a later
 * decision on that day answers none. The panel and its preferences are reached through the entry
 * ports. The coroutines keep the container by reference across their waits, so it must outlive
 * them.
 */
#include "verdane/views/dashboard/widgets/checkin.h"

#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/stats_client.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/panel_values.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/widgets/dialogs.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// An e-mail of blanks only trims to nothing and gives the bare key, the same as no user at all.
QString noticePopupPreferenceKey(const QString& email) {
  QString key = QStringLiteral("notice_popup_last_read_date");
  const QString trimmed = email.trimmed();
  if (!trimmed.isEmpty()) key += QStringLiteral("_") + trimmed;
  return key;
}

// Only reads the stored day; the key travels in the result so that the reader's day can be stored
// under the very key tested here.
QCoro::Task<std::optional<EntryNotice>> entryNoticeOf(sc::Container& c, std::function<bool()> alive, QString fallbackTitle) {
  if (c.read(dashboardSessionChecksProvider).noticeChecked) co_return std::nullopt;
  auto checks = c.notifier(dashboardSessionChecksProvider);
  const std::optional<UserInfo> user = c.read(userInfoProvider);
  const QString key = noticePopupPreferenceKey(user ? user->email : QString());
  DashboardEntryPortsPtr ports = c.read(dashboardEntryPortsProvider);
  // Tested before the notices are asked for, so a day already read costs no wait. A missing
  // preference is an empty optional, which equals no date.
  if (ports->readPreference(c, key) == localDateText(QDateTime::currentDateTime())) {
    checks->markNotice();
    co_return std::nullopt;
  }
  auto loading = c.future(clientNoticesProvider);
  // A load that throws leaves the coroutine here, with the session flag still unset.
  const QList<Json> notices = co_await std::move(loading);
  if (!alive() || notices.isEmpty()) {
    checks->markNotice();
    co_return std::nullopt;
  }
  const Json& first = notices.first();
  // A field that is missing or not a string gives an empty text instead of a JSON exception, so a
  // malformed notice can still be shown.
  auto textOf = [&first](const char* field) {
    auto it = first.find(field);
    return it != first.end() && it->is_string() ? toQ(it->get_ref<const std::string&>()) : QString();
  };
  EntryNotice notice{textOf("title"), textOf("content"), key};
  if (notice.title.isEmpty()) notice.title = fallbackTitle;
  if (!alive()) co_return std::nullopt;
  checks->markNotice();
  co_return notice;
}

namespace {
// Turns a provider that throws into a null panel, so that callers have a single "no panel" case to
// handle.
AccountPanel* panelOf(sc::Container& c) {
  try {
    return c.read(accountPanelProvider);
  } catch (...) {
    return nullptr;
  }
}
// Reports no outcome: without a panel it simply returns, so the caller has to read the
// configuration again afterwards.
QCoro::Task<void> ensureRemoteConfig(sc::Container& c) {
  if (c.read(remoteConfigProvider)) co_return;
  if (AccountPanel* p = panelOf(c)) {
    auto load = p->reloadRemoteConfig();
    co_await std::move(load);
  }
}
// The cast gives null both for a missing panel and for one that is not an AccountServices; either
// ends as a StateError, which the dialog shows as a failed check-in.
QCoro::Task<QString> panelCheckIn(sc::Container& c) {
  auto* services = dynamic_cast<AccountServices*>(panelOf(c));
  if (!services) throw StateError(QStringLiteral("no account panel"));
  auto run = services->stats().checkIn();
  co_return co_await std::move(run);
}
}  // namespace

// The ports keep no panel of their own. Each call looks it up in the container it is given, so a
// panel replaced in the meantime is picked up.
DashboardEntryPortsPtr defaultDashboardEntryPorts(sc::Ref) {
  auto ports = std::make_shared<DashboardEntryPorts>();
  ports->ensureRemoteConfig = &ensureRemoteConfig;
  ports->checkIn = &panelCheckIn;
  // Without a panel or a store this answers like a key never written, which the decisions take as
  // "not yet today".
  ports->readPreference = [](sc::Container& c, const QString& key) -> std::optional<QString> {
    AccountPanel* p = panelOf(c);
    storage::Preferences* prefs = p ? p->plainStore() : nullptr;
    return prefs ? prefs->getString(key) : std::nullopt;
  };
  // Without a store the write is dropped silently.
  ports->writePreference = [](sc::Container& c, const QString& key, const QString& value) {
    AccountPanel* p = panelOf(c);
    if (storage::Preferences* prefs = p ? p->plainStore() : nullptr) prefs->setString(key, value);
  };
  return ports;
}

// The ISO text starts with yyyy-MM-dd, which is 10 characters, and the time follows from the "T"
// on. Converting to local time first makes the day change at local midnight, not at midnight UTC.
QString localDateText(const QDateTime& now) { return now.toLocalTime().toString(Qt::ISODate).left(10); }

// Takes the e-mail as it stands, without trimming, so keys already stored are found only under
// exactly the same text.
QString checkinPreferenceKey(const QString& email) {
  QString key = QStringLiteral("checkin_last_shown_date");
  if (!email.isEmpty()) key += QStringLiteral("_") + email;
  return key;
}

namespace {
// The subscription information, waiting up to 5 s for its first value when there is none yet.
QCoro::Task<std::optional<SubscribeInfo>> subscribeInfoWithin(sc::Container& c, rt::Millis limit) {
  if (auto now = c.read(subscribeInfoProvider)) co_return now;
  auto done = std::make_shared<rt::Completer<std::optional<SubscribeInfo>>>();
  auto settled = std::make_shared<bool>(false);
  // The listener and the timer both end here and whichever comes first wins; the flag keeps the
  // completer from being completed twice. The captures share ownership, so a late call still finds
  // both objects.
  auto finish = [done, settled](std::optional<SubscribeInfo> v) {
    if (*settled) return;
    *settled = true;
    done->complete(std::move(v));
  };
  // Updates without a value are ignored and do not end the wait. There is no suspension between
  // the read above and this call, and the subscription must stay a local until the wait is over.
  sc::Subscription sub = c.listen(subscribeInfoProvider, [finish](const auto&, const std::optional<SubscribeInfo>& next) {
    if (next) finish(next);
  });
  rt::Timer timer = rt::Timer::once(limit, [finish] { finish(std::nullopt); });
  auto wait = done->future();
  std::optional<SubscribeInfo> info = co_await wait;
  co_return info;
}
}  // namespace

QCoro::Task<std::optional<QString>> checkinPromptKey(sc::Container& c, std::function<bool()> alive) {
  DashboardEntryPortsPtr ports = c.read(dashboardEntryPortsProvider);
  if (!c.read(remoteConfigProvider)) {
    auto ensure = ports->ensureRemoteConfig(c);
    co_await std::move(ensure);
  }
  // Read afresh, because the load above returns nothing and may have left the configuration empty.
  const std::optional<RemoteConfig> config = c.read(remoteConfigProvider);
  if (!config || !alive()) co_return std::nullopt;  // no flag: the next entry tries again
  auto checks = c.notifier(dashboardSessionChecksProvider);
  // Asked after the load, so a decision made by another call during that wait counts.
  if (c.read(dashboardSessionChecksProvider).checkinChecked) co_return std::nullopt;
  if (config->checkIn != 1) {
    checks->markCheckin();
    co_return std::nullopt;
  }
  auto waitInfo = subscribeInfoWithin(c, kSubscribeInfoWaitMs);
  const std::optional<SubscribeInfo> info = co_await std::move(waitInfo);
  if (!alive()) co_return std::nullopt;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A wait that ran out arrives here as an empty value and is final for the session, like a
  // missing or zero expiry. The moment of expiry itself already counts as expired.
  if (!info || !info->expiredAt || *info->expiredAt == 0 || now >= panel::unixEpochToMillis(*info->expiredAt)) {
    checks->markCheckin();
    co_return std::nullopt;
  }
  const std::optional<UserInfo> user = c.read(userInfoProvider);
  const QString key = checkinPreferenceKey(user ? user->email : QString());
  if (ports->readPreference(c, key) == localDateText(QDateTime::currentDateTime())) {
    checks->markCheckin();
    co_return std::nullopt;
  }
  if (!alive()) co_return std::nullopt;
  checks->markCheckin();  // decided once the prompt is offered, even if the page leaves before it opens
  co_return key;
}

rt::Future<std::any> showCheckinDialog(sc::Container& c, tk::BuildContext& ctx, QString preferenceKey) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(c);
  if (!dialogs) {
    // Without dialogs the future is already completed with an empty value, so a caller waiting for
    // the dialog to close goes on at once.
    rt::Completer<std::any> none;
    none.complete(std::any());
    return none.future();
  }
  return dialogs->showCommonDialog(mk<CheckinDialog>(std::move(preferenceKey)), &ctx, false);
}

namespace {

// Moves from idle to checking, then to done, or back to idle after a failure, which lets the user
// try again. checking_ and done_ are never both true.
class CheckinDialogState : public tk::State<CheckinDialog> {
 public:
  void dispose() override { *alive_ = false; }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle body = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    body.color = scheme.onSurfaceVariant;
    // message_ replaces the description once there is an outcome: the panel's answer or the
    // failure's text.
    auto content = mk<tk::Column>(tk::Views{mk<tk::Text>(l.checkinSubtitle(), tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body)),
                                            mk<tk::SizedBox>(-1, 8), mk<tk::Text>(message_.value_or(l.checkinDesc()), body)});
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content->mainAxisSize = tk::MainAxisSize::min;
    auto dialog = mk<tessel::AlertDialog>(l.checkinTitle(), content);
    tk::BuildContext* pc = &ctx;
    auto close = tk::Fn<void()>([pc] {
      if (tk::NavigatorState* nav = tk::Navigator::of(*pc)) nav->pop();
    });
    auto label = [&](const QString& text) { return mk<tk::Text>(text); };
    if (done_) {
      dialog->actions = {mk<tessel::TextButton>(label(l.checkinClose()), close)};
    } else if (checking_) {
      auto spinner = mk<tessel::ActivityIndicator>();
      spinner->size = 18;
      // Neither button has a callback while the check-in runs, so a press cannot close the dialog
      // or start a second run.
      dialog->actions = {mk<tessel::TextButton>(label(l.checkinLater())), mk<tessel::TextButton>(spinner)};
    } else {
      dialog->actions = {mk<tessel::TextButton>(label(l.checkinLater()), close),
                         mk<tessel::TextButton>(label(l.checkinButton()),
                                                tk::Fn<void()>([this] { rt::spawn(doCheckIn(), QStringLiteral("check-in")); }))};
    }
    return dialog;
  }

 private:
  QCoro::Task<void> doCheckIn() {
    // Stops a second press that arrives before the buttons have been rebuilt.
    if (checking_ || done_) co_return;
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) co_return;
    // A copy of the shared flag lives in the coroutine, so it can be read after the wait even if
    // this state has been destroyed.
    std::shared_ptr<bool> alive = alive_;
    setState([&] { checking_ = true; });
    DashboardEntryPortsPtr ports = c->read(dashboardEntryPortsProvider);
    QString answer;
    std::exception_ptr failure;
    try {
      auto run = ports->checkIn(*c);
      answer = co_await std::move(run);
    } catch (...) {
      // Only kept here, so that the test for a living state below comes before either outcome
      // touches a member.
      failure = std::current_exception();
    }
    // The order matters: mounted() belongs to the state and may be called only once the flag says
    // that the state is still there.
    if (!*alive || !mounted()) co_return;
    if (failure) {
      const QString text = dashboardFailureText(dashboardL10n(context()), failure);
      setState([&] {
        checking_ = false;
        message_ = text;
      });
      co_return;
    }
    // The day is stored only after a success. Closing with the "later" button or a failed attempt
    // leaves it unwritten, and then only the session flag holds back another offer.
    ports->writePreference(*c, view().preferenceKey, localDateText(QDateTime::currentDateTime()));
    setState([&] {
      checking_ = false;
      done_ = true;
      message_ = answer;
    });
  }

  bool checking_ = false, done_ = false;
  std::optional<QString> message_;
  // Set to false by dispose() and shared with a running doCheckIn().
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> CheckinDialog::createState() const { return std::make_unique<CheckinDialogState>(); }

}  // namespace ks::views
