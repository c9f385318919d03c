// Frame costs in software rendering: a 1280 x 720 window with a scrolling list of 100,000 rows of
// text and icons (full frame at DPR 1 and 2, a frame after one row changed), and text layout of
// 1,000 labels.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include <benchmark/benchmark.h>

using namespace tk;

namespace {
// Times frames of a long list, and bare text layout. Rows come from a ListModel, which hands the
// list builder a cached RowItem until that row's label changes. Each frame benchmark pumps a tree
// over its own model and ScrollController into a Tester, and they differ in what they disturb: the
// root key, the scroll offset or one label. Their argument is the device pixel ratio. The text
// benchmark needs no tree and calls TextPainter directly.
TextStyle rowStyle() {
  TextStyle s;
  s.families = QStringList{"DejaVu Sans"};
  s.fontSize = 14;
  s.color = Color::fromARGB32(0xFF202124);
  return s;
}

struct RowItem : StatelessView {
  int index;
  QString label;
  RowItem(int i, QString l) : index(i), label(std::move(l)) {}
  ViewPtr build(BuildContext&) const override {
    BoxDecoration icon;
    // The product wraps as unsigned 32-bit, the mask keeps its low 24 bits and the OR makes the
    // colour opaque: index 1 gives 0xFF3779B1, index 0 plain black.
    icon.color = Color::fromARGB32(0xFF000000 | uint32_t((index * 2654435761u) & 0xFFFFFF));
    icon.shape = BoxShape::superellipse;
    icon.borderRadius = BorderRadius::circular(6);
    TextStyle s = rowStyle();
    TextStyle num = s;
    num.tabularFigures = true;
    num.color = Color::fromARGB32(0xFF5F6368);
    auto row = mk<Row>(Views{mk<SizedBox>(24, 24, mk<DecoratedBox>(icon)), mk<SizedBox>(12, 0),
                             Expanded(mk<Text>(label, s)), mk<Text>(QString::number(index % 1000) + ".4 MB", num)});
    return mk<Padding>(EdgeInsets::symmetric(16, 12), row);
  }
};

// The list's data; row views are cached by content so unchanged rows skip rebuilding.
struct ListModel {
  std::vector<QString> labels;
  std::map<int, ViewPtr> cache;
  ListModel() : labels(100000) {
    for (int i = 0; i < 100000; ++i) labels[size_t(i)] = "Server " + QString::number(i) + " \xe2\x80\x94 Frankfurt";
  }
  ViewPtr view(int i) {
    auto it = cache.find(i);
    // The unchecked cast holds because this method alone fills the cache, and only with RowItems.
    // Comparing labels finds stale entries: once labels[5] changes, row 5 gets a new view while
    // unchanged rows keep their pointer.
    if (it != cache.end() && static_cast<const RowItem&>(*it->second).label == labels[size_t(i)]) return it->second;
    ViewPtr v = mk<RowItem>(i, labels[size_t(i)]);
    cache[i] = v;
    return v;
  }
};

ViewPtr listScreen(ListModel* m, ScrollController* c) {
  return ListView::builder(100000, [m](BuildContext&, int i) { return m->view(i); }, 48.0, c);
}

void fullFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;  // outlives the tester
  test::Tester t({1280, 720}, dpr);
  ListModel model;
  int n = 0;
  for (auto _ : state) {
    // A new key at the root: every element, render object and layer is made again.
    model.cache.clear();
    ++n;
    t.pumpView(keyed(valueKey(n), mk<KeyedSubtree>(valueKey(n), listScreen(&model, &c))));
  }
  // Read after the loop, so it describes the last frame and is not an average.
  state.counters["elements_rebuilt"] = t.binding().lastFrameStats().rebuilds;
}
BENCHMARK(fullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void scrolledFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;  // outlives the tester
  test::Tester t({1280, 720}, dpr);
  ListModel model;
  t.pumpView(listScreen(&model, &c));
  double offset = 0;
  for (auto _ : state) {
    // A 37 px step is shorter than a 48 px row, so the first row in view does not change on every
    // frame: offsets 148 and 185 both fall in row 3, which spans 144 to 192.
    offset += 37;
    c.jumpTo(offset);
    t.pump();
  }
}
BENCHMARK(scrolledFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

struct Host : StatefulView {
  ListModel* model;
  ScrollController* controller;
  Host(ListModel* m, ScrollController* c) : model(m), controller(c) {}
  std::unique_ptr<StateBase> createState() const override;
};
struct HostState : State<Host> {
  ViewPtr build(BuildContext&) override { return listScreen(view().model, view().controller); }
};
// Defined down here because make_unique needs HostState complete, while HostState in turn needs
// the whole of Host.
std::unique_ptr<StateBase> Host::createState() const { return std::make_unique<HostState>(); }

void oneRowChange(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;  // outlives the tester
  test::Tester t({1280, 720}, dpr);
  ListModel model;
  t.pumpView(mk<Host>(&model, &c));
  auto* hs = t.state<HostState>(test::byType<Host>());
  int n = 0;
  for (auto _ : state) {
    // Counting up gives a label the cached view does not have, so this row's view is made again.
    // Row 5 starts at 240 px, inside the unscrolled 720 px view, and so has to be painted.
    model.labels[5] = "Changed " + QString::number(++n);
    hs->setState();
    t.pump();
  }
  auto st = t.binding().lastFrameStats();
  state.counters["rebuilds"] = st.rebuilds;
  state.counters["repaints"] = st.repaints;
  state.counters["raster_px"] = st.rasterArea;
}
BENCHMARK(oneRowChange)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void textLayout1000(benchmark::State& state) {
  test::ensureApplication();
  TextStyle s = rowStyle();
  int round = 0;
  for (auto _ : state) {
    ++round;
    double total = 0;
    for (int i = 0; i < 1000; ++i) {
      // The number shifts with the round, so a string comes back only after 7,919 rounds and a
      // cache keyed on text would gain little: label 1 reads 7920 in the first round, then 7921.
      TextPainter p(TextSpan("Label " + QString::number(i * 7919 + round) + " status text", s));
      p.layout(0, 300);
      total += p.width();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(textLayout1000)->Unit(benchmark::kMillisecond);
}  // namespace
