#pragma once
// The real-window roads that read the stand-in core's state port: `CoreRoad` owns the product's
// process, its private home, its private session bus and the state port; it starts the product
// against the panel stand-in with the stored settings a road asks for, signs in on the sign-in
// page, waits for the applied subscription, and kills it at the end. Also the picture checks
// these roads share.
#include "tests/support/product_road.h"
#include "tests/support/session_bus.h"
#include "tests/support/sign_in_page.h"
#include "tests/support/wait_for.h"
#include "tests/tools/canned_server.h"

#include <QColor>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace kstest {

// One GET, waited for; an empty body when nothing answered.
inline QByteArray fetch(QNetworkAccessManager& net, const QUrl& url, int ms = 3000) {
  QNetworkRequest request(url);
  request.setTransferTimeout(ms);
  QNetworkReply* reply = net.get(request);
  waitFor([&] { return reply->isFinished(); }, ms + 1000);
  const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
  reply->deleteLater();
  return body;
}

// The fraction of pixels of `r` in `img` that `match` accepts.
template <class F>
double fraction(const QImage& img, const QRect& r, F match) {
  int n = 0, hit = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      ++n;
      if (match(QColor(img.pixel(x, y)))) ++hit;
    }
  return n ? double(hit) / n : 0;
}

// The error colour's red (a failure, a timed-out delay).
inline bool reddish(const QColor& c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 60; }

// Lets the product's window get on for `ms` while Qt's events run here.
inline void settle(int ms) {
  waitFor([] { return false; }, ms);
}

// Stored settings with the dashboard's three main cards (exit, subscription, outbound mode).
inline QJsonObject threeCardSettings() {
  return QJsonObject{{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"currentOutbound", "userSubscription", "outboundMode"}}}}};
}

// Text ink on the light pages.
inline bool darkInk(const QColor& c) { return c.lightness() < 120; }

// Places in the 800 x 600 window: the rail's profiles entry, the profiles page's add button and
// its menu's "File" entry.
const QPoint kProfilesEntry(24, 163);
const QPoint kProfilesAdd(757, 68);
const QPoint kProfilesAddFile(700, 70);

// A small file profile with one proxy and its group "Travel", written as `name` in `dir`; its path,
// empty when it could not be written.
inline QString writeTravelProfile(const QTemporaryDir& dir, const QString& name = QStringLiteral("Travel.yaml")) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write("mixed-port: 7890\nmode: rule\nproxies:\n"
          "  - {name: delta, type: ss, server: 127.0.0.1, port: 3, cipher: aes-128-gcm, password: standin}\n"
          "proxy-groups:\n  - {name: Travel, type: select, proxies: [delta, DIRECT]}\nrules:\n  - MATCH,Travel\n");
  return path;
}

class CoreRoad : public ProductRoad {
 protected:
  // The X server, the finder and the panel (see `openRoad`), the session bus, a free state port
  // and the gallery.
  void openCoreRoad(const char* appName, const QString& gallery) {
    galleryFolder = gallery;
    openRoad(appName);
    if (HasFatalFailure() || IsSkipped()) return;
    bus = std::make_unique<SessionBus>();
    ASSERT_FALSE(bus->address().isEmpty()) << "no session bus: " << bus->skipReason().toStdString();
    statePort = freePort();
    net.setProxy(QNetworkProxy::NoProxy);
  }
  void TearDown() override { stopProduct(); }
  void stopProduct() {
    if (!product) return;
    product->kill();
    product->waitForFinished(10000);
    product.reset();
  }

  // The environment of the product (and of what it starts): the panel, the session bus and the
  // state port. A road adds its own.
  virtual QProcessEnvironment environment() {
    QProcessEnvironment env = roadEnvironment(home, *panel);
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
    env.insert("KESTROVA_STANDIN_STATE_PORT", QString::number(statePort));
    return env;
  }

  // Stores `config` as the app's settings, starts the product, waits until its window shows,
  // signs in on the sign-in page (a stored session opens the shell by itself) and waits until the
  // core has the subscription's groups, then lets the page settle for `settleMs`.
  void startProduct(const QJsonObject& config, int settleMs = 2500) {
    startAndSignIn(config);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return !state().isEmpty(); }, kstest::kGuardMs)) << "the core never answered on its state port";
    ASSERT_TRUE(waitFor([&] { return state()["groups"].toObject().contains("Proxy"); }, kstest::kGuardMs)) << "no subscription applied";
    settle(settleMs);
  }

  // Stores `config` as the app's settings, starts the product, waits until its window shows and
  // signs in on the sign-in page (a stored session opens the shell by itself).
  void startAndSignIn(const QJsonObject& config) {
    storeSettings(home.path(), config);
    ASSERT_TRUE(QFileInfo::exists(home.filePath("shared_preferences.json")));
    const QProcessEnvironment env = environment();
    reader = std::make_unique<ScreenReader>(env.value("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(reader->error().isEmpty()) << "no screen reader: " << reader->error().toStdString();
    product = std::make_unique<QProcess>();
    product->setProcessEnvironment(env);
    product->setProcessChannelMode(keepOutput ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    // Line-buffered, so that its log lines survive the kill at the end.
    product->start("stdbuf", {"-oL", "-eL", QStringLiteral(KS_PRODUCT_DIR "/Kestrova")});
    ASSERT_TRUE(product->waitForStarted(10000));
    // The id seen is kept: a second look could fall while a window manager frames the window.
    void* found = nullptr;
    ASSERT_TRUE(waitFor([&] { return (found = find()) != nullptr; }, kstest::kGuardMs)) << "no window\n" << stallReport(product->processId());
    window = WId(found);
    const QString signIn = signInOnPage(*reader);
    ASSERT_TRUE(signIn.isEmpty()) << signIn.toStdString();
  }

  QJsonObject state() {
    return QJsonDocument::fromJson(fetch(net, QUrl(QStringLiteral("http://127.0.0.1:%1/state").arg(statePort)), 1000)).object();
  }
  // The core's pick in `group`.
  QString pick(const char* group) { return state()["groups"].toObject()[group].toString(); }
  // The group names the core was given last.
  QStringList coreGroups() { return state()["groups"].toObject().keys(); }

  // The platform's file dialog whose title matches `title` as a hand answers it: the path typed into
  // its file name, a picture `shotName` of the screen, then confirmed. False when no dialog came.
  bool answerFileDialog(const QString& title, const QString& path, const QString& shotName) {
    QString dialog;
    const bool shown = waitFor(
        [&] {
          QProcess p;
          p.start(QStringLiteral("xdotool"), {"search", "--name", title});
          p.waitForFinished(5000);
          dialog = QString::fromUtf8(p.readAllStandardOutput().trimmed().split('\n').value(0));
          return !dialog.isEmpty();
        },
        kstest::kGuardMs);
    if (!shown) return false;
    settle(600);
    xdo({"windowfocus", "--sync", dialog});
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "15", path});
    settle(400);
    screenShot(shotName);
    xdo({"key", "Return"});
    settle(1500);
    return true;
  }

  // The Travel profile written into `files` and added through the profiles page's "File" entry and
  // the platform's open dialog (pictured as `shotName`). False when no dialog came.
  bool addTravelProfileFromFile(const QTemporaryDir& files, const QString& shotName) {
    const QString travel = writeTravelProfile(files);
    if (travel.isEmpty()) return false;
    press(kProfilesEntry, 1500);
    press(kProfilesAdd, 1000);
    press(kProfilesAddFile, 1200);
    return answerFileDialog(QStringLiteral("^Open$"), travel, shotName);
  }

  // A press and release like a hand at a place of the 800 x 600 window (at (400, 150) on the screen).
  void press(QPoint p, int settleMs = 500) {
    xdo({"mousemove", QString::number(400 + p.x()), QString::number(150 + p.y())});
    xdo({"mousedown", "1"});
    QThread::msleep(120);
    xdo({"mouseup", "1"});
    settle(settleMs);
  }

  // The advanced configuration page: the rail's account entry, the settings row at the end of the
  // account page (scrolled there with the wheel), then the tools page's "Advanced configuration".
  void openAdvancedConfig() {
    press(QPoint(24, 302), 1200);
    xdo({"mousemove", QString::number(400 + 420), QString::number(150 + 400)});
    for (int i = 0; i < 15; ++i) xdo({"click", "5"});
    settle(800);
    press(QPoint(420, 470), 1500);
    press(QPoint(420, 417), 1500);
  }

  // A secondary click like a hand's at a place of the window (a card's or a row's menu).
  void menuAt(QPoint p, int settleMs = 800) {
    xdo({"mousemove", QString::number(400 + p.x()), QString::number(150 + p.y())});
    xdo({"click", "3"});
    settle(settleMs);
  }

  // Starts the proxy with the dashboard's toggle at `toggle` and waits for the core's listener.
  void startProxyAt(QPoint toggle, int settleMs = 1000) {
    press(toggle);
    ASSERT_TRUE(waitFor([&] { return state()["listening"].toBool(); }, kstest::kGuardMs)) << "the toggle did not start the core's listener";
    settle(settleMs);
  }

  // What the product wrote so far when a road started it with its output kept (the banners it logs).
  QByteArray output() {
    if (product) kept += product->readAll();
    return kept;
  }

  QNetworkAccessManager net;
  // Set before the start: the product's output is kept for `output()` instead of passed on.
  bool keepOutput = false;
  QByteArray kept;
  quint16 statePort = 0;
  QTemporaryDir home;
  std::unique_ptr<SessionBus> bus;
  std::unique_ptr<ScreenReader> reader;
  std::unique_ptr<QProcess> product;
};

}  // namespace kstest
