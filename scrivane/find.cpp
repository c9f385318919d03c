/*
 * Keeps a list of search matches in step with a document while it is edited, and replaces them on
 * request. A new query searches small documents at once and large ones in a worker; both paths
 * then pick the match at the caret and hand the highlights to the controller. Edits are taken in
 * two steps: the edit listener shifts the matches and widens a dirty range, and the change
 * listener searches those lines again. Late background results are recognised by a generation
 * number and the document version. Coroutines and callbacks hold a shared alive flag, since the
 * object may be destroyed while they wait.
 */
#include "scrivane/find.h"
#include "platform/base/errors.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "scrivane/text_offsets.h"
#include <algorithm>

namespace scrivane {

namespace {

std::optional<ks::Regex> compilePattern(const QString& pattern, bool caseSensitive) {
  ks::Regex::Options options;
  options.multiLine = true;
  options.caseless = !caseSensitive;
  // Matches are character ranges: an empty match between the halves of a pair would be a
  // duplicate highlight, and replacing all there would split the character.
  options.wholeCharacters = true;
  return ks::Regex::compile(pattern, options);
}

// Whether any code unit is a surrogate; blocks are or-ed without branches so the loop
// vectorises (a 10 MB text takes about a millisecond).
bool hasSurrogates(QStringView text) {
  const char16_t* p = text.utf16();
  const qsizetype n = text.size();
  constexpr qsizetype kBlock = 1024;
  for (qsizetype at = 0; at < n; at += kBlock) {
    const qsizetype end = std::min(n, at + kBlock);
    unsigned found = 0;
    // The mask keeps the top five bits, which are the same for both halves of a pair: 0xD83D and
    // 0xDE00 each give 0xD800, while 0xE000 does not.
    for (qsizetype k = at; k < end; ++k) found |= unsigned((p[k] & 0xF800) == 0xD800);
    if (found) return true;
  }
  return false;
}

// No value means that the expression is invalid or hit a limit, and an empty list means that it
// ran and matched nothing. searchLines relies on the difference.
std::optional<QList<qint32>> matchesWith(const std::optional<ks::Regex>& re, const QString& text) {
  if (!re) return std::nullopt;
  auto pairs = re->findAll(text);
  if (!pairs) return std::nullopt;  // a search limit counts as an invalid expression
  if (pairs->empty()) return QList<qint32>();
  if (!hasSurrogates(text)) {
    // Every code unit is one character: the indexes are the offsets.
    QList<qint32> out;
    out.reserve(qsizetype(pairs->size()) * 2);
    for (auto [s, e] : *pairs) out << s << e;
    return out;
  }
  // The regex reports UTF-16 indexes, but the document counts characters: an "a" after one
  // surrogate pair is found at 2 to 3 and becomes 1 to 2.
  return TextOffsets(text).toScalarRanges(*pairs);
}

}  // namespace

FindController::FindController(ScrivaneController& controller)
    : controller_(controller),
      findInput_(std::make_unique<tk::TextEditingController>()),
      replaceInput_(std::make_unique<tk::TextEditingController>()),
      findFocus_(std::make_unique<tk::FocusNode>(QStringLiteral("find"))),
      replaceFocus_(std::make_unique<tk::FocusNode>(QStringLiteral("replace"))) {
  editToken_ = controller_.addEditListener([this](int s, int r, int a) { onEdit(s, r, a); });
  changeToken_ = controller_.addListener([this] { onCodeControllerChanged(); });
  findInputToken_ = findInput_->addListener([this] { onFindInputChanged(); });
}

// The flag is cleared before anything else, so a coroutine or callback that resumes later sees it
// and leaves the members alone.
FindController::~FindController() {
  *alive_ = false;
  if (!disposed_) dispose();
}

void FindController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  researchTimer_.cancel();
  // The editor controller may be disposed first; its listeners are removed only while it still
  // stands.
  if (!controller_.isDisposed()) {
    controller_.removeEditListener(editToken_);
    controller_.removeListener(changeToken_);
  }
  findInput_->removeListener(findInputToken_);
  findInput_->dispose();
  replaceInput_->dispose();
  findFocus_->dispose();
  replaceFocus_->dispose();
  tk::ChangeNotifier::dispose();
}

// Compiles its own expression and uses no member state, which is what lets the background search
// run it in a worker.
std::optional<QList<qint32>> FindController::matchesIn(const QString& text, const QString& pattern,
                                                       bool caseSensitive) {
  return matchesWith(compilePattern(pattern, caseSensitive), text);
}

// Plain text takes the same regex path with its special characters escaped, so "a.b" finds only
// those three characters.
QString FindController::pattern() const { return isRegex_ ? text_ : ks::Regex::escape(text_); }

// Compiles only when the pattern or the case option differs from the last key. A failed compile is
// kept as well, so an invalid expression is not tried again on each edit.
const std::optional<ks::Regex>& FindController::regExp() {
  std::pair<QString, bool> key{pattern(), caseSensitive_};
  if (regExpKey_ != key) {
    regExp_ = compilePattern(key.first, key.second);
    regExpKey_ = std::move(key);
  }
  return regExp_;
}

std::optional<QList<qint32>> FindController::searchIn(const QString& text) { return matchesWith(regExp(), text); }

// ---- Searching ---------------------------------------------------------------------------------

void FindController::find(const QString& query, bool scrollToMatch) {
  text_ = query;
  researchTimer_.cancel();
  dirtyRange_.reset();
  // Makes the result of a background search already under way count as stale.
  ++searchGeneration_;
  pendingBackgroundSearch_.reset();
  if (query.isEmpty()) {
    clearMatches();
    return;
  }
  if (controller_.length() >= kBackgroundChars) {
    clearMatches();
    // Set after clearMatches(), which would otherwise drop it. If a background loop is already
    // running, it picks this request up on its next round, so a second one is not started.
    pendingBackgroundSearch_ = PendingSearch{scrollToMatch};
    if (!searchingInBackground_) rt::spawn(searchInBackground(), QStringLiteral("find"));
    return;
  }
  matchOffsets_ = searchIn(controller_.text()).value_or(QList<qint32>());
  showMatches(scrollToMatch);
}

// Repeats until a result fits the present query and document or the request is withdrawn. If the
// user types on or edits while the worker runs, the result is dropped, the request stays pending
// and the loop reads the text anew.
QCoro::Task<> FindController::searchInBackground() {
  auto alive = alive_;
  searchingInBackground_ = true;
  try {
    while (!disposed_ && pendingBackgroundSearch_) {
      const int generation = searchGeneration_;
      const int version = controller_.version();
      const QString pat = pattern();
      const bool sensitive = caseSensitive_;
      auto read = controller_.readText();
      QString whole = co_await read;
      // After each wait the alive flag is tested before any member, because disposed_ itself is
      // gone once the object is destroyed.
      if (!*alive) co_return;
      if (disposed_) break;
      auto work = rt::inWorker(
          [pat, sensitive](QString subject) { return matchesIn(subject, pat, sensitive).value_or(QList<qint32>()); },
          std::move(whole));
      QList<qint32> found = co_await work;
      if (!*alive) co_return;
      if (!disposed_ && pendingBackgroundSearch_ && generation == searchGeneration_ &&
          version == controller_.version()) {
        const bool scroll = pendingBackgroundSearch_->scrollToMatch;
        pendingBackgroundSearch_.reset();
        matchOffsets_ = std::move(found);
        selectMatchAtCaret();
        if (scroll) scrollToCurrentMatch();
        updateHighlights();
      }
    }
  } catch (...) {
    // Without this reset a failed search would leave the flag set, and find() would never start
    // another loop.
    if (*alive) searchingInBackground_ = false;
    throw;
  }
  searchingInBackground_ = false;
}

void FindController::showMatches(bool scroll) {
  selectMatchAtCaret();
  if (scroll) scrollToCurrentMatch();
  updateHighlights();
}

void FindController::selectMatchAtCaret() {
  if (matchOffsets_.isEmpty()) {
    currentMatchIndex_ = -1;
    return;
  }
  int from = controller_.selection().start();
  // The caret may stand right behind text that replaced an empty match, where another empty match
  // can begin. Stepping one further prevents choosing the same spot again: an empty match at 5
  // replaced by "xy" records 7, and the search starts from 8.
  if (replacedEmptyEnd_ && *replacedEmptyEnd_ == from) ++from;
  const int index = firstMatchFrom(from);
  currentMatchIndex_ = index < 0 ? 0 : index;
}

// Binary search over the flat start and end pairs, which must stay sorted by start. With matches 3
// to 5 and 9 to 11, offset 4 gives index 1 and offset 10 gives -1.
int FindController::firstMatchFrom(int offset) const {
  int lo = 0, hi = matchCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (matchOffsets_[2 * mid] < offset) lo = mid + 1;
    else hi = mid;
  }
  return lo < matchCount() ? lo : -1;
}

void FindController::scrollToCurrentMatch() {
  if (currentMatchIndex_ < 0 || currentMatchIndex_ >= matchCount()) return;
  const int start = matchOffsets_[2 * currentMatchIndex_];
  controller_.setSelection(tk::TextSelection::collapsed(start));
  try {
    controller_.scrollToLine(controller_.getLineAtOffset(start));
  } catch (const ks::StateError&) {
    // No view is mounted; the selection still moved.
  }
}

void FindController::updateHighlights() {
  controller_.setSearchHighlights(PackedHighlights(matchOffsets_, currentMatchIndex_));
  notifyListeners();
}

void FindController::clearMatches() {
  // A background search may still be running; the new generation keeps its matches from appearing
  // after the clear.
  ++searchGeneration_;
  pendingBackgroundSearch_.reset();
  matchOffsets_.clear();
  currentMatchIndex_ = -1;
  updateHighlights();
}

void FindController::next() {
  const int count = matchCount();
  if (count == 0) return;
  currentMatchIndex_ = (currentMatchIndex_ + 1) % count;
  scrollToCurrentMatch();
  updateHighlights();
}

void FindController::previous() {
  const int count = matchCount();
  if (count == 0) return;
  // Adding count - 1 steps back without going below zero: from index 0 of 3 it gives 2.
  currentMatchIndex_ = ((currentMatchIndex_ + count - 1) % count + count) % count;
  scrollToCurrentMatch();
  updateHighlights();
}

// ---- Options and the panel ---------------------------------------------------------------------

void FindController::show(bool replace) {
  // setActive() returns early when the panel is already open, so focus has to be requested here;
  // on opening, the posted callback does it.
  if (isActive_) findFocus_->requestFocus();
  setActive(true);
  setReplaceMode(replace);
}

void FindController::hide() {
  setReplaceMode(false);
  setActive(false);
}

void FindController::setActive(bool active) {
  if (active == isActive_) return;
  isActive_ = active;
  if (active) {
    rt::post([alive = alive_, this] {
      if (*alive && !disposed_) findFocus_->requestFocus();
    });
    // The panel remembers its query. Searching without scrolling leaves the caret where it is.
    if (!text_.isEmpty()) find(text_, false);
  } else {
    clearMatches();
  }
  notifyListeners();
}

void FindController::setRegex(bool regex) {
  if (regex == isRegex_) return;
  isRegex_ = regex;
  if (!text_.isEmpty()) find(text_, false);
  notifyListeners();
}

void FindController::setCaseSensitive(bool sensitive) {
  if (sensitive == caseSensitive_) return;
  caseSensitive_ = sensitive;
  if (!text_.isEmpty()) find(text_, false);
  notifyListeners();
}

void FindController::setReplaceMode(bool replace) {
  if (replace == isReplaceMode_) return;
  isReplaceMode_ = replace;
  notifyListeners();
}

void FindController::onFindInputChanged() {
  replacedEmptyEnd_.reset();
  find(findInput_->text());
}

// ---- Tracking edits ----------------------------------------------------------------------------

void FindController::onEdit(int s, int r, int a) {
  // s is the edit's start, r the characters removed and a those added. Replacing 4 to 6 by five
  // characters keeps a match at 1 to 4, drops one at 5 to 8 and moves one at 6 to 8 to 9 to 11.
  if (!isActive_ || text_.isEmpty()) return;
  const int delta = a - r;
  // The list is compacted in place; out never gets ahead of k, so no pair is overwritten before it
  // is read.
  qsizetype out = 0;
  for (qsizetype k = 0; k + 1 < matchOffsets_.size(); k += 2) {
    const int ms = matchOffsets_[k], me = matchOffsets_[k + 1];
    if (me <= s) {
      matchOffsets_[out++] = ms;
      matchOffsets_[out++] = me;
    } else if (ms < s + r) {
      continue;  // overlaps the edit
    } else {
      matchOffsets_[out++] = ms + delta;
      matchOffsets_[out++] = me + delta;
    }
  }
  matchOffsets_.resize(out);

  if (dirtyRange_) {
    // An earlier dirty range is first carried into the new offsets and then widened. A range of 10
    // to 12 followed by two characters inserted at 3 becomes 12 to 14 and then 3 to 14.
    auto moved = [&](int p) { return p <= s ? p : p < s + r ? s + a : p + delta; };
    dirtyRange_ = std::pair{std::min(moved(dirtyRange_->first), s), std::max(moved(dirtyRange_->second), s + a)};
  } else {
    dirtyRange_ = std::pair{s, s + a};
  }
}

void FindController::onCodeControllerChanged() {
  if (!dirtyRange_) return;
  const auto [start, end] = *dirtyRange_;
  // Cleared before the search, so that a change notification raised by the search itself finds no
  // work.
  dirtyRange_.reset();
  if (!isActive_ || text_.isEmpty()) return;
  const bool complete = searchLines(start, end);
  if (!complete && isRegex_) {
    // A regular expression may match across the re-searched lines' edges.
    researchTimer_.cancel();
    // The cheap line search has already updated the highlights; the full search waits for a pause,
    // as each further incomplete pass restarts the timer.
    researchTimer_ = rt::Timer::once(kResearchDelayMs, [alive = alive_, this] {
      if (*alive && !disposed_ && isActive_ && !text_.isEmpty()) reperformSearch();
    });
  }
}

// Returns true when no full search need follow: the lines covered the whole document, a full
// search was started instead, or the expression is invalid.
bool FindController::searchLines(int start, int end) {
  const int first = controller_.getLineAtOffset(start);
  const int last = controller_.getLineAtOffset(end);
  if (last - first > kLineResearchBreaks) {
    reperformSearch();
    return true;
  }
  const int lineCount = controller_.lineCount();
  const int from = controller_.getLineStartOffset(first);
  // Leaves out the break after the last line, so that to is that line's end and the range has the
  // same length as the joined text.
  const int to = last + 1 < lineCount ? controller_.getLineStartOffset(last + 1) - 1 : controller_.length();
  if (to - from >= kBackgroundChars) {
    // Lines this long are never read or searched on the UI thread either.
    reperformSearch();
    return true;
  }
  const QString lines = controller_.getLinesRange(first, last + 1).join(QLatin1Char('\n'));
  auto found = searchIn(lines);
  if (!found) return true;  // an invalid expression leaves the matches as they are

  // Old matches that start in [from, to] give way to the found ones.
  int a = firstMatchFrom(from);
  if (a < 0) a = matchCount();
  // The bound includes to because an empty match can stand at the very end of the last line.
  int b = a;
  while (b < matchCount() && matchOffsets_[2 * b] <= to) ++b;
  QList<qint32> merged;
  merged.reserve(matchOffsets_.size() - 2 * (b - a) + found->size());
  merged.append(matchOffsets_.mid(0, 2 * a));
  // Found offsets count from the first searched line and are moved to document offsets. Putting
  // them between the untouched head and tail keeps the list sorted.
  for (qint32 v : *found) merged.append(v + from);
  merged.append(matchOffsets_.mid(2 * b));
  matchOffsets_ = std::move(merged);
  selectMatchAtCaret();
  updateHighlights();
  return first == 0 && last == lineCount - 1;
}

void FindController::reperformSearch() { find(text_, false); }

// ---- Replacing ---------------------------------------------------------------------------------

void FindController::replace() {
  // Committing can edit the text and so shift or drop matches, which is why the current match is
  // read only afterwards.
  controller_.commitComposition();
  if (currentMatchIndex_ < 0 || currentMatchIndex_ >= matchCount()) return;
  const QString replacement = ScrivaneController::normalizeLineBreaks(replaceInput_->text());
  const int start = matchOffsets_[2 * currentMatchIndex_];
  const int end = matchOffsets_[2 * currentMatchIndex_ + 1];
  // Replacing nothing by nothing would leave the same match current, so the command moves on
  // instead.
  if (start == end && replacement.isEmpty()) {
    next();
    return;
  }
  // Must be set before replaceRange(), because the search that follows the edit reads it when
  // choosing the next match.
  if (start == end) replacedEmptyEnd_ = start + scalarLength(replacement);
  else replacedEmptyEnd_.reset();
  controller_.replaceRange(start, end, replacement);
}

QCoro::Task<> FindController::replaceAll() {
  controller_.commitComposition();
  if (matchOffsets_.isEmpty()) co_return;
  auto alive = alive_;
  // Ropes hold LF breaks only, as replace() writes them.
  const QString replacement = ScrivaneController::normalizeLineBreaks(replaceInput_->text());
  if (controller_.length() >= kBackgroundChars) {
    // The query is copied before the first wait, so the worker uses what was asked for even if the
    // options change meanwhile.
    const int version = controller_.version();
    const QString pat = pattern();
    const bool sensitive = caseSensitive_;
    auto read = controller_.readText();
    QString whole = co_await read;
    if (!*alive) co_return;
    auto work = rt::inWorker(
        [pat, sensitive, replacement](QString subject) -> std::optional<QByteArray> {
          auto re = compilePattern(pat, sensitive);
          if (!re) return std::nullopt;
          auto replaced = re->replaceAll(subject, replacement);
          if (!replaced) return std::nullopt;
          // Encoding happens in the worker too, which keeps this pass over a large text off the UI
          // thread.
          return replaced->toUtf8();
        },
        std::move(whole));
    std::optional<QByteArray> replaced = co_await work;
    if (!*alive || !replaced) co_return;
    auto build = ScrivaneDocument::fromUtf8(std::move(*replaced));
    std::unique_ptr<ScrivaneDocument> document = co_await build;
    // If the document was edited during the waits, the replaced text is out of date and is thrown
    // away, so those edits survive.
    if (*alive && !disposed_ && version == controller_.version()) {
      try {
        controller_.replaceDocument(*document);
      } catch (...) {
        // The temporary document is disposed on each way out, including a failed replacement.
        document->dispose();
        throw;
      }
      document->dispose();
      find(text_, false);
    } else {
      document->dispose();
    }
    co_return;
  }
  const auto& re = regExp();
  if (!re) co_return;
  auto replaced = re->replaceAll(controller_.text(), replacement);
  if (!replaced) co_return;  // a search limit: nothing is replaced
  controller_.replaceText(*replaced);
  // The replacement may itself contain matches, so the new text is searched from scratch; find()
  // also drops the dirty range and any waiting timer.
  find(text_, false);
}

}  // namespace scrivane
