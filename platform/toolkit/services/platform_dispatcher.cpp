#include "platform/toolkit/services/platform_dispatcher.h"
#include <QLocale>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tk {

namespace {
const char* const kLifecycleTexts[] = {"resumed", "inactive", "hidden", "paused", "detached"};
}

QString toText(AppLifecycleState s) { return QString::fromLatin1(kLifecycleTexts[int(s)]); }

std::optional<AppLifecycleState> lifecycleStateFromText(const QString& text) {
  // Reports may carry the type name in front ("AppLifecycleState.hidden").
  QString t = text.trimmed();
  if (t.startsWith(QLatin1String("AppLifecycleState."))) t = t.mid(18);
  for (int i = 0; i < 5; ++i)
    if (t == QLatin1String(kLifecycleTexts[i])) return AppLifecycleState(i);
  return std::nullopt;
}

PlatformSettingsData defaultPlatformSettings() {
  PlatformSettingsData d;
  QString b = qEnvironmentVariable("KESTROVA_BRIGHTNESS").trimmed().toLower();
  d.brightness = b == QLatin1String("dark") ? PlatformBrightness::dark : PlatformBrightness::light;
  for (const QString& tag : QLocale::system().uiLanguages()) d.locales << QLocale(tag);
  if (d.locales.isEmpty()) d.locales << QLocale::system();
  return d;
}

template <class F>
void PlatformDispatcher::dispatch(F f) {
  // A copy, so that observers may add or remove observers while being told.
  std::vector<PlatformObserver*> now = observers_;
  for (PlatformObserver* o : now)
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) f(*o);
}

void PlatformDispatcher::setBrightness(PlatformBrightness b) {
  if (b == settings_.brightness) return;
  settings_.brightness = b;
  dispatch([](PlatformObserver& o) { o.didChangePlatformBrightness(); });
}

void PlatformDispatcher::setTextScaleFactor(double f) {
  if (!std::isfinite(f) || f <= 0 || f == settings_.textScaleFactor) return;
  settings_.textScaleFactor = f;
  dispatch([](PlatformObserver& o) { o.didChangeTextScaleFactor(); });
}

void PlatformDispatcher::setLocales(QList<QLocale> l) {
  if (l == settings_.locales) return;
  settings_.locales = std::move(l);
  QList<QLocale> now = settings_.locales;
  dispatch([&](PlatformObserver& o) { o.didChangeLocales(now); });
}

void PlatformDispatcher::setSettings(const PlatformSettingsData& s) {
  setBrightness(s.brightness);
  setTextScaleFactor(s.textScaleFactor);
  setLocales(s.locales);
}

void PlatformDispatcher::setLifecycleState(AppLifecycleState s) {
  if (lifecycle_ == s) return;
  lifecycle_ = s;
  dispatch([s](PlatformObserver& o) { o.didChangeAppLifecycleState(s); });
}

bool PlatformDispatcher::handleLifecycleMessage(const QString& text) {
  auto s = lifecycleStateFromText(text);
  if (!s) return false;
  setLifecycleState(*s);
  return true;
}

void PlatformDispatcher::notifyFontsChanged() {
  dispatch([](PlatformObserver& o) { o.didChangeFonts(); });
}

void PlatformDispatcher::addObserver(PlatformObserver* o) {
  if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void PlatformDispatcher::removeObserver(PlatformObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

}  // namespace tk
