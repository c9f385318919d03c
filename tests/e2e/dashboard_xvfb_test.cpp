// The dashboard's road in the product's real window on a private X server, with the stand-in core
// and panel as processes: the exit address shows what the IP sources report, before and after
// the start toggle starts the proxy (chip, caption, run time); traffic
// through the mixed port moves the speed pill, every second of a fast server's answer read slowly; the mode bar changes the core's mode; the proxy
// selector opens the proxies page, whose pick changes the core's selection and the selector's
// text; the service card shows what the stand-in's probes found; the toggle stops it. TUN on
// installs the helper (this process is the administrator) and restarts the core through it. On
// entry the panel's newest notice for this client opens once; closing it marks it read. The core's
// state is read from its state port, the screen from pictures of the window (kept in the
// gallery). Clicks press and release like a hand.
#include "tests/support/core_road.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <unistd.h>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>

namespace {

using kstest::differ;
using kstest::fetch;
using kstest::fraction;
using kstest::reddish;
using kstest::waitFor;

// The exit address every IP source reports, and its country.
constexpr char kExitIp[] = "203.0.113.7";

// The probes' far end, on a thread of its own so that it answers while the test waits for a
// click: "/services/<id>" answers each service as available from one region, "/ip/<source>" each
// IP source in the reply shape that source has; the first part of every path is counted.
class ProbeSite : public QThread {
 public:
  // The content type and body of the answer to `path`; no body: nothing is there.
  static std::pair<QByteArray, QByteArray> answerOf(const QString& path) {
    const QByteArray ip(kExitIp), json("application/json");
    if (path.startsWith("/services/")) return {json, R"({"status":"available","region":"JP","ip":")" + ip + R"("})"};
    static const QHash<QString, QByteArray> sources{
        {"/ip/www.cloudflare.com/cdn-cgi/trace", "fl=1f1\nh=www.cloudflare.com\nip=" + ip + "\nloc=JP\nwarp=off\n"},
        {"/ip/api.ip.sb/geoip", R"({"ip":")" + ip + R"(","country_code":"JP"})"},
        {"/ip/ipinfo.io/json", R"({"ip":")" + ip + R"(","country":"JP"})"},
        {"/ip/ipapi.co/json", R"({"ip":")" + ip + R"(","country_code":"JP"})"},
        {"/ip/ipwho.is/", R"({"ip":")" + ip + R"(","success":true,"country_code":"JP"})"},
        {"/ip/api.country.is", R"({"ip":")" + ip + R"(","country":"JP"})"},
        {"/ip/api.ipapi.is", R"({"ip":")" + ip + R"(","location":{"country_code":"JP"}})"},
        {"/ip/api.myip.com", R"({"ip":")" + ip + R"(","cc":"JP"})"},
    };
    return {path.contains("cloudflare") ? QByteArray("text/plain") : json, sources.value(path)};
  }
  ProbeSite() {
    start();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return port_ != 0; });
  }
  ~ProbeSite() override {
    quit();
    wait();
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  int hits(const QString& part) const {
    std::lock_guard lock(mutex_);
    return hits_.value(part);
  }

 protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this, &server] {
      QTcpSocket* s = server.nextPendingConnection();
      auto buf = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
        *buf += s->readAll();
        if (!buf->contains("\r\n\r\n")) return;
        const QString path = QString::fromLatin1(buf->split(' ').value(1));
        {
          std::lock_guard lock(mutex_);
          ++hits_[path.section('/', 1, 1)];
        }
        const auto [type, body] = answerOf(path);
        const QByteArray status = body.isEmpty() ? "404 Not Found" : "200 OK";
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    });
    {
      std::lock_guard lock(mutex_);
      port_ = server.serverPort();
    }
    ready_.notify_all();
    exec();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  quint16 port_ = 0;
  QHash<QString, int> hits_;
};

bool greenish(const QColor& c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 10; }
// Text on the light page (not a placeholder's pale bar).
bool inked(const QColor& c) { return c.lightness() < 120; }
// Places in the 800 x 600 window (it sits at (400, 150) on the screen) in the wide layout with the
// stored card list below, for a page whose start toggle is centred at (343, 151); `at()` moves
// them by where the toggle is found (a caption bar above the page moves it down).
const QPoint kToggle(343, 151);
const QRect kChip(155, 104, 80, 18);
const QRect kCaption(290, 195, 110, 40);
const QRect kRunTime(80, 220, 110, 20);
const QRect kExitText(136, 138, 150, 26);
const QRect kPill(300, 14, 200, 36);
const QPoint kSmart(345, 299);
const QPoint kGlobal(624, 299);
const QRect kGlobalSegment(560, 285, 120, 28);
const QPoint kSelector(600, 213);
const QRect kSelectorText(490, 215, 200, 20);
const QPoint kPickerFirstTab(104, 100);  // the first group's tab on the proxies page
const QPoint kPickerSecond(424, 178);  // the second card of that group
const QPoint kPickerBack(79, 31);
const QRect kServiceTiles(84, 458, 672, 86);
const QPoint kBesideNotice(720, 560);  // over the barrier, beside the dialog
const QPoint kTunSwitch(737, 367);
const QRect kTunTrack(716, 356, 44, 22);

// The SHA-256 of a file in lower-case hex.
QString sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return QString::fromLatin1(h.result().toHex());
}
// The program that process `pid` runs.
QString exeOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

// The theme's primary on a light page: a saturated blue or violet.
bool primaryish(const QColor& c) { return c.blue() > c.green() + 40 && c.blue() > c.red() + 40 && c.lightness() < 170; }

// How far down the page sits: the start toggle's centre, found by its primary colour in the
// band above the mode bar, against where it is expected.
int pageOffsetOf(const QImage& img) {
  for (int y = 0; y + 76 < img.height(); ++y) {
    int hits = 0;
    for (int x = 320; x <= 366; ++x) hits += primaryish(QColor(img.pixel(x, y))) ? 1 : 0;
    if (hits >= 10) return y + 38 - kToggle.y();  // the toggle's top edge, 38 above its centre
  }
  return 0;
}

class DashboardOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("dashboard-xvfb-test", QStringLiteral("kestrova-gallery/dashboard-e2e")); }
  void TearDown() override {
    stopProduct();
    if (withHelper) {
      // Stops the service the product installed, and with it the core it started.
      QProcess uninstall;
      uninstall.setProcessEnvironment(environment());
      uninstall.start(QStringLiteral(KS_PRODUCT_DIR "/KestrovaHelperService"), {"uninstall"});
      uninstall.waitForFinished(20000);
    }
  }

  // Besides the base's: the probes and, with the helper, its stand-ins.
  QProcessEnvironment environment() override {
    QProcessEnvironment env = CoreRoad::environment();
    env.insert("KESTROVA_STANDIN_PROBE_BASE", probes.base());
    if (withHelper) {
      // The service manager and registry stand-ins in a folder of this test; the helper inherits
      // this environment from its installation, so it approves this build's core and program.
      QDir().mkpath(helperBase.filePath("scm"));
      env.insert("KESTROVA_SCM_ROOT", helperBase.filePath("scm"));
      env.insert("KESTROVA_REGISTRY_ROOT", helperBase.filePath("registry"));
      env.insert("XDG_RUNTIME_DIR", helperBase.path());
      env.insert("KESTROVA_CORE_SHA256", sha256Of(KS_PRODUCT_DIR "/KestrovaCore"));
      env.insert("KESTROVA_APP_SHA256", sha256Of(KS_PRODUCT_DIR "/Kestrova"));
    }
    return env;
  }

  // The stored card list: the default cards and the service card.
  void startProduct() {
    const QJsonObject config{{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"currentOutbound", "userSubscription",
                                                                                            "outboundMode", "networkTakeover",
                                                                                            "serviceStatus"}}}}};
    CoreRoad::startProduct(config, 1500);
    if (HasFatalFailure()) return;
    if (withNotice) closeEntryNotice();
    else waitFor([] { return false; }, 1000);
    dy = pageOffsetOf(QGuiApplication::primaryScreen()->grabWindow(window).toImage());
  }

  // The panel's newest notice opens over the dimmed page on entry; a tap beside it closes it,
  // which marks it read today for the account.
  void closeEntryNotice() {
    QImage dialog;
    ASSERT_TRUE(waitFor([&] {
      dialog = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
      return dimmed(dialog);
    }, kstest::kGuardMs)) << "no notice over the page on entry";
    waitFor([] { return false; }, 600);  // its entrance ends
    shot("dashboard_e2e_notice");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_TRUE(noticeReadOn().isEmpty()) << "marked read before it closed";
    click(kBesideNotice);
    EXPECT_TRUE(waitFor([&] { return noticeReadOn() == today; }, kstest::kGuardMs))
        << "closing the notice did not mark it read today";
    EXPECT_TRUE(waitFor([&] { return !dimmed(QGuiApplication::primaryScreen()->grabWindow(window).toImage()); }, kstest::kGuardMs))
        << "the notice did not close";
    waitFor([] { return false; }, 600);
  }
  // The page under a dialog's barrier: its lower right corner, light without one, is dark.
  static bool dimmed(const QImage& img) {
    return fraction(img, QRect(690, 560, 100, 30), [](const QColor& c) { return c.lightness() < 225; }) > 0.9;
  }
  // The day the notice pop-up was stored as read: under the account's e-mail when the page knew
  // it at entry, else without one.
  QString noticeReadOn() {
    QFile f(home.filePath("shared_preferences.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonObject prefs = QJsonDocument::fromJson(f.readAll()).object();
    for (const char* key : {"kestrov.notice_popup_last_read_date_user@example.com", "kestrov.notice_popup_last_read_date"})
      if (prefs.contains(key)) return prefs.value(key).toString();
    return {};
  }

  QPoint at(QPoint p) const { return p + QPoint(0, dy); }
  QRect at(QRect r) const { return r.translated(0, dy); }
  void click(QPoint p) { press(at(p), 400); }
  // Starts the proxy with the toggle and waits for the core's listener.
  void startProxy() { startProxyAt(at(kToggle), 1500); }
  ProbeSite probes;
  bool withHelper = false;   // the helper's stand-ins are set up for the product
  bool withNotice = false;   // the panel has a notice for this client
  QTemporaryDir helperBase;  // their folders
  int dy = 0;  // how far the page sits below where the places above expect it
};

TEST_F(DashboardOnXvfb, StartTrafficModeSelectionServicesAndStop) {
  startProduct();
  const QImage idle = shot("dashboard_e2e_idle");
  EXPECT_FALSE(state()["listening"].toBool()) << "nothing starts by itself";
  EXPECT_LT(fraction(idle, at(kChip), greenish), 0.02);
  // Every IP source answers in its own shape: the exit address shows in ink, not the failure's red.
  const auto exitShows = [&](const QString& name) {
    QImage img;
    const bool shows = waitFor([&] {
      img = shot(name);
      return fraction(img, at(kExitText), inked) > 0.03 && fraction(img, at(kExitText), reddish) < 0.002;
    }, kstest::kGuardMs);
    EXPECT_TRUE(shows) << name.toStdString() << ": no exit address (red: " << fraction(img, at(kExitText), reddish) << ")";
  };
  exitShows("dashboard_e2e_idle_exit");
  EXPECT_GT(probes.hits("ip"), 0) << "the exit address was not looked up";

  // The toggle: the chip turns to the success colour, the caption changes, the run time counts.
  startProxy();
  const QImage running = shot("dashboard_e2e_running");
  EXPECT_GT(fraction(running, at(kChip), greenish), 0.05) << "no running chip";
  EXPECT_TRUE(differ(idle, running, at(kCaption))) << "the caption did not change";
  exitShows("dashboard_e2e_running_exit");
  waitFor([] { return false; }, 2200);
  const QImage later = shot("dashboard_e2e_running_later");
  EXPECT_TRUE(differ(running, later, at(kRunTime))) << "the run time does not count";

  // Traffic through the mixed port: the core counts it and the pill shows it.
  const int mixedPort = state()["mixed-port"].toInt();
  ASSERT_GT(mixedPort, 0);
  const double before = state()["total-down"].toDouble();
  QNetworkAccessManager proxied;
  proxied.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(mixedPort)));
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(fetch(proxied, QUrl(panel->httpOrigin() + "/oss/config.json")).isEmpty());
  EXPECT_GT(state()["total-down"].toDouble(), before);
  // The pill shows the current rate, which falls back to zero a second after traffic stops: keep
  // traffic flowing while looking.
  QImage busy;
  EXPECT_TRUE(waitFor([&] {
    fetch(proxied, QUrl(panel->httpOrigin() + "/oss/config.json"));
    busy = shot("dashboard_e2e_traffic");
    return differ(later, busy, at(kPill));
  }, kstest::kGuardMs)) << "the speed pill did not move";

  // The mode bar: Global, then back to Smart (rule).
  click(kGlobal);
  EXPECT_TRUE(waitFor([&] { return state()["mode"].toString() == "global"; }, kstest::kGuardMs)) << state()["mode"].toString().toStdString();
  const QImage global = shot("dashboard_e2e_global");
  EXPECT_TRUE(differ(busy, global, at(kGlobalSegment))) << "the Global segment is not selected";
  click(kSmart);
  EXPECT_TRUE(waitFor([&] { return state()["mode"].toString() == "rule"; }, kstest::kGuardMs));

  // The service card asked the stand-in's probes, which answered every service as available: the
  // tiles carry the success colour's dots and no failure's.
  EXPECT_GT(probes.hits("services"), 0) << "no service was checked";
  const QImage services = shot("dashboard_e2e_services");
  EXPECT_GT(fraction(services, at(kServiceTiles), greenish), 0.002) << "no available service on the card";
  EXPECT_LT(fraction(services, at(kServiceTiles), reddish), 0.002) << "a service shows a failure";

  // The proxy selector opens the proxies page; a pick there reaches the core and the selector.
  const QString first = state()["groups"].toObject()["Proxy"].toString();
  const QImage beforePick = shot("dashboard_e2e_before_pick");
  click(kSelector);
  waitFor([] { return false; }, 1200);
  const QImage page = shot("dashboard_e2e_proxies_page");
  EXPECT_TRUE(differ(beforePick, page, QRect(40, 100, 700, 200))) << "no proxies page";
  // The page opens on the stored current group (GLOBAL after the mode bar): go to the first group.
  click(kPickerFirstTab);
  waitFor([] { return false; }, 800);
  click(kPickerSecond);
  EXPECT_TRUE(waitFor([&] {
    const QString now = state()["groups"].toObject()["Proxy"].toString();
    return !now.isEmpty() && now != first;
  }, kstest::kGuardMs)) << "the pick did not reach the core";
  click(kPickerBack);
  waitFor([] { return false; }, 1200);
  const QImage picked = shot("dashboard_e2e_picked");
  EXPECT_TRUE(differ(beforePick, picked, at(kSelectorText))) << "the selector's text did not change";

  // The toggle stops the proxy.
  click(kToggle);
  EXPECT_TRUE(waitFor([&] { return !state()["listening"].toBool(); }, kstest::kGuardMs)) << "the toggle did not stop the listener";
  waitFor([] { return false; }, 1500);
  const QImage stopped = shot("dashboard_e2e_stopped");
  EXPECT_LT(fraction(stopped, at(kChip), greenish), 0.02);
}

}  // namespace

namespace {

// A fast server read slowly: the server hands its whole answer over at once and a client takes
// it at 400 KB a second through the mixed port, a little every 50 ms (a download saved to a slow
// disk). Every second of the download the speed pill shows a speed, never the idle "0B/s" it
// showed before; a second after the client has it all the pill is idle again.
TEST_F(DashboardOnXvfb, TheSpeedPillShowsASlowReadersSpeedEverySecond) {
  constexpr int kBody = 3 * 1024 * 1024;
  constexpr int kPerTick = 20 * 1024;  // every 50 ms
  QTcpServer web;
  ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&web, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = web.nextPendingConnection();
    // The answer once the request is read (a close with unread bytes would reset the connection).
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, asked = std::make_shared<QByteArray>()] {
      *asked += s->readAll();
      if (!asked->contains("\r\n\r\n")) return;
      asked->clear();
      s->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ") + QByteArray::number(kBody) +
               "\r\nConnection: close\r\n\r\n" + QByteArray(kBody, 'k'));
      s->disconnectFromHost();
    });
  });
  startProduct();
  startProxy();
  // The width of the pill's text: "0B/s" both ways is the narrowest it gets.
  const QRect band(240, at(kPill).top(), 420, at(kPill).height());
  auto textWidth = [&](const QImage& img) {
    int left = -1, right = -1;
    for (int x = band.left(); x <= band.right(); ++x)
      for (int y = band.top(); y <= band.bottom(); ++y)
        if (inked(QColor(img.pixel(x, y)))) {
          if (left < 0) left = x;
          right = x;
          break;
        }
    return left < 0 ? 0 : right - left;
  };
  waitFor([] { return false; }, 2500);  // no traffic for a while: the pill reads zero
  const int idle = textWidth(shot("dashboard_e2e_pill_idle"));
  ASSERT_GT(idle, 40) << "no text on the pill";

  QTcpSocket client;
  client.setReadBufferSize(kPerTick);  // what is not taken stays in the system, as with a slow disk
  client.connectToHost(QHostAddress::LocalHost, quint16(state()["mixed-port"].toInt()));
  ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, kstest::kGuardMs));
  client.write(QStringLiteral("GET http://127.0.0.1:%1/large HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(web.serverPort()).toLatin1());
  qint64 got = 0;
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] { got += client.read(kPerTick).size(); });
  reader.start(50);
  QElapsedTimer clock;
  clock.start();
  waitFor([] { return false; }, 1500);
  int seconds = 0;
  QList<qint64> idleAt;
  // While it lasts (about eight seconds), but for its last second.
  while (got < kBody - 500 * 1024 && clock.elapsed() < 20000) {
    const int now = textWidth(shot(QStringLiteral("dashboard_e2e_pill_%1").arg(seconds)));
    ++seconds;
    if (now < idle + 20) idleAt << clock.elapsed();
    waitFor([] { return false; }, 1000);
  }
  EXPECT_GE(seconds, 4) << "the download ended early";
  EXPECT_TRUE(idleAt.isEmpty()) << "the pill read zero during the download at " << ::testing::PrintToString(idleAt) << " ms";
  ASSERT_TRUE(waitFor([&] { return got >= kBody; }, kstest::kGuardMs)) << "the client never got it all: " << got;
  EXPECT_TRUE(waitFor([&] { return std::abs(textWidth(shot("dashboard_e2e_pill_done")) - idle) <= 3; }, kstest::kGuardMs))
      << "the pill kept a speed after the download";
}

// The notice on entry, then TUN through the helper: the helper is not installed, so the core runs
// as the product's child;
// TUN on makes the helper ready (installed by an elevated start, which a process of root makes
// without a prompt) and the core is started again, now by the helper; TUN off keeps it there.
TEST_F(DashboardOnXvfb, TunInstallsTheHelperAndRestartsTheCoreThroughIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing the helper service needs root";
  withHelper = true;
  withNotice = true;
  panel->control(R"({"clientNotices":true})");
  startProduct();
  startProxy();
  const qint64 productPid = product->processId();
  EXPECT_EQ(state()["ppid"].toInteger(), productPid) << "without the helper the product starts the core";
  const QImage off = shot("dashboard_e2e_tun_off");
  EXPECT_LT(fraction(off, at(kTunTrack), primaryish), 0.3);

  click(kTunSwitch);
  const QString helper = QFileInfo(KS_PRODUCT_DIR "/KestrovaHelperService").canonicalFilePath();
  EXPECT_TRUE(waitFor([&] {
    const QJsonObject s = state();
    return s["tun"].toBool() && exeOf(s["ppid"].toInteger()) == helper;
  }, kstest::kGuardMs)) << "the core was not started again through the helper with TUN on";
  EXPECT_TRUE(waitFor([&] { return state()["listening"].toBool(); }, kstest::kGuardMs)) << "the proxy did not resume";
  waitFor([] { return false; }, 1200);
  const QImage on = shot("dashboard_e2e_tun_on");
  EXPECT_GT(fraction(on, at(kTunTrack), primaryish), 0.3) << "the TUN switch is not on";
  const qint64 helperCore = state()["pid"].toInteger();

  click(kTunSwitch);
  EXPECT_TRUE(waitFor([&] { return !state()["tun"].toBool(); }, kstest::kGuardMs)) << "TUN did not go off in the core";
  EXPECT_EQ(state()["pid"].toInteger(), helperCore) << "switching TUN off needs no new core";
  waitFor([] { return false; }, 1200);
  EXPECT_LT(fraction(shot("dashboard_e2e_tun_off_again"), at(kTunTrack), primaryish), 0.3);

  click(kToggle);
  EXPECT_TRUE(waitFor([&] { return !state()["listening"].toBool(); }, kstest::kGuardMs)) << "the toggle did not stop the listener";
}

}  // namespace
