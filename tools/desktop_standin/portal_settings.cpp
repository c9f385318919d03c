#include "tools/desktop_standin/portal_settings.h"

#include <QDBusMessage>

namespace desktop_standin {

void PortalSettings::setColorScheme(uint scheme) {
  colorScheme_ = scheme;
  emit SettingChanged(QString::fromLatin1(kAppearance), QString::fromLatin1(kColorScheme), QDBusVariant(scheme));
}

QDBusVariant PortalSettings::ReadOne(const QString& ns, const QString& key) {
  if (ns != QLatin1String(kAppearance) || key != QLatin1String(kColorScheme)) {
    sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
    return QDBusVariant(uint(0));
  }
  return QDBusVariant(colorScheme_);
}

QDBusVariant PortalSettings::Read(const QString& ns, const QString& key) {
  return QDBusVariant(QVariant::fromValue(ReadOne(ns, key)));
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
  // An item names its bus connection or its object path; either way it is the caller's.
  const QString item = service.startsWith(QLatin1Char('/')) && calledFromDBus() ? message().service() + service : service;
  if (!items_.contains(item)) items_ << item;
  emit StatusNotifierItemRegistered(item);
}

}  // namespace desktop_standin
