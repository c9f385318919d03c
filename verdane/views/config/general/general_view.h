#pragma once
// The general settings page (start-up, requests, the local inbound listener, connections and the
// core's general entries) and the rows it places, some of which other pages place too (the log
// level). Every row watches the one value it shows and writes it at once through its store; the
// page and its rows hold no state.
#include "platform/base/logger.h"
#include "platform/base/ordered.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/models/config/config_enums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <utility>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The authentication after its switch moves to `enable`: turning it on without a user name draws
// an 8-character user name and a 16-character password; the credentials are otherwise kept.
AuthenticationProps switchedAuthentication(AuthenticationProps current, bool enable);
// The account as stored: trimmed, with every ":" removed (the core joins name and password with it).
QString normalizedAccount(const QString& text);
// What "Always find process" stores: always when on, strict (not off) when off.
FindProcessMode findProcessModeFor(bool on);
// A hosts entry's subtitle: its address, then on a second line the module that takes the domain
// over, when one does.
QString hostsEntrySubtitle(const AppLocalizations& l, const std::pair<QString, QString>& entry,
                           const OrderedMap<QString, QString>& takeover);
// The choices of the timeout and log-level rows, in their order.
const std::vector<int64_t>& delayTestTimeouts();
const std::vector<LogLevel>& logLevelChoices();
// A password as its row shows it: one bullet per character, never the text.
QString maskedPassword(const QString& password);

// The page: a plain frame titled "General" over five sections. Watches only the authentication
// switch, which adds or removes the two credential rows.
class GeneralView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// "Log level": the five levels of the core's log.
class LogLevelItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// "User-Agent": the chosen agent (or "Default"); opens the user agents page.
class UaItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// "Delay test timeout": 500 to 8000 ms.
class DelayTestTimeoutItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// "Port": the mixed port; a press opens the ports form in a form sheet.
class PortItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
  // Completes when the sheet closes.
  static QCoro::Task<void> handleShowPortForm(tk::BuildContext& ctx);
};

// "Hosts": the entry count; opens the map editor unless campus-network mode writes the hosts.
class HostsItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// "Authentication": the switch of the local proxy's credentials.
class AuthenticationItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// "Account": the user name (at most 128 characters, see normalizedAccount; never empty).
class AuthenticationAccountItem : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// "Password": shown masked; edited in an obscured input that shows it only on request.
class AuthenticationPasswordItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

}  // namespace ks::views
