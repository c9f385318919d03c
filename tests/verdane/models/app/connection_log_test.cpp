/*
 * Exercises the path from a polled connection list to the connection log, with the bounded list
 * and the derived texts used around it. pollTrackerInfos compares a poll with the previous samples
 * and the log's slot generations, and returns new samples plus the connections that must be passed
 * on whole. ConnectionLog::poll then folds that result in. Log operations return the log to use
 * next, so the tests reassign it, and the samples have to move forward together with it.
 */
#include "verdane/models/app/connection_log.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/fixed_list.h"
#include "verdane/models/app/speed_sampler.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {
// A fixed UTC instant keeps start and close times independent of the clock and time zone of the
// machine.
const QDateTime kBase = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00.000Z"), Qt::ISODateWithMs);

// Two calls with the same id and start give equal content, which the tests on repeated reports
// rely on. Counters can differ without changing that.
TrackerInfo conn(const QString& id, int startSecs = 0, int64_t up = 0, int64_t down = 0) {
  TrackerInfo t;
  t.id = id;
  t.start = kBase.addSecs(startSecs);
  t.upload = up;
  t.download = down;
  t.metadata.host = id + QStringLiteral(".example");
  t.metadata.network = QStringLiteral("tcp");
  t.chains = {QStringLiteral("DIRECT")};
  return t;
}

QStringList idsOf(const ConnectionLog& log) {
  QStringList out;
  for (const auto& t : log.list()) out << t.id;
  return out;
}

// One poll through the sampler and the log, as the poller does it.
struct Poller {
  ConnectionLog log;
  TrackerSamples samples;
  ConnectionLog poll(const QList<TrackerInfo>& polled, const QDateTime& at) {
    // The generations are read from the log before this poll is applied, since the samples refer
    // to slots as they were then. Storing the new samples afterwards gives the next poll its
    // reference counters and slots.
    auto result = pollTrackerInfos(polled, samples, at, log.slotGenerations());
    log = log.poll(result, at);
    samples = result.samples;
    return log;
  }
};
}  // namespace

TEST(FixedList, KeepsNewestAndCountsChanges) {
  FixedList<int> a(3);
  auto v1 = a.append(1);
  auto v2 = v1.append(2);
  auto v3 = v2.append(3);
  auto v4 = v3.append(4);
  EXPECT_EQ(v4.list(), (QList<int>{2, 3, 4}));
  // v1 and v2 share a buffer but still compare unequal, so equality also looks at the change count
  // taken with each value.
  EXPECT_NE(v1, v2);
  EXPECT_NE(v3, v4);
  EXPECT_EQ(v4, v4);
  EXPECT_EQ(v1.list(), (QList<int>{2, 3, 4}));  // not a snapshot: one shared buffer
  // The counter counts appends, not items: four were made, though only three items fit.
  EXPECT_EQ(v4.counter(), 4);
  EXPECT_NE(v4.copyWith(), v4);  // equal items, another buffer
  EXPECT_EQ(v4.copyWith().list(), v4.list());
  EXPECT_EQ(FixedList<int>(2, {1, 2, 3}).list(), (QList<int>{2, 3}));
  // Capacity 0 means no limit, so none of the 6000 items is dropped.
  FixedList<int> unbounded(0);
  for (int i = 0; i < 6000; ++i) unbounded.add(i);
  EXPECT_EQ(unbounded.size(), 6000);
  auto before = unbounded;
  unbounded.add(1);
  EXPECT_EQ(before, unbounded);  // add keeps the value equal
  EXPECT_EQ(before.hashCode(), unbounded.hashCode());
}

TEST(FixedList, ReadViewFollowsChanges) {
  FixedList<int> l(5000);
  auto v = l.append(1);
  // Holding this list across the next append is the point: the append must not write into data a
  // reader already has.
  QList<int> first = v.list();
  v = v.append(2);
  EXPECT_EQ(first, (QList<int>{1}));  // a list handed out earlier stays as it was
  EXPECT_EQ(v.list(), (QList<int>{1, 2}));
  v.clear();
  EXPECT_TRUE(v.list().isEmpty());
}

TEST(TrackerDerived, TitlesAndRuleTexts) {
  TrackerInfo t = conn(QStringLiteral("a"));
  t.metadata.host.clear();
  t.metadata.destinationIP = QStringLiteral("1.2.3.4");
  EXPECT_EQ(TrackerInfoExt::title(t), QStringLiteral("1.2.3.4"));
  t.rule = QStringLiteral("DomainKeyword");
  t.rulePayload = QStringLiteral("ads");
  EXPECT_EQ(TrackerInfoExt::ruleText(t), QStringLiteral("DomainKeyword(ads)"));
  t.rule = QStringLiteral("Match");
  t.rulePayload.clear();
  EXPECT_EQ(TrackerInfoExt::ruleText(t), QStringLiteral("Match"));
  // With no rule the text depends on the chain's last entry: DIRECT, GLOBAL reads as global mode,
  // while GLOBAL, DIRECT does not.
  t.rule.clear();
  t.chains = {QStringLiteral("DIRECT"), QStringLiteral("GLOBAL")};
  EXPECT_EQ(trackerRuleText(t), QStringLiteral("Global mode"));
  t.chains = {QStringLiteral("GLOBAL"), QStringLiteral("DIRECT")};
  EXPECT_EQ(trackerRuleText(t), QStringLiteral("No rule"));
  t.chains = {QStringLiteral("GLOBAL")};
  // A special proxy rules out global routing even though GLOBAL is the last entry.
  t.metadata.specialProxy = QStringLiteral("p");
  EXPECT_FALSE(TrackerInfoExt::isGlobalRouted(t));
  // An empty chain has no last entry to look at and must simply count as not global.
  t.chains.clear();
  t.metadata.specialProxy.clear();
  EXPECT_FALSE(TrackerInfoExt::isGlobalRouted(t));
  // Search fields: the localized rule text only while the rule is empty.
  EXPECT_TRUE(TrackerInfoExt::searchFields(t).contains(QStringLiteral("No rule")));
  t.rule = QStringLiteral("Match");
  EXPECT_FALSE(TrackerInfoExt::searchFields(t).contains(QStringLiteral("No rule")));
}

TEST(DnsDerived, SummariesLabelsAndRedaction) {
  DnsQuery q;
  q.domain = QStringLiteral("www.example.com");
  // A failure code wins over answers that came with it; with NOERROR the answers are joined
  // instead.
  q.rcode = QStringLiteral("SERVFAIL");
  q.answers = {QStringLiteral("1.1.1.1")};
  EXPECT_EQ(DnsQueryExt::summary(q), QStringLiteral("SERVFAIL"));
  EXPECT_TRUE(DnsQueryExt::isFailed(q));
  q.rcode = QStringLiteral("NOERROR");
  q.answers = {QStringLiteral("1.1.1.1"), QStringLiteral("1.0.0.1")};
  EXPECT_EQ(DnsQueryExt::summary(q), QStringLiteral("1.1.1.1, 1.0.0.1"));
  q.rcode.clear();
  q.answers.clear();
  EXPECT_EQ(DnsQueryExt::summary(q), QString());
  q.error = QStringLiteral("timeout");
  EXPECT_EQ(DnsQueryExt::summary(q), QStringLiteral("timeout"));

  struct L { const char* in; const char* want; };
  for (auto c : {L{"HTTPS://dns.example/dns-query", "DoH"}, L{"sdns://abc", "SDNS"}, L{"8.8.8.8:53", "***"},
                 L{"tls://1.1.1.1", "DoT"}, L{"quic://x", "DoQ"}, L{"h3://x", "DoH3"}, L{"system://", "System"},
                 L{"dhcp://en0", "DHCP"}, L{"udp://1.1.1.1", "UDP"}, L{"tcp://1.1.1.1", "TCP"}})
    EXPECT_EQ(dnsUpstreamLabel(QString::fromUtf8(c.in)), QString::fromUtf8(c.want)) << c.in;

  // Address literals, bracketed or not, and reverse-lookup names under both arpa zones count as IP
  // lookups, again in either letter case.
  for (const char* d : {"1.2.3.4", "4.3.2.1.IN-ADDR.ARPA", "[::1]", "b.a.ip6.arpa"}) {
    q.domain = QString::fromUtf8(d);
    EXPECT_TRUE(DnsQueryExt::isIpLookup(q)) << d;
  }
  q.domain = QStringLiteral("example.com");
  EXPECT_FALSE(DnsQueryExt::isIpLookup(q));

  // Two addresses and a host name shrink to a single answer that is not the plain host name. The
  // id is kept, so a redacted query can still be matched with its source.
  q.answers = {QStringLiteral("[2001:db8::1]"), QStringLiteral("10.0.0.1"), QStringLiteral("cdn.example.net")};
  q.id = 7;
  const DnsQuery r = DnsQueryExt::redacted(q);
  ASSERT_EQ(r.answers.size(), 1);
  EXPECT_NE(r.answers[0], QStringLiteral("cdn.example.net"));
  EXPECT_NE(r.domain, q.domain);
  EXPECT_EQ(r.id, q.id);
}

TEST(SpeedSampler, IdHashIsFnv1aOverUtf16Units) {
  // No input means no step, which leaves the FNV-1a offset basis itself.
  EXPECT_EQ(trackerIdHash(QString()), 14695981039346656037ULL);
  // "a": one step with 0x61.
  EXPECT_EQ(trackerIdHash(QStringLiteral("a")), (14695981039346656037ULL ^ 0x61) * 1099511628211ULL);
  // One UTF-16 unit is mixed in whole, as a single step. Hashing the UTF-8 bytes of this character
  // would take three steps and give another value.
  const QString nonAscii(QChar(0x4E2D));
  EXPECT_EQ(trackerIdHash(nonAscii), (14695981039346656037ULL ^ 0x4E2D) * 1099511628211ULL);
}

TEST(SpeedSampler, ContentHashIgnoresCountersAndSpeedsOnly) {
  TrackerInfo t = conn("a", 0, 5, 6);
  t.uploadSpeed = 3;
  TrackerInfo counters = t;
  counters.upload = 999;
  counters.download = 1;
  // A missing speed and a present one must hash alike too, or the arrival of the first speed would
  // look like new content.
  counters.uploadSpeed.reset();
  counters.downloadSpeed = 5;
  EXPECT_EQ(trackerContentHash(t), trackerContentHash(counters));
  TrackerInfo later = t;
  // A close time is content, as are the chain and the rule below: a change in one of them has to
  // reach the log.
  later.closedAt = t.start.addSecs(1);
  EXPECT_NE(trackerContentHash(later), trackerContentHash(t));
  TrackerInfo chain = t;
  chain.chains.append(QStringLiteral("x"));
  EXPECT_NE(trackerContentHash(chain), trackerContentHash(t));
  TrackerInfo other = t;
  other.rule = QStringLiteral("Match");
  EXPECT_NE(trackerContentHash(other), trackerContentHash(t));
}

TEST(SpeedSampler, SpeedsOverHalfSecondIntervals) {
  // This overload takes the time in microseconds, hence the factor 1000.
  const int64_t t0 = kBase.toMSecsSinceEpoch() * 1000;
  std::vector<int32_t> gens;
  auto r0 = pollTrackerInfos({conn("a", 0, 1000000, 0)}, TrackerSamples::empty(), t0, gens);
  ASSERT_EQ(r0.fresh.size(), 1);  // first time: fresh with speeds 0
  EXPECT_EQ(r0.fresh[0].uploadSpeed, 0);
  EXPECT_EQ(r0.fresh[0].downloadSpeed, 0);

  auto r1 = pollTrackerInfos({conn("a", 0, 1600000, 0)}, r0.samples, t0 + 2000000, gens);
  // Row 0 is the first polled connection and column 2 its upload speed: 600000 bytes over 2 s give
  // 300000 per second.
  EXPECT_EQ(r1.samples.at(0, 2), 300000);

  // 0.3 s later: speeds and reference carry over; at 0.6 s the whole interval counts.
  auto r2 = pollTrackerInfos({conn("a", 0, 1700000, 0)}, r1.samples, t0 + 2300000, gens);
  // 100000 bytes in 0.3 s would give about 333333, but the interval is below half a second, so the
  // old speed stays.
  EXPECT_EQ(r2.samples.at(0, 2), 300000);
  // Column 6 is the time of the reference reading. It stays at the 2 s poll, so the short interval
  // is not lost but counted later.
  EXPECT_EQ(r2.samples.at(0, 6), t0 + 2000000);
  auto r3 = pollTrackerInfos({conn("a", 0, 1900000, 0)}, r2.samples, t0 + 2600000, gens);
  EXPECT_EQ(r3.samples.at(0, 2), 500000);  // 300000 bytes over 0.6 s

  // A counter that went down gives 0 and becomes the new reference.
  auto r4 = pollTrackerInfos({conn("a", 0, 100, 0)}, r3.samples, t0 + 3600000, gens);
  EXPECT_EQ(r4.samples.at(0, 2), 0);
  // Column 4 is the upload count that the next difference is taken from. Keeping 1900000 here
  // would hold the speed at 0 until the counter had climbed back past it.
  EXPECT_EQ(r4.samples.at(0, 4), 100);

  // Samples cover just the connections of the latest poll, so an empty poll leaves no rows.
  auto empty = pollTrackerInfos({}, r4.samples, t0 + 5000000, gens);
  EXPECT_TRUE(empty.fresh.isEmpty());
  EXPECT_EQ(empty.samples.size(), 0u);
}

TEST(SpeedSampler, FreshOnlyWhenContentChangesOrSlotIsLost) {
  Poller p;
  p.poll({conn("a", -10, 10, 10)}, kBase);
  // Sampling and applying are done separately here so that the result can be inspected before the
  // log takes it.
  auto r = pollTrackerInfos({conn("a", -10, 500, 900)}, p.samples, kBase.addSecs(1), p.log.slotGenerations());
  EXPECT_TRUE(r.fresh.isEmpty());  // counters only: they travel in the samples
  p.log = p.log.poll(r, kBase.addSecs(1));
  p.samples = r.samples;
  EXPECT_EQ(p.log[QStringLiteral("a")]->upload, 500);
  // Upload went from 10 to 500 in one second, and the log got that from the samples alone, as
  // nothing was fresh.
  EXPECT_EQ(p.log[QStringLiteral("a")]->uploadSpeed, 490);

  TrackerInfo changed = conn("a", -10, 600, 900);
  changed.rule = QStringLiteral("Match");
  r = pollTrackerInfos({changed}, p.samples, kBase.addSecs(2), p.log.slotGenerations());
  ASSERT_EQ(r.fresh.size(), 1);
  // freshAt gives the position in the polled list that each fresh entry came from.
  EXPECT_EQ(r.freshAt, std::vector<int32_t>{0});

  // A slot whose generation moved on makes the connection fresh again.
  std::vector<int32_t> gens = p.log.slotGenerations();
  // The result with the changed rule was never applied, so the samples still match the unchanged
  // connection. The raised generation is thus the sole reason for it to be fresh.
  gens[size_t(p.samples.slotOf[0])] += 1;
  r = pollTrackerInfos({conn("a", -10, 600, 900)}, p.samples, kBase.addSecs(2), gens);
  EXPECT_EQ(r.fresh.size(), 1);
}

TEST(ConnectionLog, LateArrivalsAreSortedByStart) {
  ConnectionLog log;
  // Given in the wrong order on purpose: b starts at 5 s and a at 3 s.
  log = log.open({conn("b", 5), conn("a", 3)});
  EXPECT_EQ(idsOf(log), (QStringList{"a", "b"}));
  log = log.open({conn("c", 4)});
  EXPECT_EQ(idsOf(log), (QStringList{"a", "c", "b"}));
  log = log.open({conn("d", 5)});  // same start as b: arrival order
  EXPECT_EQ(idsOf(log), (QStringList{"a", "c", "b", "d"}));
  // The sequence number follows arrival, counted from 0: c came third and has 2, although it
  // stands at index 1 in the list.
  EXPECT_EQ(log.seqOf(QStringLiteral("c")), 2);
}

TEST(ConnectionLog, VersionsAndChangeRecords) {
  ConnectionLog log0;
  auto log1 = log0.open({conn("a"), conn("b")});
  // One batch is one version step, even though it leaves two change records.
  EXPECT_EQ(log1.version(), 1);
  EXPECT_NE(log0, log1);
  EXPECT_EQ(*log1.changesSince(0),
            (QList<ConnectionChange>{{"a", ConnectionChangeKind::opened}, {"b", ConnectionChangeKind::opened}}));
  // The current version yields an empty list. A version the log has not reached yields no list,
  // which tells a reader that its changes cannot be worked out.
  EXPECT_TRUE(log1.changesSince(1)->isEmpty());
  EXPECT_FALSE(log1.changesSince(2).has_value());

  // The pair is download, then upload. Equal counters are no change, so the version stays.
  auto same = log1.updateTraffic({{QStringLiteral("a"), {0, 0}}});
  EXPECT_EQ(same, log1);
  auto log2 = log1.updateTraffic({{QStringLiteral("a"), {10, 20}}});
  EXPECT_EQ(log2.version(), 2);
  // Traffic raises the version without a change record: counters moved, but no connection was
  // opened, closed or altered.
  EXPECT_TRUE(log2.changesSince(1)->isEmpty());
  EXPECT_EQ(log2[QStringLiteral("a")]->download, 10);
  EXPECT_EQ(log2[QStringLiteral("a")]->upload, 20);

  auto log3 = log2.close({QStringLiteral("a")}, kBase.addSecs(9));
  EXPECT_EQ(*log3.changesSince(2), (QList<ConnectionChange>{{"a", ConnectionChangeKind::closed}}));
  EXPECT_EQ(log3[QStringLiteral("a")]->closedAt, kBase.addSecs(9));
  EXPECT_FALSE(log3[QStringLiteral("a")]->uploadSpeed.has_value());
  // Closing a closed connection does nothing, so the first close time, 9 s, is kept.
  EXPECT_EQ(log3.close({QStringLiteral("a")}, kBase.addSecs(10)), log3);
  EXPECT_EQ(log3.activeCount(), 1);

  auto log4 = log3.open({[] { auto t = conn("b"); t.dnsQueries = {7}; return t; }()});
  EXPECT_EQ(*log4.changesSince(3), (QList<ConnectionChange>{{"b", ConnectionChangeKind::changed}}));
  // b already holds id 7, so a report with 8 neither replaces nor extends it, and the version
  // stays.
  EXPECT_EQ(log4.open({[] { auto t = conn("b"); t.dnsQueries = {8}; return t; }()}), log4);  // ids already known
}

TEST(ConnectionLog, ChangeQueueIsBounded) {
  ConnectionLog log;
  QList<TrackerInfo> batch;
  for (int i = 0; i < 9000; ++i) batch << conn(QString::number(i), i);
  log = log.open(batch.mid(0, 100));
  const int64_t early = log.version();
  // These 8900 records exceed what the queue holds, so a reader at the earlier version has a gap
  // and gets no list instead of a partial one.
  log = log.open(batch.mid(100));
  EXPECT_FALSE(log.changesSince(0).has_value());
  EXPECT_FALSE(log.changesSince(early).has_value());
  // A reader that is only one step behind is still served after the overflow.
  auto last = log.open({conn("x", 99999)});
  EXPECT_EQ(last.changesSince(log.version())->size(), 1);
}

TEST(ConnectionLog, TrimsClosedConnectionsAndRemembersThem) {
  ConnectionLog log;
  QList<TrackerInfo> batch;
  // One more than the 2000 closed connections the log keeps, so exactly one has to go.
  for (int i = 0; i < 2001; ++i) batch << conn(QStringLiteral("c%1").arg(i), i);
  log = log.open(batch);
  QStringList ids;
  for (const auto& t : batch) ids << t.id;
  const auto gens = log.slotGenerations();
  const int64_t v = log.version();
  // Closing one at a time gives each its own close time. c0 closes first, at 3000 s, which makes
  // it the one to drop when the last close exceeds the limit.
  for (int i = 0; i < 2001; ++i) log = log.close({ids[i]}, kBase.addSecs(3000 + i));
  EXPECT_EQ(log.liveCount(), 2000);
  auto changes = *log.changesSince(v);
  EXPECT_EQ(changes.last(), (ConnectionChange{"c0", ConnectionChangeKind::removed}));
  EXPECT_FALSE(log[QStringLiteral("c0")].has_value());
  // A dropped connection is gone from normal lookup, but its last state can still be fetched.
  ASSERT_TRUE(log.lastOf(QStringLiteral("c0")).has_value());
  EXPECT_EQ(log.lastOf(QStringLiteral("c0"))->closedAt, kBase.addSecs(3000));
  EXPECT_EQ(log.forgottenBy(), kBase.addSecs(3000));

  // The freed slot is reused by the next connection, one generation on.
  log = log.open({conn("new", 99999)});
  const auto gens2 = log.slotGenerations();
  EXPECT_EQ(gens2.size(), gens.size());
  // c0 had slot 0. The higher generation shows samples that still point there that the slot now
  // belongs to another connection.
  EXPECT_EQ(gens2[0], gens[0] + 1);

  // A poll does not bring back a forgotten connection; an open does.
  Poller p{log, {}};
  // The poller starts with empty samples, so c0 is reported as fresh; it is the log that refuses
  // to take it back.
  p.poll({conn("c0", 0), conn("new", 99999)}, kBase.addSecs(100000));
  EXPECT_FALSE(p.log[QStringLiteral("c0")].has_value());
  p.log = p.log.open({conn("c0", 0)});
  EXPECT_TRUE(p.log[QStringLiteral("c0")].has_value());

  // 2000 more forgotten connections push the first one out.
  ConnectionLog l2 = p.log;
  QList<TrackerInfo> more;
  // The log already holds 2000 closed connections, so closing 4001 more drops 4001 of them. That
  // is more than the memory of dropped ones can hold, and c1, the earliest closed, falls out of
  // it.
  for (int i = 0; i < 4001; ++i) more << conn(QStringLiteral("m%1").arg(i), 200000 + i);
  l2 = l2.open(more);
  QStringList mids;
  for (const auto& t : more) mids << t.id;
  l2 = l2.close(mids, kBase.addSecs(300000));
  EXPECT_FALSE(l2.lastOf(QStringLiteral("c1")).has_value());
  EXPECT_NE(l2.forgottenBy(), kBase.addSecs(3000));
}

TEST(ConnectionLog, AlreadyClosedArrivalsCountAsClosed) {
  ConnectionLog log;
  auto t = conn("z");
  t.closedAt = kBase.addSecs(1);
  log = log.open({t});
  EXPECT_EQ(log.activeCount(), 0);
  // liveCount counts the entries the log holds, closed ones included; activeCount counts those
  // still open.
  EXPECT_EQ(log.liveCount(), 1);
}

TEST(ConnectionLog, PollClosesVanishedConnectionsOlderThanASecond) {
  Poller p;
  const QDateTime at = kBase.addSecs(100);
  // Ages at the time of the poll are 2 s, 0.5 s and 5 s, and only the last one is in the polled
  // list.
  p.log = p.log.open({[&] { auto t = conn("old"); t.start = at.addMSecs(-2000); return t; }(),
                      [&] { auto t = conn("young"); t.start = at.addMSecs(-500); return t; }(),
                      [&] { auto t = conn("kept"); t.start = at.addMSecs(-5000); return t; }()});
  p.poll({[&] { auto t = conn("kept"); t.start = at.addMSecs(-5000); return t; }()}, at);
  EXPECT_EQ(p.log[QStringLiteral("old")]->closedAt, at);
  // At half a second old it may have started too recently for the poll to list it, so its absence
  // does not yet count as a close.
  EXPECT_FALSE(p.log[QStringLiteral("young")]->closedAt.has_value());
  EXPECT_FALSE(p.log[QStringLiteral("kept")]->closedAt.has_value());
  EXPECT_EQ(p.log.closeAll(at.addSecs(1)).activeCount(), 0);
}

TEST(ConnectionLog, PollKeepsKnownDnsIdsAndSpeeds) {
  Poller p;
  auto t = conn("a", -5);
  t.dnsQueries = {4};
  p.log = p.log.open({t});
  // The polled copy has no DNS ids and is fresh, as there are no earlier samples. Taking it over
  // whole would wipe id 4, so the log has to carry the ids across.
  auto r = pollTrackerInfos({conn("a", -5)}, p.samples, kBase, p.log.slotGenerations());
  p.log = p.log.poll(r, kBase);
  EXPECT_EQ(p.log[QStringLiteral("a")]->dnsQueries, (QList<int64_t>{4}));
}

TEST(ConnectionLog, ResolvedByNewestFirstAndStable) {
  ConnectionLog log;
  auto a = conn("A", 1), b = conn("B", 2), c = conn("C", 3);
  a.dnsQueries = {5};
  b.dnsQueries = {5, 6};
  log = log.open({a, b, c});
  const QStringList first = log.resolvedBy(5);
  // B starts after A and so comes first; C has no DNS ids and is left out.
  EXPECT_EQ(first, (QStringList{"B", "A"}));
  // Equal data pointers show that a repeated query on an unchanged log shares the earlier list
  // instead of building a new one.
  EXPECT_EQ(log.resolvedBy(5).constData(), first.constData());
  EXPECT_EQ(log.resolvedBy(6), (QStringList{"B"}));
}

TEST(ConnectionLog, EqualityByStoreAndVersion) {
  ConnectionLog a, b;
  // Both are empty, yet they differ: equality asks for the same store and version, not for equal
  // contents.
  EXPECT_NE(a, b);  // two lineages
  auto a1 = a.open({conn("x")});
  auto a1again = a1;
  EXPECT_EQ(a1, a1again);
  EXPECT_EQ(a1.hashCode(), a1again.hashCode());
}

// A later report of a known connection takes only its DNS query ids: a close time or end
// record in it neither closes a live connection nor rewrites one the log already closed.
TEST(ConnectionLog, ALaterReportOfAKnownIdTakesOnlyItsDnsQueries) {
  auto ended = [](const QString& id, int closeSecs, QList<int64_t> dns) {
    TrackerInfo t = conn(id, 0, 100, 900);
    // The report also differs in its counters and end record, so taking over more than the DNS ids
    // would show up in the checks below.
    t.closedAt = kBase.addSecs(closeSecs);
    t.end = ConnectionEnd{ConnectionEndReason::remote, kBase.addSecs(closeSecs), QStringLiteral("peer said bye")};
    t.dnsQueries = std::move(dns);
    return t;
  };
  struct Case {
    const char* name;
    bool closedFirst;
    QList<int64_t> dns;
  };
  for (const Case& c : {Case{"report while live", false, {}}, Case{"report after the log's own close", true, {}},
                        Case{"report while live with DNS ids", false, {9}},
                        Case{"report after the close with DNS ids", true, {9}}}) {
    SCOPED_TRACE(c.name);
    // b stays open throughout, so the active count is 2 while a is live and 1 after its close.
    ConnectionLog log = ConnectionLog().open({conn("a"), conn("b")});
    if (c.closedFirst) log = log.close({QStringLiteral("a")}, kBase.addSecs(60));
    const TrackerInfo was = *log[QStringLiteral("a")];
    const int64_t before = log.version();
    const ConnectionLog after = log.open({ended("a", 7, c.dns)});
    const TrackerInfo a = *after[QStringLiteral("a")];
    // In the closed cases this is 60 s, the log's own close time, not the 7 s from the report. In
    // the live cases it stays unset.
    EXPECT_EQ(a.closedAt, was.closedAt);
    EXPECT_FALSE(a.end.has_value());
    EXPECT_EQ(a.download, was.download);
    EXPECT_EQ(after.activeCount(), c.closedFirst ? 1 : 2);
    if (c.dns.isEmpty()) {
      // Without DNS ids the report brings nothing new, so not even the version moves.
      EXPECT_EQ(after, log);
    } else {
      EXPECT_EQ(a.dnsQueries, c.dns);
      // The record says changed, not closed, although the report carried a close time; this also
      // holds for a connection the log had closed before.
      EXPECT_EQ(*after.changesSince(before), (QList<ConnectionChange>{{"a", ConnectionChangeKind::changed}}));
    }
  }
}
