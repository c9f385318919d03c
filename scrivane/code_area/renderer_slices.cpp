// The code field's long lines: lines over 10000 characters shown cut (with " …") until the
// caret or a press goes past the cut, and lines over 4096 UTF-16 units drawn as a slice of
// the part around the viewport, reused while the view stays inside it.
#include "platform/toolkit/rendering/box.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include <algorithm>
#include <cmath>

namespace scrivane {
namespace {

constexpr int kMinSliceStep = 64;

bool onLowSurrogate(const QString& text, int i) { return i > 0 && i < text.size() && text[i].isLowSurrogate(); }

}  // namespace

// Cut-off -------------------------------------------------------------------------------------

QString CodeFieldRenderer::cutText(const QString& text) const {
  // A text never has more characters than UTF-16 units, so this size test spares short lines the
  // counting.
  if (text.size() <= kCutLength) return text;  // so at most 10000 characters
  // The cut falls on a character boundary, so no surrogate pair is split: 10001 emoji take 20002
  // units and are cut at unit 20000.
  int u = TextOffsets(text).toUtf16Offset(kCutLength);
  return u < text.size() ? text.left(u) : text;
}

// Remembers one line, keyed by its full text, so asking again about an unchanged line doesn't
// count its characters again.
QString CodeFieldRenderer::shownBufferLine(const QString& text) {
  if (bufferLineCut_ && bufferLineCut_->second == text) return bufferLineCut_->first;
  QString shown = cutsLongLines() ? cutText(text) : text;
  bufferLineCut_ = {shown, text};
  return shown;
}

bool CodeFieldRenderer::isCut(int64_t line) {
  if (!cutsLongLines()) return false;
  // A cut line still shows 10000 characters, hence at least that many units; anything shorter is
  // ruled out without asking the controller.
  if (lineText(line).size() < kCutLength) return false;
  // For the line with buffered edits, the answer comes from the same cut that is displayed, by
  // comparing its size with the source.
  if (std::optional<int64_t> b = bufferedLineWithEdits(); b && *b == line) {
    QString source = controller_.getLineText(int(line));
    return shownBufferLine(source).size() != source.size();
  }
  int64_t count = controller_.lineCount();
  int64_t start = controller_.getLineStartOffset(int(line));
  // Line starts give the length without fetching the text. The 1 taken off is the line break:
  // starts at 500 and 10502 give 10001 characters, which is cut. The last line has no break and
  // ends at the document's end.
  int64_t end = line + 1 < count ? controller_.getLineStartOffset(int(line + 1)) - 1 : controller_.length();
  return end - start > kCutLength;
}

CodeParagraph CodeFieldRenderer::cutMarker() {
  if (!cutMarker_) cutMarker_ = buildParagraph(QStringLiteral(" \u2026"));
  return cutMarker_;
}

double CodeFieldRenderer::cutMarkerWidth(int64_t line) { return isCut(line) ? cutMarker()->maxIntrinsicWidth() : 0; }

// One flag serves the whole field, so going past one cut affects the other long lines too. Their
// cached layout is dropped before the new layout and paint are requested.
void CodeFieldRenderer::showWholeLines() {
  wholeLines_ = true;
  invalidateAll();
  markNeedsLayout();
  markNeedsPaint();
}

void CodeFieldRenderer::showWholeLinesPastCaret() {
  tk::TextSelection s = controller_.selection();
  if (seenSelection_ && *seenSelection_ == s) return;
  // Stored before the tests below, so a selection that needs nothing is not examined again until
  // it changes.
  seenSelection_ = s;
  if (!cutsLongLines() || !s.isCollapsed() || !s.isValid()) return;
  int64_t caret = s.extentOffset;
  int line = controller_.getLineAtOffset(int(caret));
  // A caret exactly at the cut, 10000 characters in, still sits at the end of the shown text; only
  // one beyond it needs the whole line.
  if (!isCut(line) || caret - controller_.getLineStartOffset(line) <= kCutLength) return;
  showWholeLines();
  getLineWidth(line);
  std::weak_ptr<bool> alive = alive_;
  // Scrolling to the caret waits until the frame is done, when the uncut line has been laid out.
  // By then the renderer may be destroyed or detached, so both are checked.
  addPostFrameCallback([this, alive] {
    if (!alive.expired() && attached()) ensureCaretVisible();
  });
}

// Compares the press with the widest row of the cut text, so a press on the text itself places the
// caret without uncovering anything.
bool CodeFieldRenderer::pastCut(tk::Offset p) {
  if (!cutsLongLines() || controller_.lineCount() <= 0) return false;
  int64_t line = lineAtY(p.dy);
  return isCut(line) && p.dx > paragraphFor(line)->longestLine();
}

// Slices ----------------------------------------------------------------------------------------

const CodeFieldRenderer::LineSlice* CodeFieldRenderer::sliceOf(int64_t line) const {
  auto it = slices_.find(line);
  return it == slices_.end() ? nullptr : &it->second;
}

CodeParagraph CodeFieldRenderer::plainParagraph(const QString& text, double width) {
  return highlighter_->buildPlainParagraph(text, paragraphStyle_, width);
}

// The view is turned into the line's own coordinates, as covers and origins are stored that way.
// An old slice counts only if its text equals the line's, so an edited line is sliced afresh. The
// returned pointer lasts only until that line's slice is replaced or dropped.
const CodeFieldRenderer::LineSlice* CodeFieldRenderer::sliceInView(int64_t line, const QString& text,
                                                                    const CodeParagraph& p) {
  if (text.size() <= kMaxHighlightedLine) return nullptr;
  double left = -textLeft();
  double top = paintViewTop() - lineTop(line);
  tk::Rect view{left, top, left + hViewport(), top + vViewport()};
  auto it = slices_.find(line);
  const LineSlice* previous = it != slices_.end() && it->second.text == text ? &it->second : nullptr;
  if (previous) {
    const tk::Rect& c = previous->cover;
    if (c.left <= view.left && view.right <= c.right && c.top <= view.top && view.bottom <= c.bottom) return previous;
  }
  // The new slice is finished before the map entry is overwritten, since previous points into that
  // same entry.
  LineSlice made = lineWrap_ ? sliceRows(text, p, view, previous) : sliceColumns(text, p, view, previous);
  LineSlice& stored = slices_[line];
  stored = std::move(made);
  return &stored;
}

// Takes and returns x in the line's coordinates, and units counted from the line's start. The
// probe height is the middle of the first row, so this suits unwrapped slices only.
std::optional<CodeFieldRenderer::Cluster> CodeFieldRenderer::clusterIn(const LineSlice& slice, double x) const {
  std::optional<tk::GlyphInfo> g = slice.paragraph->getClosestGlyphForOffset({x - slice.origin.dx, lineHeight_ / 2});
  if (!g) return std::nullopt;
  return Cluster{slice.start + g->cluster.start, slice.start + g->cluster.end, slice.origin.dx + g->bounds.left,
                 slice.origin.dx + g->bounds.right};
}

CodeFieldRenderer::LineSlice CodeFieldRenderer::sliceColumns(const QString& text, const CodeParagraph& p,
                                                              const tk::Rect& view, const LineSlice* previous) {
  const double inf = tk::kInfinity;
  const int length = int(text.size());
  double w = view.width();
  // A view from 1000 to 1800 asks for 200 to 2600, so small scrolls stay within one slice.
  double L = view.left - w, R = view.right + w;  // one view width more on each side
  // The cover stops two font sizes short of an end where the text was cut off, so the glyphs at
  // that end are not relied on for reuse.
  double margin = 2 * textStyle_.fontSize.value_or(14);
  double previousRight = previous ? previous->origin.dx + previous->paragraph->maxIntrinsicWidth() : 0;
  // Average width per UTF-16 unit, used to guess how much text fills a span. A slice 3000 wide
  // with 300 units gives 10, so a span of 2400 asks for 240 units. The lower bounds keep an empty
  // or zero-width slice from causing a division by zero.
  auto advanceOf = [](const LineSlice& s) {
    return std::max(1.0, s.paragraph->maxIntrinsicWidth() / std::max(1, s.end - s.start));
  };
  if (previous && L > 0 && previous->origin.dx <= L && L < previousRight) {
    // Scrolled right: start at the old slice's glyph at L and take enough to pass R.
    if (std::optional<Cluster> c = clusterIn(*previous, L)) {
      int step = std::max(kMinSliceStep, int(std::ceil((R - c->left) / advanceOf(*previous))));
      int e = c->start;
      CodeParagraph q;
      // The average is only a guess, so the piece grows and is laid out again until it is wide
      // enough. It must end, because e moves on until it reaches the line's end.
      while (true) {
        e = std::min(length, e + step);
        if (onLowSurrogate(text, e)) e += 1;
        q = plainParagraph(text.mid(c->start, e - c->start));
        if (e >= length || q->maxIntrinsicWidth() - margin >= R - c->left) break;
      }
      // At the line's end there is no more text to the right, so the cover is unbounded there and
      // scrolling further needs no new slice.
      tk::Rect cover{c->left, -inf, e >= length ? inf : c->left + q->maxIntrinsicWidth() - margin, inf};
      return makeSlice(text, c->start, e, previous, cover, {c->left, 0}, q, inf);
    }
  }
  if (previous && previous->origin.dx < R && R < previousRight) {
    // Scrolled left: end at the old slice's glyph at R and take enough to pass L.
    if (std::optional<Cluster> c = clusterIn(*previous, R)) {
      int step = std::max(kMinSliceStep, int(std::ceil((c->right - L) / advanceOf(*previous))));
      int s = c->end;
      CodeParagraph q;
      while (true) {
        s = std::max(0, s - step);
        // A start inside a surrogate pair moves forward and leaves the pair out; ends move forward
        // to take the pair in. The step of at least 64 units still guarantees progress.
        if (onLowSurrogate(text, s)) s += 1;
        q = plainParagraph(text.mid(s, c->end - s));
        if (s < 1 || q->maxIntrinsicWidth() - margin >= c->right - L) break;
      }
      double width = q->maxIntrinsicWidth();
      // This slice is anchored by its right edge, so known glyphs keep their place. With c->right
      // 2610, width 2500 and font size 14, the origin is 110 and the cover starts at 138.
      tk::Rect cover{s == 0 ? -inf : c->right - width + margin, -inf, c->right, inf};
      return makeSlice(text, s, c->end, previous, cover, {c->right - width, 0}, q, inf);
    }
  }
  // Fresh, from the whole line's paragraph.
  std::optional<tk::GlyphInfo> a, b;
  // A missing glyph at either side means the slice runs to that end of the line, and the cover is
  // unbounded there.
  if (L > 0) a = p->getClosestGlyphForOffset({L, lineHeight_ / 2});
  if (R < p->maxIntrinsicWidth()) b = p->getClosestGlyphForOffset({R, lineHeight_ / 2});
  int start = a ? a->cluster.start : 0;
  int end = std::max(start, b ? b->cluster.end : length);
  if (onLowSurrogate(text, start)) start += 1;
  if (onLowSurrogate(text, end)) end += 1;
  tk::Rect cover{start == 0 || !a ? -inf : a->bounds.left, -inf, end >= length || !b ? inf : b->bounds.right, inf};
  tk::Offset origin{start != 0 && a ? a->bounds.left : 0, 0};
  return makeSlice(text, start, end, previous, cover, origin, nullptr, inf);
}

CodeFieldRenderer::LineSlice CodeFieldRenderer::sliceRows(const QString& text, const CodeParagraph& p,
                                                           const tk::Rect& view, const LineSlice* previous) {
  const double inf = tk::kInfinity;
  const int length = int(text.size());
  int rows = int(std::round(p->height() / lineHeight_));
  int lastRow = rows < 2 ? 0 : rows - 1;
  double h = view.height();
  // With rows 20 high and a view from 1000 to 1600 in a line of 500 rows, one view height is added
  // on each side: first is 20 and wanted is 110. The slice then covers y from 400 to 2220 and has
  // its origin at 400.
  int first = int(std::floor((view.top - h) / lineHeight_));
  int wanted = int(std::ceil((view.bottom + h) / lineHeight_));
  int firstRow = std::max(first, 0);
  // Never below firstRow, even for a view beyond the last row, so the range cannot turn inside
  // out.
  int last = std::max(firstRow, std::min(lastRow, wanted));
  auto rowStart = [&](int r) {
    // Probing half a row down avoids the border between two rows, where either could be hit.
    std::optional<tk::GlyphInfo> g = p->getClosestGlyphForOffset({0, (r + 0.5) * lineHeight_});
    return g ? g->cluster.start : length;
  };
  int start = first > 0 ? rowStart(firstRow) : 0;
  int end = last >= lastRow ? length : std::max(start, rowStart(last + 1));
  double coverTop = first <= 0 ? -inf : firstRow * lineHeight_;
  double coverBottom = last >= lastRow ? inf : (last + 1) * lineHeight_;
  tk::Rect cover{-inf, coverTop, inf, coverBottom};
  // Laid out at the wrap width from a row's start, it wraps into the line's own rows.
  return makeSlice(text, start, end, previous, cover, {0, firstRow * lineHeight_}, nullptr, wrapWidth_);
}

// If previous is given, it must come from the same text, as its character count is carried over.
// When previous starts at unit 5000 and character 4990, and the new start is 5200 with three
// surrogate pairs between, those 200 units are 197 characters and scalarStart becomes 5187.
CodeFieldRenderer::LineSlice CodeFieldRenderer::makeSlice(const QString& text, int start, int end,
                                                           const LineSlice* previous, tk::Rect cover, tk::Offset origin,
                                                           CodeParagraph paragraph, double width) {
  LineSlice s;
  s.cover = cover;
  s.start = start;
  s.end = end;
  s.origin = origin;
  s.text = text;
  QStringView all(text);
  // Characters counted from the old slice: a scroll costs only the distance moved.
  if (!previous) {
    s.scalarStart = TextOffsets(text).toScalarOffset(start);
  } else if (start < previous->start) {
    s.scalarStart = previous->scalarStart - scalarLength(all.mid(start, previous->start - start));
  } else {
    s.scalarStart = previous->scalarStart + scalarLength(all.mid(previous->start, start - previous->start));
  }
  s.scalarEnd = s.scalarStart + scalarLength(all.mid(start, end - start));
  // The scrolling branches hand over the paragraph they already measured; the other callers pass
  // none and have it laid out here.
  s.paragraph = paragraph ? std::move(paragraph) : plainParagraph(text.mid(start, end - start), width);
  return s;
}

// The range is in UTF-16 units of the whole line, and the boxes are shifted back to the line's
// coordinates. No value means that the slice is absent, stale or doesn't hold the full range,
// which differs from an empty list of boxes.
std::optional<std::vector<tk::TextBox>> CodeFieldRenderer::sliceBoxes(int64_t line, const QString& text, int start,
                                                                       int end) const {
  const LineSlice* s = sliceOf(line);
  if (!s || s->text != text || start < s->start || end > s->end) return std::nullopt;
  std::vector<tk::TextBox> boxes = s->paragraph->getBoxesForRange(start - s->start, end - s->start);
  for (tk::TextBox& b : boxes) {
    b.rect.left += s->origin.dx;
    b.rect.right += s->origin.dx;
    b.rect.top += s->origin.dy;
    b.rect.bottom += s->origin.dy;
  }
  return boxes;
}

// Keeps slices just for the painted lines, so their number doesn't grow as the user scrolls
// through the document.
void CodeFieldRenderer::dropSlicesNotIn(const std::vector<int64_t>& painted) {
  std::erase_if(slices_, [&painted](const auto& e) { return std::find(painted.begin(), painted.end(), e.first) == painted.end(); });
}

}  // namespace scrivane
