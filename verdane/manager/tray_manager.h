#pragma once
// The manager that keeps the notification-area icon in line with the tray state and the loaded
// locale, and answers the icon's events. Redraws are coalesced: one runs at a time, and any number
// of requests during it lead to exactly one more. It draws nothing in the window.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks {

enum class TrayPortEvent { iconActivated, menuRequested, menuItemSelected };

// What the tray manager drives. Start-up hands in the tray port of the native bridge, the window
// service and the system action's redraw; tests hand in recorders.
struct TrayPort {
  // The tray's events; null when there is no tray.
  Broadcast<TrayPortEvent>* events = nullptr;
  // Redraws the tray from the current state (logs its own failures).
  std::function<QCoro::Task<void>()> updateTray;
  // Opens the tray menu while the icon is shown; nothing otherwise.
  std::function<QCoro::Task<void>()> openMenu;
  std::function<QCoro::Task<void>()> showWindow;
};

TrayPort* requireTrayPort(sc::Ref ref);
// Overridden by the start-up object; reading it without an override fails.
inline constexpr sc::Provider<TrayPort*> trayPortProvider{"trayPortProvider", sc::keepAlive, &requireTrayPort};

class TrayManager : public tk::StatefulView {
 public:
  explicit TrayManager(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ks
