// The code field's highlights under the text: the selection's rows.
#include "platform/toolkit/painting/canvas.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include <algorithm>

namespace scrivane {
namespace {

// Width of the mark that shows a selected line break on a line without selected characters.
constexpr double kLineBreakMark = 8;

}  // namespace

std::vector<tk::Rect> CodeFieldRenderer::selectionRows(const CodeParagraph& p, const std::vector<tk::TextBox>& boxes) const {
  std::vector<tk::Rect> out;
  if (boxes.empty()) return out;
  std::vector<std::pair<double, double>> rows;  // (top, bottom)
  if (lineWrap_) {
    for (const tk::LineMetrics& m : p->computeLineMetrics()) rows.push_back({m.baseline - m.ascent, m.baseline + m.descent});
  }
  if (rows.empty()) rows.push_back({0, lineHeight_});
  std::vector<int> order;
  std::vector<std::optional<tk::Rect>> merged(rows.size());
  for (const tk::TextBox& b : boxes) {
    double mid = (b.rect.top + b.rect.bottom) / 2;
    size_t r = rows.size() - 1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].second > mid) {
        r = i;
        break;
      }
    if (!merged[r]) {
      merged[r] = tk::Rect{b.rect.left, rows[r].first, b.rect.right, rows[r].second};
      order.push_back(int(r));
    } else {
      merged[r]->left = std::min(merged[r]->left, b.rect.left);
      merged[r]->right = std::max(merged[r]->right, b.rect.right);
    }
  }
  for (int r : order) out.push_back(*merged[size_t(r)]);
  return out;
}

void CodeFieldRenderer::drawSelection(tk::Canvas& canvas, tk::Offset offset, int64_t first, int64_t last) {
  tk::TextSelection s = controller_.selection();
  if (s.isCollapsed()) return;
  int startLine = controller_.getLineAtOffset(s.start()), endLine = controller_.getLineAtOffset(s.end());
  if (endLine < first || startLine > last) return;
  tk::Paint paint = tk::Paint::fill(selectionStyle_->selectionColor);
  for (int64_t line : paintLines_) {
    if (line < startLine || line > endLine) continue;
    QString text = lineText(line);
    int lineStart = controller_.getLineStartOffset(int(line));
    TextOffsets o(text);
    int from = std::clamp(o.toUtf16Offset(s.start() - lineStart), 0, int(text.size()));
    int to = line == endLine ? std::clamp(o.toUtf16Offset(s.end() - lineStart), 0, int(text.size())) : int(text.size());
    if (line == startLine && s.start() - lineStart > o.length()) from = int(text.size());
    tk::Offset origin{screenX(offset, 0), screenY(offset, lineTop(line))};
    CodeParagraph p = paragraphFor(line);
    if (from < to) {
      for (const tk::Rect& r : selectionRows(p, p->getBoxesForRange(from, to)))
        canvas.drawRect(tk::Rect{r.left + origin.dx, r.top + origin.dy, r.right + origin.dx, r.bottom + origin.dy}, paint);
    } else if (line != endLine) {
      // A selected line break: a short mark at the selection's anchor on this line.
      std::optional<tk::TextBox> box = boxBefore(line, text, from);
      double x = box ? box->rect.right : 0;
      double top = box ? rowTopForBox(*box) : 0;
      canvas.drawRect(tk::Rect::fromLTWH(origin.dx + x, origin.dy + top, kLineBreakMark, lineHeight_), paint);
    }
  }
}

}  // namespace scrivane
