#pragma once
// Two run-time states a desktop build only carries along: the installed application packages
// (never filled here) and the system-bar overlay style, both seeded from the app state at
// start-up; and the program icons' source that start-up installs.
#include "platform/state/container.h"
#include "platform/base/json.h"
#include <qcoro/qcorotask.h>

namespace ks::desktop {
class AppIconSource;
}  // namespace ks::desktop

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

// The icons of the programs that open connections (desktop::AppIconSource). Start-up owns the one
// source and installs it here; the package-icon view reads it. Without one no icon is shown.
desktop::AppIconSource* noAppIconSource(sc::Ref ref);
inline constexpr sc::Provider<desktop::AppIconSource*> packageIconSourceProvider{"packageIconSourceProvider",
                                                                                 sc::keepAlive, &noAppIconSource};

}  // namespace ks
