#pragma once
// The dashboard's entry prompts: their session flags (cleared at sign-out), the decisions whether
// to show the newest notice and to offer the check-in, and the check-in's dialog, which performs
// the check-in and stores the day. What it asks of the account panel comes through `dashboardEntryPortsProvider`.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ks::views {

// The account panel as the entry prompts use it.
struct DashboardEntryPorts {
  // Waits until the remote configuration is loaded (once asked for, whatever the outcome).
  std::function<QCoro::Task<void>(sc::Container&)> ensureRemoteConfig;
  // Performs the check-in; the panel's answer, or a failure with its message.
  std::function<QCoro::Task<QString>(sc::Container&)> checkIn;
  // The plain preferences' text under a key, and a write of one (not awaited).
  std::function<std::optional<QString>(sc::Container&, const QString& key)> readPreference;
  std::function<void(sc::Container&, const QString& key, const QString& value)> writePreference;
};
using DashboardEntryPortsPtr = std::shared_ptr<const DashboardEntryPorts>;
DashboardEntryPortsPtr defaultDashboardEntryPorts(sc::Ref);
inline constexpr sc::Provider<DashboardEntryPortsPtr> dashboardEntryPortsProvider{
    "dashboardEntryPortsProvider", sc::keepAlive, &defaultDashboardEntryPorts};

inline constexpr rt::Millis kCheckinDelayMs = 800;
inline constexpr rt::Millis kSubscribeInfoWaitMs = 5000;

// yyyy-MM-dd of the local date.
QString localDateText(const QDateTime& now);
// "checkin_last_shown_date", with "_" and the e-mail when there is one.
QString checkinPreferenceKey(const QString& email);

// "notice_popup_last_read_date", with "_" and the trimmed e-mail when there is one.
QString noticePopupPreferenceKey(const QString& email);

// The notice to show on entry and the preference key that marks it read today.
struct EntryNotice {
  QString title;
  QString content;
  QString preferenceKey;
};
// The newest notice to show on entry, or none. Sets `noticeChecked` when it is decided: already
// read today, no notice, or one to show; leaves it unset when `alive` fails before a notice was
// taken. Waits for the notices while they load; a notice without a title gets `fallbackTitle`.
QCoro::Task<std::optional<EntryNotice>> entryNoticeOf(sc::Container& container, std::function<bool()> alive,
                                                      QString fallbackTitle);

// The preference key to offer the check-in under, or none. Sets `checkinChecked` for every
// answer (switch off, no unexpired subscription, shown today, offered); leaves it unset while the
// remote configuration is missing or `alive` fails. `alive` is asked after every wait.
QCoro::Task<std::optional<QString>> checkinPromptKey(sc::Container& container, std::function<bool()> alive);

// Opens the check-in dialog (not dismissible by a tap outside); completes when it closes.
rt::Future<std::any> showCheckinDialog(sc::Container& container, tk::BuildContext& ctx, QString preferenceKey);

class CheckinDialog : public tk::StatefulView {
 public:
  explicit CheckinDialog(QString preferenceKey) : preferenceKey(std::move(preferenceKey)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString preferenceKey;
};

}  // namespace ks::views
