// The code field's caret: where it sits, keeping it in view and telling the view where it is.
#include "scrivane/code_area/renderer.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/services/text_input_connection.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include <algorithm>
#include <cmath>

namespace scrivane {

// Turns the caret's document offset into a position on the page, and builds on it everything that
// follows the caret: scrolling it into view, publishing its rectangle, the selection rectangle,
// and painting and reporting text being composed. Positions are worked out in content coordinates,
// with neither padding nor scroll in them, and converted with textLeft(), padding_.top and
// vScroll() where field coordinates are needed. Text is addressed by character offsets in the
// document but by UTF-16 indices in paragraphs, so lookups convert between the two. Painting a
// composition records its width and inner caret, which the input method geometry reads afterwards.
CaretInfo CodeFieldRenderer::caretInfo() {
  int64_t extent = controller_.selection().extentOffset;
  // Tested before the cache lookup, so a document without lines replaces whatever was cached for
  // this offset with a caret at the origin.
  if (controller_.lineCount() <= 0) return caretCache_[extent] = CaretInfo{0, lineHeight_, 0, {0, 0}};
  if (auto it = caretCache_.find(extent); it != caretCache_.end()) return it->second;
  // The memo spares the line lookup when the cached caret is gone but the offset is the same. It
  // holds only while the text before that offset stays unchanged.
  if (caretLineMemo_.offset != extent) {
    int line = controller_.getLineAtOffset(int(extent));
    caretLineMemo_ = {extent, line, controller_.getLineStartOffset(line)};
  }
  int64_t line = caretLineMemo_.line, lineStart = caretLineMemo_.lineStart;
  double top = lineTop(line);
  QString text = lineText(line);
  // Characters outside the basic plane take two UTF-16 units: with a line start of 100 and an
  // extent of 102 in "a😀b", character 2 becomes index 3. The clamp keeps the index inside the
  // line.
  int i = std::clamp(TextOffsets(text).toUtf16Offset(int(extent - lineStart)), 0, int(text.size()));
  double x = 0, rowTop = 0;
  if (!text.isEmpty() && i > 0) {
    std::optional<tk::TextBox> box = boxBefore(line, text, i);
    // When the text before the caret yields no box, the line's first unit is tried; if that has
    // none either, the caret stays at the line's left edge.
    if (!box) box = boxBefore(line, text, 1);
    if (box) {
      x = box->rect.right;
      rowTop = rowTopForBox(*box);
    }
  }
  CaretInfo info{extent - lineStart, lineHeight_, line, {x, top + rowTop}};
  caretCache_[extent] = info;
  return info;
}

// Returns the last box of the text before index, whose right edge callers use as the caret's x.
// Index 0 gives none, which callers treat as x = 0 on the first row.
std::optional<tk::TextBox> CodeFieldRenderer::boxBefore(int64_t line, const QString& text, int index,
                                                       tk::BoxHeightStyle height) {
  if (index <= 0) return std::nullopt;
  CodeParagraph p = paragraphFor(line);
  if (text.size() > kMaxHighlightedLine) {
    // Long lines: only the character before the caret, with its whole surrogate pair.
    int s = index - 1;
    // If index is 3 in "a😀", unit 2 is a low surrogate, so the range starts at 1 and covers the
    // whole pair.
    if (index != 1 && TextOffsets(text).isLowSurrogateAt(index - 1)) s = index - 2;
    std::optional<std::vector<tk::TextBox>> boxes = sliceBoxes(line, text, s, index);
    if (!boxes) boxes = p->getBoxesForRange(s, index, height);
    if (!boxes->empty()) return boxes->back();
  }
  // A long line also gets here when the single character before the caret produced no box, and
  // then measures everything from the line start.
  std::vector<tk::TextBox> boxes = p->getBoxesForRange(0, index, height);
  if (boxes.empty()) return std::nullopt;
  return boxes.back();
}

// Uses the box's middle, so glyph boxes shorter or taller than the row still map to the right one:
// with a line height of 16.8, a box from 17.8 to 32.6 has its middle at 25.2, which is row 1 with
// its top at 16.8.
double CodeFieldRenderer::rowTopForBox(const tk::TextBox& box) const {
  double row = std::max(0.0, std::floor(((box.rect.top + box.rect.bottom) / 2) / lineHeight_));
  return row * lineHeight_;
}

void CodeFieldRenderer::ensureCaretVisible() {
  if (!hasPositions()) return;
  CaretInfo info = caretInfo();
  double x = info.offset.dx, y = info.offset.dy, h = info.height;
  tk::ScrollPosition& v = config_.verticalController->position();
  double b = y + padding_.top;
  double vOffset = v.pixels();
  // Padding cancels out here: the test is whether y is at or above the scroll offset. Jumping to y
  // leaves the caret's row padding_.top below the viewport's top edge.
  if (b <= vOffset + padding_.top) {
    v.jumpTo(std::clamp(y, 0.0, std::max(0.0, v.maxScrollExtent())));
  } else if (b + h > vOffset + v.viewportDimension() - padding_.bottom) {
    // Aligns the caret's bottom with the lower padding: for b = 510, h = 20, a viewport of 300 and
    // bottom padding of 10, the target is 530 - 290 = 240.
    v.jumpTo(std::clamp(b + h - (v.viewportDimension() - padding_.bottom), 0.0, std::max(0.0, v.maxScrollExtent())));
  }
  tk::ScrollPosition& hp = config_.horizontalController->position();
  // This x already includes the horizontal scroll, so the targets below add hp.pixels() back. The
  // 1.5 is the width of the drawn caret.
  double a = x + textLeft();
  double e = gutterWidth_ + padding_.left;
  std::optional<double> target;
  if (a < e) target = hp.pixels() + a - e;
  else if (a + 1.5 > hp.viewportDimension() - padding_.right)
    target = hp.pixels() + a + 1.5 - (hp.viewportDimension() - padding_.right);
  if (target) hp.jumpTo(std::clamp(*target, 0.0, std::max(0.0, hp.maxScrollExtent())));
  // Comes after both jumps because the published rectangle depends on the scroll offsets.
  publishCaretRect();
}

void CodeFieldRenderer::publishCaretRect() {
  if (!hasPositions() || !config_.caretRect) return;
  CaretInfo info = caretInfo();
  double a = info.offset.dx + textLeft();
  double b = info.offset.dy + padding_.top - vScroll();
  double h = info.height;
  constexpr double eps = 1e-6;  // scroll arithmetic leaves rounding at the edges
  bool visible = a >= gutterWidth_ - eps && a <= hViewport() + eps && b >= -eps && b + h <= vViewport() + eps;
  // The rectangle has zero width, and a caret that is partly cut off vertically is published as
  // none.
  config_.caretRect->setValue(visible ? std::optional<tk::Rect>(tk::Rect{a, b, a, b + h}) : std::nullopt);
}

void CodeFieldRenderer::scheduleCaretSyncAfterLayout() {
  // Several requests in one frame share a single callback. While a fold is being toggled none is
  // queued, so the toggle does not pull the view to the caret.
  if (caretSyncScheduled_ || togglingFold_) return;
  caretSyncScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  addPostFrameCallback([this, alive] {
    // Must precede any member access, since the object may be destroyed before the frame ends.
    if (alive.expired()) return;
    caretSyncScheduled_ = false;
    if (attached() && hasPositions()) ensureCaretVisible();
  });
}

}  // namespace scrivane

namespace scrivane {

void CodeFieldRenderer::scrollToLine(int64_t line) {
  if (line < 0 || line >= controller_.lineCount()) return;
  // A line hidden in a fold has to be shown first, and unfolding can leave layout pending; the
  // retry then reads line tops and scroll extents that are up to date.
  unfoldAround(line);
  if (layoutPending_) {
    // A fold change waits for layout: try again after this frame.
    std::weak_ptr<bool> alive = alive_;
    addPostFrameCallback([this, alive, line] {
      if (!alive.expired() && attached()) scrollToLine(line);
    });
    return;
  }
  if (!config_.verticalController || !config_.verticalController->hasClients()) return;
  tk::ScrollPosition& v = config_.verticalController->position();
  double top = lineTop(line);
  double extent = lineExtent(line);
  double view = std::max(0.0, v.viewportDimension() - padding_.top - padding_.bottom);
  if (view == 0) view = v.viewportDimension();
  // Centres the line's middle: top 1000, extent 20 and a view of 400 give 1000 + 10 - 200 = 810,
  // then limited to the scrollable range.
  double target = std::clamp(top + extent / 2 - view / 2, 0.0, std::max(0.0, v.maxScrollExtent()));
  std::weak_ptr<bool> alive = alive_;
  rt::Future<bool> done = v.animateTo(target, tk::ms(300), tk::curves::easeInOut);
  done.onSettled([this, alive, line] {
    if (alive.expired() || !attached()) return;
    flashedLine_ = line;
    if (config_.lineHighlight) config_.lineHighlight->forward(0.0);
  });
}

// The result is in global coordinates, and a collapsed selection yields the caret's rectangle
// rather than nothing.
std::optional<tk::Rect> CodeFieldRenderer::visibleSelectionRect() {
  tk::TextSelection s = controller_.selection();
  if (!hasPositions()) return std::nullopt;
  if (s.isCollapsed()) {
    // The caret as a zero-width rectangle, only while it stands wholly in the text area.
    const CaretInfo caret = caretInfo();
    const tk::Offset local{caret.offset.dx + textLeft(), caret.offset.dy + padding_.top - vScroll()};
    if (local.dx < gutterWidth_ || local.dx > hViewport() || local.dy < 0 || local.dy + caret.height > vViewport())
      return std::nullopt;
    const tk::Offset at = localToGlobal(local);
    return tk::Rect{at.dx, at.dy, at.dx, at.dy + caret.height};
  }
  auto at = [this](int offset) {
    int line = controller_.getLineAtOffset(offset);
    QString text = lineText(line);
    int i = std::clamp(TextOffsets(text).toUtf16Offset(offset - controller_.getLineStartOffset(line)), 0, int(text.size()));
    std::optional<tk::TextBox> box = boxBefore(line, text, i);
    double x = box ? box->rect.right : 0;
    double y = lineTop(line) + (box ? rowTopForBox(*box) : 0);
    return tk::Offset{x + textLeft(), y + padding_.top - vScroll()};
  };
  tk::Offset a = at(s.start()), b = at(s.end());
  // One row read left to right spans its two ends; anything else (rows apart, right-to-left
  // text, nothing but zero-width characters) spans the text area.
  tk::Rect r{a.dx, a.dy, b.dx, b.dy + lineHeight_};
  if (a.dy != b.dy || !(a.dx < b.dx)) r = tk::Rect{gutterWidth_, a.dy, hViewport(), b.dy + lineHeight_};
  tk::Rect view{gutterWidth_, 0, hViewport(), vViewport()};
  tk::Rect clipped{std::max(r.left, view.left), std::max(r.top, view.top), std::min(r.right, view.right),
                   std::min(r.bottom, view.bottom)};
  // An overlap of zero width still counts, one of zero height does not.
  if (clipped.left > clipped.right || clipped.top >= clipped.bottom) return std::nullopt;
  const tk::Offset origin = localToGlobal({clipped.left, clipped.top});
  return tk::Rect{origin.dx, origin.dy, origin.dx + clipped.right - clipped.left, origin.dy + clipped.bottom - clipped.top};
}

}  // namespace scrivane

namespace scrivane {

void CodeFieldRenderer::drawImeComposition(tk::Canvas& canvas, tk::Offset offset, bool activeFolds) {
  // Reset before the early returns, so that updateImeGeometry never reads the measurements of an
  // earlier composition.
  compositionCaretX_ = 0;
  compositionWidth_ = 0;
  const std::optional<ImeComposition>& comp = controller_.composition();
  if (!comp || comp->text.isEmpty()) return;
  int line = controller_.getLineAtOffset(comp->offset);
  if (activeFolds && isLineFolded(line)) return;  // its row belongs to the line shown after the fold
  double y = screenY(offset, lineTop(line));
  if (y + lineHeight_ < offset.dy || y > offset.dy + vViewport()) return;
  QString text = lineText(line);
  int i = std::clamp(TextOffsets(text).toUtf16Offset(comp->offset - controller_.getLineStartOffset(line)), 0,
                     int(text.size()));
  std::optional<tk::TextBox> box = boxBefore(line, text, i, tk::BoxHeightStyle::max);
  double x = box ? box->rect.right : 0;
  double rowTop = box ? rowTopForBox(*box) : 0;
  double X = screenX(offset, x), Y = y + rowTop;
  std::optional<tk::TextStyle> root = themeRoot(editorTheme_);
  tk::Color textColor = textStyle_.color.value_or(root && root->color ? *root->color : tk::colors::white);
  tk::Color background = root && root->backgroundColor ? *root->backgroundColor : tk::colors::black;
  tk::TextStyle style;
  style.families = textStyle_.families;
  style.fontSize = textStyle_.fontSize.value_or(14);
  style.color = textColor;
  style.decoration = tk::TextDecoration::underline;
  style.decorationColor = textColor.withOpacity(150.0 / 255.0);
  CodeParagraph composing = layoutCodeParagraph(comp->text, style, paragraphStyle_, tk::kInfinity);
  double W = composing->longestLine();
  // Cover the text after the composition point on that row; it is drawn again pushed right.
  CodeParagraph linePara = paragraphFor(line);
  double R = std::max(0.0, linePara->longestLine() - x);
  canvas.drawRect(tk::Rect{X, Y, X + R + W + 2, Y + lineHeight_}, tk::Paint::fill(background));
  composing->paint(canvas, {X, Y});
  int end = int(text.size());
  if (end > kMaxHighlightedLine) {
    // Of a long line only what the viewport can show is pushed right: up to the glyph at its edge.
    int at = linePara->getPositionForOffset({x + hViewport(), lineHeight_ / 2}).offset;
    // Steps onto the low half of a pair, so that the end computed next, at + 1, does not split it.
    if (at < end && text[at].isHighSurrogate()) ++at;
    end = std::clamp(at + 1, i, end);
  }
  if (i < end) {
    tk::TextStyle rest;
    rest.families = textStyle_.families;
    rest.fontSize = textStyle_.fontSize.value_or(14);
    rest.color = textColor;
    rest.fontWeight = textStyle_.fontWeight;
    // The shifted rest is laid out in one plain colour, without the line's highlighting, and
    // starts where the composition ends.
    layoutCodeParagraph(text.mid(i, end - i), rest, paragraphStyle_, tk::kInfinity)->paint(canvas, {X + W, Y});
  }
  if (comp->caretIndex >= 1) {
    std::vector<tk::TextBox> boxes = composing->getBoxesForRange(0, std::min<int>(comp->caretIndex, comp->text.size()));
    compositionCaretX_ = boxes.empty() ? 0 : boxes.back().rect.right;
  }
  compositionWidth_ = W;
  if (focused() && config_.caretBlink && config_.caretBlink->value() > 0.5)
    canvas.drawRect(tk::Rect::fromLTWH(X + compositionCaretX_, Y, 1.5, lineHeight_), tk::Paint::fill(caretColor_));
}

void CodeFieldRenderer::updateImeGeometry() {
  tk::TextInputConnection* c = controller_.inputConnection();
  if (!c || !c->attached() || !hasPositions()) return;
  CaretInfo info = caretInfo();
  bool composing = controller_.composition().has_value();
  double top = info.offset.dy + padding_.top - vScroll();
  // The composed text is painted separately from the line's text, so the caret's document position
  // stays at its start and the caret within it is added here.
  tk::Rect caret = tk::Rect::fromLTWH(info.offset.dx + (composing ? compositionCaretX_ : 0) + textLeft(), top, 2, info.height);
  tk::Rect composingRect = composing ? tk::Rect::fromLTWH(info.offset.dx + textLeft(), top,
                                                          compositionWidth_ > 0 ? compositionWidth_ : 2, info.height)
                                     : caret;
  // The sent values start out empty, so the first call always gets through; later ones are dropped
  // while both rectangles and the size are unchanged.
  if (sentCaretRect_ == caret && sentComposingRect_ == composingRect && sentEditableSize_ == size) return;
  sentCaretRect_ = caret;
  sentComposingRect_ = composingRect;
  sentEditableSize_ = size;
  c->setEditableSizeAndTransform(size, getTransformTo(nullptr));
  c->setCaretRect(caret);
  c->setComposingRect(composingRect);
}

}  // namespace scrivane
