/*
 * Arranges a flat, row-by-row list of cells into a grid and paints it. Table pads short rows to
 * equal length, and RenderTable finds a cell by arithmetic on that list. Layout settles the column
 * widths first, since a cell's height depends on its width, then works down the rows. It leaves
 * columnLefts_, rowTops_ and baselineDistance_ for paint, cellRect and the baseline query, which
 * need a finished layout. Dry layout and the intrinsic heights share the width calculation but
 * take row heights from the cells' intrinsic heights.
 */
#include "platform/toolkit/widgets/table.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

namespace {
// Repeated subtraction of floating-point widths can leave a tiny remainder; the shrinking loops
// treat anything up to this as done.
constexpr double kTolerance = 1e-10;
}

// Gives the floor that shrinking stops at. A flex column may go down to 0, while fixed and
// fraction columns return the same value here as from maxIntrinsicWidth, so they have no room to
// give. A fraction of an unbounded container counts as 0, which keeps infinity out of the sums.
double TableColumnWidth::minIntrinsicWidth(const std::vector<RenderBox*>& cells, double containerWidth) const {
  switch (kind) {
    case Kind::fixed: return value;
    case Kind::flex: return 0;
    case Kind::fraction: return std::isfinite(containerWidth) ? value * containerWidth : 0;
    case Kind::intrinsic: {
      double w = 0;
      for (auto* c : cells) w = std::max(w, c->getMinIntrinsicWidth(kInfinity));
      return w;
    }
  }
  return 0;
}

double TableColumnWidth::maxIntrinsicWidth(const std::vector<RenderBox*>& cells, double containerWidth) const {
  if (kind != Kind::intrinsic) return minIntrinsicWidth(cells, containerWidth);
  double w = 0;
  for (auto* c : cells) w = std::max(w, c->getMaxIntrinsicWidth(kInfinity));
  return w;
}

// An intrinsic column takes part in sharing only if its optional flex is set; nullopt keeps a
// column out of it.
std::optional<double> TableColumnWidth::flexShare() const {
  if (kind == Kind::flex) return value;
  if (kind == Kind::intrinsic) return flex;
  return std::nullopt;
}

TableBorder TableBorder::all(Color color, double width, BorderRadius radius) {
  BorderSide s{color, width, -1, BorderStyle::solid};
  return {s, s, s, s, s, s, radius};
}

TableBorder TableBorder::symmetric(BorderSide inside, BorderSide outside) {
  return {outside, outside, outside, outside, inside, inside, {}};
}

void TableBorder::paint(Canvas& c, const Rect& rect, const std::vector<double>& rows, const std::vector<double>& columns) const {
  // Lines inside: centred on the boundaries between rows and between columns.
  auto line = [&c](const BorderSide& s, Offset a, Offset b) {
    if (s.style == BorderStyle::none) return;
    Paint p;
    p.color = s.color;
    p.style = PaintingStyle::stroke;
    p.strokeWidth = s.width;
    c.drawLine(a, b, p);
  };
  for (double y : rows) line(horizontalInside, {rect.left, rect.top + y}, {rect.right, rect.top + y});
  for (double x : columns) line(verticalInside, {rect.left + x, rect.top}, {rect.left + x, rect.bottom});
  // Outer sides: inside the rectangle; with rounded corners one stroke of the top side.
  if (!borderRadius.isZero()) {
    if (top.style == BorderStyle::none) return;
    Paint p;
    p.color = top.color;
    p.style = PaintingStyle::stroke;
    p.strokeWidth = top.width;
    // Half the stroke width moves the path inwards so that the stroke's outer edge meets the
    // rectangle: with width 4 on 0 to 100, the path runs from 2 to 98.
    double h = top.width / 2;
    c.drawRRect(RRect{Rect(rect.left + h, rect.top + h, rect.right - h, rect.bottom - h), borderRadius}, p);
    return;
  }
  auto fill = [&c](const BorderSide& s, const Rect& r) {
    if (s.style == BorderStyle::none || s.width <= 0) return;
    Paint p;
    p.color = s.color;
    c.drawRect(r, p);
  };
  fill(top, Rect(rect.left, rect.top, rect.right, rect.top + top.width));
  fill(bottom, Rect(rect.left, rect.bottom - bottom.width, rect.right, rect.bottom));
  fill(left, Rect(rect.left, rect.top, rect.left + left.width, rect.bottom));
  fill(right, Rect(rect.right - right.width, rect.top, rect.right, rect.bottom));
}

void RenderTable::setColumns(int n) {
  if (n == columns_) return;
  columns_ = n;
  markNeedsLayout();
}

void RenderTable::setColumnWidths(std::map<int, TableColumnWidth> w) {
  if (w == columnWidths_) return;
  columnWidths_ = std::move(w);
  markNeedsLayout();
}

void RenderTable::setDefaultColumnWidth(TableColumnWidth w) {
  if (w == defaultColumnWidth_) return;
  defaultColumnWidth_ = w;
  markNeedsLayout();
}

void RenderTable::setBorder(std::optional<TableBorder> b) {
  if (b == border_) return;
  border_ = std::move(b);
  markNeedsPaint();
}

void RenderTable::setRowDecorations(std::vector<std::optional<BoxDecoration>> d) {
  if (d == rowDecorations_) return;
  rowDecorations_ = std::move(d);
  markNeedsPaint();
}

void RenderTable::setDefaultVerticalAlignment(TableCellVerticalAlignment a) {
  if (a == defaultAlignment_) return;
  defaultAlignment_ = a;
  markNeedsLayout();
}

void RenderTable::setTextBaseline(TextBaseline b) {
  if (b == baseline_) return;
  baseline_ = b;
  markNeedsLayout();
}

const TableColumnWidth& RenderTable::widthOf(int column) const {
  auto it = columnWidths_.find(column);
  return it == columnWidths_.end() ? defaultColumnWidth_ : it->second;
}

std::vector<RenderBox*> RenderTable::columnCells(int column) const {
  std::vector<RenderBox*> out;
  for (int y = 0; y < rows(); ++y) out.push_back(cell(column, y));
  return out;
}

TableCellVerticalAlignment RenderTable::alignmentOf(const RenderBox* c) const {
  auto* cfg = dynamic_cast<const TableCellConfig*>(c->parentConfig.get());
  return cfg && cfg->verticalAlignment ? *cfg->verticalAlignment : defaultAlignment_;
}

// Starts each column at its preferred width, grows columns towards the target if there is space
// left, then shrinks them if they pass the maximum. The result can still exceed the maximum when
// the narrowest widths do not fit.
std::vector<double> RenderTable::computeColumnWidths(const BoxConstraints& c) {
  int n = columns_;
  std::vector<double> widths(size_t(n), 0.0), minWidths(size_t(n), 0.0);
  std::vector<std::optional<double>> flexes(static_cast<size_t>(n));
  double tableWidth = 0, unflexedWidth = 0, totalFlex = 0;
  // Each column at its preferred width, with its narrowest width and its share.
  for (int x = 0; x < n; ++x) {
    const TableColumnWidth& w = widthOf(x);
    auto cells = columnCells(x);
    double pref = w.maxIntrinsicWidth(cells, c.maxWidth);
    widths[size_t(x)] = pref;
    tableWidth += pref;
    minWidths[size_t(x)] = w.minIntrinsicWidth(cells, c.maxWidth);
    // A share of 0 counts as unflexed, so the shares stored here are positive.
    if (auto f = w.flexShare(); f && *f > 0) {
      flexes[size_t(x)] = *f;
      totalFlex += *f;
    } else {
      unflexedWidth += pref;
    }
  }
  if (totalFlex > 0) {
    // Flexible columns grow to share what the others leave of the target width.
    double target = std::isfinite(c.maxWidth) ? c.maxWidth : c.minWidth;
    if (tableWidth < target) {
      // Only unflexed columns are taken off, so a flexible intrinsic column's content width counts
      // inside its share. With a target of 300, a fixed 100, an intrinsic 80 with share 1 and a
      // flex with share 3, the remaining 200 is split as 50 and 150. The intrinsic column keeps
      // its 80, the table reaches 330, and a maximum of 300 leaves 30 for the shrinking below.
      double remaining = target - unflexedWidth;
      for (int x = 0; x < n; ++x) {
        if (!flexes[size_t(x)]) continue;
        double flexed = remaining * *flexes[size_t(x)] / totalFlex;
        if (widths[size_t(x)] < flexed) {
          tableWidth += flexed - widths[size_t(x)];
          widths[size_t(x)] = flexed;
        }
      }
    }
  } else if (tableWidth < c.minWidth && n > 0) {
    // With no flexible column the shortfall is split equally: columns of 100 and 50 under a
    // minimum of 200 become 125 and 75.
    double delta = (c.minWidth - tableWidth) / n;
    for (auto& w : widths) w += delta;
    tableWidth = c.minWidth;
  }
  if (tableWidth > c.maxWidth) {
    // Too wide: flexible columns give way first by their shares, down to their narrowest, then all
    // columns give equal amounts down to their narrowest.
    double deficit = tableWidth - c.maxWidth;
    int available = n;
    while (deficit > kTolerance && totalFlex > kTolerance) {
      double nextTotal = 0;
      for (int x = 0; x < n; ++x) {
        if (!flexes[size_t(x)]) continue;
        // The deficit falls during the pass while totalFlex stays fixed, so one pass can leave a
        // rest. Two columns of share 1 with ample room and a deficit of 40 give 20 and then 10,
        // and later passes work off the remaining 10.
        double nw = widths[size_t(x)] - deficit * *flexes[size_t(x)] / totalFlex;
        if (nw <= minWidths[size_t(x)]) {
          deficit -= widths[size_t(x)] - minWidths[size_t(x)];
          widths[size_t(x)] = minWidths[size_t(x)];
          flexes[size_t(x)].reset();
          --available;
        } else {
          deficit -= widths[size_t(x)] - nw;
          widths[size_t(x)] = nw;
          nextTotal += *flexes[size_t(x)];
        }
      }
      totalFlex = nextTotal;
    }
    while (deficit > kTolerance && available > 0) {
      // delta is fixed for the pass, so a column with less room leaves a rest to the others. With
      // a deficit of 30 and rooms of 5, 50 and 50, the first gives 5 and the others 10 each; the
      // last 5 is split as 2.5 each in the next pass.
      double delta = deficit / available;
      int nextAvailable = 0;
      for (int x = 0; x < n; ++x) {
        double room = widths[size_t(x)] - minWidths[size_t(x)];
        if (room <= 0) continue;
        if (room <= delta) {
          deficit -= room;
          widths[size_t(x)] = minWidths[size_t(x)];
        } else {
          deficit -= delta;
          widths[size_t(x)] -= delta;
          ++nextAvailable;
        }
      }
      available = nextAvailable;
    }
  }
  return widths;
}

void RenderTable::performLayout() {
  const BoxConstraints& c = constraints();
  int nRows = rows();
  // Cleared before the early return so that an empty table keeps no edges or baseline from an
  // earlier layout.
  columnLefts_.clear();
  rowTops_.clear();
  baselineDistance_.reset();
  if (nRows == 0 || columns_ == 0) {
    size = c.constrain(Size(0, 0));
    return;
  }
  std::vector<double> widths = computeColumnWidths(c);
  double x = 0;
  for (double w : widths) {
    columnLefts_.push_back(x);
    x += w;
  }
  // The far edge makes one entry more than there are columns: widths 100 and 50 give 0, 100, 150.
  // cellRect and paint rely on it.
  columnLefts_.push_back(x);
  double top = 0;
  std::vector<std::optional<double>> baselines(static_cast<size_t>(columns_));
  for (int y = 0; y < nRows; ++y) {
    rowTops_.push_back(top);
    double rowHeight = 0, beforeBaseline = 0, afterBaseline = 0;
    bool haveBaseline = false;
    // First pass: the cells that decide the row's height.
    for (int col = 0; col < columns_; ++col) {
      RenderBox* ch = cell(col, y);
      // The vector is shared by all rows, so a baseline left from the row above must be dropped.
      baselines[size_t(col)].reset();
      BoxConstraints tight = BoxConstraints::tightFor(widths[size_t(col)], -1);
      switch (alignmentOf(ch)) {
        case TableCellVerticalAlignment::baseline: {
          ch->layout(tight, true);
          if (auto b = ch->getDistanceToBaseline(baseline_, true)) {
            // The parts above and below the baseline are maximised separately, so the row can be
            // taller than each of its cells. Heights 24 and 30 with baselines at 12 and 20 give 20
            // + 12 = 32, and the cells then sit 8 and 0 below the row's top.
            beforeBaseline = std::max(beforeBaseline, *b);
            afterBaseline = std::max(afterBaseline, ch->size.height - *b);
            baselines[size_t(col)] = b;
            haveBaseline = true;
          } else {
            rowHeight = std::max(rowHeight, ch->size.height);  // no baseline: sits at the top
          }
          break;
        }
        case TableCellVerticalAlignment::top:
        case TableCellVerticalAlignment::middle:
        case TableCellVerticalAlignment::bottom:
          ch->layout(tight, true);
          rowHeight = std::max(rowHeight, ch->size.height);
          break;
        case TableCellVerticalAlignment::intrinsicHeight:
          // Only measured here; the cell is laid out in the second pass, when the row's height is
          // known.
          rowHeight = std::max(rowHeight, ch->getMaxIntrinsicHeight(widths[size_t(col)]));
          break;
        case TableCellVerticalAlignment::fill: break;
      }
    }
    if (haveBaseline) {
      // The first row starts at 0, so its baseline is also the table's; later rows do not change
      // it.
      if (y == 0) baselineDistance_ = beforeBaseline;
      rowHeight = std::max(rowHeight, beforeBaseline + afterBaseline);
    }
    // Second pass: place the cells in the row's height.
    for (int col = 0; col < columns_; ++col) {
      RenderBox* ch = cell(col, y);
      double left = columnLefts_[size_t(col)];
      switch (alignmentOf(ch)) {
        case TableCellVerticalAlignment::baseline:
          setChildOffset(ch, {left, top + (baselines[size_t(col)] ? beforeBaseline - *baselines[size_t(col)] : 0)});
          break;
        case TableCellVerticalAlignment::top: setChildOffset(ch, {left, top}); break;
        case TableCellVerticalAlignment::middle: setChildOffset(ch, {left, top + (rowHeight - ch->size.height) / 2}); break;
        case TableCellVerticalAlignment::bottom: setChildOffset(ch, {left, top + rowHeight - ch->size.height}); break;
        case TableCellVerticalAlignment::fill:
        case TableCellVerticalAlignment::intrinsicHeight:
          ch->layout(BoxConstraints::tightFor(widths[size_t(col)], rowHeight), true);
          setChildOffset(ch, {left, top});
          break;
      }
    }
    top += rowHeight;
  }
  rowTops_.push_back(top);
  size = c.constrain(Size(x, top));
}

// Takes each row as tall as the largest intrinsic height among its cells at the chosen column
// widths, and lays nothing out. A finite width is passed as a tight constraint, so the columns
// grow or shrink towards it.
double RenderTable::heightFor(double width) {
  if (rows() == 0 || columns_ == 0) return 0;
  std::vector<double> widths = computeColumnWidths(std::isfinite(width) ? BoxConstraints::tightFor(width) : BoxConstraints{});
  double h = 0;
  for (int y = 0; y < rows(); ++y) {
    double rowHeight = 0;
    for (int col = 0; col < columns_; ++col) rowHeight = std::max(rowHeight, cell(col, y)->getMaxIntrinsicHeight(widths[size_t(col)]));
    h += rowHeight;
  }
  return h;
}

Size RenderTable::computeDryLayout(const BoxConstraints& c) {
  if (rows() == 0 || columns_ == 0) return c.constrain(Size(0, 0));
  std::vector<double> widths = computeColumnWidths(c);
  double w = 0;
  for (double v : widths) w += v;
  return c.constrain(Size(w, heightFor(w)));
}

double RenderTable::computeMinIntrinsicWidth(double) {
  double w = 0;
  for (int x = 0; x < columns_; ++x) w += widthOf(x).minIntrinsicWidth(columnCells(x), kInfinity);
  return w;
}

double RenderTable::computeMaxIntrinsicWidth(double) {
  double w = 0;
  for (int x = 0; x < columns_; ++x) w += widthOf(x).maxIntrinsicWidth(columnCells(x), kInfinity);
  return w;
}

double RenderTable::computeMinIntrinsicHeight(double width) { return heightFor(width); }
double RenderTable::computeMaxIntrinsicHeight(double width) { return heightFor(width); }

std::optional<double> RenderTable::computeDistanceToActualBaseline(TextBaseline) { return baselineDistance_; }

Rect RenderTable::cellRect(int column, int row) const {
  return Rect(columnLefts_[size_t(column)], rowTops_[size_t(row)], columnLefts_[size_t(column) + 1], rowTops_[size_t(row) + 1]);
}

void RenderTable::paint(PaintingContext& ctx, Offset offset) {
  Rect all = Rect::fromOffsetSize(offset, size);
  // An empty table has no edges stored, so it must return before the iterator arithmetic below;
  // its border is still painted around the whole size.
  if (rows() == 0 || columns_ == 0) {
    if (border_) border_->paint(ctx.canvas(), all, {}, {});
    return;
  }
  for (int y = 0; y < rows() && y < int(rowDecorations_.size()); ++y)
    if (rowDecorations_[size_t(y)])
      paintDecoration(ctx.canvas(), *rowDecorations_[size_t(y)],
                      Rect(offset.dx, offset.dy + rowTops_[size_t(y)], offset.dx + size.width, offset.dy + rowTops_[size_t(y) + 1]));
  defaultPaint(ctx, offset);
  if (!border_) return;
  // The first and last edges belong to the outer sides. Edges 0, 100, 150 leave only 100, and a
  // single column leaves no inner line.
  std::vector<double> rowLines(rowTops_.begin() + 1, rowTops_.end() - 1);
  std::vector<double> columnLines(columnLefts_.begin() + 1, columnLefts_.end() - 1);
  border_->paint(ctx.canvas(), all, rowLines, columnLines);
}

int Table::columnCount() const {
  size_t n = 0;
  for (const auto& r : rows) n = std::max(n, r.children.size());
  return int(n);
}

// The padding keeps each cell at row * columns + column. With rows of 3, 1 and 3 cells, an
// unpadded list would put the third row's first cell at index 4 instead of 6. A null child is
// replaced too, so it still holds its place.
Views Table::childViews() const {
  int n = columnCount();
  Views out;
  out.reserve(rows.size() * size_t(n));
  for (const auto& r : rows) {
    for (const auto& c : r.children) out.push_back(c ? c : SizedBox::shrink());
    for (size_t k = r.children.size(); k < size_t(n); ++k) out.push_back(SizedBox::shrink());
  }
  return out;
}

std::unique_ptr<RenderObject> Table::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderTable>();
  updateRenderObject(ctx, *r);
  return r;
}

void Table::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderTable&>(ro);
  r.setColumns(columnCount());
  r.setColumnWidths(columnWidths);
  r.setDefaultColumnWidth(defaultColumnWidth);
  r.setBorder(border);
  std::vector<std::optional<BoxDecoration>> decorations;
  // Undecorated rows get an empty entry as well, because paint matches decorations to rows by
  // index.
  for (const auto& row : rows) decorations.push_back(row.decoration);
  r.setRowDecorations(std::move(decorations));
  r.setDefaultVerticalAlignment(defaultVerticalAlignment);
  r.setTextBaseline(textBaseline);
}

// The alignment travels as a config on the cell, where alignmentOf finds it and prefers it to the
// table's default.
std::shared_ptr<ParentDataView> TableCell(ViewPtr child, TableCellVerticalAlignment verticalAlignment) {
  auto c = std::make_shared<TableCellConfig>();
  c->verticalAlignment = verticalAlignment;
  return mk<ParentDataView>(c, std::move(child));
}

}  // namespace tk
