// Frame costs of scrolling and input in software rendering at 1280 x 720: a reorder drag over
// 1,000 rows held at the edge so that the list auto-scrolls; a two-axis scroll over 100,000 lines
// of 400 columns; a drag selecting across 500 paragraphs.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/leaf_box.h"
#include "platform/toolkit/widgets/two_axis_scrollable.h"
#include "platform/toolkit/widgets/two_axis_viewport.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/selectable_text.h"
#include "platform/toolkit/widgets/selection_area.h"
#include <benchmark/benchmark.h>
#include <map>

using namespace tk;

namespace {
ViewPtr reorderRow(int i) {
  Color fill = Color::fromARGB32(0xFF000000 | uint32_t((i * 2654435761u) & 0xFFFFFF));
  auto row = mk<SizedBox>(-1, 48, mk<ColoredBox>(fill, mk<Padding>(EdgeInsets::symmetric(16, 12),
                                                                    mk<Text>("Rule " + QString::number(i)))));
  return keyed(valueKey(i), mk<ReorderableDragStartListener>(i, row));
}

// One frame of a mouse drag held at the bottom (then the top) edge: the list scrolls, rows are
// built at the edge and the rows passed make room.
void reorderDragFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController c;  // outlives the tester
  test::Tester t({1280, 720}, dpr);
  auto list = mk<SliverReorderableList>(1000, [](BuildContext&, int i) { return reorderRow(i); }, [](int, int) {});
  auto sv = mk<CustomScrollView>(Views{list});
  sv->controller = &c;
  auto entry = std::make_shared<OverlayEntry>([sv](BuildContext&) -> ViewPtr { return sv; });
  t.pumpView(mk<Overlay>(std::vector<OverlayEntryPtr>{entry}));
  auto g = t.startGesture({640, 24}, PointerDeviceKind::mouse);
  g.moveTo({640, 40});
  t.pump(ms(16));
  bool down = true;
  g.moveTo({640, 715});
  for (auto _ : state) {
    double max = c.position().maxScrollExtent();
    if (down && c.offset() >= max - 200) {
      down = false;
      g.moveTo({640, 5});
    } else if (!down && c.offset() <= 200) {
      down = true;
      g.moveTo({640, 715});
    }
    t.pump(ms(16));
  }
  g.up();
  t.pumpAndSettle();
}
BENCHMARK(reorderDragFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 100,000 monospaced lines of 400 columns, painting only the lines in the viewport's window; laid
// out lines are kept while near it, as an editor would.
class RenderCodeLines : public RenderBox {
 public:
  static constexpr int kLines = 100000, kColumns = 400;
  static constexpr double kLineHeight = 18;
  RenderCodeLines() {
    style_.families = QStringList{"DejaVu Sans Mono"};
    style_.fontSize = 13;
    style_.color = Color::fromARGB32(0xFF202124);
    charWidth_ = TextPainter::measure("0000000000", style_) / 10;
  }
  void performLayout() override { size = constraints().constrain({kColumns * charWidth_, kLines * kLineHeight}); }
  void paint(PaintingContext& ctx, Offset offset) override {
    auto* vp = static_cast<RenderTwoAxisViewport*>(parent());
    Rect w = vp->visibleContentRect();
    int first = std::max(0, int(w.top / kLineHeight)), last = std::min(kLines - 1, int(w.bottom / kLineHeight));
    for (auto it = lines_.begin(); it != lines_.end();)
      it = (it->first < first - 100 || it->first > last + 100) ? lines_.erase(it) : std::next(it);
    for (int i = first; i <= last; ++i) {
      auto& p = lines_[i];
      if (p.needsLayout()) {
        QString text = QString::number(i).rightJustified(6) + "  ";
        while (text.size() < kColumns) text += "value_" + QString::number((i * 31 + text.size()) % 997) + " = x; ";
        p.setText(TextSpan(text.left(kColumns), style_));
        p.layout();
      }
      p.paint(ctx.canvas(), offset + Offset{0, i * kLineHeight});
    }
  }

 private:
  TextStyle style_;
  double charWidth_ = 8;
  std::map<int, TextPainter> lines_;
};

// One frame after a wheel step, alternating down and sideways (back at the ends).
void twoAxisScrollFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController v, h;  // outlive the tester
  test::Tester t({1280, 720}, dpr);
  auto s = mk<TwoAxisScrollable>([](BuildContext&, ScrollPosition* vp, ScrollPosition* hp) {
    return mk<TwoAxisViewport>(vp, hp, mk<LeafBox<RenderCodeLines>>());
  });
  s->verticalController = &v;
  s->horizontalController = &h;
  t.pumpView(s);
  int n = 0;
  double dy = 37, dx = 13;
  for (auto _ : state) {
    if (++n % 2) {
      if (v.offset() + dy > v.position().maxScrollExtent() || v.offset() + dy < 0) dy = -dy;
      t.scroll({640, 360}, {0, dy});
    } else {
      if (h.offset() + dx > h.position().maxScrollExtent() || h.offset() + dx < 0) dx = -dx;
      t.scroll({640, 360}, {dx, 0});
    }
    t.pump(ms(16));
  }
}
BENCHMARK(twoAxisScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame of a mouse drag selecting from the first paragraph to the pointer, moving up and down
// over 500 laid-out paragraphs (each its own repaint boundary) in a vertical viewport.
void dragSelectFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  ScrollController v;  // outlives the tester
  test::Tester t({1280, 720}, dpr);
  TextStyle s;
  s.families = QStringList{"DejaVu Sans"};
  s.fontSize = 14;
  Views paras;
  for (int i = 0; i < 500; ++i)
    paras.push_back(mk<RepaintBoundary>(mk<SelectableText>(
        "12:00:" + QString::number(i % 60).rightJustified(2, '0') + " info  [TCP] 192.168.1." + QString::number(i % 255) +
            " --> example-" + QString::number(i) + ".com:443 match RuleSet(proxy) using Tokyo 0" + QString::number(i % 9),
        s)));
  auto col = mk<Column>(paras);
  col->crossAxisAlignment = CrossAxisAlignment::start;
  auto sc = mk<TwoAxisScrollable>([col](BuildContext&, ScrollPosition* vp, ScrollPosition*) {
    return mk<TwoAxisViewport>(vp, nullptr, col);
  });
  sc->verticalController = &v;
  t.pumpView(mk<SelectionArea>(sc));
  auto g = t.startGesture({4, 4}, PointerDeviceKind::mouse);
  double y = 4, dy = 7;
  for (auto _ : state) {
    if (y + dy > 715 || y + dy < 4) dy = -dy;
    y += dy;
    g.moveTo({900, y});
    t.pump(ms(16));
  }
  g.up();
  t.pump();
}
BENCHMARK(dragSelectFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}  // namespace
