#include "test_support.h"
#include "platform/base/logger.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/core/desktop/helper_client.h"
#include "hostlink/tray_client.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/core/desktop/launch_policy.h"
#include "verdane/core/desktop/lifecycle.h"
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ks;
using namespace ks::core;
using namespace kstest;
using namespace std::chrono_literals;

namespace {

// A loopback HTTP peer answering every request with one canned reply.
struct FakeHelper {
  QTcpServer server;
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  QList<QByteArray> requests;
  bool silent = false;  // takes requests and never answers
  FakeHelper() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server.nextPendingConnection();
      auto buf = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::readyRead, [this, s, buf] {
        *buf += s->readAll();
        int end = buf->indexOf("\r\n\r\n");
        if (end < 0) return;
        int length = 0;
        for (const auto& line : buf->left(end).split('\n'))
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
        if (buf->size() < end + 4 + length) return;
        requests << *buf;
        if (silent) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n";
        for (auto& h : headers) out += h.first + ": " + h.second + "\r\n";
        s->write(out + "\r\n" + body);
        s->disconnectFromHost();
      });
    });
  }
  quint16 port() const { return server.serverPort(); }
};

class HelperClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    fake = std::make_unique<FakeHelper>();
    commonPrint().setConsoleLevel(LogLevel::silent);
    commonPrint().setSink([this](LogLevel, const QString& l) { logs << l; });
    writeManifest(QString(64, 'a'));
  }
  void TearDown() override { commonPrint().setSink({}); }
  void writeManifest(const QString& digest) {
    QFile f(QDir(dir.path()).filePath("manifest.json"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(jsonBytes(Json{{"coreSha256", toStd(digest)}}));
  }
  std::shared_ptr<HelperClient> client(quint16 port) {
    HelperClient::Options o;
    o.port = [port] { return port; };
    o.helperPath = [] { return QStringLiteral("C:/Program Files/Kestrova/KestrovaHelperService.exe"); };
    QString d = dir.path();
    o.manifestDir = [d] { return d; };
    return std::make_shared<HelperClient>(o);
  }
  bool logged(const QString& part) const {
    return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.contains(part); });
  }
  QTemporaryDir dir;
  QStringList logs;
  std::unique_ptr<FakeHelper> fake;  // made after the application object exists
  FakeHelper& helperRef() { return *fake; }
};

TEST_F(HelperClientTest, Readiness) {
  struct Case {
    int status;
    QByteArray body;
    std::optional<QByteArray> protocol;
    HelperReadiness expected;
    QString log;
  };
  std::vector<Case> cases = {
      {200, "c:\\program files\\kestrova\\.\\KestrovaHelperService.exe\n", "8", HelperReadiness::ready, {}},
      {200, "C:/Other/KestrovaHelperService.exe", "8", HelperReadiness::notReady, "helper executable path mismatch"},
      {200, "C:/Program Files/Kestrova/KestrovaHelperService.exe", std::nullopt, HelperReadiness::notReady, "helper protocol mismatch: null"},
      // A body that is not text is refused before the protocol is looked at.
      {200, "C:/Program Files/Kestrova/\xff.exe", "8", HelperReadiness::notReady, "helper ping returned invalid response"},
      {200, "\xfe\xff", std::nullopt, HelperReadiness::notReady, "helper ping returned invalid response"},
      {409, R"({"code":"coreSha256Mismatch"})", "8", HelperReadiness::notReady, "Helper Core SHA256 mismatch"},
      {409, "x", "8", HelperReadiness::notReady, "helper could not access the Core executable"},
      {409, "x", "7", HelperReadiness::notReady, "helper returned an unrecognized conflict (protocol 7)"},
      {500, "x", "8", HelperReadiness::notReady, "helper ping returned HTTP 500 (protocol 8)"},
  };
  auto c = client(fake->port());
  for (auto& k : cases) {
    logs.clear();
    fake->status = k.status;
    fake->body = k.body;
    fake->headers.clear();
    if (k.protocol) fake->headers.append({"x-kestrova-helper-protocol", *k.protocol});
    EXPECT_EQ(syncWait(c->readiness()), k.expected) << k.body.toStdString();
    if (!k.log.isEmpty()) { EXPECT_TRUE(logged(k.log)) << k.log.toStdString(); }
  }
  EXPECT_TRUE(fake->requests.last().startsWith("GET /ping?coreSha256=" + QByteArray(64, 'a')));
}

TEST_F(HelperClientTest, ReadinessWithoutARequest) {
  auto c = client(fake->port());
  EXPECT_EQ(syncWait(c->readiness(true, 0ms)), HelperReadiness::notReady);
  // Upper case, a line feed after the digits, one digit short: none is a digest.
  const QStringList digests{QString(64, 'A'), QString(64, 'a') + QLatin1Char('\n'), QString(63, 'a')};
  for (const QString& digest : digests) {
    logs.clear();
    writeManifest(digest);
    EXPECT_EQ(syncWait(c->readiness()), HelperReadiness::manifestMissing) << digest.toStdString();
    EXPECT_TRUE(logged("Core manifest is missing or invalid")) << digest.toStdString();
  }
  logs.clear();
  EXPECT_EQ(syncWait(c->readiness(false)), HelperReadiness::manifestMissing);
  EXPECT_TRUE(logs.isEmpty());
  EXPECT_TRUE(fake->requests.isEmpty());
}

TEST_F(HelperClientTest, APingPastItsDeadlineIsAbortedAndNotReady) {
  // The deadline runs on the virtual clock; the request itself goes over loopback.
  rt::TestLoop loop;
  fake->silent = true;
  auto c = client(fake->port());
  auto ready = start(c->readiness(true, 500ms));
  ASSERT_TRUE(pumpUntil([&] { return !fake->requests.isEmpty(); }));
  pump(20);  // the reply hears that its request went out (the connect limit ends) before time moves
  loop.advance(499);
  pump(20);
  EXPECT_FALSE(ready->done);
  loop.advance(1);
  // Aborted at once: the reply ends in the next posted turn, not at the transfer limit.
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(ready->done);
  EXPECT_EQ(ready->value, HelperReadiness::notReady);
  EXPECT_TRUE(logged("helper ping failed: helper ping deadline exceeded"));
}

// A port whose listener never takes its connections: its queue is full, so a new connection is
// never made (the system keeps resending its first packet for seconds).
struct DeadPort {
  int listener = -1;
  std::vector<int> fillers;
  quint16 port = 0;
  DeadPort() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    for (int i = 0; i < 3; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(fd);
    }
    ::usleep(50000);
  }
  ~DeadPort() {
    for (int fd : fillers) ::close(fd);
    ::close(listener);
  }
};

TEST_F(HelperClientTest, APingToAPortThatNeverConnectsFailsOnTheConnectLimit) {
  DeadPort dead;
  auto c = client(dead.port);
  EXPECT_EQ(syncWait(c->readiness()), HelperReadiness::notReady);
  EXPECT_TRUE(logged("helper ping failed: connecting to the helper timed out after 300 ms"))
      << logs.join('\n').toStdString();
  // A start fails the same way, as a transport error.
  try {
    syncWait(c->start("pipe", QString(32, 'd')));
    FAIL();
  } catch (const HelperException& e) {
    EXPECT_EQ(e.code(), "transportError");
    EXPECT_EQ(e.details(), Json("connecting to the helper timed out after 300 ms"));
  }
}

TEST_F(HelperClientTest, StartAndStopReplies) {
  auto c = client(fake->port());
  const QString sid(32, 'b');
  auto code = [](auto fn) -> QString {
    try {
      fn();
    } catch (const HelperException& e) {
      return e.code();
    }
    return {};
  };
  EXPECT_EQ(code([&] { syncWait(c->start("pipe", sid.toUpper())); }), "invalidSessionId");
  EXPECT_EQ(code([&] { syncWait(c->start("pipe", QString(31, 'b'))); }), "invalidSessionId");
  EXPECT_EQ(code([&] { syncWait(c->start("pipe", sid + QLatin1Char('\n'))); }), "invalidSessionId");
  EXPECT_EQ(code([&] { syncWait(c->stop(sid + QLatin1Char('\n'))); }), "invalidSessionId");
  EXPECT_TRUE(fake->requests.isEmpty());
  fake->body = jsonBytes(Json{{"sessionId", toStd(sid)}, {"pid", 77}});
  auto started = syncWait(c->start("pipe", sid));
  EXPECT_EQ(started.pid, 77);
  EXPECT_TRUE(fake->requests.last().contains(R"({"address":"pipe","sessionId":")"));
  fake->body = jsonBytes(Json{{"sessionId", "other"}, {"pid", 77}});
  EXPECT_EQ(code([&] { syncWait(c->start("pipe", sid)); }), "invalidResponse");
  fake->body = jsonBytes(Json{{"sessionId", toStd(sid)}, {"pid", 0}});
  EXPECT_EQ(code([&] { syncWait(c->start("pipe", sid)); }), "invalidResponse");
  fake->status = 500;
  fake->body = jsonBytes(Json{{"code", "coreVerificationFailed"}, {"message", "bad digest"}});
  EXPECT_EQ(code([&] { syncWait(c->start("pipe", sid)); }), "coreVerificationFailed");

  fake->status = 200;
  fake->body = jsonBytes(Json{{"sessionId", toStd(sid)}, {"stopped", false}, {"reason", "notRunning"}});
  EXPECT_FALSE(syncWait(c->stop(sid)).stopped);
  fake->body = jsonBytes(Json{{"sessionId", toStd(sid)}, {"stopped", true}, {"reason", "x"}});
  EXPECT_EQ(code([&] { syncWait(c->stop(sid)); }), "invalidResponse");
  fake->status = 409;
  fake->body = jsonBytes(Json{{"reason", "sessionMismatch"}});
  EXPECT_EQ(code([&] { syncWait(c->stop(sid)); }), "sessionMismatch");

  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  quint16 deadPort = closed.serverPort();
  closed.close();
  auto dead = client(deadPort);
  try {
    syncWait(dead->start("pipe", sid));
    FAIL();
  } catch (const HelperException& e) {
    EXPECT_EQ(e.code(), "transportError");
    EXPECT_EQ(e.message(), "Helper start request failed");
  }
}

TEST_F(HelperClientTest, FallbackToADirectStartOnlyForVerificationOrLaunchFailures) {
  const QString sid(32, 'c');
  struct Case {
    QByteArray code;
    bool fallsBack;
  };
  for (auto k : {Case{"coreVerificationFailed", true}, Case{"processLaunchFailed", true}, Case{"invalidRequest", false}}) {
    fake->status = 500;
    fake->body = jsonBytes(Json{{"code", k.code.toStdString()}, {"message", "no"}});
    auto c = client(fake->port());
    auto fallback = std::make_shared<FallbackCoreLauncher>(std::make_shared<HelperLauncher>(c, &isProcessAlive),
                                                           std::make_shared<DirectCoreLauncher>("/bin/true", 2000ms));
    try {
      auto lease = syncWait(fallback->start("pipe", sid));
      EXPECT_TRUE(k.fallsBack);
      EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
      EXPECT_EQ(lease->sessionId(), sid);
      EXPECT_TRUE(syncWait(lease->stop()).exitConfirmed);
    } catch (const HelperException& e) {
      EXPECT_FALSE(k.fallsBack) << k.code.toStdString();
      EXPECT_EQ(e.code(), QString::fromLatin1(k.code));
    }
    // The helper was asked to release the session after its failed start.
    EXPECT_TRUE(fake->requests.last().startsWith("POST /stop"));
  }
}

TEST(LaunchPolicy, OsErrorsBehindAFailedStart) {
  auto wrap = [](std::exception_ptr cause) {
    return std::make_exception_ptr(DesktopCoreFailure("start_failed", DesktopCorePhase::starting, 1, {}, {}, {}, cause));
  };
  struct Case {
    std::exception_ptr e;
    std::optional<int64_t> code;
    bool blocked;
  };
  std::vector<Case> cases = {
      {wrap(std::make_exception_ptr(HelperException("processLaunchFailed", "no", Json{{"osError", 1260}}))), 1260, true},
      {std::make_exception_ptr(HelperException("processLaunchFailed", "failed (os error 577)")), 577, true},
      {std::make_exception_ptr(HelperException("coreVerificationFailed", "x", Json{{"osError", 225}})), std::nullopt, false},
      {std::make_exception_ptr(ProcessStartError("x", 0)), std::nullopt, false},
      {std::make_exception_ptr(ProcessStartError("x", 5)), 5, false},
      {std::make_exception_ptr(std::runtime_error("x")), std::nullopt, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(launchOsError(c.e), c.code);
    EXPECT_EQ(isPolicyBlockedLaunch(c.e), c.blocked);
  }
}

TEST(CompactError, HttpFailuresNameTheirClassKindAndStatus) {
  using files::HttpErrorKind;
  files::HttpReply notFound;
  notFound.status = 404;
  panel::ApiReply unavailable;
  unavailable.status = 503;
  struct Case {
    std::exception_ptr e;
    QString text;
  } cases[] = {
      {std::make_exception_ptr(files::HttpError(HttpErrorKind::badResponse, "refused", notFound)),
       "HttpError(badResponse, HTTP 404)"},
      {std::make_exception_ptr(files::HttpError(HttpErrorKind::connectionTimeout, "slow")), "HttpError(connectionTimeout)"},
      {std::make_exception_ptr(files::HttpError("gone", true)), "HttpError(connectionError)"},
      {std::make_exception_ptr(panel::ApiError(HttpErrorKind::badResponse, "x", unavailable)), "ApiError(badResponse, HTTP 503)"},
      {std::make_exception_ptr(panel::ApiError(HttpErrorKind::cancelled, "x")), "ApiError(cancelled)"},
      {std::make_exception_ptr(HelperException("processLaunchFailed", "no")), "HelperException(processLaunchFailed, no, null)"},
      {std::make_exception_ptr(hostlink::TrayException("no notification area")), "TrayException: no notification area"},
      {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(compactError(c.e), c.text);
}

TEST(ProcessProbe, NonPositivePidsAreNotAlive) {
  app();
  EXPECT_FALSE(syncWait(isProcessAlive(0)));
  EXPECT_FALSE(syncWait(isProcessAlive(-3)));
  EXPECT_TRUE(syncWait(isProcessAlive(QCoreApplication::applicationPid())));
}

}  // namespace
