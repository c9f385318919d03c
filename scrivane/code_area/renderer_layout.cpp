// The code field's line layout: line texts, paragraphs, measuring, wrapping, caches and the
// mapping between positions and document offsets.
#include "scrivane/code_area/renderer.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include <algorithm>
#include <cmath>

namespace scrivane {
namespace {

// Caches grow to this many lines before the lines far from the view are dropped.
constexpr size_t kCacheLimit = 3000;
constexpr int64_t kCacheKeep = 400;
// Above this many lines a wrapped layout samples the row estimate instead of measuring all.
constexpr int64_t kMeasureAllLines = 512;
// While long lines are cut, a view spanning more characters is not read in one batch.
constexpr int64_t kLongViewSpan = 40000;

// Does nothing until the map exceeds the limit, so scrolling to and fro does not keep discarding
// lines that will soon be needed. Once over it, everything outside lo..hi goes in one pass.
template <class Map>
void pruneOutside(Map& m, int64_t lo, int64_t hi) {
  if (m.size() <= kCacheLimit) return;
  for (auto it = m.begin(); it != m.end();) {
    if (it->first < lo || it->first > hi)
      it = m.erase(it);
    else
      ++it;
  }
}

}  // namespace

// Coordinates ----------------------------------------------------------------------------------

double CodeFieldRenderer::textLeft() const { return gutterWidth_ + padding_.left - (lineWrap_ ? 0 : hScroll()); }

// Turns a content y into a painted one. With a top padding of 10 and a scroll of 100, content y
// 120 is painted 30 below the paint offset. toContent is the inverse for positions local to the
// field.
double CodeFieldRenderer::screenY(tk::Offset paintOffset, double y) const {
  return paintOffset.dy + padding_.top + y - vScroll();
}

tk::Offset CodeFieldRenderer::toContent(tk::Offset local) const {
  return {local.dx - textLeft(), local.dy - padding_.top + vScroll()};
}

double CodeFieldRenderer::paintViewTop() const { return std::max(0.0, vScroll() - padding_.top); }

// Styles and the highlighter ---------------------------------------------------------------

void CodeFieldRenderer::applyTextStyle() {
  double size = textStyle_.fontSize.value_or(14);
  double factor = textStyle_.height.value_or(1.2);
  lineHeight_ = size * factor;
  gutterPadding_ = size;
  paragraphStyle_ = CodeParagraphStyle{textStyle_.families.value_or(QStringList{}), size, factor};
  applyColors();
}

void CodeFieldRenderer::applyColors() {
  std::optional<tk::TextStyle> root = themeRoot(editorTheme_);
  // The style's own colour comes first, then the theme's root colour, then black. The caret uses
  // the same result unless the selection style names one.
  tk::Color text = textStyle_.color.value_or(root && root->color ? *root->color : tk::colors::black);
  uiTextStyle_ = tk::TextStyle{};
  uiTextStyle_.families = textStyle_.families;
  uiTextStyle_.fontSize = textStyle_.fontSize.value_or(14);
  uiTextStyle_.color = text;
  caretColor_ = selectionStyle_->caretColor.value_or(text);
}

void CodeFieldRenderer::makeHighlighter() {
  if (config_.highlighterFactory) highlighter_ = config_.highlighterFactory(textStyle_, editorTheme_, language_);
  // Covers both a missing factory and one that returns nothing, so highlighter_ is set after this
  // call and other methods use it without a check.
  if (!highlighter_) highlighter_ = std::make_unique<PlainLineHighlighter>(textStyle_, editorTheme_);
}

// The old highlighter must be gone before makeHighlighter runs, because the plain fallback is only
// created when the pointer is empty. Cached paragraphs carry the old colours and are dropped too;
// layout says whether row counts and content width go with them.
void CodeFieldRenderer::rebuildHighlighter(bool layout) {
  highlighter_.reset();
  makeHighlighter();
  invalidateAll(layout);
  markNeedsLayout();
  markNeedsPaint();
}

// Line texts ---------------------------------------------------------------------------------

std::optional<int64_t> CodeFieldRenderer::bufferedLineWithEdits() const {
  if (!controller_.bufferHoldsEdits() || !controller_.bufferedLine()) return std::nullopt;
  return *controller_.bufferedLine();
}

QString CodeFieldRenderer::lineText(int64_t line) {
  // The buffered line bypasses lineTexts_ in both directions: a cached copy could be older than
  // the last keystroke, and storing the new one would leave it behind after the next.
  if (std::optional<int64_t> b = bufferedLineWithEdits(); b && *b == line)
    return shownBufferLine(controller_.getLineText(int(line)));
  auto it = lineTexts_.find(line);
  if (it != lineTexts_.end()) return it->second;
  QString text = fetchLineText(line);
  lineTexts_.emplace(line, text);
  return text;
}

// Reads one line from the document. In the cutting mode a line longer than kCutLength is read only
// up to that length, so its full text is never copied.
QString CodeFieldRenderer::fetchLineText(int64_t line) {
  if (cutsLongLines()) {
    int64_t count = controller_.lineCount();
    int start = controller_.getLineStartOffset(int(line));
    // The next line's start less one leaves out the line break: starts of 100 and 151 mean 50
    // characters. The last line has no break and runs to the document's end.
    int end = line + 1 < count ? controller_.getLineStartOffset(int(line + 1)) - 1 : controller_.length();
    if (end - start > kCutLength) return controller_.documentSubstring(start, start + kCutLength);
  }
  return controller_.getLineText(int(line));
}

// Fills lineTexts_ for a view with one read. With hidden lines the range could include large
// folded blocks, so nothing is fetched ahead and lineText reads lines when they are needed.
void CodeFieldRenderer::prefetchLineText(int64_t first, int64_t last) {
  int64_t count = controller_.lineCount();
  if (count <= 0 || last < first || layoutLines().hiddenCount() > 0) return;
  first = std::clamp<int64_t>(first, 0, count - 1);
  last = std::clamp<int64_t>(last, first, count - 1);
  std::optional<int64_t> buffered = bufferedLineWithEdits();
  bool missing = false;
  for (int64_t i = first; i <= last && !missing; ++i)
    missing = !(buffered && *buffered == i) && !lineTexts_.count(i);
  // One missing line is enough to read the whole range again, while a fully cached view costs only
  // the lookups.
  if (!missing) return;
  bool cuts = cutsLongLines();
  if (cuts) {
    // A view over very long lines reads them one by one, cut.
    int64_t end = last + 1 < count ? controller_.getLineStartOffset(int(last + 1)) - 1 : controller_.length();
    if (end - controller_.getLineStartOffset(int(first)) > kLongViewSpan) return;
  }
  // One native read for the whole view.
  QList<QString> texts = controller_.getLinesRange(int(first), int(last + 1));
  // The size check covers a read that returns fewer lines than asked for.
  for (int64_t i = first; i <= last && i - first < texts.size(); ++i) {
    if (buffered && *buffered == i) continue;
    // The batch holds whole lines. An overlong one is left out, so that lineText later fetches and
    // caches its cut form instead.
    if (cuts && texts[i - first].size() > kCutLength) continue;
    lineTexts_[i] = texts[i - first];
  }
}

// Paragraphs ---------------------------------------------------------------------------------

CodeParagraph CodeFieldRenderer::paragraphFor(int64_t line, bool allowHighlightUpgrade, bool record) {
  QString text = lineText(line);
  std::optional<int64_t> buffered = bufferedLineWithEdits();
  // Wrapped lines and the line being typed in are highlighted at once; others may first appear
  // plain and be upgraded later.
  bool sync = lineWrap_ || (buffered && *buffered == line);
  bool final = sync || highlighter_->hasLineSpan(text);
  auto it = paragraphs_.find(line);
  if (it != paragraphs_.end() && it->second.text == text) {
    if (it->second.highlighted || !final || !allowHighlightUpgrade) return it->second.paragraph;
  }
  CodeParagraph p = highlighter_->buildHighlightedParagraph(text, paragraphStyle_, sync,
                                                             lineWrap_ ? wrapWidth_ : tk::kInfinity);
  paragraphs_[line] = ParagraphEntry{final, p, text};
  if (record) recordExtent(line, p);
  return p;
}

bool CodeFieldRenderer::paragraphWantsUpgrade(const ParagraphEntry& entry, const QString& text) {
  return !entry.highlighted && highlighter_->hasLineSpan(text);
}

CodeParagraph CodeFieldRenderer::buildParagraph(const QString& text) {
  return layoutCodeParagraph(text, uiTextStyle_, paragraphStyle_, tk::kInfinity);
}

// Measuring and wrapping -------------------------------------------------------------------

void CodeFieldRenderer::recordExtent(int64_t line, const CodeParagraph& p) {
  if (lineWrap_) {
    // Rounding absorbs small differences between the paragraph's height and whole rows, and an
    // empty line still takes one row. At a line height of 20, a height of 59.6 gives 3 rows.
    double rows = std::max(1.0, std::round(p->height() / lineHeight_));
    if (!layout_.setRows(line, rows)) return;
    caretCache_.clear();
  } else {
    double w = p->maxIntrinsicWidth() + cutMarkerWidth(line);
    // The width only grows here. A narrower line proves nothing about the others, so shrinking
    // waits until contentWidth_ is reset to 0.
    if (w <= contentWidth_) return;
    contentWidth_ = w;
  }
  // A measurement made while painting corrects the size in the next frame.
  requestRelayoutAfterFrame();
}

double CodeFieldRenderer::getLineWidth(int64_t line, bool record) {
  auto it = lineWidths_.find(line);
  if (it != lineWidths_.end()) return it->second;
  double w = paragraphFor(line, true, record)->maxIntrinsicWidth() + cutMarkerWidth(line);
  lineWidths_[line] = w;
  return w;
}

// Height of a line in pixels. A wrapped line is measured on first use, so the answer is not a mere
// estimate, but the call can change the layout and the tops of lines below.
double CodeFieldRenderer::lineExtent(int64_t line) {
  ViewLineLayout& l = layoutLines();
  if (lineWrap_ && (l.uniform() || !l.isMeasured(line))) measureWrappedLine(line);
  return l.rowsOf(line) * lineHeight_;
}

// Runs once after each reset, and waits while the wrap width is still infinite, since rows cannot
// be counted then.
void CodeFieldRenderer::estimateWrappedRows() {
  if (!estimatePending_ || std::isinf(wrapWidth_)) return;
  estimatePending_ = false;
  ViewLineLayout& l = layoutLines();
  int64_t n = l.lineCount;
  if (n > kMeasureAllLines) {
    int64_t step = std::max<int64_t>(1, n / 64);
    double sum = 0;
    int count = 0;
    for (int64_t pos = 0; pos < n; pos += step) {
      if (l.uniform() || !l.isMeasured(pos)) measureWrappedLine(pos);
      // A folded sample still tells how lines wrap: the estimate is for lines that show.
      sum += l.shownRowsOf(pos);
      ++count;
    }
    if (count) l.setEstimate(sum / count);
  } else {
    for (int64_t i = 0; i < n; ++i)
      if (l.uniform() || !l.isMeasured(i)) measureWrappedLine(i);
  }
}

// Gives the content width a first value from the view alone. The line with the most UTF-16 units
// stands in for the widest, so only one line is laid out; recordExtent raises the width later if
// another proves wider.
void CodeFieldRenderer::updateLongLineWidth(int64_t lineCount) {
  if (contentWidth_ != 0 || lineCount <= 0) return;
  double top = vScroll();
  double height = vViewport();
  int64_t a = std::max<int64_t>(0, lineAtY(top));
  int64_t b = std::min<int64_t>(lineCount - 1, lineAtY(top + height));
  prefetchLineText(a, b);
  int64_t widest = -1;
  qsizetype units = -1;
  for (int64_t i = layoutLines().nextVisible(a); i <= b;) {
    qsizetype u = lineText(i).size();
    if (u > units) {
      units = u;
      widest = i;
    }
    int64_t next = layoutLines().nextVisible(std::min(i + 1, lineCount - 1));
    // nextVisible is asked for at most the last line, so at the end it can return the same line;
    // without this check the loop would not finish.
    if (next <= i) break;
    i = next;
  }
  // Passing false keeps this measurement from requesting another layout, as the width is being set
  // right here.
  if (widest >= 0) contentWidth_ = getLineWidth(widest, false);
}

// Edits and invalidation -------------------------------------------------------------------

bool CodeFieldRenderer::spliceLayout(const LineEdit& edit) {
  ViewLineLayout& l = layout_;
  // Checks that the layout's count plus the edit equals the document's. On a mismatch the edit
  // cannot be placed reliably, and false tells the caller that all rows were reset.
  if (l.lineCount + edit.inserted - edit.removed != controller_.lineCount()) {
    // The layout missed an edit: start it over.
    l.reset(controller_.lineCount());
    resetLineLayout();
    return false;
  }
  l.splice(edit.line, edit.removed + 1, edit.inserted + 1);
  return true;
}

void CodeFieldRenderer::invalidateFrom(const LineEdit& edit) {
  int64_t line = edit.line, lastOld = edit.line + edit.removed, delta = edit.inserted - edit.removed;
  std::map<int64_t, ParagraphEntry> moved;
  for (auto& [l, entry] : paragraphs_) {
    if (l < line)
      moved.emplace(l, std::move(entry));
    else if (l > lastOld)
      moved.emplace(l + delta, std::move(entry));
  }
  paragraphs_ = std::move(moved);
  std::erase_if(lineTexts_, [line](const auto& e) { return e.first >= line; });
  std::erase_if(lineWidths_, [line](const auto& e) { return e.first >= line; });
  bracketMatches_.clear();
  invalidateCaret();
}

void CodeFieldRenderer::invalidateAll(bool layout) {
  clearGuideCaches();
  paragraphs_.clear();
  lineTexts_.clear();
  lineWidths_.clear();
  slices_.clear();
  bufferLineCut_.reset();
  cutMarker_.reset();
  bracketMatches_.clear();
  invalidateCaret();
  if (layout) {
    resetLineLayout();
    contentWidth_ = 0;
  }
}

// Every line returns to an estimate of one row and is measured again when needed. Setting
// estimatePending_ lets estimateWrappedRows run once more.
void CodeFieldRenderer::resetLineLayout() {
  layout_.lineHeight = lineHeight_;
  layout_.setEstimate(1);
  layout_.invalidateAll();
  estimatePending_ = true;
  caretCache_.clear();
}

void CodeFieldRenderer::invalidateCaret() {
  caretCache_.clear();
  caretLineMemo_ = {};
}

void CodeFieldRenderer::pruneViewportCaches(int64_t first, int64_t last) {
  int64_t lo = std::max<int64_t>(0, first - kCacheKeep);
  int64_t hi = std::min<int64_t>(controller_.lineCount() - 1, last + kCacheKeep);
  pruneOutside(lineTexts_, lo, hi);
  pruneOutside(lineWidths_, lo, hi);
  pruneOutside(paragraphs_, lo, hi);
  if (caretCache_.size() > kCacheLimit) caretCache_.clear();
  if (bracketMatches_.size() > kCacheLimit) bracketMatches_.clear();
}

// Visible lines and positions ---------------------------------------------------------------

std::vector<int64_t> CodeFieldRenderer::collectPaintLines(double top, double bottom) {
  ViewLineLayout& l = layoutLines();
  if (l.lineCount <= 0) return {0};
  std::vector<int64_t> out;
  int64_t i = l.lineAt(top);
  while (true) {
    double e = lineExtent(i);
    out.push_back(i);
    if (l.lineTop(i) + e >= bottom) break;
    int64_t c = l.nextVisible(std::min(i + 1, l.lineCount - 1));
    if (c <= i) break;
    i = c;
  }
  return out;
}

// Maps a content position to a document offset. Positions above, below or beside the text are
// clamped to the nearest line and text end, and the UTF-16 index becomes a character offset before
// the line start is added.
int64_t CodeFieldRenderer::textOffsetAtContent(tk::Offset p) {
  int64_t count = controller_.lineCount();
  if (count <= 0) return 0;
  int64_t line = lineAtY(p.dy);
  QString text = lineText(line);
  CodeParagraph para = paragraphFor(line);
  double y = std::clamp(p.dy - lineTop(line), 0.0, para->height());
  int index = std::clamp(para->getPositionForOffset({p.dx, y}).offset, 0, int(text.size()));
  int64_t offset = controller_.getLineStartOffset(int(line)) + TextOffsets(text).toScalarOffset(index);
  return std::clamp<int64_t>(offset, 0, controller_.length());
}

// The number is counted from 1, and 1 is also the answer when there is no attached scroll
// controller or no line.
int64_t CodeFieldRenderer::scrollbarLineNumberAt(double y) {
  int64_t count = controller_.lineCount();
  if (!config_.verticalController || !config_.verticalController->hasClients() || count <= 0) return 1;
  return std::clamp<int64_t>(lineAtY(y), 0, count - 1) + 1;
}

// Gutter line selection ----------------------------------------------------------------------

std::pair<int64_t, int64_t> CodeFieldRenderer::gutterLineRange(int64_t line) {
  int64_t count = controller_.lineCount();
  FoldRangePtr fold = getOrComputeFoldRange(line);
  int64_t last = fold && fold->isFolded && fold->startLine < fold->endLine ? fold->endLine : line;
  int64_t start = controller_.getLineStartOffset(int(line));
  int64_t end = last + 1 < count ? controller_.getLineStartOffset(int(last + 1)) : controller_.length();
  return {end, start};
}

void CodeFieldRenderer::selectLinesFromGutter(int64_t line, bool shift) {
  if (shift) {
    int64_t base = controller_.selection().baseOffset;
    // With shift the existing selection's base becomes both ends of the anchor, so the selection
    // extends from that point whichever way the clicked line lies.
    gutterAnchor_ = {base, base};
  } else {
    gutterAnchor_ = gutterLineRange(line);
  }
  extendGutterSelection(line);
}

void CodeFieldRenderer::extendGutterSelection(int64_t line) {
  if (!gutterAnchor_) return;
  auto [anchorEnd, anchorStart] = *gutterAnchor_;
  auto [end, start] = gutterLineRange(line);
  // Dragging up keeps the anchor line's end, dragging down its start.
  tk::TextSelection s = start < anchorStart ? tk::TextSelection::range(int(anchorEnd), int(start))
                                            : tk::TextSelection::range(int(anchorStart), int(end));
  controller_.setSelection(s);
}

}  // namespace scrivane
