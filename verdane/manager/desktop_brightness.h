#pragma once
// The desktop's light or dark mode as the app's brightness source: read at start-up (off the UI
// thread: a bus that does not answer holds the read up to a second), followed while the app runs. Windows: the personalisation setting (platform/system). Elsewhere: the
// desktop portal's colour scheme on the session bus. KESTROVA_BRIGHTNESS ("dark" or "light")
// overrides both for tests and is then never watched. A change is handed to the toolkit's
// platform brightness, whose observers re-theme the app.
#include "verdane/providers/action_view.h"
#include <QDBusVariant>
#include <QObject>
#include <qcoro/qcorotask.h>
#include <memory>

namespace ks::sys {
class AppsThemeWatch;
}

namespace ks {

class DesktopBrightness final : public QObject, public BrightnessSource {
  Q_OBJECT

 public:
  DesktopBrightness();
  ~DesktopBrightness() override;
  // Reads the desktop's setting, then follows its changes; light until it answers.
  QCoro::Task<> start();
  Brightness current() const override { return current_; }

 private slots:
  void portalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  // The desktop's setting now; none when it says nothing (light then).
  static std::optional<Brightness> read();
  void update(Brightness b);
  Brightness current_ = Brightness::light;
  std::unique_ptr<sys::AppsThemeWatch> watch_;
};

// The portal's colour scheme value: 1 is dark, 2 light, 0 (no preference) none; the value may
// come wrapped in variants.
std::optional<Brightness> brightnessOfColorScheme(const QVariant& value);

}  // namespace ks
