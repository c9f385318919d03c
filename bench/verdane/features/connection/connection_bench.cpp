// The inspector's models under live load: connection rows per log batch, an HTTP read pass,
// the condition predicate over a full list, and memory across a long churn of connections.
#include "verdane/features/connection/connection_rows.h"
#include "verdane/features/connection/filter_sets.h"
#include "verdane/features/connection/record_feed.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace ks;
using namespace ks::features;

namespace {
const QDateTime kBase = QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00.000Z"), Qt::ISODateWithMs);

TrackerInfo makeConn(int64_t n) {
  TrackerInfo t;
  t.id = QStringLiteral("c-%1").arg(n);
  t.start = kBase.addMSecs(n * 10);
  t.metadata.network = n % 5 ? QStringLiteral("tcp") : QStringLiteral("udp");
  t.metadata.host = QStringLiteral("host%1.cdn%2.example.com").arg(n % 300).arg(n % 17);
  t.metadata.destinationIP = QStringLiteral("93.184.%1.%2").arg(n % 250).arg(n % 199);
  t.metadata.destinationPort = QStringLiteral("443");
  t.metadata.process = n % 3 ? QStringLiteral("chrome.exe") : QStringLiteral("Telegram.exe");
  t.metadata.processPath = QStringLiteral("C:/Program Files/App/") + t.metadata.process;
  t.chains = {QStringLiteral("HK 0%1").arg(n % 4), QStringLiteral("Auto")};
  t.rule = QStringLiteral("Match");
  if (n % 11 == 0) t.failure = ConnectionFailure{ConnectionFailureKind::refused, QStringLiteral("refused")};
  return t;
}

// 2,000 live connections; each batch is one second at 100 changes a second: 34 opened, 33 closed
// and, once the log keeps its 2,000 closed ones, 33 of those dropped.
void BM_ConnectionRowsUpdatePerBatch(benchmark::State& state) {
  ConnectionLog log;
  QList<TrackerInfo> open;
  int64_t next = 0;
  for (; next < 2000; ++next) open << makeConn(next);
  log = log.open(open);
  ConnectionRows rows;
  rows.update(log);
  rows.showWhere(state.range(0) ? RecordTest<TrackerInfo>([](const TrackerInfo& t) { return !t.metadata.host.isEmpty(); })
                                : RecordTest<TrackerInfo>(),
                 {});
  QStringList live;
  for (const auto& t : open) live << t.id;
  qsizetype oldest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<TrackerInfo> fresh;
    for (int k = 0; k < 34; ++k) {
      fresh << makeConn(next);
      live << fresh.last().id;
      ++next;
    }
    log = log.open(fresh);
    log = log.close(live.mid(oldest, 33), kBase.addSecs(3600));
    oldest += 33;
    state.ResumeTiming();
    rows.update(log);
    benchmark::DoNotOptimize(rows.length());
  }
  rows.dispose();
}
BENCHMARK(BM_ConnectionRowsUpdatePerBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One read pass over ten pages of 64 summaries, from a core that answers at once.
void BM_HttpFeedPass640(benchmark::State& state) {
  QList<MitmExchangeSummary> all;
  for (int64_t i = 1; i <= 640; ++i) {
    MitmExchangeSummary s;
    s.id = i;
    s.method = QStringLiteral("GET");
    s.host = QStringLiteral("api%1.example").arg(i % 9);
    s.path = QStringLiteral("/v1/items/%1").arg(i);
    s.status = 200;
    s.start = kBase.addMSecs(i);
    all << s;
  }
  rt::TestLoop loop;
  for (auto _ : state) {
    HttpRequestFeed feed;
    MitmQuery query = [&](std::optional<int64_t> before, std::optional<int64_t>, int64_t limit) -> QCoro::Task<MitmQueryPage> {
      MitmQueryPage p;
      p.version = 1;
      p.oldest = 1;
      const int64_t top = before.value_or(641);
      for (int64_t id = top - 1; id >= 1 && p.exchanges.size() < limit; --id) p.exchanges.append(all[id - 1]);
      if (!p.exchanges.isEmpty() && p.exchanges.last().id > 1) p.next = p.exchanges.last().id;
      rt::Completer<MitmQueryPage> c;
      c.complete(p);
      return rt::toTask(c.future());
    };
    auto done = rt::toFuture(feed.read(query));
    loop.runUntilIdle();
    benchmark::DoNotOptimize(feed.items().size());
  }
}
BENCHMARK(BM_HttpFeedPass640)->Unit(benchmark::kMicrosecond);

// The list's predicate over 4,000 connections: a status, three conditions and a facet filter.
void BM_ShowsOver4000(benchmark::State& state) {
  QList<TrackerInfo> recs;
  for (int n = 0; n < 4000; ++n) recs << makeConn(n);
  auto f = connectionFilters();
  f->addCondition(ConnectionCondition(ConnectionField::host, QStringLiteral("cdn1")));
  f->addCondition(ConnectionCondition(ConnectionField::host, QStringLiteral("cdn2")));
  f->addCondition(ConnectionCondition(ConnectionField::app, QStringLiteral("telegram"), true));
  f->add({RecordFacetKind::network, QStringLiteral("tcp")});
  f->setStatus(ConnectionStatus::active);
  for (auto _ : state) {
    const auto shows = *f->shows();
    int n = 0;
    for (const auto& r : recs) n += shows(r);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ShowsOver4000)->Unit(benchmark::kMicrosecond);

double residentMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// 1,000,000 connections opened and closed through the log and the rows, 1,000 at a time; the
// resident size after the first 100,000 and at the end.
void BM_ChurnMemory(benchmark::State& state) {
  for (auto _ : state) {
    ConnectionLog log;
    ConnectionRows rows;
    rows.update(log);
    int64_t next = 0;
    double warm = 0;
    for (int round = 0; round < 1000; ++round) {
      QList<TrackerInfo> fresh;
      QStringList ids;
      for (int k = 0; k < 1000; ++k) {
        fresh << makeConn(next++);
        ids << fresh.last().id;
      }
      log = log.open(fresh);
      rows.update(log);
      log = log.close(ids, kBase.addSecs(round));
      rows.update(log);
      if (round == 99) warm = residentMb();
    }
    state.counters["rss_after_100k_MB"] = warm;
    state.counters["rss_after_1M_MB"] = residentMb();
    state.counters["held_rows"] = rows.heldCount();
    rows.dispose();
  }
}
BENCHMARK(BM_ChurnMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
