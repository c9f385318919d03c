// Colour science speed: HCT conversion of one million colours and scheme generation.
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/hct/dynamic_color.h"
#include "tessel_ui/theme/hct/hct.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace tessel {
namespace {

// Times conversion between ARGB and HCT over one fixed set of a million colours, then the building
// of whole colour schemes from seeds. The conversion benchmarks fill their inputs before the timed
// loop and fold each result into a sum or an XOR handed to DoNotOptimize, so the compiler cannot
// drop the work. The scheme benchmarks instead carry a seed from one iteration to the next.
std::vector<Argb> millionColours() {
  std::vector<Argb> out;
  out.reserve(1'000'000);
  // A stride through the RGB cube that visits one million distinct colours.
  for (Argb i = 0; i < 1'000'000; ++i) out.push_back(0xFF000000u | ((i * 16777213u) & 0xFFFFFFu));
  // The multiplier is 3 short of 2^24, so each step lowers the 24 colour bits by 3: i = 1 gives
  // 0xFFFFFD and i = 2 gives 0xFFFFFA.
  return out;
}

void BM_HctFromIntMillion(benchmark::State& state) {
  auto colours = millionColours();
  for (auto _ : state) {
    double sum = 0;
    for (Argb c : colours) sum += Hct::fromInt(c).chroma();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * colours.size());
}
BENCHMARK(BM_HctFromIntMillion)->Unit(benchmark::kMillisecond);

void BM_HctSolveMillion(benchmark::State& state) {
  auto colours = millionColours();
  std::vector<Hct> hcts;
  hcts.reserve(colours.size());
  // Converted ahead of the loop, so that only the solve back to ARGB is timed.
  for (Argb c : colours) hcts.push_back(Hct::fromInt(c));
  for (auto _ : state) {
    Argb acc = 0;
    for (const Hct& h : hcts) acc ^= HctSolver::solveToInt(h.hue(), h.chroma(), h.tone());
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * hcts.size());
}
BENCHMARK(BM_HctSolveMillion)->Unit(benchmark::kMillisecond);

void BM_HctRoundTripMillion(benchmark::State& state) {
  auto colours = millionColours();
  for (auto _ : state) {
    Argb acc = 0;
    for (Argb c : colours) {
      Hct h = Hct::fromInt(c);
      // Passing the three coordinates back through Hct::from puts both directions in the measured
      // time.
      acc ^= Hct::from(h.hue(), h.chroma(), h.tone()).argb();
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * colours.size());
}
BENCHMARK(BM_HctRoundTripMillion)->Unit(benchmark::kMillisecond);

// A fresh seed each time, so neither the last-scheme slot nor the palette caches help.
void BM_SeededColorScheme(benchmark::State& state) {
  const auto style = ColorStyle(state.range(0));
  Argb seed = 0xFF007AFFu;
  for (auto _ : state) {
    // With a multiplier of 1 modulo 4 and an odd increment, the low 24 bits run through all
    // 16,777,216 values before one repeats. The OR keeps the seed opaque.
    seed = 0xFF000000u | ((seed * 2654435761u + 12345u) & 0xFFFFFFu);
    benchmark::DoNotOptimize(seededColorScheme(Brightness::light, colorOf(seed), style));
  }
}
BENCHMARK(BM_SeededColorScheme)->Arg(int(ColorStyle::vivid))->Arg(int(ColorStyle::tinted))
    ->Arg(int(ColorStyle::soft))->Arg(int(ColorStyle::monochrome))->Unit(benchmark::kMicrosecond);

// Light then dark of one seed: the dark scheme reuses the light one's palettes.
void BM_SeededLightAndDark(benchmark::State& state) {
  Argb seed = 0xFF6750A4u;
  for (auto _ : state) {
    // Stepped once per iteration, so both calls below share a seed and the reported time covers
    // the pair.
    seed = 0xFF000000u | ((seed * 2654435761u + 12345u) & 0xFFFFFFu);
    benchmark::DoNotOptimize(seededColorScheme(Brightness::light, colorOf(seed)));
    benchmark::DoNotOptimize(seededColorScheme(Brightness::dark, colorOf(seed)));
  }
}
BENCHMARK(BM_SeededLightAndDark)->Unit(benchmark::kMicrosecond);

void BM_DynamicSchemeContent(benchmark::State& state) {
  Argb seed = 0xFF6750A4u;
  for (auto _ : state) {
    seed = 0xFF000000u | ((seed * 2654435761u + 12345u) & 0xFFFFFFu);
    auto s = DynamicScheme::content(false, Hct::fromInt(seed));
    Argb acc = 0;
    // Resolving the roles is timed together with building the scheme.
    for (const DynamicColor* role : MaterialDynamicColors::allRoles()) acc ^= role->getArgb(*s);
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_DynamicSchemeContent)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessel
