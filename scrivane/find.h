#pragma once
// Find and replace over one editor controller: the query and its options, the matches kept
// valid through edits, the current match, the find panel's two inputs, and next, previous,
// replace and replace all. Matches are character ranges of the document; documents of 131072
// characters or more are searched and replaced in background workers.
#include "platform/base/regex.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace scrivane {

class ScrivaneController;

// The find state of one editor controller, published to it as search highlights. Made and
// disposed by the editor page together with the controller, which it does not own and which
// must outlive it; owns the two inputs, their focus nodes and its timer. UI thread only.
// Notifies its listeners (the find panel, the editor view) on every visible change.
class FindController : public tk::ChangeNotifier {
 public:
  // Documents of this many characters or more are searched and replaced off the UI thread.
  static constexpr int kBackgroundChars = 131072;
  // An edit spanning more line breaks than this searches the whole document again.
  static constexpr int kLineResearchBreaks = 2000;
  // Debounce of the full re-search of a regular expression after edits.
  static constexpr rt::Millis kResearchDelayMs = 300;

  explicit FindController(ScrivaneController& controller);
  ~FindController() override;
  FindController(const FindController&) = delete;
  FindController& operator=(const FindController&) = delete;

  // Searches for the query (empty: clears the matches) and, when asked, scrolls to the match at
  // the caret.
  void find(const QString& query, bool scrollToMatch = true);
  // Opens the panel (focusing the find input when it is open already), with the replace row or
  // without.
  void show(bool replace = false);
  // Leaves replace mode and closes the panel.
  void hide();

  bool isActive() const { return isActive_; }
  // Opening focuses the find input after the current event and searches the query again
  // without scrolling; closing clears the matches.
  void setActive(bool active);
  bool isRegex() const { return isRegex_; }
  void setRegex(bool regex);
  void toggleRegex() { setRegex(!isRegex_); }
  bool caseSensitive() const { return caseSensitive_; }
  void setCaseSensitive(bool sensitive);
  void toggleCaseSensitive() { setCaseSensitive(!caseSensitive_); }
  bool isReplaceMode() const { return isReplaceMode_; }
  void setReplaceMode(bool replace);
  void toggleReplaceMode() { setReplaceMode(!isReplaceMode_); }

  // Move the current match cyclically, select its start and scroll to it.
  void next();
  void previous();
  // Replaces the current match with the replace input's text (an empty match replaced by an
  // empty text moves on instead).
  void replace();
  // Replaces every match with the replace input's text taken literally.
  QCoro::Task<> replaceAll();

  // Removes its listeners from the controller and the find input, cancels the timer and
  // disposes the inputs and focus nodes; answers that arrive later are dropped.
  void dispose() override;

  // The query.
  const QString& text() const { return text_; }
  int matchCount() const { return int(matchOffsets_.size() / 2); }
  // -1 without matches.
  int currentMatchIndex() const { return currentMatchIndex_; }
  // (start, end) of every match in document order, in characters.
  const QList<qint32>& matchOffsets() const { return matchOffsets_; }
  // Whether the background search loop is running.
  bool isSearchingInBackground() const { return searchingInBackground_; }

  tk::TextEditingController& findInputController() const { return *findInput_; }
  tk::TextEditingController& replaceInputController() const { return *replaceInput_; }
  tk::FocusNode& findFocusNode() const { return *findFocus_; }
  tk::FocusNode& replaceFocusNode() const { return *replaceFocus_; }

  // Every match of the pattern in the text as character ranges, empty matches included; none
  // for an invalid expression (or one that reached a search limit). Pure: also runs in workers.
  static std::optional<QList<qint32>> matchesIn(const QString& text, const QString& pattern, bool caseSensitive);

 private:
  struct PendingSearch {
    bool scrollToMatch = true;
  };

  QString pattern() const;
  // The compiled pattern for the current query and options, kept until they change.
  const std::optional<ks::Regex>& regExp();
  std::optional<QList<qint32>> searchIn(const QString& text);
  QCoro::Task<> searchInBackground();
  void showMatches(bool scroll);
  void selectMatchAtCaret();
  int firstMatchFrom(int offset) const;
  void scrollToCurrentMatch();
  void updateHighlights();
  void clearMatches();
  void onEdit(int start, int removed, int inserted);
  void onCodeControllerChanged();
  void onFindInputChanged();
  // Re-searches the lines of the range; true when nothing more is owed (the whole document was
  // searched, or the expression is invalid).
  bool searchLines(int start, int end);
  void reperformSearch();

  ScrivaneController& controller_;
  QString text_;
  bool isRegex_ = false;
  bool caseSensitive_ = false;
  bool isActive_ = false;
  bool isReplaceMode_ = false;
  QList<qint32> matchOffsets_;
  int currentMatchIndex_ = -1;
  std::unique_ptr<tk::TextEditingController> findInput_;
  std::unique_ptr<tk::TextEditingController> replaceInput_;
  std::unique_ptr<tk::FocusNode> findFocus_;
  std::unique_ptr<tk::FocusNode> replaceFocus_;
  std::optional<std::pair<int, int>> dirtyRange_;
  rt::Timer researchTimer_;
  int searchGeneration_ = 0;
  std::optional<PendingSearch> pendingBackgroundSearch_;
  bool searchingInBackground_ = false;
  bool disposed_ = false;
  std::optional<int> replacedEmptyEnd_;
  // The compiled pattern and what it was compiled from.
  std::optional<ks::Regex> regExp_;
  std::optional<std::pair<QString, bool>> regExpKey_;
  int editToken_ = 0;
  int changeToken_ = 0;
  int findInputToken_ = 0;
  // Cleared on destruction, for coroutines that outlive this object.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace scrivane
