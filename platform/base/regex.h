#pragma once
// Regular expressions on PCRE2's 16-bit library over UTF-16 code units (no UTF mode), for the
// editor's find and the module engine's guards. Patterns are read as ECMAScript (non-Unicode
// mode, with the web grammar's relaxations) or as PCRE2 itself. Every search runs under match,
// depth and memory limits and a deadline, so a hostile pattern fails instead of freezing the
// thread; callers treat a limit like an invalid expression.
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ks {

// How a pattern is read.
struct RegexOptions {
  enum class Syntax { ecmaScript, pcre };
  Syntax syntax = Syntax::ecmaScript;
  // `^` and `$` also match at line breaks.
  bool multiLine = false;
  bool caseless = false;
  // `.` also matches line breaks.
  bool dotAll = false;
  // After an empty match the search steps over a whole surrogate pair, so that no match (and
  // no replacement) lands between its halves. ECMAScript's non-Unicode mode steps one unit.
  bool wholeCharacters = false;
};

// Bounds of one search: each engine call stops at the match limit (backtracking steps), the
// depth limit and the memory limit; a whole search stops past the deadline. The defaults keep
// a search of one pattern to about 100 ms.
struct RegexLimits {
  uint32_t match = 20'000'000;
  uint32_t depth = 100'000;
  uint32_t heapKiB = 16384;
  int deadlineMs = 100;
};

// One compiled expression; cheap to copy (the code is shared) and usable from any thread.
class Regex {
 public:
  using Options = RegexOptions;
  using Syntax = RegexOptions::Syntax;
  using Limits = RegexLimits;
  enum class Result { match, noMatch, limit };
  // UTF-16 indexes of the subject; an unset group is (-1, -1).
  struct Span {
    qsizetype start = -1;
    qsizetype end = -1;
    bool operator==(const Span&) const = default;
  };
  struct Match {
    Span whole;
    // Groups 1 to captureCount(), in order.
    QList<Span> groups;
  };
  struct Found {
    Result result = Result::noMatch;
    Match match;
  };

  // None when the pattern does not compile (or is not valid ECMAScript, where told apart).
  static std::optional<Regex> compile(const QString& pattern, Options options = {}, Limits limits = {});
  // The text with every ECMAScript metacharacter escaped, so that it matches itself literally.
  static QString escape(QStringView literal);

  // Whether the expression matches somewhere in the subject.
  Result match(QStringView subject) const;
  // The first match that starts at or after `from`.
  Found exec(QStringView subject, qsizetype from = 0) const;
  // Every match in order, empty ones included, as (start, end) UTF-16 pairs; the next search
  // starts at a match's end, or one code unit (one character with wholeCharacters) past an
  // empty match. None when a limit was hit.
  std::optional<std::vector<std::pair<int, int>>> findAll(QStringView subject) const;
  // The subject with every match (as findAll finds them) replaced by `replacement`, taken
  // literally: "$1", "$&" and "$$" stay as written. None when a limit was hit.
  std::optional<QString> replaceAll(QStringView subject, QStringView replacement) const;
  // The number of capturing groups.
  int captureCount() const;

 private:
  struct Code;
  class Search;
  std::shared_ptr<const Code> code_;
};

// White space as ECMAScript's \s has it: the ASCII blanks and controls, every space separator,
// the line and paragraph separators and the byte-order mark.
bool isEcmaScriptSpace(char16_t unit);

// A QRegularExpression (PCRE2) pattern whose \s, and \S outside a class, match what ECMAScript's
// do; PCRE2 reads them as ASCII only. \d, \w and \b stay ASCII, as ECMAScript has them.
QString withEcmaScriptSpaces(QStringView pattern);

// A QRegularExpression pattern, read without the dot-all option, whose `.` outside a class stops
// at every line terminator ECMAScript's does (LF, CR, U+2028, U+2029); PCRE2's stops at LF only.
QString withEcmaScriptDots(QStringView pattern);

// A QRegularExpression pattern, read in multi-line mode with the (*ANYCRLF) convention, whose `^`
// and `$` outside a class also meet U+2028 and U+2029, as a script's do in multi-line mode.
QString withEcmaScriptLineAnchors(QStringView pattern);

namespace detail {
// The PCRE2 form of an ECMAScript pattern, or none for one that ECMAScript refuses (as far as
// the translation tells). `caseless` and `dotAll` shape the classes it writes out.
std::optional<QString> ecmaScriptToPcre(QStringView pattern, bool caseless, bool dotAll);
}  // namespace detail

}  // namespace ks
