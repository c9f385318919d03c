#pragma once
// The code field's syntax highlighter: tokenises each line from its text alone with one grammar
// and styles it with the editor's theme. One per code field (the field owns it and drops it when
// the language, theme or text style changes).
#include "scrivane/code_area/line_highlighter.h"
#include "scrivane/highlight/styled.h"
#include "scrivane/highlight/tokens.h"
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivane {

// Lines are highlighted per text, not per line number, so repeated lines are tokenised once: the
// cache holds at most 8000 texts and is emptied when full; lines over 4096 UTF-16 units are never
// styled. Visible lines are tokenised in background batches, one at a time, and a batch's lines
// are kept whatever was edited meanwhile (a line that changed simply has a new text).
class SyntaxHighlighter : public LineHighlighter {
 public:
  static constexpr int kMaxCachedLines = 8000;

  SyntaxHighlighter(tk::TextStyle textStyle, EditorThemePtr theme, const highlight::Grammar& grammar);
  ~SyntaxHighlighter() override;

  // True for a text over 4096 units (it stays plain, so nobody waits for it); else whether the
  // cache holds the text.
  bool hasLineSpan(const QString& text) override;
  // Styles the texts of `lines` not held yet in a worker; while a batch runs, answers that batch.
  // Once the grammar has been used, a few short texts are styled at once on this thread.
  rt::Future<void> preHighlightLines(const std::vector<int64_t>& lines,
                                     const std::function<QString(int64_t)>& lineTextOf) override;
  CodeParagraph buildHighlightedParagraph(const QString& text, const CodeParagraphStyle& style,
                                          bool allowHighlightNow, double width) override;
  CodeParagraph buildPlainParagraph(const QString& text, const CodeParagraphStyle& style, double width) override;

  // The styled spans of `text` (none for a text over 4096 units or an empty one): the cached
  // ones, else tokenised now on this thread and cached.
  std::optional<std::vector<tk::TextSpan>> lineSpan(const QString& text);
  bool warmed() const { return warmed_; }
  int cachedLines() const { return int(cache_.size()); }

 private:
  using Spans = std::vector<tk::TextSpan>;

  void remember(QString text, std::optional<Spans> spans);

  tk::TextStyle textStyle_;
  EditorThemePtr theme_;
  const highlight::Grammar& grammar_;
  std::shared_ptr<const highlight::HighlightTheme> styles_;
  PlainLineHighlighter plain_;
  QHash<QString, std::optional<Spans>> cache_;
  std::optional<rt::Future<void>> inFlight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool warmed_ = false;
};

// Makes a syntax highlighter for "yaml", "javascript", "json", "ini" and "xml"; none (plain
// text) for other languages.
LineHighlighterFactory syntaxHighlighterFactory();

}  // namespace scrivane
