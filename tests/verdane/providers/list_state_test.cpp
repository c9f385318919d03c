/*
 * These tests check lists that show a change before the database has written it, and the providers
 * that gather a profile's setup from stored rows. A fixture seeds the database, calls start() and
 * then listens to a provider; a test changes the list through its notifier, waits with pumpUntil,
 * and compares what is shown with what is stored. The script tests park reads and writes at chosen
 * points through the global gates and a completer, which fixes the order of events without relying
 * on timing. The profile tests run real writes and make the database refuse some of them. The last
 * two fixtures check which stored rows reach a setup state, and how a script file's condition
 * turns into a value or an error.
 */
#include "tests/verdane/providers/state_db_support.h"
#include "tests/support/wait_for.h"
#include "verdane/providers/list_optimistic.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/models/app/settings/settings_providers.h"
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace ks;

namespace {

// Holds a detached read until opened.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = true;
  int held = 0;
  // The lock is held from the increment until the wait sleeps, and again from waking through the
  // decrement. A caller that finds the gate open therefore passes without waiting() ever counting
  // it, so a count of 1 means a reader is really parked.
  void wait() {
    std::unique_lock l(m);
    ++held;
    cv.wait(l, [this] { return open; });
    --held;
  }
  int waiting() {
    std::lock_guard l(m);
    return held;
  }
  // The flag changes under the mutex, so a reader between testing it and falling asleep cannot
  // miss the notification. Notifying after the inner scope has released the lock spares woken
  // readers from blocking on it at once.
  void set(bool o) {
    {
      std::lock_guard l(m);
      open = o;
    }
    cv.notify_all();
  }
};
// Open by default, so reads run straight through unless a test closes the gate. Closed, it stops a
// read before the query, so the read has no rows yet.
std::shared_ptr<Gate> scriptGate = std::make_shared<Gate>();
// Holds a read that has its rows before it hands them back.
std::shared_ptr<Gate> scriptHold = std::make_shared<Gate>();
// Atomic because reads may count on another thread than the test's. It is not reset between tests,
// so compare it with a value taken earlier in the same test.
std::atomic<int> scriptReads{0};

class TestScripts final : public OptimisticNotifier<QList<Script>> {
 public:
  // A read passes two gates with the query between them: scriptGate delays the query itself, while
  // scriptHold parks a read whose rows may grow stale. The counter rises before the query, so a
  // read parked at scriptHold has already been counted.
  QCoro::Task<QList<Script>> build(sc::Ref ref) override {
    // The read captures its own shared pointers, so a gate lives as long as a read that may still
    // be waiting on it.
    auto gate = scriptGate;
    auto hold = scriptHold;
    return settled(ref, {{QStringLiteral("scripts")},
                         [gate, hold](db::Database& d) {
                           gate->wait();
                           ++scriptReads;
                           QList<Script> rows = d.scriptsDao().query();
                           hold->wait();
                           return rows;
                         },
                         true});
  }
};
inline constexpr sc::AsyncNotifierProvider<TestScripts> testScriptsProvider{"testScriptsProvider", sc::keepAlive};

// The timestamp is the same for all of them, so the scripts in these tests differ just by id and
// label.
Script script(int64_t id, const QString& label) {
  Script s;
  s.id = id;
  s.label = label;
  s.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
  return s;
}

// A write the test finishes: true succeeds, false fails.
struct PendingWrite {
  rt::Completer<bool> done;
  // The callable holds the future and not the PendingWrite. Its body is a coroutine, and a
  // lambda's captures live in the lambda object rather than in the coroutine frame, so the
  // callable must outlive the suspended task. No row is written on success: the test alone decides
  // how the write ends.
  std::function<QCoro::Task<void>()> persist() {
    rt::Future<bool> f = done.future();
    return [f]() -> QCoro::Task<void> {
      const bool ok = co_await f;
      if (!ok) throw std::runtime_error("disk full");
    };
  }
};

QStringList labels(const QList<Script>& list) {
  QStringList out;
  for (const auto& s : list) out << s.label;
  return out;
}
QStringList labels(const QList<Profile>& list) {
  QStringList out;
  for (const auto& p : list) out << p.label;
  return out;
}

// Starts each test with one stored script, "one", already loaded, and with both gates open.
class OptimisticList : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    // The gates are globals that outlast a test, so one left closed would stall the first read
    // below.
    scriptGate->set(true);
    scriptHold->set(true);
    // Stored before start(), so the first read already finds the row.
    onDb([](db::Database& d) { d.scriptsDao().put(script(1, QStringLiteral("one"))); });
    start();
    subscription = container->listen(testScriptsProvider, [](const auto&, const auto&) {});
    // The tests call value() straight away and build on the loaded list, so the first read has to
    // be in.
    ASSERT_TRUE(kstest::pumpUntil([&] { return notifier()->state().hasValue(); }));
  }
  void TearDown() override {
    // Opened before anything is closed: a read still parked in wait() would otherwise keep its
    // thread blocked during teardown.
    scriptGate->set(true);
    scriptHold->set(true);
    subscription.close();
    StateDbTest::TearDown();
  }
  std::shared_ptr<TestScripts> notifier() { return container->notifier(testScriptsProvider); }
  // Extends the list shown at the time of the call, pending changes included. After an optimistic
  // "a", with("b", 3) gives one, a, b.
  QList<Script> with(const QString& label, int64_t id) {
    QList<Script> l = notifier()->value();
    l << script(id, label);
    return l;
  }
  kstest::LogCapture log{LogLevel::warning};
  sc::Subscription subscription;
};

}  // namespace

TEST_F(OptimisticList, ShowsAtOnceAndRollsBackAFailedWriteWithReport) {
  PendingWrite write;
  notifier()->optimistic(with(QStringLiteral("two"), 2), write.persist());
  // The write cannot have finished, since its completer is still open, so "two" can come from the
  // optimistic state alone.
  EXPECT_EQ(labels(notifier()->value()), (QStringList{"one", "two"}));
  write.done.complete(false);
  ASSERT_TRUE(kstest::pumpUntil([&] { return !dialogs.banners.isEmpty(); }));
  EXPECT_EQ(labels(notifier()->value()), QStringList{"one"});
  EXPECT_EQ(dialogs.banners, QStringList{"Failed to save the change; it has been rolled back"});
  // The compact error, ", " and the trace of where it was thrown.
  const QStringList lines = log.lines.filter(QStringLiteral("Optimistic database write failed: "));
  ASSERT_EQ(lines.size(), 1);
  // The text is cut at "Optimistic" to drop whatever the log puts in front of the message. "disk
  // full" is what persist() throws.
  EXPECT_TRUE(kstest::isHeadThenTrace(lines[0].mid(lines[0].indexOf(QStringLiteral("Optimistic"))),
                                      QStringLiteral("Optimistic database write failed: disk full, ")))
      << lines[0].toStdString();
}

TEST_F(OptimisticList, AFailedWriteKeepsALaterWritesList) {
  PendingWrite a, b;
  notifier()->optimistic(with(QStringLiteral("a"), 2), a.persist());
  // Built on top of the first pending change. When the first write then fails, going back to its
  // earlier list, just "one", would also wipe out "b", which is still being written.
  const QList<Script> later = with(QStringLiteral("b"), 3);
  notifier()->optimistic(later, b.persist());
  a.done.complete(false);
  ASSERT_TRUE(kstest::pumpUntil([&] { return dialogs.banners.size() == 1; }));
  EXPECT_EQ(labels(notifier()->value()), (QStringList{"one", "a", "b"}));
  b.done.complete(true);
  kstest::pump(50);
  // Both the failed and the successful write must leave the count. One left behind would make the
  // list look as if it were still writing.
  EXPECT_EQ(notifier()->writes().active(), 0);
}

TEST_F(OptimisticList, HoldsBackRowsWhileWritingAndReadsOnceAfter) {
  PendingWrite write;
  // "mine" exists in the shown list alone, because persist() stores nothing. That makes it easy to
  // tell the optimistic list from one read back from the table.
  notifier()->optimistic(with(QStringLiteral("mine"), 5), write.persist());
  onDb([](db::Database& d) { d.scriptsDao().put(script(9, QStringLiteral("elsewhere"))); });
  // That nothing changes is no condition to wait for, so the test pumps for a fixed time and then
  // looks.
  kstest::pump(100);
  EXPECT_EQ(labels(notifier()->value()), (QStringList{"one", "mine"})) << "an emission during the write is held back";
  EXPECT_TRUE(notifier()->writes().missed());
  write.done.complete(true);
  // The size alone would not do: one, mine already has two entries. The id 9 in second place shows
  // that the rows from the database have arrived.
  ASSERT_TRUE(kstest::pumpUntil([&] { return notifier()->value().size() == 2 && notifier()->value()[1].id == 9; }));
  EXPECT_EQ(labels(notifier()->value()), (QStringList{"one", "elsewhere"}));
  EXPECT_FALSE(notifier()->writes().missed());
}

TEST_F(OptimisticList, RowsReadBeforeANewerChangeAreNeverShown) {
  // Records each list on its way, because a stale list shown briefly would be gone again by the
  // time the final state is checked.
  QList<QStringList> shown;
  auto seen = container->listen(testScriptsProvider, [&](const auto&, const sc::AsyncValue<QList<Script>>& next) {
    if (next.hasValue()) shown << labels(*next.valueOrNone());
  });
  // Told of each commit after the list's own watch, which subscribed first.
  int commits = 0;
  db::TableWatch probe(*database, {QStringLiteral("scripts")}, [&] { ++commits; });
  scriptHold->set(false);
  onDb([](db::Database& d) { d.scriptsDao().put(script(2, QStringLiteral("two"))); });
  // Both conditions are needed: the first commit has been announced, and the read it caused has
  // its rows and is parked with them.
  ASSERT_TRUE(kstest::pumpUntil([&] { return commits == 1 && scriptHold->waiting() == 1; }));
  // The read holding "one, two" has not handed its rows back when "three" commits.
  onDb([](db::Database& d) { d.scriptsDao().put(script(3, QStringLiteral("three"))); });
  // Waiting for the second announcement before opening the gate means the list has already been
  // told that the parked rows are outdated.
  ASSERT_TRUE(kstest::pumpUntil([&] { return commits == 2; }));
  scriptHold->set(true);
  ASSERT_TRUE(kstest::pumpUntil([&] { return notifier()->value().size() == 3; }));
  EXPECT_EQ(labels(notifier()->value()), (QStringList{"one", "two", "three"}));
  EXPECT_FALSE(shown.contains(QStringList{"one", "two"})) << "rows older than the last change were shown";
}

TEST_F(OptimisticList, RowsReadDuringAWriteShowOnceItEndsWithoutAnotherRead) {
  PendingWrite write;
  notifier()->optimistic(with(QStringLiteral("mine"), 5), write.persist());
  scriptHold->set(false);
  onDb([](db::Database& d) { d.scriptsDao().put(script(9, QStringLiteral("elsewhere"))); });
  ASSERT_TRUE(kstest::pumpUntil([&] { return scriptHold->waiting() == 1; }));
  // The write ends while that read still holds its rows; nothing was held back yet.
  write.done.complete(true);
  ASSERT_TRUE(kstest::pumpUntil([&] { return notifier()->writes().active() == 0; }));
  EXPECT_FALSE(notifier()->writes().missed());
  // Taken while the read is parked at scriptHold, after it was counted. If the number is unchanged
  // at the end, the rows shown came from that same read.
  const int reads = scriptReads;
  scriptHold->set(true);
  ASSERT_TRUE(kstest::pumpUntil([&] { return notifier()->value().size() == 2 && notifier()->value()[1].id == 9; }));
  EXPECT_EQ(labels(notifier()->value()), (QStringList{"one", "elsewhere"}));
  EXPECT_EQ(scriptReads, reads) << "the rows were read again though no write began after the read";
}

TEST_F(OptimisticList, AFailedWriteBeforeTheFirstLoadLeavesNoEmptyList) {
  // A new container: the list has never loaded, so there is no earlier list to fall back on.
  subscription.close();
  container.reset();
  kstest::pump(30);
  // Closed before start(), so the first read stops short of its query and the list stays in its
  // loading state.
  scriptGate->set(false);
  start();
  subscription = container->listen(testScriptsProvider, [](const auto&, const auto&) {});
  auto fresh = notifier();
  ASSERT_TRUE(fresh->state().isLoading());
  ASSERT_FALSE(fresh->state().hasValue());
  PendingWrite write;
  // There is no loaded value under this change. Rolling it back has to return to "no value yet",
  // which listeners can tell apart from a loaded empty list.
  fresh->optimistic({script(7, QStringLiteral("early"))}, write.persist());
  write.done.complete(false);
  ASSERT_TRUE(kstest::pumpUntil([&] { return !dialogs.banners.isEmpty(); }));
  EXPECT_FALSE(fresh->state().hasValue()) << "still loading, not a loaded empty list";
  scriptGate->set(true);
  ASSERT_TRUE(kstest::pumpUntil([&] { return fresh->state().hasValue(); }));
  // The first load still completes normally after the failure, and "early" leaves no trace in it.
  EXPECT_EQ(labels(fresh->value()), QStringList{"one"});
}

// Works on the real profile list, with no profiles stored at first. Its state is a plain list and
// not an asynchronous value, so "not loaded yet" and "loaded but empty" look the same.
class ProfilesList : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    start();
    subscription = container->listen(profilesProvider, [](const auto&, const auto&) {});
    // With nothing to tell an empty list from an unloaded one, a fixed pump stands in for a
    // condition.
    kstest::pump(50);
  }
  void TearDown() override {
    subscription.close();
    StateDbTest::TearDown();
  }
  std::shared_ptr<Profiles> profiles() { return container->notifier(profilesProvider); }
  // Reads the table directly and not through the provider, so a test can compare what is shown
  // with what was written.
  QList<Profile> stored() {
    return onDb([](db::Database& d) { return d.profilesDao().query(); });
  }
  // Tests wait for this as well as for the row count, since a row can be visible in the table
  // before its write is counted as finished.
  bool settled() { return profiles()->writes().active() == 0; }
  kstest::LogCapture log{LogLevel::warning};
  sc::Subscription subscription;
};

TEST_F(ProfilesList, TheListStartsFromAndFollowsTheStreamOfStoredProfiles) {
  subscription.close();
  container.reset();
  kstest::pump(30);
  rt::StreamController<QList<Profile>> rows(true);
  // Replacing the stream means that stored rows reach the list from this controller and not from
  // the database, so the test decides when they arrive.
  start({sc::overrideBuild(profilesStreamProvider, [rows](sc::Ref) { return rows.stream(); })});
  auto streamed = container->listen(profilesStreamProvider, [](const auto&, const auto&) {});
  rows.add({Profile::normal(1, QStringLiteral("First"))});
  // The stream provider must have a value before the list is built. Otherwise the list would have
  // nothing to start from and the check on its first state would fail.
  ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(profilesStreamProvider).hasValue(); }));
  // Built now: the stream's present list is the first state, without waiting for a read.
  subscription = container->listen(profilesProvider, [](const auto&, const auto&) {});
  EXPECT_EQ(labels(profiles()->state()), QStringList{"First"});
  rows.add({Profile::normal(1, QStringLiteral("First")), Profile::normal(2, QStringLiteral("Second"))});
  ASSERT_TRUE(kstest::pumpUntil([&] { return profiles()->state().size() == 2; }));
  EXPECT_EQ(labels(profiles()->state()), (QStringList{"First", "Second"}));
}

TEST_F(ProfilesList, PutShowsAtOnceWritesAndKeepsLabelsUnique) {
  profiles()->put(Profile::normal(1, QStringLiteral("Home")));
  // Same label under a different id, so the second profile has to be given another label before it
  // is shown and stored.
  profiles()->put(Profile::normal(2, QStringLiteral("Home")));
  EXPECT_EQ(profiles()->state().size(), 2);
  EXPECT_NE(profiles()->state()[1].label, QStringLiteral("Home"));
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 2 && settled(); }));
  EXPECT_EQ(labels(stored()), labels(profiles()->state()));
  profiles()->put(profiles()->state()[0]);
  EXPECT_EQ(profiles()->state()[0].label, QStringLiteral("Home")) << "a profile keeps its own label";
}

TEST_F(ProfilesList, ARowReadBegunBeforeAnAddNeverHidesTheAddedProfile) {
  // A fresh list whose first read of the rows may still be on its way when a profile is added.
  subscription.close();
  container.reset();
  kstest::pump(30);
  start();
  QList<QStringList> shown;
  subscription = container->listen(profilesProvider, [&](const auto&, const QList<Profile>& next) { shown << labels(next); });
  // Called right after listening, with no pump between, so a first read that saw an empty table
  // can still be on its way when the profile is added.
  profiles()->put(Profile::normal(1, QStringLiteral("Added")));
  onDb([](db::Database&) {});  // whatever read was queued before the write has finished with it
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1 && settled(); }));
  kstest::pump(50);
  ASSERT_FALSE(shown.isEmpty());
  // Checks every recorded state and not just the last: a late empty read would show up here as an
  // empty list between two correct ones.
  for (const QStringList& list : shown) EXPECT_EQ(list, QStringList{"Added"}) << "rows read before the write replaced the list";
  EXPECT_EQ(labels(profiles()->state()), QStringList{"Added"});
}

TEST_F(ProfilesList, ANewLabelFollowsIntoCustomProfiles) {
  profiles()->put(Profile::normal(1, QStringLiteral("A")));
  Profile custom = Profile::custom(2, QStringLiteral("Mine"));
  // The custom profile refers to profile 1 by its label, "A", in two places: as a key here and in
  // the group's use list below. Renaming profile 1 has to change both.
  custom.overrides.proxyProviders.insert(QStringLiteral("A"), ProxyProviderOptions{});
  profiles()->put(custom);
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 2 && settled(); }));
  ProxyGroup group;
  group.id = 10;
  group.name = QStringLiteral("G");
  group.use = QStringList{QStringLiteral("A")};
  // Written straight to the table under profile 2. The profile list does not carry this row, so
  // the rename has to reach it in the database.
  onDb([group](db::Database& d) { d.proxyGroupsDao().put(group, 2); });

  Profile renamed = profiles()->state()[0];
  renamed.label = QStringLiteral("B");
  profiles()->put(renamed);
  // Checked without pumping, so the list's own copy of the custom profile must follow the rename
  // before put() returns. The stored rows are checked after the write ends.
  EXPECT_TRUE(profiles()->state()[1].overrides.proxyProviders.contains(QStringLiteral("B")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return settled(); }));
  kstest::pump(50);
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[1].overrides.proxyProviders.contains(QStringLiteral("B")));
  // The key has to move from "A" to "B"; with both present, the profile would still point at a
  // label that is gone.
  EXPECT_FALSE(rows[1].overrides.proxyProviders.contains(QStringLiteral("A")));
  const auto groups = onDb([](db::Database& d) { return d.proxyGroupsDao().query(2); });
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].use, QStringList{QStringLiteral("B")});
}

TEST_F(ProfilesList, AFailedWriteRollsBackAndReports) {
  profiles()->put(Profile::normal(1, QStringLiteral("kept")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1 && settled(); }));
  // Refuses just rows labelled "bad", so the write of "kept" is unaffected and the edit below is
  // the one that fails.
  refuse(QStringLiteral("profiles"), QStringLiteral("NEW.label = 'bad'"));
  // The write may fail before updateProfile returns (the database thread can finish first),
  // so the shown labels are recorded rather than read once afterwards.
  QStringList shown;
  auto seen = container->listen(profilesProvider, [&](const auto&, const QList<Profile>& next) {
    if (!next.isEmpty()) shown << next[0].label;
  });
  profiles()->updateProfile(1, [](Profile p) {
    p.label = QStringLiteral("bad");
    return p;
  });
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.first(), QStringLiteral("bad")) << "the edit shows before it is written";
  ASSERT_TRUE(kstest::pumpUntil([&] { return !dialogs.banners.isEmpty(); }));
  EXPECT_EQ(profiles()->state()[0].label, QStringLiteral("kept"));
  // One failed write must give exactly one warning, not one per layer it passes through.
  ASSERT_EQ(log.lines.size(), 1) << log.lines.join('\n').toStdString();
  EXPECT_TRUE(log.has(QStringLiteral("Optimistic database write failed: ")));
}

TEST_F(ProfilesList, AFailedDeleteComesBackAndFailsTheCaller) {
  profiles()->put(Profile::normal(1, QStringLiteral("stays")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1 && settled(); }));
  onDb([](db::Database& d) {
    // In SQLite a DELETE trigger has no NEW row, so a condition on NEW.label, as given to refuse()
    // in other tests, cannot block a delete. This trigger aborts them all.
    d.connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  });
  bool failed = false;
  bool shownEmpty = false;
  auto seen = container->listen(profilesProvider, [&](const auto&, const QList<Profile>& next) {
    // Stays true once set. The row comes back after the failure, so the final state could not show
    // that it had been gone.
    shownEmpty = shownEmpty || next.isEmpty();
  });
  // The task gets what it needs as parameters, which are copied into the coroutine frame; captures
  // would stay behind in the lambda object.
  auto run = [](std::shared_ptr<Profiles> p, bool* failed) -> QCoro::Task<void> {
    try {
      co_await p->del(1);
    } catch (const std::exception&) {
      *failed = true;
    }
  };
  rt::spawn(run(profiles(), &failed), QStringLiteral("delete"));
  // Nothing is pumped between the spawn and this check, so the row has to leave the list before
  // del() first suspends.
  EXPECT_TRUE(shownEmpty) << "the row leaves the list before the delete is written";
  ASSERT_TRUE(kstest::pumpUntil([&] { return failed; }));
  EXPECT_EQ(labels(profiles()->state()), QStringList{"stays"});
  EXPECT_TRUE(dialogs.banners.isEmpty()) << "the caller reports a failed delete";
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(ProfilesList, AFailedRewriteLeavesListAndDatabaseAlone) {
  profiles()->put(Profile::custom(3, QStringLiteral("c")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1 && settled(); }));
  bool failed = false;
  auto run = [](std::shared_ptr<Profiles> p, bool* failed) -> QCoro::Task<void> {
    try {
      // The callback writes profile 4 and then throws. Its write must be undone with it, which is
      // why one stored row is expected below and not two.
      co_await p->rewriteCustom([](db::Database& d) -> ProfileEdits {
        Profile other = Profile::custom(4, QStringLiteral("written then undone"));
        d.profilesDao().put(other);
        throw std::runtime_error("compute failed");
      });
    } catch (const std::exception&) {
      *failed = true;
    }
  };
  rt::spawn(run(profiles(), &failed), QStringLiteral("rewrite"));
  ASSERT_TRUE(kstest::pumpUntil([&] { return failed; }));
  EXPECT_EQ(stored().size(), 1);
  EXPECT_EQ(labels(profiles()->state()), QStringList{"c"});
  EXPECT_TRUE(log.lines.isEmpty()) << "the caller reports a failed rewrite: " << log.lines.join('\n').toStdString();
}

TEST_F(ProfilesList, ARewriteShowsItsEditsBeforeItsRowsAreWrittenAndPutsTheListBackWhenTheyFail) {
  profiles()->put(Profile::custom(3, QStringLiteral("c")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored().size() == 1 && settled(); }));
  refuse(QStringLiteral("profiles"), QStringLiteral("NEW.label = 'refused'"));
  QStringList shown;  // the labels the list went through
  auto seen = container->listen(profilesProvider, [&](const auto&, const QList<Profile>& next) {
    // Repeats of the same label are folded into one entry. A list emitted again with unchanged
    // content, such as after its rows are read back, then does not disturb the expected sequence.
    if (!next.isEmpty() && (shown.isEmpty() || shown.last() != next[0].label)) shown << next[0].label;
  });
  struct Case {
    const char* what;
    QString label;
    bool fails;
    QStringList shown;
    QString stored;
  };
  // The cases run in order and build on each other. The first turns "c" into "edited" and stores
  // it; the second shows "refused", is turned down by the database and falls back to "edited",
  // giving two entries in shown.
  const Case cases[] = {
      {"its rows are written", QStringLiteral("edited"), false, {"edited"}, QStringLiteral("edited")},
      {"a row is refused", QStringLiteral("refused"), true, {"refused", "edited"}, QStringLiteral("edited")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    bool failed = false, done = false;
    auto run = [](std::shared_ptr<Profiles> p, QString label, bool* failed, bool* done) -> QCoro::Task<void> {
      try {
        co_await p->rewriteCustom([label](db::Database&) {
          ProfileEdits edits;
          // Edits are keyed by profile id, and each is a function from the present profile to its
          // changed copy. This one changes the label and leaves the other fields as they are.
          edits.insert(3, [label](Profile p) {
            p.label = label;
            return p;
          });
          return edits;
        });
      } catch (const std::exception&) {
        *failed = true;
      }
      *done = true;
    };
    rt::spawn(run(profiles(), c.label, &failed, &done), QStringLiteral("rewrite"));
    // done is set on success and on failure alike, so the wait ends in both cases and failed can
    // be read afterwards.
    ASSERT_TRUE(kstest::pumpUntil([&] { return done && settled(); }));
    kstest::pump(30);
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(shown, c.shown) << "the edits show once computed, before their rows are written";
    EXPECT_EQ(labels(profiles()->state()), QStringList{c.stored});
    EXPECT_EQ(labels(stored()), QStringList{c.stored});
  }
}

TEST_F(ProfilesList, ARewriteEditsStoredCustomProfilesNotLoadedYet) {
  // Put into the table behind the list's back, and the rewrite is spawned without waiting for the
  // list to pick it up. An edit applied just to the profiles in memory would miss id 5.
  onDb([](db::Database& d) { d.profilesDao().put(Profile::custom(5, QStringLiteral("unseen"))); });
  auto run = [](std::shared_ptr<Profiles> p) -> QCoro::Task<void> {
    co_await p->rewriteCustom([](db::Database&) {
      ProfileEdits edits;
      edits.insert(5, [](Profile p) {
        p.label = QStringLiteral("edited");
        return p;
      });
      return edits;
    });
  };
  rt::spawn(run(profiles()), QStringLiteral("rewrite"));
  ASSERT_TRUE(kstest::pumpUntil([&] {
    const auto rows = stored();
    return rows.size() == 1 && rows[0].label == QStringLiteral("edited");
  }));
}

namespace {

// Stores a URL profile (1), a plain one with a blank label (2) and a custom one (3), along with
// rules, a script, a group, a provider and a proxy. All tests share these rows, so an empty field
// in a setup state means the rows were left out, not that the tables were empty.
class SetupInputs : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    onDb([](db::Database& d) {
      Profile url = Profile::normal(1, QStringLiteral("Sub"), QStringLiteral("https://example.com/sub"));
      url.scriptId = 5;
      url.exitTargets.insert(QStringLiteral("Auto"), QStringLiteral("HK"));
      // 1'700'000'000'000 ms is exactly 1'700'000'000 s, so nothing is lost in storage and the
      // test can compare the value in milliseconds.
      url.lastUpdateDate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);  // stored in whole seconds
      d.profilesDao().put(url);
      d.profilesDao().put(Profile::normal(2, QStringLiteral("  ")));
      d.profilesDao().put(Profile::custom(3, QStringLiteral("Mine")));
      d.scriptsDao().put(script(5, QStringLiteral("tweak")));
      Rule global = Rule::parse(QStringLiteral("DOMAIN,global.example,DIRECT"), 10);
      // Without a profile id the rule is global; the next two calls tie theirs to profiles 1 and
      // 3.
      d.rulesDao().putRule(global);
      d.rulesDao().putRule(Rule::parse(QStringLiteral("DOMAIN,own.example,DIRECT"), 11), 1);
      d.rulesDao().putRule(Rule::parse(QStringLiteral("MATCH,G"), 12), 3);
      ProxyGroup group;
      group.id = 20;
      group.name = QStringLiteral("G");
      group.proxies = QStringList{QStringLiteral("n")};
      d.proxyGroupsDao().put(group, 3);
      d.clashProvidersDao().put(ClashProvider::create(30, QStringLiteral("ads"), QStringLiteral("https://example.com/ads")));
      CustomProxy proxy;
      proxy.id = 7;
      proxy.definition = Json{{"name", "n"}, {"type", "ss"}};
      d.customProxiesDao().put(proxy);
      d.proxyDialersDao().set(3, 7, QStringLiteral("G"));
    });
    start();
    profiles = container->listen(profilesProvider, [](const auto&, const auto&) {});
    // The profiles load asynchronously, and a setup state requested by id needs its profile to be
    // there.
    ASSERT_TRUE(kstest::pumpUntil([&] { return container->read(profilesProvider).size() == 3; }));
  }
  void TearDown() override {
    subs.clear();
    profiles.close();
    StateDbTest::TearDown();
  }
  // Keeps the subscription in subs, so the provider stays listened to until teardown. The function
  // returns a value, and GoogleTest's ASSERT macros work just in void functions, so a missing
  // state is recorded with ADD_FAILURE and an empty SetupState is returned.
  SetupState setupOf(std::optional<int64_t> id) {
    subs.push_back(container->listen(setupStateProvider(id), [](const auto&, const auto&) {}));
    EXPECT_TRUE(kstest::pumpUntil([&] { return !container->read(setupStateProvider(id)).isLoading(); }, kstest::kGuardMs));
    const auto value = container->read(setupStateProvider(id));
    if (!value.hasValue()) {
      ADD_FAILURE() << "no setup state";
      return {};
    }
    return *value.valueOrNone();
  }
  sc::Subscription profiles;
  std::vector<sc::Subscription> subs;
};

QList<int64_t> ruleIds(const QList<Rule>& rules) {
  QList<int64_t> out;
  for (const auto& r : rules) out << r.id;
  return out;
}

}  // namespace

TEST_F(SetupInputs, NoProfileGivesTheAppWideOverridesAndNothingElse) {
  const SetupState s = setupOf(std::nullopt);
  EXPECT_FALSE(s.profileId);
  EXPECT_FALSE(s.profileLastUpdateDate);
  EXPECT_EQ(s.profileType, ProfileType::file);
  EXPECT_TRUE(s.rules.isEmpty() && s.proxyGroups.isEmpty() && s.addedRules.isEmpty() && s.clashProviders.isEmpty());
  EXPECT_TRUE(s.appProxies.isEmpty() && s.proxyDialers.isEmpty() && s.profileProviders.isEmpty() && s.exitTargets.isEmpty());
  EXPECT_FALSE(s.script);
  EXPECT_EQ(s.overrides, overridesInForce(std::nullopt, container->read(patchClashConfigProvider)));
}

TEST_F(SetupInputs, AUrlProfileCarriesItsAddedRulesScriptAndExitsOnly) {
  const SetupState s = setupOf(1);
  EXPECT_EQ(s.profileId, 1);
  EXPECT_EQ(s.profileType, ProfileType::url);
  EXPECT_EQ(s.profileLastUpdateDate, 1'700'000'000'000);
  EXPECT_EQ(ruleIds(s.addedRules), (QList<int64_t>{11, 10}));  // its own, then the global ones
  ASSERT_TRUE(s.script);
  EXPECT_EQ(s.script->label, QStringLiteral("tweak"));
  EXPECT_EQ(s.exitTargets.value(QStringLiteral("Auto")), QStringLiteral("HK"));
  // A rule of profile 3, a group, a provider and a proxy are all stored, yet none may leak into a
  // URL profile's setup.
  EXPECT_TRUE(s.rules.isEmpty() && s.proxyGroups.isEmpty() && s.clashProviders.isEmpty() && s.appProxies.isEmpty());
  EXPECT_TRUE(s.proxyDialers.isEmpty() && s.profileProviders.isEmpty() && s.mitmModules.isEmpty());
}

TEST_F(SetupInputs, ACustomProfileCarriesItsRowsAllProvidersProxiesAndTheOtherProfiles) {
  const SetupState s = setupOf(3);
  EXPECT_EQ(s.profileType, ProfileType::custom);
  EXPECT_EQ(ruleIds(s.rules), QList<int64_t>{12});
  ASSERT_EQ(s.proxyGroups.size(), 1);
  EXPECT_EQ(s.proxyGroups[0].name, QStringLiteral("G"));
  ASSERT_EQ(s.clashProviders.size(), 1);
  EXPECT_EQ(s.clashProviders[0].label, QStringLiteral("ads"));
  ASSERT_EQ(s.appProxies.size(), 1);
  EXPECT_EQ(s.appProxies[0].id, 7);
  EXPECT_EQ(s.proxyDialers.value(7), QStringLiteral("G"));
  // Every non-custom profile under its label, a blank one under its default label.
  EXPECT_EQ(s.profileProviders.size(), 2);
  EXPECT_EQ(s.profileProviders.value(QStringLiteral("Sub")), 1);
  // The default label is taken from the profile itself, so the test does not depend on its
  // wording.
  const Profile blank = *container->read(profileProvider(int64_t(2)));
  EXPECT_EQ(s.profileProviders.value(blank.defaultLabel()), 2);
  // Global rule 10 exists and does reach profile 1, but a custom profile brings its own rules (12)
  // and gets no added ones.
  EXPECT_TRUE(s.addedRules.isEmpty());
  EXPECT_FALSE(s.script);
  EXPECT_EQ(s.overrides,
            overridesInForce(container->read(profileProvider(int64_t(3))), container->read(patchClashConfigProvider)));
}

namespace {

class ScriptOutbounds : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    // Sends all script paths into the test's own folder. It has to come before the first path is
    // asked for, and it is undone in TearDown because the path object is shared by the whole
    // process.
    storage::appPath().setHomeDirOverride(dir.path());
    Profile profile = Profile::normal(1, QStringLiteral("Sub"));
    profile.scriptId = 5;
    Script script;
    script.id = 5;
    script.label = QStringLiteral("tweak");
    // Fixed values stand in for the stored lists: profile 1 points to script 5, whose file is
    // named "5". The file on disk is then all that varies between cases.
    start({sc::overrideWithValue(profilesProvider, QList<Profile>{profile}),
           sc::overrideWithValue(scriptsProvider, QList<Script>{script})});
    // QFile does not create missing parent folders, so without this the cases that write a file
    // could not open it.
    QDir().mkpath(storage::appPath().scriptsDirPath());
  }
  void TearDown() override {
    StateDbTest::TearDown();
    storage::appPath().setHomeDirOverride({});
  }
  QString scriptFile() const { return storage::appPath().getScriptPath(QStringLiteral("5")); }
};

}  // namespace

TEST_F(ScriptOutbounds, AScriptFileThatCannotBeReadAsTextFailsWhileAMissingOrEmptyOneGivesNone) {
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;  // lays out the script's file
    const char* failure;                       // none: no outbounds and no failure
  };
  // Returns a function that writes the given bytes. The file closes when f goes out of scope, so
  // the content is complete before the provider reads it.
  auto write = [](const QByteArray& bytes) {
    return [bytes](const QString& path) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    };
  };
  // In the "not UTF-8" case the byte E9 announces a three-byte sequence but is followed by a plain
  // quote, so decoding fails. In the folder case the path exists but cannot be opened as a file,
  // which must count as an error and not as a missing script.
  const Case cases[] = {
      {"missing", [](const QString&) {}, nullptr},
      {"empty", write(QByteArray()), nullptr},
      {"not UTF-8", write("function main(config) { return \"caf\xe9\"; }"), "is not UTF-8 text"},
      {"a folder", [](const QString& path) { QDir().mkpath(path); }, "Cannot read"},
  };
  for (const Case& c : cases) {
    // The previous case may have left a file or a folder at this path. The first call removes the
    // one, the second the other, and neither minds if there is nothing to remove.
    QFile::remove(scriptFile());
    QDir(scriptFile()).removeRecursively();
    c.make(scriptFile());
    // The path and the overridden providers are the same for every case, so without this the
    // result of the previous one could be returned again.
    container->invalidate(scriptOutboundsProvider(int64_t(1)));
    auto sub = container->listen(scriptOutboundsProvider(int64_t(1)), [](const auto&, const auto&) {});
    ASSERT_TRUE(kstest::pumpUntil([&] { return !container->read(scriptOutboundsProvider(int64_t(1))).isLoading(); }))
        << c.what;
    const auto value = container->read(scriptOutboundsProvider(int64_t(1)));
    if (!c.failure) {
      ASSERT_TRUE(value.isData()) << c.what;
      // Two optionals are nested here: the outer one says the provider has data, and the inner one
      // is empty because the script gives no outbounds. isData() is asserted first so that the
      // outer one can be dereferenced.
      EXPECT_EQ(*value.valueOrNone(), std::nullopt) << c.what;
      continue;
    }
    ASSERT_TRUE(value.hasError()) << c.what;
    EXPECT_TRUE(rt::errorText(value.error()).contains(QLatin1String(c.failure)))
        << c.what << ": " << rt::errorText(value.error()).toStdString();
  }
}
