#pragma once
// A small tray client over the library: turns a description of icon, tooltip and menu into the
// native tray content with numeric item ids, skips native updates when nothing visible changed,
// runs the menu items' functions on a selection, and publishes icon clicks and menu requests.
// The tray owns its serial queue, the item map of the menu on screen and its signal
// subscription; the host performs the native calls.
#include "hostlink/bridge.h"
#include "hostlink/records.h"
#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include <QMap>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ks::hostlink {

enum class TrayIconPosition { leading, trailing };
KS_ENUM(TrayIconPosition, KS_E(leading), KS_E(trailing))

struct TrayIcon {
  QString assetPath;  // relative to the app's assets
  bool flag = false;
  uint32_t size = 16;
  TrayIconPosition position = TrayIconPosition::leading;
};

struct TrayMenuItem;
struct TrayMenuSeparator {};
struct TrayMenuAction {
  QString label;
  std::function<void()> onSelected;
};
struct TrayMenuCheckbox {
  QString label;
  bool checked = false;
  std::function<void()> onToggled;  // may be empty
};
struct TrayMenuSubmenu {
  QString label;
  QList<TrayMenuItem> children;
};
struct TrayMenuItem {
  std::variant<TrayMenuSeparator, TrayMenuAction, TrayMenuCheckbox, TrayMenuSubmenu> value;
};

struct TrayDescription {
  TrayIcon icon;
  QString tooltip;
  QList<TrayMenuItem> items;
};

enum class TrayEvent { iconActivated, menuRequested, menuItemSelected };
KS_ENUM(TrayEvent, KS_E(iconActivated), KS_E(menuRequested), KS_E(menuItemSelected))

// A failure of the native tray, with the native message.
class TrayException : public AppException {
 public:
  explicit TrayException(QString message) : AppException(QStringLiteral("tray"), std::move(message)) {}
  QString toString() const { return QStringLiteral("TrayException: ") + message(); }
};

struct EncodedTray {
  QList<TrayItem> items;
  QMap<uint32_t, TrayMenuItem> byId;
  QString fingerprint;  // equal fingerprints look the same on screen
};

// Ids from 1024 upwards, depth first, each item before its children.
EncodedTray encodeTray(const TrayDescription& wanted);

// The native tray calls; the default goes to the library.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual void show(const TrayContent& content) = 0;
  virtual void hide() = 0;
  virtual bool openMenu() = 0;
  virtual rt::Stream<TraySignal> signalStream() = 0;
};
std::shared_ptr<TrayHost> nativeTrayHost();

class Tray {
 public:
  struct Options {
    std::shared_ptr<TrayHost> host = nativeTrayHost();
    QString assetsFolder;  // absolute folder that the icon's asset path is relative to
    QString stableId;      // the running program's file name without extension
  };
  explicit Tray(Options options);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Serial: show or update the tray. Fails with TrayException for a native text failure.
  QCoro::Task<> show(TrayDescription wanted);
  QCoro::Task<> hide();
  // Serial; opens the native menu only while the tray is visible.
  QCoro::Task<> openMenu();
  // Reading it starts the signal subscription.
  Broadcast<TrayEvent>& events();
  bool isVisible() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace ks::hostlink
