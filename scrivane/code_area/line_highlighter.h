#pragma once
// What the code field asks of a syntax highlighter, and the plain one used without a grammar.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/text_painter.h"
#include "scrivane/styling.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivane {

// A laid-out line; the code field owns it through its caches.
using CodeParagraph = std::shared_ptr<tk::TextPainter>;

// How every line paragraph is set: one family with its fallbacks, size and height factor, and a
// strut of the same height so that each row is exactly font size x height tall.
struct CodeParagraphStyle {
  QStringList families;
  double fontSize = 14;
  double height = 1.2;
  bool operator==(const CodeParagraphStyle&) const = default;
};

// Lines longer than this (UTF-16 units) are never highlighted.
inline constexpr int kMaxHighlightedLine = 4096;

// Turns line texts into laid-out paragraphs, highlighted when it can. One per code field, made
// for the field's text style, theme and language; the field drops it when one of them changes.
class LineHighlighter {
 public:
  virtual ~LineHighlighter() = default;
  // True when a highlight of the text is held, or never will be (a text too long).
  virtual bool hasLineSpan(const QString& text) = 0;
  // Highlights those lines in the background; while a batch runs, answers that batch.
  virtual rt::Future<void> preHighlightLines(const std::vector<int64_t>& lines,
                                             const std::function<QString(int64_t)>& lineTextOf) = 0;
  // The highlighted paragraph (highlighting now when allowed), else the plain one; laid out at
  // `width` (unbounded when infinite).
  virtual CodeParagraph buildHighlightedParagraph(const QString& text, const CodeParagraphStyle& style,
                                                  bool allowHighlightNow, double width) = 0;
  // The text in the plain style; an empty text is one space, so the line keeps its height.
  virtual CodeParagraph buildPlainParagraph(const QString& text, const CodeParagraphStyle& style, double width) = 0;
};

// Makes the highlighter of a code field for its text style, theme and language.
using LineHighlighterFactory = std::function<std::unique_ptr<LineHighlighter>(
    const tk::TextStyle& textStyle, const EditorThemePtr& theme, const QString& language)>;

// Draws every line in the plain style: the text style, else the theme's "root" style, its colour
// else black. It holds nothing to wait for, so no line is ever upgraded.
class PlainLineHighlighter : public LineHighlighter {
 public:
  PlainLineHighlighter(tk::TextStyle textStyle, EditorThemePtr theme);
  bool hasLineSpan(const QString&) override { return true; }
  rt::Future<void> preHighlightLines(const std::vector<int64_t>&, const std::function<QString(int64_t)>&) override;
  CodeParagraph buildHighlightedParagraph(const QString& text, const CodeParagraphStyle& style, bool,
                                          double width) override {
    return buildPlainParagraph(text, style, width);
  }
  CodeParagraph buildPlainParagraph(const QString& text, const CodeParagraphStyle& style, double width) override;
  // The plain style for `style`'s family and size.
  tk::TextStyle plainStyle(const CodeParagraphStyle& style) const;

 private:
  tk::TextStyle textStyle_;
  EditorThemePtr theme_;
};

// Lays `text` out in `style` on the code paragraph settings: one space for an empty text.
CodeParagraph layoutCodeParagraph(const QString& text, const tk::TextStyle& style, const CodeParagraphStyle& ps,
                                  double width);

}  // namespace scrivane
