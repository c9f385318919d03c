// Snippets: the template expander and the tab stops the user walks.
#include "scrivane/controller/controller.h"
#include "scrivane/controller/snippet_expansion.h"
#include "scrivane/text_offsets.h"
#include <map>

namespace scrivane {

namespace {

// Walks the template once, with i counting UTF-16 units of the input and chars_ counting
// characters of the output. Stops are recorded from chars_, so text must go out through put() to
// keep the two in step. expand() and dollar() call each other, which is how placeholders nest.
class Expander {
 public:
  Expander(const QString& body, const QString& indent, const QString& unit) : s_(body), indent_(indent), unit_(unit) {}

  SnippetExpansion run() {
    expand(0, false);
    SnippetExpansion out;
    out.text = out_;
    // The map is ordered by number, so stops come out ascending whatever their place in the text;
    // 0 is held back to be the last. Without a "$0" an empty range at the end takes its place, so
    // the list is never empty.
    for (const auto& [number, range] : stops_)
      if (number > 0) out.stops.push_back(range);
    auto zero = stops_.find(0);
    out.stops.push_back(zero != stops_.end() ? zero->second : std::make_pair(chars_, chars_));
    return out;
  }

 private:
  void put(const QString& t) {
    out_ += t;
    chars_ += scalarLength(t);
  }
  // The first stop recorded for a number wins. A repeated number still writes its placeholder text
  // but adds no second range.
  void stop(int number, int start, int end) { stops_.try_emplace(number, start, end); }

  // Digits at i: (value, end index) or (-1, i).
  std::pair<int, int> digits(int i) const {
    // isDigit also accepts digits of other scripts, hence the extra test for ASCII.
    int j = i;
    while (j < s_.size() && s_[j].isDigit() && s_[j].unicode() < 128) ++j;
    if (j == i) return {-1, i};
    return {s_.mid(i, j - i).toInt(), j};
  }

  // Expands from i; inside a placeholder stops at its closing brace and returns the index after it,
  // or -1 when the brace never comes.
  int expand(int i, bool inPlaceholder) {
    while (i < s_.size()) {
      const QChar c = s_[i];
      if (inPlaceholder && c == QLatin1Char('}')) return i + 1;
      // A backslash before any other character is ordinary text and is copied along with it.
      if (c == QLatin1Char('\\') && i + 1 < s_.size() &&
          (s_[i + 1] == QLatin1Char('$') || s_[i + 1] == QLatin1Char('}') || s_[i + 1] == QLatin1Char('\\'))) {
        put(QString(s_[i + 1]));
        i += 2;
        continue;
      }
      if (c == QLatin1Char('$')) {
        const int next = dollar(i);
        if (next >= 0) {
          i = next;
          continue;
        }
        // No stop form was found, so only the "$" is copied and scanning goes on right after it;
        // "${x}" thus comes out unchanged.
        put(QStringLiteral("$"));
        ++i;
        continue;
      }
      if (c == QLatin1Char('\n')) {
        put(QStringLiteral("\n") + indent_);
        ++i;
        continue;
      }
      if (c == QLatin1Char('\t')) {
        put(unit_);
        ++i;
        continue;
      }
      // Both halves of a pair go out in one put(), so that they are counted as one character.
      if (c.isHighSurrogate() && i + 1 < s_.size()) {
        put(s_.mid(i, 2));
        i += 2;
        continue;
      }
      put(QString(c));
      ++i;
    }
    return inPlaceholder ? -1 : i;
  }

  // A stop form starting with "$" at i: the index after it, or -1 when it is none.
  int dollar(int i) {
    auto [n, after] = digits(i + 1);
    if (n >= 0) {
      stop(n, chars_, chars_);
      return after;
    }
    if (i + 1 >= s_.size() || s_[i + 1] != QLatin1Char('{')) return -1;
    std::tie(n, after) = digits(i + 2);
    if (n < 0 || after >= s_.size()) return -1;
    if (s_[after] == QLatin1Char('}')) {
      stop(n, chars_, chars_);
      return after + 1;
    }
    if (s_[after] != QLatin1Char(':')) return -1;
    // Expand the placeholder tentatively; without its closing brace the whole form is text.
    const QString savedOut = out_;
    const int savedChars = chars_;
    // Stops are saved too, because a nested placeholder may have recorded some before the brace
    // proved missing. After the rollback the inside is scanned again as plain body: "${1:$2"
    // yields the text "${1:" with stop 2 at offset 4.
    const auto savedStops = stops_;
    const int start = chars_;
    const int end = expand(after + 1, true);
    if (end < 0) {
      out_ = savedOut;
      chars_ = savedChars;
      stops_ = savedStops;
      return -1;
    }
    // Recorded after the contents are expanded, since only then is the end known: "${1:ab}" at the
    // start of the output gives 0 to 2.
    stop(n, start, chars_);
    return end;
  }

  // References to the caller's strings, so an Expander must not outlive them; expandSnippet uses
  // it within a single expression.
  const QString& s_;
  const QString& indent_;
  const QString& unit_;
  QString out_;
  int chars_ = 0;
  std::map<int, std::pair<int, int>> stops_;
};

}  // namespace

SnippetExpansion expandSnippet(const QString& body, const QString& indent, const QString& indentUnit) {
  return Expander(body, indent, indentUnit).run();
}

// Replaces the text from start to the selection's end, then selects the first stop. Committing and
// flushing come first because they can change the text and selection that the next lines read.
void ScrivaneController::insertSnippet(const ScrivaneSnippet& snippet, int start) {
  if (readOnly) return;
  commitComposition();
  flushBuffer();
  const int end = selection_.end();
  const QString lineText = getLineText(getLineAtOffset(start));
  int blanks = 0;
  while (blanks < lineText.size() && (lineText[blanks] == QLatin1Char(' ') || lineText[blanks] == QLatin1Char('\t'))) ++blanks;
  // The indentation is read before the replacement, from the blanks that open the line holding
  // start, and is repeated after each line break of the body.
  SnippetExpansion expansion = expandSnippet(snippet.body, lineText.left(blanks), tabSpace());
  replaceRange(start, end, expansion.text);
  completionWanted_ = false;
  // Stops arrive relative to the snippet: 0 to 2 inserted at 40 becomes 40 to 42.
  for (auto& [a, b] : expansion.stops) {
    a += start;
    b += start;
  }
  const auto first = expansion.stops.front();
  // A single stop leaves nothing to walk to, so it is selected without starting a session.
  // Otherwise the stops are stored only now, after the insertion, which is therefore not tracked
  // against them.
  if (expansion.stops.size() < 2) {
    snippetStops_.reset();
  } else {
    snippetStops_ = std::move(expansion.stops);
    snippetIndex_ = 0;
  }
  selectSnippetStop(first);
}

void ScrivaneController::selectSnippetStop(std::pair<int, int> range) {
  setSelection(tk::TextSelection::range(range.first, range.second));
}

bool ScrivaneController::nextSnippetStop() { return moveSnippetStop(1); }

bool ScrivaneController::previousSnippetStop() { return moveSnippetStop(-1); }

void ScrivaneController::endSnippet() { snippetStops_.reset(); }

// The selection must still lie within the current stop; if it has left, the session ends, nothing
// moves and the result is false. Going back from the first stop stays on it and still returns
// true.
bool ScrivaneController::moveSnippetStop(int delta) {
  if (!snippetStops_) return false;
  const auto& stops = *snippetStops_;
  const auto current = stops[size_t(snippetIndex_)];
  if (selection_.start() < current.first || selection_.end() > current.second) {
    snippetStops_.reset();
    return false;
  }
  const int count = int(stops.size());
  snippetIndex_ = std::clamp(snippetIndex_ + delta, 0, count - 1);
  // A copy is needed: arriving at the last stop resets snippetStops_, which destroys the list that
  // stops refers to.
  const auto target = stops[size_t(snippetIndex_)];
  if (snippetIndex_ == count - 1) snippetStops_.reset();
  selectSnippetStop(target);
  return true;
}

// An edit inside the current stop, its edges included, resizes that stop and shifts those behind
// it; an edit elsewhere ends the session. With the current stop at 10 to 14, replacing its 4
// characters by 1 makes it 10 to 11 and moves a stop at 14 to 11.
void ScrivaneController::trackSnippetEdit(int offset, int removed, int inserted) {
  if (!snippetStops_) return;
  auto& stops = *snippetStops_;
  auto& current = stops[size_t(snippetIndex_)];
  if (offset < current.first || offset + removed > current.second) {
    snippetStops_.reset();
    return;
  }
  const int delta = inserted - removed;
  // Later stops are compared with the end as it was before the edit, because their own offsets
  // have not been shifted yet.
  const int oldEnd = current.second;
  current.second += delta;
  for (size_t j = 0; j < stops.size(); ++j) {
    if (int(j) == snippetIndex_) continue;
    if (stops[j].first >= oldEnd) {
      stops[j].first += delta;
      stops[j].second += delta;
    }
  }
}

}  // namespace scrivane
