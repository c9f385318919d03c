/*
 * Tests the marks that show an item as updating, and the updates of geo data, icon sets, scripts
 * and rule providers. The first fixture uses virtual time and a scripted core: the action asks the
 * core for a geo update, the test plays the core's start and finish events, and marks and banners
 * are checked. The second stores rows in a real database, starts the container and lets the action
 * fetch from loopback servers, whose request logs show what was considered due. In both, rows,
 * answers and marks must be in place before the run that reads them.
 */
#include "tests/support/state_test.h"
#include "tests/verdane/providers/action_support.h"
// The panel tests' certificates: a CA trusted explicitly and a loopback server it signed.
#undef KS_TEST_DATA_DIR
// Has to be redefined before the panel server header is included, because a header picks up the
// value in force where it uses the macro.
#define KS_TEST_DATA_DIR KS_PANEL_TEST_DATA_DIR
#include "tests/verdane/common/panel/panel_test_server.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_resources.h"
#include "verdane/providers/action_updating.h"
#include "verdane/providers/core_state.h"
#include <QDir>
#include <future>

using namespace ks;

namespace {

// Updating marks and geo updates on virtual time, with a scripted core and recorded banners.
class MarksTest : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // Reads geoRefused at the time of the call, so a test can turn refusal on after SetUp() has
    // run.
    core.answers[QStringLiteral("geo.update")] = [this](const Json&) -> Json {
      if (geoRefused) throw core::CoreMethodException(QStringLiteral("busy"), QStringLiteral("busy"));
      return Json();
    };
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(core::coreHandlerProvider, &controller),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    // Starts out connected; one test later takes the status down and up again to imitate a lost
    // core.
    container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  }
  // Subscriptions go before the container they were taken on. Together with SetUp() this can also
  // run in the middle of a test to get a fresh container.
  void TearDown() override {
    kept.clear();
    container.reset();
    StateTest::TearDown();
  }
  std::shared_ptr<UpdatingKeys> keys() { return container->notifier(updatingKeysProvider); }
  bool marked(const QString& key) { return container->read(updatingKeysProvider).contains(key); }
  std::shared_ptr<GeoResourceAction> geo() { return container->notifier(geoResourceActionProvider); }

  kstest::ScriptedCore core;
  core::CoreController controller{core};
  kstest::RecordingDialogs dialogs;
  bool geoRefused = false;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
};

}  // namespace

TEST_F(MarksTest, TheSweepDropsOnlyCoreMarksSeenFor180Seconds) {
  // Reading the notifier is what brings the sweeper to life; its value isn't needed.
  container->notifier(updatingActionProvider);
  keys()->start(QStringLiteral("profile_1"));  // the app's own work: never swept
  loop->advance(60000);
  keys()->start(QStringLiteral("provider_a"), UpdatingScope::core);
  keys()->start(QStringLiteral("provider_b"), UpdatingScope::core);
  // The timer runs since the first mark; the core marks are first seen at the next tick.
  loop->advance(UpdatingAction::kStaleAfter - 1);
  // One millisecond short of the limit counted from the moment of marking, so the mark must still
  // stand. One more sweep period then takes it past the limit.
  EXPECT_TRUE(marked(QStringLiteral("provider_a")));
  loop->advance(UpdatingAction::kSweepPeriod);
  EXPECT_FALSE(marked(QStringLiteral("provider_a")));
  EXPECT_FALSE(marked(QStringLiteral("provider_b")));
  // Both marks go in the same sweep and share one warning. The text is compared from its end, so
  // whatever precedes it doesn't matter.
  const QStringList discarded = warnings.filter(QStringLiteral("discard stale updating state"));
  ASSERT_EQ(discarded.size(), 1);
  EXPECT_TRUE(discarded.first().endsWith(QStringLiteral("discard stale updating state: provider_a, provider_b")));
  // Another hour of virtual time, in milliseconds, leaves the app's own mark untouched.
  loop->advance(3600000);
  EXPECT_TRUE(marked(QStringLiteral("profile_1")));
}

TEST_F(MarksTest, AGeoUpdateIsAnnouncedOnlyWhenTheAppAskedForIt) {
  struct Case {
    const char* name;
    std::optional<bool> requested;  // none: the app did not ask; else whether success is announced
    bool skipped;
    std::optional<QString> error;
    bool disconnect;
    QStringList banners;
  };
  // The flag silences success but not failure: update-all passes false and shows nothing when it
  // works, yet the download error still appears.
  const QList<Case> cases{
      {"asked from the item", true, false, std::nullopt, false, {"MMDB updated"}},
      {"already current", true, true, std::nullopt, false, {"MMDB is already up to date"}},
      {"asked by update-all", false, false, std::nullopt, false, {}},
      {"the core failed", false, false, QStringLiteral("download timed out"), false, {"download timed out"}},
      {"not asked by the app", std::nullopt, false, std::nullopt, false, {}},
      {"core lost meanwhile", true, false, std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp() once, so each case tears that down and builds anew. The
    // banners are cleared by hand because dialogs outlives the container.
    TearDown();
    dialogs.banners.clear();
    SetUp();
    if (c.requested) {
      rt::spawn(geo()->updateGeoResource(GeoResource::MMDB, *c.requested));
      loop->runUntilIdle();
    } else {
      // Without a request from the app, the core's start event sets the mark. The lower-case name
      // must lead to the same key as MMDB.
      geo()->handleCoreUpdate(QStringLiteral("mmdb"), true, false, std::nullopt);
    }
    EXPECT_TRUE(marked(QStringLiteral("geo_resource_MMDB")));
    if (c.disconnect) {
      // Losing the core forgets the request, so the finish event that follows the reconnect is
      // treated as one nobody asked for and shows no banner.
      container->notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
      container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
    }
    geo()->handleCoreUpdate(QStringLiteral("MMDB"), false, c.skipped, c.error);
    EXPECT_EQ(dialogs.banners, c.banners);
    EXPECT_FALSE(marked(QStringLiteral("geo_resource_MMDB")));
  }
}

TEST_F(MarksTest, ARefusedGeoRequestRestoresTheTracking) {
  geoRefused = true;
  bool failed = false;
  // Takes what it needs as parameters and not as captures, since a coroutine keeps copies of its
  // parameters while captures stay in the lambda object.
  auto run = [](std::shared_ptr<GeoResourceAction> g, bool* failed) -> QCoro::Task<void> {
    try {
      co_await g->updateGeoResource(GeoResource::GEOIP);
    } catch (const core::CoreMethodException&) {
      *failed = true;
    }
  };
  rt::spawn(run(geo(), &failed));
  loop->runUntilIdle();
  EXPECT_TRUE(failed);
  EXPECT_FALSE(marked(QStringLiteral("geo_resource_GEOIP")));
  // The refused request must leave no trace: a later finish event for the same resource, here
  // spelled geo-ip, counts as unasked and stays silent.
  geo()->handleCoreUpdate(QStringLiteral("geo-ip"), false, false, std::nullopt);
  EXPECT_TRUE(dialogs.banners.isEmpty());

  const PatchClashConfig before = container->read(patchClashConfigProvider);
  // A bad URL is rejected before anything is written, which the comparison with the earlier
  // configuration confirms.
  EXPECT_THROW(geo()->updateGeoResourceUrl(GeoResource::GEOIP, QStringLiteral("not a url")), ArgumentError);
  EXPECT_TRUE(valueEquals(container->read(patchClashConfigProvider), before));
  geo()->updateGeoResourceUrl(GeoResource::GEOIP, QStringLiteral("https://mirror.example/geoip.dat"));
  EXPECT_EQ(*container->read(patchClashConfigProvider).geoXUrl.find(GeoResource::GEOIP),
            QStringLiteral("https://mirror.example/geoip.dat"));
}

namespace {

// The stored resources on the real database and the loopback server.
class ResourcesActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    core.answers[QStringLiteral("ruleSet.compile")] = [](const Json&) {
      return Json{{"behavior", "classical"}, {"format", "yaml"}};
    };
    core.answers[QStringLiteral("geo.update")] = [](const Json&) { return Json(); };
  }
  void startResources() {
    startActions();
    subscriptions.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  }
  std::shared_ptr<ResourcesAction> action() { return container->notifier(resourcesActionProvider); }
  // Takes the path from the request line: GET /icons2 HTTP/1.1 gives /icons2. The list is sorted
  // so that the order in which requests arrive doesn't matter.
  QStringList requestedPaths() const {
    QStringList out;
    for (const QByteArray& r : server.requests()) out << QString::fromUtf8(r.split(' ').value(1));
    out.sort();
    return out;
  }
  // The id is part of the URL, so a request path tells which set was fetched. An empty last means
  // the set was never updated.
  IconSet iconSet(int64_t id, std::optional<QDateTime> last) {
    IconSet s;
    s.id = id;
    s.name = QStringLiteral("set") + QString::number(id);
    s.url = server.url(QStringLiteral("/icons") + QString::number(id));
    s.lastUpdateTime = last;
    s.order = id;
    return s;
  }
  static QByteArray iconJson() { return R"({"name":"Flags","icons":[{"name":"cn","url":"https://i.example/cn.png"}]})"; }
};

}  // namespace

TEST_F(ResourcesActionTest, TheAutomaticRunUpdatesWhatIsDueAndNoRuleProviderWithoutTheCore) {
  const QDateTime now = QDateTime::currentDateTime();
  ClashProvider provider;
  provider.id = 9;
  provider.label = QStringLiteral("rules");
  provider.url = server.url(QStringLiteral("/rules"));
  // Scripts come over https only: a loopback TLS server under the test CA, which the client trusts.
  kstest::PanelTestServer tls(true);
  client.addTrustedRoots(kstest::testCa());
  QStringList tlsPaths;
  tls.setHandler([&tlsPaths](const kstest::SeenRequest& r) {
    tlsPaths << QString::fromUtf8(r.target);
    return kstest::Answer{200, {}, "main = c => c"};
  });
  Script script{4, QStringLiteral("fix"), now.addDays(-30), tls.url(QStringLiteral("/script")), 0};
  onDb([&](db::Database& d) {
    // Set 1 was updated 23 hours ago and is not due; set 2, at 25 hours, and set 3, never updated,
    // are. So /icons2 and /icons3 are requested, and /rules stays out.
    d.iconSetsDao().putAll({iconSet(1, now.addSecs(-23 * 3600)), iconSet(2, now.addSecs(-25 * 3600)),
                            iconSet(3, std::nullopt)});
    d.clashProvidersDao().put(provider);
    d.scriptsDao().put(script);
  });
  startResources();
  // One answer per icon set although two are expected to be used, so a wrong request for set 1
  // would be answered too and show up in the paths.
  for (int i = 0; i < 3; ++i) server.push({200, {}, iconJson()});
  wait(action()->autoUpdate());
  EXPECT_EQ(requestedPaths(), (QStringList{"/icons2", "/icons3"}));
  EXPECT_EQ(tlsPaths, QStringList{"/script"});
  EXPECT_FALSE(action()->autoUpdating());

  // A second run while one is going returns at once.
  // The database is held busy so that the first run is still reading when the second comes.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  // Blocks the database until the gate opens, so the gate must be opened before finish(first),
  // which could otherwise never end.
  database->run([opened](db::Database&) { opened.wait(); });
  auto first = begin(action()->autoUpdate());
  auto second = begin(action()->autoUpdate());
  gate->set_value();
  EXPECT_TRUE(second->done);
  EXPECT_FALSE(first->done);
  EXPECT_TRUE(action()->autoUpdating());
  finish(first);
  EXPECT_FALSE(action()->autoUpdating());
}

TEST_F(ResourcesActionTest, UpdateAllSkipsItemsAlreadyUpdatingAndReportsFailuresByName) {
  ClashProvider busy;
  busy.id = 9;
  busy.label = QStringLiteral("busy rules");
  busy.url = server.url(QStringLiteral("/rules"));
  onDb([&](db::Database& d) {
    d.iconSetsDao().putAll({iconSet(1, std::nullopt)});
    d.clashProvidersDao().put(busy);
  });
  startResources();
  // Marks the provider as if another update were running. It is then skipped without being
  // reported, so /rules is missing from the requests and the failures name set1 alone.
  container->notifier(updatingKeysProvider)->start(busy.updatingKey());
  server.push({500, {}, "gone"});
  const QList<UpdatingMessage> failures = wait(action()->updateAll());
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures.first().label, QStringLiteral("set1"));
  EXPECT_EQ(requestedPaths(), QStringList{"/icons1"});
  // The failed icon set doesn't stop the run: the four geo requests still go to the core.
  EXPECT_EQ(core.count(QStringLiteral("geo.update")), 4);
}
