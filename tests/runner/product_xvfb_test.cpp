// The product as a user starts it, from its installed layout, on a private X server: the window
// appears after the app's first frame, at the default size centred on the screen; a second start
// hands over and exits 0; the clean-up switch exits 0; closing the window (no tray here) exits
// cleanly and a new start opens the window again where it was. One copy runs per data folder.
#include "tests/support/gallery.h"
#include "tests/support/window_finder.h"
#include "tests/support/xvfb.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <dlfcn.h>
#include <xcb/xcb.h>
#include "tests/support/wait_for.h"
#include <gtest/gtest.h>

namespace {

using FindFn = void* (*)();

using kstest::waitFor;

// `env`: more of the environment; `capture`: the output is read by the test instead of shown.
QProcess* start(const QStringList& args, const QString& home, const QMap<QString, QString>& more = {},
                bool capture = false) {
  // The app starts only with the cipher settings it shares with the core.
  QFile cipher(QDir(home).filePath("cipher.json"));
  if (!cipher.exists() && QDir().mkpath(home) && cipher.open(QIODevice::WriteOnly))
    cipher.write(R"({"piece1":"00112233445566778899","piece2":"99887766554433221100","piece3":"aabbccddeeff001122334455","diskLabel":"kestrovadsk","xorLabel":"kestrovaxr"})");
  cipher.close();
  // A close ends the app in these tests (by default it hides the window).
  QFile prefs(QDir(home).filePath("shared_preferences.json"));
  if (!prefs.exists() && prefs.open(QIODevice::WriteOnly))
    prefs.write(R"({"kestrov.config":"{\"appSettingProps\":{\"minimizeOnExit\":false}}"})");
  prefs.close();
  auto* p = new QProcess;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("KESTROVA_HOME", home);
  // The system proxy is the test's own: a product beside the tests keeps the machine's.
  env.insert("KESTROVA_SYSTEM_PROXY_FILE", QDir(home).filePath("system_proxy.state"));
  for (auto it = more.begin(); it != more.end(); ++it) env.insert(it.key(), it.value());
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(capture ? QProcess::MergedChannels : QProcess::ForwardedChannels);
  p->start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), args);
  return p;
}

// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
struct XConnection {
  explicit XConnection(const QByteArray& display) : c(xcb_connect(display.constData(), nullptr)) {}
  ~XConnection() { xcb_disconnect(c); }
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
  }
  void askToClose(xcb_window_t window) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
  }
  // The window's client area on the screen.
  QRect geometry(xcb_window_t window) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g) return {};
    auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, g->root, 0, 0), nullptr);
    QRect r(at ? at->dst_x : 0, at ? at->dst_y : 0, g->width, g->height);
    free(at);
    free(g);
    return r;
  }
  void move(xcb_window_t window, int x, int y) {
    const uint32_t at[] = {uint32_t(x), uint32_t(y)};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c);
  }
  bool mapped(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
  }
  xcb_connection_t* c;
};

}  // namespace

TEST(ProductWindowOnXvfb, OpensTheWindowHandsOverASecondStartAndCleansUp) {
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  kstest::Xvfb server(exe);
  ASSERT_GE(server.display, 0) << "Xvfb did not report a display";
  qputenv("DISPLAY", server.displayName());
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "product-test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  QString why;
  const auto find = kstest::productWindowFinder(KS_PRODUCT_DIR, &why);
  ASSERT_NE(find, nullptr) << why.toStdString();
  EXPECT_EQ(find(), nullptr);  // nothing runs yet

  QTemporaryDir home;
  qputenv("KESTROVA_HOME", home.path().toLocal8Bit());  // the finder looks for this folder's window
  std::unique_ptr<QProcess> first(start({"--from-test", "d\xC3\xA9j\xC3\xA0"}, home.path()));
  ASSERT_TRUE(first->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window titled Kestrova appeared";
  const WId window = WId(find());

  // The app places the window (nothing stored: 800 x 600 centred on the 1600 x 900 screen) and
  // shows it after its first frame.
  XConnection x(server.displayName());
  QImage shot;
  ASSERT_TRUE(waitFor([&] {
    if (!x.mapped(xcb_window_t(window))) return false;
    shot = app.primaryScreen()->grabWindow(window).toImage();
    // The gate's splash can come first on a busy machine: wait for the sign-in page's emblem pane.
    return !shot.isNull() && shot.width() >= 800 && QColor(shot.pixel(400, 300)) != QColor(Qt::black) &&
           QColor(shot.pixel(100, 550)).lightness() < 120;
  }, kstest::kGuardMs)) << "the window never showed the sign-in page";
  EXPECT_EQ(shot.size(), QSize(800, 600));
  EXPECT_EQ(x.geometry(xcb_window_t(window)), QRect(400, 150, 800, 600));
  shot.save(QDir(kstest::galleryRoot()).filePath("kestrova-product-window.png"));  // for a look by eye
  // The light theme's page on a light desktop setting, with something drawn on it (the sign-in
  // page of a start without a session).
  int light = 0, dark = 0, all = 0;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4, ++all) {
      const int l = QColor(shot.pixel(x, y)).lightness();
      light += l > 200;
      dark += l < 120;
    }
  // The sign-in page: the form's light half and the dark emblem pane on the left two fifths.
  EXPECT_GT(light, all * 4 / 10);
  EXPECT_GT(dark, all * 3 / 10) << "no emblem pane";
  EXPECT_LT(QColor(shot.pixel(100, 550)).lightness(), 120);
  EXPECT_GT(QColor(shot.pixel(700, 550)).lightness(), 200);

  // A second start finds the first window and exits 0 without a console line or a window of its
  // own.
  std::unique_ptr<QProcess> second(start({}, home.path(), {}, true));
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(second->readAll()), QString());
  EXPECT_EQ(WId(find()), window);
  EXPECT_EQ(first->state(), QProcess::Running);

  std::unique_ptr<QProcess> cleanUp(start({"--clear-stale-proxy"}, home.path()));
  ASSERT_TRUE(cleanUp->waitForFinished(30000));
  EXPECT_EQ(cleanUp->exitCode(), 0);

  // Closing the window is the app's: with minimizeOnExit off the close exits through the app's
  // exit road, which ends the process cleanly. The window was moved first: the next start opens
  // it there.
  ASSERT_TRUE(x.mapped(xcb_window_t(window)));
  x.move(xcb_window_t(window), 120, 90);
  EXPECT_TRUE(waitFor([&] { return x.geometry(xcb_window_t(window)).topLeft() == QPoint(120, 90); }, kstest::kGuardMs));
  waitFor([] { return false; }, 1500);  // the capture (120 ms) and the settings save (600 ms) after it
  x.askToClose(xcb_window_t(window));
  ASSERT_TRUE(first->waitForFinished(30000)) << "the app kept running";
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
  // The lock went with it: a new start opens a window again.
  std::unique_ptr<QProcess> again(start({}, home.path()));
  ASSERT_TRUE(again->waitForStarted(10000));
  EXPECT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window after a clean exit";
  // The stored geometry: the new window opens where the old one was moved to.
  EXPECT_TRUE(waitFor([&] { return find() && x.mapped(xcb_window_t(WId(find()))); }, kstest::kGuardMs));
  if (find()) {
    EXPECT_EQ(x.geometry(xcb_window_t(WId(find()))), QRect(120, 90, 800, 600));
  }
  again->terminate();
  EXPECT_TRUE(again->waitForFinished(10000));
}

TEST(ProductWindowOnXvfb, EachDataFolderRunsItsOwnCopyAndASecondStartHandsOverToItsOwn) {
  const QString exe = QStandardPaths::findExecutable("Xvfb");
  if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  kstest::Xvfb server(exe);
  ASSERT_GE(server.display, 0) << "Xvfb did not report a display";
  qputenv("DISPLAY", server.displayName());
  QString why;
  const auto find = kstest::productWindowFinder(KS_PRODUCT_DIR, &why);
  ASSERT_NE(find, nullptr) << why.toStdString();
  auto windowOf = [&](const QString& home) {
    qputenv("KESTROVA_HOME", home.toLocal8Bit());
    return WId(find());
  };

  QTemporaryDir one, other;
  std::unique_ptr<QProcess> first(start({}, one.path()));
  ASSERT_TRUE(first->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return windowOf(one.path()) != 0; }, kstest::kGuardMs)) << "no window for the first folder";
  const WId firstWindow = windowOf(one.path());
  EXPECT_EQ(windowOf(other.path()), WId(0));  // the other folder has no copy yet

  // Another data folder: a copy of its own runs, with its own window.
  std::unique_ptr<QProcess> second(start({}, other.path()));
  ASSERT_TRUE(second->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return windowOf(other.path()) != 0; }, kstest::kGuardMs)) << "the second folder's copy did not run";
  EXPECT_FALSE(second->waitForFinished(500)) << "the second folder's copy exited";
  EXPECT_NE(windowOf(other.path()), firstWindow);
  EXPECT_EQ(windowOf(one.path()), firstWindow);

  // The same folder again, written another way: hands over and exits 0; both copies keep running.
  std::unique_ptr<QProcess> again(start({}, one.path() + "/./"));
  ASSERT_TRUE(again->waitForFinished(30000));
  EXPECT_EQ(again->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(again->exitCode(), 0);
  EXPECT_FALSE(first->waitForFinished(0));
  EXPECT_FALSE(second->waitForFinished(0));
  EXPECT_EQ(windowOf(one.path()), firstWindow);

  for (auto* p : {first.get(), second.get()}) {
    p->terminate();
    EXPECT_TRUE(p->waitForFinished(10000));
  }
  qunsetenv("KESTROVA_HOME");
}

// The product at two pixel ratios on a 1600 x 900 screen of the test's own, one data folder.
class ProductScalesOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    server = std::make_unique<kstest::Xvfb>(exe);
    ASSERT_GE(server->display, 0) << "Xvfb did not report a display";
    qputenv("DISPLAY", server->displayName());
    QString why;
    find = kstest::productWindowFinder(KS_PRODUCT_DIR, &why);
    ASSERT_NE(find, nullptr) << why.toStdString();
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    x = std::make_unique<XConnection>(server->displayName());
  }
  void TearDown() override { qunsetenv("KESTROVA_HOME"); }
  xcb_window_t shownWindow() {
    xcb_window_t w = 0;
    waitFor([&] { return (w = xcb_window_t(WId(find()))) != 0 && x->mapped(w); }, kstest::kGuardMs);
    return w;
  }
  // One start with more of the environment: `check` sees the shown window, which is then closed
  // after the captures and the settings save that follow a change (120 ms and 600 ms).
  void runOnce(const QMap<QString, QString>& env, const std::function<void(xcb_window_t)>& check) {
    std::unique_ptr<QProcess> p(start({}, home.path(), env));
    ASSERT_TRUE(p->waitForStarted(10000));
    const xcb_window_t window = shownWindow();
    ASSERT_NE(window, 0u) << "no window";
    check(window);
    waitFor([] { return false; }, 1500);
    x->askToClose(window);
    ASSERT_TRUE(p->waitForFinished(30000)) << "the app kept running";
  }
  // The whole screen through ImageMagick's import, kept in the gallery as `name`.
  QImage rootPicture(const QString& name) {
    const QString path = QDir(kstest::galleryRoot()).filePath(name);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(server->displayName()));
    p.setProcessEnvironment(env);
    p.start("import", {"-window", "root", path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QImage(path);
  }
  static std::string describe(QRect r) {
    return QStringLiteral("%1,%2 %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  }

  std::unique_ptr<kstest::Xvfb> server;
  kstest::FindWindowFn find = nullptr;
  QTemporaryDir home;
  std::unique_ptr<XConnection> x;
};

TEST_F(ProductScalesOnXvfb, AWindowStoredAtOneScaleKeepsItsSizeAndScalesItsPositionAtAnother) {
  // At pixel ratio 1 the window is placed at 100, 80 and sized 600 x 440, and the app stores it
  // with the ratio it was stored at.
  runOnce({}, [&](xcb_window_t window) {
    const uint32_t bounds[] = {100, 80, 600, 440};
    xcb_configure_window(x->c, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         bounds);
    xcb_flush(x->c);
    EXPECT_TRUE(waitFor([&] { return x->geometry(window).size() == QSize(600, 440); }, kstest::kGuardMs));
  });
  // At pixel ratio 2 the stored size is set as it is, and the position is scaled by the stored
  // ratio over the current one.
  runOnce({{"QT_SCALE_FACTOR", "2"}}, [&](xcb_window_t window) {
    EXPECT_TRUE(waitFor([&] { return x->geometry(window) == QRect(50, 40, 600, 440); }, kstest::kGuardMs))
        << "the window is " << describe(x->geometry(window));
  });
}

// A window moved at ratio 1 to 120, 92 at 800 x 600 opens at ratio 2 with the same size at half
// the position, its page drawn, and the next start at ratio 1 opens it where it was again.
TEST_F(ProductScalesOnXvfb, AtScaleTwoTheStoredSizeStaysAndTheWindowComesBackWhereItWasAtOne) {
  const QRect stored(120, 92, 800, 600);  // even: at ratio 2 a position is whole logical pixels
  runOnce({}, [&](xcb_window_t w) {
    EXPECT_TRUE(waitFor([&] { return x->geometry(w) == QRect(400, 150, 800, 600); }, kstest::kGuardMs))
        << "the window is " << describe(x->geometry(w));
    x->move(w, stored.x(), stored.y());
    EXPECT_TRUE(waitFor([&] { return x->geometry(w) == stored; }, kstest::kGuardMs)) << "the window is " << describe(x->geometry(w));
  });
  runOnce({{"QT_SCALE_FACTOR", "2"}}, [&](xcb_window_t w) {
    EXPECT_TRUE(waitFor([&] { return x->geometry(w) == QRect(60, 46, 800, 600); }, kstest::kGuardMs))
        << "the window is " << describe(x->geometry(w));
    // The page fills it: the sign-in form's light surface down to the bottom edge.
    QImage screen;
    EXPECT_TRUE(waitFor([&] {
      screen = rootPicture(QStringLiteral("kestrova-product-scale-2.png"));
      return !screen.isNull() && QColor(screen.pixel(60 + 400, 46 + 590)).lightness() > 200;
    }, kstest::kGuardMs)) << "the page does not fill the window at ratio 2";
  });
  runOnce({}, [&](xcb_window_t w) {
    EXPECT_TRUE(waitFor([&] { return x->geometry(w) == stored; }, kstest::kGuardMs)) << "the window is " << describe(x->geometry(w));
  });
}

// A private X server, the product library's finder and its window-event hook, and windows made
// as the runner makes them: the marking and finding of a second start without the product.
class WindowMarkOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    if (exe.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    server = std::make_unique<kstest::Xvfb>(exe);
    ASSERT_GE(server->display, 0) << "Xvfb did not report a display";
    QString why;
    find = kstest::productWindowFinder(KS_PRODUCT_DIR, &why);
    ASSERT_NE(find, nullptr) << why.toStdString();
    void* lib = dlopen(KS_PRODUCT_DIR "/libhostlink.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    message = reinterpret_cast<MessageFn>(dlsym(lib, "verdane_window_message"));
    ASSERT_NE(message, nullptr);
    x = std::make_unique<XConnection>(server->displayName());
    ASSERT_EQ(xcb_connection_has_error(x->c), 0);
    screen = xcb_setup_roots_iterator(xcb_get_setup(x->c)).data;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("DISPLAY", server->displayName());
  }
  // A window under `parent`; with `product` it carries the product's title and a window class.
  xcb_window_t window(xcb_window_t parent, bool product) {
    const xcb_window_t w = xcb_generate_id(x->c);
    xcb_create_window(x->c, XCB_COPY_FROM_PARENT, w, parent, 4, 24, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    if (product) {
      xcb_change_property(x->c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 8, "Kestrova");
      xcb_change_property(x->c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 18, "Kestrova\0Kestrova\0");
    }
    xcb_map_window(x->c, w);
    xcb_flush(x->c);
    return w;
  }
  // The window's event as the runner hands it to the library.
  void event(xcb_window_t w) {
    intptr_t result = 0;
    EXPECT_FALSE(message(reinterpret_cast<void*>(uintptr_t(w)), 0, 0, 0, &result));
  }
  uintptr_t found() { return reinterpret_cast<uintptr_t>(find()); }

  using MessageFn = bool (*)(void*, uint32_t, uintptr_t, intptr_t, intptr_t*);
  std::unique_ptr<kstest::Xvfb> server;
  kstest::FindWindowFn find = nullptr;
  MessageFn message = nullptr;
  std::unique_ptr<XConnection> x;
  xcb_screen_t* screen = nullptr;
  QTemporaryDir home;
};

// The window's first event marks it with the data folder for a second start's finder; an event
// met while the X server takes no connection leaves the mark to the next one.
TEST_F(WindowMarkOnXvfb, AWindowIsMarkedByTheFirstEventThatReachesTheServer) {
  const xcb_window_t w = window(screen->root, true);
  // No server answers on this display: the event cannot mark the window.
  qputenv("DISPLAY", QByteArray(":") + QByteArray::number(server->display + 4000));
  event(w);
  qputenv("DISPLAY", server->displayName());
  EXPECT_EQ(found(), 0u) << "marked without a server";
  // The next event reaches it.
  event(w);
  EXPECT_EQ(found(), uintptr_t(w)) << "the window was never marked";
}

// A window manager frames a window before it lists it, and may list a window already gone: the
// finder looks through the frames, and a listed window that is gone neither ends the process nor
// hides the one that is there.
TEST_F(WindowMarkOnXvfb, AMarkedWindowInAFrameIsFoundPastAListedWindowThatIsGone) {
  const xcb_window_t frame = window(screen->root, false);
  const xcb_window_t w = window(frame, true);
  // The manager's list holds only a window that no longer exists.
  const xcb_window_t gone = xcb_generate_id(x->c);
  xcb_change_property(x->c, XCB_PROP_MODE_REPLACE, screen->root, x->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &gone);
  xcb_flush(x->c);
  event(w);
  EXPECT_EQ(found(), uintptr_t(w)) << "the framed window was not found";
}
