// The remote configuration as start-up builds it, against the stand-in panel as a process: the
// sources are a build setting the environment replaces, DNS-name sources and the release check's
// DNS name are read through the DoH resolver settings, and the PPanel flag is stored and brings
// the saved API base back in PPanel form.
#include "verdane/manager/app_services.h"
#include "tests/support/task_loop.h"
#include "tests/support/wait_for.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/update_check.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/setup_params.h"
#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

namespace {

template <class T>
rt::Future<T> finish(QCoro::Task<T> task, int maxMs = 30000) {
  return kstest::finishOnLoop(std::move(task), maxMs);
}

const char* const kSettings[] = {"KESTROVA_REMOTE_CONFIG_SOURCES", "KESTROVA_UPDATE_URL",     "KESTROVA_DOH_DOMESTIC_URL",
                                 "KESTROVA_DOH_DOMESTIC_ALT_URL",  "KESTROVA_DOH_GLOBAL_URL", "KESTROVA_TRUSTED_ROOTS"};

class RemoteConfigStart : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(home.isValid());
    storage::appPath().setHomeDirOverride(QDir(home.path()).filePath("data"));
    // The stand-in's payload cipher.
    qputenv("KESTROVA_OSS_AES_KEY", "0123456789abcdef");
    qputenv("KESTROVA_OSS_AES_IV", "fedcba9876543210");
    storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x5a'), "disk-label1", "xor-label1"));
    prefs = std::make_unique<storage::Preferences>(QDir(home.path()).filePath("prefs.json"));
    ASSERT_TRUE(prefs->open());
  }
  void TearDown() override {
    storage::appPath().setHomeDirOverride({});
    for (const char* name : kSettings) qunsetenv(name);
  }
  void pointAt(const kstest::PanelStandin& standin, const QString& sources) {
    qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", sources.toUtf8());
    qputenv("KESTROVA_TRUSTED_ROOTS", standin.caPath().toUtf8());
  }
  void resolvers(const kstest::PanelStandin& standin, const char* domestic, const char* alt, const char* global) {
    qputenv("KESTROVA_DOH_DOMESTIC_URL", (standin.httpsOrigin() + domestic).toUtf8());
    qputenv("KESTROVA_DOH_DOMESTIC_ALT_URL", (standin.httpsOrigin() + alt).toUtf8());
    qputenv("KESTROVA_DOH_GLOBAL_URL", (standin.httpsOrigin() + global).toUtf8());
  }
  // The resolver paths the stand-in was asked for name, in order.
  static QStringList resolverPathsAsked(const kstest::PanelStandin& standin, const QString& name) {
    QStringList out;
    for (const auto& entry : standin.log()) {
      const QString path = entry.toObject().value("path").toString();
      if (path.contains(QStringLiteral("name=") + name)) out << path.section(u'?', 0, 0);
    }
    return out;
  }
  // Closed before it goes, as start-up's owner does: its requests (the losers of a resolver race
  // among them) end while it lives.
  struct Closing {
    void operator()(AppServices* s) const {
      kstest::syncWait(s->close());
      delete s;
    }
  };
  std::unique_ptr<AppServices, Closing> started() {
    std::unique_ptr<AppServices, Closing> services(new AppServices());
    services->startAccount(*prefs, AccountSettings::fromEnvironment(), {});
    return services;
  }
  QTemporaryDir home;
  std::unique_ptr<storage::Preferences> prefs;
};

}  // namespace

// The built-in sources are the build's; the environment replaces them; a resolver setting that is
// not an https URL fails the start with its name.
TEST_F(RemoteConfigStart, SourcesAreTheBuildSettingAndTheEnvironmentReplacesThem) {
  qunsetenv("KESTROVA_REMOTE_CONFIG_SOURCES");
  const QStringList builtIn = AccountSettings::fromEnvironment().remoteConfigSources;
  EXPECT_EQ(builtIn, panel::splitRemoteConfigSources(QStringLiteral(KS_BUILT_IN_REMOTE_CONFIG_SOURCES)));
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", " https://a.example/c.json;cfg.example  ");
  EXPECT_EQ(AccountSettings::fromEnvironment().remoteConfigSources,
            (QStringList{"https://a.example/c.json", "cfg.example"}));

  for (const char* value : {"http://127.0.0.1/dns-query", "https://127.0.0.1", "dns.example/resolve"}) {
    qputenv("KESTROVA_DOH_GLOBAL_URL", value);
    try {
      AccountSettings::fromEnvironment();
      ADD_FAILURE() << value << " was taken";
    } catch (const AppException& e) {
      EXPECT_TRUE(e.message().contains("KESTROVA_DOH_GLOBAL_URL")) << e.message().toStdString();
    }
  }
}

// A DNS-name source: the domestic resolvers are raced, and when neither knows the name the global
// one is asked; the configuration it carries is loaded.
TEST_F(RemoteConfigStart, ADnsNameSourceIsReadThroughTheResolverSettings) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  struct Case {
    const char *domestic, *alt, *global;
    QStringList asked;  // sorted
  } cases[] = {
      {"/resolve", "/doh/nxdomain/dns-query", "/doh/fail/dns-query", {"/doh/nxdomain/dns-query", "/resolve"}},
      {"/doh/nxdomain/resolve", "/doh/fail/dns-query", "/dns-query",
       {"/dns-query", "/doh/fail/dns-query", "/doh/nxdomain/resolve"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domestic);
    standin.control(R"({"clearLog":true})");
    pointAt(standin, QStringLiteral("aes.config.test"));
    resolvers(standin, c.domestic, c.alt, c.global);
    auto services = started();
    auto fetched = finish(services->remoteConfig()->fetchConfig());
    ASSERT_TRUE(fetched.isDone());
    ASSERT_FALSE(fetched.hasError()) << rt::errorText(fetched.error()).toStdString();
    EXPECT_EQ(fetched.get().hosts, QStringList{standin.httpsOrigin()});
    QStringList asked;
    kstest::pumpUntil(
        [&] { return (asked = resolverPathsAsked(standin, QStringLiteral("aes.config.test"))).size() >= c.asked.size(); },
        kstest::kGuardMs);
    asked.sort();
    EXPECT_EQ(asked, c.asked);
  }
}

// The release check's DNS name goes to the first domestic and the global resolver at once.
TEST_F(RemoteConfigStart, TheReleaseChecksDnsNameRacesTheFirstDomesticAndTheGlobalResolver) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  pointAt(standin, standin.httpOrigin() + "/oss/config.json");
  resolvers(standin, "/doh/fail/resolve", "/doh/hold/dns-query", "/dns-query");
  qputenv("KESTROVA_UPDATE_URL", "update.release.test");
  auto services = started();
  auto release = finish(services->updateCheck()->checkForUpdate(QStringLiteral("1.0.0")));
  ASSERT_TRUE(release.isDone());
  ASSERT_TRUE(release.get().has_value());
  EXPECT_EQ((*release.get())["version"], "v99.0.0");
  EXPECT_EQ((*release.get())["body"], "Stand-in release");
  QStringList asked;
  kstest::pumpUntil(
      [&] { return (asked = resolverPathsAsked(standin, QStringLiteral("update.release.test"))).size() >= 2; }, kstest::kGuardMs);
  asked.sort();
  EXPECT_EQ(asked, (QStringList{"/dns-query", "/doh/fail/resolve"}));
}

// Each applied configuration stores its PPanel flag; the next start reads it and restores the
// saved API base in PPanel form.
TEST_F(RemoteConfigStart, ThePpanelFlagIsStoredAndTheSavedBaseComesBackInItsForm) {
  for (const char* flavor : {"ppanel", "v2board"}) {
    SCOPED_TRACE(flavor);
    const bool pp = QByteArray(flavor) == "ppanel";
    kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH), {"--flavor", flavor});
    ASSERT_TRUE(standin.ok());
    prefs = std::make_unique<storage::Preferences>(QDir(home.path()).filePath(QStringLiteral("%1.json").arg(flavor)));
    ASSERT_TRUE(prefs->open());
    pointAt(standin, standin.httpOrigin() + "/oss/config.json");
    {
      auto services = started();
      EXPECT_FALSE(services->remoteConfig()->cachedApiUsesPpanelRoutes());
      auto fetched = finish(services->remoteConfig()->fetchConfig());
      ASSERT_TRUE(fetched.isDone() && !fetched.hasError());
      EXPECT_EQ(prefs->getBool(QStringLiteral("api_uses_ppanel_routes")), std::optional<bool>(pp));
      // The host search that follows stores the base it finds; a base saved without its API path
      // (as an older version or the user left it) replaces it.
      kstest::pumpUntil([&] { return services->accountServices()->api().baseUrl().has_value(); }, kstest::kGuardMs);
      // A base set without its API path takes the PPanel form on a PPanel panel.
      panel::ApiService& api = services->accountServices()->api();
      api.updateBaseUrl(standin.httpsOrigin());
      EXPECT_EQ(api.clientBaseUrl(), standin.httpsOrigin() + (pp ? "/v1/" : "/"));
      storage::SecurePreferences(*prefs).setString(QStringLiteral("api_base_url"), standin.httpsOrigin());
      kstest::syncWait(services->close());
    }
    auto again = started();
    EXPECT_EQ(again->remoteConfig()->cachedApiUsesPpanelRoutes(), pp);
    EXPECT_EQ(again->accountServices()->api().clientBaseUrl(), standin.httpsOrigin() + (pp ? "/v1/" : "/"));
    kstest::syncWait(again->close());
  }
}

// Without a saved base the configured host is restored, in PPanel form when the last
// configuration was a PPanel one.
TEST_F(RemoteConfigStart, TheConfiguredHostComesBackInThePanelsForm) {
  struct Case {
    bool ppanel;
    const char* base;
  } cases[] = {{true, "https://p.example/v1/"}, {false, "https://p.example/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppanel);
    prefs = std::make_unique<storage::Preferences>(QDir(home.path()).filePath(QStringLiteral("host-%1.json").arg(c.ppanel)));
    ASSERT_TRUE(prefs->open());
    prefs->setBool(QStringLiteral("api_uses_ppanel_routes"), c.ppanel);
    qputenv("KESTROVA_PANEL_HOST", "https://p.example");
    auto services = started();
    qunsetenv("KESTROVA_PANEL_HOST");
    EXPECT_EQ(services->accountServices()->api().clientBaseUrl(), QString::fromLatin1(c.base));
    kstest::syncWait(services->close());
  }
}

// The account panel's forced reload (after the network comes back) asks the sources again even
// though a configuration is already loaded.
TEST_F(RemoteConfigStart, TheAccountPanelsReloadFetchesTheConfigurationAgain) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  pointAt(standin, standin.httpOrigin() + "/oss/config.json");
  auto services = started();
  auto asked = [&] {
    int n = 0;
    for (const auto& entry : standin.log())
      if (entry.toObject().value("path").toString().startsWith(QStringLiteral("/oss/config.json"))) ++n;
    return n;
  };
  auto loaded = finish(services->remoteConfig()->ensureOssConfigLoaded());
  ASSERT_TRUE(loaded.isDone() && !loaded.hasError());
  ASSERT_TRUE(services->remoteConfig()->remoteConfig().has_value());
  const int before = asked();
  ASSERT_GE(before, 1);
  auto reloaded = finish(services->accountServices()->reloadRemoteConfig());
  ASSERT_TRUE(reloaded.isDone() && !reloaded.hasError());
  EXPECT_EQ(asked(), before + 1);
}

// The app's configuration source runs the ensure round even while a configuration is held: a
// cached one, never fetched in this run, is fetched again (profile updates go through it).
TEST_F(RemoteConfigStart, TheSourcesEnsureRoundRunsWhileACachedConfigurationIsHeld) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  pointAt(standin, standin.httpOrigin() + "/oss/config.json");
  auto asked = [&] {
    int n = 0;
    for (const auto& entry : standin.log())
      if (entry.toObject().value("path").toString().startsWith(QStringLiteral("/oss/config.json"))) ++n;
    return n;
  };
  {
    auto first = started();
    auto loaded = finish(first->remoteConfig()->ensureOssConfigLoaded());
    ASSERT_TRUE(loaded.isDone() && !loaded.hasError());
    ASSERT_TRUE(first->remoteConfig()->remoteConfig().has_value());
  }
  auto services = started();
  auto cached = finish(services->remoteConfig()->loadCachedRemoteConfig());
  ASSERT_TRUE(cached.isDone() && !cached.hasError());
  ASSERT_TRUE(services->remoteConfig()->remoteConfig().has_value());
  const int before = asked();
  sc::Container root(services->overrides());
  const RemoteConfigSource* source = root.read(remoteConfigSourceProvider);
  ASSERT_NE(source, nullptr);
  auto ensured = finish(source->ensureLoaded());
  ASSERT_TRUE(ensured.isDone() && !ensured.hasError());
  EXPECT_EQ(asked(), before + 1);
}
