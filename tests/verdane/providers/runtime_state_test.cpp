/*
 * Checks the runtime state notifiers and the providers derived from them: measured delays, pending
 * delay tests, keys being updated, visibility, the stop reason and the proxy view. Most tests
 * write through a notifier, read the provider back and compare change counts, since a needless
 * notification counts as a failure here. Derived providers that are listened to are given a loop
 * checkpoint before their changes are checked. The delay tests go furthest, following which map
 * owns its storage from one flush to the next.
 */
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
  // Returns an index into counters, to be passed to changes(), so that one test can follow several
  // providers. The callback shares ownership of its count, which keeps the count in place when the
  // vector grows.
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

// The URL defaults to "u", the key under which the tests look results up. An empty value stands
// for a failed measurement.
core::Delay delay(const QString& name, std::optional<int64_t> value, const QString& url = QStringLiteral("u")) {
  return {name, url, value};
}

}  // namespace

TEST_F(RuntimeState, DelaysAreStoredAsMeasured) {
  auto source = container->notifier(delayDataSourceProvider);
  const int told = countChanges(delayDataSourceProvider);
  // One batch, one notification, although it carries five results. 0 and -1 are stored as they
  // come, and "d" appears twice to show that the order within the batch decides.
  source->setDelays({delay("a", 250), delay("b", 0), delay("c", -1), delay("d", 1234), delay("d", 5)});
  const DelayMap m = container->read(delayDataSourceProvider);
  // find() gives a pointer that is null for an unknown URL, so the test stops here before it is
  // dereferenced.
  ASSERT_TRUE(m.find("u"));
  EXPECT_EQ(m.find("u")->value("a"), 250);
  EXPECT_EQ(m.find("u")->value("b"), 0);
  EXPECT_EQ(m.find("u")->value("c"), -1);
  EXPECT_EQ(m.find("u")->value("d"), 5) << "the later result wins";
  EXPECT_EQ(changes(told), 1);

  source->setDelays({delay("new", std::nullopt)});
  EXPECT_EQ(changes(told), 1) << "a failure of a proxy without a result adds nothing";
  // A failure does overwrite an existing result: "a" keeps its key, but its 250 becomes an empty
  // value.
  source->setDelays({delay("a", std::nullopt)});
  EXPECT_EQ(changes(told), 2);
  EXPECT_TRUE(container->read(delayDataSourceProvider).find("u")->contains("a"));
  // The fallback 1 is what a missing key would give, so an empty answer can come from the stored
  // value alone.
  EXPECT_EQ(container->read(delayDataSourceProvider).find("u")->value("a", 1), std::nullopt);
}

// Flushes write one owned map in place and publish a new view of it; a map set from outside is
// copied once, at the next flush, and never written.
TEST_F(RuntimeState, FlushesWriteTheOwnedDelaysInPlace) {
  using Inner = OrderedMap<QString, std::optional<int64_t>>;
  // The steps form one sequence: each starts from the state the previous one left, so moving or
  // removing a row changes what the later rows should expect.
  struct Step {
    const char* name;
    std::optional<DelayMap> outside;  // set as the state instead of a flush
    QList<core::Delay> delays;
    bool notifies;
    bool inPlace;  // the new state shares the previous one's storage
  };
  // For the URL "u" the contents go {a 100}, then {a 100, b 200}, the same again, b emptied by its
  // failure, {a 1} from outside, {a 1, b 2}, {a 1, b 2, c 3}, empty, and at last {d 4}. The
  // unknown "zz" fails without a previous result and leaves no entry.
  const Step steps[] = {
      {"first flush over the start value", std::nullopt, {delay("a", 100)}, true, false},
      {"second flush", std::nullopt, {delay("b", 200), delay("a", 90, "v")}, true, true},
      {"nothing changed", std::nullopt, {delay("a", 100), delay("zz", std::nullopt)}, false, true},
      {"a failure replaces a result", std::nullopt, {delay("b", std::nullopt)}, true, true},
      {"replaced from outside", DelayMap{{"u", Inner{{"a", 1}}}}, {}, true, false},
      {"the next flush copies it", std::nullopt, {delay("b", 2)}, true, false},
      {"then writes in place again", std::nullopt, {delay("c", 3)}, true, true},
      {"cleared from outside", DelayMap{}, {}, true, false},
      {"a flush after the clearing", std::nullopt, {delay("d", 4)}, true, false},
  };
  auto source = container->notifier(delayDataSourceProvider);
  const int told = countChanges(delayDataSourceProvider);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const DelayMap before = container->read(delayDataSourceProvider);
    // The map in before may share storage with the one about to be written, so it cannot serve as
    // its own reference. The snapshot holds the contents to compare with after the step.
    const DelayMap contentBefore = delaysSnapshot(before);
    // Kept to compare the storage of the inner map too; a missing URL gives an empty map, for
    // which that check is skipped.
    const Inner innerBefore = before.find("u") ? *before.find("u") : Inner{};
    const int changesBefore = changes(told);
    // Tests whether a map was given, not whether it has entries: the clearing step carries an
    // empty map and still goes through setValue.
    if (step.outside) source->setValue(*step.outside);
    else source->setDelays(step.delays);
    const DelayMap after = container->read(delayDataSourceProvider);
    EXPECT_EQ(changes(told) - changesBefore, step.notifies ? 1 : 0);
    EXPECT_EQ(after.sharesStorageWith(before), step.inPlace);
    if (step.inPlace) {
      // No copy: the test URL's own map is the one written.
      if (!innerBefore.isEmpty()) {
        EXPECT_TRUE(after.find("u")->sharesStorageWith(innerBefore));
      }
    } else {
      EXPECT_TRUE(valueEquals(before, contentBefore)) << "a map the flush did not own is never written";
    }
    // Failures are checked for their URL alone, because a failure may be stored as an empty value,
    // as for "b", or leave no entry, as for "zz".
    for (const auto& d : step.delays) {
      const Inner* stored = after.find(d.url);
      ASSERT_TRUE(stored);
      if (d.value) {
        EXPECT_EQ(stored->value(d.name), d.value) << d.name.toStdString();
      }
    }
  }
  // The entries from before the clearing must not come back: a flush that went on writing the map
  // it owned earlier would bring a, b and c with it.
  EXPECT_TRUE(valueEquals(delaysSnapshot(container->read(delayDataSourceProvider)),
                          DelayMap{{"u", Inner{{"d", 4}}}}));
}

TEST_F(RuntimeState, PendingTestPhasesFollowTheJobsThatHoldThem) {
  auto pending = container->notifier(pendingDelayTestsProvider);
  const int told = countChanges(pendingDelayTestsProvider);
  // Turns a missing key into an empty optional, so that "not pending" can be compared like a
  // phase.
  auto phase = [&](const QString& k) -> std::optional<DelayTestPhase> {
    const auto s = container->read(pendingDelayTestsProvider);
    return s.contains(k) ? std::optional(s.value(k)) : std::nullopt;
  };
  // The first list adds a holder in the queued phase, and the second marks a test as started. With
  // two holders and one started test, the key as a whole reads as running.
  pending->apply({"k"});
  EXPECT_EQ(phase("k"), DelayTestPhase::queued);
  pending->apply({"k"}, {"k"});  // a second job holds it; the first one's test starts
  EXPECT_EQ(phase("k"), DelayTestPhase::running);
  // The third list takes away the holder whose test ran, so the key falls back to queued for the
  // other. The fourth list then lets go of that one, and the key disappears.
  pending->apply({}, {}, {"k"});
  EXPECT_EQ(phase("k"), DelayTestPhase::queued) << "one holder left";
  pending->apply({}, {}, {}, {"k"});
  EXPECT_EQ(phase("k"), std::nullopt);
  const int before = changes(told);
  // Starting a key that has no holder and clearing an empty set both leave the state as it is, so
  // listeners hear nothing.
  pending->apply({}, {"never"});
  pending->clear();
  EXPECT_EQ(changes(told), before);
}

TEST_F(RuntimeState, UpdatingKeysCountTheirUpdatesAndDropCoreOnesWithTheCore) {
  auto keys = container->notifier(updatingKeysProvider);
  container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  const int told = countChanges(isUpdatingProvider(QStringLiteral("p")));
  // Two updates of the same key get different tokens. Stopping a leaves b, so the key still counts
  // as updating; it ends when b is stopped too.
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
  // The two changes are from idle to updating and back. The second start and the first stop do not
  // alter the answer for this key, so they are no news to its listeners.
  EXPECT_EQ(changes(told), 2);

  // The scope decides what a disconnect removes: "core" is dropped with the core, while "local",
  // started with the default scope, stays.
  keys->start("core", UpdatingScope::core);
  keys->start("local");
  container->notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
  EXPECT_TRUE(valueEquals(container->read(updatingKeysProvider), OrderedSet<QString>{"local"}));
  const int all = countChanges(updatingKeysProvider);
  keys->stopKeys({"unknown"});
  EXPECT_EQ(changes(all), 0);
}

TEST_F(RuntimeState, ViewModeAndVisibility) {
  // The upper bounds belong to the smaller mode: 600 is still mobile and 840 still laptop, while
  // half a unit more moves on. NaN fails any "less or equal" test and ends as desktop.
  const std::pair<double, ViewMode> widths[] = {{600, ViewMode::mobile}, {600.5, ViewMode::laptop},
                                                {840, ViewMode::laptop}, {840.5, ViewMode::desktop},
                                                {std::nan(""), ViewMode::desktop}};
  for (const auto& [w, mode] : widths) EXPECT_EQ(viewModeOf(w), mode) << w;

  auto visible = container->notifier(appVisibleProvider);
  visible->setShown(false);
  EXPECT_FALSE(container->read(appVisibleProvider));
  // Visibility needs both the app shown and the screens seen. setShown(true) is remembered while
  // the screens are unseen, so the later change of screensSeen is enough to make the app visible
  // without another call.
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
  // Set after the disconnect, because a reason is held for that state. The move to connecting then
  // empties it without a write to the reason itself.
  reason->setValue(QStringLiteral("crashed"));
  EXPECT_EQ(container->read(coreStopReasonProvider), QStringLiteral("crashed"));
  status->setValue(CoreStatus::connecting);
  EXPECT_EQ(container->read(coreStopReasonProvider), std::nullopt);
}

TEST(ProxiesViewState, GroupsForTheModeWithoutPicks) {
  // The three groups cover the values of the hidden flag: false, true and not reported. Rule mode
  // needs an explicit false, global mode takes the three in their given order, and direct mode has
  // no groups.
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
  // Picks are removed at both levels: "a" from the group and "x" from its member. A view built on
  // this result therefore does not change when a pick does.
  const Group stripped = groupsForMode(Mode::rule, groups)[0];
  EXPECT_EQ(stripped.now, QString());
  EXPECT_EQ(stripped.all[0].now, QString());
}

TEST_F(RuntimeState, TheDelaySnapshotChangesOnlyAtTheEndOfABatch) {
  // The listener does nothing itself; it keeps the snapshot provider in use, so that the test sees
  // how it reacts at the checkpoints.
  auto sub = container->listen(delaysAtLastTestBatchProvider, [](const auto&, const auto&) {});
  auto source = container->notifier(delayDataSourceProvider);
  source->setDelays({delay("a", 100)});
  loop->checkpoint();
  EXPECT_TRUE(container->read(delaysAtLastTestBatchProvider).isEmpty()) << "not during a batch";
  // The sort number is the signal for the end of a batch. Until it moves, the delay of 100 is in
  // the source but not in the snapshot.
  container->notifier(sortNumProvider)->add();
  loop->checkpoint();
  EXPECT_EQ(container->read(delaysAtLastTestBatchProvider).find("u")->value("a"), 100);
  source->setDelays({delay("a", 50), delay("b", 7)});
  loop->checkpoint();
  const DelayMap kept = container->read(delaysAtLastTestBatchProvider);
  EXPECT_EQ(kept.find("u")->value("a"), 100) << "later flushes leave the snapshot as it was";
  EXPECT_FALSE(kept.find("u")->contains("b"));
  // An emptied source reaches the snapshot without a new sort number; this is the exception to
  // waiting for the end of a batch.
  source->setValue({});
  loop->checkpoint();
  EXPECT_TRUE(container->read(delaysAtLastTestBatchProvider).isEmpty()) << "clearing the data clears it";
}

TEST(ProxiesViewState, ThePageLabelGoesToTheProfilesPage) {
  // Declared before the container so that it is destroyed after it. This test runs without the
  // fixture and has to provide its own loop.
  rt::TestLoop loop;
  sc::Container c;
  EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::dashboard);
  c.notifier(currentPageLabelProvider)->toProfiles();
  EXPECT_EQ(c.read(currentPageLabelProvider), PageLabel::profiles);
}
