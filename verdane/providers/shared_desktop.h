#pragma once
// Two run-time states a desktop build only carries along: the installed application packages
// (never filled here) and the system-bar overlay style. Both are seeded from the app state at
// start-up.
#include "platform/state/container.h"
#include "platform/base/json.h"
#include <qcoro/qcorotask.h>

namespace ks {

// The installed application packages; always empty on the desktop.
class Packages final : public sc::Notifier<QList<Json>> {
 public:
  QList<Json> build(sc::Ref) override { return {}; }
  bool updateShouldNotify(const QList<Json>& previous, const QList<Json>& next) const override {
    return !valueEquals(previous, next);
  }
};
inline constexpr sc::NotifierProvider<Packages> packagesProvider{"packagesProvider", sc::keepAlive};

// The toolkit's system-bar overlay style; empty is its default.
class SystemUiOverlayStyleState final : public sc::Notifier<QString> {
 public:
  QString build(sc::Ref) override { return {}; }
};
inline constexpr sc::NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider{
    "systemUiOverlayStyleStateProvider", sc::keepAlive};

// Finds and caches the icons of the programs that open connections. The desktop's source belongs
// to start-up, which installs it here; without one no icon is shown.
class AppIconSource {
 public:
  virtual ~AppIconSource() = default;
  // The rendered icon file of the program at programPath; none when it has no icon.
  virtual QCoro::Task<std::optional<QString>> iconFile(QString programPath) = 0;
};
AppIconSource* noAppIconSource(sc::Ref ref);
inline constexpr sc::Provider<AppIconSource*> packageIconSourceProvider{"packageIconSourceProvider", sc::keepAlive,
                                                                        &noAppIconSource};

}  // namespace ks
