// The app's downloads other than the account API as start-up wires them, against a loopback
// server behind the user's proxy: text, update and "More" link downloads go through the running
// proxy with their agents, subscriptions and module resources go direct with the subscription
// agent, loopback and images go direct; certificates follow the "Verify TLS certificates"
// switch, the update download always verifies, and the core's root bundle is trusted.
#include "verdane/manager/boot.h"
// The loopback servers read their certificates from the panel tests' data.
#undef KS_TEST_DATA_DIR
#define KS_TEST_DATA_DIR KS_PANEL_TEST_DATA_DIR
#include "tests/verdane/common/panel/panel_test_server.h"
#include "tests/support/boot_home.h"
#include "tests/support/core_home.h"
#include "tests/support/forwarding_proxy.h"
#include "tests/support/main_window.h"
#include "tests/support/stored_settings.h"
#include "tests/support/task_loop.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/common/panel/http_overrides.h"
#include "verdane/common/panel/user_agent.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/action_scripts.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ks;
using kstest::Answer;
using kstest::ForwardingProxy;
using kstest::PanelTestServer;

namespace {

template <class T>
rt::Future<T> finish(QCoro::Task<T> task, int maxMs = 30000) {
  return kstest::finishOnLoop(std::move(task), maxMs);
}

const QString kUserAgent = QStringLiteral("Kestrova-Test/7");

class AppDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::guiAppWithMainWindow();
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(kstest::prepareBootHome(home.path(), KS_HOSTLINK_PATH));
    // The core's root bundle in the asset folder: the test CA that signed the servers' certificate.
    const QString bundle = QDir(kstest::coreAssetRoot(home.path())).filePath(panel::kCoreRootsAsset);
    QDir().mkpath(QFileInfo(bundle).absolutePath());
    QFile out(bundle);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kstest::testData("ca.pem"));
  }
  void TearDown() override { storage::appPath().setHomeDirOverride({}); }

  AppServicesOptions options() const {
    AppServicesOptions o;
    o.assetRoot = kstest::coreAssetRoot(home.path());
    return o;
  }
  // The user's proxy runs on the proxy's port, with the user's own agent set.
  static void runEngine(Bootstrap& boot, quint16 port) {
    boot.container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) {
      p.mixedPort = port;
      p.globalUa = kUserAgent;
      return p;
    });
    boot.container().notifier(runTimeProvider)->setValue(int64_t(1));
  }
  static void checkCertificates(Bootstrap& boot, bool on) {
    boot.container().notifier(appSettingProvider)->update([on](AppSettingProps a) {
      a.checkCertificate = on;
      return a;
    });
  }
  static QCoro::Task<QString> update(Bootstrap& boot, QString path, QString url) {
    return boot.services().downloads().downloadUpdate(files::CancelToken(), {}, std::move(path), std::move(url));
  }
  static QCoro::Task<QString> text(Bootstrap& boot, QString url) {
    return files::getTextResponseForUrl(boot.services().http(), std::move(url));
  }
  static bool sawPath(const ForwardingProxy& proxy, const QByteArray& path) {
    for (const QByteArray& head : proxy.heads)
      if (head.left(head.indexOf("\r\n")).contains(path)) return true;
    return false;
  }
  QTemporaryDir home;
};

const QByteArray kIconSet = R"({"icons":[{"name":"a","url":"https://i.example/a.png"}]})";
const QByteArray kMoreLinks = R"({"groups":[{"name":"G","list":[{"text":"T","icon":"i","link":"https://l.example"}]}]})";

}  // namespace

// The operator's hosts do not resolve here: only the user's running proxy reaches them.
TEST_F(AppDownloadsTest, DownloadsGoThroughTheRunningProxyAndSubscriptionsDirect) {
  PanelTestServer server;
  server.setHandler([](const kstest::SeenRequest& r) {
    // Through the proxy the request line names the whole address.
    const QByteArray path = r.target.startsWith('/') ? r.target : QUrl::fromEncoded(r.target).path(QUrl::FullyEncoded).toUtf8();
    if (path.startsWith("/icons.json")) return Answer{200, {}, kIconSet};
    if (path == "/Kestrova-Setup.dmg") return Answer{200, {}, "installer"};
    if (path == "/more.json") return Answer::json(200, kMoreLinks);
    if (path == "/fix.js" || path == "/logo.PNG") return Answer{200, {}, "$done({})"};
    return Answer{404};
  });
  ForwardingProxy proxy(server.origin().section(u':', -1).toUShort());
  const QString port = server.origin().section(u':', -1);
  const QString host = QStringLiteral("downloads.kestrova.test:") + port;
  Bootstrap boot(options());
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  runEngine(boot, proxy.port());

  // An icon set: through the proxy with the user's agent.
  auto icons = finish(boot.container().notifier(iconSetsActionProvider)->importUrl("http://" + host + "/icons.json", "Set"));
  ASSERT_TRUE(icons.isDone());
  ASSERT_FALSE(icons.hasError()) << rt::errorText(icons.error()).toStdString();
  EXPECT_EQ(proxy.headerFor(host, "user-agent"), kUserAgent.toUtf8());

  // The update: through the proxy with the browser base agent, a disk image as well.
  QTemporaryDir downloads;
  auto installer = finish(update(boot, downloads.filePath("Kestrova-Setup.dmg"), "http://" + host + "/Kestrova-Setup.dmg"));
  ASSERT_TRUE(installer.isDone());
  ASSERT_FALSE(installer.hasError()) << rt::errorText(installer.error()).toStdString();
  EXPECT_TRUE(sawPath(proxy, "/Kestrova-Setup.dmg"));
  EXPECT_EQ(server.requests().last().header("User-Agent"), panel::browserUserAgentBase().toUtf8());

  // The "More" links: their own client by the same rule.
  auto more = finish(boot.services().accountServices()->fetchMoreLinkConfig("http://" + host + "/more.json"));
  ASSERT_TRUE(more.isDone() && !more.hasError());
  ASSERT_TRUE(more.get().has_value()) << proxy.hosts.join(", ").toStdString();
  EXPECT_TRUE(sawPath(proxy, "/more.json"));

  // A module's resource comes as a subscription does: direct, with the subscription agent.
  // "localhost" is not kept direct by the proxy rule itself.
  auto watched = boot.container().listen(mitmModulesProvider, [](const auto&, const auto&) {});
  ASSERT_TRUE(kstest::pumpUntil([&] { return boot.container().read(mitmModulesProvider).hasValue(); }));
  const int proxiedBefore = proxy.hosts.size();
  const QString module = QStringLiteral("#!name=Demo\n[Script]\nfix = type=http-response,pattern=^https?://api\\.example\\.com/v1,"
                                        "script-path=http://localhost:%1/fix.js,requires-body=1\n")
                             .arg(port);
  auto created = finish(boot.container().notifier(mitmModulesActionProvider)->create(module));
  ASSERT_TRUE(created.isDone());
  ASSERT_FALSE(created.hasError()) << rt::errorText(created.error()).toStdString();
  EXPECT_EQ(created.get().resources.size(), 1u);
  EXPECT_EQ(server.requests().last().target, "/fix.js");
  EXPECT_EQ(server.requests().last().header("User-Agent"), boot.globalState().subscriptionAgent().toUtf8());
  EXPECT_NE(server.requests().last().header("User-Agent"), kUserAgent.toUtf8());
  // Images go direct too.
  auto image = finish(text(boot, QStringLiteral("http://localhost:%1/logo.PNG").arg(port)));
  ASSERT_TRUE(image.isDone() && !image.hasError());
  EXPECT_EQ(proxy.hosts.size(), proxiedBefore);

  // Once the proxy stops, downloads go direct.
  boot.container().notifier(runTimeProvider)->setValue(std::nullopt);
  auto direct = finish(text(boot, QStringLiteral("http://localhost:%1/icons.json?again").arg(port)));
  ASSERT_TRUE(direct.isDone() && !direct.hasError());
  EXPECT_EQ(proxy.hosts.size(), proxiedBefore);
  watched.close();
  kstest::syncWait(boot.close());
}

// The servers' certificate names 127.0.0.1 and localhost, signed by the CA of the core's bundle.
TEST_F(AppDownloadsTest, CertificatesFollowTheSwitchAndTheCoreRoots) {
  PanelTestServer server(true);
  server.setHandler([](const kstest::SeenRequest& r) {
    if (r.target == "/icons.json") return Answer{200, {}, kIconSet};
    return Answer{200, {}, "installer"};
  });
  const QString port = server.origin().section(u':', -1);
  ForwardingProxy proxy(port.toUShort());
  Bootstrap boot(options());
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  runEngine(boot, proxy.port());
  QTemporaryDir downloads;

  // The update download verifies always: a certificate of the core's roots passes.
  auto trusted = finish(update(boot, downloads.filePath("a.exe"), QStringLiteral("https://localhost:%1/a.exe").arg(port)));
  ASSERT_TRUE(trusted.isDone());
  EXPECT_FALSE(trusted.hasError()) << rt::errorText(trusted.error()).toStdString();

  // Another name than the certificate's: refused while checking is on.
  const QString misnamed = QStringLiteral("https://downloads.kestrova.test:%1/icons.json").arg(port);
  auto kindOf = [](const rt::Future<QString>& f) {
    try {
      std::rethrow_exception(f.error());
    } catch (const files::HttpError& e) {
      return e.kind();
    } catch (...) {
      return files::HttpErrorKind::unknown;
    }
  };
  auto refused = finish(text(boot, misnamed));
  ASSERT_TRUE(refused.isDone() && refused.hasError());
  EXPECT_EQ(kindOf(refused), files::HttpErrorKind::badCertificate);

  checkCertificates(boot, false);
  auto accepted = finish(text(boot, misnamed));
  ASSERT_TRUE(accepted.isDone());
  ASSERT_FALSE(accepted.hasError()) << rt::errorText(accepted.error()).toStdString();
  EXPECT_EQ(accepted.get().toUtf8(), kIconSet);
  auto release = finish(update(boot, downloads.filePath("b.exe"), QStringLiteral("https://downloads.kestrova.test:%1/b.exe").arg(port)));
  ASSERT_TRUE(release.isDone() && release.hasError());
  EXPECT_EQ(kindOf(release), files::HttpErrorKind::badCertificate);
  EXPECT_FALSE(QFile::exists(downloads.filePath("b.exe")));
  EXPECT_TRUE(proxy.hosts.contains(QStringLiteral("downloads.kestrova.test:") + port));
  kstest::syncWait(boot.close());
}
