// The update check over scripted transports: which source gives the document, what a failing
// source hides, and the release record against the running version.
#include "tests/verdane/common/panel/config_rig.h"
#include "verdane/common/panel/update_check.h"
#include "verdane/l10n/app_localizations.h"
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;
using kstest::ConfigServiceTest;
using kstest::Step;

namespace {

class UpdateCheckTest : public ConfigServiceTest {
 protected:
  // A held remote configuration with the given extra members.
  void holdConfig(const QString& members) {
    secure["cached_remote_config"] = QStringLiteral("{\"hosts\":[\"https://a.example\"]") + members + "}";
    make();
    api->setToken(QStringLiteral("account-token"));
    auto loaded = start(svc->loadCachedRemoteConfig());
    ASSERT_TRUE(loaded.isDone() && loaded.get());
  }
  std::optional<Json> check(const QString& builtIn = {}, const QString& local = QStringLiteral("1.0.0")) {
    UpdateCheck checker({api.get(), svc.get(), builtIn});
    auto f = start(checker.checkForUpdate(local));
    loop->advance(120'000);  // replays of a refused request wait
    EXPECT_TRUE(f.isDone());
    return f.isDone() ? f.get() : std::nullopt;
  }
  void serve(const QString& hostPath, Step step) { proxied.routes[hostPath] = step; }
};

const QByteArray kUrlDoc = R"({"version":"v2.0.0","body":"From the URL","download_url":"https://dl.example/k.exe"})";

TEST_F(UpdateCheckTest, TheUpdateUrlWinsAndAFailingOneHidesTheOtherSources) {
  holdConfig(R"(,"UpdateUrl":"https://u.example/update.json","appUpdate":{"version":"3.0.0"})");
  serve("u.example/update.json", {0, 200, kUrlDoc});
  serve("b.example/builtin.json", {0, 200, R"({"version":"4.0.0"})"});
  std::optional<Json> release = check(QStringLiteral("https://b.example/builtin.json"));
  ASSERT_TRUE(release);
  EXPECT_EQ((*release)["version"], "v2.0.0") << "the version as published";
  EXPECT_EQ((*release)["body"], "From the URL");
  EXPECT_EQ((*release)["html_url"], "https://dl.example/k.exe");
  // The update source is not the panel: no token goes there.
  ASSERT_FALSE(proxied.sent.isEmpty());
  for (const auto& [name, value] : proxied.sent.last().headers) EXPECT_NE(name.toLower(), "authorization");

  // A non-2xx answer ends the check; neither the map nor the built-in source is tried.
  serve("u.example/update.json", {0, 404, kUrlDoc});
  EXPECT_FALSE(check(QStringLiteral("https://b.example/builtin.json")));
  EXPECT_EQ(proxied.count("b.example/builtin.json"), 0);

  // An undecodable document falls through to the embedded map.
  serve("u.example/update.json", {0, 200, "<html>"});
  release = check(QStringLiteral("https://b.example/builtin.json"));
  ASSERT_TRUE(release);
  EXPECT_EQ((*release)["version"], "3.0.0");
  EXPECT_EQ((*release)["body"], currentAppLocalizations().newVersionReleased().toStdString());
  EXPECT_TRUE((*release)["download_url"].is_null());
  EXPECT_EQ((*release)["html_url"], "");
}

TEST_F(UpdateCheckTest, DnsNamesTheBuiltInSourceAndTheRunningVersion) {
  holdConfig(R"(,"UpdateUrl":"update.example")");
  serve(kstest::kAliDns, {0, 200, kstest::dohAnswer(R"({"version":"1.2.0","forceUpdate":" true "})")});
  std::optional<Json> release = check();
  ASSERT_TRUE(release);
  EXPECT_EQ((*release)["forceUpdate"], 1);
  // Read over DNS-over-HTTPS: the first domestic and the global resolver raced through the
  // account client, with its time-outs and without the account token.
  EXPECT_EQ(proxied.count(kstest::kDohPub), 0);
  ASSERT_GE(proxied.count(kstest::kAliDns), 1);
  ASSERT_GE(proxied.count(kstest::kCloudflare), 1);
  for (const auto& r : proxied.sent) {
    EXPECT_EQ(QUrlQuery(r.url).queryItemValue("name"), QStringLiteral("update.example"));
    EXPECT_EQ(r.connectTimeoutMs, 30000);
    for (const auto& [name, value] : r.headers) EXPECT_NE(name.toLower(), "authorization");
  }
  // Equal or older versions are no release; so is a version that does not parse.
  EXPECT_FALSE(check({}, QStringLiteral("v1.2.0")));
  EXPECT_FALSE(check({}, QStringLiteral("2.0")));
  serve(kstest::kAliDns, {0, 200, kstest::dohAnswer(R"({"version":"soon"})")});
  EXPECT_FALSE(check());

  // Without "UpdateUrl" or "appUpdate" the built-in source answers.
  proxied.routes.erase(kstest::kAliDns);
  holdConfig({});
  serve("b.example/builtin.json", {0, 200, R"({"version":"1.0.1","platforms":{"windows":{"download_url":"https://dl.example/w.exe"}}})"});
  release = check(QStringLiteral("https://b.example/builtin.json"));
  ASSERT_TRUE(release);
  EXPECT_EQ((*release)["download_url"], "https://dl.example/w.exe");
  EXPECT_FALSE(check(QStringLiteral("https://nothing.example/x.json"))) << "a refused source is no update";
}

}  // namespace
