#pragma once
// Pieces shared by the grammars: highlight.js's character classes (ASCII words, ECMAScript
// white space), a run collector, and the comment body with its doctags.
#include "scrivane/highlight/tokens.h"
#include <QStringView>

namespace scrivane::highlight::detail {

inline bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isHexDigit(char16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// \w of a regular expression without the unicode flag.
inline bool isWord(char16_t c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; }
// \s of ECMAScript: white space and line terminators.
bool isSpace(char16_t c);
inline char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

inline char16_t at(QStringView s, int i) { return i >= 0 && i < s.size() ? s[i].unicode() : 0; }
inline bool wordAt(QStringView s, int i) { return i >= 0 && i < s.size() && isWord(s[i].unicode()); }
// \b between i - 1 and i.
inline bool boundaryAt(QStringView s, int i) { return wordAt(s, i - 1) != wordAt(s, i); }
// Whether `word` (ASCII) is at i; case-insensitively when `ci`.
bool hasAt(QStringView s, int i, const char* word, bool ci = false);
// The end of the run of characters from i for which `pred` holds.
template <class P>
int runEnd(QStringView s, int i, P pred) {
  while (i < s.size() && pred(s[i].unicode())) ++i;
  return i;
}
inline int skipSpaces(QStringView s, int i) { return runEnd(s, i, isSpace); }

// Collects runs under a stack of scopes; adjacent runs of one path merge.
class RunSink {
 public:
  void push(Scope s) { path_.push(s); }
  void pop() { path_.pop(); }
  const ScopePath& path() const { return path_; }
  // Code units [a, b) under the current path.
  void add(int a, int b);
  // [a, b) under the current path with `s` added.
  void addIn(Scope s, int a, int b) {
    push(s);
    add(a, b);
    pop();
  }
  std::vector<TokenRun> take() { return std::move(runs_); }

 private:
  ScopePath path_;
  std::vector<TokenRun> runs_;
};

// Appends `more`, moved by `shift` code units, to `runs`, merging touching runs of one path.
void appendRuns(std::vector<TokenRun>& runs, const std::vector<TokenRun>& more, int shift);

// A comment's text [from, end) with the current path a comment: marks the doctags ("TODO:",
// "FIXME:" ...). `ci`: the grammar ignores case, so doctags match in any case and runs of
// three English words hide the doctags inside them, as highlight.js does.
void commentBody(QStringView s, int from, int end, bool ci, RunSink& out);

// A C-style number (highlight.js's C_NUMBER_RE) at i followed by a word boundary: its end,
// or -1.
int cNumberEnd(QStringView s, int i);

}  // namespace scrivane::highlight::detail
