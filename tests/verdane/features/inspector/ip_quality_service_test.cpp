// ipQualityProvider over the installed lookup, the real database in a temporary directory and the
// scripted services, on virtual time (the database's answers arrive through the Qt loop).
#include "tests/support/qt_loop.h"
#include "tests/support/state_test.h"
#include "tests/verdane/features/inspector/ip_quality_fake.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/features/inspector/ip_quality_service.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/services.h"
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace ks;
using namespace ks::features;
using kstest::IpqScript;
using S = IpQualitySource;

namespace {

const QString kIp = QStringLiteral("203.0.113.9");
const QByteArray kEchoIsp = R"({"ip":"203.0.113.9","type":"isp","aso":"Echo ISP"})";
const IpQuality kEchoAnswer{kIp,          S::addressEcho, IpType::residential, QStringLiteral("Echo ISP"),
                            std::nullopt, false,          false,               false,
                            false};
const IpQuality kStored{kIp, S::proxyDetection, IpType::business, QStringLiteral("Stored"), 64500,
                        false, false, false, false};

class IpQualityServiceTest : public kstest::StateTest {
 protected:
  void SetUp() override {
    kstest::app();
    StateTest::SetUp();
    commonPrint().setRedactor({});
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([file] { return file; });
  }
  void TearDown() override {
    subscription.close();
    container.reset();
    settle([] { return false; }, 50);
    database->close().waitForFinished();
    StateTest::TearDown();
  }

  std::unique_ptr<sc::Container> makeContainer(bool withClient = true) {
    std::vector<sc::Override> o{sc::overrideWithValue(appDatabaseProvider, database.get()),
                                sc::overrideWithValue(ipQualityLookupProvider, static_cast<IpQualityLookup*>(&service))};
    if (withClient) o.push_back(sc::overrideWithValue(httpClientProvider, static_cast<files::HttpClient*>(&services)));
    return std::make_unique<sc::Container>(std::move(o));
  }
  // The database answers through the Qt loop; everything else runs on the virtual clock.
  template <class F>
  bool settle(F done, int maxMs = 5000) {
    QElapsedTimer t;
    t.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      loop->advance(0);
      if (done()) return true;
    } while (t.elapsed() < maxMs);
    return false;
  }
  sc::AsyncValue<IpQuality> state() { return container->read(ipQualityProvider(kIp)); }
  // Listens like a view and waits for the first settled value.
  sc::AsyncValue<IpQuality> watch() {
    subscription = container->listen(ipQualityProvider(kIp), [](const auto&, const auto&) {});
    settle([&] { return !state().isLoading(); });
    return state();
  }
  bool settledAgain() {
    return settle([&] { return !state().isLoading(); });
  }
  void store(const Json& quality, qint64 ageSeconds) {
    const QDateTime checkedAt = now().addSecs(-ageSeconds);
    database->run([quality, checkedAt](db::Database& d) {
      d.ipQualitiesDao().put(quality, checkedAt, std::chrono::seconds(259200), checkedAt);
    }).waitForFinished();
  }
  std::optional<db::IpQualityRecord> row() {
    auto f = database->run([at = now()](db::Database& d) {
      return d.ipQualitiesDao().fresh(kIp, std::chrono::seconds(259200), at);
    });
    f.waitForFinished();
    return f.result();
  }
  QDateTime now() const { return base.addMSecs(rt::Clock::now()); }

  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  const QDateTime base{QDate(2026, 6, 1), QTime(12, 0)};
  kstest::IpqFakeServices services;
  IpQualityService service{kstest::IpqFakeServices::hosts(), [this] { return now(); }};
  std::unique_ptr<sc::Container> container;
  sc::Subscription subscription;
};

}  // namespace

// A stored answer younger than three days is used at the first build and expires on time; the
// rebuild at expiry asks the services although the row is still within the age then.
TEST_F(IpQualityServiceTest, AFreshStoredAnswerIsUsedUntilItExpires) {
  struct Case {
    qint64 age;
    bool used;
  };
  for (const Case c : {Case{259199, true}, Case{259201, false}}) {
    SCOPED_TRACE(c.age);
    services = {};
    services.script(S::addressEcho, IpqScript::reply(kEchoIsp));
    store(ipQualityToJson(kStored), c.age);
    container = makeContainer();
    const auto first = watch();
    ASSERT_FALSE(first.hasError()) << rt::errorText(first.error()).toStdString();
    if (!c.used) {
      EXPECT_EQ(first.valueOrNone(), kEchoAnswer);
      EXPECT_EQ(services.sources(), (QList<S>{S::addressEcho, S::geoLookup, S::riskLookup}));
    } else {
      EXPECT_EQ(first.valueOrNone(), kStored);
      loop->advance(999);
      EXPECT_TRUE(services.sent.isEmpty());
      loop->advance(1);
      ASSERT_TRUE(settle([&] { return state().valueOrNone() == kEchoAnswer; }));
      EXPECT_EQ(services.sources().first(), S::addressEcho);
    }
    subscription.close();
    container.reset();
  }
}

// A looked-up answer is stored; a new member's first build reads it without asking, and "Check
// again" (an invalidation) asks the services although the row is fresh.
TEST_F(IpQualityServiceTest, ALookupIsStoredAndOnlyTheFirstBuildReadsTheStore) {
  services.script(S::addressEcho, IpqScript::reply(kEchoIsp));
  container = makeContainer();
  EXPECT_EQ(watch().valueOrNone(), kEchoAnswer);
  ASSERT_TRUE(settle([&] { return row().has_value(); }));
  EXPECT_EQ(ipQualityFromJson(row()->quality), kEchoAnswer);
  EXPECT_EQ(row()->checkedAt.toSecsSinceEpoch(), base.toSecsSinceEpoch());

  // The result holds its member without listeners.
  subscription.close();
  settle([] { return false; }, 20);
  EXPECT_TRUE(container->exists(ipQualityProvider(kIp)));

  container = makeContainer();
  loop->advance(60000);
  EXPECT_EQ(watch().valueOrNone(), kEchoAnswer);
  EXPECT_EQ(services.sent.size(), 3);

  container->invalidate(ipQualityProvider(kIp));
  ASSERT_TRUE(settle([&] { return services.sent.size() == 6; }));
  ASSERT_TRUE(settledAgain());
  EXPECT_EQ(state().valueOrNone(), kEchoAnswer);
}

// A failed lookup is logged once and held for 300 s: a view opening meanwhile sees the failure.
TEST_F(IpQualityServiceTest, AFailedLookupIsHeldForTheCooldown) {
  container = makeContainer();
  const auto failed = watch();
  ASSERT_TRUE(failed.hasError());
  EXPECT_THROW(std::rethrow_exception(failed.error()), IpQualityLookupException);
  const QStringList logged = warnings.filter(QStringLiteral("ip quality lookup failed for "));
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.first().endsWith(QStringLiteral(
      "ip quality lookup failed for 203.0.113.9: ident.me failed, ip-api.com failed, ipquery.io failed, "
      "iplocate.io failed, proxycheck.io failed, ipapi.is failed")))
      << logged.first().toStdString();
  subscription.close();
  loop->advance(299000);
  settle([] { return false; }, 20);
  ASSERT_TRUE(container->exists(ipQualityProvider(kIp)));
  EXPECT_TRUE(watch().hasError());
  EXPECT_EQ(services.sent.size(), 6);
  subscription.close();
  loop->advance(1000);
  settle([] { return false; }, 20);
  EXPECT_FALSE(container->exists(ipQualityProvider(kIp)));
}

// Store failures never fail the lookup: an unreadable row (an unknown source) is skipped by the
// table's read with its warning and reads as a miss, a refused write is a logged non-write.
TEST_F(IpQualityServiceTest, StoreFailuresAreLoggedAndIgnored) {
  store(ipQualityToJson(kStored), 10);
  Json unreadable = ipQualityToJson(kStored);
  unreadable["source"] = "serviceA";
  database->run([text = jsonText(unreadable)](db::Database& d) {
    d.connection().execute(QStringLiteral("UPDATE ip_qualities SET quality = ?"), {text});
  }).waitForFinished();
  database->run([](db::Database& d) {
    d.connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse_ipq BEFORE UPDATE ON ip_qualities BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    d.connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse_ipq2 BEFORE INSERT ON ip_qualities BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }).waitForFinished();
  services.script(S::addressEcho, IpqScript::reply(kEchoIsp));
  container = makeContainer();
  EXPECT_EQ(watch().valueOrNone(), kEchoAnswer);
  ASSERT_TRUE(settle([&] { return warnings.filter(QStringLiteral("ip quality write failed: ")).size() == 1; }));
  EXPECT_EQ(warnings.filter(QStringLiteral("Skipped unreadable ip_qualities row")).size(), 1);
  EXPECT_TRUE(warnings.filter(QStringLiteral("ip quality read failed: ")).isEmpty());
  EXPECT_TRUE(warnings.filter(QStringLiteral("ip quality lookup failed")).isEmpty());
}

// Errors other than a lookup failure reach the value unlogged and hold nothing.
TEST_F(IpQualityServiceTest, OtherErrorsPassUnloggedWithoutCooldown) {
  container = makeContainer(false);
  const auto failed = watch();
  ASSERT_TRUE(failed.hasError());
  EXPECT_THROW(std::rethrow_exception(failed.error()), StateError);
  EXPECT_TRUE(warnings.filter(QStringLiteral("ip quality")).isEmpty());
  subscription.close();
  settle([] { return false; }, 20);
  EXPECT_FALSE(container->exists(ipQualityProvider(kIp)));
}
