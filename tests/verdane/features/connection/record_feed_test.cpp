// The HTTP exchange feed against a fake core's paged, versioned store, and the DNS query feed.
#include "platform/runtime/runtime.h"
#include "verdane/features/connection/filter_sets.h"
#include "verdane/features/connection/record_feed.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

namespace {

MitmExchangeSummary summary(int64_t id, const char* path = "/") {
  MitmExchangeSummary s;
  s.id = id;
  s.method = QStringLiteral("GET");
  s.host = QStringLiteral("api.example");
  s.path = QString::fromUtf8(path);
  s.start = QDateTime::fromSecsSinceEpoch(1'700'000'000 + id);
  return s;
}

// The core's store: every change bumps the version; pages go from the newest id down.
struct FakeCore {
  struct Entry {
    MitmExchangeSummary s;
    int64_t changedAt;
  };
  std::map<int64_t, Entry> entries;
  std::map<int64_t, int64_t> removedAt;  // id -> version
  int64_t version = 0;
  int64_t oldest = 0;
  struct Call {
    std::optional<int64_t> before, since;
    int64_t limit;
  };
  std::vector<Call> calls;
  bool manual = false;  // hold each answer until `answer`
  std::vector<std::pair<rt::Completer<MitmQueryPage>, MitmQueryPage>> waiting;
  bool failNext = false;

  void put(const MitmExchangeSummary& s) { entries[s.id] = {s, ++version}; }
  void drop(int64_t id) {
    entries.erase(id);
    removedAt[id] = ++version;
  }
  // Forgets every id below `id`, as a store that keeps only the newest does.
  void keepFrom(int64_t id) {
    while (!entries.empty() && entries.begin()->first < id) entries.erase(entries.begin());
    oldest = id;
  }
  void restart() {
    entries.clear();
    removedAt.clear();
    version = 0;
    oldest = 0;
  }
  MitmQueryPage page(std::optional<int64_t> before, std::optional<int64_t> since, int64_t limit) const {
    MitmQueryPage p;
    p.version = version;
    p.oldest = oldest;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (before && it->first >= *before) continue;
      if (since && it->second.changedAt <= *since) continue;
      if (p.exchanges.size() == limit) {
        p.next = p.exchanges.last().id;
        break;
      }
      p.exchanges.append(it->second.s);
    }
    if (!before && since)
      for (const auto& [id, at] : removedAt)
        if (at > *since) p.unmatched.append(id);
    return p;
  }
  MitmQuery query() {
    return [this](std::optional<int64_t> before, std::optional<int64_t> since, int64_t limit) -> QCoro::Task<MitmQueryPage> {
      calls.push_back({before, since, limit});
      rt::Completer<MitmQueryPage> c;
      auto f = c.future();
      if (failNext) {
        failNext = false;
        c.completeError(std::make_exception_ptr(std::runtime_error("core gone")));
      } else if (manual) {
        waiting.emplace_back(c, page(before, since, limit));
      } else {
        c.complete(page(before, since, limit));
      }
      return rt::toTask(f);
    };
  }
  void answer() {
    auto w = std::move(waiting);
    for (auto& [c, p] : w) c.complete(p);
  }
};

QList<int64_t> ids(const QList<MitmExchangeSummary>& l) {
  QList<int64_t> out;
  for (const auto& s : l) out << s.id;
  return out;
}

struct Heard {
  int n = 0;
  explicit Heard(tk::Listenable& l) { l.addListener([this] { ++n; }); }
};

// Runs one read to its end on the loop; the error text when it failed.
std::optional<QString> readOnce(rt::TestLoop& loop, HttpRequestFeed& feed, FakeCore& core) {
  auto f = rt::toFuture(feed.read(core.query()));
  loop.runUntilIdle();
  EXPECT_TRUE(f.isDone());
  if (f.hasError()) return rt::errorText(f.error());
  return std::nullopt;
}

}  // namespace

TEST(HttpRequestFeed, FirstPassPagesThroughThenAsksForChangesOnly) {
  rt::TestLoop loop;
  FakeCore core;
  for (int64_t i = 1; i <= 150; ++i) core.put(summary(i));
  HttpRequestFeed feed;
  Heard heard(feed);
  EXPECT_EQ(readOnce(loop, feed, core), std::nullopt);
  ASSERT_EQ(core.calls.size(), 3u);
  for (const auto& c : core.calls) {
    EXPECT_EQ(c.limit, 64);
    EXPECT_EQ(c.since, std::nullopt);
  }
  EXPECT_EQ(core.calls[0].before, std::nullopt);
  EXPECT_EQ(core.calls[1].before, std::optional<int64_t>(87));
  EXPECT_EQ(feed.items().size(), 150);
  EXPECT_EQ(feed.items().first().id, 1);
  EXPECT_EQ(feed.items().last().id, 150);
  EXPECT_EQ(feed.coreVersion(), std::optional<int64_t>(150));
  EXPECT_EQ(heard.n, 1);

  // Nothing new: one call with `since`, no notification.
  core.calls.clear();
  readOnce(loop, feed, core);
  ASSERT_EQ(core.calls.size(), 1u);
  EXPECT_EQ(core.calls[0].since, std::optional<int64_t>(150));
  EXPECT_EQ(heard.n, 1);

  // Equal summaries do not count as changes; a changed one and a removal do.
  core.put(summary(5));
  readOnce(loop, feed, core);
  EXPECT_EQ(heard.n, 1);
  core.put(summary(5, "/changed"));
  core.drop(6);
  core.drop(999);  // unknown ids change nothing
  readOnce(loop, feed, core);
  EXPECT_EQ(heard.n, 2);
  EXPECT_EQ(feed.items().size(), 149);
  EXPECT_EQ(feed.items()[4].path, QStringLiteral("/changed"));

  // Ids below the core's oldest go.
  core.keepFrom(40);
  core.put(summary(151));
  readOnce(loop, feed, core);
  EXPECT_EQ(feed.items().first().id, 40);
  EXPECT_EQ(feed.items().last().id, 151);
}

TEST(HttpRequestFeed, ARestartedCoreEmptiesAndRefillsInTheSameRead) {
  rt::TestLoop loop;
  FakeCore core;
  for (int64_t i = 1; i <= 10; ++i) core.put(summary(i));
  HttpRequestFeed feed;
  readOnce(loop, feed, core);
  const int epoch = feed.epoch();
  core.restart();
  core.put(summary(1, "/after"));
  core.calls.clear();
  readOnce(loop, feed, core);
  EXPECT_EQ(feed.epoch(), epoch + 1);
  EXPECT_EQ(ids(feed.items()), QList<int64_t>{1});
  EXPECT_EQ(feed.items()[0].path, QStringLiteral("/after"));
  ASSERT_EQ(core.calls.size(), 2u);
  EXPECT_EQ(core.calls[1].since, std::nullopt);  // read from scratch
}

TEST(HttpRequestFeed, HoldKeepsNewIdsBackButShowsUpdates) {
  rt::TestLoop loop;
  FakeCore core;
  for (int64_t i = 1; i <= 10; ++i) core.put(summary(i));
  HttpRequestFeed feed;
  readOnce(loop, feed, core);
  Heard heard(feed);
  feed.setHovered(true);  // following by default: held
  EXPECT_EQ(heard.n, 0);  // hover never notifies
  core.put(summary(11));
  readOnce(loop, feed, core);
  EXPECT_EQ(feed.items().size(), 10);
  EXPECT_EQ(heard.n, 0);
  core.put(summary(7, "/updated"));
  readOnce(loop, feed, core);
  EXPECT_EQ(feed.items()[6].path, QStringLiteral("/updated"));
  EXPECT_EQ(feed.items().size(), 10);
  feed.setHovered(false);
  EXPECT_EQ(feed.items().size(), 11);

  // A restart noticed while held leaves the list empty until the hold ends.
  feed.setHovered(true);
  core.restart();
  core.put(summary(1));
  readOnce(loop, feed, core);
  EXPECT_TRUE(feed.items().isEmpty());
  feed.setFollowing(false);  // leaving the newest end ends the hold and notifies
  EXPECT_EQ(ids(feed.items()), QList<int64_t>{1});
}

TEST(HttpRequestFeed, HoldBeginningOnAnEmptyListPublishesNothing) {
  rt::TestLoop loop;
  FakeCore core;
  HttpRequestFeed feed;
  feed.setHovered(true);
  core.put(summary(1));
  readOnce(loop, feed, core);
  EXPECT_TRUE(feed.items().isEmpty());
  feed.setHovered(false);
  EXPECT_EQ(feed.items().size(), 1);
}

TEST(HttpRequestFeed, OnePassAtATimeAndResetEndsAWaitingPass) {
  rt::TestLoop loop;
  FakeCore core;
  core.put(summary(1));
  core.manual = true;
  HttpRequestFeed feed;
  auto first = rt::toFuture(feed.read(core.query()));
  auto second = rt::toFuture(feed.read(core.query()));
  loop.runUntilIdle();
  EXPECT_TRUE(second.isDone());
  EXPECT_EQ(core.calls.size(), 1u);

  Heard heard(feed);
  feed.reset();
  EXPECT_EQ(heard.n, 1);  // an empty list, published
  core.drop(1);  // what the old pass still carries must not come back
  core.put(summary(2));
  auto third = rt::toFuture(feed.read(core.query()));  // starts at once
  EXPECT_EQ(core.calls.size(), 2u);
  core.answer();  // the old pass's page arrives, then the new one's
  loop.runUntilIdle();
  EXPECT_TRUE(first.isDone());
  EXPECT_TRUE(third.isDone());
  EXPECT_EQ(ids(feed.items()), (QList<int64_t>{2}));
  EXPECT_EQ(feed.epoch(), 1);
}

TEST(HttpRequestFeed, AFailedPassIsPassedOnAndAsksAgainNextTime) {
  rt::TestLoop loop;
  FakeCore core;
  for (int64_t i = 1; i <= 100; ++i) core.put(summary(i));
  HttpRequestFeed feed;
  readOnce(loop, feed, core);
  core.put(summary(101));
  core.failNext = true;
  EXPECT_EQ(readOnce(loop, feed, core), std::optional<QString>("core gone"));
  EXPECT_EQ(feed.coreVersion(), std::optional<int64_t>(100));
  core.calls.clear();
  EXPECT_EQ(readOnce(loop, feed, core), std::nullopt);  // not stuck as running
  EXPECT_EQ(core.calls[0].since, std::optional<int64_t>(100));
  EXPECT_EQ(feed.items().size(), 101);
}

TEST(RecordFeed, SearchAndFollowFlags) {
  rt::TestLoop loop;
  FakeCore core;
  core.put(summary(1, "/alpha"));
  core.put(summary(2, "/beta"));
  HttpRequestFeed feed;
  readOnce(loop, feed, core);
  Heard heard(feed);
  feed.search(QStringLiteral("  "));
  EXPECT_FALSE(feed.isSearching());
  EXPECT_EQ(feed.shown().constData(), feed.items().constData());
  feed.search(QStringLiteral("  "));
  EXPECT_EQ(heard.n, 1);
  feed.search(QStringLiteral("ALPHA get"));
  EXPECT_EQ(ids(feed.shown()), QList<int64_t>{1});
  feed.setFollowing(false);
  feed.setFollowing(false);
  EXPECT_EQ(heard.n, 3);
  feed.dispose();
}

TEST(DnsQueryFeed, HoldKeepsTheNewestOfferAndTrimmedHeadsStay) {
  auto q = [](int i) {
    DnsQuery d;
    d.id = i;
    d.domain = QStringLiteral("d%1.example").arg(i);
    d.type = QStringLiteral("A");
    return d;
  };
  QList<DnsQuery> log;
  for (int i = 0; i < 5; ++i) log << q(i);
  DnsQueryFeed feed;
  feed.offer(log);
  EXPECT_EQ(feed.items().size(), 5);

  // Held: two offers arrive, release publishes the second only.
  feed.setHovered(true);
  QList<DnsQuery> second = log;
  second << q(5);
  QList<DnsQuery> third = second;
  third << q(6);
  feed.offer(second);
  feed.offer(third);
  EXPECT_EQ(feed.items().size(), 5);
  feed.setHovered(false);
  EXPECT_EQ(feed.items().size(), 7);

  // Not following: the two dropped at the head stay in front.
  feed.setFollowing(false);
  QList<DnsQuery> moved = third.mid(2);
  moved << q(7) << q(8);
  feed.offer(moved);
  ASSERT_EQ(feed.items().size(), 9);
  EXPECT_EQ(feed.items().first().id, std::optional<int64_t>(0));
  EXPECT_EQ(feed.items().last().id, std::optional<int64_t>(8));
  // Following again publishes the log list as it is.
  feed.setFollowing(true);
  feed.offer(moved);
  EXPECT_EQ(feed.items().size(), 7);

  // A full shown list takes no newer rows while the user reads an older part.
  QList<DnsQuery> big;
  for (int i = 0; i < 6000; ++i) big << q(i);
  DnsQueryFeed full;
  full.offer(big);
  full.setFollowing(false);
  QList<DnsQuery> later = big.mid(10);
  later << q(6000) << q(6001);
  full.offer(later);
  EXPECT_EQ(full.items().size(), 6000);
  EXPECT_EQ(full.items().last().id, std::optional<int64_t>(5999));
  EXPECT_EQ(full.shown().size(), 6000);
}

// The same lookup twice within its millisecond is alike in every field but its place in the log:
// the rows the log dropped at its head stay, found by that place, not by the first alike.
TEST(DnsQueryFeed, AQueryAlikeToAnEarlierOneIsAnotherQuery) {
  auto q = [](const char* domain, int64_t serial) {
    DnsQuery d;
    d.domain = QString::fromUtf8(domain);
    d.type = QStringLiteral("A");
    d.serial = serial;
    return d;
  };
  const DnsQuery a = q("a.example", 1), again1 = q("again.example", 2), b = q("b.example", 3),
                 again2 = q("again.example", 4), c = q("c.example", 5);
  ASSERT_EQ(again1, again2);
  DnsQueryFeed feed;
  feed.offer({a, again1, b, again2});
  feed.setFollowing(false);
  feed.offer({again2, c});
  QList<int64_t> serials;
  for (const DnsQuery& d : feed.items()) serials << d.serial;
  EXPECT_EQ(serials, (QList<int64_t>{1, 2, 3, 4, 5}));
}
