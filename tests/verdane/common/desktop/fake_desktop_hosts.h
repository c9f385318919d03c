/*
 * Lets window and tray code run without a native desktop: a test sets public fields to script
 * state and failures, then compares what was recorded. Most window commands go through step(),
 * which logs the call before it waits, so the list keeps the order in which calls began, not
 * ended. Plain state reads such as getBounds() leave no entry. In the tray host, contents and
 * counts are recorded on the way in, and signals go out from the controller to the listeners of
 * signalStream().
 */
#pragma once
// Native window and tray hosts that record what the app asks of them, for the desktop tests.
#include "hostlink/bridge.h"
#include "hostlink/tray_client.h"
#include "verdane/common/desktop/window.h"
#include <QStringList>

namespace kstest {

using namespace ks;
using namespace ks::desktop;
using namespace ks::hostlink;

// Records each native window call; each takes 10 ms of virtual time.
struct FakeWindowHost : WindowHost {
  QStringList calls;
  // How many of the next show() calls fail; each failure uses up one.
  int failShows = 0;
  bool maximized = false, minimized = false, fullScreen = false;
  WindowBounds bounds{10, 20, 800, 600};
  // Empty at first, so every effect counts as unsupported until a test adds it.
  QList<WindowEffect> supported;
  QList<rt::Millis> effectDelays;  // per setEffect call
  QCoro::Task<> step(QString name) {
    calls << name;
    co_await rt::sleep(10);
  }
  QCoro::Task<> show() override {
    auto s = step("show");
    co_await std::move(s);
    // A failing show is still logged as "show" and fails only after its 10 ms.
    if (failShows > 0) {
      --failShows;
      throw HostLinkTextError("no window");
    }
  }
  QCoro::Task<> hide() override { return step("hide"); }
  QCoro::Task<> focus() override { return step("focus"); }
  QCoro::Task<> setSkipTaskbar(bool skip) override { return step(skip ? "skip" : "unskip"); }
  QCoro::Task<WindowBounds> getBounds() override { co_return bounds; }
  QCoro::Task<bool> isMaximized() override { co_return maximized; }
  QCoro::Task<bool> isMinimized() override { co_return minimized; }
  QCoro::Task<bool> isFullScreen() override { co_return fullScreen; }
  QCoro::Task<bool> isEffectSupported(WindowEffect e) override {
    calls << "probe " + enumName(e);
    co_return supported.contains(e);
  }
  QCoro::Task<> setEffect(WindowEffect e, uint32_t tint, std::optional<WindowBrightness> b) override {
    // The tint is written as eight hex digits padded with zeros, so 255 reads "000000ff"; a
    // missing brightness reads "-".
    calls << QStringLiteral("effect %1 %2 %3").arg(enumName(e)).arg(tint, 8, 16, QLatin1Char('0')).arg(b ? enumName(*b) : "-");
    // Delays are taken in call order, and none are left means no delay. With {50, 10}, a second
    // call made during the first one's wait can finish before it.
    co_await rt::sleep(effectDelays.isEmpty() ? 0 : effectDelays.takeFirst());
  }
  QList<WindowDisplay> displays;
  WindowPoint cursor;
  QCoro::Task<> ensureInitialized() override { return step("ensure"); }
  int failDisplays = 0;  // the next reads of the displays that fail
  QCoro::Task<QList<WindowDisplay>> getDisplays() override {
    if (failDisplays > 0) {
      --failDisplays;
      throw HostLinkTextError("no displays");
    }
    // A copy: the displays are read more than once.
    QList<WindowDisplay> copy = displays;
    co_return copy;
  }
  QCoro::Task<WindowPoint> getCursorPosition() override { co_return cursor; }
  QCoro::Task<> setBounds(std::optional<double> x, std::optional<double> y, std::optional<double> w,
                          std::optional<double> h) override {
    auto part = [](std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("-"); };
    // Only the given parts change, and they change before the 10 ms wait, so getBounds() already
    // gives the new values. Width 300 and x 5 alone log "bounds 5 - 300 -".
    if (w) bounds.width = *w;
    if (h) bounds.height = *h;
    if (x) bounds.x = *x;
    if (y) bounds.y = *y;
    return step(QStringLiteral("bounds %1 %2 %3 %4").arg(part(x), part(y), part(w), part(h)));
  }
  QCoro::Task<> setMinimumSize(double w, double h) override { return step(QStringLiteral("minimum %1x%2").arg(w).arg(h)); }
  QCoro::Task<> setPreventClose(bool on) override { return step(on ? "prevent close" : "allow close"); }
  QCoro::Task<> setTitleBarStyle(TitleBarStyle style) override { return step("title bar " + enumName(style)); }
  // Set by the test alone: show() and hide() do not change it.
  bool visible = false;
  QCoro::Task<bool> isVisible() override {
    calls << "visible?";
    co_return visible;
  }
};

// A tray host that records native calls and lets the test send signals.
struct FakeTrayHost : TrayHost {
  QList<TrayContent> shown;
  int hides = 0, menus = 0;
  int failShows = 0;
  rt::StreamController<TraySignal> controller;
  bool available = true;  // false: the desktop has no notification area
  void show(const TrayContent& c) override {
    // Checked first, so an unavailable tray does not use up failShows.
    if (!available) throw HostLinkTextError("no system tray is available");
    if (failShows > 0) {
      --failShows;
      throw HostLinkTextError("tray refused");
    }
    // Holds accepted contents only; a refused show leaves no entry.
    shown << c;
  }
  void hide() override { ++hides; }
  bool openMenu() override {
    ++menus;
    return true;
  }
  rt::Stream<TraySignal> signalStream() override { return controller.stream(); }
};

}  // namespace kstest
