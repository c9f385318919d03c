// Connection log under the poller's load, and the connection query over a full page.
#include "verdane/models/app/connection_log.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/app/speed_sampler.h"
#include <benchmark/benchmark.h>

using namespace ks;

namespace {
// Times the connection log and the query matcher on generated connections. makeConn() derives a
// whole record from one number, so runs are repeatable and two numbers give two ids. The log
// benchmarks pass each poll's open connections through pollTrackerInfos() with the samples and
// slot generations left by the poll before, then merge the result into the log. The query
// benchmarks run one prepared matcher over 2,000 such records.
const QDateTime kBase = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00.000Z"), Qt::ISODateWithMs);

// Equal n gives an equal record. The product n * 7919 is an int and stays in range up to n =
// 271181; the minute benchmark reaches 4399.
TrackerInfo makeConn(int n) {
  TrackerInfo t;
  t.id = QStringLiteral("9f0c7e2a-%1-4c1b-a7d0-%2").arg(n, 6, 10, QLatin1Char('0')).arg(n * 7919 % 1000003, 12, 10, QLatin1Char('0'));
  // Starts lie 30 ms apart, so the first 2,000 connections have all begun by 59.97 s, ahead of the
  // first poll at 120 s or later.
  t.start = kBase.addMSecs(n * 30);
  t.metadata.network = n % 5 ? QStringLiteral("tcp") : QStringLiteral("udp");
  t.metadata.host = QStringLiteral("host%1.cdn%2.example.com").arg(n).arg(n % 17);
  t.metadata.destinationIP = QStringLiteral("93.184.%1.%2").arg(n % 250).arg(n % 199);
  t.metadata.destinationPort = QStringLiteral("443");
  t.metadata.sourceIP = QStringLiteral("192.168.1.20");
  t.metadata.sourcePort = QString::number(40000 + n % 20000);
  t.metadata.process = n % 3 ? QStringLiteral("chrome.exe") : QStringLiteral("Telegram.exe");
  t.metadata.processPath = QStringLiteral("C:/Program Files/App/") + t.metadata.process;
  t.metadata.destinationGeoIP = {QStringLiteral("US")};
  t.chains = {QStringLiteral("HK 0%1").arg(n % 4), QStringLiteral("Auto"), QStringLiteral("Proxy")};
  t.rule = n % 4 ? QStringLiteral("DomainSuffix") : QStringLiteral("Match");
  t.rulePayload = n % 4 ? QStringLiteral("example.com") : QString();
  return t;
}

// 60 polls of 2000 open connections, one a second: counters grow, 2% are replaced by new
// connections and 1% change their chain every poll.
void BM_ConnectionLogPollMinute(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ConnectionLog log;
    TrackerSamples samples;
    QList<TrackerInfo> open;
    int next = 0;
    for (; next < 2000; ++next) open << makeConn(next);
    state.ResumeTiming();
    for (int sec = 0; sec < 60; ++sec) {
      state.PauseTiming();
      const QDateTime at = kBase.addSecs(120 + sec);
      for (qsizetype i = 0; i < open.size(); ++i) {
        // Growth depends on the slot: slot 0 gains 1000 bytes of upload per poll and slot 1999
        // gains 2999, so the rates differ.
        open[i].upload += 1000 + i;
        open[i].download += 5000 + 3 * i;
      }
      // 53 shares no factor with 2000, so the 40 steps land on 40 different slots; the 89 below
      // does the same for its 20.
      for (int k = 0; k < 40; ++k) open[(sec * 97 + k * 53) % open.size()] = makeConn(next++);
      for (int k = 0; k < 20; ++k) open[(sec * 31 + k * 89) % open.size()].chains[0] = QStringLiteral("JP %1").arg(sec);
      state.ResumeTiming();
      auto result = pollTrackerInfos(open, samples, at, log.slotGenerations());
      log = log.poll(result, at);
      // Moved out last, because log.poll() above still reads the result; the next poll compares
      // against these samples.
      samples = std::move(result.samples);
      benchmark::DoNotOptimize(log.version());
    }
  }
  // Works out as time divided by 60 times the iterations: an iteration of 120 ms gives 2 ms per
  // poll.
  state.counters["per_poll_us"] = benchmark::Counter(60.0,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConnectionLogPollMinute)->Unit(benchmark::kMillisecond);

// One poll, sampler and merge, with the list read afterwards as a view would.
void BM_ConnectionLogOnePollAndList(benchmark::State& state) {
  ConnectionLog log;
  TrackerSamples samples;
  QList<TrackerInfo> open;
  for (int n = 0; n < 2000; ++n) open << makeConn(n);
  int sec = 0;
  for (auto _ : state) {
    const QDateTime at = kBase.addSecs(120 + ++sec);
    // Part of the measured time, as this loop never pauses the clock.
    for (auto& t : open) t.upload += 100;
    auto result = pollTrackerInfos(open, samples, at, log.slotGenerations());
    log = log.poll(result, at);
    samples = std::move(result.samples);
    benchmark::DoNotOptimize(log.list().size());
  }
}
BENCHMARK(BM_ConnectionLogOnePollAndList)->Unit(benchmark::kMicrosecond);

void runMatcher(benchmark::State& state, const char* text) {
  QList<TrackerInfo> recs;
  for (int n = 0; n < 2000; ++n) recs << makeConn(n);
  // Prepared once outside the loop, so an iteration is 2,000 match calls without the parsing of
  // the query.
  auto m = trackerInfoQueryMatcher(QString::fromUtf8(text));
  for (auto _ : state) {
    int hits = 0;
    for (const auto& t : recs) hits += (*m)(t);
    benchmark::DoNotOptimize(hits);
  }
}
void BM_QueryFreeText(benchmark::State& s) { runMatcher(s, "telegram cdn3"); }
void BM_QueryConditions(benchmark::State& s) { runMatcher(s, "host:cdn1 -net:udp app:chrome rule:=Match"); }
void BM_QueryMixed(benchmark::State& s) { runMatcher(s, "host:example exit:hk 443"); }
BENCHMARK(BM_QueryFreeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryConditions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryMixed)->Unit(benchmark::kMicrosecond);
}  // namespace
