#include "tests/support/state_test.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"

using namespace ks;

namespace {

class RuntimeState : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    container = std::make_unique<sc::Container>();
  }
  void TearDown() override {
    container.reset();
    StateTest::TearDown();
  }
  template <class P>
  int countChanges(const P& p) {
    auto counter = std::make_shared<int>(0);
    subscriptions.push_back(container->listen(p, [counter](const auto&, const auto&) { ++*counter; }));
    counters.push_back(counter);
    return int(counters.size()) - 1;
  }
  int changes(int i) const { return *counters[size_t(i)]; }
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> subscriptions;
  std::vector<std::shared_ptr<int>> counters;
};

core::Delay delay(const QString& name, std::optional<int64_t> value, const QString& url = QStringLiteral("u")) {
  return {name, url, value};
}

}  // namespace

TEST_F(RuntimeState, DelaysAreStoredAsMeasured) {
  auto source = container->notifier(delayDataSourceProvider);
  const int told = countChanges(delayDataSourceProvider);
  source->setDelays({delay("a", 250), delay("b", 0), delay("c", -1), delay("d", 1234), delay("d", 5)});
  const DelayMap m = container->read(delayDataSourceProvider);
  ASSERT_TRUE(m.find("u"));
  EXPECT_EQ(m.find("u")->value("a"), 250);
  EXPECT_EQ(m.find("u")->value("b"), 0);
  EXPECT_EQ(m.find("u")->value("c"), -1);
  EXPECT_EQ(m.find("u")->value("d"), 5) << "the later result wins";
  EXPECT_EQ(changes(told), 1);

  source->setDelays({delay("new", std::nullopt)});
  EXPECT_EQ(changes(told), 1) << "a failure of a proxy without a result adds nothing";
  source->setDelays({delay("a", std::nullopt)});
  EXPECT_EQ(changes(told), 2);
  EXPECT_TRUE(container->read(delayDataSourceProvider).find("u")->contains("a"));
  EXPECT_EQ(container->read(delayDataSourceProvider).find("u")->value("a", 1), std::nullopt);
}

TEST_F(RuntimeState, PendingTestPhasesFollowTheJobsThatHoldThem) {
  auto pending = container->notifier(pendingDelayTestsProvider);
  const int told = countChanges(pendingDelayTestsProvider);
  auto phase = [&](const QString& k) -> std::optional<DelayTestPhase> {
    const auto s = container->read(pendingDelayTestsProvider);
    return s.contains(k) ? std::optional(s.value(k)) : std::nullopt;
  };
  pending->apply({"k"});
  EXPECT_EQ(phase("k"), DelayTestPhase::queued);
  pending->apply({"k"}, {"k"});  // a second job holds it; the first one's test starts
  EXPECT_EQ(phase("k"), DelayTestPhase::running);
  pending->apply({}, {}, {"k"});
  EXPECT_EQ(phase("k"), DelayTestPhase::queued) << "one holder left";
  pending->apply({}, {}, {}, {"k"});
  EXPECT_EQ(phase("k"), std::nullopt);
  const int before = changes(told);
  pending->apply({}, {"never"});
  pending->clear();
  EXPECT_EQ(changes(told), before);
}

TEST_F(RuntimeState, UpdatingKeysCountTheirUpdatesAndDropCoreOnesWithTheCore) {
  auto keys = container->notifier(updatingKeysProvider);
  container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  const int told = countChanges(isUpdatingProvider(QStringLiteral("p")));
  const int64_t a = keys->start("p");
  const int64_t b = keys->start("p");
  EXPECT_NE(a, b);
  EXPECT_TRUE(container->read(isUpdatingProvider(QStringLiteral("p"))));
  keys->stop("p", a);
  EXPECT_TRUE(container->read(isUpdatingProvider(QStringLiteral("p"))));
  keys->stop("p", 999);
  keys->stop("p", b);
  EXPECT_FALSE(container->read(isUpdatingProvider(QStringLiteral("p"))));
  loop->checkpoint();
  EXPECT_EQ(changes(told), 2);

  keys->start("core", UpdatingScope::core);
  keys->start("local");
  container->notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
  EXPECT_TRUE(valueEquals(container->read(updatingKeysProvider), OrderedSet<QString>{"local"}));
  const int all = countChanges(updatingKeysProvider);
  keys->stopKeys({"unknown"});
  EXPECT_EQ(changes(all), 0);
}

TEST_F(RuntimeState, ViewModeAndVisibility) {
  const std::pair<double, ViewMode> widths[] = {{600, ViewMode::mobile}, {600.5, ViewMode::laptop},
                                                {840, ViewMode::laptop}, {840.5, ViewMode::desktop},
                                                {std::nan(""), ViewMode::desktop}};
  for (const auto& [w, mode] : widths) EXPECT_EQ(viewModeOf(w), mode) << w;

  auto visible = container->notifier(appVisibleProvider);
  visible->setShown(false);
  EXPECT_FALSE(container->read(appVisibleProvider));
  container->notifier(screensSeenProvider)->setValue(false);
  visible->setShown(true);
  EXPECT_FALSE(container->read(appVisibleProvider));
  container->notifier(screensSeenProvider)->setValue(true);
  EXPECT_TRUE(container->read(appVisibleProvider));
}

TEST_F(RuntimeState, AStopReasonLastsWhileTheCoreIsDisconnected) {
  auto status = container->notifier(coreStatusProvider);
  status->setValue(CoreStatus::connected);
  auto reason = container->notifier(coreStopReasonProvider);
  status->setValue(CoreStatus::disconnected);
  reason->setValue(QStringLiteral("crashed"));
  EXPECT_EQ(container->read(coreStopReasonProvider), QStringLiteral("crashed"));
  status->setValue(CoreStatus::connecting);
  EXPECT_EQ(container->read(coreStopReasonProvider), std::nullopt);
}

TEST(ProxiesViewState, GroupsForTheModeWithoutPicks) {
  Group shown, hidden, unflagged;
  shown.name = "shown";
  shown.hidden = false;
  shown.now = "a";
  Proxy member{"m", "Selector", QStringLiteral("x"), std::nullopt};
  shown.all = {member};
  hidden.name = "hidden";
  hidden.hidden = true;
  unflagged.name = "unflagged";
  const QList<Group> groups{shown, hidden, unflagged};
  auto names = [](const QList<Group>& gs) {
    QStringList out;
    for (const auto& g : gs) out << g.name;
    return out;
  };
  EXPECT_EQ(names(groupsForMode(Mode::rule, groups)), (QStringList{"shown"}))
      << "a group that reports no hidden flag is left out in rule mode";
  EXPECT_EQ(names(groupsForMode(Mode::global, groups)), (QStringList{"shown", "hidden", "unflagged"}));
  EXPECT_TRUE(groupsForMode(Mode::direct, groups).isEmpty());
  const Group stripped = groupsForMode(Mode::rule, groups)[0];
  EXPECT_EQ(stripped.now, QString());
  EXPECT_EQ(stripped.all[0].now, QString());
}

TEST_F(RuntimeState, TheDelaySnapshotChangesOnlyAtTheEndOfABatch) {
  auto sub = container->listen(delaysAtLastTestBatchProvider, [](const auto&, const auto&) {});
  auto source = container->notifier(delayDataSourceProvider);
  source->setDelays({delay("a", 100)});
  loop->checkpoint();
  EXPECT_TRUE(container->read(delaysAtLastTestBatchProvider).isEmpty()) << "not during a batch";
  container->notifier(sortNumProvider)->add();
  loop->checkpoint();
  EXPECT_EQ(container->read(delaysAtLastTestBatchProvider).find("u")->value("a"), 100);
  source->setValue({});
  loop->checkpoint();
  EXPECT_TRUE(container->read(delaysAtLastTestBatchProvider).isEmpty()) << "clearing the data clears it";
}

TEST(ProxiesViewState, ThePageLabelGoesToTheProfilesPage) {
  rt::TestLoop loop;
  sc::Container c;
  EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::dashboard);
  c.notifier(currentPageLabelProvider)->toProfiles();
  EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::profiles);
}
