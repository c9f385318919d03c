#pragma once
// The code field's syntax highlighter: tokenises lines with one grammar, each from the state
// its previous line ends in, and styles them with the editor's theme. One per code field (the
// field owns it and drops it when the language, theme or text style changes).
#include "scrivane/code_area/line_highlighter.h"
#include "scrivane/highlight/line_states.h"
#include "scrivane/highlight/styled.h"
#include "scrivane/highlight/tokens.h"
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace scrivane {

namespace detail {
struct HighlightBatch;
}

// Lines are highlighted per (entry state, text): the cache holds at most 8000 styled lines and
// is emptied when full; lines over 4096 UTF-16 units are never styled (their states are still
// followed, so the lines below them are right). Visible lines are tokenised in background
// batches, one at a time; a batch's styled lines are always kept, its states only when no line
// edit came in between; the states of
// the lines above the visible ones are caught up in batches of at most `kCatchUpLines`, fewer
// (but at least `kMinCatchUpLines`) when reading their texts takes over 3 ms.
class SyntaxHighlighter : public LineHighlighter {
 public:
  static constexpr int kMaxCachedLines = 8000;
  static constexpr int64_t kCatchUpLines = 20000;
  static constexpr int64_t kMinCatchUpLines = 1000;
  static constexpr qint64 kCatchUpReadNs = 3'000'000;

  SyntaxHighlighter(tk::TextStyle textStyle, EditorThemePtr theme, const highlight::Grammar& grammar);
  ~SyntaxHighlighter() override;

  // True for a text over 4096 units; else whether the text is held for the entry state it has
  // in view (a text not in view yet is not held).
  bool hasLineSpan(const QString& text) override;
  // Follows the line states down to the last of `lines` and styles those lines, in a worker;
  // while a batch runs, answers that batch. A few short lines whose states are known are styled
  // at once once the grammar has been used.
  rt::Future<void> preHighlightLines(const std::vector<int64_t>& lines,
                                     const std::function<QString(int64_t)>& lineTextOf) override;
  CodeParagraph buildHighlightedParagraph(const QString& text, const CodeParagraphStyle& style,
                                          bool allowHighlightNow, double width) override;
  CodeParagraph buildPlainParagraph(const QString& text, const CodeParagraphStyle& style, double width) override;

  // The styled spans of `text` starting in its state in view (none for a text over 4096
  // units): the cached ones, else tokenised now on this thread and cached.
  std::optional<std::vector<tk::TextSpan>> lineSpan(const QString& text);
  // Line `line`'s styled spans, when its entry state is known: cached, else made now.
  std::optional<std::vector<tk::TextSpan>> lineSpanAt(int64_t line, const QString& text);
  // `removed` lines from `line` on became `inserted` new ones: the states below are stale until
  // recomputed, and a batch in flight keeps only its styled lines when it returns.
  void applyLineEdit(int64_t line, int64_t removed, int64_t inserted) override;
  // A hash of the state line `line` starts in; none while the states above it are not known.
  std::optional<uint64_t> lineStyleKey(int64_t line) override;
  // Counts line edits and invalidations; a batch stores its states only at the count it started
  // with.
  uint64_t version() const { return version_; }
  bool warmed() const { return warmed_; }
  int cachedLines() const { return int(cache_.size()); }
  const highlight::LineStates& lineStates() const { return states_; }

 private:
  struct Key {
    highlight::LineState state;
    QString text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return qHash(k.text) ^ (std::hash<std::string>()(k.state) * 31); }
  };
  using Spans = std::vector<tk::TextSpan>;

  void remember(Key key, Spans spans);
  // Keeps a batch's styled lines and, when `statesHold`, its states (of the lines from `from` on).
  void applyBatch(int64_t from, detail::HighlightBatch out, bool statesHold);
  const Spans* cached(const QString& text) const;
  std::optional<highlight::LineState> stateInView(const QString& text);
  // Checks the known states of `lines` against their texts and records the visible texts' states.
  void takeView(const std::vector<int64_t>& lines, const std::function<QString(int64_t)>& lineTextOf);

  tk::TextStyle textStyle_;
  EditorThemePtr theme_;
  const highlight::Grammar& grammar_;
  std::shared_ptr<const highlight::HighlightTheme> styles_;
  PlainLineHighlighter plain_;
  std::unordered_map<Key, Spans, KeyHash> cache_;
  highlight::LineStates states_;
  QHash<QString, highlight::LineState> viewStates_;  // texts in view: their entry states
  std::vector<int64_t> viewLines_;
  std::function<QString(int64_t)> viewTextOf_;
  std::optional<rt::Future<void>> inFlight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t version_ = 0;
  bool warmed_ = false;
};

// Makes a syntax highlighter for "yaml", "javascript", "json", "ini" and "xml"; none (plain
// text) for other languages.
LineHighlighterFactory syntaxHighlighterFactory();

}  // namespace scrivane
