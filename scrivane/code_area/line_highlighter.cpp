/*
 * Lays a line of code out as a paragraph with a fixed row height, and supplies the highlighter
 * used without a grammar. That highlighter settles colour, weight and slant, then passes the style
 * to the shared layout function, which has the last word on family, size and height.
 */
#include "scrivane/code_area/line_highlighter.h"
#include <cmath>

namespace scrivane {

CodeParagraph layoutCodeParagraph(const QString& text, const tk::TextStyle& style, const CodeParagraphStyle& ps,
                                  double width) {
  tk::TextStyle s = style;
  // An empty family list keeps the families of the incoming style.
  s.families = ps.families.isEmpty() ? style.families : std::optional<QStringList>(ps.families);
  s.fontSize = ps.fontSize;
  s.height = ps.height;
  auto p = std::make_shared<tk::TextPainter>(tk::TextSpan{text.isEmpty() ? QStringLiteral(" ") : text, s});
  // The strut fixes the row height: size 14 at factor 1.2 gives rows of 16.8.
  p->setStrutStyle(tk::StrutStyle{ps.fontSize * ps.height, true});
  p->layout(0, std::isfinite(width) ? width : tk::kInfinity);
  return p;
}

PlainLineHighlighter::PlainLineHighlighter(tk::TextStyle textStyle, EditorThemePtr theme)
    : textStyle_(std::move(textStyle)), theme_(std::move(theme)) {}

rt::Future<void> PlainLineHighlighter::preHighlightLines(const std::vector<int64_t>&,
                                                          const std::function<QString(int64_t)>&) {
  // Completed before it is returned, so a caller that waits on the batch goes straight on.
  rt::Completer<void> done;
  done.complete();
  return done.future();
}

tk::TextStyle PlainLineHighlighter::plainStyle(const CodeParagraphStyle& ps) const {
  std::optional<tk::TextStyle> root = themeRoot(theme_);
  tk::TextStyle s;
  s.color = textStyle_.color.value_or(root && root->color ? *root->color : tk::colors::black);
  s.fontWeight = textStyle_.fontWeight;
  s.italic = textStyle_.italic;
  // No height is set here, because layoutCodeParagraph fills it in.
  s.families = ps.families;
  s.fontSize = ps.fontSize;
  return s;
}

CodeParagraph PlainLineHighlighter::buildPlainParagraph(const QString& text, const CodeParagraphStyle& style,
                                                        double width) {
  return layoutCodeParagraph(text, plainStyle(style), style, width);
}

}  // namespace scrivane
