// Speed of the editor's per-keystroke rope calls through the bridge over a 10 MB and a 50 MB
// document, and of building the 10 MB one with the chunked upload.
#include "hostlink/editor.h"
#include "tests/verdane/core/test_support.h"
#include <benchmark/benchmark.h>
#include <map>

using namespace ks::hostlink;

namespace {

QString document(qsizetype units = 10'000'000) {
  QString line = QStringLiteral("  - DOMAIN-SUFFIX,example-%1.com,Proxy # a rule with some text\n");
  QString text;
  for (int i = 0; text.size() < units; ++i) text += line.arg(i);
  return text;
}

std::shared_ptr<RopeBridgeImpl> bigRope(int megabytes = 10) {
  kstest::app();
  if (!ks::hostlink::isHostLinkInitialized())
    kstest::syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  static std::map<int, std::shared_ptr<RopeBridgeImpl>> ropes;
  auto& rope = ropes[megabytes];
  if (!rope) rope = RopeBridgeImpl::create(document(qsizetype(megabytes) * 1'000'000));
  return rope;
}

void KeystrokeInsertAndLineLookup(benchmark::State& state) {
  auto rope = bigRope(int(state.range(0)));
  uint64_t middle = rope->lenChars() / 2;
  for (auto _ : state) {
    rope->insert(middle, QStringLiteral("x"));
    benchmark::DoNotOptimize(rope->charToLine(middle));
    benchmark::DoNotOptimize(rope->line(rope->charToLine(middle)));
    rope->remove(middle, middle + 1);
  }
}
BENCHMARK(KeystrokeInsertAndLineLookup)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

void VisibleLines(benchmark::State& state) {
  auto rope = bigRope();
  uint64_t first = rope->lenLines() / 2;
  for (auto _ : state) benchmark::DoNotOptimize(rope->cachedLinesRange(first, first + 60));
}
BENCHMARK(VisibleLines)->Unit(benchmark::kMicrosecond);

void ChunkedUpload(benchmark::State& state) {
  bigRope();
  QByteArray bytes = document().toUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(kstest::syncWait(ropeFromUtf8Chunked(bytes)));
}
BENCHMARK(ChunkedUpload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
