// The desktop's tray off Windows: Qt's system tray icon, on the app's GUI thread. It needs the
// widgets application the runner starts and a notification area on the desktop (an X11 tray or
// a StatusNotifier host); without either there is no tray.
#include "native/hostlink/tray_state.h"
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QThread>
#include <memory>

namespace hostlink {

namespace {

QApplication* widgetsApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

template <class F>
auto onGui(F f) {
  using R = decltype(f());
  R result{};
  QApplication* app = widgetsApp();
  if (QThread::currentThread() == app->thread()) return f();
  QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
  return result;
}

void addEntries(QMenu* menu, const std::vector<TrayEntry>& entries) {
  for (const TrayEntry& e : entries) {
    const QString label = QString::fromStdString(e.label);
    switch (e.kind) {
      case TrayEntry::separator:
        menu->addSeparator();
        break;
      case TrayEntry::submenu: {
        QMenu* sub = menu->addMenu(label);
        sub->setEnabled(e.enabled);
        addEntries(sub, e.children);
        break;
      }
      default: {
        QAction* a = menu->addAction(label);
        a->setEnabled(e.enabled);
        if (e.kind == TrayEntry::checkbox) {
          a->setCheckable(true);
          a->setChecked(e.checked);
        }
        const uint32_t id = e.id;
        QObject::connect(a, &QAction::triggered, [id] { trayState().raise(trayItemSelected, id); });
      }
    }
  }
}

class QtTray final : public PlatformTray {
 public:
  std::string show(const TrayShown& content) override {
    return onGui([&]() -> std::string {
      if (!QSystemTrayIcon::isSystemTrayAvailable()) return "no system tray is available";
      if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason r) {
          if (r == QSystemTrayIcon::Context) trayState().raise(trayMenuRequested, 0);
          else if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) trayState().raise(trayIconActivated, 0);
        });
      }
      QIcon image(QString::fromStdString(content.iconPath));
      if (image.isNull() || image.availableSizes().isEmpty())
        return "the tray icon cannot be read: " + content.iconPath;
      // The menu is rebuilt whole: its actions carry the ids of this content.
      auto menu = std::make_unique<QMenu>();
      addEntries(menu.get(), content.items);
      icon_->setIcon(image);
      icon_->setToolTip(QString::fromStdString(content.tooltip));
      if (menu_) menu_->deleteLater();
      menu_ = menu.release();
      icon_->show();
      return {};
    });
  }

  void hide() override {
    onGui([&] {
      if (icon_) icon_->hide();
      return 0;
    });
  }

  bool openMenu() override {
    return onGui([&] {
      if (!icon_ || !icon_->isVisible() || !menu_) return false;
      menu_->popup(QCursor::pos());
      menu_->activateWindow();
      return true;
    });
  }

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  QMenu* menu_ = nullptr;  // owned; replaced with deleteLater so that a running trigger finishes
};

}  // namespace

PlatformTray* platformTray() {
  // Qt's tray icon lives in the widgets application; a plain GUI application has none.
  if (!widgetsApp()) return nullptr;
  static QtTray* tray = new QtTray();
  return tray;
}

}  // namespace hostlink
