// The stand-in's inbounds as a client sees them: credentials on HTTP and SOCKS5, one listener
// per configured port with its own protocol, and loopback-only binding unless the LAN is allowed.
#include "tests/tools/canned_server.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace ks;
using namespace ks::core;

namespace {

// Answers each request with the head it received, so a test sees what reached the server.
struct EchoHeadServer {
  EchoHeadServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server.nextPendingConnection();
      auto* got = new QByteArray;
      QObject::connect(s, &QObject::destroyed, [got] { delete got; });
      QObject::connect(s, &QTcpSocket::readyRead, [s, got] {
        *got += s->readAll();
        const int end = got->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = got->left(end + 4);
        got->remove(0, end + 4);
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(head.size()) + "\r\n\r\n" + head);
      });
    });
  }
  quint16 port() const { return server.serverPort(); }
  QTcpServer server;
};

// Runs the loop until `done` holds or the socket closes; what arrived is in `into`.
bool readUntil(QTcpSocket& c, QByteArray& into, const std::function<bool(const QByteArray&)>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    into += c.readAll();
    if (done(into)) return true;
    if (c.state() == QAbstractSocket::UnconnectedState) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return false;
}

bool hasHead(const QByteArray& b) { return b.contains("\r\n\r\n"); }
bool hasEcho(const QByteArray& b) { return b.contains("HTTP/1.1 200 OK") && b.endsWith("\r\n\r\n") && b.count("\r\n\r\n") >= 2; }

const QByteArray kProbe = "GET /probe HTTP/1.1\r\nHost: probe.test\r\n\r\n";

// What a client got: "tunnel" (the server answered through it), "407", "no method",
// "auth refused", "closed" (no answer) or "unreachable" (nothing listens).
std::string viaHttp(const QHostAddress& at, quint16 port, quint16 target, std::optional<QByteArray> userPass) {
  QTcpSocket c;
  c.connectToHost(at, port);
  if (!c.waitForConnected(2000)) return std::string("unreachable");
  QByteArray request = "CONNECT 127.0.0.1:" + QByteArray::number(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (userPass) request += "Proxy-Authorization: Basic " + userPass->toBase64() + "\r\n";
  c.write(request + "\r\n");
  QByteArray got;
  if (!readUntil(c, got, hasHead)) return std::string("closed");
  if (got.startsWith("HTTP/1.1 407")) return got.contains("Proxy-Authenticate: Basic") ? std::string("407") : std::string("407 without challenge");
  if (!got.startsWith("HTTP/1.1 200")) return got.left(got.indexOf("\r\n")).toStdString();
  got.clear();
  c.write(kProbe);
  return readUntil(c, got, hasEcho) && got.contains("GET /probe") ? std::string("tunnel") : std::string("closed");
}

std::string viaSocks(const QHostAddress& at, quint16 port, quint16 target, std::optional<QByteArray> userPass) {
  QTcpSocket c;
  c.connectToHost(at, port);
  if (!c.waitForConnected(2000)) return std::string("unreachable");
  c.write(userPass ? QByteArray("\x05\x01\x02", 3) : QByteArray("\x05\x01\x00", 3));
  QByteArray got;
  if (!readUntil(c, got, [](const QByteArray& b) { return b.size() >= 2; })) return std::string("closed");
  if (got == QByteArray("\x05\xff", 2)) return std::string("no method");
  if (got != (userPass ? QByteArray("\x05\x02", 2) : QByteArray("\x05\x00", 2))) return std::string("bad method reply");
  got.clear();
  if (userPass) {
    const int colon = userPass->indexOf(':');
    const QByteArray user = userPass->left(colon), pass = userPass->mid(colon + 1);
    c.write(QByteArray("\x01") + char(user.size()) + user + char(pass.size()) + pass);
    if (!readUntil(c, got, [](const QByteArray& b) { return b.size() >= 2; })) return std::string("closed");
    if (got == QByteArray("\x01\x01", 2)) return std::string("auth refused");
    if (got != QByteArray("\x01\x00", 2)) return std::string("bad auth reply");
    got.clear();
  }
  QByteArray request("\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x00", 10);
  qToBigEndian<quint16>(target, request.data() + 8);
  c.write(request);
  if (!readUntil(c, got, [](const QByteArray& b) { return b.size() >= 10; })) return std::string("closed");
  if (got.left(2) != QByteArray("\x05\x00", 2)) return std::string("request refused");
  got.remove(0, 10);
  c.write(kProbe);
  return readUntil(c, got, hasEcho) && got.contains("GET /probe") ? std::string("tunnel") : std::string("closed");
}

// The core started with a profile; each `load` is a new configuration the running core takes.
struct AppFirst {
  AppFirst() { kstest::app(); }
};
struct InboundCore : AppFirst {
  void load(const QString& yaml) {
    const QString profile = storage::appPath().getProfilePathForId(1);
    storage::writeEncryptedConfigFile(profile, yaml + QStringLiteral("rules:\n  - MATCH,DIRECT\n"));
    SetupParams setup;
    setup.base = SetupBase{profile, QString()};
    kstest::syncWait(started.core.controller->setupConfig(setup));
    if (!listening) kstest::syncWait(started.core.service->startListener());
    listening = true;
  }
  ~InboundCore() { kstest::syncWait(rt::toTask(started.core.service->close())); }
  kstest::StartedStandinCore started;
  bool listening = false;
};

TEST(StandinInbounds, CredentialsAdmitOnlyTheirHoldersOnBothProtocols) {
  InboundCore core;
  EchoHeadServer web;
  const quint16 mixed = kstest::freePort();
  core.load(QStringLiteral("mixed-port: %1\nauthentication:\n  - \"alice:s3cret\"\n  - \"bob:pa:ss\"\n").arg(mixed));
  const QHostAddress local = QHostAddress::LocalHost;
  struct Case {
    const char* protocol;
    std::optional<QByteArray> userPass;
    const char* outcome;
  };
  const Case cases[] = {
      {"http", std::nullopt, "407"},          {"http", "alice:s3cret", "tunnel"},  {"http", "alice:wrong", "407"},
      {"http", "bob:pa:ss", "tunnel"},        {"http", "alice:", "407"},           {"socks", std::nullopt, "no method"},
      {"socks", "alice:s3cret", "tunnel"},    {"socks", "alice:wrong", "auth refused"},
      {"socks", "mallory:s3cret", "auth refused"}, {"socks", "bob:pa:ss", "tunnel"},
  };
  for (const auto& c : cases) {
    const std::string got = QLatin1String(c.protocol) == QLatin1String("http") ? viaHttp(local, mixed, web.port(), c.userPass)
                                                                           : viaSocks(local, mixed, web.port(), c.userPass);
    EXPECT_EQ(got, c.outcome) << c.protocol << " " << c.userPass.value_or("(none)").toStdString();
  }

  // An absolute-URI request: admitted with credentials, which never reach the server.
  for (const bool withCredentials : {true, false}) {
    QTcpSocket c;
    c.connectToHost(local, mixed);
    ASSERT_TRUE(c.waitForConnected(2000));
    QByteArray request = "GET http://127.0.0.1:" + QByteArray::number(web.port()) + "/page?q=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (withCredentials) request += "proxy-authorization:  basic " + QByteArray("alice:s3cret").toBase64() + "\r\n";
    c.write(request + "X-Kept: yes\r\n\r\n");
    QByteArray got;
    if (withCredentials) {
      ASSERT_TRUE(readUntil(c, got, hasEcho)) << got.toStdString();
      EXPECT_TRUE(got.contains("GET /page?q=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Kept: yes\r\n\r\n")) << got.toStdString();
      EXPECT_FALSE(got.toLower().contains("proxy-authorization")) << got.toStdString();
    } else {
      readUntil(c, got, hasHead);
      EXPECT_TRUE(got.startsWith("HTTP/1.1 407")) << got.toStdString();
    }
  }

  // Without credentials configured, everyone is admitted again.
  core.load(QStringLiteral("mixed-port: %1\n").arg(mixed));
  EXPECT_EQ(viaHttp(local, mixed, web.port(), std::nullopt), std::string("tunnel"));
  EXPECT_EQ(viaSocks(local, mixed, web.port(), std::nullopt), std::string("tunnel"));
}

TEST(StandinInbounds, EachPortIsItsOwnListenerSpeakingItsProtocol) {
  InboundCore core;
  EchoHeadServer web;
  const QHostAddress local = QHostAddress::LocalHost;
  const quint16 first = kstest::freePort();
  core.load(QStringLiteral("mixed-port: %1\n").arg(first));
  ASSERT_EQ(viaHttp(local, first, web.port(), std::nullopt), std::string("tunnel"));

  const quint16 http = kstest::freePort();
  quint16 socks = kstest::freePort();
  while (socks == http) socks = kstest::freePort();
  core.load(QStringLiteral("mixed-port: 0\nport: %1\nsocks-port: %2\n").arg(http).arg(socks));
  struct Case {
    quint16 port;
    const char* what;
    const char* http;
    const char* socks;
  };
  const Case cases[] = {
      {first, "mixed port set to 0", "unreachable", "unreachable"},
      {http, "HTTP port", "tunnel", "closed"},
      {socks, "SOCKS port", "closed", "tunnel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(viaHttp(local, c.port, web.port(), std::nullopt), std::string(c.http)) << c.what;
    EXPECT_EQ(viaSocks(local, c.port, web.port(), std::nullopt), std::string(c.socks)) << c.what;
  }

  // A port that is taken fails the configuration and binds none of the others.
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  const quint16 fresh = kstest::freePort();
  SetupParams setup;
  const QString profile = storage::appPath().getProfilePathForId(1);
  storage::writeEncryptedConfigFile(profile, QStringLiteral("mixed-port: %1\nport: %2\nrules:\n  - MATCH,DIRECT\n").arg(fresh).arg(taken.serverPort()));
  setup.base = SetupBase{profile, QString()};
  try {
    kstest::syncWait(core.started.core.controller->setupConfig(setup));
    ADD_FAILURE() << "a taken port was accepted";
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.code(), "config_rejected");
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("port %1:").arg(taken.serverPort()))) << e.message().toStdString();
  }
  EXPECT_EQ(viaHttp(local, fresh, web.port(), std::nullopt), std::string("unreachable"));
}

TEST(StandinInbounds, BindsLoopbackOnlyUnlessTheLanIsAllowed) {
  QHostAddress lan;
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) lan = a;
  if (lan.isNull()) GTEST_SKIP() << "this host has no address beside loopback";
  InboundCore core;
  EchoHeadServer web;
  struct Case {
    const char* config;
    bool lanReaches;
  };
  const Case cases[] = {
      {"", false},
      {"allow-lan: false\nbind-address: \"*\"\n", false},
      {"allow-lan: true\n", true},
      {"allow-lan: true\nbind-address: \"*\"\n", true},
      {"allow-lan: true\nbind-address: 127.0.0.1\n", false},
  };
  for (const auto& c : cases) {
    const quint16 mixed = kstest::freePort();
    core.load(QStringLiteral("mixed-port: %1\n").arg(mixed) + QLatin1String(c.config));
    EXPECT_EQ(viaHttp(QHostAddress::LocalHost, mixed, web.port(), std::nullopt), std::string("tunnel")) << c.config;
    EXPECT_EQ(viaHttp(lan, mixed, web.port(), std::nullopt), c.lanReaches ? std::string("tunnel") : std::string("unreachable"))
        << c.config;
  }
}

}  // namespace
