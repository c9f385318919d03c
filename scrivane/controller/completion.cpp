// When completion runs, what it asks, and how an accepted suggestion is applied.
#include "hostlink/editor.h"
#include "platform/base/logger.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/word_chars.h"
#include <algorithm>

namespace scrivane {

void ScrivaneController::restartCompletionTimer() {
  // The callback uses this directly, which relies on dispose() cancelling the timer.
  completionTimer_ = rt::Timer::once(kCompletionDelayMs, [this] { rt::spawn(runCompletion(), QStringLiteral("editor completion")); });
}

QCoro::Task<> ScrivaneController::extractWords() {
  auto alive = alive_;
  auto extracting = ks::hostlink::wordsExtract(rope_->native());
  QList<QString> words;
  try {
    words = co_await std::move(extracting);
  } catch (const std::exception& e) {
    // The last word set stays; the next version tries again.
    ks::commonPrint().log(QStringLiteral("editor word extraction failed: ") + QString::fromUtf8(e.what()), ks::LogLevel::warning);
    co_return;
  }
  // The controller may have been destroyed during the wait. The local copy of alive_ is read
  // first, because disposed_ is a member and can be read only while the object exists.
  if (!*alive || disposed_) co_return;
  words_ = QSet<QString>(words.begin(), words.end());
}

QCoro::Task<> ScrivaneController::runCompletion() {
  auto alive = alive_;
  if (wordCompletion && wordsVersion_ < version_) {
    wordsVersion_ = version_;  // before the wait: a second run of this version starts no extraction
    auto extracting = extractWords();
    co_await std::move(extracting);
  }
  // Text, caret and focus may have changed during the extraction, so they are read only now, after
  // the object is known to be alive. A missing focus node doesn't block completion.
  if (!*alive || disposed_) co_return;
  tk::FocusNode* focus = focusNode();
  if (completionWanted_ && (!focus || focus->hasFocus()))
    showCompletion(complete());
  else
    showCompletion(std::nullopt);
}

// A range selection gets no completion. Without a completionSource the collected words are
// offered; with one, the source gets a request that describes the document at this version.
std::optional<ScrivaneCompletion> ScrivaneController::complete() {
  if (!selection_.isCollapsed()) return std::nullopt;
  const int caret = selection_.extentOffset;
  if (!completionSource) {
    const QString prefix = getCurrentWordPrefixAt(caret);
    return ScrivaneCompletion{prefix, wordSuggestionsFor(prefix)};
  }
  ScrivaneCompletionRequest request;
  request.lines = std::make_shared<const DocumentLines>(*this);
  request.version = version_;
  const int at = version_;
  // Bound to the version of the request, so it answers for edits up to that version even if the
  // document has moved on. The source may keep the request longer than the controller lives; the
  // weak flag then makes the answer nullopt.
  request.editedLinesSince = [this, alive = std::weak_ptr<bool>(alive_), at](int since) -> std::optional<LineEdit> {
    auto live = alive.lock();
    if (!live || !*live) return std::nullopt;
    return linesEditedBetween(since, at);
  };
  request.line = getLineAtOffset(caret);
  request.lineText = getLineText(request.line);
  // The column is in UTF-16 units: two characters into a line that starts with an emoji is column
  // 3.
  request.column = TextOffsets(request.lineText).toUtf16Offset(caret - getLineStartOffset(request.line));
  if (wordCompletion) request.words = words_;
  return completionSource(request);
}

void ScrivaneController::showCompletion(std::optional<ScrivaneCompletion> completion) {
  if (completion && !completion->suggestions.isEmpty()) {
    // Counted in characters, like the caret: with the caret at 42 and prefix "con" the replaced
    // text starts at 39.
    completionStart_ = selection_.extentOffset - scalarLength(completion->prefix);
    suggestions_->setValue(std::move(completion->suggestions));
    selectedSuggestion_->setValue(0);
  } else {
    suggestions_->setValue(std::nullopt);
  }
}

// Walks back from the caret over word characters. For "x = cou" with the caret at the end, k is 7,
// the walk stops at the space at 3, and the result is "cou". It is empty if the run's first
// character may not begin a word.
QString ScrivaneController::getCurrentWordPrefixAt(int offset) const {
  offset = std::clamp(offset, 0, length());
  if (offset == 0) return {};
  const int line = getLineAtOffset(offset);
  const QString text = getLineText(line);
  const int k = TextOffsets(text).toUtf16Offset(offset - getLineStartOffset(line));
  if (k <= 0) return {};
  int i = k - 1;
  while (i >= 0 && isWordChar(text[i].unicode())) --i;
  if (i + 1 >= k) return {};
  if (!isWordStartChar(text[i + 1].unicode())) return {};
  return text.mid(i + 1, k - i - 1);
}

QList<ScrivaneSuggestion> ScrivaneController::wordSuggestionsFor(const QString& prefix) const {
  if (prefix.isEmpty() || !wordCompletion) return {};
  QList<QString> found;
  for (const auto& w : words_)
    if (w.startsWith(prefix) && w != prefix) found.append(w);
  // A QSet has no useful order, so the words are sorted, shorter first and then by code unit: for
  // "coun" that gives "count", "counter", "country".
  std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  QList<ScrivaneSuggestion> out;
  out.reserve(found.size());
  for (auto& w : found) out.append(ScrivaneSuggestion{w, std::nullopt, std::nullopt});
  return out;
}

void ScrivaneController::moveSuggestionSelection(int delta) {
  const auto& list = suggestions_->value();
  const int n = list ? int(list->size()) : 0;
  if (n == 0) return;
  const auto current = selectedSuggestion_->value();
  if (!current) {
    selectedSuggestion_->setValue(delta < 1 ? n - 1 : 0);
    return;
  }
  // The remainder of a negative number is negative in C++, so n is added before the second
  // remainder: from 0 with delta -1 and n 5, -1 becomes 4 and the choice wraps to the last entry.
  selectedSuggestion_->setValue((((*current + delta) % n) + n) % n);
}

void ScrivaneController::acceptSuggestion(std::optional<int> index) {
  const auto list = suggestions_->value();
  if (!list || list->isEmpty()) return;
  const int n = int(list->size());
  const int i = std::clamp(index.value_or(selectedSuggestion_->value().value_or(0)), 0, n - 1);
  // The list and the entry are copies, so whatever commitComposition() does to the suggestions
  // can't change the choice.
  const ScrivaneSuggestion s = (*list)[i];
  commitComposition();
  const int caret = selection_.extentOffset;
  const int lineStart = getLineStartOffset(getLineAtOffset(caret));
  // completionStart_ dates from when the list was shown. Clamping keeps the replaced range on the
  // caret's line and never past the caret.
  const int start = std::clamp(completionStart_, lineStart, caret);
  if (!s.snippet) {
    replaceRange(start, caret, s.label);
    // While this is false, a timed run hides the list, so the word just accepted doesn't bring it
    // up again.
    completionWanted_ = false;
  } else {
    insertSnippet(*s.snippet, start);
  }
  suggestions_->setValue(std::nullopt);
}

bool ScrivaneController::startsWord(const QString& text) {
  return !text.isEmpty() && isWordStartChar(text[0].unicode()) && !text.contains(QLatin1Char('\n'));
}

}  // namespace scrivane
