#pragma once
// Where each document line of the editor sits vertically: rows per line in a prefix-sum tree.
#include <cstdint>
#include <vector>

namespace scrivane {

// Lines hidden by a fold: lines start .. end - 1.
struct HiddenRange {
  int64_t end = 0;
  int64_t start = 0;
};

// Keeps the number of visual rows of every document line (a wrapped line takes several, a folded
// one none) so that the top of a line and the line at a height are found in O(log n). While no
// line is measured or hidden it keeps no per-line arrays at all (uniform mode): every line counts
// `estimate` rows and every query is arithmetic. The render object of the code field owns it.
class ViewLineLayout {
 public:
  ViewLineLayout(double lineHeight, int64_t lineCount) : lineHeight(lineHeight) { reset(lineCount); }

  double lineHeight;      // row height in pixels
  int64_t lineCount = 0;  // document lines
  double estimate = 1.0;  // rows of a line that is not measured

  // Forgets every measurement and hidden line; keeps the estimate and the row height.
  void reset(int64_t n);
  // Measured rows of a line; true when they changed.
  bool setRows(int64_t line, double rows);
  // Hides the lines of each range (nothing else stays hidden).
  void setHiddenRanges(const std::vector<HiddenRange>& ranges);
  // Lines start .. start + removed - 1 become `inserted` unmeasured, visible lines.
  void splice(int64_t start, int64_t removed, int64_t inserted);
  // Rows counted for unmeasured lines; ignored when not positive or unchanged.
  void setEstimate(double rows);
  // Drops every measurement; hidden lines stay hidden.
  void invalidateAll();

  double lineTop(int64_t line);
  double totalHeight() { return lineTop(lineCount); }
  int64_t lineAt(double y);
  // The line itself, or the first visible line after it when it is hidden.
  int64_t nextVisible(int64_t line);

  bool uniform() const { return uniform_; }
  bool isHidden(int64_t line) const;
  bool isMeasured(int64_t line) const;
  // Rows of a line: the estimate in uniform mode, 0 when hidden.
  double rowsOf(int64_t line) const;
  // Rows the line takes once shown: as rowsOf, but a hidden line keeps its own.
  double shownRowsOf(int64_t line) const;
  int64_t hiddenCount() const { return hiddenCount_; }
  int64_t measuredCount() const { return measuredCount_; }

 private:
  static constexpr uint8_t kHidden = 1, kMeasured = 2;
  void materialize();
  void ensureTree();
  double prefix(int64_t k);
  int64_t lineAtRow(double row);

  bool uniform_ = true;
  std::vector<double> rows_;
  std::vector<uint8_t> flags_;
  std::vector<double> tree_{0.0};
  bool treeDirty_ = false;
  int64_t hiddenCount_ = 0, measuredCount_ = 0;
};

}  // namespace scrivane
