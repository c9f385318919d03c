// The code field's gutter: its background and the line numbers, the selected lines' stronger.
#include "platform/toolkit/painting/canvas.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include <algorithm>

namespace scrivane {
namespace {

// Each line-number cache is emptied when it would pass this many paragraphs.
constexpr size_t kNumberCacheLimit = 399;
constexpr int kFreeNumbers = 9;

}  // namespace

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
  selected.color = base.color.value_or(tk::colors::white);
  // Faint numbers: the colour at alpha 120 over the gutter, blended here into an opaque colour.
  tk::Color gutterBackground = gutterStyle_->backgroundColor.value_or(editorBackground);
  other.color = base.color ? tk::Color::lerp(gutterBackground, base.color->withOpacity(1), 120.0 / 255.0 * base.color->a)
                           : tk::Color::fromARGB32(0xFF9E9E9E);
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
  }
  return skipped;
}

}  // namespace scrivane
