#pragma once
// The frame loops the form benchmarks share: a search keystroke to its frame, a scroll frame.
#include "platform/toolkit/testing/tester.h"
#include <QString>
#include <benchmark/benchmark.h>
#include <functional>

namespace ks::bench {

// Types one of two queries in turn; the switch's cross-fade settles outside the measure.
inline void searchKeystrokeFrames(benchmark::State& state, tk::test::Tester& t, const QString& a, const QString& b,
                                  const std::function<void(const QString&)>& type) {
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    type(flip ? a : b);
    t.pump(tk::ms(16));
    state.PauseTiming();
    t.pumpAndSettle();
    state.ResumeTiming();
  }
}

// Wheel steps of 64 px back and forth within the list, one frame each.
inline void scrollFrames(benchmark::State& state, tk::test::Tester& t) {
  int frames = 0;
  double dy = 64;
  for (auto _ : state) {
    if (++frames % 400 == 0) dy = -dy;
    t.scroll({640, 400}, {0, dy});
    t.pump(tk::ms(16));
  }
}

}  // namespace ks::bench
