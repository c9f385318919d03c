#include "verdane/common/desktop/app_tray.h"
#include "verdane/common/desktop/window.h"
#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include "tests/verdane/common/desktop/fake_desktop_hosts.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::desktop;
using namespace ks::hostlink;
using kstest::FakeTrayHost;
using kstest::FakeWindowHost;

namespace {

template <class T>
T settle(rt::TestLoop& loop, QCoro::Task<T> task) {
  auto f = rt::toFuture(std::move(task));
  for (int i = 0; i < 100 && !f.isDone(); ++i) loop.advance(10);
  EXPECT_TRUE(f.isDone());
  return f.get();
}

WindowDisplay screen(double x, double width, double height, bool primary, double scale = 1) {
  return WindowDisplay{WindowBounds{x, 0, width, height}, WindowBounds{x, 0, width, height - 40}, scale, primary};
}

TEST(Window, ShowAndHideRunInCallOrderAndAFailedShowRestoresTheFlag) {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  auto host = std::make_shared<FakeWindowHost>();
  Window window(host);
  QList<bool> flags;
  auto listening = window.visibleChanges().subscribe([&](bool v) { flags << v; });
  rt::spawn(window.hide());
  rt::spawn(window.show());
  rt::spawn(window.hide());
  for (int i = 0; i < 50; ++i) loop.advance(10);
  EXPECT_EQ(host->calls, QStringList({"hide", "skip", "show", "focus", "unskip", "hide", "skip"}));
  EXPECT_FALSE(window.isVisible());

  host->calls.clear();
  host->failShows = 1;
  bool failed = false;
  rt::spawn([](Window& w, bool& failed) -> QCoro::Task<> {
    try {
      auto s = w.show();
      co_await std::move(s);
    } catch (const HostLinkTextError&) {
      failed = true;
    }
  }(window, failed));
  rt::spawn(window.hide());
  for (int i = 0; i < 50; ++i) loop.advance(10);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(host->calls, QStringList({"show", "hide", "skip"})) << "the hide after a failed show still runs";
  EXPECT_EQ(flags.mid(flags.size() - 2), QList<bool>({true, false})) << "the flag fell back after the failure";
}

TEST(Window, CapturedGeometryIsOnlyWhatCanBeTrusted) {
  rt::TestLoop loop;
  auto host = std::make_shared<FakeWindowHost>();
  Window window(host, [] { return 1.5; });
  WindowProps stored;
  stored.width = 640;
  stored.height = 480;
  stored.left = 5;
  stored.top = 6;
  stored.scale = 1.0;
  struct Case {
    const char* name;
    bool maximized, minimized, fullScreen, initialized;
    WindowBounds bounds;
    std::optional<WindowProps> expected;
  };
  // Physical pixels with the view's ratio of 1.5 once the position can be trusted; before, the
  // stored position and ratio stay.
  WindowProps sizeOnly = stored;
  sizeOnly.width = 800;
  sizeOnly.height = 600;
  WindowProps all = sizeOnly;
  all.left = 10;
  all.top = 20;
  all.scale = 1.5;
  const double inf = std::numeric_limits<double>::infinity();
  // Once initialised the window stays so: the case before it comes first.
  const std::vector<Case> cases = {
      {"before init", false, false, false, false, {10, 20, 800, 600}, sizeOnly},
      {"maximised", true, false, false, true, {10, 20, 800, 600}, std::nullopt},
      {"minimised", false, true, false, true, {10, 20, 800, 600}, std::nullopt},
      {"full screen", false, false, true, true, {10, 20, 800, 600}, std::nullopt},
      {"no size", false, false, false, true, {10, 20, 0, 600}, std::nullopt},
      {"infinite", false, false, false, true, {10, 20, inf, 600}, std::nullopt},
      {"position unknown", false, false, false, true, {std::nan(""), 20, 800, 600}, sizeOnly},
      {"initialised", false, false, false, true, {10, 20, 800, 600}, all},
  };
  for (const auto& c : cases) {
    host->maximized = c.maximized;
    host->minimized = c.minimized;
    host->fullScreen = c.fullScreen;
    host->bounds = c.bounds;
    if (c.initialized) window.markInitialized();
    EXPECT_EQ(settle(loop, window.captureNormalGeometry(stored)), c.expected) << c.name;
  }
}

TEST(Window, FirstPlacementRestoresWhatFitsTheScreensAndCentresTheRest) {
  // Two screens side by side: 1600 x 900 (primary) and 1280 x 1024 to its right.
  const QList<WindowDisplay> screens = {screen(0, 1600, 900, true), screen(1600, 1280, 1024, false)};
  auto props = [](double w, double h, std::optional<double> left, std::optional<double> top) {
    WindowProps p;
    p.width = w;
    p.height = h;
    p.left = left;
    p.top = top;
    p.scale = 1.0;
    return p;
  };
  struct Case {
    const char* name;
    WindowProps stored;
    WindowPoint cursor;
    QStringList calls;
  };
  const std::vector<Case> cases = {
      {"stored and on screen", props(900, 700, 100, 50), {10, 10},
       {"ensure", "title bar hidden", "bounds - - 900 700", "minimum 380x400", "bounds 100 50 - -", "prevent close"}},
      {"nothing stored: default size centred on the cursor's screen", WindowProps{}, {2000, 500},
       {"ensure", "title bar hidden", "bounds - - 800 600", "minimum 380x400", "bounds 1840 192 - -", "prevent close"}},
      {"stored on a screen that went away", props(900, 700, 5000, 50), {10, 10},
       {"ensure", "title bar hidden", "bounds - - 900 700", "minimum 380x400", "bounds 350 80 - -", "prevent close"}},
      {"bigger than every screen: kept as stored", props(4000, 3000, 0, 0), {10, 10},
       {"ensure", "title bar hidden", "bounds - - 4000 3000", "minimum 380x400", "bounds 0 0 - -", "prevent close"}},
      {"over the primary screen's bottom edge: the title strip is on it", props(900, 700, 100, 400), {10, 10},
       {"ensure", "title bar hidden", "bounds - - 900 700", "minimum 380x400", "bounds 100 400 - -", "prevent close"}},
      {"exactly half the title strip on screen", props(800, 600, 2480, 10), {10, 10},
       {"ensure", "title bar hidden", "bounds - - 800 600", "minimum 380x400", "bounds 2480 10 - -", "prevent close"}},
  };
  for (const auto& c : cases) {
    rt::TestLoop loop;
    auto host = std::make_shared<FakeWindowHost>();
    host->displays = screens;
    host->cursor = c.cursor;
    Window window(host);
    settle(loop, [](Window& w, WindowProps p) -> QCoro::Task<bool> {
      auto placing = w.init(std::move(p));
      co_await std::move(placing);
      co_return true;
    }(window, c.stored));
    EXPECT_EQ(host->calls, c.calls) << c.name;
    EXPECT_TRUE(window.isInitialized()) << c.name;
  }
  // A fresh start on a screen of scale 2: the work area's share as the library measures it.
  {
    rt::TestLoop loop;
    auto host = std::make_shared<FakeWindowHost>();
    host->displays = {screen(0, 3840, 2160, true, 2)};
    Window window(host, [] { return 2.0; });
    settle(loop, [](Window& w) -> QCoro::Task<bool> {
      auto placing = w.init(WindowProps{});
      co_await std::move(placing);
      co_return true;
    }(window));
    ASSERT_GE(host->calls.size(), 4);
    EXPECT_EQ(host->calls[2], "bounds - - 800 600");
    EXPECT_EQ(host->calls[3], "minimum 380x400");
  }

  // The stored size opens as it was stored; the stored position is multiplied by the stored ratio
  // over the current one.
  struct ScaleCase {
    const char* name;
    std::optional<double> storedScale;
    double viewScale;
    const char* position;
  };
  const std::vector<ScaleCase> scaled = {
      {"stored at 2, opened at 1", 2.0, 1.0, "bounds 200 100 - -"},
      {"stored at 1, opened at 2", 1.0, 2.0, "bounds 50 25 - -"},
      {"no stored ratio: as stored", std::nullopt, 2.0, "bounds 100 50 - -"},
  };
  for (const auto& c : scaled) {
    rt::TestLoop at;
    auto scaledHost = std::make_shared<FakeWindowHost>();
    scaledHost->displays = {screen(0, 3840, 2160, true, c.viewScale)};
    Window scaledWindow(scaledHost, [s = c.viewScale] { return s; });
    WindowProps stored;
    stored.width = 1500;
    stored.height = 900;
    stored.left = 100;
    stored.top = 50;
    stored.scale = c.storedScale;
    settle(at, [](Window& w, WindowProps p) -> QCoro::Task<bool> {
      auto placing = w.init(std::move(p));
      co_await std::move(placing);
      co_return true;
    }(scaledWindow, stored));
    ASSERT_GE(scaledHost->calls.size(), 5) << c.name;
    EXPECT_EQ(scaledHost->calls[2], "bounds - - 1500 900") << c.name;
    EXPECT_EQ(scaledHost->calls[4], c.position) << c.name;
  }
}

// Only the default size has a fallback when the displays cannot be read; placing the window lets
// the failure reach the start-up.
TEST(Window, FirstPlacementFailsWhenTheDisplaysCannotBeReadForThePosition) {
  WindowProps stored;
  stored.width = 900;
  stored.height = 700;
  stored.left = 100;
  stored.top = 50;
  stored.scale = 1.0;
  struct Case {
    const char* name;
    WindowProps props;
    int failures;
    QStringList calls;
    const char* error;  // empty: placed
  };
  const std::vector<Case> cases = {
      {"nothing stored, the size's read fails", WindowProps{}, 1,
       {"ensure", "title bar hidden", "bounds - - 800 600", "minimum 380x400", "bounds 400 130 - -", "prevent close"}, ""},
      {"nothing stored, every read fails", WindowProps{}, 2,
       {"ensure", "title bar hidden", "bounds - - 800 600", "minimum 380x400"}, "no displays"},
      {"a stored position, the read fails", stored, 1,
       {"ensure", "title bar hidden", "bounds - - 900 700", "minimum 380x400"}, "no displays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt::TestLoop loop;
    auto host = std::make_shared<FakeWindowHost>();
    host->displays = {screen(0, 1600, 900, true)};
    host->failDisplays = c.failures;
    Window window(host);
    const QString error = settle(loop, [](Window& w, WindowProps p) -> QCoro::Task<QString> {
      try {
        auto placing = w.init(std::move(p));
        co_await std::move(placing);
      } catch (const HostLinkTextError& e) {
        co_return e.message();
      }
      co_return QString();
    }(window, c.props));
    EXPECT_EQ(error, QString::fromLatin1(c.error));
    EXPECT_EQ(host->calls, c.calls);
  }
}

TEST(Window, BlurUsesTheFirstSupportedEffectAndProbesUntilOneIs) {
  rt::TestLoop loop;
  auto host = std::make_shared<FakeWindowHost>();
  Window window(host);
  EXPECT_EQ(settle(loop, window.setBlur(BlurBrightness::dark, true, 0xff112233u)), std::nullopt);
  EXPECT_EQ(host->calls, QStringList({"probe mica", "probe blur", "effect none 80112233 dark"}));

  host->calls.clear();
  host->supported = {WindowEffect::blur};
  EXPECT_EQ(settle(loop, window.setBlur(BlurBrightness::light, true, 0x00445566u)), 0.5);
  EXPECT_EQ(settle(loop, window.setBlur(BlurBrightness::system, true, 0x00445566u)), 0.5);
  EXPECT_EQ(settle(loop, window.setBlur(BlurBrightness::light, false, 0x00445566u)), std::nullopt);
  EXPECT_EQ(host->calls, QStringList({"probe mica", "probe blur", "effect blur 80445566 light", "effect blur 80445566 -",
                                      "effect none 80445566 light"}));
}

struct TrayFixture : ::testing::Test {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  std::shared_ptr<FakeTrayHost> host = std::make_shared<FakeTrayHost>();
  Tray tray{Tray::Options{host, "/opt/kestrova/data/flutter_assets", "Kestrova"}};
  QStringList actions;
  QStringList clipboard;
  AppTray appTray{tray, AppTray::Actions{[this] { actions << "show"; }, [this] { actions << "tun"; },
                                         [this] { actions << "systemProxy"; }, [this] { actions << "autoLaunch"; },
                                         [this] { actions << "exit"; }, [this](const QString& t) { clipboard << t; }}};
  AppTray::Labels labels{"Show", "TUN", "System proxy", "Auto launch", "Copy environment variables", "Exit",
                         "Kestrova (Safe mode)"};
  TrayState running() {
    TrayState s;
    s.isStart = true;
    s.port = 7890;
    return s;
  }
  void update(const TrayState& s) {
    rt::spawn(appTray.update(s, labels));
    for (int i = 0; i < 5; ++i) loop.advance(10);
  }
  void signal(TraySignalKind kind, uint32_t id) {
    host->controller.add(TraySignal{kind, id});
    loop.advance(10);
  }
};

QStringList idsAndLabels(const QList<TrayItem>& items) {
  QStringList out;
  for (const auto& i : items) {
    out << QString::number(i.id) + " " + i.label;
    for (const auto& c : i.children) out << QString::number(c.id) + " " + c.label;
  }
  return out;
}

TEST_F(TrayFixture, MenuIdsIconAndTooltipFollowTheState) {
  update(running());
  ASSERT_EQ(host->shown.size(), 1);
  const TrayContent& c = host->shown[0];
  EXPECT_EQ(idsAndLabels(c.items),
            QStringList({"1024 Show", "1025 TUN", "1026 System proxy", "1027 ", "1028 Auto launch",
                         "1029 Copy environment variables", "1030 Bash", "1031 Fish", "1032 Nushell", "1033 CMD",
                         "1034 PowerShell", "1035 ", "1036 Exit"}));
  EXPECT_EQ(c.id, "Kestrova");
  EXPECT_EQ(c.tooltip, "Kestrova");
  EXPECT_EQ(c.image.assetPath, "/opt/kestrova/data/flutter_assets/assets/images/tray/windows/status_2.ico");
  EXPECT_EQ(c.image.size, 16u);
  EXPECT_TRUE(c.image.images.isEmpty());

  TrayState stopped;
  update(stopped);
  EXPECT_EQ(idsAndLabels(host->shown.last().items),
            QStringList({"1024 Show", "1025 Auto launch", "1026 Copy environment variables", "1027 Bash", "1028 Fish",
                         "1029 Nushell", "1030 CMD", "1031 PowerShell", "1032 ", "1033 Exit"}));
  struct IconCase {
    bool running, safeMode, tun;
    int status;
  };
  for (auto i : std::vector<IconCase>{{false, false, false, 1}, {true, false, false, 2}, {true, false, true, 3},
                                      {false, true, true, 4}, {true, true, false, 4}})
    EXPECT_EQ(AppTray::getTrayIcon(i.running, false, i.safeMode, i.tun),
              QStringLiteral("assets/images/tray/windows/status_%1.ico").arg(i.status));
}

TEST_F(TrayFixture, NativeShowsOnlyWhenSomethingVisibleChangedAndAgainAfterAFailure) {
  update(running());
  update(running());
  EXPECT_EQ(host->shown.size(), 1) << "the same state shows once";
  TrayState proxyOn = running();
  proxyOn.systemProxy = true;
  update(proxyOn);
  EXPECT_EQ(host->shown.size(), 2);
  EXPECT_TRUE(host->shown.last().items[2].checked);

  TrayState tunOn = proxyOn;
  tunOn.tunEnable = true;
  host->failShows = 1;
  update(tunOn);
  EXPECT_EQ(host->shown.size(), 2);
  update(tunOn);
  EXPECT_EQ(host->shown.size(), 3) << "a failed show is retried by the same update";

  rt::spawn(tray.hide());
  rt::spawn(tray.hide());
  loop.advance(10);
  EXPECT_EQ(host->hides, 1) << "hiding a hidden tray makes no call";
  rt::spawn(tray.openMenu());
  loop.advance(10);
  EXPECT_EQ(host->menus, 0) << "no menu while hidden";
  rt::spawn(appTray.shutdown());
  loop.advance(10);
  update(running());
  EXPECT_EQ(host->shown.size(), 3) << "no update after shutdown";
}

TEST_F(TrayFixture, SelectionsRunTheirItemsAndPublishEvents) {
  QList<TrayEvent> events;
  auto sub = tray.events().subscribe([&](const TrayEvent& e) { events << e; });
  update(running());
  signal(TraySignalKind::itemSelected, 1025);  // TUN
  signal(TraySignalKind::itemSelected, 1029);  // the submenu itself
  signal(TraySignalKind::itemSelected, 1027);  // a separator
  signal(TraySignalKind::itemSelected, 9999);  // not in this menu
  signal(TraySignalKind::itemSelected, 1030);  // Bash
  signal(TraySignalKind::iconActivated, 0);
  signal(TraySignalKind::menuRequested, 0);
  EXPECT_EQ(actions, QStringList({"tun"}));
  EXPECT_EQ(events, QList<TrayEvent>({TrayEvent::menuItemSelected, TrayEvent::menuItemSelected,
                                      TrayEvent::iconActivated, TrayEvent::menuRequested}));
  EXPECT_EQ(clipboard, QStringList({"export http_proxy=http://127.0.0.1:7890 https_proxy=http://127.0.0.1:7890 "
                                    "all_proxy=http://127.0.0.1:7890"}));
  sub.cancel();
}

TEST(AppTrayEnv, TextsOfEveryShell) {
  const QString a = "http://127.0.0.1:7890";
  const std::vector<std::pair<QString, QString>> cases = {
      {"bash", "export http_proxy=" + a + " https_proxy=" + a + " all_proxy=" + a},
      {"fish", "set -x http_proxy " + a + "; set -x https_proxy " + a + "; set -x all_proxy " + a},
      {"nushell", "load-env { http_proxy: \"" + a + "\", https_proxy: \"" + a + "\", all_proxy: \"" + a + "\" }"},
      {"cmd", "set http_proxy=" + a + "\r\nset https_proxy=" + a},
      {"powershell", "$env:HTTP_PROXY=\"" + a + "\"; $env:HTTPS_PROXY=\"" + a + "\""},
      {"zsh", ""},
  };
  for (const auto& [shell, text] : cases) EXPECT_EQ(AppTray::envText(7890, shell), text) << shell.toStdString();
}

}  // namespace

namespace {

TEST(WindowReactions, OnlyTheNewestBlurStoresAndExitingLeavesTheFocusFlag) {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  auto host = std::make_shared<FakeWindowHost>();
  host->supported = {WindowEffect::mica};
  Window window(host);
  QList<std::optional<double>> stored;
  QList<bool> focus;
  bool exiting = false;
  WindowReactions reactions({&window, [] { return true; }, [&](std::optional<double> v) { stored << v; },
                             [&] { return exiting; }, [&](bool f) { focus << f; }});
  // The first request's native call answers last: its result is dropped.
  host->effectDelays = {200, 10};
  rt::spawn(reactions.applyWindowBlur(BlurBrightness::dark, true, 0xff000000u));
  rt::spawn(reactions.applyWindowBlur(BlurBrightness::dark, false, 0xff000000u));
  for (int i = 0; i < 40; ++i) loop.advance(10);
  EXPECT_EQ(stored, QList<std::optional<double>>({std::nullopt}));

  reactions.onLifecycleChanged(false);
  reactions.onLifecycleChanged(true);
  exiting = true;
  reactions.onLifecycleChanged(false);
  EXPECT_EQ(focus, QList<bool>({false, true}));
}

}  // namespace

TEST(Window, TheFailureWindowIsCentredAt680By580WithTheSystemTitleBarUnlessAlreadyShown) {
  // One 1600 x 900 screen (work area 1600 x 860): 680 x 580 centred is at (460, 140).
  struct Case {
    const char* name;
    bool visible;
    int failShows;
    QStringList calls;
    bool logged;
  };
  const QStringList prepare = {"ensure", "prevent close", "title bar normal", "visible?"};
  const std::vector<Case> cases = {
      {"hidden: sized, centred, shown and focused", false, 0,
       prepare + QStringList{"bounds - - 680 580", "bounds 460 140 - -", "show", "focus"}, false},
      {"already visible: keeps its size and place", true, 0, prepare, false},
      {"a failing show is logged, not thrown", false, 1,
       prepare + QStringList{"bounds - - 680 580", "bounds 460 140 - -", "show"}, true},
  };
  for (const auto& c : cases) {
    rt::TestLoop loop;
    kstest::LogCapture logs;
    auto host = std::make_shared<FakeWindowHost>();
    host->displays = {screen(0, 1600, 900, true)};
    host->visible = c.visible;
    host->failShows = c.failShows;
    Window window(host);
    settle(loop, [](Window& w) -> QCoro::Task<bool> {
      auto showing = w.showInitFailure();
      co_await std::move(showing);
      co_return true;
    }(window));
    EXPECT_EQ(host->calls, c.calls) << c.name;
    EXPECT_EQ(logs.has("show init failure window failed no window"), c.logged) << c.name;
    EXPECT_EQ(window.isVisible(), !c.visible && c.failShows == 0) << c.name;
  }
}
