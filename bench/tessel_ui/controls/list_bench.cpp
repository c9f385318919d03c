// The kit's list engine at 1280 x 720 in software rendering: 100,000 decorated rows of estimated
// extent (a full frame, a scroll frame, a jump to item 50,000) and extent queries over 1,000,000
// items. Targets: full frame under 8 ms, scroll frame under 4 ms, a width-change relayout under
// 8 ms, the jump settled within two frames (counter "frames": frames that still lay out), a query
// under 1 us.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/sliver_list/extent_list.h"
#include "tessel_ui/controls/sliver_list/list_controller.h"
#include "tessel_ui/controls/sliver_list/super_sliver_list.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

using namespace tk;
using namespace tessel;

namespace {
constexpr int kRows = 100000;

// A row on a rounded card, 52 to 88 px high by its index (the estimate is 64).
ViewPtr decoratedRow(int i) {
  BoxDecoration d;
  d.color = Color::fromARGB32(0xFFF2F2F7);
  d.borderRadius = listItemRadiusOf(itemPositionOf(i % 5, 5));
  double h = 52 + (i % 4) * 12;
  return keyed(valueKey(i), mk<SizedBox>(-1, h, mk<DecoratedBox>(d, mk<Padding>(EdgeInsets::symmetric(16, 12),
                                                                             mk<Text>("Entry " + QString::number(i))))));
}

ViewPtr listView(ScrollController* c, ListController* lc, int generation) {
  TesselListConfig s;
  s.itemCount = kRows;
  s.itemBuilder = [](BuildContext&, int i) { return decoratedRow(i); };
  auto sliver = mk<SliverTesselList>(s, lc);
  auto v = mk<CustomScrollView>(Views{sliver});
  v->controller = c;
  return keyed(valueKey(generation), v);
}

// A whole new list each frame: build, layout and paint of every visible row.
void fullFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;
  ListController lc;
  test::Tester t({1280, 720}, dpr);
  int generation = 0;
  for (auto _ : state) t.pumpView(listView(&c, &lc, ++generation));
}
BENCHMARK(fullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame of a steady scroll through rows never laid out before.
void scrollFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;
  ListController lc;
  test::Tester t({1280, 720}, dpr);
  t.pumpView(listView(&c, &lc, 0));
  for (auto _ : state) {
    c.jumpTo(c.offset() + 37);
    t.pump(ms(16));
  }
}
BENCHMARK(scrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The window's width changes every frame: every visible row lays out again.
void widthChangeRelayout(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;
  ListController lc;
  test::Tester t({1280, 720}, dpr);
  t.pumpView(listView(&c, &lc, 0));
  c.jumpTo(64 * 20000);
  t.pump(ms(16));
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    t.setSize({wide ? 1280.0 : 1180.0, 720});
    t.pump(ms(16));
  }
}
BENCHMARK(widthChangeRelayout)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A jump to item 50,000 from the top, until the item is centred and the cache is filled.
void jumpToMiddle(benchmark::State& state) {
  double dpr = double(state.range(0));
  int frames = 0, runs = 0;
  std::unique_ptr<ScrollController> c;
  std::unique_ptr<ListController> lc;
  std::unique_ptr<test::Tester> t;
  for (auto _ : state) {
    state.PauseTiming();
    t.reset();  // before the controllers it uses
    c = std::make_unique<ScrollController>();
    lc = std::make_unique<ListController>();
    t = std::make_unique<test::Tester>(Size{1280, 720}, dpr);
    t->pumpView(listView(c.get(), lc.get(), 0));
    state.ResumeTiming();
    lc->jumpToItem(50000, *c);
    // Frames that still lay anything out: the jump's own, then the cache filled after it.
    int n = 0;
    for (int i = 0; i < 10; ++i) {
      t->pump(ms(16));
      if (t->binding().lastFrameStats().layouts == 0) break;
      ++n;
    }
    frames += n;
    ++runs;
  }
  t.reset();  // after the timed loop
  state.counters["frames"] = double(frames) / std::max(1, runs);
}
BENCHMARK(jumpToMiddle)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Offsets and indexes over 1,000,000 items with one measured extent updated per round.
void extentQueries(benchmark::State& state) {
  ExtentList l;
  l.resize(1000000, [](std::optional<int> i) { return i ? 40.0 + (*i % 9) : 0.0; });
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 999999);
  double total = l.totalExtent();
  for (auto _ : state) {
    int i = pick(rng);
    benchmark::DoNotOptimize(l.offsetForIndex(i));
    benchmark::DoNotOptimize(l.indexForOffset(total * (i / 1e6)));
    l.setExtent(i, 40.0 + (i % 7));
  }
}
BENCHMARK(extentQueries)->Unit(benchmark::kNanosecond);
}  // namespace
