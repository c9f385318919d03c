#include "verdane/common/desktop/window_signals.h"
#include "verdane/common/desktop/window.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace ks::desktop;
using S = ks::hostlink::WindowSignal;

namespace {

// Writes each handler's name; `also` runs inside every handler.
struct Recorder : WindowListener {
  explicit Recorder(QStringList* out, QString name = {}) : out(out), name(std::move(name)) {}
  QStringList* out;
  QString name;
  std::function<void()> also;
  void hear(const char* what) {
    *out << (name.isEmpty() ? QString::fromLatin1(what) : name + QLatin1Char(':') + QLatin1String(what));
    if (also) also();
  }
  void onWindowClose() override { hear("close"); }
  void onWindowMaximize() override { hear("maximize"); }
  void onWindowUnmaximize() override { hear("unmaximize"); }
  void onWindowMinimize() override { hear("minimize"); }
  void onWindowRestore() override { hear("restore"); }
  void onWindowGeometryChanged() override { hear("geometry"); }
  void onWindowEnterFullScreen() override { hear("enterFullScreen"); }
  void onWindowLeaveFullScreen() override { hear("leaveFullScreen"); }
  void onWindowShouldTerminate() override { hear("shouldTerminate"); }
  void onWindowActivate() override { hear("activate"); }
  void onWindowScreensUnseen() override { hear("screensUnseen"); }
  void onWindowScreensSeen() override { hear("screensSeen"); }
};

}  // namespace

TEST(WindowSignalHub, EachSignalReachesItsHandlerAndLifecycleSignalsTheChannel) {
  const std::vector<std::pair<S, QString>> cases = {
      {S::close, "close"},
      {S::maximize, "maximize"},
      {S::unmaximize, "unmaximize"},
      {S::minimize, "minimize"},
      {S::restore, "restore"},
      {S::geometryChanged, "geometry"},
      {S::enterFullScreen, "enterFullScreen"},
      {S::leaveFullScreen, "leaveFullScreen"},
      {S::shouldTerminate, "shouldTerminate"},
      {S::activate, "activate"},
      {S::screensUnseen, "screensUnseen"},
      {S::screensSeen, "screensSeen"},
      {S::lifecycleHidden, ""},
      {S::lifecycleInactive, ""},
      {S::lifecycleResumed, ""},
  };
  WindowSignalHub hub({});
  QStringList heard;
  Recorder r(&heard);
  hub.addListener(&r);
  QStringList states;
  hub.setLifecycleChannel([&](const QString& state) { states << state; });
  for (const auto& [signal, expected] : cases) {
    heard.clear();
    hub.dispatch(signal);
    EXPECT_EQ(heard, expected.isEmpty() ? QStringList{} : QStringList{expected}) << int(signal);
  }
  // The life-cycle signals go to the channel, as the toolkit's state texts.
  EXPECT_EQ(states, (QStringList{"hidden", "inactive", "resumed"}));
  // The function form hears the same events as signals.
  std::vector<S> seen;
  WindowSignalFunction f([&](S s) { seen.push_back(s); });
  hub.removeListener(&r);
  hub.addListener(&f);
  for (const auto& c : cases) hub.dispatch(c.first);
  EXPECT_EQ(seen.size(), 12u);
  EXPECT_EQ(seen.front(), S::close);
  EXPECT_EQ(seen.back(), S::screensSeen);
}

TEST(WindowSignalHub, ListenersChangedDuringADispatchFollowTheObserverRules) {
  WindowSignalHub hub({});
  QStringList heard;
  Recorder a(&heard, "a"), b(&heard, "b"), c(&heard, "c"), late(&heard, "late");
  // `a` removes `b` (skipped at once) and adds `late` (first hears the next event).
  a.also = [&] {
    hub.removeListener(&b);
    hub.addListener(&late);
  };
  hub.addListener(&a);
  hub.addListener(&b);
  hub.addListener(&c);
  hub.addListener(&c);  // one entry
  hub.dispatch(S::close);
  EXPECT_EQ(heard, (QStringList{"a:close", "c:close"}));
  heard.clear();
  a.also = {};
  hub.dispatch(S::activate);
  EXPECT_EQ(heard, (QStringList{"a:activate", "c:activate", "late:activate"}));
}

TEST(WindowSignalHub, OneSubscriptionServesEveryListenerAndAFailedStartIsRetried) {
  rt::TestLoop loop;
  // A single-subscriber stream, as the native one: a second subscription would throw.
  rt::StreamController<S> native(false);
  int sourced = 0;
  bool fails = true;
  WindowSignalHub hub([&] {
    ++sourced;
    if (fails) throw std::runtime_error("no native window");
    return native.stream();
  });
  EXPECT_THROW(hub.ensureListening(), std::runtime_error);
  EXPECT_FALSE(hub.isListening());
  fails = false;
  QStringList heard;
  Recorder header(&heard, "header"), manager(&heard, "manager");
  for (Recorder* r : {&header, &manager}) {
    hub.ensureListening();
    hub.addListener(r);
  }
  EXPECT_EQ(sourced, 2);  // the failed try and one subscription
  native.add(S::maximize);
  loop.runUntilIdle();
  EXPECT_EQ(heard, (QStringList{"header:maximize", "manager:maximize"}));
}

// The native window's first initialisation subscribes its hub to the window's signals, before any
// window container listens; the hub then hands each signal to the listeners it has.
TEST(WindowSignalHub, TheNativeWindowsFirstInitialisationSubscribes) {
  rt::TestLoop loop;
  rt::StreamController<S> native(false);
  auto hub = std::make_shared<WindowSignalHub>([&] { return native.stream(); });
  auto initializing = rt::toFuture(ks::desktop::nativeWindowHost(hub)->ensureInitialized());
  loop.runUntilIdle();
  EXPECT_TRUE(hub->isListening());
  QStringList heard;
  Recorder container(&heard);
  hub->addListener(&container);
  native.add(S::activate);
  loop.runUntilIdle();
  EXPECT_EQ(heard, QStringList{"activate"});
}
