// A 1280 x 720 frame (build, layout, paint, raster) holding a table of 40 rows by 4 columns of
// rich text, each row with an inline view, at DPR 1 and 2: the shape of a panel article's table.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/table.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/widget_span.h"
#include <benchmark/benchmark.h>
#include <vector>

using namespace tk;

namespace {

TextStyle cellStyle() {
  TextStyle s;
  s.families = QStringList{"DejaVu Sans"};
  s.fontSize = 13;
  s.color = Color::fromARGB32(0xFF202124);
  return s;
}

ViewPtr articleTable() {
  std::vector<TableRow> rows;
  for (int y = 0; y < 40; ++y) {
    TableRow row;
    if (y % 2) {
      BoxDecoration d;
      d.color = Color::fromARGB32(0xFFF1F3F4);
      row.decoration = d;
    }
    for (int x = 0; x < 4; ++x) {
      TextSpan span("", cellStyle());
      span.children.push_back(TextSpan("Plan " + QString::number(y) + " column " + QString::number(x) + " "));
      if (x == 1) span.children.push_back(widgetSpan(mk<SizedBox>(14, 14, mk<ColoredBox>(Color::fromARGB32(0xFF1A73E8))),
                                                     PlaceholderAlignment::middle));
      span.children.push_back(TextSpan(" with a note that wraps"));
      row.children.push_back(mk<Padding>(EdgeInsets::symmetric(8, 6), Text::rich(span)));
    }
    rows.push_back(row);
  }
  auto table = mk<Table>(rows);
  table->columnWidths = {{0, TableColumnWidth::intrinsic()}, {3, TableColumnWidth::fraction(0.2)}};
  table->border = TableBorder::all(Color::fromARGB32(0x4D000000), 1);
  return mk<Align>(Alignment::topLeft(), table);
}

void tableFrame(benchmark::State& state) {
  double dpr = double(state.range(0));
  test::Tester t({1280, 720}, dpr);
  int n = 0;
  for (auto _ : state) {
    // A new key at the root: every element, render object and layer is made again.
    ++n;
    t.pumpView(keyed(valueKey(n), mk<KeyedSubtree>(valueKey(n), articleTable())));
  }
}
BENCHMARK(tableFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
