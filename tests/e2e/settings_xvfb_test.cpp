// The settings' roads in the product's real window on a private X server, with the stand-in core
// and panel as processes: the ports form moves the running core's mixed port (curl goes through
// the new one, the old one is closed); the Allow LAN switch opens the core's listener beyond
// loopback; the Authentication switch makes it ask for the account; an override script synced
// from a loopback https server (under the panel's test CA, which the product trusts) stores its
// new text at once. The core's state comes from its state port, the screen from pictures of the
// window (in the gallery).
#include "tests/support/core_road.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScreen>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using kstest::differ;
using kstest::settle;
using kstest::waitFor;
using kstest::xdo;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kToggle(343, 184);        // the dashboard's start toggle
const QPoint kAccount(24, 302);        // the rail's account entry, after profiles, plans and more
const QPoint kSettingsRow(420, 470);   // the account page's settings row, scrolled to the end
const QPoint kAdvancedRow(420, 417);   // the tools page's "Advanced configuration" row
const QPoint kGeneralRow(420, 470);    // its "General" row
const QPoint kScriptsCard(420, 400);   // the dashboard's "Override script" card
const QPoint kMiddle(420, 350);        // where the wheel turns
const QPoint kPortRow(420, 381);       // the general page's "Port" row, scrolled by six steps
const QPoint kAllowLanSwitch(734, 439);  // its "Allow LAN" switch there
const QPoint kAuthenticationSwitch(734, 492);  // and its "Authentication" switch
const QPoint kMixedField(570, 166);    // the ports form's mixed-port field
const QPoint kSaveButton(527, 519);    // its "Save"
const QPoint kSheetAdd(762, 68);       // the scripts sheet's add button
const QPoint kImportUrlEntry(697, 108);  // "Import from URL" in its menu
const QPoint kUrlField(400, 303);      // the URL dialog's field
const QPoint kUrlSubmit(480, 371);     // its "Submit"
const QPoint kScriptRow(620, 148);     // the scripts sheet's first row
const QPoint kSyncEntry(542, 309);     // "Sync" in its menu

// The stored settings: the dashboard with the script card, the given mixed port, and the proxy
// account (authentication off) when `account` is given.
QJsonObject settings(int mixedPort = 0, const QJsonObject& account = {}) {
  QJsonObject config{{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"currentOutbound", "overrideScriptsButton"}}}}};
  if (mixedPort) config["patchClashConfig"] = QJsonObject{{"mixed-port", mixedPort}};
  if (!account.isEmpty()) config["networkProps"] = QJsonObject{{"authentication", account}};
  return config;
}

// A port from 20000 to 39999 that nobody listens on now, other than `not_`.
quint16 freshPort(quint16 not_) {
  for (;;) {
    const quint16 p = quint16(20000 + (kstest::freePort() % 20000));
    QTcpServer probe;
    if (p != not_ && probe.listen(QHostAddress::Any, p)) return p;
  }
}

// Whether curl through the HTTP proxy at `host:port` fetches the canned page.
// The site answers from this process's event loop, which runs while curl is waited for.
// `user` ("name:password") is sent to the proxy when given.
bool curlThrough(const QString& host, quint16 port, const kstest::CannedServer& site, const QString& user = {}) {
  QProcess curl;
  QStringList args{"-s", "-m", "8", "--noproxy", "", "-x", QStringLiteral("http://%1:%2").arg(host).arg(port)};
  if (!user.isEmpty()) args << "--proxy-user" << user;
  args << QStringLiteral("http://127.0.0.1:%1/page").arg(site.port());
  curl.start("curl", args);
  if (!curl.waitForStarted(5000)) return false;
  if (!waitFor([&] { return curl.state() == QProcess::NotRunning; }, kstest::kGuardMs)) {
    curl.kill();
    curl.waitForFinished(3000);
    return false;
  }
  return curl.exitCode() == 0 && curl.readAllStandardOutput() == "road page";
}

// Whether something accepts a TCP connection at `host:port`.
bool accepts(const QHostAddress& host, quint16 port) {
  QTcpSocket s;
  s.connectToHost(host, port);
  return s.waitForConnected(2000);
}

// The host's first IPv4 address that is not loopback; none without one.
std::optional<QHostAddress> lanAddress() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal()) return a;
  return std::nullopt;
}

QByteArray httpReply(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// An https server on loopback under the panel stand-in's test CA, answering every request with
// `body` as it is at that moment.
struct TlsScriptServer {
  explicit TlsScriptServer(const QString& caPath) {
    const QDir dir = QFileInfo(caPath).dir();
    QFile keyFile(dir.filePath("server.key")), certFile(dir.filePath("server.pem"));
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    tls.setLocalCertificateChain(QSslCertificate::fromData(certFile.readAll(), QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(tls);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, [this, s, buffer] {
          *buffer += s->readAll();
          if (!buffer->contains("\r\n\r\n")) return;
          ++requests;
          s->write(httpReply(body));
          s->flush();
          s->disconnectFromHost();
        });
      }
    });
    server.listen(QHostAddress::LocalHost, 0);
  }
  bool ok() const { return server.isListening(); }
  QString url() const { return QStringLiteral("https://127.0.0.1:%1/road/override.js").arg(server.serverPort()); }
  QSslServer server;
  QByteArray body;
  int requests = 0;
};

class SettingsOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("settings-xvfb-test", QStringLiteral("kestrova-gallery/settings-e2e")); }

  void startProxy() { startProxyAt(kToggle); }
  // The general settings, the way a user gets there: the account page's settings row, then the
  // tools page's "General" row.
  void openGeneral() {
    press(kAccount, 1200);
    atRest();
    wheel(QPoint(420, 400), 15, true);
    press(kSettingsRow, 1200);
    atRest();
    const QImage tools = shot("settings_e2e_tools");
    press(kGeneralRow, 1500);
    atRest();
    const QImage general = shot("settings_e2e_general");
    ASSERT_TRUE(differ(tools, general, QRect(70, 110, 690, 400))) << "the general settings did not open";
  }
  // The menu of the row at `at` (a secondary click).
  void menuOn(QPoint at) {
    xdo({"mousemove", QString::number(400 + at.x()), QString::number(150 + at.y())});
    xdo({"click", "3"});
    settle(800);
    atRest();
  }
  // `n` wheel steps at `at`, down or up, then the page at rest (a scroll may run long under load).
  void wheel(QPoint at, int n, bool down) {
    xdo({"mousemove", QString::number(400 + at.x()), QString::number(150 + at.y())});
    for (int i = 0; i < n; ++i) xdo({"click", down ? "5" : "4"});
    settle(800);
    atRest();
  }
  void atRest() { kstest::atRest(window); }
  // The stored script files and their texts.
  QStringList scriptTexts() {
    QStringList out;
    for (QDirIterator it(home.path(), {"*.js"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) out << QString::fromUtf8(f.readAll());
    }
    return out;
  }
};

// The ports form, opened from the general page's "Port" row, moves the running core's mixed port:
// curl goes through the new port, and the old one is closed.
TEST_F(SettingsOnXvfb, TheMixedPortMovesWithTheForm) {
  startProduct(settings(freshPort(0)));
  startProxy();
  const quint16 before = quint16(state()["mixed-port"].toInt());
  kstest::CannedServer site{httpReply("road page")};
  ASSERT_TRUE(curlThrough("127.0.0.1", before, site)) << "no proxy on the old port " << before;

  openGeneral();
  wheel(kMiddle, 3, true);
  wheel(kMiddle, 3, true);
  shot("settings_e2e_inbound");
  press(kPortRow, 1500);
  atRest();
  shot("settings_e2e_ports");
  const quint16 next = freshPort(before);
  press(kMixedField, 400);
  kstest::key("ctrl+a");
  kstest::typeText(QString::number(next));
  settle(400);
  shot("settings_e2e_ports_typed");
  press(kSaveButton, 1000);
  ASSERT_TRUE(waitFor([&] { return state()["mixed-port"].toInt() == next; }, kstest::kGuardMs))
      << "the core has " << state()["mixed-port"].toInt() << ", not " << next;
  shot("settings_e2e_ports_saved");
  EXPECT_TRUE(waitFor([&] { return curlThrough("127.0.0.1", next, site); }, kstest::kGuardMs)) << "curl fails through the new port";
  EXPECT_FALSE(accepts(QHostAddress::LocalHost, before)) << "the old port " << before << " still listens";
}

// The Allow LAN switch reaches the running core: its listener, loopback-only before, answers on
// the host's LAN address after the switch.
TEST_F(SettingsOnXvfb, AllowLanOpensTheListenerBeyondLoopback) {
  const std::optional<QHostAddress> lan = lanAddress();
  if (!lan) GTEST_SKIP() << "the host has no LAN address";
  startProduct(settings(freshPort(0)));
  startProxy();
  const quint16 port = quint16(state()["mixed-port"].toInt());
  kstest::CannedServer site{httpReply("road page")};
  EXPECT_FALSE(accepts(*lan, port)) << "the listener is open to the LAN before the switch";

  openGeneral();
  wheel(kMiddle, 3, true);
  wheel(kMiddle, 3, true);
  const QImage off = shot("settings_e2e_lan_off");
  press(kAllowLanSwitch, 1500);
  const QImage on = shot("settings_e2e_lan_on");
  ASSERT_TRUE(differ(off, on, QRect(kAllowLanSwitch - QPoint(30, 15), kAllowLanSwitch + QPoint(30, 15)))) << "the switch did not move";
  EXPECT_TRUE(waitFor([&] { return accepts(*lan, port); }, kstest::kGuardMs)) << "the core does not listen on " << lan->toString().toStdString();
  EXPECT_TRUE(curlThrough(lan->toString(), port, site)) << "curl fails through the LAN address";

  // And back: loopback only again, loopback still served.
  press(kAllowLanSwitch, 1500);
  shot("settings_e2e_lan_off_again");
  EXPECT_TRUE(waitFor([&] { return !accepts(*lan, port); }, kstest::kGuardMs)) << "the listener stays open to the LAN";
  EXPECT_TRUE(curlThrough("127.0.0.1", port, site));
}

// The Authentication switch reaches the running core: with it on, curl without the account is
// refused and curl with it goes through; off again, no account is needed.
TEST_F(SettingsOnXvfb, AuthenticationAdmitsOnlyTheAccount) {
  const QJsonObject account{{"enable", false}, {"username", "road"}, {"password", "s3cret pass"}};
  startProduct(settings(freshPort(0), account));
  startProxy();
  const quint16 port = quint16(state()["mixed-port"].toInt());
  kstest::CannedServer site{httpReply("road page")};
  ASSERT_TRUE(curlThrough("127.0.0.1", port, site)) << "the proxy asks for an account before the switch";

  openGeneral();
  wheel(kMiddle, 3, true);
  wheel(kMiddle, 3, true);
  const QImage off = shot("settings_e2e_authentication_off_first");
  press(kAuthenticationSwitch, 1500);
  const QImage on = shot("settings_e2e_authentication_on");
  ASSERT_TRUE(differ(off, on, QRect(kAuthenticationSwitch - QPoint(30, 15), kAuthenticationSwitch + QPoint(30, 15))))
      << "the switch did not move";
  EXPECT_TRUE(waitFor([&] { return !curlThrough("127.0.0.1", port, site); }, kstest::kGuardMs)) << "curl without the account still passes";
  EXPECT_TRUE(curlThrough("127.0.0.1", port, site, "road:s3cret pass")) << "curl with the account is refused";
  EXPECT_FALSE(curlThrough("127.0.0.1", port, site, "road:wrong")) << "a wrong password passes";

  press(kAuthenticationSwitch, 1500);
  shot("settings_e2e_authentication_off");
  EXPECT_TRUE(waitFor([&] { return curlThrough("127.0.0.1", port, site); }, kstest::kGuardMs)) << "the account is still asked for";
}

// An override script imported from a loopback https server, synced after the server's text
// changed: the new text is stored at once.
TEST_F(SettingsOnXvfb, ASyncedScriptStoresTheNewText) {
  TlsScriptServer server(panel->caPath());
  ASSERT_TRUE(server.ok()) << "no https server";
  const QString first = "const main = (config) => {\n  return config;\n}\n";
  const QString second = "const main = (config) => {\n  config.mode = 'rule';\n  return config;\n}\n";
  server.body = first.toUtf8();
  startProduct(settings());
  press(kScriptsCard, 1500);
  atRest();
  press(kSheetAdd, 1000);
  atRest();
  press(kImportUrlEntry, 1000);
  atRest();
  press(kUrlField, 400);
  // Pasted, as an address usually arrives (typed letter by letter, the field loses the keyboard
  // each time its "must be a URL" line comes or goes).
  QGuiApplication::clipboard()->setText(server.url());
  settle(300);
  kstest::key("ctrl+v");
  settle(300);
  shot("settings_e2e_script_url");
  press(kUrlSubmit, 1000);
  ASSERT_TRUE(waitFor([&] { return scriptTexts().contains(first); }, kstest::kGuardMs)) << "the imported script was not stored";
  EXPECT_GE(server.requests, 1);
  settle(1000);
  shot("settings_e2e_script_imported");

  server.body = second.toUtf8();
  const int fetched = server.requests;
  menuOn(kScriptRow);
  shot("settings_e2e_script_menu");
  press(kSyncEntry, 1500);
  ASSERT_TRUE(waitFor([&] { return server.requests > fetched; }, kstest::kGuardMs)) << "the sync fetched nothing";
  EXPECT_TRUE(waitFor([&] { return scriptTexts() == QStringList{second}; }, kstest::kGuardMs)) << "the new text was not stored";
  atRest();
  shot("settings_e2e_script_synced");
}

}  // namespace
