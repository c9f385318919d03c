#pragma once
// What the product's real-window roads share: a private X server with this process's Qt on it,
// the product's window finder and the panel stand-in (`ProductRoad` owns all three), the product
// started against the stand-in with a private home, xdotool input and gallery pictures.
#include "tests/support/wait_for.h"
#include "tests/support/window_finder.h"
#include "tests/support/xvfb.h"
#include "tests/support/xvfb_gui.h"
#include "tests/support/xdo.h"
#include "tests/support/session_bus.h"
#include "tests/support/sign_in_page.h"
#include "tests/support/stall_report.h"
#include "tests/support/stored_settings.h"
#include "tests/tools/panel_standin/standin_process.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include "tests/support/gallery.h"
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace kstest {

// A picture's path in the gallery (KS_GALLERY_DIR, else `fallback` under the temporary folder).
inline QString galleryPath(const QString& name, const QString& fallback = QStringLiteral("kestrova-gallery")) {
  return galleryRoot(fallback) + "/" + name + ".png";
}

// The product's environment with `home` as its home, against the stand-in (V2Board-style). The
// secure store needs the configuration cipher's settings, as the run command writes them.
inline QProcessEnvironment roadEnvironment(const QTemporaryDir& home, const PanelStandin& panel) {
  QFile cipher(home.filePath("cipher.json"));
  cipher.open(QIODevice::WriteOnly);
  cipher.write(R"({"piece1":"00112233445566778899","piece2":"99887766554433221100","piece3":"aabbccddeeff001122334455","diskLabel":"kestrovadsk","xorLabel":"kestrovaxr"})");
  cipher.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("KESTROVA_HOME", home.path());
  qputenv("KESTROVA_HOME", home.path().toLocal8Bit());  // the finder looks for this folder's window
  env.insert("KESTROVA_REMOTE_CONFIG_SOURCES", panel.httpOrigin() + "/oss/config.json");
  env.insert("KESTROVA_PANEL_HOST", panel.httpsOrigin() + "/api/v1");
  env.insert("KESTROVA_TRUSTED_ROOTS", panel.caPath());
  // The system proxy is the road's own: a product beside the tests keeps the machine's.
  env.insert("KESTROVA_SYSTEM_PROXY_FILE", home.filePath("system_proxy.state"));
  return env;
}

// The product on the X server, signed out, against the stand-in, on a private session bus with a
// screen reader on it; killed at the end. With `keepOutput` its output is kept for `output()` (the
// banners it logs) instead of forwarded.
struct RoadProduct {
  QTemporaryDir home;
  SessionBus bus;
  ScreenReader reader{bus.address()};
  QProcess process;
  explicit RoadProduct(const PanelStandin& panel, bool keepOutput = false) {
    QProcessEnvironment env = roadEnvironment(home, panel);
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    storeSettings(home.path(), {});
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(keepOutput ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    process.start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), {});
  }
  // What the product wrote so far (with `keepOutput`).
  QByteArray output() {
    kept += process.readAll();
    return kept;
  }
  QByteArray kept;
  ~RoadProduct() {
    process.kill();
    process.waitForFinished(10000);
  }
};

// Whether a thread of process `pid` is running, waiting for a processor or for the disk: a
// process the machine has stopped for a while draws nothing and is not at rest for that.
inline bool busy(qint64 pid) {
  if (pid <= 0) return false;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(tasks + "/" + task + "/stat");
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    const qsizetype end = stat.lastIndexOf(')');  // the name in brackets may hold blanks
    if (end >= 0 && end + 2 < stat.size() && (stat[end + 2] == 'R' || stat[end + 2] == 'D')) return true;
  }
  return false;
}

// The process that owns `window` (its _NET_WM_PID), 0 when it does not say. Asked each time: two
// servers, one after the other in one test program, give out the same window ids.
inline qint64 windowOwner(WId window) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {"getwindowpid", QString::number(window)});
  p.waitForFinished(10000);
  return p.readAllStandardOutput().trimmed().toLongLong();
}

// Waits until the window's picture has stayed the same for 1.5 s while the window's process and
// the X server were idle (at most `ms`). A picture that is only still because the machine has
// stopped the product (a loaded machine, a sanitizer build) is not a window at rest.
inline void atRest(WId window, int ms = 20000) {
  auto grab = [&] { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); };
  const qint64 owner = windowOwner(window), server = Xvfb::last();
  QImage last = grab();
  QElapsedTimer t, still;
  t.start();
  still.start();
  while (t.elapsed() < ms && still.elapsed() < 1500) {
    waitFor([] { return false; }, 100);
    // Read before the grab: the grab itself wakes the server.
    const bool working = busy(owner) || busy(server);
    QImage now = grab();
    if (working || now != last) {
      still.restart();
      last = std::move(now);
    }
  }
}

// Whether the two pictures differ in `r` (more than a few stray pixels).
inline bool differ(const QImage& a, const QImage& b, const QRect& r) {
  int changed = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
  return changed > 20;
}

// The requests the stand-in saw on a path (method and path prefix).
inline int seen(const PanelStandin& panel, const QString& method, const QString& path) {
  int n = 0;
  for (const auto& v : panel.log()) {
    const QJsonObject o = v.toObject();
    if (o["method"].toString() == method && o["path"].toString().startsWith(path)) ++n;
  }
  return n;
}

// Skips without Xvfb or xdotool; `openRoad` fails the set-up when a part does not start.
class ProductRoad : public ::testing::Test {
 protected:
  void openRoad(const char* appName) {
    const QString exe = QStandardPaths::findExecutable("Xvfb");
    if (exe.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "Xvfb or xdotool missing";
    server = std::make_unique<Xvfb>(exe);
    ASSERT_GE(server->display, 0);
    app = guiAppOn(*server, appName);
    QString why;
    find = productWindowFinder(KS_PRODUCT_DIR, &why);
    ASSERT_NE(find, nullptr) << why.toStdString();
    panel = std::make_unique<PanelStandin>(QStringLiteral(KS_PANEL_STANDIN_PATH));
    ASSERT_TRUE(panel->ok());
  }
  // Waits for `product`'s window, signs in on its sign-in page as the stand-in's user and waits
  // for the subscription.
  void signInAs(RoadProduct& product) {
    ASSERT_TRUE(product.process.waitForStarted(10000));
    // The id seen is kept: a second look could fall while a window manager frames the window.
    void* found = nullptr;
    ASSERT_TRUE(waitFor([&] { return (found = find()) != nullptr; }, kstest::kGuardMs)) << "no window\n" << stallReport(product.process.processId());
    window = WId(found);
    ASSERT_TRUE(product.reader.error().isEmpty()) << "no screen reader: " << product.reader.error().toStdString();
    const QString signIn = signInOnPage(product.reader);
    ASSERT_TRUE(signIn.isEmpty()) << signIn.toStdString();
    ASSERT_TRUE(seen(*panel, "POST", "/api/v1/passport/auth/login") > 0) << "no sign-in";
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > 0; }, kstest::kGuardMs));
    waitFor([] { return false; }, 2000);
  }
  // The product's window as it stands, also saved to the gallery.
  QImage shot(const QString& name) {
    QImage img = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    img.save(galleryPath(name, galleryFolder));
    return img;
  }
  // The whole screen as X holds it (ImageMagick's import: native child windows such as the web
  // view's included), saved to the gallery; empty on failure.
  QString screenShot(const QString& name) {
    const QString path = galleryPath(name, galleryFolder);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(server->displayName()));
    p.setProcessEnvironment(env);
    p.start("import", {"-window", "root", path});
    return p.waitForFinished(20000) && p.exitCode() == 0 ? path : QString();
  }
  std::unique_ptr<Xvfb> server;
  std::unique_ptr<QGuiApplication> app;
  FindWindowFn find = nullptr;
  std::unique_ptr<PanelStandin> panel;
  WId window = 0;
  QString galleryFolder = QStringLiteral("kestrova-gallery");
};

}  // namespace kstest
