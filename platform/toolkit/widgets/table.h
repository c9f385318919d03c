#pragma once
// A grid of boxes in rows and columns: column widths, borders, row decorations and cell alignment.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

class Canvas;
class HitTestResult;
class PaintingContext;

// How wide a column is: fixed, a share of the space left (flex), as wide as its widest cell
// (intrinsic, optionally flexible too), or a fraction of the table's maximum width.
struct TableColumnWidth {
  enum class Kind { fixed, flex, intrinsic, fraction };
  Kind kind = Kind::flex;
  double value = 1;           // fixed: the width; flex: the share; fraction: the fraction
  std::optional<double> flex;  // intrinsic: also takes a share of the space left
  static TableColumnWidth fixedWidth(double w) { return {Kind::fixed, w, {}}; }
  static TableColumnWidth flexible(double share = 1) { return {Kind::flex, share, {}}; }
  static TableColumnWidth intrinsic(std::optional<double> share = {}) { return {Kind::intrinsic, 0, share}; }
  static TableColumnWidth fraction(double f) { return {Kind::fraction, f, {}}; }
  bool operator==(const TableColumnWidth&) const = default;
  // The column's narrowest and preferred widths over its cells, and its share, if any.
  double minIntrinsicWidth(const std::vector<RenderBox*>& cells, double containerWidth) const;
  double maxIntrinsicWidth(const std::vector<RenderBox*>& cells, double containerWidth) const;
  std::optional<double> flexShare() const;
};

// The lines of a table: the outer sides, lines between rows and between columns, and rounded
// outer corners (the outer sides should then be equal). Lines are painted over the cells.
struct TableBorder {
  BorderSide top = BorderSide::none(), right = BorderSide::none(), bottom = BorderSide::none(),
             left = BorderSide::none(), horizontalInside = BorderSide::none(), verticalInside = BorderSide::none();
  BorderRadius borderRadius;
  bool operator==(const TableBorder&) const = default;
  static TableBorder all(Color color = colors::black, double width = 1, BorderRadius radius = {});
  static TableBorder symmetric(BorderSide inside, BorderSide outside = BorderSide::none());
  // Paints over `rect`; `rows` and `columns` are the inner boundaries from its top and left.
  void paint(Canvas& c, const Rect& rect, const std::vector<double>& rows, const std::vector<double>& columns) const;
};

// Where a cell sits in its row: at the top, middle or bottom, on the row's shared baseline,
// stretched to the row (fill: takes no part in the row's height; intrinsicHeight: does).
enum class TableCellVerticalAlignment { top, middle, bottom, baseline, fill, intrinsicHeight };

// A cell's own vertical alignment, handed to the table by TableCell.
struct TableCellConfig : ParentDataConfig {
  std::optional<TableCellVerticalAlignment> verticalAlignment;
};

// Lays its children out row by row in `columns` columns: column widths first (each column's kind,
// then flexible columns share what is left, then columns shrink towards their narrowest to fit),
// then each row as tall as its tallest cell. Paints row decorations, the cells, then the border.
// The element owns the cells.
class RenderTable : public RenderContainerBox {
 public:
  int columns() const { return columns_; }
  int rows() const { return columns_ == 0 ? 0 : int(children_.size()) / columns_; }
  // Each setter marks layout (widths, alignment, baseline, columns) or paint (border,
  // decorations) when the value changed.
  void setColumns(int n);
  void setColumnWidths(std::map<int, TableColumnWidth> w);
  void setDefaultColumnWidth(TableColumnWidth w);
  void setBorder(std::optional<TableBorder> b);
  void setRowDecorations(std::vector<std::optional<BoxDecoration>> d);
  void setDefaultVerticalAlignment(TableCellVerticalAlignment a);
  void setTextBaseline(TextBaseline b);
  const std::optional<TableBorder>& border() const { return border_; }

  RenderBox* cell(int column, int row) const { return children_[size_t(row * columns_ + column)]; }
  // The column widths for `c`, as the layout would choose them.
  std::vector<double> computeColumnWidths(const BoxConstraints& c);
  // After layout: the left edge of every column and the top of every row, plus the far edges.
  const std::vector<double>& columnLefts() const { return columnLefts_; }
  const std::vector<double>& rowTops() const { return rowTops_; }
  Rect cellRect(int column, int row) const;

  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset position) override { return defaultHitTestChildren(r, position); }

 private:
  const TableColumnWidth& widthOf(int column) const;
  std::vector<RenderBox*> columnCells(int column) const;
  TableCellVerticalAlignment alignmentOf(const RenderBox* cell) const;
  double heightFor(double width);
  int columns_ = 0;
  std::map<int, TableColumnWidth> columnWidths_;
  TableColumnWidth defaultColumnWidth_ = TableColumnWidth::flexible();
  std::optional<TableBorder> border_;
  std::vector<std::optional<BoxDecoration>> rowDecorations_;
  TableCellVerticalAlignment defaultAlignment_ = TableCellVerticalAlignment::top;
  TextBaseline baseline_ = TextBaseline::alphabetic;
  std::vector<double> columnLefts_, rowTops_;
  std::optional<double> baselineDistance_;
};

// One row of a table: its cells and what is painted behind them.
struct TableRow {
  std::optional<BoxDecoration> decoration;
  Views children;
};

// A table of rows (RenderTable). Rows shorter than the longest are filled with empty cells.
class Table : public RenderObjectView {
 public:
  explicit Table(std::vector<TableRow> rows) : rows(std::move(rows)) {}
  std::vector<TableRow> rows;
  std::map<int, TableColumnWidth> columnWidths;
  TableColumnWidth defaultColumnWidth = TableColumnWidth::flexible();
  std::optional<TableBorder> border;
  TableCellVerticalAlignment defaultVerticalAlignment = TableCellVerticalAlignment::top;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  Views childViews() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;

 private:
  int columnCount() const;
};

// Gives one cell of a table its own vertical alignment.
std::shared_ptr<ParentDataView> TableCell(ViewPtr child, TableCellVerticalAlignment verticalAlignment);

}  // namespace tk
