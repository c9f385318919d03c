// The code field's highlights around the text: search matches, the flash of a line scrolled
// to, the selection's rows with its handles, and the box around the bracket pair at the caret.
#include "hostlink/editor.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include <algorithm>

namespace scrivane {
namespace {

// Width of the mark that shows a selected line break on a line without selected characters.
constexpr double kLineBreakMark = 8;
constexpr uint32_t kCurrentMatch = 0xFF01A2FF, kOtherMatch = 0xA348D7FF;
constexpr uint32_t kFlashFallback = 0xFFFFEB3B;
// The line flash fades from this opacity to none.
constexpr double kFlashStart = 0.55;
constexpr int kBracketPauseMs = 500;

// True for either side of a pair. The null QChar that a failed character lookup returns is not in
// the set, so callers need no separate check for it.
bool isBracket(QChar c) { return QStringView(u"{}[]()").contains(c); }
bool isOpening(QChar c) { return QStringView(u"{[(").contains(c); }

// Walks a line's text from a known (characters, UTF-16 units) point to later character offsets.
struct Utf16Walker {
  // The walker holds a reference, so the string must outlive it. Both counters only move forward,
  // so targets have to come in non-decreasing order, and a smaller target returns the current unit
  // unchanged.
  const QString& text;
  int64_t scalar = 0;
  int unit = 0;
  int to(int64_t target) {
    while (scalar < target && unit < text.size()) {
      // A well-formed surrogate pair counts as one character and two units; a lone surrogate
      // counts as one of each. For a text of a letter, a pair and a letter, to(1) gives 1 and
      // to(2) gives 3.
      unit += text[unit].isHighSurrogate() && unit + 1 < text.size() && text[unit + 1].isLowSurrogate() ? 2 : 1;
      ++scalar;
    }
    return unit;
  }
};

}  // namespace

// The binary search relies on paintLines_ being in ascending order, which is how collectPaintLines
// gathers lines. Lines between two painted ones can be missing when they are folded, so a
// first-to-last range test would not be enough.
bool CodeFieldRenderer::isPainted(int64_t line) const {
  return std::binary_search(paintLines_.begin(), paintLines_.end(), line);
}

// Merges the boxes of a range into one rectangle for each visual row. Boxes can differ in height
// and leave gaps between runs, so each result takes its left and right from the boxes but its top
// and bottom from the row.
std::vector<tk::Rect> CodeFieldRenderer::selectionRows(const CodeParagraph& p, const std::vector<tk::TextBox>& boxes) const {
  std::vector<tk::Rect> out;
  if (boxes.empty()) return out;
  std::vector<std::pair<double, double>> rows;  // (top, bottom)
  if (lineWrap_) {
    for (const tk::LineMetrics& m : p->computeLineMetrics()) rows.push_back({m.baseline - m.ascent, m.baseline + m.descent});
  }
  // Without wrapping, or when no metrics come back, the paragraph counts as a single row of
  // lineHeight_. This also keeps rows.size() - 1 below from wrapping around.
  if (rows.empty()) rows.push_back({0, lineHeight_});
  std::vector<int> order;
  std::vector<std::optional<tk::Rect>> merged(rows.size());
  for (const tk::TextBox& b : boxes) {
    double mid = (b.rect.top + b.rect.bottom) / 2;
    // A box belongs to the first row whose bottom lies below the box's middle. With rows 0–20 and
    // 20–40, a box from 22 to 36 has its middle at 29 and goes to the second. The last row is the
    // default for a box whose middle is below them all.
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
  // Rows come out in the order their first box appeared, and rows without a box are left out.
  for (int r : order) out.push_back(*merged[size_t(r)]);
  return out;
}

// Paints UTF-16 units from..to of a line, where origin is the screen position of the line's text
// start. The range is relative to the whole line text, even when only a slice of it is laid out.
void CodeFieldRenderer::fillRange(tk::Canvas& canvas, tk::Offset origin, int64_t line, const QString& text,
                                  const CodeParagraph& p, int from, int to, const tk::Paint& paint) {
  CodeParagraph para = p;
  // A long line shows only its slice: the range is clipped to it.
  if (const LineSlice* slice = sliceInView(line, text, p)) {
    // With a slice of units 1000 to 3000, a range of 900 to 1200 becomes 0 to 200 in the slice's
    // own paragraph. A range wholly outside the slice ends up with from >= to and paints nothing.
    from = std::max(from, slice->start) - slice->start;
    to = std::min(to, slice->end) - slice->start;
    origin = origin + slice->origin;
    para = slice->paragraph;
  }
  if (from >= to) return;
  for (const tk::Rect& r : selectionRows(para, para->getBoxesForRange(from, to)))
    canvas.drawRect(tk::Rect{r.left + origin.dx, r.top + origin.dy, r.right + origin.dx, r.bottom + origin.dy}, paint);
}

// The pairs hold document offsets in characters, start and end by turns, while paragraphs want
// UTF-16 units. Each painted line finds its first match by binary search and then converts offsets
// with one forward walk, so the cost follows what is visible and not the total number of matches.
void CodeFieldRenderer::drawSearchHighlights(tk::Canvas& canvas, tk::Offset offset) {
  const PackedHighlights& matches = controller_.searchHighlights();
  if (matches.isEmpty()) return;
  const QList<qint32>& pairs = matches.pairs();
  const int n = matches.size();
  tk::Paint current = tk::Paint::fill(tk::Color::fromARGB32(kCurrentMatch));
  tk::Paint other = tk::Paint::fill(tk::Color::fromARGB32(kOtherMatch));
  for (int64_t line : paintLines_) {
    QString text = lineText(line);
    CodeParagraph p = paragraphFor(line);
    const int64_t lineStart = controller_.getLineStartOffset(int(line));
    const LineSlice* slice = sliceInView(line, text, p);
    Utf16Walker walk{text};
    int64_t visibleStart = lineStart, visibleEnd;
    if (slice) {
      // The walk starts at the slice instead of the line's start, so a view far into a long line
      // does not step over all the text before it.
      walk.scalar = slice->scalarStart;
      walk.unit = slice->start;
      visibleStart = lineStart + slice->scalarStart;
      visibleEnd = lineStart + slice->scalarEnd;
    } else {
      visibleEnd = lineStart + TextOffsets(text).length();
    }
    // The first match that ends after the visible start.
    int lo = 0, hi = n;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      // The search needs the match ends in ascending order. A match that ends exactly at the
      // visible start covers nothing here and is skipped, while one that began on an earlier line
      // is kept.
      if (pairs[2 * mid + 1] <= visibleStart) lo = mid + 1;
      else hi = mid;
    }
    tk::Offset origin{screenX(offset, 0), screenY(offset, lineTop(line))};
    for (int i = lo; i < n && pairs[2 * i] < visibleEnd; ++i) {
      // Both ends are clipped to the visible part, so a match across a line break is painted piece
      // by piece on each line. A match covering 95 to 110, on a line whose visible part is 100 to
      // 140, gives columns 0 to 10.
      int64_t a = std::max<int64_t>(pairs[2 * i], visibleStart) - lineStart;
      int64_t b = std::min<int64_t>(pairs[2 * i + 1], visibleEnd) - lineStart;
      if (a >= b) continue;
      int from = walk.to(a);
      int to = walk.to(b);
      fillRange(canvas, origin, line, text, p, from, to, i == matches.currentIndex() ? current : other);
    }
  }
}

// Opacity of the flash for the animation's current value: 0.55 at 0, falling to 0 at 1. The value
// is clamped first, so the curve gets input within its range, and without an animation the result
// is 0.
double CodeFieldRenderer::lineFlashValue() const {
  if (!config_.lineHighlight) return 0;
  double t = tk::curves::easeOut->transform(std::clamp(config_.lineHighlight->value(), 0.0, 1.0));
  return kFlashStart * (1 - t);
}

void CodeFieldRenderer::drawLineHighlight(tk::Canvas& canvas, tk::Offset offset) {
  if (!flashedLine_) return;
  int64_t line = *flashedLine_;
  double value = lineFlashValue();
  // Painting is also where a finished flash is forgotten. After the reset, later paints return at
  // the first check until another line is set.
  if (value <= 0) {
    flashedLine_.reset();
    return;
  }
  if (!isPainted(line) || layout_.isHidden(line)) return;
  double left = offset.dx + gutterWidth_ + padding_.left;
  double width = std::max(0.0, hViewport() - gutterWidth_ - padding_.horizontal());
  tk::Rect band = tk::Rect::fromLTWH(left, screenY(offset, lineTop(line)), width, lineExtent(line));
  // Without a text colour anywhere the flash still shows, in yellow.
  std::optional<tk::TextStyle> root = themeRoot(editorTheme_);
  tk::Color color = textStyle_.color.value_or(root && root->color ? *root->color : tk::Color::fromARGB32(kFlashFallback));
  canvas.drawRect(band, tk::Paint::fill(color.withOpacity(value)));
}

// Paints the selected part of each painted line and refreshes the handle rectangles.
void CodeFieldRenderer::drawSelection(tk::Canvas& canvas, tk::Offset offset, int64_t first, int64_t last) {
  // Cleared before any early return, so a collapsed selection or one outside the view leaves no
  // handle rectangle from an earlier paint.
  startHandle_.reset();
  endHandle_.reset();
  tk::TextSelection s = controller_.selection();
  if (s.isCollapsed() || !s.isValid()) return;
  int startLine = controller_.getLineAtOffset(s.start()), endLine = controller_.getLineAtOffset(s.end());
  if (endLine < first || startLine > last) return;
  tk::Paint paint = tk::Paint::fill(selectionStyle_->selectionColor);
  for (int64_t line : paintLines_) {
    if (line < startLine || line > endLine) continue;
    QString text = lineText(line);
    int lineStart = controller_.getLineStartOffset(int(line));
    TextOffsets o(text);
    // On lines after the first, the selection start gives a negative column, which the clamp turns
    // into 0. Lines before the last are selected to the end of their text.
    int from = std::clamp(o.toUtf16Offset(s.start() - lineStart), 0, int(text.size()));
    int to = line == endLine ? std::clamp(o.toUtf16Offset(s.end() - lineStart), 0, int(text.size())) : int(text.size());
    // A cut line can hold fewer characters than the document line, so the selection may start
    // beyond the shown text. It then starts at the end of that text and no shown character is
    // filled.
    if (line == startLine && s.start() - lineStart > o.length()) from = int(text.size());
    tk::Offset origin{screenX(offset, 0), screenY(offset, lineTop(line))};
    CodeParagraph p = paragraphFor(line);
    if (from < to) {
      fillRange(canvas, origin, line, text, p, from, to, paint);
    } else if (line != endLine) {
      // A selected line break: a short mark at the selection's anchor on this line.
      std::optional<tk::TextBox> box = boxBefore(line, text, from);
      double x = box ? box->rect.right : 0;
      double top = box ? rowTopForBox(*box) : 0;
      canvas.drawRect(tk::Rect::fromLTWH(origin.dx + x, origin.dy + top, kLineBreakMark, lineHeight_), paint);
    }
  }
  updateSelectionHandleRects(s, startLine, endLine);
}

// Top left of the handle's anchor: the right edge of the box before the offset, on that box's row.
// The zero paint offset makes the result local to the field. With no box, at the line's start for
// instance, it falls back to x 0 on the first row.
tk::Offset CodeFieldRenderer::selectionHandleAnchor(int64_t line, int64_t offset) {
  QString text = lineText(line);
  int64_t column = offset - controller_.getLineStartOffset(int(line));
  int i = std::clamp(TextOffsets(text).toUtf16Offset(int(column)), 0, int(text.size()));
  std::optional<tk::TextBox> box = boxBefore(line, text, i);
  double x = box ? box->rect.right : 0;
  double top = lineTop(line) + (box ? rowTopForBox(*box) : 0);
  return {screenX({0, 0}, x), screenY({0, 0}, top)};
}

void CodeFieldRenderer::updateSelectionHandleRects(const tk::TextSelection& s, int64_t startLine, int64_t endLine) {
  // A line height of 20 gives a radius of 10 and a square of side 24, centred 30 below the
  // anchor's top. The clamp keeps handles between 6 and 12 in radius for very small or large text.
  double radius = std::clamp(lineHeight_ / 2, 6.0, 12.0);
  double side = 2.4 * radius;
  double overhang = textStyle_.fontSize ? *textStyle_.fontSize / 2 : 7;
  auto square = [&](tk::Offset anchor, double dx) {
    tk::Offset c{anchor.dx + dx, anchor.dy + lineHeight_ + radius};
    return tk::Rect::fromLTWH(c.dx - side / 2, c.dy - side / 2, side, side);
  };
  // Each handle needs its own line painted, so a selection running out of the view can have one
  // handle or none. The start handle is shifted left and the end handle right, which keeps them
  // apart on a short selection.
  if (isPainted(startLine)) startHandle_ = square(selectionHandleAnchor(startLine, s.start()), -overhang);
  if (isPainted(endLine)) endHandle_ = square(selectionHandleAnchor(endLine, s.end()), overhang);
}

// The bracket pair ------------------------------------------------------------------------

void CodeFieldRenderer::pauseBracketHighlightDuringTyping() {
  bracketPaused_ = true;
  std::weak_ptr<bool> alive = alive_;
  bracketTimer_ = rt::Timer::once(rt::Millis(kBracketPauseMs), [this, alive] {
    // The callback holds a bare this, so the weak reference is tested before any member is
    // touched.
    if (alive.expired()) return;
    bracketPaused_ = false;
    if (attached()) markNeedsPaint();
  });
}

// Answers are remembered by offset, including "no match", so repeated paints with an unmoved caret
// do not search again. Any edit shifts offsets, which is why invalidateFrom and invalidateAll
// clear the whole map.
std::optional<int64_t> CodeFieldRenderer::findMatchingBracket(int64_t offset) {
  if (auto it = bracketMatches_.find(offset); it != bracketMatches_.end()) return it->second;
  std::optional<int64_t> match;
  if (offset >= 0 && offset < controller_.rope().length()) {
    try {
      const ks::hostlink::RopeBridgeImpl& rope = controller_.rope().native();
      if (std::optional<uint64_t> m = ks::hostlink::foldsFindMatchingBracket(rope, uint64_t(offset))) match = int64_t(*m);
    } catch (...) {
      match.reset();  // a failing bridge shows no pair
    }
  }
  bracketMatches_.emplace(offset, match);
  return match;
}

// The bracket before the caret wins, and it may be of either kind; the one after the caret counts
// only if it opens. In "(a)" the caret at 3 finds the pair 2 and 0, at 0 the pair 0 and 2, and at
// 2, just before the closing bracket, none.
std::optional<std::pair<int64_t, int64_t>> CodeFieldRenderer::bracketPairAtCursor() {
  // The rope lags the line buffer's edits: no pair until they are written.
  if (bracketPaused_ || controller_.bufferHoldsEdits()) return std::nullopt;
  int64_t c = controller_.selection().extentOffset;
  int64_t length = controller_.length();
  if (length <= 0 || c < 0 || c > length) return std::nullopt;
  int line = controller_.getLineAtOffset(int(c));
  QString text = lineText(line);
  TextOffsets o(text);
  int64_t column = c - controller_.getLineStartOffset(line);
  auto charAt = [&](int64_t col) -> QChar {
    if (col < 0) return QChar();
    int u = o.toUtf16Offset(int(col));
    // The unit has to convert back to the same column; otherwise a column outside the shown text
    // could be answered with some other character.
    return u >= 0 && u < text.size() && o.toScalarOffset(u) == col ? text[u] : QChar();
  };
  if (QChar before = charAt(column - 1); column > 0 && isBracket(before)) {
    if (std::optional<int64_t> m = findMatchingBracket(c - 1)) return std::make_pair(c - 1, *m);
  }
  if (c < length) {
    if (QChar at = charAt(column); isOpening(at))
      if (std::optional<int64_t> m = findMatchingBracket(c)) return std::make_pair(c, *m);
  }
  return std::nullopt;
}

// Outlines the single character at a document offset. Each end of the pair is checked by itself,
// so a partner that is folded away, off screen or beyond a cut line's text is left out while the
// other is still drawn.
void CodeFieldRenderer::drawBracketBox(tk::Canvas& canvas, tk::Offset offset, int64_t at, const tk::Paint& paint) {
  int line = controller_.getLineAtOffset(int(at));
  if (!isPainted(line) || layout_.isHidden(line)) return;
  QString text = lineText(line);
  TextOffsets o(text);
  int64_t column = at - controller_.getLineStartOffset(line);
  if (column < 0 || column >= o.length()) return;
  int u = o.toUtf16Offset(int(column));
  int end = u + (text[u].isHighSurrogate() && u + 1 < text.size() ? 2 : 1);
  // A line shown as a slice has no whole paragraph to ask, so its slice is tried first; an empty
  // optional means the line is laid out in full.
  std::optional<std::vector<tk::TextBox>> boxes = sliceBoxes(line, text, u, end);
  if (!boxes) boxes = paragraphFor(line)->getBoxesForRange(u, end);
  if (boxes->empty()) return;
  const tk::Rect& b = boxes->front().rect;
  double x = screenX(offset, b.left), y = screenY(offset, lineTop(line) + b.top);
  // The box stands 1.5 out on each side and 1 above. Its height comes from the line height and not
  // from the glyph, so both boxes of a pair are equally tall.
  tk::Rect r = tk::Rect::fromLTWH(x - 1.5, y - 1, b.width() + 3, lineHeight_ + 2.5);
  canvas.drawRRect(tk::RRect::fromRectRadius(r, 2), paint);
}

void CodeFieldRenderer::drawBracketHighlight(tk::Canvas& canvas, tk::Offset offset, tk::Color color) {
  tk::TextSelection s = controller_.selection();
  if (!s.isValid() || !s.isCollapsed() || bracketPaused_) return;
  std::optional<std::pair<int64_t, int64_t>> pair = bracketPairAtCursor();
  if (!pair) return;
  tk::Paint outline = tk::Paint::stroke(color, 1.2);
  drawBracketBox(canvas, offset, pair->first, outline);
  drawBracketBox(canvas, offset, pair->second, outline);
}

}  // namespace scrivane
