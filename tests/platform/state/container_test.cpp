/*
 * Exercises the sc state container: provider descriptors name a build function or a notifier
 * class, and a container makes and keeps the cells behind them. The tests build small provider
 * graphs, write through notifiers, and step the fixture's loop with checkpoint() or advance() to
 * see when cells rebuild, notify and go away. Notifier writes reach direct listeners at once,
 * while derived cells wait for a checkpoint or a read. The descriptors are constants shared by the
 * tests, but state lives in each test's own container. Build counters and logs are file-level
 * variables, so a test has to reset the ones it uses before it starts.
 */
#include "platform/state/container.h"
#include "tests/support/state_test.h"
#include "platform/base/record.h"
#include <QList>
#include <cmath>
#include <thread>

namespace {

using kstest::StateTest;

// --- fixtures -------------------------------------------------------------------------

enum class LoadingTag { profiles, proxies };
KS_ENUM(LoadingTag, KS_E(profiles), KS_E(proxies))

struct BodyKey {
  qint64 id = 0;
  QString contentType;
  bool response = false;
  // Prints the first KS_RECORD field without its name, giving "5, contentType: text/html,
  // response: true". Brace initialisation follows the declaration order, id, contentType,
  // response, which is not the order of the KS_RECORD list.
  static constexpr int ksPositional = 1;
  KS_RECORD(BodyKey, KS_F(id), KS_F(response), KS_F(contentType))
};

struct Props {
  int port = 7890;
  QString name;
  KS_RECORD(Props, KS_F(port), KS_F(name))
};

struct Sum {
  int total = 0;
  KS_RECORD(Sum, KS_F(total))
};

int builds = 0;  // counts builds of the provider under test

class Counter : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 0; }
  void increment() { setState(state() + 1); }
};

class PropsNotifier final : public sc::Notifier<Props> {
 public:
  Props build(sc::Ref) override { return {}; }
  // Refuses ports outside 1..65535 and keeps the current one.
  void setValue(Props next) override {
    // Only the port is put back; the new name is still taken. With port 8080 stored, {0, "bad
    // port"} becomes {8080, "bad port"}.
    if (next.port < 1 || next.port > 65535) next.port = state().port;
    setState(std::move(next));
  }
};

class ListNotifier final : public sc::Notifier<QList<int>> {
 public:
  QList<int> build(sc::Ref) override { return {}; }
};

// Turns off notification altogether, which lets EqualityGate tell replacing the state apart from
// telling listeners about it.
class NeverNotify final : public sc::Notifier<QList<int>> {
 public:
  QList<int> build(sc::Ref) override { return {1}; }
  bool updateShouldNotify(const QList<int>&, const QList<int>&) const override { return false; }
};

inline constexpr sc::NotifierProvider<Counter> counterA{"counterA", sc::keepAlive};
inline constexpr sc::NotifierProvider<Counter> counterB{"counterB", sc::keepAlive};
inline constexpr sc::NotifierProvider<Counter> autoCounter{"autoCounter", sc::autoDispose};
inline constexpr sc::NotifierProvider<PropsNotifier> propsProvider{"propsProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<ListNotifier> listProvider{"listProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<NeverNotify> neverProvider{"neverProvider", sc::keepAlive};

// Watches both counters, so a change of either makes the sum stale. The counter goes up on each
// run, which is how the tests tell a rebuild from a cached read.
Sum buildSum(sc::Ref ref) {
  ++builds;
  return Sum{ref.watch(counterA) + ref.watch(counterB)};
}
inline constexpr sc::Provider<Sum> sumProvider{"sumProvider", sc::autoDispose, &buildSum};

inline constexpr sc::ProviderFamily<int, qint64> squareFamily{"squareFamily", sc::autoDispose,
                                                                [](sc::Ref, qint64 x) {
                                                                  ++builds;
                                                                  return int(x * x);
                                                                }};
// Has the same name as squareFamily, and the text "5" prints like the integer 5. A lookup by name
// and printed argument would therefore mix up the two families' cells.
inline constexpr sc::ProviderFamily<int, QString> textFamily{"squareFamily", sc::autoDispose,
                                                               [](sc::Ref, QString) { return 1; }};
inline constexpr sc::ProviderFamily<QString, BodyKey> bodyFamily{
    "mitmBodyProvider", sc::autoDispose, [](sc::Ref, BodyKey k) {
      ++builds;
      return k.contentType;
    }};
inline constexpr sc::ProviderFamily<bool, LoadingTag> loadingFamily{"loadingProvider", sc::keepAlive,
                                                                      [](sc::Ref, LoadingTag) { return false; }};
inline constexpr sc::ProviderFamily<int, std::optional<QString>> optFamily{
    "delayProvider", sc::autoDispose, [](sc::Ref, std::optional<QString>) { return 0; }};

// --- family keys ------------------------------------------------------------------------

TEST_F(StateTest, FamilyMembersShareCellsExactlyForEqualArguments) {
  struct Case {
    const char* what;
    std::function<void(sc::Container&)> readBoth;
    int expectedBuilds;
  };
  const Case cases[] = {
      {"equal integers", [](sc::Container& c) { c.read(squareFamily(7)), c.read(squareFamily(7)); }, 1},
      {"different integers", [](sc::Container& c) { c.read(squareFamily(7)), c.read(squareFamily(8)); }, 2},
      {"records differing only in response",
       [](sc::Container& c) {
         c.read(bodyFamily(BodyKey{5, "text/html", true}));
         c.read(bodyFamily(BodyKey{5, "text/html", false}));
       },
       2},
      {"records differing only in content type",
       [](sc::Container& c) {
         c.read(bodyFamily(BodyKey{5, "text/html", true}));
         c.read(bodyFamily(BodyKey{5, "text/plain", true}));
       },
       2},
      {"equal records",
       [](sc::Container& c) {
         c.read(bodyFamily(BodyKey{5, "text/html", true}));
         c.read(bodyFamily(BodyKey{5, "text/html", true}));
       },
       1},
  };
  for (const auto& tc : cases) {
    builds = 0;
    sc::Container c;
    tc.readBoth(c);
    EXPECT_EQ(builds, tc.expectedBuilds) << tc.what;
  }
  EXPECT_TRUE(squareFamily(7) == squareFamily(7));
  EXPECT_FALSE(squareFamily(7) == squareFamily(8));
  EXPECT_EQ(squareFamily(7).hashCode(), squareFamily(7).hashCode());
  // Same name, same text form of the argument, other family: never the same cell.
  sc::Container c;
  EXPECT_EQ(c.read(squareFamily(5)), 25);
  EXPECT_EQ(c.read(textFamily(QStringLiteral("5"))), 1);
  // One cell for squareFamily(5) and one for textFamily("5"); the values 25 and 1 already show
  // that neither read hit the other's cell.
  EXPECT_EQ(c.cellCount(), 2u);
}

TEST_F(StateTest, TextForms) {
  struct Case {
    QString actual;
    const char* expected;
  };
  // Enum arguments print with their type, as LoadingTag.profiles, and an empty optional prints as
  // null. A family without an argument prints its bare name.
  const Case cases[] = {
      {squareFamily(7).toString(), "squareFamily(7)"},
      {squareFamily.toString(), "squareFamily"},
      {bodyFamily(BodyKey{5, "text/html", true}).toString(), "mitmBodyProvider(5, contentType: text/html, response: true)"},
      {loadingFamily(LoadingTag::profiles).toString(), "loadingProvider(LoadingTag.profiles)"},
      {optFamily(std::nullopt).toString(), "delayProvider(null)"},
      {optFamily(QStringLiteral("a")).toString(), "delayProvider(a)"},
      {counterA.toString(), "counterA"},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.actual, QString::fromUtf8(tc.expected));
}

// --- lifetimes --------------------------------------------------------------------------

TEST_F(StateTest, AutoDisposeCellsGoAtTheCheckpointAfterTheirLastSubscriber) {
  sc::Container c;
  auto sub = c.listen(autoCounter, [](auto&, auto&) {});
  // Moves the state from 0 to 1, so that a cell that was kept can be told from one made again,
  // whose build gives 0.
  c.notifier(autoCounter)->increment();
  loop->checkpoint();
  EXPECT_TRUE(c.exists(autoCounter));

  // Leaves and comes back within the same turn: the cell and its state stay.
  sub.close();
  // Subscribing again before the checkpoint is what saves the cell: closing the last subscription
  // does not dispose of it on the spot.
  auto again = c.listen(autoCounter, [](auto&, auto&) {});
  loop->checkpoint();
  EXPECT_EQ(c.read(autoCounter), 1);

  again.close();
  loop->checkpoint();
  EXPECT_FALSE(c.exists(autoCounter));
  EXPECT_EQ(c.read(autoCounter), 0);  // made again from its build

  // A one-off read lets the cell go at the next checkpoint; a kept cell stays.
  c.read(counterA);
  loop->checkpoint();
  EXPECT_FALSE(c.exists(autoCounter));
  EXPECT_TRUE(c.exists(counterA));
}

inline constexpr sc::Provider<int> doubledAuto{"doubledAuto", sc::autoDispose,
                                                [](sc::Ref ref) { return ref.watch(autoCounter) * 2; }};

TEST_F(StateTest, ReleasingADerivedCellReleasesItsInputsInTurn) {
  sc::Container c;
  auto sub = c.listen(doubledAuto, [](auto&, auto&) {});
  c.notifier(autoCounter)->increment();
  loop->checkpoint();
  EXPECT_EQ(c.read(doubledAuto), 2);
  // Nothing but doubledAuto holds autoCounter here. When the derived cell goes, its watch goes
  // too, and the input it leaves without a subscriber is released in the same checkpoint.
  sub.close();
  loop->checkpoint();
  EXPECT_FALSE(c.exists(doubledAuto));
  EXPECT_FALSE(c.exists(autoCounter));
  EXPECT_EQ(c.cellCount(), 0u);
}

TEST_F(StateTest, ARecreatedCellStartsFromItsOverrideAgain) {
  // The seed has port 0, which setValue would turn down, so reading 0 back shows that the override
  // is put in place without going through the setter.
  sc::Container c({sc::overrideWithValue(propsProvider, Props{0, "seed"})});
  // The seed does not pass the value setter (which would refuse port 0).
  EXPECT_EQ(c.read(propsProvider).port, 0);
  {
    // The subscription keeps the cell, and with it the changed state, alive for this block. It
    // closes at the brace, so the checkpoint after it disposes of the cell and the next read
    // starts from the seed again.
    auto sub = c.listen(propsProvider, [](auto&, auto&) {});
    c.notifier(propsProvider)->setValue(Props{8080, "changed"});
    EXPECT_EQ(c.read(propsProvider).name, "changed");
    c.notifier(propsProvider)->setValue(Props{0, "bad port"});
    EXPECT_EQ(c.read(propsProvider), (Props{8080, "bad port"}));
  }
  loop->checkpoint();
  EXPECT_EQ(c.read(propsProvider), (Props{0, "seed"}));
}

// --- propagation ------------------------------------------------------------------------

TEST_F(StateTest, DerivedProvidersRecomputeOncePerTurnAndOnlyOnNews) {
  sc::Container c({sc::overrideWithValue(counterA, 1), sc::overrideWithValue(counterB, 2)});
  builds = 0;
  QList<int> heard;
  // Listening builds the sum once, 1 + 2 = 3, to have a value to compare with. Without
  // fireImmediately that 3 is not reported, so the first value heard is 5, from 2 + 3.
  auto sub = c.listen(sumProvider, [&](const std::optional<Sum>&, const Sum& s) { heard << s.total; });
  EXPECT_EQ(builds, 1);

  c.notifier(counterA)->increment();
  c.notifier(counterB)->increment();
  EXPECT_EQ(builds, 1);  // nothing recomputes before the checkpoint...
  loop->checkpoint();
  EXPECT_EQ(builds, 2);  // ...then once for both writes
  EXPECT_EQ(heard, QList<int>({5}));

  // An equal state notifies nobody and recomputes nothing.
  c.notifier(counterA)->setValue(2);
  // counterA already holds 2 after its increment, so the write is equal to the state and the sum
  // is not even marked for a rebuild.
  loop->checkpoint();
  EXPECT_EQ(builds, 2);

  // A read right after a write sees it.
  c.notifier(counterA)->setValue(10);
  // The read brings the stale sum up to date at once: 10 + 3 = 13. The checkpoint that follows
  // finds it fresh, so builds stays at 3 and the listener hears 13 once.
  EXPECT_EQ(c.read(sumProvider).total, 13);
  EXPECT_EQ(builds, 3);
  loop->checkpoint();
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(heard, QList<int>({5, 13}));
}

TEST_F(StateTest, EqualityGate) {
  const QList<int> list{1, 2};
  struct Case {
    const char* what;
    bool notify;
    bool expected;
  };
  // A gate result of true means listeners are told. Records, numbers and optionals go by equality,
  // so NaN, unequal to itself, notifies. Plain lists go by shared storage: a copy of the same
  // QList is unchanged, while two lists built apart with the same elements count as news.
  // SelectValue compares list elements instead. For async values a change from data to loading
  // counts even with the same value, but carriedListChanged looks at the carried lists and ignores
  // the kind.
  const Case cases[] = {
      {"equal record", sc::gate(Props{1, "a"}, Props{1, "a"}), false},
      {"different record", sc::gate(Props{1, "a"}, Props{2, "a"}), true},
      {"equal but new list", sc::gate(QList<int>{1, 2}, QList<int>{1, 2}), true},
      {"same list object", sc::gate(list, QList<int>(list)), false},
      {"NaN", sc::gate(std::nan(""), std::nan("")), true},
      {"equal doubles", sc::gate(1.5, 1.5), false},
      {"absent and absent", sc::gate(std::optional<int>(), std::optional<int>()), false},
      {"absent and present", sc::gate(std::optional<int>(), std::optional<int>(0)), true},
      {"equal select values", sc::gate(sc::SelectValue<QList<int>>{{1}}, sc::SelectValue<QList<int>>{{1}}), false},
      {"same data", sc::gate(sc::AsyncValue<int>::data(1), sc::AsyncValue<int>::data(1)), false},
      {"data then loading with it", sc::gate(sc::AsyncValue<int>::data(1), sc::AsyncValue<int>::loading(1)), true},
      {"lists element-wise, whatever the kind",
       sc::carriedListChanged(sc::AsyncValue<QList<int>>::data({1}), sc::AsyncValue<QList<int>>::loading(QList<int>{1})),
       false},
      {"first list after loading", sc::carriedListChanged(sc::AsyncValue<QList<int>>(), sc::AsyncValue<QList<int>>::data({})),
       true},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.notify, tc.expected) << tc.what;

  // The state is replaced even when nobody is told.
  sc::Container c;
  int heard = 0;
  auto sub = c.listen(neverProvider, [&](auto&, auto&) { ++heard; });
  // Equal to the built {1} but with storage of its own, so isSharedWith can prove that the state
  // now holds this very list and not the old equal one.
  QList<int> next{1};
  c.notifier(neverProvider)->setState(next);
  EXPECT_TRUE(c.notifier(neverProvider)->state().isSharedWith(next));
  EXPECT_EQ(heard, 0);
}

// --- listen and select ------------------------------------------------------------------

TEST_F(StateTest, ListenersSeePreviousAndNextAndFailuresStayApart) {
  sc::Container c;
  QStringList log;
  auto first = c.listen(
      counterA,
      [&](const std::optional<int>& prev, int next) {
        // The previous value is empty only for the call made by fireImmediately, hence "none->0";
        // later calls carry the state that was replaced.
        log << (prev ? QString::number(*prev) : QStringLiteral("none")) + QStringLiteral("->") + QString::number(next);
        // Thrown on the second increment, after the entry is logged. The write still reaches the
        // second listener, and the error ends up among the fixture's uncaught ones instead of
        // coming out of increment().
        if (next == 2) throw std::runtime_error("listener broke");
      },
      {.fireImmediately = true, .onError = {}});
  auto second = c.listen(counterA, [&](auto&, int next) { log << QStringLiteral("second %1").arg(next); });
  c.notifier(counterA)->increment();
  c.notifier(counterA)->increment();
  EXPECT_EQ(log, QStringList({"none->0", "0->1", "second 1", "1->2", "second 2"}));
  EXPECT_EQ(takeUncaught(), QStringList({"listener: listener broke"}));
}

TEST_F(StateTest, SelectionsHearOnlyOfChangesOfTheSelectedPart) {
  sc::Container c;
  QList<int> heard;
  auto sub = c.listen(sc::select(propsProvider, [](const Props& p) { return p.port; }),
                      [&](const std::optional<int>&, int port) { heard << port; });
  auto n = c.notifier(propsProvider);
  // The port is still 7890, so the selected value is unchanged and nothing is heard. Of the three
  // writes only the second moves the port, which leaves 7891 as the single entry.
  n->setValue(Props{7890, "renamed"});
  n->setValue(Props{7891, "renamed"});
  n->setValue(Props{7891, "again"});
  EXPECT_EQ(heard, QList<int>({7891}));
  EXPECT_EQ(c.read(sc::select(propsProvider, [](const Props& p) { return p.name; })), "again");
}

int portBuilds = 0;
// Watches the port alone and adds one, so a new name in Props must not cause a build.
inline constexpr sc::Provider<int> portProvider{"portProvider", sc::autoDispose, [](sc::Ref ref) {
                                                  ++portBuilds;
                                                  return ref.watch(sc::select(propsProvider, [](const Props& p) {
                                                    return p.port;
                                                  })) + 1;
                                                }};

TEST_F(StateTest, AWatchedSelectionRecomputesOnlyWhenItChanges) {
  sc::Container c;
  portBuilds = 0;
  int heard = 0;
  auto sub = c.listen(portProvider, [&](auto&, auto&) { ++heard; });
  c.notifier(propsProvider)->setValue(Props{7890, "renamed"});
  loop->checkpoint();
  EXPECT_EQ(portBuilds, 1);
  // Port 1000 changes the selected value, so the second build gives 1000 + 1 = 1001 and the
  // listener is called for the first time.
  c.notifier(propsProvider)->setValue(Props{1000, "renamed"});
  loop->checkpoint();
  EXPECT_EQ(portBuilds, 2);
  EXPECT_EQ(c.read(portProvider), 1001);
  EXPECT_EQ(heard, 1);
}

// --- notifier rebuild and disposal ------------------------------------------------------

QStringList lifecycle;

class Tracked final : public sc::Notifier<int> {
 public:
  int build(sc::Ref ref) override {
    int n = ref.watch(counterA);
    // Captures n by value, so the line written on disposal names the build that registered it,
    // even though counterA has moved on by then.
    ref.onDispose([n] { lifecycle << QStringLiteral("dispose %1").arg(n); });
    // stateBefore() is the cell's state from the previous build, or empty on the first. The second
    // build logs "build 1 before 0", where 0 is the old result 0 * 10 and not the old counter.
    lifecycle << QStringLiteral("build %1 before %2")
                     .arg(n)
                     .arg(stateBefore() ? QString::number(*stateBefore()) : QStringLiteral("none"));
    return n * 10;
  }
};
inline constexpr sc::NotifierProvider<Tracked> trackedProvider{"trackedProvider", sc::autoDispose};

TEST_F(StateTest, ARebuildMakesANewNotifierAndTheOldOneIsUnmounted) {
  lifecycle.clear();
  sc::Container c;
  {
    auto sub = c.listen(trackedProvider, [](auto&, auto&) {});
    // Holding the pointer keeps the old object alive after the rebuild, so the test can ask
    // whether it is still mounted and try a late write on it.
    auto old = c.notifier(trackedProvider);
    auto guard = old->guard();
    c.notifier(counterA)->increment();
    loop->checkpoint();
    auto fresh = c.notifier(trackedProvider);
    EXPECT_NE(old.get(), fresh.get());
    EXPECT_FALSE(old->mounted());
    EXPECT_FALSE(bool(guard));
    EXPECT_TRUE(fresh->mounted());
    // The replaced notifier is no longer tied to the cell, so 99 goes nowhere and the read gives
    // the new build's 1 * 10.
    old->setState(99);  // ignored
    EXPECT_EQ(c.read(trackedProvider), 10);
  }
  loop->checkpoint();  // last listener gone: disposed
  EXPECT_FALSE(c.exists(trackedProvider));
  // The old build's dispose callback runs before the new build starts, so whatever a build sets up
  // is released before its successor sets up its own.
  EXPECT_EQ(lifecycle, QStringList({"build 0 before none", "dispose 0", "build 1 before 0", "dispose 1"}));
}

TEST_F(StateTest, ADisposedCellNeverCallsBack) {
  int heard = 0;
  auto c = std::make_unique<sc::Container>();
  auto sub = c->listen(counterA, [&](auto&, auto&) { ++heard; });
  // Keeps the notifier alive past its container. The subscription outlives the container as well
  // and is closed after it, at the end of the test.
  auto n = c->notifier(counterA);
  c.reset();
  n->setState(5);  // a write from a notifier that is no longer mounted
  loop->checkpoint();
  EXPECT_EQ(heard, 0);
  EXPECT_FALSE(n->mounted());
}

// --- async values -----------------------------------------------------------------------

int fetches = 0;
QCoro::Task<int> fetch(sc::Ref ref) {
  // Taken before the first suspension, so overlapping builds keep separate numbers. While counterA
  // is 0 the result is simply the round, which tells which build a value came from.
  int round = ++fetches;
  int base = ref.watch(counterA);
  co_await rt::sleep(100);
  if (base < 0) throw ks::AppException("fetch", "fetch failed");
  co_return base * 100 + round;
}
// With the retry policy off, a failed fetch stays failed and no further build adds states to the
// list.
inline constexpr sc::FutureProvider<int> fetchProvider{"fetchProvider", sc::autoDispose, &fetch, sc::noRetry};

// Round 1 ends as data 1. The first invalidation starts round 2 and reports loading with the old
// value 1. The second comes 50 ms later and starts round 3; its loading state equals the one
// already shown, so nothing is added, and round 2's result never appears. Setting counterA to -1
// reruns the fetch through its watch, and the error keeps the last good value, 3.
TEST_F(StateTest, FutureProvidersGoThroughLoadingDataAndError) {
  fetches = 0;
  sc::Container c;
  QStringList states;
  auto sub = c.listen(fetchProvider,
                      [&](auto&, const sc::AsyncValue<int>& v) { states << v.toString(); }, {.fireImmediately = true, .onError = {}});
  loop->advance(100);
  c.invalidate(fetchProvider);
  loop->advance(50);
  c.invalidate(fetchProvider);  // supersedes the running build: its result is dropped
  loop->advance(100);
  c.notifier(counterA)->setValue(-1);
  loop->advance(100);
  EXPECT_EQ(states, QStringList({"AsyncLoading(value: null)", "AsyncData(value: 1)", "AsyncLoading(value: 1)",
                                 "AsyncData(value: 3)", "AsyncLoading(value: 3)",
                                 "AsyncError(error: fetch failed, value: 3)"}));
}

// Takes the container and the result slot by reference across a suspension, so both have to
// outlive the task. The caller declares them before it.
QCoro::Task<> awaitFuture(sc::Container& c, std::optional<int>& out) { out = co_await c.future(fetchProvider); }

TEST_F(StateTest, FutureResolvesWithTheLatestBuildAndKeepsTheCellAlive) {
  fetches = 0;
  sc::Container c;
  std::optional<int> got;
  // No listener is attached here: the waiting future alone holds the auto-disposed cell. Round 1
  // would end at 100 but is replaced at 50, so the waiter gets round 2's value at 150.
  auto t = awaitFuture(c, got);
  loop->advance(50);
  c.invalidate(fetchProvider);
  loop->advance(100);
  EXPECT_EQ(got, 2);
  loop->checkpoint();
  EXPECT_FALSE(c.exists(fetchProvider));  // released once nothing waits
}

// Lets a test hand its own controller to the provider, whose build takes no such argument. It has
// to be set before the first listen or read, because the build uses it without a check.
inline rt::StreamController<int>* feed = nullptr;
inline constexpr sc::StreamProvider<int> feedProvider{"feedProvider", sc::keepAlive,
                                                        [](sc::Ref) { return feed->stream(); }};

TEST_F(StateTest, StreamElementsAndErrorsBecomeAsyncStates) {
  // Declared before the container so that it is destroyed after it, and the cell's stream does not
  // lose its source while the container still exists.
  rt::StreamController<int> ctl;
  feed = &ctl;
  sc::Container c;
  QStringList states;
  // The initial loading state is not reported, since fireImmediately is off. After the error the
  // last element, 2, is still carried, and closing the stream adds no state.
  auto sub = c.listen(feedProvider, [&](auto&, const sc::AsyncValue<int>& v) { states << v.toString(); });
  ctl.add(1);
  ctl.add(2);
  ctl.addError(std::make_exception_ptr(ks::AppException("x", "broken")));
  ctl.close();
  loop->checkpoint();
  EXPECT_EQ(states, QStringList({"AsyncData(value: 1)", "AsyncData(value: 2)", "AsyncError(error: broken, value: 2)"}));
  feed = nullptr;
}

// --- invalidation ------------------------------------------------------------------------

int stamp = 0;
// Returns a new number on each build, so the value read also tells how many builds there have
// been.
inline constexpr sc::Provider<int> stampProvider{"stampProvider", sc::keepAlive, [](sc::Ref) { return ++stamp; }};

TEST_F(StateTest, InvalidatedCellsRebuildWhenReadOrFlushedWhenObserved) {
  stamp = 0;
  sc::Container c;
  EXPECT_EQ(c.read(stampProvider), 1);
  c.invalidate(stampProvider);
  loop->checkpoint();
  EXPECT_EQ(stamp, 1);  // unobserved: stays stale until read
  EXPECT_EQ(c.read(stampProvider), 2);

  QList<int> heard;
  auto sub = c.listen(stampProvider, [&](auto&, int v) { heard << v; });
  // Two invalidations before one checkpoint lead to a single rebuild: the stamp goes from 2 to 3,
  // and the listener hears 3 once.
  c.invalidate(stampProvider);
  c.invalidate(stampProvider);
  loop->checkpoint();
  EXPECT_EQ(heard, QList<int>({3}));

  // Invalidating a whole family reaches every member.
  builds = 0;
  auto s7 = c.listen(squareFamily(7), [](auto&, auto&) {});
  auto s8 = c.listen(squareFamily(8), [](auto&, auto&) {});
  c.invalidate(squareFamily);
  loop->checkpoint();
  // Two builds come from the listens and two from the rebuild of both observed members at the
  // checkpoint.
  EXPECT_EQ(builds, 4);
}

// --- overrides and scopes ---------------------------------------------------------------

class ProxyGroupNotifier final : public sc::Notifier<QString> {
 public:
  QString build(sc::Ref) override { return {}; }
};
inline constexpr auto proxyGroupProvider = sc::scopedNotifier<ProxyGroupNotifier>("proxyGroupProvider");
inline constexpr sc::Provider<QString> titleProvider{"titleProvider", sc::autoDispose, [](sc::Ref ref) {
                                                       return QStringLiteral("edit ") + ref.watch(proxyGroupProvider);
                                                     }};
inline constexpr sc::Provider<int> rootReader{"rootReader", sc::keepAlive, [](sc::Ref ref) { return ref.watch(counterA); }};

TEST_F(StateTest, OverridesAndScopes) {
  sc::Container root;
  // Without an override the editor-scoped notifier fails with its fixed text, for reads,
  // notifier access and dependents alike.
  const auto failure = [&](auto fn) {
    try {
      fn();
    } catch (const ks::StateError& e) {
      return e.message();
    }
    return QStringLiteral("no failure");
  };
  const QString expected = QStringLiteral("proxyGroupProvider must be overridden before it is read");
  EXPECT_EQ(failure([&] { root.read(proxyGroupProvider); }), expected);
  EXPECT_EQ(failure([&] { root.notifier(proxyGroupProvider); }), expected);
  // titleProvider has no override of its own; the error comes from the notifier it watches and
  // passes through its build with type and text unchanged.
  EXPECT_EQ(failure([&] { root.read(titleProvider); }), expected);

  auto editor = root.scope({sc::overrideWithValue(proxyGroupProvider, QStringLiteral("Auto")),
                            sc::overrideWithValue(counterA, 50)});
  EXPECT_EQ(editor->read(proxyGroupProvider), "Auto");
  // A root provider reading a provider overridden only in the scope sees the root's version.
  root.notifier(counterA)->setValue(3);
  EXPECT_EQ(editor->read(counterA), 50);
  // rootReader is not overridden in the scope, so its cell lives in the root and watches the
  // root's counterA, now 3. The scope's own 50 does not leak into the shared cell.
  EXPECT_EQ(editor->read(rootReader), 3);
  // A provider not overridden there shares the root's cell.
  EXPECT_EQ(editor->notifier(counterB).get(), root.notifier(counterB).get());
  // Counts the scope's own cells: the two overridden providers. counterB and rootReader were read
  // through the scope but are held by the root.
  EXPECT_EQ(editor->cellCount(), 2u);
  editor.reset();
  EXPECT_EQ(root.read(counterA), 3);

  // One entry per provider.
  EXPECT_EQ(failure([] { sc::Container twice({sc::overrideWithValue(counterA, 1), sc::overrideWithValue(counterA, 2)}); }),
            QStringLiteral("counterA is overridden twice"));

  // A replacement notifier (a fake) and a replaced build.
  class FakeCounter final : public Counter {};
  sc::Container fake({sc::overrideWith(counterA, [] { return std::make_shared<FakeCounter>(); }),
                      sc::overrideBuild(counterB, [](sc::Ref) { return 42; })});
  EXPECT_NE(dynamic_cast<FakeCounter*>(fake.notifier(counterA).get()), nullptr);
  EXPECT_EQ(fake.read(counterB), 42);

  // Disposing by hand leaves the object in place, so later use can be answered with an error
  // instead of touching a destroyed container.
  root.dispose();
  EXPECT_EQ(failure([&] { root.read(counterA); }), QStringLiteral("the container has been disposed"));
}

// --- retry ----------------------------------------------------------------------------------

int attempts = 0;
QList<rt::Millis> attemptTimes;
// Records when each try starts, then suspends once before failing, so the error arrives through
// the loop and not out of the read that started the build.
QCoro::Task<int> flaky(sc::Ref) {
  ++attempts;
  attemptTimes << rt::Clock::now();
  co_await rt::checkpoint();
  throw ks::AppException("net", "offline");
}
// Fails in the same way as flaky but with StateError, the type that the default policy treats as a
// programming error and does not repeat.
QCoro::Task<int> buggy(sc::Ref) {
  ++attempts;
  co_await rt::checkpoint();
  throw ks::StateError("bug");
}
inline constexpr sc::FutureProvider<int> flakyDefault{"flakyDefault", sc::keepAlive, &flaky};
inline constexpr sc::FutureProvider<int> flakyNoRetry{"flakyNoRetry", sc::keepAlive, &flaky, sc::noRetry};
inline constexpr sc::FutureProvider<int> buggyProvider{"buggyProvider", sc::keepAlive, &buggy};

TEST_F(StateTest, RetryPolicy) {
  struct Case {
    const char* what;
    const sc::FutureProvider<int>* provider;
    int expectedAttempts;
  };
  const Case cases[] = {
      {"default: ten attempts in all", &flakyDefault, 10},
      {"no retry", &flakyNoRetry, 1},
      {"programming errors are never retried", &buggyProvider, 1},
  };
  for (const auto& tc : cases) {
    attempts = 0;
    attemptTimes.clear();
    sc::Container c;
    c.read(*tc.provider);
    // Less than the first delay of 200 ms, so just one attempt has run. The state is already an
    // error, and isRetrying() tells whether another try is pending.
    loop->advance(100);
    // An error that is tried again says so until the last try.
    EXPECT_TRUE(c.read(*tc.provider).hasError()) << tc.what;
    EXPECT_EQ(c.read(*tc.provider).isRetrying(), tc.expectedAttempts > 1) << tc.what;
    // The nine default delays add up to 31800 ms, so this waits well past the last try and would
    // expose an eleventh.
    loop->advance(120000);
    EXPECT_EQ(attempts, tc.expectedAttempts) << tc.what;
    EXPECT_TRUE(c.read(*tc.provider).hasError()) << tc.what;
    EXPECT_FALSE(c.read(*tc.provider).isRetrying()) << tc.what;
  }
  // The delays of the default policy grow from 200 ms, doubling up to 6.4 s.
  attempts = 0;
  attemptTimes.clear();
  {
    sc::Container c;
    c.read(flakyDefault);
    loop->advance(120000);
  }
  QList<rt::Millis> gaps;
  // Ten attempts leave nine gaps, so the loop starts at the second entry. The container is gone by
  // now, but the times are kept outside it.
  for (int i = 1; i < attemptTimes.size(); ++i) gaps << attemptTimes[i] - attemptTimes[i - 1];
  EXPECT_EQ(gaps, QList<rt::Millis>({200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400}));

  // A rebuild cancels a pending retry.
  attempts = 0;
  sc::Container c;
  c.read(flakyDefault);
  loop->advance(100);
  // Attempt 1 failed at once and its retry is due at 200. The new build starts at 100 and fails
  // too, which puts its own retry at 300. Stopping at 250 falls between the two, so a third
  // attempt could come only from the cancelled one.
  c.invalidate(flakyDefault);
  c.read(flakyDefault);  // attempt 2, a fresh build
  loop->advance(150);    // the old retry (due at 200) must not run
  EXPECT_EQ(attempts, 2);
}

// --- errors ---------------------------------------------------------------------------------

extern const sc::Provider<int> cycleB;
// Names cycleB before its definition, which the extern declaration allows. The reference is
// followed when the build runs, so the loop shows up at the first read and not during
// initialisation.
inline constexpr sc::Provider<int> cycleA{"a", sc::autoDispose, [](sc::Ref ref) { return ref.watch(cycleB); }};
inline constexpr sc::Provider<int> cycleB{"b", sc::autoDispose, [](sc::Ref ref) { return ref.watch(cycleA); }};

// The return type is spelled out because a body that only throws would otherwise be deduced as
// void.
inline constexpr sc::Provider<int> failing{"failing", sc::autoDispose,
                                             [](sc::Ref) -> int { throw ks::FormatError("bad input"); }};
inline constexpr sc::Provider<int> dependsOnFailing{"dependsOnFailing", sc::autoDispose,
                                                      [](sc::Ref ref) { return ref.watch(failing) + 1; }};
// Changes another provider from inside a build, which is refused with an error naming counterA.
// That error then becomes this provider's own.
inline constexpr sc::Provider<int> writesDuringBuild{"writesDuringBuild", sc::autoDispose, [](sc::Ref ref) {
                                                       ref.notifier(counterA)->increment();
                                                       return 0;
                                                     }};

TEST_F(StateTest, BuildErrorsBecomeErrorStates) {
  sc::Container c;
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  };
  const Case cases[] = {
      {"cycle", [&] { c.read(cycleA); }, "circular dependency: a -> b -> a"},
      {"build error", [&] { c.read(failing); }, "bad input"},
      {"dependent of a failed build", [&] { c.read(dependsOnFailing); }, "bad input"},
      {"write during a build", [&] { c.read(writesDuringBuild); },
       "counterA cannot change its state while a provider is building"},
  };
  for (const auto& tc : cases) {
    // Stays in place if the read does not throw, so a missing error shows up as a text mismatch.
    QString message = QStringLiteral("no failure");
    try {
      tc.read();
    } catch (const ks::AppException& e) {
      message = e.message();
    }
    EXPECT_EQ(message, QString::fromUtf8(tc.message)) << tc.what;
  }
  // The very same exception object, with its type.
  std::exception_ptr first, second;
  try { c.read(failing); } catch (...) { first = std::current_exception(); }
  try { c.read(failing); } catch (const ks::FormatError&) { second = std::current_exception(); }
  // Pointer equality means that the cell keeps the caught exception and rethrows it, rather than
  // running the build again. No checkpoint separates the two reads, so the auto-disposed cell is
  // still there.
  EXPECT_EQ(first, second);

  // Listeners receive it; without onError it goes to the sink.
  QStringList errors;
  auto sub = c.listen(failing, [](auto&, auto&) {}, {.fireImmediately = true, .onError = [&](std::exception_ptr e) {
                                                       errors << rt::errorText(e);
                                                     }});
  // With no error handler the failure goes to the uncaught sink under the provider's name. The
  // handler given to the other listener does not take this one's error.
  auto quiet = c.listen(failing, [](auto&, auto&) {}, {.fireImmediately = true, .onError = {}});
  EXPECT_EQ(errors, QStringList({"bad input"}));
  EXPECT_EQ(takeUncaught(), QStringList({"listener of failing: bad input"}));
  // Reading 0 shows that the refused increment in writesDuringBuild left no trace.
  EXPECT_EQ(c.read(counterA), 0);
}

// --- guard after await --------------------------------------------------------------------

class Slow final : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 0; }
  QCoro::Task<> load(bool* resumed) {
    // Taken before the suspension, while the notifier is known to exist. After the await the
    // object may be gone, so no member may be touched until the guard has been checked; resumed is
    // the caller's flag and can be written either way.
    auto self = guard();
    co_await rt::sleep(100);
    *resumed = true;
    if (!self) co_return;  // disposed meanwhile: drop the result
    setState(7);
  }
};
inline constexpr sc::NotifierProvider<Slow> slowProvider{"slowProvider", sc::autoDispose};

TEST_F(StateTest, ACoroutineWhoseNotifierWentAwayResumesSafelyAndWritesNothing) {
  sc::Container c;
  bool resumed = false;
  {
    auto sub = c.listen(slowProvider, [](auto&, auto&) {});
    // Starts the load and lets it sleep while the subscription ends with the block. The checkpoint
    // then disposes of the cell, 100 ms before the coroutine wakes.
    rt::spawn(c.notifier(slowProvider)->load(&resumed), "load");
  }
  loop->checkpoint();
  EXPECT_FALSE(c.exists(slowProvider));
  loop->advance(100);
  EXPECT_TRUE(resumed);
  // This read makes a new cell from its build. A 7 here would mean that the late coroutine had
  // still written its result.
  EXPECT_EQ(c.read(slowProvider), 0);
}

// --- threads --------------------------------------------------------------------------------

TEST_F(StateTest, UseFromAnotherThreadIsAClearError) {
  sc::Container c;
  auto n = c.notifier(counterA);
  QStringList failures;
  std::thread t([&] {
    // Each call has a try block of its own, so one refusal does not hide the next. Even reading
    // the state or testing a guard counts as use and is refused.
    try { c.read(counterA); } catch (const ks::StateError& e) { failures << e.message(); }
    try { n->increment(); } catch (const ks::StateError& e) { failures << e.message(); }
    try { rt::microtask([] {}); } catch (const ks::StateError& e) { failures << e.message(); }
    try { (void)n->state(); } catch (const ks::StateError& e) { failures << e.message(); }
    try { (void)bool(n->guard()); } catch (const ks::StateError& e) { failures << e.message(); }
  });
  // The main thread touches the failures list only after the join, so the list needs no lock.
  t.join();
  EXPECT_EQ(failures, QStringList({"sc::Container called from another thread", "sc::Container called from another thread",
                                   "rt::microtask called from another thread", "sc::Container called from another thread",
                                   "sc::Container called from another thread"}));
  EXPECT_EQ(c.read(counterA), 0);
}

// --- views ----------------------------------------------------------------------------------

struct View final : sc::Watcher {
  int rebuilds = 0;
  void dependencyChanged() override { ++rebuilds; }
};

TEST_F(StateTest, AWatchSessionRebuildsItsElementOnlyForWhatItsLastBuildWatched) {
  sc::Container c;
  View view;
  auto session = std::make_unique<sc::WatchSession>(c, view);
  // What is watched between begin() and end() becomes the full set of dependencies. A provider
  // left out of the next pass is dropped, as counterB is in the second one.
  session->begin();
  session->watch(counterA);
  session->watch(counterB);
  session->end();
  // The element hears of the change right away, without a checkpoint.
  c.notifier(counterB)->increment();
  EXPECT_EQ(view.rebuilds, 1);

  session->begin();
  session->watch(counterA);  // counterB is no longer watched
  session->end();
  EXPECT_EQ(session->watchCount(), 1u);
  c.notifier(counterB)->increment();
  c.notifier(counterA)->increment();
  // Only counterA's increment adds to the count; counterB's, made after the second pass, is no
  // longer noticed.
  EXPECT_EQ(view.rebuilds, 2);

  // Destroying the session ends its watches, so the increment after it leaves the count at 2. The
  // view and the container are declared earlier and outlive it.
  session.reset();
  c.notifier(counterA)->increment();
  EXPECT_EQ(view.rebuilds, 2);
}


// --- async notifiers, notifier families, listeners made in builds -------------------------

enum class CoreStatus { connecting, connected, disconnected };
KS_ENUM(CoreStatus, KS_E(connecting), KS_E(connected), KS_E(disconnected))

class Status final : public sc::Notifier<CoreStatus> {
 public:
  CoreStatus build(sc::Ref) override { return CoreStatus::connecting; }
};
inline constexpr sc::NotifierProvider<Status> statusProvider{"coreStatusProvider", sc::keepAlive};

int ruleReads = 0;
QCoro::Task<int> activeRules(sc::Ref ref) {
  // Recompute only when the status becomes connected from any other status.
  ref.listen(statusProvider, [ref](const std::optional<CoreStatus>& prev, CoreStatus next) {
    // Uses listen with a condition where a watch would rebuild on any change of status. The test
    // on prev lets the build run again just on the step into connected.
    if (next == CoreStatus::connected && prev != CoreStatus::connected) ref.invalidateSelf();
  });
  int n = ++ruleReads;
  co_await rt::sleep(10);
  co_return n;
}
inline constexpr sc::FutureProvider<int> activeRulesProvider{"activeRulesProvider", sc::keepAlive, &activeRules,
                                                               sc::noRetry};

TEST_F(StateTest, ASelfInvalidatingListenerRecomputesOnlyOnItsChange) {
  ruleReads = 0;
  sc::Container c;
  auto sub = c.listen(activeRulesProvider, [](auto&, auto&) {});
  loop->advance(10);
  // Starting from connecting, the first step recomputes. The second is an equal write and is not
  // announced, the next two lead to other statuses, and the last enters connected again.
  const CoreStatus steps[] = {CoreStatus::connected, CoreStatus::connected, CoreStatus::disconnected,
                              CoreStatus::connecting, CoreStatus::connected};
  for (auto s : steps) {
    c.notifier(statusProvider)->setValue(s);
    loop->advance(10);
  }
  EXPECT_EQ(ruleReads, 3);  // the first build and the two changes to connected
  EXPECT_EQ(*c.read(activeRulesProvider).valueOrNone(), 3);
}

class ProfileList final : public sc::AsyncNotifier<QList<int>> {
 public:
  QCoro::Task<QList<int>> build(sc::Ref ref) override {
    // Taken before the sleep, because the notifier may have been replaced or disposed of by the
    // time the build goes on.
    auto self = guard();
    const int profile = ref.argument<int>();
    co_await rt::sleep(10);
    // Ends a superseded build before it watches anything; the empty list is a placeholder, not a
    // state for listeners.
    if (!self) co_return {};
    // A build may watch after an await while it is still the current one.
    const int extra = ref.watch(counterA);
    co_return QList<int>{profile, extra};
  }
  // Compares the carried lists element by element, so a reload that shows the same list while
  // loading tells nobody. The default rule would report that loading state.
  bool updateShouldNotify(const sc::AsyncValue<QList<int>>& a, const sc::AsyncValue<QList<int>>& b) const override {
    return sc::carriedListChanged(a, b);
  }
  // Works on a copy of the current list and writes it back as data, so [4, 0] with 9 added becomes
  // [4, 0, 9].
  void add(int v) {
    auto next = value();
    next << v;
    setValue(next);
  }
};
inline constexpr sc::AsyncNotifierFamily<ProfileList, int> groupsFamily{"proxyGroupsProvider", sc::autoDispose};

TEST_F(StateTest, AsyncNotifierFamiliesBuildFromTheirArgument) {
  sc::Container c;
  QStringList heard;
  auto sub = c.listen(groupsFamily(4), [&](auto&, const sc::AsyncValue<QList<int>>& v) { heard << v.toString(); });
  EXPECT_TRUE(c.read(groupsFamily(4)).isLoading());
  loop->advance(10);
  c.notifier(groupsFamily(4))->add(9);
  // A loading state carrying the same list tells nobody under the element-wise rule.
  c.notifier(counterA)->setValue(0);
  c.invalidate(groupsFamily(4));
  loop->advance(10);
  // The dependency collected after the await re-runs the build.
  c.notifier(counterA)->setValue(2);
  loop->advance(10);
  EXPECT_EQ(heard, QStringList({"AsyncData(value: [4, 0])", "AsyncData(value: [4, 0, 9])", "AsyncData(value: [4, 0])",
                                "AsyncData(value: [4, 2])"}));
  EXPECT_EQ(groupsFamily(4).toString(), "proxyGroupsProvider(4)");
}

class Query final : public sc::Notifier<QString> {
 public:
  QString build(sc::Ref ref) override { return QStringLiteral("q%1").arg(ref.argument<int>()); }
};
inline constexpr sc::NotifierFamily<Query, int> queryFamily{"queryProvider", sc::autoDispose};

TEST_F(StateTest, NotifierFamiliesKeepOneNotifierPerKey) {
  sc::Container c;
  // The cells are auto-disposed and nobody listens, but the test never reaches a checkpoint, so
  // the notifier for key 1 stays the same through all its reads.
  auto a = c.notifier(queryFamily(1));
  EXPECT_EQ(a.get(), c.notifier(queryFamily(1)).get());
  EXPECT_NE(a.get(), c.notifier(queryFamily(2)).get());
  a->update([](const QString& s) { return s + QStringLiteral("!"); });
  a->update([](const QString&) { return std::optional<QString>(); });  // none keeps the state
  EXPECT_EQ(c.read(queryFamily(1)), "q1!");
  EXPECT_EQ(c.read(queryFamily(2)), "q2");
}


// --- listeners fired inside a build, registry introspection -------------------------------

int mirrorBuilds = 0;
inline constexpr sc::Provider<int> mirrorProvider{"mirrorProvider", sc::keepAlive, [](sc::Ref ref) {
                                                    ++mirrorBuilds;
                                                    return ref.watch(counterA) * 2;
                                                  }};
// Watching counterA directly makes outerProvider rebuild, so mirrorProvider recomputes
// inside that build.
inline constexpr sc::Provider<int> outerProvider{"outerProvider", sc::keepAlive, [](sc::Ref ref) {
                                                   return ref.watch(counterA) + ref.watch(mirrorProvider) + 1;
                                                 }};

TEST_F(StateTest, AListenerReachedInsideABuildRunsAfterItAndMayWrite) {
  sc::Container c;
  // mirrorProvider recomputes inside outerProvider's build when outerProvider is read; its
  // listener writes another provider, which is refused during a build, so it runs after it.
  auto sub = c.listen(mirrorProvider, [&](auto&, int v) { c.notifier(counterB)->setValue(v); });
  EXPECT_EQ(c.read(outerProvider), 1);
  // Makes both providers stale without running them. The read after it rebuilds outerProvider,
  // which recomputes mirrorProvider to 8; the listener's write to counterB waits until that build
  // is over and is done before the read returns.
  c.notifier(counterA)->setValue(4);
  EXPECT_EQ(c.read(outerProvider), 13);
  EXPECT_EQ(c.read(counterB), 8);
}

TEST_F(StateTest, DescriptorsDescribeThemselves) {
  struct Case {
    sc::ProviderKind kind;
    bool autoDispose;
    QString name;
    sc::ProviderKind expectedKind;
    bool expectedAuto;
    const char* expectedName;
  };
  // Each row pairs what a descriptor reports with what is expected, one row for each of the five
  // kinds. A family member reports its name with the argument, as proxyGroupsProvider(3).
  const Case cases[] = {
      {sc::kindOf(sumProvider), sc::isAutoDispose(sumProvider), sc::nameOf(sumProvider), sc::ProviderKind::value, true,
       "sumProvider"},
      {sc::kindOf(fetchProvider), sc::isAutoDispose(fetchProvider), sc::nameOf(fetchProvider), sc::ProviderKind::future,
       true, "fetchProvider"},
      {sc::kindOf(feedProvider), sc::isAutoDispose(feedProvider), sc::nameOf(feedProvider), sc::ProviderKind::stream,
       false, "feedProvider"},
      {sc::kindOf(counterA), sc::isAutoDispose(counterA), sc::nameOf(counterA), sc::ProviderKind::notifier, false,
       "counterA"},
      {sc::kindOf(groupsFamily(3)), sc::isAutoDispose(groupsFamily(3)), sc::nameOf(groupsFamily(3)),
       sc::ProviderKind::asyncNotifier, true, "proxyGroupsProvider(3)"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(tc.kind, tc.expectedKind) << tc.expectedName;
    EXPECT_EQ(tc.autoDispose, tc.expectedAuto) << tc.expectedName;
    EXPECT_EQ(tc.name, QString::fromUtf8(tc.expectedName));
  }
  EXPECT_EQ(sc::retryOf(fetchProvider), &sc::noRetry);
  // Null means that the descriptor names no policy of its own; the default one applies then, as
  // the ten attempts in RetryPolicy show.
  EXPECT_EQ(sc::retryOf(flakyDefault), nullptr);
}

TEST_F(StateTest, ADisposedAsyncCellDropsItsLateResult) {
  fetches = 0;
  int heard = 0;
  auto c = std::make_unique<sc::Container>();
  auto sub = c->listen(fetchProvider, [&](auto&, auto&) { ++heard; });
  loop->advance(50);
  // The fetch is halfway through its 100 ms sleep. Advancing 200 ms more passes its wake-up time,
  // so a result that still got through would raise the count.
  c.reset();
  loop->advance(200);
  EXPECT_EQ(heard, 0);
}


// Has no default constructor, so a descriptor for it must bring a factory that supplies the start
// value.
class Injected final : public sc::Notifier<int> {
 public:
  explicit Injected(int start) : start_(start) {}
  int build(sc::Ref) override { return start_; }

 private:
  int start_;
};
inline constexpr sc::NotifierProvider<Injected> injectedProvider{
    "injectedProvider", sc::autoDispose, false, [] { return std::make_shared<Injected>(7); }};

TEST_F(StateTest, NotifiersWithoutADefaultConstructorUseTheirFactory) {
  sc::Container plain;
  EXPECT_EQ(plain.read(injectedProvider), 7);
  // A seed replaces the start state and keeps the descriptor's factory.
  sc::Container seeded({sc::overrideWithValue(injectedProvider, 3)});
  EXPECT_EQ(seeded.read(injectedProvider), 3);
  EXPECT_NE(seeded.notifier(injectedProvider), nullptr);
}

}  // namespace
