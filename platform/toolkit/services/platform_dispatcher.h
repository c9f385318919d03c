#pragma once
// The platform's settings (brightness, text scale, locales) and the application's life-cycle, as
// the window bridge reports them, with observers told of each change.
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace tk {

// Light or dark, as the platform's colour scheme says.
enum class PlatformBrightness { light, dark };

// Where the application stands: shown and focused, shown without focus, hidden (minimised),
// paused or detached.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };
// The state's text form ("resumed"...), and back; nothing for an unknown text.
QString toText(AppLifecycleState s);
std::optional<AppLifecycleState> lifecycleStateFromText(const QString& text);

// What the platform reports; a source is injected by the host (registry on Windows, a setting
// here) and may be replaced by the window bridge or a test.
struct PlatformSettingsData {
  PlatformBrightness brightness = PlatformBrightness::light;
  double textScaleFactor = 1.0;
  QList<QLocale> locales;
  bool operator==(const PlatformSettingsData&) const = default;
};

// The values this process starts with here: brightness from KESTROVA_BRIGHTNESS ("dark" or
// "light", light by default), text scale 1, the system's UI languages.
PlatformSettingsData defaultPlatformSettings();

// Hears platform changes; each hook runs after the dispatcher's value changed. Not owned by the
// dispatcher; remove it before it dies.
class PlatformObserver {
 public:
  virtual ~PlatformObserver() = default;
  virtual void didChangePlatformBrightness() {}
  virtual void didChangeTextScaleFactor() {}
  virtual void didChangeLocales(const QList<QLocale>&) {}
  virtual void didChangeAppLifecycleState(AppLifecycleState) {}
  // Installed or system fonts changed: text must be measured again.
  virtual void didChangeFonts() {}
};

// Holds the current platform values and tells observers of changes; a change to an equal value
// tells nobody. Adding and removing observers during a dispatch is safe (a removed one is not
// called, an added one is called from the next change). Owned by the binding.
class PlatformDispatcher {
 public:
  PlatformDispatcher() : settings_(defaultPlatformSettings()) {}
  const PlatformSettingsData& settings() const { return settings_; }
  PlatformBrightness brightness() const { return settings_.brightness; }
  double textScaleFactor() const { return settings_.textScaleFactor; }
  const QList<QLocale>& locales() const { return settings_.locales; }
  // None until the first report.
  std::optional<AppLifecycleState> lifecycleState() const { return lifecycle_; }

  void setBrightness(PlatformBrightness b);
  void setTextScaleFactor(double f);
  void setLocales(QList<QLocale> l);
  void setSettings(const PlatformSettingsData& s);
  void setLifecycleState(AppLifecycleState s);
  // A life-cycle report in its text form; false (and nothing changes) for an unknown text.
  bool handleLifecycleMessage(const QString& text);
  void notifyFontsChanged();

  void addObserver(PlatformObserver* o);
  void removeObserver(PlatformObserver* o);

 private:
  template <class F>
  void dispatch(F f);
  PlatformSettingsData settings_;
  std::optional<AppLifecycleState> lifecycle_;
  std::vector<PlatformObserver*> observers_;
};

}  // namespace tk
