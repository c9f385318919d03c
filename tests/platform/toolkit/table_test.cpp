// Tables: column widths, cell alignment, baselines, borders and row decorations.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/table.h"
#include "platform/toolkit/widgets/text.h"
#include <QImage>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace tk;
using tk::test::Tester;
using W = TableColumnWidth;

namespace {

RenderTable* tableOf(Tester& t) { return dynamic_cast<RenderTable*>(t.renderBox(test::byType<Table>())); }

// columnLefts() holds one more entry than there are columns, the last being the right edge: {0,
// 100, 175, 400} gives {100, 75, 225}. Comparing i + 1 with the size, rather than i with size - 1,
// keeps an empty list from wrapping round.
std::vector<double> widthsOf(RenderTable* r) {
  std::vector<double> w;
  for (size_t i = 0; i + 1 < r->columnLefts().size(); ++i) w.push_back(r->columnLefts()[i + 1] - r->columnLefts()[i]);
  return w;
}

ViewPtr cell(double w, double h = 20) { return mk<SizedBox>(w, h); }

}  // namespace

// Fixed, fractional and intrinsic widths come first and flexible columns share what is left. A
// fixed 100 leaves 300 of 400, split 1 to 3 into 75 and 225. An intrinsic column with a share
// starts at 70 and also takes the 230 left beside a fixed 100, which makes 300. When the sum is
// too wide, an intrinsic column shrinks, but fixed ones do not: 300 + 300 stays 600.
TEST(Table, ColumnWidthsFollowTheirKinds) {
  const QString longText = "several words that make one wide line of text";
  struct Case {
    const char* name;
    std::vector<W> columns;
    std::vector<double> cellWidths;  // one row; -1: the long text
    std::vector<double> expected;    // within a width of 400
  } cases[] = {
      {"fixed and flex shares", {W::fixedWidth(100), W::flexible(1), W::flexible(3)}, {10, 10, 10}, {100, 75, 225}},
      {"intrinsic takes its widest cell, flex the rest", {W::intrinsic(), W::flexible()}, {70, 10}, {70, 330}},
      {"fraction of the maximum width", {W::fraction(0.25), W::flexible()}, {10, 10}, {100, 300}},
      {"intrinsic columns alone keep their widths", {W::intrinsic(), W::intrinsic()}, {70, 30}, {70, 30}},
      {"a flexible intrinsic column grows by its share", {W::intrinsic(1), W::fixedWidth(100)}, {70, 10}, {300, 100}},
      {"too wide: the intrinsic column gives way", {W::fixedWidth(100), W::intrinsic()}, {10, -1}, {100, 300}},
      {"too wide and rigid: fixed columns keep their widths", {W::fixedWidth(300), W::fixedWidth(300)}, {10, 10}, {300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({400, 300});
    Views cells;
    for (double w : c.cellWidths) cells.push_back(w < 0 ? ViewPtr(mk<Text>(longText)) : cell(w));
    auto table = mk<Table>(std::vector<TableRow>{TableRow{{}, cells}});
    // Widths are keyed by column index, so the order of the list in the case is the order of the
    // columns.
    for (size_t i = 0; i < c.columns.size(); ++i) table->columnWidths[int(i)] = c.columns[i];
    // Align loosens the constraints. Under tight ones the table would have to be 400 wide, and the
    // case of two intrinsic columns adding up to 100 could not be seen.
    t.pumpView(mk<Align>(Alignment::topLeft(), table));
    std::vector<double> got = widthsOf(tableOf(t));
    // Stops here if the counts differ, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6) << "column " << i;
    t.takeErrors();  // the rigid case overflows on purpose
  }
}

// A column is as wide as its widest cell over all rows: max(70, 40) = 70 and max(10, 55) = 55. The
// fixed column counts as 25 although its cells ask for 10. Two rows of 20 make the height of 40.
TEST(Table, IntrinsicWidthsAddUpTheColumns) {
  Tester t({400, 300});
  auto table = mk<Table>(std::vector<TableRow>{TableRow{{}, {cell(70), cell(10), cell(10)}}, TableRow{{}, {cell(40), cell(55), cell(10)}}});
  table->columnWidths = {{0, W::intrinsic()}, {1, W::intrinsic()}, {2, W::fixedWidth(25)}};
  t.pumpView(mk<Align>(Alignment::topLeft(), table));
  RenderTable* r = tableOf(t);
  EXPECT_DOUBLE_EQ(r->getMaxIntrinsicWidth(kInfinity), 70 + 55 + 25);
  EXPECT_DOUBLE_EQ(r->size.width, 150);
  EXPECT_DOUBLE_EQ(r->size.height, 40);
  EXPECT_DOUBLE_EQ(r->getMaxIntrinsicHeight(150), 40);
}

// The row is as high as its tallest cell, and the others are placed in that height: middle at (60
// - 20) / 2 = 20, bottom at 60 - 20 = 40. The last two alignments stretch their cells to the full
// 60.
TEST(Table, CellsSitInTheirRowByTheirAlignment) {
  Tester t({400, 300});
  using A = TableCellVerticalAlignment;
  // One tall cell makes the row 60 high; the others are 20 high.
  auto table = mk<Table>(std::vector<TableRow>{TableRow{{}, {
      cell(40, 60),
      TableCell(cell(40), A::top),
      TableCell(cell(40), A::middle),
      TableCell(cell(40), A::bottom),
      TableCell(cell(40, -1), A::fill),
      TableCell(mk<ConstrainedBox>(BoxConstraints{0, kInfinity, 20, kInfinity}), A::intrinsicHeight),
  }}});
  t.pumpView(mk<Align>(Alignment::topLeft(), table));
  RenderTable* r = tableOf(t);
  ASSERT_EQ(r->rows(), 1);
  ASSERT_EQ(r->columns(), 6);
  struct Expect {
    double top, height;
  } expected[] = {{0, 60}, {0, 20}, {20, 20}, {40, 20}, {0, 60}, {0, 60}};
  for (int col = 0; col < 6; ++col) {
    SCOPED_TRACE(col);
    // The column comes first and the row second.
    RenderBox* c = r->cell(col, 0);
    // The table is aligned to the top left of the window, so a global position is also the
    // position within the table.
    EXPECT_DOUBLE_EQ(c->localToGlobal({}).dy, expected[col].top);
    EXPECT_DOUBLE_EQ(c->size.height, expected[col].height);
  }
}

// Compares baselines in global coordinates, across the cells of the first row, the table as a
// whole and the text beside it.
TEST(Table, BaselineCellsShareTheRowsBaselineAndTheTableReportsIt) {
  Tester t({400, 300});
  TextStyle small, large;
  small.fontSize = 12;
  large.fontSize = 30;
  auto table = mk<Table>(std::vector<TableRow>{TableRow{{}, {mk<Text>("small", small), mk<Text>("Large", large)}},
                                               TableRow{{}, {mk<Text>("next", small), cell(10)}}});
  // The cells are plain texts without a TableCell around them, so the table's default decides
  // their alignment.
  table->defaultVerticalAlignment = TableCellVerticalAlignment::baseline;
  table->defaultColumnWidth = W::intrinsic();
  // The table sits on a row's baseline beside a text of its own.
  auto row = mk<Row>(Views{mk<Text>("beside", small), table});
  row->crossAxisAlignment = CrossAxisAlignment::baseline;
  t.pumpView(mk<Align>(Alignment::topLeft(), row));
  RenderTable* r = tableOf(t);
  // The global top of the box plus the distance down to its baseline. The distance is optional and
  // is read without a test, so pass only boxes that have a baseline.
  auto baselineOf = [](RenderBox* b) { return b->localToGlobal({}).dy + *b->getDistanceToBaseline(TextBaseline::alphabetic); };
  // The large text reaches furthest above its baseline, so it sets the baseline that the small one
  // is moved down to.
  double shared = baselineOf(r->cell(1, 0));
  EXPECT_NEAR(baselineOf(r->cell(0, 0)), shared, 0.01);
  EXPECT_GT(r->cell(0, 0)->localToGlobal({}).dy, r->cell(1, 0)->localToGlobal({}).dy);  // the small text moved down
  // The table has two rows but reports the baseline of the first, which is why the text beside it
  // lines up with that row.
  EXPECT_NEAR(baselineOf(r), shared, 0.01);
  EXPECT_NEAR(baselineOf(t.renderBox(test::byText("beside"))), shared, 0.01);
}

// Samples small areas of the rendered picture. The same logical rects serve both pixel ratios, and
// the threshold of 0.97 leaves room for a few pixels that differ.
TEST(Table, RowDecorationsAndBordersArePaintedOverTheRows) {
  const Color red = Color::fromARGB32(0xFFDD0000), blue = Color::fromARGB32(0xFF0000DD), green = Color::fromARGB32(0xFF00AA00);
  for (double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    Tester t({200, 120}, dpr);
    BoxDecoration first, second;
    first.color = blue;
    second.color = green;
    // The second row has one cell of three: the others are empty.
    auto table = mk<Table>(std::vector<TableRow>{TableRow{first, {cell(50, 30), cell(50, 30), cell(50, 30)}}, TableRow{second, {cell(50, 30)}}});
    table->defaultColumnWidth = W::fixedWidth(50);
    table->border = TableBorder::all(red, 2);
    t.pumpView(mk<Align>(Alignment::topLeft(), table));
    RenderTable* r = tableOf(t);
    ASSERT_EQ(r->rows(), 2);
    // The longest row sets the number of columns; the second row has a single cell and still spans
    // three.
    ASSERT_EQ(r->columns(), 3);
    QImage img = t.renderToImage();
    // The ratio is part of the file name, so the second pass does not overwrite the first one's
    // picture.
    img.save(QString::fromStdString(::testing::TempDir()) + QString("table_border_dpr%1.png").arg(dpr));
    // The first cell covers 0 to 50 by 0 to 30. The sample keeps 5 pixels away from its edges,
    // clear of the border lines.
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(5, 5, 40, 20), blue), 0.97);
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(105, 35, 40, 20), green), 0.97);  // an empty cell's row is decorated too
    // The line is 2 wide and centred on the boundary at y = 30, so it covers 29 to 31 and the
    // sample lies wholly inside it. The line between the columns does the same around x = 50.
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(5, 29.5, 40, 1), red), 0.97);   // between the rows
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(49.5, 5, 1, 20), red), 0.97);  // between the columns
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(0, 5, 1.5, 50), red), 0.97);   // the left side, inside
    // Three columns of 50 end at x = 150. Just beyond that the picture must be white, so neither
    // the outer border nor a row's colour may spill past the table.
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(151, 5, 40, 50), colors::white), 0.97);
  }
}
