// The run command's program as a user starts it: its own data directory, the stand-in core,
// what it prints and what it leaves in the data directory.
#include "tests/support/qt_loop.h"
#include "tests/support/wait_for.h"
#include "tests/tools/canned_server.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using kstest::CannedServer;
using kstest::freePort;

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(dir.isValid());
    web = std::make_unique<CannedServer>("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    samplePort = freePort();
  }

  QString home() const { return dir.filePath("home"); }
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  struct Copy {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString out, err;
    void read() {
      out += QString::fromUtf8(process->readAllStandardOutput());
      err += QString::fromUtf8(process->readAllStandardError());
    }
  };

  std::unique_ptr<Copy> start(const QStringList& args, const QMap<QString, QString>& extra = {}) {
    auto copy = std::make_unique<Copy>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KESTROVA_CIPHER_SETTINGS");
    env.insert("KESTROVA_HOME", home());
    env.insert("KESTROVA_MIXED_PORT", QString::number(samplePort));
    env.insert("KESTROVA_TEST_URL", QStringLiteral("http://127.0.0.1:%1/generate_204").arg(web->port()));
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    copy->process->setProcessEnvironment(env);
    copy->process->start(QStringLiteral(KS_RUN_PATH), args);
    return copy;
  }
  // Until the copy has reported its delays (true) or has ended.
  bool startedUp(Copy& copy) {
    kstest::pumpUntil(
        [&] {
          copy.read();
          return copy.out.contains("Try: curl") || copy.process->state() == QProcess::NotRunning;
        },
        kstest::kGuardMs);
    return copy.out.contains("Try: curl");
  }
  // Until the copy ends by itself; its exit code, or -1 while it still runs.
  int ended(Copy& copy) {
    kstest::pumpUntil(
        [&] {
          copy.read();
          return copy.process->state() == QProcess::NotRunning;
        },
        kstest::kGuardMs);
    copy.read();
    return copy.process->state() == QProcess::NotRunning ? copy.process->exitCode() : -1;
  }
  void stop(Copy& copy) {
    ::kill(pid_t(copy.process->processId()), SIGINT);
    EXPECT_EQ(ended(copy), 0) << copy.out.toStdString();
  }
  // Names and digests of every file under the data directory's profile and temporary folders.
  QMap<QString, QByteArray> storedProfiles() const {
    QMap<QString, QByteArray> out;
    for (const char* folder : {"profiles", "temp"}) {
      QDirIterator it(QDir(home()).filePath(folder), QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        out.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
      }
    }
    return out;
  }
  QByteArray profileOfPort(quint16 port, const QString& proxies) {
    return QStringLiteral("mixed-port: %1\nproxies:\n%2proxy-groups: []\nrules:\n  - MATCH,DIRECT\n")
        .arg(port)
        .arg(proxies)
        .toUtf8();
  }

  QTemporaryDir dir;
  std::unique_ptr<CannedServer> web;  // the test URL
  quint16 samplePort = 0;
};

TEST_F(RunCommand, SampleProxiesAnswerOnLoopback) {
  auto copy = start({});
  ASSERT_TRUE(startedUp(*copy)) << copy->out.toStdString() << copy->err.toStdString();
  EXPECT_TRUE(copy->out.contains(QStringLiteral("listener on 127.0.0.1:%1").arg(samplePort))) << copy->out.toStdString();
  for (const char* name : {"Loopback HTTP", "Loopback SOCKS5"})
    EXPECT_TRUE(copy->out.contains(QRegularExpression(QStringLiteral("\\n  %1: \\d+ ms\\n").arg(name)))) << name;
  QTcpServer probe;
  if (probe.listen(QHostAddress::LocalHost, 8388)) {  // nothing else listens there
    EXPECT_TRUE(copy->out.contains("\n  Tokyo: Failed\n")) << copy->out.toStdString();
  }
  EXPECT_GE(web->requests, 2);
  stop(*copy);
}

TEST_F(RunCommand, ProfileFileSetsTheListenerPort) {
  const quint16 own = freePort();
  const QString nowhere =
      QStringLiteral("  - {name: Nowhere, type: ss, server: 127.0.0.1, port: %1, cipher: aes-128-gcm, password: x}\n").arg(freePort());
  const QString path = file("own.yaml", profileOfPort(own, nowhere));
  auto copy = start({path});
  ASSERT_TRUE(startedUp(*copy)) << copy->out.toStdString() << copy->err.toStdString();
  EXPECT_TRUE(copy->out.contains(QStringLiteral("listener on 127.0.0.1:%1\n").arg(own))) << copy->out.toStdString();
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, own);
  EXPECT_TRUE(socket.waitForConnected(5000));
  stop(*copy);
}

TEST_F(RunCommand, RefusedFilesChangeNothing) {
  const QString good = file("good.yaml", profileOfPort(freePort(), QString()));
  auto first = start({good});
  ASSERT_TRUE(startedUp(*first)) << first->out.toStdString() << first->err.toStdString();
  stop(*first);
  const auto before = storedProfiles();
  ASSERT_FALSE(before.isEmpty());

  QDir(dir.path()).mkdir("folder");
  struct Case {
    const char* what;
    QString path;
    QString says;
  };
  const Case cases[] = {
      {"missing", dir.filePath("missing.yaml"), "there is no such file"},
      {"folder", dir.filePath("folder"), "it is a folder, not a file"},
      {"empty", file("empty.yaml", {}), "the file is empty"},
      {"not a configuration", file("words.yaml", "hello world\n"), "This file is not a config that can be imported"},
      // Looks like one, but the core does not accept it.
      {"refused by the core", file("broken.yaml", "proxies: [unclosed\n"), ""},
  };
  for (const auto& c : cases) {
    auto copy = start({c.path});
    EXPECT_EQ(ended(*copy), 1) << c.what << "\n" << copy->out.toStdString();
    const QString line = copy->out.section("Stopped: ", 1).section('\n', 0, 0);
    EXPECT_FALSE(line.isEmpty()) << c.what << "\n" << copy->out.toStdString();
    EXPECT_TRUE(line.contains(c.says)) << c.what << ": " << line.toStdString();
    EXPECT_EQ(storedProfiles(), before) << c.what;
  }
}

TEST_F(RunCommand, SecondCopyLeavesTheFirstAlone) {
  auto first = start({});
  ASSERT_TRUE(startedUp(*first)) << first->out.toStdString() << first->err.toStdString();
  const auto before = storedProfiles();
  auto second = start({file("other.yaml", profileOfPort(freePort(), QString()))});
  EXPECT_EQ(ended(*second), 0) << second->out.toStdString() << second->err.toStdString();
  EXPECT_TRUE(second->out.contains("already running")) << second->out.toStdString();
  EXPECT_EQ(storedProfiles(), before);
  EXPECT_EQ(first->process->state(), QProcess::Running);
  stop(*first);
}

// A failure of the core's start reaches the user as the catalogue's text of its cause; the
// failure record itself is only logged.
TEST_F(RunCommand, CoreStartFailureIsToldByItsCause) {
  auto copy = start({}, {{"KESTROVA_STANDIN_EXIT_AT_START", "1"}});
  EXPECT_EQ(ended(*copy), 1) << copy->out.toStdString();
  EXPECT_TRUE(copy->out.contains("Stopped: ")) << copy->out.toStdString();
  EXPECT_FALSE(copy->out.contains("DesktopCoreFailure")) << copy->out.toStdString();
  EXPECT_TRUE(copy->err.contains("DesktopCoreFailure(start_failed")) << copy->err.toStdString();
}

}  // namespace
