// The shared download clients over loopback: credentials from the URL, subscriptions direct
// with their one retry, update downloads written atomically with the browser base agent, and
// the installer file helpers.
#include "panel_test_server.h"
#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "tests/tools/canned_server.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/common/panel/user_agent.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;
using kstest::Answer;
using kstest::PanelTestServer;

namespace {

class DownloadClientsTest : public ::testing::Test {
 protected:
  void SetUp() override { kstest::app(); }
  template <class T>
  static rt::Future<T> finish(QCoro::Task<T> task, int maxMs = 10000) {
    return kstest::finishOnLoop(std::move(task), maxMs);
  }
  // The engine "runs" on a port where nothing listens: a request sent through it fails.
  int asked = 0;
  bool engineOn = false;
  DownloadClients clients{[this] {
    ++asked;
    return ProxyState{engineOn, false, int(kstest::freePort()), {}, true};
  }};
};

TEST(DownloadTarget, UserInfoBecomesBasicAuthorization) {
  struct Case {
    QString url, plain, target;
  } cases[] = {
      {"https://us%40er:pa%3Ass@h.example/s?token=1", "us@er:pa:ss", "https://h.example/s?token=1"},
      {"https://h.example/s", "", "https://h.example/s"},
      {"https://us@er:pw@h.example/s#f@g", "us@er:pw", "https://h.example/s#f@g"},
  };
  for (const Case& c : cases) {
    const files::DownloadTarget t = files::downloadTarget(c.url);
    EXPECT_EQ(t.url.toString(QUrl::FullyEncoded), c.target);
    if (c.plain.isEmpty()) {
      EXPECT_TRUE(t.headers.isEmpty());
    } else {
      ASSERT_EQ(t.headers.size(), 1);
      EXPECT_EQ(t.headers[0].second, "Basic " + c.plain.toUtf8().toBase64()) << c.url.toStdString();
    }
  }
  // A URL neither reader takes fails before any request; one only the strict reader takes is
  // handed on as it reads.
  EXPECT_THROW(files::downloadTarget("https://a%zz:b@h.example/s"), FormatError);
  EXPECT_THROW(files::downloadTarget("http://h.example:99999/"), FormatError);
  const files::DownloadTarget hostless = files::downloadTarget("https://");
  EXPECT_TRUE(hostless.url.host().isEmpty());
  EXPECT_TRUE(hostless.headers.isEmpty());
}

TEST_F(DownloadClientsTest, SubscriptionGoesDirectWithItsAgentAndRetriesOnceAfterADrop) {
  PanelTestServer server;
  int calls = 0;
  server.setHandler([&](const kstest::SeenRequest& r) {
    if (r.target == "/missing") return Answer{404};
    return ++calls == 1 ? Answer{200, {}, {}, false, true} : Answer{200, {}, "proxies: []"};
  });
  QString url = server.url("/sub");
  url.replace("://", "://u:p@");
  url.replace("127.0.0.1", "localhost");  // not kept direct by the proxy rule itself
  engineOn = true;
  kstest::LogCapture log(LogLevel::warning);
  auto f = finish(files::getFileResponseForUrl(clients.client(), url, "Sub/1"));
  ASSERT_FALSE(f.hasError()) << rt::errorText(f.error()).toStdString();
  EXPECT_EQ(f.get().body, "proxies: []");
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[1].header("User-Agent"), "Sub/1");
  EXPECT_EQ(server.requests()[1].header("authorization"), "Basic " + QByteArray("u:p").toBase64());
  EXPECT_EQ(asked, 0);  // never through the app's proxy rule

  auto missing = finish(files::getFileResponseForUrl(clients.client(), server.url("/missing"), "Sub/1"));
  EXPECT_TRUE(missing.hasError());
  EXPECT_EQ(server.requests().size(), 3);  // a bad status is not retried
  // The warning names the failure by its client class, kind and status.
  EXPECT_EQ(log.count("getFileResponseForUrl error HttpError(badResponse, HTTP 404)"), 1) << log.lines.join('\n').toStdString();
}

// A general lookup on the shared client that names no agent goes out as the browser base; a
// short-lived client (the "More" links and their lookups) adds no header of its own, so the
// platform's default agent goes out. A request that names its own agent keeps it on both.
TEST_F(DownloadClientsTest, OnlyTheSharedClientAddsTheBrowserBaseAgent) {
  PanelTestServer server;
  server.setHandler([](const kstest::SeenRequest&) { return Answer{200, {}, "ok"}; });
  std::unique_ptr<files::HttpClient> shortLived = clients.makeClient();
  const struct {
    files::HttpClient* client;
    bool addsBrowserBase;
  } cases[] = {{&clients.client(), true}, {shortLived.get(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addsBrowserBase ? "shared client" : "short-lived client");
    auto plain = finish(c.client->get(QUrl(server.url("/plain")), {}));
    ASSERT_FALSE(plain.hasError()) << rt::errorText(plain.error()).toStdString();
    const QByteArray agent = server.requests().last().header("User-Agent");
    if (c.addsBrowserBase) EXPECT_EQ(agent, browserUserAgentBase().toUtf8());
    else EXPECT_FALSE(agent.contains("Quillbeam")) << agent.toStdString();
    auto own = finish(c.client->get(QUrl(server.url("/own")), {{"User-Agent", "Own/1"}}));
    ASSERT_FALSE(own.hasError());
    EXPECT_EQ(server.requests().last().header("User-Agent"), "Own/1");
  }
}

TEST_F(DownloadClientsTest, UpdateDownloadWritesTheFileOrNothing) {
  PanelTestServer server;
  server.setHandler([](const kstest::SeenRequest& r) {
    if (r.target == "/gone.exe") return Answer{500};
    return Answer{200, {}, "MZ-installer"};
  });
  QTemporaryDir dir;
  const QString path = dir.filePath("update/Kestrova-setup.exe");
  QList<std::pair<qint64, qint64>> seen;
  auto ok = finish(clients.downloadUpdate(files::CancelToken(), [&](qint64 r, qint64 t) { seen.append({r, t}); }, path,
                                          server.url("/setup.exe")));
  ASSERT_FALSE(ok.hasError()) << rt::errorText(ok.error()).toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "MZ-installer");
  EXPECT_EQ(seen.value(0).first, 12);
  EXPECT_EQ(asked, 1);  // the app's proxy rule decides
  EXPECT_EQ(server.requests().value(0).header("User-Agent"), browserUserAgentBase().toUtf8());

  const QString failed = dir.filePath("update/other.exe");
  auto bad = finish(clients.downloadUpdate(files::CancelToken(), {}, failed, server.url("/gone.exe")));
  EXPECT_TRUE(bad.hasError());
  EXPECT_FALSE(QFile::exists(failed));
  auto ftp = finish(clients.downloadUpdate(files::CancelToken(), {}, failed, "ftp://h.example/a.exe"));
  EXPECT_TRUE(ftp.hasError());

  clearUpdateDownloads(dir.filePath("update"));
  EXPECT_FALSE(QDir(dir.filePath("update")).exists());
  clearUpdateDownloads(dir.filePath("update"));  // a missing folder is no error
  EXPECT_THROW(launchDownloadedInstaller(path), StateError);
}

TEST_F(DownloadClientsTest, AnInstallerLargerThanAReplyMayHoldStreamsToDiskWithProgress) {
  // Past the 64 MiB a reply may hold: the bytes go to the file as they arrive.
  const qint64 size = 70LL * 1024 * 1024 + 3;
  QByteArray installer(size, 'x');
  installer[0] = 'M';
  installer[size - 1] = 'Z';
  PanelTestServer server;
  server.setHandler([&](const kstest::SeenRequest&) { return Answer{200, {}, installer}; });
  QTemporaryDir dir;
  const QString path = dir.filePath("update/Kestrova-setup.exe");
  QList<std::pair<qint64, qint64>> seen;
  bool fileWhileRunning = false;
  auto done = finish(clients.downloadUpdate(files::CancelToken(),
                                            [&](qint64 r, qint64 t) {
                                              seen.append({r, t});
                                              fileWhileRunning = fileWhileRunning || QFile::exists(path);
                                            },
                                            path, server.url("/setup.exe")),
                     60000);
  ASSERT_FALSE(done.hasError()) << rt::errorText(done.error()).toStdString();
  EXPECT_EQ(QFileInfo(path).size(), size);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(1), "M");
  file.seek(size - 1);
  EXPECT_EQ(file.read(1), "Z");
  // Reported as it arrives, not once at the end: how many reports depends on how the bytes come in.
  ASSERT_GE(seen.size(), 2);
  EXPECT_LT(seen.first().first, size);
  for (int i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
  EXPECT_EQ(seen.last(), std::make_pair(size, size));
  EXPECT_FALSE(fileWhileRunning);  // only a complete installer appears under its name

  // Cancelled midway: nothing is left behind.
  files::CancelToken cancel;
  const QString other = dir.filePath("update/other.exe");
  auto stopped = finish(clients.downloadUpdate(cancel, [&](qint64 r, qint64) { if (r > size / 2) cancel.cancel(); }, other,
                                               server.url("/setup.exe")),
                        60000);
  ASSERT_TRUE(stopped.hasError());
  EXPECT_FALSE(QFile::exists(other));
  EXPECT_EQ(QDir(dir.filePath("update")).entryList(QDir::Files), QStringList{"Kestrova-setup.exe"});
}

}  // namespace
