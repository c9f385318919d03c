// The core action: shared connects and restarts, initialisation, network-change reports.
#include "tests/verdane/providers/action_test_support.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/providers/core_state.h"
#include "verdane/common/storage/app_path.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ks;

namespace {

class CoreActionTest : public kstest::ActionTest {
 protected:
  // "core.init" prepares the data directory and copies the geo files from the asset folder.
  void SetUp() override {
    kstest::ActionTest::SetUp();
    storage::appPath().setHomeDirOverride(QDir(dir.path()).filePath(QStringLiteral("data")));
    QDir().mkpath(dir.filePath(QStringLiteral("assets")));
    for (const auto& n : core::CoreController::geoFileNames()) {
      QFile g(dir.filePath(QStringLiteral("assets/") + n));
      ASSERT_TRUE(g.open(QIODevice::WriteOnly));
      g.write("geo");
    }
    handler = &initController;
  }
  void TearDown() override {
    kstest::ActionTest::TearDown();
    storage::appPath().setHomeDirOverride({});
  }
  QTemporaryDir dir;
  core::CoreController initController{
      core, [](ComputeGroupsState s) { return QtFuture::makeReadyFuture(build::buildGroups(s)); },
      dir.filePath(QStringLiteral("assets"))};
  std::shared_ptr<CoreAction> action() { return container->notifier(coreActionProvider); }
};

TEST_F(CoreActionTest, ConcurrentEnsuresShareOneConnectAndOneInit) {
  core.answer(QStringLiteral("core.initialized"), false);
  core.answer(QStringLiteral("core.init"), nullptr);
  start();
  lifecycle.gate = rt::Completer<void>();
  rt::Future<void> first = rt::toFuture(action()->ensureConnectedAndInitialized());
  rt::Future<void> second = rt::toFuture(action()->ensureConnectedAndInitialized());
  settle();
  EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connecting);
  lifecycle.gate->complete();
  lifecycle.gate.reset();
  settle();
  EXPECT_TRUE(first.isDone() && second.isDone());
  EXPECT_EQ(lifecycle.starts, 1);
  EXPECT_EQ(core.count(QStringLiteral("core.initialized")), 1);
  EXPECT_EQ(core.count(QStringLiteral("core.init")), 1);
  EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);

  // Connected now: an ensure asks once and initialises nothing more.
  core.answer(QStringLiteral("core.initialized"), true);
  core.answer(QStringLiteral("proxy.list"), kstest::proxyList({}));
  run(action()->ensureConnectedAndInitialized());
  EXPECT_EQ(lifecycle.starts, 1);
  EXPECT_EQ(core.count(QStringLiteral("core.init")), 1);
}

TEST_F(CoreActionTest, InitialisedCoreRefreshesGroupsAndProvidersInsteadOfInit) {
  core.answer(QStringLiteral("core.initialized"), true);
  core.answer(QStringLiteral("provider.list"), Json::array());
  core.answer(QStringLiteral("proxy.list"), kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a")}}}));
  start();
  run(action()->initCore());
  EXPECT_EQ(core.count(QStringLiteral("core.init")), 0);
  EXPECT_EQ(core.count(QStringLiteral("proxy.list")), 1);
  EXPECT_EQ(container->read(groupsProvider).size(), 1);
  EXPECT_EQ(core.count(QStringLiteral("provider.list")), 1);
}

TEST_F(CoreActionTest, RestartsRequestedWhileRestartingShareOneWorker) {
  core.answer(QStringLiteral("core.initialized"), true);
  core.answer(QStringLiteral("provider.list"), Json::array());
  core.answer(QStringLiteral("proxy.list"), kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a")}}}));
  start();
  lifecycle.gate = rt::Completer<void>();
  std::vector<rt::Future<bool>> restarts;
  for (int i = 0; i < 3; ++i) restarts.push_back(rt::toFuture(action()->restartCore()));
  settle();
  lifecycle.gate->complete();
  lifecycle.gate.reset();
  settle();
  EXPECT_EQ(lifecycle.restarts, 1);
  for (auto& f : restarts) EXPECT_TRUE(result(f));
  EXPECT_EQ(action()->restartRequests(), 3);
  EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
}

TEST_F(CoreActionTest, FailedStartMarksTheCoreStoppedAndShowsWhy) {
  start();
  lifecycle.failure = QStringLiteral("no core here");
  run(action()->startCore());
  EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);
  const core::CoreMethodException expected(core::codes::coreUnavailable, QStringLiteral("no core here"));
  const QString text = userFacingErrorMessage(expected, texts());
  EXPECT_EQ(container->read(coreStopReasonProvider), std::optional<QString>(text));
  EXPECT_EQ(dialogs.banners, QStringList{text});
}

TEST_F(CoreActionTest, NetworkChangeReachesOnlyAConnectedCore) {
  core.answer(QStringLiteral("network.changed"), nullptr);
  start();
  run(action()->reportNetworkChange());
  EXPECT_EQ(core.count(QStringLiteral("network.changed")), 0);
  container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  run(action()->reportNetworkChange());
  EXPECT_EQ(core.count(QStringLiteral("network.changed")), 1);
  core.fail(QStringLiteral("network.changed"), QStringLiteral("oops"), QStringLiteral("refused"));
  run(action()->reportNetworkChange());  // logged only
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

}  // namespace
