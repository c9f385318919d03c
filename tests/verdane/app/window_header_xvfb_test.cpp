// The product's window under a real window manager (openbox on a private Xvfb): the app hides the
// system title bar and draws its own header, whose buttons maximise, restore and close the window;
// a start-up that fails shows the failure window at 680 x 580, centred, with the system title bar,
// and closing it ends the process with exit code 0; with a tray on the desktop a closed window hides
// in it, and a second start on the same data folder brings it back.
#include "tests/support/gallery.h"
#include "tests/support/window_finder.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_gui.h"
#include "tests/support/cipher_home.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace {

using kstest::waitFor;
using FindFn = void* (*)();

QString run(const QByteArray& display, const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromLatin1(display));
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The window manager's frame around a client: left, right, top, bottom; none before it is managed.
std::optional<QList<int>> frameExtents(const QByteArray& display, WId window) {
  const QString out = run(display, "xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
  const auto m = QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))").match(out);
  if (!m.hasMatch()) return std::nullopt;
  return QList<int>{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

// The client's rectangle on the screen, as the X server has it.
QRect geometryOf(const QByteArray& display, WId window) {
  const QString out = run(display, "xwininfo", {"-id", QString::number(window)});
  auto field = [&](const char* name) {
    const auto m = QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(name)).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// A notification area as a panel has one: it owns the screen's tray selection and records the dock
// requests of tray icons (it embeds nothing).
struct TrayArea {
  explicit TrayArea(const QByteArray& display) : c(xcb_connect(display.constData(), nullptr)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
    opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    xcb_flush(c);
  }
  ~TrayArea() { xcb_disconnect(c); }
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
  }
  // True once an icon asked to be docked.
  bool docked() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(e)->type == opcode)
        dockRequests++;
      free(e);
    }
    return dockRequests > 0;
  }
  xcb_connection_t* c;
  xcb_window_t owner = 0;
  xcb_atom_t opcode = 0;
  int dockRequests = 0;
};

bool viewable(const QByteArray& display, WId window) {
  return run(display, "xwininfo", {"-id", QString::number(window)}).contains("IsViewable");
}
// The window the manager has made active (the root's _NET_ACTIVE_WINDOW).
WId activeWindow(const QByteArray& display) {
  const auto m = QRegularExpression(R"(window id # (0x[0-9a-f]+))").match(run(display, "xprop", {"-root", "_NET_ACTIVE_WINDOW"}));
  return m.hasMatch() ? WId(m.captured(1).toULongLong(nullptr, 16)) : WId(0);
}
bool inClientList(const QByteArray& display, WId window) {
  const QString list = run(display, "xprop", {"-root", "_NET_CLIENT_LIST"});
  return list.contains(QStringLiteral("0x%1").arg(window, 0, 16));
}

class ProductWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) return;
    server = new kstest::Xvfb(xvfb);
    if (server->display < 0) return;
    wm = new QProcess();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(server->displayName()));
    wm->setProcessEnvironment(env);
    wm->start(openbox, {"--sm-disable"});
    // A start-up wait for the manager to own the screen.
    waitFor([] { return run(server->displayName(), "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); },
            kstest::kGuardMs);
    gui = kstest::guiAppOn(*server, "product-window-test").release();
  }
  static void TearDownTestSuite() {
    delete gui;
    gui = nullptr;
    if (wm) {
      wm->kill();
      wm->waitForFinished(5000);
    }
    delete wm;
    wm = nullptr;
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!server || !gui) GTEST_SKIP() << "Xvfb, openbox and xdotool drive these tests";
    QString why;
    find = kstest::productWindowFinder(KS_PRODUCT_DIR, &why);
    ASSERT_NE(find, nullptr) << why.toStdString();
    ASSERT_TRUE(home.isValid());
    data = QDir(home.path()).filePath("data");
    ASSERT_NO_FATAL_FAILURE(kstest::writeFreshCipherSecrets(home.path()));
  }
  void TearDown() override {
    if (app && app->state() != QProcess::NotRunning) {
      app->kill();
      app->waitForFinished(10000);
    }
  }

  void start() {
    app = launch();
    ASSERT_TRUE(app->waitForStarted(10000));
  }
  std::unique_ptr<QProcess> launch() {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromLatin1(server->displayName()));
    env.insert("KESTROVA_HOME", data);
    qputenv("KESTROVA_HOME", data.toLocal8Bit());  // the finder looks for this folder's window
    env.insert("KESTROVA_NO_PANEL", "1");
    env.insert("KESTROVA_CIPHER_SETTINGS", QDir(home.path()).filePath("cipher.json"));
    env.insert("KESTROVA_SYSTEM_PROXY_FILE", QDir(home.path()).filePath("system_proxy.state"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), {});
    return p;
  }
  // The shown window, once the window manager maps it and the app has drawn into it.
  WId shownWindow() {
    WId window = 0;
    waitFor([&] {
      window = WId(find());
      if (!window) return false;
      const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
      return !shot.isNull() && shot.width() > 300 && QColor(shot.pixel(shot.width() / 2, shot.height() / 2)) != QColor(Qt::black);
    }, kstest::kGuardMs);
    return window;
  }
  QImage shot(WId window) { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }
  void click(WId window, QPoint at) {
    run(server->displayName(), "xdotool",
        {"mousemove", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }
  QString output() {
    out += QString::fromUtf8(app->readAll());
    return out;
  }

  static inline kstest::Xvfb* server = nullptr;
  static inline QProcess* wm = nullptr;
  static inline QGuiApplication* gui = nullptr;
  FindFn find = nullptr;
  QTemporaryDir home;
  QString data;
  std::unique_ptr<QProcess> app;
  QString out;
};

}  // namespace

TEST_F(ProductWindow, TheHeaderReplacesTheTitleBarAndItsButtonsMaximiseRestoreAndClose) {
  start();
  const WId window = shownWindow();
  ASSERT_NE(window, WId(0)) << output().toStdString();
  // No system title bar: the manager draws no frame around the window.
  ASSERT_TRUE(waitFor([&] { return frameExtents(server->displayName(), window).has_value(); }, kstest::kGuardMs));
  EXPECT_EQ(frameExtents(server->displayName(), window), (QList<int>{0, 0, 0, 0}));
  const QRect normal = geometryOf(server->displayName(), window);
  EXPECT_LT(normal.width(), 1600);

  // The header: a 32-pixel bar whose right end holds four 46-pixel buttons; the close button
  // (the last) turns red under the pointer.
  run(server->displayName(), "xdotool",
      {"mousemove", "--window", QString::number(window), QString::number(normal.width() - 23), "16"});
  QImage picture;
  ASSERT_TRUE(waitFor([&] {
    picture = shot(window);
    const QColor c(picture.pixel(picture.width() - 6, 4));
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
  }, kstest::kGuardMs)) << "the close button is not red under the pointer";
  picture.save(QDir(kstest::galleryRoot()).filePath("kestrova-window-header.png"));  // for a look by eye
  const QColor bar(picture.pixel(40, 16)), page(picture.pixel(40, 60));
  EXPECT_NE(bar, QColor(Qt::black));
  // The buttons left of close keep the bar's colour.
  const QColor minimize(picture.pixel(picture.width() - 46 * 3 + 4, 4));
  EXPECT_LT(std::abs(minimize.lightness() - bar.lightness()), 30);

  // Maximise (the third button), then restore through the same button.
  click(window, QPoint(normal.width() - 46 - 23, 16));
  ASSERT_TRUE(waitFor([&] { return geometryOf(server->displayName(), window).width() == 1600; }, kstest::kGuardMs))
      << "not maximised: " << geometryOf(server->displayName(), window).width();
  // The button asks the window's state when pressed, so it restores now.
  click(window, QPoint(1600 - 46 - 23, 16));
  ASSERT_TRUE(waitFor([&] { return geometryOf(server->displayName(), window).width() == normal.width(); }, kstest::kGuardMs))
      << "not restored: " << geometryOf(server->displayName(), window).width();

  // Close: with minimise-on-exit (the default) the window hides, tray or not, and the app
  // keeps running: a second start brings it back.
  click(window, QPoint(normal.width() - 23, 16));
  ASSERT_TRUE(waitFor([&] { return !inClientList(server->displayName(), window); }, kstest::kGuardMs)) << "the window is still shown";
  EXPECT_EQ(app->state(), QProcess::Running) << output().toStdString();
  app->terminate();
  ASSERT_TRUE(app->waitForFinished(20000)) << output().toStdString();
}

TEST_F(ProductWindow, AFailedStartShowsTheFailureWindowCentredAt680By580WithATitleBar) {
  ASSERT_TRUE(QDir().mkpath(QDir(data).filePath("database.sqlite")));  // a folder where the file goes
  start();
  const WId window = shownWindow();
  ASSERT_NE(window, WId(0)) << output().toStdString();
  ASSERT_TRUE(waitFor([&] { return output().contains("Startup failed: "); }, kstest::kGuardMs)) << output().toStdString();
  ASSERT_TRUE(waitFor([&] { return geometryOf(server->displayName(), window).size() == QSize(680, 580); }, kstest::kGuardMs))
      << geometryOf(server->displayName(), window).width() << "x" << geometryOf(server->displayName(), window).height();
  const auto frame = frameExtents(server->displayName(), window);
  ASSERT_TRUE(frame.has_value());
  EXPECT_GT(frame->at(2), 0) << "the system title bar is back";
  // Centred on the 1600 x 900 screen, give or take the frame.
  const QRect g = geometryOf(server->displayName(), window);
  EXPECT_NEAR(g.center().x(), 800, 40);
  EXPECT_NEAR(g.center().y(), 450, 40);
  shot(window).save(QDir(kstest::galleryRoot()).filePath("kestrova-failure-window.png"));  // for a look by eye

  // The window manager's close (Alt+F4 on the focused window) ends the process with code 0.
  run(server->displayName(), "xdotool", {"windowactivate", "--sync", QString::number(window)});
  run(server->displayName(), "xdotool", {"key", "--clearmodifiers", "alt+F4"});
  ASSERT_TRUE(app->waitForFinished(20000)) << output().toStdString();
  EXPECT_EQ(app->exitCode(), 0);
}

TEST_F(ProductWindow, ASecondStartBringsBackTheWindowHiddenInTheTrayAndFocusesIt) {
  TrayArea tray(server->displayName());
  start();
  const WId window = shownWindow();
  ASSERT_NE(window, WId(0)) << output().toStdString();
  ASSERT_TRUE(waitFor([&] { return tray.docked(); }, kstest::kGuardMs)) << "no tray icon: " << output().toStdString();
  const QRect normal = geometryOf(server->displayName(), window);

  // The header's close hides the window in the tray: unmapped, out of the manager's list.
  click(window, QPoint(normal.width() - 23, 16));
  ASSERT_TRUE(waitFor([&] { return !viewable(server->displayName(), window); }, kstest::kGuardMs)) << output().toStdString();
  EXPECT_TRUE(waitFor([&] { return !inClientList(server->displayName(), window); }, kstest::kGuardMs));
  EXPECT_EQ(app->state(), QProcess::Running);

  // A second start on the same folder hands over and exits 0; the first copy shows its window
  // again and the manager gives it the focus.
  std::unique_ptr<QProcess> second = launch();
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(waitFor([&] { return viewable(server->displayName(), window); }, kstest::kGuardMs)) << "the window stayed hidden";
  EXPECT_TRUE(waitFor([&] { return activeWindow(server->displayName()) == window; }, kstest::kGuardMs))
      << "active: " << activeWindow(server->displayName());
  EXPECT_EQ(WId(find()), window);
  EXPECT_EQ(app->state(), QProcess::Running);
}
