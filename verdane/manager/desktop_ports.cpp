/*
 * Routes calls between the system action and the native window, tray, proxy queue and core.
 * Control also runs the other way: native tray events are republished on trayEvents_ for the tray
 * port's listeners, while menu choices call the system action found through container_. The
 * container and the saver arrive after construction, so the callbacks read those pointers when
 * they run instead of capturing their values. A part that was not provided leaves a null pointer
 * or empty function behind, and the methods that need it then return early. Failures of hiding are
 * logged here, whereas a failed save is thrown to the caller.
 */
#include "verdane/manager/desktop_ports.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/manager/app_services.h"
#include "verdane/manager/connectivity.h"
#include "verdane/manager/proxy_manager.h"
#include "verdane/providers/action_store.h"
#include <QFile>
#include <qcoro/qcorofuture.h>

namespace ks {

namespace {

// Runs as a spawned task with no caller awaiting it, so a failure is caught and logged here. The
// port's showWindow below makes the same call but lets the failure reach whoever awaits it.
QCoro::Task<void> showQuietly(desktop::Window* window) {
  try {
    auto show = window->show();
    co_await std::move(show);
  } catch (...) {
    commonPrint().log(QStringLiteral("Window show failed: ") + rt::errorText(std::current_exception()), LogLevel::warning);
  }
}

// A redraw asked for before setContainer does nothing. Otherwise it goes through the system action
// rather than straight to appTray_, since updateTray needs a TrayState, which this class does not
// hold.
QCoro::Task<void> trayRedraw(sc::Container* container) {
  if (!container) co_return;
  auto system = container->notifier(systemActionProvider);
  auto update = system->updateTray();
  co_await std::move(update);
}

QCoro::Task<void> exitFromTray(sc::Container* container) {
  auto system = container->notifier(systemActionProvider);
  auto exiting = system->handleExit();
  co_await exiting;
}

}  // namespace

DesktopSystemPorts::DesktopSystemPorts(Deps deps) : d_(std::move(deps)) {
  // Without a host window_ stays null, which is what hasWindow and the early returns below test.
  if (d_.windowHost) window_ = std::make_unique<desktop::Window>(d_.windowHost, d_.windowScale);
  if (d_.trayHost) {
    hostlink::Tray::Options options;
    options.host = d_.trayHost;
    options.assetsFolder = d_.assetsFolder;
    options.stableId = d_.stableId;
    tray_ = std::make_unique<hostlink::Tray>(std::move(options));
    // The presenter refers to *tray_, so the tray must be made first. The menu actions are built
    // while container_ is still null, hence their check on each click.
    appTray_ = std::make_unique<desktop::AppTray>(*tray_, trayActions());
    try {
      // The callback captures this and publishes on a member, so the subscription must not outlive
      // the object; the destructor cancels it.
      trayForward_ = tray_->events().subscribe([this](const hostlink::TrayEvent& e) {
        switch (e) {
          case hostlink::TrayEvent::iconActivated: trayEvents_.publish(TrayPortEvent::iconActivated); break;
          case hostlink::TrayEvent::menuRequested: trayEvents_.publish(TrayPortEvent::menuRequested); break;
          case hostlink::TrayEvent::menuItemSelected: trayEvents_.publish(TrayPortEvent::menuItemSelected); break;
        }
      });
    } catch (...) {
      // Without the tray's signals the icon still shows; clicks on it are lost.
      commonPrint().log(QStringLiteral("Tray signals unavailable: ") + rt::errorText(std::current_exception()),
                        LogLevel::warning);
    }
    // Set even when the subscription above failed: listeners can then still subscribe and simply
    // receive nothing.
    trayPort_.events = &trayEvents_;
  }
  trayPort_.updateTray = [this] { return trayRedraw(container_); };
  trayPort_.openMenu = [this]() -> QCoro::Task<void> {
    if (!tray_) co_return;
    auto open = tray_->openMenu();
    co_await std::move(open);
  };
  trayPort_.showWindow = [this]() -> QCoro::Task<void> {
    if (!window_) co_return;
    auto show = window_->show();
    co_await std::move(show);
  };
}

// Cancelled before the members are destroyed, so no native event can reach a half-destroyed object
// through the captured this.
DesktopSystemPorts::~DesktopSystemPorts() { trayForward_.cancel(); }

desktop::AppTray::Labels DesktopSystemPorts::trayLabels() {
  using l10n::MessageId;
  // Looked up at each call, and updateTray calls this for every redraw, so a language change shows
  // in the menu at the next redraw.
  const AppLocalizations& l = currentAppLocalizations();
  desktop::AppTray::Labels labels;
  labels.show = l.text(MessageId::show);
  labels.tun = l.text(MessageId::tun);
  labels.systemProxy = l.text(MessageId::systemProxy);
  labels.autoLaunch = l.text(MessageId::autoLaunch);
  labels.copyEnvVar = l.text(MessageId::copyEnvVar);
  labels.exit = l.text(MessageId::exit);
  labels.safeModeAppTitle = l.text(MessageId::safeModeAppTitle);
  return labels;
}

desktop::AppTray::Actions DesktopSystemPorts::trayActions() {
  desktop::AppTray::Actions a;
  a.showWindow = [this] {
    if (window_) rt::spawn(showQuietly(window_.get()), QStringLiteral("tray show window"));
  };
  // Turns a SystemAction member function into a menu callback. The inner lambda copies this and
  // the member pointer, so it stays valid after the local helper is gone, and it looks up the
  // notifier at click time.
  auto system = [this](void (SystemAction::*toggle)()) {
    return [this, toggle] {
      if (container_) (container_->notifier(systemActionProvider).get()->*toggle)();
    };
  };
  a.updateTun = system(&SystemAction::updateTun);
  a.updateSystemProxy = system(&SystemAction::updateSystemProxy);
  a.updateAutoLaunch = system(&SystemAction::updateAutoLaunch);
  a.handleExit = [this] {
    if (container_) rt::spawn(exitFromTray(container_), QStringLiteral("tray exit"));
  };
  a.copyToClipboard = [this](const QString& text) {
    if (d_.copyToClipboard) d_.copyToClipboard(text);
  };
  return a;
}

QCoro::Task<void> DesktopSystemPorts::hideWindow() {
  if (!window_) co_return;
  try {
    auto hide = window_->hide();
    co_await std::move(hide);
  } catch (...) {
    commonPrint().log(QStringLiteral("Window hide failed: ") + rt::errorText(std::current_exception()), LogLevel::warning);
  }
}

QCoro::Task<std::optional<WindowProps>> DesktopSystemPorts::captureNormalGeometry(WindowProps current) {
  // None tells the caller there is no geometry to keep. A failure of the capture itself is not
  // caught here and reaches the awaiter.
  if (!window_) co_return std::nullopt;
  auto capture = window_->captureNormalGeometry(std::move(current));
  std::optional<WindowProps> props = co_await std::move(capture);
  co_return props;
}

void DesktopSystemPorts::forceExit() {
  if (d_.forceExit) d_.forceExit();
}

QCoro::Task<void> DesktopSystemPorts::updateTray(std::optional<Traffic>, TrayState state) {
  if (!appTray_) co_return;
  try {
    auto update = appTray_->update(state, trayLabels());
    co_await std::move(update);
    // Cleared by a successful redraw, so a tray that disappears later is told again: missing,
    // missing, drawn, missing logs two lines, for the first and the last.
    trayMissing_ = false;
  } catch (const hostlink::TrayException& e) {
    // A desktop without a notification area is a state, not a failure of each redraw: it is
    // told once, and every later redraw tries again quietly.
    if (e.message() != QLatin1String(kNoSystemTray)) throw;
    // Reached only when the message equals kNoSystemTray, as other tray errors were rethrown
    // above. The match is on text, so the constant and the native tray's wording must change
    // together.
    if (!trayMissing_)
      commonPrint().log(QStringLiteral("no system tray here: a hidden window comes back through a second start"), LogLevel::info);
    trayMissing_ = true;
  }
}

QCoro::Task<void> DesktopSystemPorts::shutdownTray() {
  if (!appTray_) co_return;
  auto shutdown = appTray_->shutdown();
  co_await std::move(shutdown);
}

bool DesktopSystemPorts::isClearingData() const {
  return container_ && container_->notifier(storeActionProvider)->isClearing();
}

// Needs both the port and its close function; closeSystemProxyQueue relies on this test before
// calling through them.
bool DesktopSystemPorts::hasSystemProxyQueue() const { return d_.systemProxy && d_.systemProxy->close; }

QCoro::Task<void> DesktopSystemPorts::closeSystemProxyQueue() {
  if (!hasSystemProxyQueue()) co_return;
  auto close = d_.systemProxy->close();
  co_await std::move(close);
}

// Missing or undeletable: nothing to do either way.
void DesktopSystemPorts::clearProxyMarker() {
  if (!d_.markerPath.isEmpty()) QFile::remove(d_.markerPath);
}

QCoro::Task<void> DesktopSystemPorts::flushSystemDnsCache() {
  // Tested apart from close, as a port may offer one function and not the other.
  if (!d_.systemProxy || !d_.systemProxy->flushSystemDnsCache) co_return;
  auto flush = d_.systemProxy->flushSystemDnsCache();
  co_await std::move(flush);
}

QCoro::Task<std::optional<QString>> DesktopSystemPorts::localIpAddress() {
  auto read = getLocalIpAddress();
  const QString ip = co_await std::move(read);
  // An empty address means none was found and becomes nullopt, so callers need not test for an
  // empty string.
  if (ip.isEmpty()) co_return std::nullopt;
  co_return ip;
}

QCoro::Task<void> DesktopSystemPorts::saveConfig(Config config) {
  if (!saver_) co_return;
  auto save = saver_->save(std::move(config));
  const bool saved = co_await std::move(save);
  // A save that returns false becomes an exception, so an awaiting caller cannot take it for
  // success. With no saver set, the method has already returned normally.
  if (!saved) throw StateError(QStringLiteral("the settings could not be saved"));
}

rt::Future<void> DesktopSystemPorts::closeCore() {
  rt::Completer<void> done;
  if (!d_.services) {
    done.complete();
    return done.future();
  }
  rt::Future<core::CoreLifecycleResult> closing = d_.services->coreService().close();
  // Completes however the close settles, and its result or error is dropped: the caller learns
  // that closing is over, not that it succeeded. Without services the future is already complete
  // when returned.
  closing.onSettled([done]() mutable { done.complete(); });
  return done.future();
}

}  // namespace ks
