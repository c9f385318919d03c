// The custom proxies' own work at 10,000 proxies, core calls left out: reading 10,000 edited
// share-link lines and applying their decodings (aim 50 ms, as `aim_ms`), and one search
// keystroke over the cached search texts (aim 8 ms).
#include "verdane/models/app/record_query.h"
#include "verdane/views/profiles/proxies/share_link_edit.h"

#include <benchmark/benchmark.h>
#include <map>

namespace {

using namespace ks;

constexpr int kProxies = 10000;

CustomProxy proxyAt(int i) {
  CustomProxy p;
  p.id = i + 1;
  p.definition = Json{{"name", QStringLiteral("🇭🇰 node %1").arg(i).toStdString()},
                      {"type", "trojan"},
                      {"server", QStringLiteral("s%1.example.com").arg(i).toStdString()},
                      {"port", 443},
                      {"password", "secret"},
                      {"udp", false}};
  p.order = QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'));
  return p;
}

// Every third line changed (a new port), every tenth removed, the rest kept; lines reversed.
void BM_ShareLinkReadAndApply10000(benchmark::State& state) {
  QList<CustomProxy> proxies;
  QList<QString> links;
  for (int i = 0; i < kProxies; ++i) {
    proxies << proxyAt(i);
    links << QStringLiteral("trojan://secret@s%1.example.com:443#node%1").arg(i);
  }
  QStringList edited;
  std::map<int, QList<Json>> decoded;
  QMap<int64_t, Json> dropped;
  for (int i = kProxies - 1; i >= 0; --i) {
    if (i % 10 == 0) continue;
    if (i % 3 == 0) {
      edited << QStringLiteral("trojan://secret@s%1.example.com:8443#node%1").arg(i);
      Json d = proxies[i].definition;
      d["port"] = 8443;
      decoded[int(edited.size())] = {d};
    } else {
      edited << links[i];
    }
  }
  for (int i = 0; i < kProxies; ++i)
    if (i % 3 == 0 || i % 10 == 0) dropped.insert(proxies[i].id, proxies[i].definition);
  const QString text = edited.join(u'\n');
  int64_t next = 1'000'000;
  for (auto _ : state) {
    const views::ShareLinkEdit edit = views::ShareLinkEdit::read(text, links, proxies);
    const QList<CustomProxy> out = edit.apply(decoded, {}, dropped, [&next] { return next++; });
    benchmark::DoNotOptimize(out.size());
  }
  state.counters["aim_ms"] = 50;
}
BENCHMARK(BM_ShareLinkReadAndApply10000)->Unit(benchmark::kMillisecond);

// The list's filter on one keystroke: every proxy's cached lower-cased text against the query.
void BM_SearchKeystroke10000(benchmark::State& state) {
  std::vector<QString> texts;
  for (int i = 0; i < kProxies; ++i) texts.push_back(SearchQuery::textOf(proxyAt(i).searchFields()).toLower());
  const QStringList typed{"n", "no", "nod", "node", "node 9", "node 99", "s99"};
  size_t k = 0;
  for (auto _ : state) {
    const SearchQuery query(typed[qsizetype(k++ % size_t(typed.size()))]);
    int shown = 0;
    for (const QString& t : texts) shown += query.matchesText(t) ? 1 : 0;
    benchmark::DoNotOptimize(shown);
  }
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_SearchKeystroke10000)->Unit(benchmark::kMillisecond);

}  // namespace
