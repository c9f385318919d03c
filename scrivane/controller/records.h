#pragma once
// The records the editor controller shares with its view, find controller and completion
// sources: line edits, the change record the render object takes, the input-method
// composition, fold ranges, packed search highlights, completion requests and suggestions.
#include "platform/toolkit/foundation/geometry.h"
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivane {

class ScrivaneController;

// Old lines [line, line + removed] became new lines [line, line + inserted]; removed and
// inserted count the line breaks taken out and put in. An edit inside one line is (0, line, 0).
struct LineEdit {
  int inserted = 0;
  int line = 0;
  int removed = 0;
  bool operator==(const LineEdit&) const = default;
  // This edit followed by a later one, as one edit.
  LineEdit then(const LineEdit& later) const;
};

// A line edit of the controller's log, with the document version it reached.
struct LoggedLineEdit {
  LineEdit edit;
  int version = 0;
};

// What changed since the render object last took the record (ScrivaneController::takeChange).
struct ScrivaneChange {
  bool documentReplaced = false;    // load
  bool selectionChanged = false;    // selection set, undo or redo applied
  bool compositionChanged = false;  // the input-method composition ended or changed
  bool highlightsChanged = false;   // search highlights replaced
  bool lineTextChanged = false;     // text changed inside one line, line structure unchanged
  std::optional<LineEdit> lineEdit; // the accumulated line edit
  bool isEmpty() const {
    return !documentReplaced && !selectionChanged && !compositionChanged && !highlightsChanged &&
           !lineTextChanged && !lineEdit;
  }
};

// Text an input method is still composing, shown at one document offset and not in the text.
struct ImeComposition {
  int offset = 0;         // document offset where the composing text shows
  QString text;           // the composing text as the input method shows it
  int caretIndex = 0;     // UTF-16 index of the platform's caret in text, clamped
  QString commitText;     // written into the document when the composition is interrupted
  bool operator==(const ImeComposition&) const = default;
};

// One foldable block: lines startLine + 1 .. endLine hide while folded. Equal by lines only.
// Shared between the controller's map and the render object's cache.
struct FoldRange {
  FoldRange(int startLine, int endLine) : startLine(startLine), endLine(endLine) {}
  int startLine;
  int endLine;
  bool isFolded = false;
  // Folds inside that were folded when this one folded; folded again when it unfolds.
  std::vector<std::shared_ptr<FoldRange>> innerFolds;
  bool operator==(const FoldRange& o) const { return startLine == o.startLine && endLine == o.endLine; }
};
using FoldRangePtr = std::shared_ptr<FoldRange>;

// A folded region of the controller's sorted cache.
struct FoldedRegion {
  int start = 0;
  int end = 0;
  bool operator==(const FoldedRegion&) const = default;
};

// One search match.
struct SearchHighlight {
  int start = 0;
  int end = 0;
  bool isCurrent = false;
  bool operator==(const SearchHighlight&) const = default;
};

// The find controller's matches as (start, end) pairs in document order, and the current one.
class PackedHighlights {
 public:
  PackedHighlights() = default;
  PackedHighlights(QList<qint32> pairs, int currentIndex) : pairs_(std::move(pairs)), current_(currentIndex) {}
  int size() const { return int(pairs_.size() / 2); }
  bool isEmpty() const { return pairs_.size() < 2; }
  SearchHighlight at(int i) const { return {pairs_[2 * i], pairs_[2 * i + 1], i == current_}; }
  int currentIndex() const { return current_; }
  const QList<qint32>& pairs() const { return pairs_; }
  bool operator==(const PackedHighlights&) const = default;

 private:
  QList<qint32> pairs_;
  int current_ = -1;
};

// A read-only, lazily paged view of the document's lines as they were when it was made: 256
// lines per fetch through the controller (the unflushed line buffer applied), each page kept.
// Valid for one completion request; it must not outlive its controller.
class DocumentLines {
 public:
  static constexpr int kPageLines = 256;
  explicit DocumentLines(const ScrivaneController& controller);
  int size() const { return length_; }
  // Line i; RangeError outside [0, size).
  const QString& at(int i) const;
  // Writes fail with UnsupportedError "The lines are read-only".
  [[noreturn]] void set(int i, const QString& text);
  [[noreturn]] void setSize(int n);

 private:
  const ScrivaneController* controller_;
  int length_;
  mutable std::vector<std::optional<QList<QString>>> pages_;
};

// A template with tab stops: "$1", "${2}", "${3:placeholder}", "$0"; "\$", "\}", "\\" escape.
struct ScrivaneSnippet {
  QString body;
  bool operator==(const ScrivaneSnippet&) const = default;
};

// One entry of the completion list.
struct ScrivaneSuggestion {
  QString label;                          // shown, and inserted when there is no snippet
  std::optional<QString> detail;          // a hint beside it
  std::optional<ScrivaneSnippet> snippet; // inserted with tab stops instead of the label
  bool operator==(const ScrivaneSuggestion&) const = default;
};

// A source's answer: the text before the caret that a suggestion replaces, and the suggestions.
struct ScrivaneCompletion {
  QString prefix;
  QList<ScrivaneSuggestion> suggestions;
};

// What the controller asks a completion source, at the caret.
struct ScrivaneCompletionRequest {
  std::shared_ptr<const DocumentLines> lines;
  int version = 0;
  // The merged line edit after an earlier version up to `version`; none when the log no longer
  // reaches back, when the version is not older, or when nothing was edited.
  std::function<std::optional<LineEdit>(int sinceVersion)> editedLinesSince;
  int line = 0;
  QString lineText;  // with unflushed edits
  int column = 0;    // UTF-16 index of the caret in lineText
  QSet<QString> words;  // document words when word completion is on
  QString textBeforeCaret() const { return lineText.left(column); }
};

// A completion source: called on the UI thread, answers a completion or none.
using ScrivaneCompletionSource = std::function<std::optional<ScrivaneCompletion>(const ScrivaneCompletionRequest&)>;

// What the view hands the page's popup builder.
struct ScrivaneSuggestionDetails {
  QList<ScrivaneSuggestion> suggestions;
  std::optional<int> selectedIndex;
  std::function<void(std::optional<int> index)> accept;
  tk::Rect caretRect;
};

}  // namespace scrivane
