// The native rope over a 50 MB configuration text: reads and edits of one keystroke, the memory
// the rope takes, opening 10 MB and 50 MB of UTF-8, and the whole-text queries.
#include "native/hostlink/rope.h"
#include "native/hostlink/rope_queries.h"
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

using hostlink::Rope;
using hostlink::RopeBuilder;

namespace {

std::string document(size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (int i = 0; text.size() < bytes; ++i) {
    text += "proxies:\n  - name: node-" + std::to_string(i) + "\n    type: ss\n    opts: {udp: true, tls: [a, b]}\n";
    text += "  - DOMAIN-SUFFIX,example-" + std::to_string(i) + ".com,Proxy # a rule with some text\n";
  }
  return text;
}

struct Built {
  std::unique_ptr<Rope> rope;
  size_t heapBytes;
};

Built build(const std::string& bytes) {
  size_t before = mallinfo2().uordblks;
  RopeBuilder b;
  b.addUtf8(bytes);
  hostlink::rope::NodeRef root;
  b.finish(root);
  Built out{std::make_unique<Rope>(std::move(root)), 0};
  out.heapBytes = mallinfo2().uordblks - before;
  return out;
}

Rope& big() {
  static Built b = build(document(50'000'000));
  return *b.rope;
}

void Open(benchmark::State& state) {
  std::string bytes = document(size_t(state.range(0)) * 1'000'000);
  size_t heap = 0;
  for (auto _ : state) heap = build(bytes).heapBytes;
  state.counters["rope_mb"] = double(heap) / 1e6;
  state.counters["text_mb"] = double(bytes.size()) / 1e6;
}
BENCHMARK(Open)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

void KeystrokeEdit(benchmark::State& state) {
  Rope& r = big();
  uint64_t at = r.lenChars() / 2 + 17;
  for (auto _ : state) {
    r.insert(at, u"x");
    r.remove(at, at + 1);
  }
}
BENCHMARK(KeystrokeEdit)->Unit(benchmark::kMicrosecond);

void KeystrokeReads(benchmark::State& state) {
  Rope& r = big();
  uint64_t at = r.lenChars() / 2 + 17;
  for (auto _ : state) {
    uint64_t line = r.charToLine(at);
    benchmark::DoNotOptimize(r.lineToChar(line));
    benchmark::DoNotOptimize(r.line(line));
  }
}
BENCHMARK(KeystrokeReads)->Unit(benchmark::kMicrosecond);

void VisibleLines(benchmark::State& state) {
  Rope& r = big();
  uint64_t first = r.lenLines() / 2;
  for (auto _ : state) benchmark::DoNotOptimize(r.lines(first, first + 60));
}
BENCHMARK(VisibleLines)->Unit(benchmark::kMicrosecond);

void SnapshotEditSameText(benchmark::State& state) {
  Rope& r = big();
  uint64_t at = r.lenChars() / 3;
  for (auto _ : state) {
    std::unique_ptr<Rope> before(r.snapshot());
    r.insert(at, u"typed");
    benchmark::DoNotOptimize(before->sameText(r, at, 0, u"typed"));
    r.remove(at, at + 5);
  }
}
BENCHMARK(SnapshotEditSameText)->Unit(benchmark::kMicrosecond);

void GuidesOfAViewport(benchmark::State& state) {
  Rope& r = big();
  uint64_t first = r.lenLines() / 2;
  for (auto _ : state) benchmark::DoNotOptimize(hostlink::computeGuides(r, first, first + 60, 2));
}
BENCHMARK(GuidesOfAViewport)->Unit(benchmark::kMicrosecond);

void BracketNearby(benchmark::State& state) {
  Rope& r = big();
  uint64_t line = r.lenLines() / 2;
  while (r.line(line).find(u'{') == std::u16string::npos) ++line;
  uint64_t at = r.lineToChar(line) + r.line(line).find(u'{');
  for (auto _ : state) benchmark::DoNotOptimize(hostlink::matchingBracket(r, at));
}
BENCHMARK(BracketNearby)->Unit(benchmark::kMicrosecond);

// The bracket opening the whole text and its partner at the end, found in both directions.
void BracketAcrossTheText(benchmark::State& state) {
  static Rope r(u"{\n" + std::u16string(big().slice(0, 20'000'000)) + u"\n}");
  for (auto _ : state) {
    benchmark::DoNotOptimize(hostlink::matchingBracket(r, 0));
    benchmark::DoNotOptimize(hostlink::matchingBracket(r, r.lenChars() - 1));
  }
}
BENCHMARK(BracketAcrossTheText)->Unit(benchmark::kMicrosecond);

void FoldsOfTheWholeText(benchmark::State& state) {
  Rope& r = big();
  for (auto _ : state) benchmark::DoNotOptimize(hostlink::computeFolds(r, 2));
}
BENCHMARK(FoldsOfTheWholeText)->Unit(benchmark::kMillisecond)->Iterations(3);

void WordsOfTheWholeText(benchmark::State& state) {
  Rope& r = big();
  for (auto _ : state) benchmark::DoNotOptimize(hostlink::extractWords(r));
}
BENCHMARK(WordsOfTheWholeText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
