#pragma once
// What the desktop offers apps on the session bus. The settings interface of the desktop portal (org.freedesktop.portal.Settings) as a desktop
// serves it, with one setting: org.freedesktop.appearance color-scheme (0 no preference, 1 dark,
// 2 light). Read answers the value wrapped in a second variant, as the portal's first version
// does; ReadOne answers it plainly; any other setting is not found.
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>

namespace desktop_standin {

inline constexpr char kAppearance[] = "org.freedesktop.appearance";
inline constexpr char kColorScheme[] = "color-scheme";

class PortalSettings : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
  Q_PROPERTY(uint version READ version)

 public:
  explicit PortalSettings(uint colorScheme) : colorScheme_(colorScheme) {}
  uint version() const { return 2; }
  // Changes the scheme and tells the listeners.
  void setColorScheme(uint scheme);

 public slots:
  QDBusVariant Read(const QString& ns, const QString& key);
  QDBusVariant ReadOne(const QString& ns, const QString& key);

 signals:
  void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  uint colorScheme_;
};

}  // namespace desktop_standin

namespace desktop_standin {

// The desktop's notification area as the status-notifier watcher (org.kde.StatusNotifierWatcher)
// offers it: a host is there, and items that register are kept by service name.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  QStringList items() const { return items_; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

}  // namespace desktop_standin
