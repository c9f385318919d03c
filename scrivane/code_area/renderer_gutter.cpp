// The code field's gutter (its background, the line numbers with the selected lines' stronger,
// the fold chevrons) and the indent guides in the text area, the caret's block drawn stronger.
#include "hostlink/editor.h"
#include "platform/toolkit/painting/canvas.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_ops.h"
#include <QPainterPath>
#include <algorithm>

namespace scrivane {
namespace {

// Each line-number cache is emptied when it would pass this many paragraphs.
constexpr size_t kNumberCacheLimit = 399;
// The test is "greater than", so ten numbers are built before the time budget is first asked. A
// paint thus makes progress even when it is already late.
constexpr int kFreeNumbers = 9;
// Folds this many lines above the view may still run a guide into it.
constexpr int64_t kGuideFoldReach = 500;
// Serves two caches: past it, the guides are trimmed to lines near the view, while the indentation
// widths are emptied.
constexpr size_t kGuideCacheLimit = 3000;
// Lines kept on each side of the view when the guides are trimmed, so that small scrolls still
// find their entries.
constexpr int64_t kGuideCacheKeep = 400;

}  // namespace

// The result is true when numbers were left out for lack of time, which tells the caller that the
// gutter is incomplete. Numbers already cached are drawn regardless of the budget.
bool CodeFieldRenderer::drawGutter(tk::Canvas& canvas, tk::Offset offset, tk::Color editorBackground,
                                   const std::function<bool()>& overBudget) {
  canvas.drawRect(tk::Rect::fromLTWH(offset.dx, offset.dy, gutterWidth_, vViewport()),
                  tk::Paint::fill(gutterStyle_->backgroundColor.value_or(editorBackground)));
  std::optional<tk::TextStyle> root = themeRoot(editorTheme_);
  tk::TextStyle base = gutterStyle_->lineNumberStyle ? *gutterStyle_->lineNumberStyle
                                                     : (root ? root->merge(textStyle_) : textStyle_);
  if (!base.color && root && root->color) base.color = root->color;
  double size = lineNumberFontSize();
  tk::TextStyle selected = base, other = base;
  selected.fontSize = other.fontSize = size;
  if (!selected.families) selected.families = other.families = textStyle_.families;
  // Both styles leave this block with a colour set, which the chevron code further down relies on
  // when it dereferences it.
  selected.color = base.color.value_or(tk::colors::white);
  // Faint numbers: the colour at alpha 120 over the gutter, blended here into an opaque colour.
  tk::Color gutterBackground = gutterStyle_->backgroundColor.value_or(editorBackground);
  // With an opaque base colour the blend is 120/255, so a channel going from 0 in the gutter to
  // 255 in the text comes out at 120. A translucent base lowers the share in proportion.
  other.color = base.color ? tk::Color::lerp(gutterBackground, base.color->withOpacity(1), 120.0 / 255.0 * base.color->a)
                           : tk::Color::fromARGB32(0xFF9E9E9E);
  // The cached paragraphs carry their style, so a change of font or colour must empty both caches.
  if (!(numberStyle_ == std::make_pair(selected, other))) {
    numberStyle_ = {selected, other};
    selectedNumbers_.clear();
    otherNumbers_.clear();
  }
  tk::TextSelection s = controller_.selection();
  int firstSelected = controller_.getLineAtOffset(s.start());
  int lastSelected = controller_.getLineAtOffset(s.end());
  if (lastSelected > firstSelected && controller_.getLineStartOffset(lastSelected) == s.end()) --lastSelected;
  int built = 0;
  bool skipped = false;
  for (int64_t line : paintLines_) {
    bool isSelected = line >= firstSelected && line <= lastSelected;
    auto& cache = isSelected ? selectedNumbers_ : otherNumbers_;
    auto it = cache.find(line);
    if (it == cache.end()) {
      if (built > kFreeNumbers && overBudget()) {
        skipped = true;
        // The line's chevron is skipped along with its number.
        continue;
      }
      if (cache.size() > kNumberCacheLimit) cache.clear();
      ++built;
      auto p = std::make_shared<tk::TextPainter>(tk::TextSpan{QString::number(line + 1), isSelected ? selected : other});
      p->layout();
      it = cache.emplace(line, p).first;
    }
    const CodeParagraph& p = it->second;
    double x = offset.dx + (gutterWidth_ - p->width()) / 2;
    double y = offset.dy + padding_.top + lineTop(line) - vScroll() + (lineHeight_ - p->height()) / 2;
    p->paint(canvas, {x, y});
    FoldRangePtr fold = getOrComputeFoldRange(line);
    if (fold && fold->startLine < fold->endLine && !isLineFolded(line)) {
      tk::Color numberColour = *(isSelected ? selected : other).color;
      drawFoldIcon(canvas, offset, fold->isFolded, gutterStyle_->foldIconColor.value_or(numberColour), size + 4,
                   lineTop(line));
    }
  }
  return skipped;
}

void CodeFieldRenderer::drawFoldIcon(tk::Canvas& canvas, tk::Offset offset, bool isFolded, tk::Color colour,
                                     double size, double top) {
  double x = offset.dx + gutterWidth_ - (lineNumberFontSize() + 8) / 2;
  double y = screenY(offset, top) + lineHeight_ / 2;
  // g is half the chevron's long side and h half its short one: size 16 gives 3.52 and 1.76. The
  // folded shape points right, the open one down.
  double g = 0.22 * size, h = g / 2;
  QPainterPath chevron;
  if (isFolded) {
    chevron.moveTo(x - h, y - g);
    chevron.lineTo(x + h, y);
    chevron.lineTo(x - h, y + g);
  } else {
    chevron.moveTo(x - g, y - h);
    chevron.lineTo(x, y + h);
    chevron.lineTo(x + g, y - h);
  }
  tk::Paint paint = tk::Paint::stroke(colour, 0.1 * size);
  paint.cap = Qt::RoundCap;
  paint.join = Qt::RoundJoin;
  canvas.drawPath(chevron, paint);
}

// Indent guides --------------------------------------------------------------------------------

bool CodeFieldRenderer::shouldShortenGuideToPreviousLine(const QString& text) {
  qsizetype i = text.size();
  while (i > 0 && isEditorSpace(text[i - 1].unicode())) --i;
  // A header ending in an opening bracket usually has its closer on the block's last line, so
  // addBlock ends the guide above that line.
  return i > 0 && (text[i - 1] == u'{' || text[i - 1] == u'(' || text[i - 1] == u'[');
}

// Measures the white space that fills the given columns, in the text's own font. With tab size 4
// and 4 columns, two tabs are cut to one. The cache is keyed by that prefix, so lines indented
// alike share one measurement.
double CodeFieldRenderer::leadingIndentWidth(const QString& text, int columns) {
  int tab = controller_.tabSize, column = 0;
  qsizetype i = 0;
  for (; i < text.size() && column < columns; ++i) {
    if (text[i] == u' ')
      ++column;
    else if (text[i] == u'\t')
      column = tab > 0 ? column + tab - column % tab : column + 1;
    else
      break;
  }
  QString prefix = text.left(i);
  if (auto it = indentWidths_.find(prefix); it != indentWidths_.end()) return it->second;
  if (indentWidths_.size() > kGuideCacheLimit) indentWidths_.clear();
  double w = buildParagraph(prefix)->maxIntrinsicWidth();
  indentWidths_.emplace(prefix, w);
  return w;
}

void CodeFieldRenderer::dropGuideCachesFrom(int64_t line) {
  // Guides and levels belong to line numbers and go from the changed line on; indentation widths
  // are keyed by text and stay valid.
  guidesByLine_.erase(guidesByLine_.lower_bound(line), guidesByLine_.end());
  indentLevels_.erase(indentLevels_.lower_bound(line), indentLevels_.end());
  guideAnswer_.reset();
}

void CodeFieldRenderer::clearGuideCaches() {
  guidesByLine_.clear();
  indentLevels_.clear();
  indentWidths_.clear();
  guideAnswer_.reset();
  foldMarker_.reset();
}

void CodeFieldRenderer::drawIndentGuides(tk::Canvas& canvas, tk::Offset offset, int64_t firstLine, int64_t lastLine,
                                         tk::Color colour) {
  const int tab = controller_.tabSize;
  if (guidesByLine_.size() > kGuideCacheLimit) {
    int64_t lo = firstLine - kGuideCacheKeep, hi = lastLine + kGuideCacheKeep;
    std::erase_if(guidesByLine_, [&](const auto& e) { return e.first < lo || e.first > hi; });
    std::erase_if(indentLevels_, [&](const auto& e) { return e.first < lo || e.first > hi; });
  }
  // Folds already known (nothing is computed here) whose header lies up to 500 lines above.
  std::vector<FoldRangePtr> nearby;
  for (auto it = foldRanges_.lower_bound(std::max<int64_t>(firstLine - kGuideFoldReach, 0));
       it != foldRanges_.end() && it->first <= lastLine; ++it)
    if (it->second) nearby.push_back(it->second);
  // The native blocks of these lines, asked once per viewport, tab size and version.
  const int version = controller_.version();
  if (!guideAnswer_ || guideAnswer_->first != firstLine || guideAnswer_->last != lastLine ||
      guideAnswer_->tabSize != tab || guideAnswer_->version != version) {
    uint64_t width = uint64_t(std::max(0, tab));
    QList<ks::hostlink::GuideBlock> blocks =
        ks::hostlink::guidesComputeViewport(controller_.rope().native(), uint64_t(firstLine), uint64_t(lastLine), width);
    guideAnswer_ = GuideAnswer{firstLine, lastLine, tab, version, std::move(blocks)};
  }
  std::vector<GuideEntry> draw;
  auto addBlock = [&](int64_t start, int64_t end, int columns, int level, const QString& header) {
    if (start >= end) return;
    // end is exclusive: a block 4 to 9 under a "{" header becomes 4 to 8, yet it keeps at least
    // one line.
    if (shouldShortenGuideToPreviousLine(header)) end = std::max(end - 1, start + 1);
    double x = 0;
    if (auto it = guidesByLine_.find(start); it != guidesByLine_.end())
      x = it->second.guideX;
    else if (columns >= 1 && !header.isEmpty() && (header[0] == u' ' || header[0] == u'\t'))
      x = leadingIndentWidth(header, columns);
    // The stroke runs from the top of the line after the header to the top of endLine, so an end
    // below start + 2 would leave it without length.
    GuideEntry g{start, std::max(end, start + 2), level, x};
    guidesByLine_[start] = g;
    if (g.endLine >= firstLine) draw.push_back(g);
  };
  for (const auto& b : guideAnswer_->blocks)
    addBlock(b.startLine, b.endLine, b.leadingSpaces, b.indentLevel, lineText(b.startLine));
  for (const FoldRangePtr& f : nearby) {
    bool started = std::any_of(draw.begin(), draw.end(), [&](const GuideEntry& g) { return g.startLine == f->startLine; });
    // Native blocks were added first and win; a fold supplies a guide just for headers that have
    // none in this view.
    if (started) continue;
    QString header = lineText(f->startLine);
    int columns = measureLeadingIndentColumns(header, tab);
    int level;
    if (auto it = indentLevels_.find(f->startLine); it != indentLevels_.end()) {
      level = it->second;
    } else {
      // Ten columns at tab size 4 give level 2. A tab size below 1 would divide by zero or less,
      // so each column counts as a level.
      level = tab < 1 ? columns : columns / tab;
      indentLevels_[f->startLine] = level;
    }
    // A fold's end line is inclusive and addBlock's is exclusive, hence the + 1. A fold 3 to 8
    // under "{" passes 9, is shortened to 8, and its guide stops at the top of the closing line.
    addBlock(f->startLine, int64_t(f->endLine) + 1, columns, level, header);
  }
  // The innermost block holding the caret's line is drawn strong.
  int caretLine = controller_.getLineAtOffset(controller_.selection().extentOffset);
  // Points into draw, which must not grow from here on. The shortest span around the caret wins,
  // and the first one wins a tie.
  const GuideEntry* active = nullptr;
  for (const GuideEntry& g : draw)
    if (g.startLine <= caretLine && caretLine < g.endLine &&
        (!active || g.endLine - g.startLine < active->endLine - active->startLine))
      active = &g;
  double viewTop = offset.dy, viewBottom = offset.dy + vViewport();
  tk::Paint strong = tk::Paint::stroke(colour, 1.0);
  tk::Paint faint = tk::Paint::stroke(colour.withOpacity(100.0 / 255.0 * colour.a), 0.5);
  for (const GuideEntry& g : draw) {
    double x = textLeft() + offset.dx + g.guideX;
    double top = screenY(offset, lineTop(g.startLine + 1)), bottom = screenY(offset, lineTop(g.endLine));
    // Guides outside the view are dropped before clamping, which would otherwise squeeze them into
    // dots on its edge.
    if (bottom < viewTop || top > viewBottom) continue;
    if (x < offset.dx + gutterWidth_ || x > offset.dx + size.width) continue;
    top = std::clamp(top, viewTop, viewBottom);
    bottom = std::clamp(bottom, viewTop, viewBottom);
    canvas.drawLine({x, top}, {x, bottom}, &g == active ? strong : faint);
  }
}

}  // namespace scrivane
