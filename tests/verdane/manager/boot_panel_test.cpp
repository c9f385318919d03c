// The panel clients as start-up wires them, with the stand-in panel (and core) as processes: panel
// requests follow the user's running proxy, then the embedded tunnel through the core (until the
// user's profile is set up), network failures read as the catalogue's sentences, and an ended
// session is reset once, in the foreground only.
#include "verdane/manager/boot.h"
#include "tests/support/boot_home.h"
#include "tests/support/core_home.h"
#include "tests/support/forwarding_proxy.h"
#include "tests/support/task_loop.h"
#include "tests/support/stored_settings.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "platform/toolkit/widgets/binding.h"
#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/embedded_proxy.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <QGuiApplication>
#include <QWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include "tests/support/main_window.h"
#include "tests/support/wait_for.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

// Passed to the options as the function itself, so start-up builds the core's parts when it calls
// it, not when the options are filled in.
CoreService::Parts standInCore() { return kstest::standInCoreParts(QStringLiteral(KS_CORE_PATH)); }


// Runs the task on the loop for at most maxMs, so the future can come back still pending. Look at
// isDone() before get(): a pending future holds neither a value nor an error.
template <class T>
rt::Future<T> finish(QCoro::Task<T> task, int maxMs = 30000) {
  return kstest::finishOnLoop(std::move(task), maxMs);
}

using UserProxy = kstest::ForwardingProxy;

// The fixture owns what the tests change for the whole process: the home folder override, the
// error text hooks and the environment. Each test keeps its Bootstrap as a local, so it is
// destroyed before TearDown takes these back, and the temporary home is removed last, with the
// fixture.
class PanelRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::guiAppWithMainWindow();
    ASSERT_TRUE(home.isValid());
    // A fatal failure inside the helper returns from the helper only. The wrapper makes SetUp stop
    // as well, and googletest then skips the test body.
    ASSERT_NO_FATAL_FAILURE(kstest::prepareBootHome(home.path(), KS_HOSTLINK_PATH));
  }
  void TearDown() override {
    storage::appPath().setHomeDirOverride({});
    // The hooks outlive a Bootstrap, so without this a later test in the same process would read
    // its error texts through them.
    setErrorTextHooks({});
    // The test bodies set only KESTROVA_PANEL_HOST. Unsetting a variable that is not set does
    // nothing, so the same list serves every test.
    for (const char* name : {"KESTROVA_REMOTE_CONFIG_SOURCES", "KESTROVA_PANEL_HOST"}) qunsetenv(name);
  }
  static AppServicesOptions withStandInCore(const QString& homePath) {
    AppServicesOptions options;
    options.coreParts = standInCore;
    options.assetRoot = kstest::coreAssetRoot(homePath);
    // A port picked for each call keeps the tunnel's listener off a port that something else on
    // the machine already holds.
    options.embeddedMixedPort = kstest::freePort();
    return options;
  }
  QTemporaryDir home;
};

// The password begins and ends with a space, so trimming it anywhere on the way would change what
// is sent.
QCoro::Task<Json> signIn(AccountServices& account) {
  return account.session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass "));
}

// Gives one entry per logged request, in log order and with duplicates kept; a request logged
// without a host gives an empty string. The port is part of the text, so callers compare with
// "name:port".
QStringList loggedHosts(const kstest::PanelStandin& standin) {
  QStringList hosts;
  for (const auto& entry : standin.log()) hosts << entry.toObject().value(QStringLiteral("host")).toString();
  return hosts;
}

// A profile stored through the app's own import road (checked by the core) under this id.
Profile importProfile(Bootstrap& boot, int64_t id, int mixedPort) {
  const QByteArray yaml = QStringLiteral("mixed-port: %1\nmode: rule\nproxies:\n"
                                         "  - {name: Loop, type: http, server: 127.0.0.1, port: %1}\n"
                                         "proxy-groups:\n  - {name: Proxy, type: select, proxies: [Loop, DIRECT]}\n"
                                         "rules:\n  - MATCH,Proxy\n")
                              .arg(mixedPort)
                              .toUtf8();
  // The validator keeps a pointer into boot's services. This holds because the save is waited for
  // below, while boot is alive.
  CoreController* core = &boot.services().coreController();
  files::ProfileValidator validate = [core](QString path, QString secret) {
    return core->validateProfile(std::move(path), std::move(secret));
  };
  Profile saved = kstest::syncWait(files::saveProfileFile(Profile::normal(id, QStringLiteral("Account")), yaml, validate,
                                                          std::nullopt));
  // The order matters: the file is saved first, then the profile is listed, and only then does its
  // id become current, so whatever follows the current id finds both. The profile returned by the
  // save is listed, not the one passed in.
  boot.container().notifier(profilesProvider)->put(saved);
  boot.container().notifier(currentProfileIdProvider)->setValue(id);
  return saved;
}

}  // namespace

// The panel's name does not resolve here; only the user's running proxy reaches it. Before the
// start-up has finished, and once the proxy stops, panel requests go direct.
TEST_F(PanelRoutingTest, PanelRequestsGoThroughTheUsersRunningProxy) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  UserProxy proxy(standin.httpPort());
  const QString base = QStringLiteral("http://panel.kestrova.test:%1/api/v1").arg(standin.httpPort());
  qputenv("KESTROVA_PANEL_HOST", base.toUtf8());
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  panel::EmbeddedProxyService* chooser = boot.services().embeddedProxy();
  ASSERT_NE(chooser, nullptr);
  const QUrl url(base + QStringLiteral("/passport/auth/login"));
  boot.container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) {
    p.mixedPort = proxy.port();
    return p;
  });
  // No core is started in this test: a run time that is not null is what counts as a running
  // proxy, and the port comes from the settings above.
  boot.container().notifier(runTimeProvider)->setValue(int64_t(1));
  // Port and run time are both set by now, so the missing attach is the one thing that keeps this
  // direct.
  EXPECT_EQ(chooser->findProxy(url), "DIRECT") << "start-up has not finished";
  // Takes the place of the full attach() that the tests with a core run.
  boot.globalState().markAttached();
  EXPECT_EQ(chooser->findProxy(url), QStringLiteral("PROXY localhost:%1").arg(proxy.port()));
  // A loopback address stays direct even with the proxy running. findProxy only decides the route,
  // so nothing needs to listen on port 9.
  EXPECT_EQ(chooser->findProxy(QUrl("http://127.0.0.1:9/x")), "DIRECT");

  AccountServices* account = boot.services().accountServices();
  auto login = finish(signIn(*account));
  ASSERT_TRUE(login.isDone());
  ASSERT_FALSE(login.hasError()) << rt::errorText(login.error()).toStdString();
  EXPECT_TRUE(account->signedIn());
  // The two checks belong together: the proxy was asked for the panel's name, and the panel
  // received a request under that same name.
  EXPECT_TRUE(proxy.hosts.contains(QStringLiteral("panel.kestrova.test:%1").arg(standin.httpPort()))) << proxy.hosts.join(", ").toStdString();
  EXPECT_TRUE(loggedHosts(standin).contains(QStringLiteral("panel.kestrova.test:%1").arg(standin.httpPort())));

  // Port and attached state stay as they were; clearing the run time alone must bring the direct
  // route back.
  boot.container().notifier(runTimeProvider)->setValue(std::nullopt);
  EXPECT_EQ(chooser->findProxy(url), "DIRECT");
  kstest::syncWait(boot.close());
}

// The tunnel runs in the app's core: the remote proxies are delay-tested there (the dead one is
// passed over), panel requests then reach the panel through the tunnel's port, and the next
// successful setup of the user's profile turns the tunnel off again.
TEST_F(PanelRoutingTest, TheTunnelCarriesPanelRequestsUntilTheProfileIsSetUp) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  const QString base = QStringLiteral("http://localhost:%1/api/v1").arg(standin.httpPort());
  qputenv("KESTROVA_PANEL_HOST", base.toUtf8());
  Bootstrap boot(withStandInCore(home.path()));
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  auto attached = kstest::start(boot.attach());
  ASSERT_TRUE(kstest::pumpUntil([&] { return attached->done; }, kstest::kGuardMs));
  panel::EmbeddedProxyService* tunnel = boot.services().embeddedProxy();
  ASSERT_NE(tunnel, nullptr);
  EXPECT_EQ(boot.container().read(embeddedProxyProvider), tunnel);

  // Two entries share the name "Relay". The first connects directly and works; the second points
  // at port 1, where a connection is refused. The sign-in below succeeds through "Relay" only if
  // the working entry is the one in use under that name.
  const QList<Json> remote{Json{{"name", "Dead"}, {"type", "http"}, {"server", "127.0.0.1"}, {"port", 1}},
                           Json{{"name", "Relay"}, {"type", "direct"}},
                           Json{{"name", "Relay"}, {"type", "http"}, {"server", "127.0.0.1"}, {"port", 1}}};
  auto enabling = finish(tunnel->enableWithProxies(remote, base + QStringLiteral("/guest/comm/config")), 60000);
  ASSERT_TRUE(enabling.isDone());
  ASSERT_FALSE(enabling.hasError());
  // The call can finish without an error and still report false, so the result is checked apart
  // from hasError().
  ASSERT_TRUE(enabling.get());
  EXPECT_TRUE(boot.container().notifier(setupActionProvider)->embeddedProxyActive());
  const QUrl url(base + QStringLiteral("/passport/auth/login"));
  EXPECT_EQ(tunnel->findProxy(url), QStringLiteral("PROXY localhost:%1").arg(boot.services().embeddedProxy()->mixedPort()));
  const ProxiesData picked = kstest::syncWait(boot.services().coreController().handler().getProxies());
  EXPECT_EQ(picked.proxies.value(QStringLiteral("GLOBAL")).value("now", Json()), "Relay");

  // The delay tests may already have moved bytes, so the total is read just before the sign-in and
  // only its growth counts.
  const double before = kstest::syncWait(boot.services().coreController().handler().getTotalTraffic(false)).downValue();
  AccountServices* account = boot.services().accountServices();
  auto login = finish(signIn(*account));
  ASSERT_TRUE(login.isDone());
  ASSERT_FALSE(login.hasError()) << rt::errorText(login.error()).toStdString();
  const double after = kstest::syncWait(boot.services().coreController().handler().getTotalTraffic(false)).downValue();
  // The panel on localhost can be reached without the tunnel too, so a successful sign-in alone
  // would not show which way it went.
  EXPECT_GT(after, before) << "the sign-in reached the panel through the core";

  importProfile(boot, 1, kstest::freePort());
  ApplyOptions force;
  force.force = true;
  auto applying = finish(boot.container().notifier(setupActionProvider)->applyProfile(force), 60000);
  ASSERT_TRUE(applying.isDone());
  ASSERT_FALSE(applying.hasError()) << rt::errorText(applying.error()).toStdString();
  EXPECT_TRUE(applying.get());
  EXPECT_FALSE(tunnel->enabled());
  // The profile is applied but setRunning() is not called, so no user proxy takes over and the
  // route falls back to direct.
  EXPECT_EQ(tunnel->findProxy(url), "DIRECT");
  kstest::syncWait(boot.close());
}

// After start-up a refused panel request reads as the catalogue's sentence in the banner, not as
// the client's "HTTP status 404"; a failure with nothing to say reads as the catalogue's too.
TEST_F(PanelRoutingTest, NetworkFailuresReadAsTheCataloguesSentences) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  const AppLocalizations& texts = currentAppLocalizations();
  panel::ApiRequest missing;
  // A whole address in place of a route, so this test needs no KESTROVA_PANEL_HOST.
  missing.path = standin.httpOrigin() + QStringLiteral("/no/such/route");
  auto sent = finish(boot.services().accountServices()->api().send(missing));
  ASSERT_TRUE(sent.isDone());
  ASSERT_TRUE(sent.hasError());
  EXPECT_EQ(userFacingErrorMessage(sent.error(), texts), texts.networkNotFoundError(404));

  // Built by hand, so the result does not hang on the machine's resolver. The kind is the general
  // connectionError, yet the expected sentence is the one for a failed host lookup.
  const std::exception_ptr lookup = std::make_exception_ptr(
      files::HttpError(files::HttpErrorKind::connectionError, QStringLiteral("Failed host lookup: 'panel.kestrova.test'")));
  EXPECT_EQ(userFacingErrorMessage(lookup, texts), texts.networkHostLookupError());
  // Unknown kind, empty texts and no status leave nothing to quote, which is the case for the
  // general sentence.
  const std::exception_ptr retried =
      std::make_exception_ptr(panel::ApiError(files::HttpErrorKind::unknown, QString(), std::nullopt, QString()));
  EXPECT_EQ(userFacingErrorMessage(retried, texts), texts.unknownNetworkError());
  kstest::syncWait(boot.close());
}

// A session the panel ends while the app is in the background stays as it is; in the foreground
// it is reset once: the proxy stopped, the groups, delays, currency and notices cleared, the token
// and profile 999999 gone and no profile current.
TEST_F(PanelRoutingTest, AnEndedSessionIsResetInTheForegroundOnly) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_PANEL_HOST", (standin.httpOrigin() + QStringLiteral("/api/v1")).toUtf8());
  Bootstrap boot(withStandInCore(home.path()));
  int shownLogin = 0;
  // Counts the calls instead of noting that one came, so a second reset would be seen.
  boot.setShowLogin([&shownLogin] { ++shownLogin; });
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  auto attached = kstest::start(boot.attach());
  ASSERT_TRUE(kstest::pumpUntil([&] { return attached->done; }, kstest::kGuardMs));
  sc::Container& c = boot.container();
  AccountServices* account = boot.services().accountServices();
  auto login = finish(signIn(*account));
  ASSERT_FALSE(login.hasError()) << rt::errorText(login.error()).toStdString();

  // This id is the one the reset has to remove; a profile under another id would not test that.
  importProfile(boot, Profile::kPanelSubscriptionId, kstest::freePort());
  ApplyOptions force;
  force.force = true;
  auto applying = finish(c.notifier(setupActionProvider)->applyProfile(force), 60000);
  ASSERT_TRUE(applying.isDone() && !applying.hasError() && applying.get());
  auto running = finish(c.notifier(setupActionProvider)->setRunning(true), 60000);
  ASSERT_TRUE(running.isDone());
  ASSERT_FALSE(running.hasError()) << rt::errorText(running.error()).toStdString();
  // The proxy has to be running here, or the later check that it was stopped would pass without a
  // reset.
  ASSERT_TRUE(c.read(isStartProvider));
  // Group, delay and currency are filled by hand so that the reset has something to clear. The
  // currency check holds its meaning only while "$" differs from kDefaultCurrencySymbol.
  Group group;
  group.name = QStringLiteral("Proxy");
  c.notifier(groupsProvider)->setValue(QList<Group>{group});
  DelayMap delays;
  delays.insert(QStringLiteral("http://t.example"), OrderedMap<QString, std::optional<int64_t>>{{QStringLiteral("Loop"), 12}});
  c.notifier(delayDataSourceProvider)->setValue(delays);
  c.notifier(currencySymbolStateProvider)->setState(QStringLiteral("$"));
  // Comes after sign-in and setup, which need a live session. The app learns of the end only from
  // its next panel request, the one refresh() makes.
  standin.control(R"({"expired": true})");

  // Only isDone() is asserted, as a refresh on an ended session may well fail. The extra 300 ms
  // let work started by the refresh run: in the background, that is the time in which a wrong
  // reset would show. The asserts leave just the lambda, hence the wrapper around each call.
  auto refresh = [&] {
    auto refreshing = finish(c.notifier(panelActionProvider)->refreshPanelDataSilently(true, true, true));
    ASSERT_TRUE(refreshing.isDone());
    kstest::pump(300);
  };
  {
    // Lives to the end of the block, so both refreshes see the lifecycle state set through it.
    tk::Binding binding;
    binding.platform().setLifecycleState(tk::AppLifecycleState::paused);
    ASSERT_NO_FATAL_FAILURE(refresh());
    EXPECT_TRUE(account->signedIn()) << "nothing is cleared in the background";
    EXPECT_TRUE(c.read(isStartProvider));
    EXPECT_EQ(shownLogin, 0);
    // The same refresh against the same ended session: the lifecycle state is the only difference
    // between the two halves.
    binding.platform().setLifecycleState(tk::AppLifecycleState::resumed);
    ASSERT_NO_FATAL_FAILURE(refresh());
    // The reset may go on after the refresh has returned, so the test waits for the login to be
    // shown before it looks at the state.
    ASSERT_TRUE(kstest::pumpUntil([&] { return shownLogin > 0; }, kstest::kGuardMs));
  }
  // Covers both refreshes: none from the background one, one from the foreground one.
  EXPECT_EQ(shownLogin, 1);
  EXPECT_FALSE(account->signedIn());
  EXPECT_FALSE(c.read(isStartProvider)) << "the proxy is stopped";
  EXPECT_TRUE(c.read(groupsProvider).isEmpty());
  EXPECT_TRUE(c.read(delayDataSourceProvider).isEmpty());
  EXPECT_EQ(c.read(currencySymbolStateProvider), kDefaultCurrencySymbol);
  EXPECT_FALSE(c.read(userInfoStateProvider).has_value());
  for (const Profile& p : c.read(profilesProvider)) EXPECT_NE(p.id, Profile::kPanelSubscriptionId);
  EXPECT_EQ(c.read(currentProfileIdProvider), std::nullopt);
  kstest::syncWait(boot.close());
}
