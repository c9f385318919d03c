// The connections list's row model on real connection logs, and the minute-grouped row sources.
#include "platform/toolkit/testing/tester.h"
#include "verdane/features/connection/connection_rows.h"
#include "verdane/features/connection/minute_rows.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

namespace {

// Integer division by this floors kBase to a whole minute: 1,700,000,000 / 60 = 28,333,333, and
// times 60 gives 1,699,999,980. An offset of 0 to 59 seconds therefore stays inside the minute it
// is added to.
const int64_t kMinute = 60;  // seconds
// 2023-11-14 22:13:20 UTC is minute 28333333 (plus a few seconds); minutes 10 and 11 from there.
const int64_t kBase = 1'700'000'000 / kMinute * kMinute;

// The host is derived from the id, so two connections never share one unless a test overwrites it,
// as the merging test does. Example: conn("a", 10, 1) starts at 1,699,999,980 + 600 + 1 =
// 1,700,000,581.
TrackerInfo conn(const QString& id, int64_t minute, int64_t second = 0) {
  TrackerInfo t;
  t.id = id;
  t.start = QDateTime::fromSecsSinceEpoch(kBase + minute * kMinute + second);
  t.metadata.host = id + QStringLiteral(".example");
  t.metadata.network = QStringLiteral("tcp");
  t.metadata.process = QStringLiteral("app.exe");
  t.metadata.destinationPort = QStringLiteral("443");
  return t;
}

int64_t minuteNo(int64_t m) { return (kBase + m * kMinute) / 60; }

// The flat list as text: records by id with their position, headers as "[minute:count]".
template <class T>
QStringList flat(const MinuteRows<T>& rows, std::function<QString(const T&)> name) {
  // Minutes are printed relative to kBase, so expectations read "[10:2]" rather than the absolute
  // minute number. The list runs from oldest to newest, and each header follows the records of its
  // minute.
  QStringList out;
  for (int i = 0; i < rows.length(); ++i) {
    const auto row = rows.rowAt(i);
    if (const auto* h = std::get_if<MinuteHeader>(&row)) {
      out << QStringLiteral("[%1:%2]").arg(h->minute - minuteNo(0)).arg(h->count);
    } else {
      const auto& r = std::get<MinuteRecord<T>>(row);
      // Indexed by the numeric value of the position, so these names must stay in the order of the
      // enumerators. In a minute with several records the oldest is "end" and the newest "start".
      static const char* pos[] = {"start", "middle", "end", "one"};
      out << name(r.record) + QLatin1Char('/') + QString::fromLatin1(pos[int(r.position)]);
    }
  }
  return out;
}
// The record type is given explicitly because it can't be deduced from a lambda passed as a
// std::function.
QStringList flatIds(const ConnectionRows& rows) { return flat<QString>(rows, [](const QString& s) { return s; }); }

// One hour after kBase, later than every start used with it, and fixed so that results don't
// depend on the clock.
QDateTime closing() { return QDateTime::fromSecsSinceEpoch(kBase + 3600); }

}  // namespace

TEST(ConnectionRows, FlatListHeadersPositionsAndKeys) {
  tk::test::Tester t({100, 100});
  ConnectionLog log;
  // open() returns the changed log, so its result has to be assigned back; the same holds for
  // close() and poll().
  log = log.open({conn("a", 10, 1), conn("b", 10, 30), conn("c", 11, 0)});
  ConnectionRows rows;
  rows.update(log);  // first update follows
  EXPECT_EQ(flatIds(rows), (QStringList{"a/end", "b/start", "[10:2]", "c/one", "[11:1]"}));
  EXPECT_EQ(rows.length(), 5);
  EXPECT_EQ(rows.indexOfKey(RowKey::minute(minuteNo(11))), std::optional(4));
  EXPECT_EQ(rows.indexOfKey(RowKey::minute(minuteNo(10))), std::optional(2));
  EXPECT_EQ(rows.indexOfKey(rows.keyOf("b")), std::optional(1));
  EXPECT_EQ(rows.indexOfKey(rows.keyOf("c")), std::optional(3));
  EXPECT_EQ(rows.indexOfKey(rows.keyOf("zz")), std::nullopt);
  EXPECT_EQ(rows.indexOfKey(RowKey::minute(minuteNo(12))), std::nullopt);
  // Fractions run over the records alone and skip headers: with three records, 0.5 gives the
  // middle one, b, although the middle of the five flat rows is the header [10:2].
  EXPECT_EQ(rows.atFraction(0.0)->id, QStringLiteral("a"));
  EXPECT_EQ(rows.atFraction(0.5)->id, QStringLiteral("b"));
  EXPECT_EQ(rows.atFraction(1.0)->id, QStringLiteral("c"));
  rows.dispose();
}

TEST(ConnectionRows, EqualStartsOrderBySequenceAndEmptyModel) {
  tk::test::Tester t({100, 100});
  ConnectionRows rows;
  // The order all, active, failed matters even when empty, since other tests read active as
  // counts()[1] and failed as counts()[2].
  EXPECT_EQ(rows.counts(), (std::vector<std::pair<ConnectionStatus, int>>{
                               {ConnectionStatus::all, 0}, {ConnectionStatus::active, 0}, {ConnectionStatus::failed, 0}}));
  EXPECT_EQ(rows.atFraction(0.5), std::nullopt);
  ConnectionLog log;
  log = log.open({conn("z", 10), conn("y", 10), conn("x", 10)});
  rows.update(log);
  // The ids were opened in reverse alphabetical order, so a tie broken by id would give x first; z
  // comes first because it was opened first.
  EXPECT_EQ(flatIds(rows), (QStringList{"z/end", "y/middle", "x/start", "[10:3]"}));
  rows.dispose();
}

TEST(ConnectionRows, IncrementalAndRebuiltUpdatesAgree) {
  // 128 changes move rows one by one; 129 rebuild once: both end with the same rows.
  for (int n : {1, 128, 129, 300}) {
    tk::test::Tester t({100, 100});
    ConnectionLog log;
    log = log.open({conn("keep", 0), conn("gone", 0)});
    ConnectionRows rows;
    rows.update(log);
    QList<TrackerInfo> fresh;
    // Minutes cycle through 1, 2, 3, so later arrivals also land between existing rows and not
    // just at the end. With n = 1 this list is empty and the close is the sole change.
    for (int i = 0; i < n - 1; ++i) fresh << conn(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 1 + i % 3, i % 60);
    log = log.open(fresh);
    // The n - 1 opens plus this close make exactly n changes, which puts 128 and 129 on either
    // side of the threshold.
    log = log.close({"gone"}, closing());
    rows.update(log);
    // A closed connection keeps its row: for n = 129 there are 128 fresh rows plus keep and gone,
    // 130 shown, of which 129 are active.
    EXPECT_EQ(rows.shownCount(), n + 1) << n;
    EXPECT_EQ(rows.counts()[1].second, n) << n;  // active
    // Every row's index agrees with the flat list.
    for (int i = 0; i < rows.length(); ++i) {
      const auto row = rows.rowAt(i);
      const RowKey key = std::holds_alternative<MinuteHeader>(row) ? std::get<MinuteHeader>(row).key()
                                                                    : rows.keyOf(std::get<MinuteRecord<QString>>(row).record);
      ASSERT_EQ(rows.indexOfKey(key), std::optional(i)) << n << " row " << i;
    }
    rows.dispose();
  }
}

TEST(ConnectionRows, RemovedRowsVanishWhileFollowingAndStayOtherwise) {
  for (bool follow : {true, false}) {
    tk::test::Tester t({100, 100});
    ConnectionLog log;
    QList<TrackerInfo> all;
    // The bound is inclusive, so this makes kClosedLimit + 1 connections, one more than the log
    // retains once they are closed.
    for (int i = 0; i <= ConnectionLog::kClosedLimit; ++i) all << conn(QStringLiteral("c%1").arg(i), 0, i % 60);
    log = log.open(all);
    ConnectionRows rows;
    rows.update(log);
    // This has to come after the first update, because taking up a new log switches following back
    // on.
    if (!follow) rows.setFollowing(false);
    // Closing one more than the log keeps removes the oldest.
    QStringList ids;
    for (const auto& c : all) ids << c.id;
    log = log.close(ids, closing());
    rows.update(log);
    // When not following, the row the log has dropped stays held, so what is being read doesn't
    // shift; when following, it goes at once.
    EXPECT_EQ(rows.heldCount(), follow ? ConnectionLog::kClosedLimit : ConnectionLog::kClosedLimit + 1) << follow;
    EXPECT_EQ(rows.counts()[1].second, 0) << follow;
    rows.dispose();
  }
}

TEST(ConnectionRows, HeldArrivalsWaitAndOverflowRebuilds) {
  tk::test::Tester t({100, 100});
  ConnectionLog log;
  log = log.open({conn("first", 0)});
  ConnectionRows rows;
  rows.update(log);
  rows.setHovered(true);
  log = log.open({conn("second", 1)});
  rows.update(log);
  EXPECT_EQ(rows.shownCount(), 1);
  EXPECT_EQ(rows.missedCount(), 1);
  // Releasing the hover brings in the waiting row by itself, with no further update() call.
  rows.setHovered(false);
  EXPECT_EQ(rows.shownCount(), 2);

  rows.setHovered(true);
  QList<TrackerInfo> many;
  for (int i = 0; i < 5000; ++i) many << conn(QStringLiteral("m%1").arg(i), 2);
  // One change per connection, in several versions so that each is an "opened".
  for (int i = 0; i < 5000; i += 100) {
    log = log.open(many.mid(i, 100));
    rows.update(log);
  }
  // The 50 batches bring 5000 arrivals, but the count of missed ones stops at 4000 and the
  // overflow flag is set instead.
  EXPECT_EQ(rows.missedCount(), 4000);
  EXPECT_TRUE(rows.overflowed());
  EXPECT_EQ(rows.shownCount(), 2);
  rows.setHovered(false);
  EXPECT_FALSE(rows.overflowed());
  // The release takes the rows from the log, so the 1000 arrivals beyond the cap are not lost:
  // first, second and 5000 more make 5002.
  EXPECT_EQ(rows.shownCount(), 5002);
  rows.dispose();
}

TEST(ConnectionRows, NotFollowingHoldsAtMost4000UntilFollow) {
  tk::test::Tester t({100, 100});
  ConnectionLog log;
  QList<TrackerInfo> start;
  for (int i = 0; i < 3990; ++i) start << conn(QStringLiteral("s%1").arg(i), 0);
  log = log.open(start);
  ConnectionRows rows;
  rows.update(log);
  rows.setFollowing(false);
  QList<TrackerInfo> more;
  for (int i = 0; i < 20; ++i) more << conn(QStringLiteral("x%1").arg(i), 1);
  log = log.open(more);
  rows.update(log);
  // 3990 rows leave room for 10 of the 20 arrivals. follow() is handed the log so that it can
  // fetch the other 10, giving 4010.
  EXPECT_EQ(rows.heldCount(), 4000);
  rows.follow(log);
  EXPECT_EQ(rows.heldCount(), 4010);
  EXPECT_TRUE(rows.following());
  rows.dispose();
}

TEST(ConnectionRows, ANewLogStartsOverInFollowMode) {
  tk::test::Tester t({100, 100});
  ConnectionLog first;
  first = first.open({conn("a", 0), conn("b", 0)});
  ConnectionRows rows;
  rows.update(first);
  rows.setFollowing(false);
  ConnectionLog second;
  second = second.open({conn("c", 0)});
  // This log was started afresh, not derived from the first one, so the rows of a and b are
  // dropped and the reading mode ends, even though nobody asked to follow.
  rows.update(second);
  EXPECT_TRUE(rows.following());
  EXPECT_EQ(flatIds(rows), (QStringList{"c/one", "[0:1]"}));
  rows.dispose();
}

TEST(ConnectionRows, MergedRepeatsShowTheNewestWithTheGroupSize) {
  tk::test::Tester t({100, 100});
  // Failed but still open, so that the log takes their changes.
  auto failed = [](const QString& id, int64_t minute) {
    TrackerInfo c = conn(id, minute);
    c.metadata.host = QStringLiteral("same.example");
    c.failure = ConnectionFailure{ConnectionFailureKind::refused, QStringLiteral("refused")};
    return c;
  };
  QList<TrackerInfo> open{failed("a", 0), failed("b", 1), failed("c", 2), conn("other", 3)};
  ConnectionLog log;
  log = log.open(open);
  ConnectionRows rows;
  rows.update(log);
  // The first function filters, the second gives the key by which repeats merge. The connection
  // "other" has no failure and drops out; a, b and c share host and failure and become one row.
  rows.showWhere([](const TrackerInfo& i) { return i.failure.has_value(); }, &trackerRepeatKeyOf);
  EXPECT_EQ(flatIds(rows), (QStringList{"c/one", "[2:1]"}));
  EXPECT_EQ(rows.repeats().value("c"), 3);
  EXPECT_EQ(rows.counts()[2].second, 3);  // counts cover held rows, shown or not

  // An incremental change gives the newest another key: it moves out, the previous shows 2.
  open[2].failure->kind = ConnectionFailureKind::timeout;
  // Editing the local list doesn't touch the log; the change reaches it through a poll. The first
  // poll starts from empty samples, and the next one continues from the samples this one returns.
  auto poll = pollTrackerInfos(open, TrackerSamples{}, closing(), log.slotGenerations());
  log = log.poll(poll, closing());
  rows.update(log);
  EXPECT_EQ(flatIds(rows), (QStringList{"b/one", "[1:1]", "c/one", "[2:1]"}));
  EXPECT_EQ(rows.repeats().value("b"), 2);
  // A connection alone in its group has no entry here, so a missing id means no repeats.
  EXPECT_FALSE(rows.repeats().contains("c"));
  // And back: one group of three again, shown by its newest.
  open[2].failure->kind = ConnectionFailureKind::refused;
  poll = pollTrackerInfos(open, poll.samples, closing().addSecs(1), log.slotGenerations());
  log = log.poll(poll, closing().addSecs(1));
  rows.update(log);
  EXPECT_EQ(flatIds(rows), (QStringList{"c/one", "[2:1]"}));
  EXPECT_EQ(rows.repeats().value("c"), 3);
  EXPECT_FALSE(rows.repeats().contains("b"));

  // Without merging every connection has its row.
  rows.showWhere({}, {});
  EXPECT_EQ(rows.shownCount(), 4);
  EXPECT_TRUE(rows.repeats().isEmpty());
  rows.dispose();
}

TEST(ConnectionRows, CatchingUpLastsUntilTheNextFrameAndTheTickerWakes) {
  tk::test::Tester t({100, 100});
  ConnectionLog log;
  log = log.open({conn("a", 0)});
  ConnectionRows rows;
  int woken = 0;
  // Registered before the first update, so the single wake expected below covers both the update
  // and the catch-up.
  rows.ticker().addListener([&] { ++woken; });
  rows.update(log);
  log = log.open({conn("b", 0)});
  rows.catchUp(log);
  EXPECT_TRUE(rows.catchingUp());
  t.pump();
  EXPECT_FALSE(rows.catchingUp());
  EXPECT_EQ(woken, 1);
  int later = 0;
  rows.later([&] { ++later; });
  t.pump();
  EXPECT_EQ(later, 1);
  rows.dispose();
}

TEST(MinuteRows, GroupsLabelsAndFractions) {
  struct Rec {
    QString id;
    QDateTime start;
  };
  // Records a and b are one second apart but fall in different groups, because grouping goes by
  // clock minute and not by elapsed time.
  const QList<Rec> recs{{"a", conn("a", 10, 59).start}, {"b", conn("b", 11, 0).start}, {"c", conn("c", 11, 1).start}};
  const auto groups = recordMinuteGroups<Rec>(recs, [](const Rec& r) { return r.start; }, QDateTime::currentDateTime());
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].minute, minuteNo(11));
  EXPECT_EQ(groups[0].records.size(), 2);
  EXPECT_EQ(groups[0].records[0].id, QStringLiteral("c"));  // newest first
  // The groups come newest first, while the flat list starts with the oldest, so this source walks
  // them in reverse.
  GroupedMinuteRows<Rec> rows(groups, [](const Rec& r) { return RowKey::ofText(r.id); });
  EXPECT_EQ(flat<Rec>(rows, [](const Rec& r) { return r.id; }), (QStringList{"a/one", "[10:1]", "b/end", "c/start", "[11:2]"}));
  EXPECT_EQ(rows.indexOfKey(RowKey::minute(minuteNo(10))), std::optional(1));
  EXPECT_EQ(rows.indexOfKey(RowKey::ofText("c")), std::optional(3));
  EXPECT_EQ(rows.indexOfKey(RowKey::ofText("none")), std::nullopt);
  // Records here have text keys and headers minute keys, so a number key matches neither.
  EXPECT_EQ(rows.indexOfKey(RowKey::ofNumber(10)), std::nullopt);

  const QList<QString> abc{"a", "b", "c"};
  EXPECT_EQ(recordAtFraction(abc, 0.0), std::optional<QString>("a"));
  EXPECT_EQ(recordAtFraction(abc, 0.5), std::optional<QString>("b"));
  EXPECT_EQ(recordAtFraction(abc, 1.0), std::optional<QString>("c"));
  EXPECT_EQ(recordAtFraction(QList<QString>{}, 0.5), std::nullopt);
  EXPECT_EQ(indexAtFraction(2, 0.5), std::optional(1));  // halves away from zero

  // Labels: the time alone today, with month and day on another day (local time).
  const QDateTime newYearsEve(QDate(2025, 12, 31), QTime(23, 59, 30));
  const int64_t m = newYearsEve.toMSecsSinceEpoch() / 60'000;
  EXPECT_EQ(recordMinuteLabel(m, newYearsEve), QStringLiteral("23:59"));
  // Only 40 seconds have passed, yet the date is added: the calendar day decides, not the age.
  EXPECT_EQ(recordMinuteLabel(m, QDateTime(QDate(2026, 1, 1), QTime(0, 0, 10))), QStringLiteral("12-31 23:59"));
  EXPECT_EQ(recordMinuteLabel(QDateTime(QDate(2026, 3, 4), QTime(9, 5)).toMSecsSinceEpoch() / 60'000,
                              QDateTime(QDate(2026, 3, 4), QTime(18, 0))),
            QStringLiteral("09:05"));
}

TEST(ConnectionRows, ALogThatCannotTellItsChangesRebuildsByMode) {
  enum Mode { following, held, reading };
  struct Case { Mode mode; int shown; bool overflowed; };
  // The one connection shown at first plus the flood of kChangeLimit + 1000.
  const int all = ConnectionLog::kChangeLimit + 1001;
  // Following shows everything at once, a hover keeps the single old row and flags the overflow,
  // and reading fills up to its cap of 4000 without the flag.
  const Case cases[] = {{following, all, false}, {held, 1, true}, {reading, 4000, false}};
  for (const Case& c : cases) {
    tk::test::Tester t({100, 100});
    ConnectionLog log;
    log = log.open({conn("first", 0)});
    ConnectionRows rows;
    rows.update(log);
    if (c.mode == held) rows.setHovered(true);
    if (c.mode == reading) rows.setFollowing(false);
    QList<TrackerInfo> flood;
    for (int i = 0; i < ConnectionLog::kChangeLimit + 1000; ++i) flood << conn(QStringLiteral("f%1").arg(i), 1 + i % 5);
    // The rows get no update between batches, so they fall further behind than the log's record of
    // changes reaches.
    for (int i = 0; i < flood.size(); i += 500) log = log.open(flood.mid(i, 500));
    // This is the precondition of the test: if the log could still list the changes, the update
    // below would not need to rebuild.
    ASSERT_FALSE(log.changesSince(1).has_value());
    rows.update(log);
    EXPECT_EQ(rows.shownCount(), c.shown) << c.mode;
    EXPECT_EQ(rows.overflowed(), c.overflowed) << c.mode;
    if (c.mode == held) {
      rows.setHovered(false);  // the release rebuilds from the log
      EXPECT_EQ(rows.shownCount(), all);
    }
    rows.dispose();
  }
}
