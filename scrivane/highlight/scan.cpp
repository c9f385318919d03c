/*
 * Scans a line for the grammars and gathers the scoped runs they find. The finders test one
 * position and report where the match ends, or -1, so that a caller can try one after another
 * without moving. commentBody walks a comment from left to right, asking doctagAt and, when case
 * is ignored, phrasalEnd, and sends its pieces to a RunSink.
 */
#include "scrivane/highlight/scan.h"

namespace scrivane::highlight::detail {

bool isSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool hasAt(QStringView s, int i, const char* word, bool ci) {
  for (int k = 0; word[k]; ++k) {
    char16_t c = at(s, i + k);
    if (c == 0) return false;
    if (ci ? lower(c) != lower(char16_t(word[k])) : c != char16_t(word[k])) return false;
  }
  return true;
}

// Empty ranges and unscoped text leave no run. Only the last run is checked for a merge, so ranges
// must come left to right: [0, 3) then [3, 5) under one path become [0, 5).
void RunSink::add(int a, int b) {
  if (a >= b || path_.empty()) return;
  if (!runs_.empty() && runs_.back().end == a && runs_.back().path == path_) {
    runs_.back().end = b;
    return;
  }
  runs_.push_back(TokenRun{a, b, path_});
}

void appendRuns(std::vector<TokenRun>& runs, const std::vector<TokenRun>& more, int shift) {
  for (TokenRun r : more) {
    r.start += shift;
    r.end += shift;
    // A run cut at the seam is joined again: [0, 2) shifted by 9 extends an earlier [4, 9) of the
    // same path to [4, 11).
    if (!runs.empty() && runs.back().end == r.start && runs.back().path == r.path) runs.back().end = r.end;
    else runs.push_back(r);
  }
}

namespace {

const char* const kDoctags[] = {"TODO", "FIXME", "NOTE", "BUG", "OPTIMIZE", "HACK", "XXX"};

// A doctag at i, after any spaces: [start of the word, end after its colon), or {-1, -1}.
std::pair<int, int> doctagAt(QStringView s, int i, int end, bool ci) {
  int r = i;
  while (r < end && s[r] == u' ') ++r;
  for (const char* tag : kDoctags) {
    int n = int(std::char_traits<char>::length(tag));
    if (r + n < end && hasAt(s, r, tag, ci) && s[r + n] == u':') return {r, r + n + 1};
  }
  return {-1, -1};
}

// The ends one English word of highlight.js's comment heuristic can have at i, in the order its
// alternatives are tried.
int englishWordEnds(QStringView s, int i, int end, bool ci, int* out) {
  int count = 0;
  static const char* const kShort[] = {"I", "a", "is", "so", "us", "to", "at", "if", "in", "it", "on"};
  for (const char* w : kShort) {
    int n = int(std::char_traits<char>::length(w));
    if (i + n <= end && hasAt(s, i, w, ci)) out[count++] = i + n;
  }
  int letters = runEnd(s.first(end), i, isAsciiLetter);
  if (letters > i && at(s, letters) == u'\'' && letters < end) {
    static const char* const kSuffix[] = {"d", "ve", "re", "ll", "t", "s", "n"};
    for (const char* w : kSuffix) {
      int n = int(std::char_traits<char>::length(w));
      if (letters + 1 + n <= end && hasAt(s, letters + 1, w, ci)) out[count++] = letters + 1 + n;
    }
  }
  auto lowerLetter = [ci](char16_t c) { return ci ? isAsciiLetter(c) : (c >= 'a' && c <= 'z'); };
  if (letters > i && at(s, letters) == u'-' && letters + 1 < end) {
    int tail = runEnd(s.first(end), letters + 1, lowerLetter);
    if (tail > letters + 1) out[count++] = tail;
  }
  if (letters > i) {
    int tail = runEnd(s.first(end), i + 1, lowerLetter);
    if (tail - (i + 1) >= 2) out[count++] = tail;
  }
  return count;
}

// Three English words in a row from i, each followed by a space or ". ": the end, or -1.
int englishWords(QStringView s, int i, int end, bool ci, int left) {
  if (left == 0) return i;
  int ends[24];
  int n = englishWordEnds(s, i, end, ci, ends);
  // An end that leads nowhere gives way to the next: in "its ", with case ignored, the ends after
  // "i" and "it" have no space behind them, so the full word is taken.
  for (int k = 0; k < n; ++k) {
    int e = ends[k];
    // [.]? [:]? then ". " or " ", each optional part tried present first.
    for (int dot = (at(s, e) == u'.' && e < end) ? 1 : 0; dot >= 0; --dot) {
      int e1 = e + dot;
      for (int colon = (at(s, e1) == u':' && e1 < end) ? 1 : 0; colon >= 0; --colon) {
        int e2 = e1 + colon;
        if (e2 + 1 < end && s[e2] == u'.' && s[e2 + 1] == u' ') {
          int r = englishWords(s, e2 + 2, end, ci, left - 1);
          if (r >= 0) return r;
        }
        if (e2 < end && s[e2] == u' ') {
          int r = englishWords(s, e2 + 1, end, ci, left - 1);
          if (r >= 0) return r;
        }
      }
    }
  }
  return -1;
}

int phrasalEnd(QStringView s, int i, int end, bool ci) {
  if (i >= end || s[i] != u' ') return -1;
  int p = i;
  while (p < end && s[p] == u' ') ++p;
  return englishWords(s, p, end, ci, 3);
}

}  // namespace

void commentBody(QStringView s, int from, int end, bool ci, RunSink& out) {
  int plain = from;
  int q = from;
  while (q < end) {
    auto [tag, tagEnd] = doctagAt(s, q, end, ci);
    if (tag >= 0) {
      out.add(plain, tag);
      out.addIn(Scope::doctag, tag, tagEnd);
      plain = q = tagEnd;
      continue;
    }
    if (ci) {
      int words = phrasalEnd(s, q, end, ci);
      if (words >= 0) {
        q = words;
        continue;
      }
    }
    ++q;
  }
  out.add(plain, end);
}

namespace {

// After a mantissa ending at m: an exponent, then a word boundary.
int exponentEnd(QStringView s, int m) {
  char16_t e = at(s, m);
  if (e == u'e' || e == u'E') {
    int q = m + 1;
    if (at(s, q) == u'+' || at(s, q) == u'-') ++q;
    // An "e" without digits is no exponent, and no word boundary lies before it either, so "2e+"
    // gives -1.
    if (isDigit(at(s, q))) {
      int t = runEnd(s, q, isDigit);
      if (boundaryAt(s, t)) return t;
    }
  }
  return boundaryAt(s, m) ? m : -1;
}

}  // namespace

int cNumberEnd(QStringView s, int i) {
  int p = at(s, i) == u'-' ? i + 1 : i;
  char16_t c = at(s, p);
  if (c == u'0' && boundaryAt(s, p) && (at(s, p + 1) == u'x' || at(s, p + 1) == u'X') && isHexDigit(at(s, p + 2))) {
    int e = runEnd(s, p + 2, isHexDigit);
    if (boundaryAt(s, e)) return e;
  }
  // The boundary keeps out digits inside a word, such as the 2 of "v2".
  if (isDigit(c) && boundaryAt(s, p)) {
    int k = runEnd(s, p, isDigit);
    if (at(s, k) == u'.') {
      int r = exponentEnd(s, runEnd(s, k + 1, isDigit));
      // A line ending in "1." has no boundary after the dot, so the integer part alone is tried
      // next and the end is 1.
      if (r >= 0) return r;
    }
    return exponentEnd(s, k);
  }
  if (c == u'.' && isDigit(at(s, p + 1))) return exponentEnd(s, runEnd(s, p + 1, isDigit));
  return -1;
}

}  // namespace scrivane::highlight::detail
