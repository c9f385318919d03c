/*
 * Keeps the app's light or dark brightness in step with the desktop. An environment override, if
 * set, is applied once and nothing is watched. Otherwise start() reads the setting in the
 * background, tells the toolkit and subscribes to changes, through a theme watch on Windows and
 * the settings portal on D-Bus elsewhere. Later changes pass through update(), which compares them
 * with the stored value; a setting that gives no answer counts as light.
 */
#include "verdane/manager/desktop_brightness.h"

#include "platform/base/background.h"
#include "platform/base/logger.h"
#include "platform/system/apps_theme.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

namespace ks {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// A desktop without the portal answers at once; a hung bus must not hold the start for long.
constexpr int kPortalTimeoutMs = 1000;

std::optional<Brightness> overridden() {
  // Case and surrounding spaces do not matter, so " Dark " works; an unset variable or other text
  // means no override.
  const QString text = qEnvironmentVariable("KESTROVA_BRIGHTNESS").trimmed().toLower();
  if (text == QLatin1String("dark")) return Brightness::dark;
  if (text == QLatin1String("light")) return Brightness::light;
  return std::nullopt;
}

// The session bus when the desktop has one: without an address (a headless run, a test) no bus is
// started on the app's behalf.
std::optional<QDBusConnection> sessionBus() {
  const bool addressed = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
                         (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") &&
                          QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")));
  if (!addressed) return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  return bus;
}

void tellToolkit(Brightness b) {
  // Without a binding the toolkit is not told, though current_ still holds the value.
  if (tk::Binding* binding = tk::Binding::instance())
    binding->platform().setBrightness(b == Brightness::dark ? tk::PlatformBrightness::dark : tk::PlatformBrightness::light);
}

}  // namespace

std::optional<Brightness> brightnessOfColorScheme(const QVariant& value) {
  // The portal's Read wraps its answer in a second variant, while the change signal carries a
  // single one, so the value is unwrapped to any depth: a variant in a variant holding 1 gives
  // dark. Other numbers, such as 0, and values that are not numbers express no preference.
  QVariant v = value;
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  if (scheme == 1) return Brightness::dark;
  if (scheme == 2) return Brightness::light;
  return std::nullopt;
}

DesktopBrightness::DesktopBrightness() = default;

QCoro::Task<> DesktopBrightness::start() {
  if (const std::optional<Brightness> fixed = overridden()) {
    current_ = *fixed;
    tellToolkit(current_);
    co_return;
  }
  // The portal call can block for up to a second, so it is kept off the calling thread.
  QFuture<std::optional<Brightness>> reading = runInBackground([] { return read(); });
  current_ = (co_await std::move(reading)).value_or(Brightness::light);
  tellToolkit(current_);
#if defined(_WIN32)
  watch_ = std::make_unique<sys::AppsThemeWatch>([this] {
    // The queued call moves the reading and the write to current_ onto this object's thread,
    // whichever thread the watch calls from, and Qt drops it if the object is destroyed first.
    QMetaObject::invokeMethod(this, [this] { update(read().value_or(Brightness::light)); }, Qt::QueuedConnection);
  });
#else
  if (std::optional<QDBusConnection> bus = sessionBus())
    bus->connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                 SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
#endif
}

DesktopBrightness::~DesktopBrightness() = default;

std::optional<Brightness> DesktopBrightness::read() {
#if defined(_WIN32)
  const sys::Result<std::optional<bool>> dark = sys::appsPreferDark();
  if (!dark.ok()) {
    commonPrint().log(QStringLiteral("The apps' theme setting is unreadable: ") + QString::fromStdString(dark.error().message()),
                      LogLevel::warning);
    return std::nullopt;
  }
  // An absent setting is normal and is not logged, unlike the failure above; callers treat both as
  // light.
  if (!dark.value()) return std::nullopt;
  return *dark.value() ? Brightness::dark : Brightness::light;
#else
  std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, QStringLiteral("Read"));
  call << kAppearance << kColorScheme;
  const QDBusMessage reply = bus->call(call, QDBus::Block, kPortalTimeoutMs);
  // An error or a timeout comes back as a message of another type, so this covers a desktop
  // without the portal too.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return brightnessOfColorScheme(reply.arguments().constFirst());
#endif
}

void DesktopBrightness::portalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
  // The signal is sent for every portal setting, so those unrelated to the colour scheme are
  // dropped here.
  if (ns != kAppearance || key != kColorScheme) return;
  update(brightnessOfColorScheme(value.variant()).value_or(Brightness::light));
}

void DesktopBrightness::update(Brightness b) {
  // A repeated value ends here, so the toolkit hears only of real changes.
  if (b == current_) return;
  current_ = b;
  tellToolkit(b);
}

}  // namespace ks
