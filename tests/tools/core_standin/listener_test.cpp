// The stand-in's mixed listener as a client sees it: a download that outruns a slow reader
// still arrives whole, and the core holds little of it meanwhile; the core reports the memory
// it really holds.
#include "tests/tools/canned_server.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

constexpr qint64 kDownload = 20 << 20;

QByteArray payload() {
  QByteArray b(kDownload, '\0');
  for (qint64 i = 0; i < b.size(); ++i) b[i] = char(i * 7 + i / 4096);
  return b;
}

// Sends the whole payload to every connection and closes it once it is written.
struct BulkServer {
  explicit BulkServer(const QByteArray& bytes) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this, bytes] {
      QTcpSocket* s = server.nextPendingConnection();
      s->write(bytes);
      s->disconnectFromHost();
    });
  }
  QTcpServer server;
};

// Runs the Qt loop for `ms`.
void idle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Resident bytes of a process, as the system counts them.
qint64 residentOf(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

TEST(StandinListener, ASlowReaderGetsTheWholeDownloadWhileTheCoreHoldsLittleOfIt) {
  kstest::app();
  kstest::StartedStandinCore started;
  auto& core = started.core;
  const quint16 mixed = kstest::freePort();
  const QString profile = storage::appPath().getProfilePathForId(1);
  storage::writeEncryptedConfigFile(profile, QStringLiteral("mixed-port: %1\nrules:\n  - MATCH,DIRECT\n").arg(mixed));
  SetupParams setup;
  setup.base = SetupBase{profile, QString()};
  kstest::syncWait(core.controller->setupConfig(setup));
  kstest::syncWait(core.service->startListener());
  const qint64 corePid = *core.service->lifecycle().livePid();

  // The core tells the memory it holds, as the system counts it.
  const CoreMemoryStats stats = kstest::syncWait(core.service->getMemoryStats());
  const qint64 counted = residentOf(corePid);
  EXPECT_GT(stats.rss, 0);
  EXPECT_NEAR(double(stats.rss), double(counted), 0.2 * double(counted));
  EXPECT_GT(stats.heapInuse, 0);

  const QByteArray bytes = payload();
  BulkServer web(bytes);
  const quint16 port = web.server.serverPort();
  struct Case {
    const char* name;
    std::function<void(QTcpSocket&)> open;  // asks for a tunnel to the web server
    qsizetype replySize;
  };
  const Case cases[] = {
      {"HTTP CONNECT",
       [&](QTcpSocket& c) { c.write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(port).toLatin1()); },
       qsizetype(sizeof("HTTP/1.1 200 Connection established\r\n\r\n") - 1)},
      {"SOCKS5",
       [&](QTcpSocket& c) {
         QByteArray request("\x05\x01\x00\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x00", 13);
         qToBigEndian<quint16>(port, request.data() + 11);
         c.write(request);
       },
       2 + 10},
  };
  for (const auto& c : cases) {
    QTcpSocket client;
    // Reads nothing while this much waits: the rest stays with the sender.
    client.setReadBufferSize(64 * 1024);
    client.connectToHost(QHostAddress::LocalHost, mixed);
    ASSERT_TRUE(client.waitForConnected(3000)) << c.name;
    c.open(client);
    const qint64 before = residentOf(corePid);
    // A reader far slower than the server: it takes nothing for a while.
    idle(1500);
    const qint64 during = residentOf(corePid);
    EXPECT_LT(during - before, qint64(8 << 20)) << c.name << ": the core held the download for the reader";
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
      got += client.readAll();
      if (client.state() == QAbstractSocket::UnconnectedState && client.bytesAvailable() == 0) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    got += client.readAll();
    ASSERT_GE(got.size(), c.replySize) << c.name;
    got.remove(0, c.replySize);
    EXPECT_EQ(got.size(), kDownload) << c.name;
    EXPECT_TRUE(got == bytes) << c.name;
  }
  kstest::syncWait(rt::toTask(core.service->close()));
}

}  // namespace
