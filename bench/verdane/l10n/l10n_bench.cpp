// Catalogue lookups run inside view builds; they must stay cheap.
#include <benchmark/benchmark.h>

#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"

#include <stdexcept>

namespace {

// Times finding a catalogue by locale, then reading a constant text, a counted text and an error
// message; the locale, catalogue or exception is made before the loop, so only the call itself is
// timed.
void BM_LookupCatalogue(benchmark::State& state) {
  const ks::AppLocale locale = ks::AppLocale::withScript("zh", "Hant", "HK");
  for (auto _ : state) benchmark::DoNotOptimize(&ks::lookupAppLocalizations(locale));
}
BENCHMARK(BM_LookupCatalogue);

void BM_ConstantText(benchmark::State& state) {
  const auto& l10n = ks::appLocalizationsFor(ks::l10n::Language::ja);
  for (auto _ : state) benchmark::DoNotOptimize(l10n.proxyGroup());
}
BENCHMARK(BM_ConstantText);

void BM_PluralText(benchmark::State& state) {
  const auto& l10n = ks::appLocalizationsFor(ks::l10n::Language::ru);
  qint64 n = 0;
  // Counts cycle through 0 to 99, so the Russian plural forms take turns: 1, 2 and 5 each need a
  // different one.
  for (auto _ : state) benchmark::DoNotOptimize(l10n.minutesAgo(n++ % 100));
}
BENCHMARK(BM_PluralText);

void BM_ErrorText(benchmark::State& state) {
  const auto& l10n = ks::appLocalizationsFor(ks::l10n::Language::en);
  const auto error = std::make_exception_ptr(std::runtime_error("Exception: disk full"));
  for (auto _ : state) benchmark::DoNotOptimize(ks::userFacingErrorMessage(error, l10n));
}
BENCHMARK(BM_ErrorText);

}  // namespace
