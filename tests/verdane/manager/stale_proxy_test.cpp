// A process killed with the system proxy on leaves the marker ("1"); the next start's recovery
// only stops the proxy through the library, whose stop puts the user's setting from before back
// (not "no proxy"): the library kept it in the data folder.
#include "platform/system/system_proxy.h"
#include "tests/support/qt_loop.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

ks::sys::ProxySetting usersOwnSetting() {
  ks::sys::ProxySetting s;
  s.manual = true;
  s.server = "10.0.0.7:3128";
  s.bypass = "intranet.example;<local>";
  return s;
}

std::optional<ks::sys::ProxySetting> stateFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return ks::sys::decodeProxySetting(f.readAll().toStdString());
}

}  // namespace

TEST(StaleProxy, AKilledProcessLeavesTheMarkerAndTheNextStartRestoresTheUsersSetting) {
  kstest::app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString state = QDir(dir.path()).filePath("system_proxy.state");
  const QString marker = QDir(dir.path()).filePath("system_proxy_active.marker");
  qputenv("KESTROVA_SYSTEM_PROXY_FILE", state.toLocal8Bit());
  qputenv("KESTROVA_HOME", dir.path().toLocal8Bit());  // the library's data folder
  {
    QFile f(state);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(ks::sys::encodeProxySetting(usersOwnSetting())));
  }

  QProcess holder;
  holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  holder.start(QStringLiteral(KS_PROXY_CHILD), {"hold", KS_HOSTLINK_PATH, marker});
  ASSERT_TRUE(holder.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("proxy on") && holder.waitForReadyRead(30000)) said += holder.readAll();
  ASSERT_TRUE(said.contains("proxy on")) << said.toStdString();
  const auto during = stateFile(state);
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->manual);
  EXPECT_NE(during->server.find("7890"), std::string::npos) << during->server;
  {
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1"));
  }

  holder.kill();  // no clean-up runs
  ASSERT_TRUE(holder.waitForFinished(10000));
  EXPECT_TRUE(QFile::exists(marker));
  EXPECT_EQ(stateFile(state)->server, during->server);

  QProcess next;
  next.setProcessChannelMode(QProcess::ForwardedChannels);
  next.start(QStringLiteral(KS_PROXY_CHILD), {"recover", KS_HOSTLINK_PATH, marker});
  ASSERT_TRUE(next.waitForFinished(30000));
  EXPECT_EQ(next.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(marker));
  const auto after = stateFile(state);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, usersOwnSetting());

  // A start without a marker leaves the setting alone.
  QProcess clean;
  clean.start(QStringLiteral(KS_PROXY_CHILD), {"recover", KS_HOSTLINK_PATH, marker});
  ASSERT_TRUE(clean.waitForFinished(30000));
  EXPECT_EQ(*stateFile(state), usersOwnSetting());
  qunsetenv("KESTROVA_HOME");
}
