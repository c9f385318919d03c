// JSON as highlight.js 11 tokenises it: keys, punctuation, strings, literals, numbers and
// both kinds of comments; any other character is plain text.
#include "scrivane/highlight/grammars.h"
#include "scrivane/highlight/scan.h"

namespace scrivane::highlight::detail {
namespace {

// State bytes: 'c' inside a block comment, 'd' / 's' inside a double- / single-quoted string.

// A quoted string that closes on this line followed by a colon: its end, or -1.
int keyEnd(QStringView s, int p) {
  char16_t quote = s[p].unicode();
  int q = p + 1;
  while (q < s.size()) {
    char16_t c = s[q].unicode();
    if (c == '\\' && q + 1 < s.size() && s[q + 1] != u'\r') {
      q += 2;
      continue;
    }
    if (c == quote) break;
    if (c == '\\' || c == '\r') return -1;
    ++q;
  }
  if (q >= s.size()) return -1;
  int colon = skipSpaces(s, q + 1);
  return at(s, colon) == u':' ? q + 1 : -1;
}

bool isLiteral(QStringView w) { return w == u"true" || w == u"false" || w == u"null"; }

int literalEnd(QStringView s, int p) {
  if (!boundaryAt(s, p) || !isWord(s[p].unicode()) || at(s, p - 1) == u'.') return -1;
  for (const char* w : {"true", "false", "null"}) {
    int e = p + int(std::char_traits<char>::length(w));
    if (!hasAt(s, p, w) || at(s, e) == u'.') continue;
    if (boundaryAt(s, e) || isSpace(at(s, e))) return e;
  }
  return -1;
}

// highlight.js's extended number: signed hex or decimal, NaN, Infinity; no boundary after.
int numberEnd(QStringView s, int p) {
  int q = (at(s, p) == u'-' || at(s, p) == u'+') ? p + 1 : p;
  char16_t c = at(s, q);
  if (c == '0' && boundaryAt(s, q) && (at(s, q + 1) == u'x' || at(s, q + 1) == u'X') && isHexDigit(at(s, q + 2)))
    return runEnd(s, q + 2, isHexDigit);
  int m = -1;
  if (isDigit(c) && boundaryAt(s, q)) {
    m = runEnd(s, q, isDigit);
    if (at(s, m) == u'.') m = runEnd(s, m + 1, isDigit);
  } else if (c == '.' && isDigit(at(s, q + 1))) {
    m = runEnd(s, q + 1, isDigit);
  }
  if (m >= 0) {
    if (at(s, m) == u'e' || at(s, m) == u'E') {
      int e = m + 1;
      if (at(s, e) == u'+' || at(s, e) == u'-') ++e;
      if (isDigit(at(s, e))) return runEnd(s, e, isDigit);
    }
    return m;
  }
  if (hasAt(s, p, "NaN")) return p + 3;
  if (hasAt(s, q, "Infinity")) return q + 8;
  return -1;
}

class Json : public Grammar {
 public:
  QString name() const override { return QStringLiteral("json"); }
  LineTokens tokenize(QStringView s, const LineState& entry) const override;
};

LineTokens Json::tokenize(QStringView s, const LineState& entry) const {
  LineState st = entry;
  RunSink out;
  const int n = int(s.size());
  if (!st.empty()) out.push(st.back() == 'c' ? Scope::comment : Scope::string);
  // Words left as plain text between two matches are the language's keywords: the literals.
  int plain = 0;
  auto flushPlain = [&](int end) {
    for (int w = plain; w < end;) {
      if (!isWord(s[w].unicode())) {
        ++w;
        continue;
      }
      int e = std::min(end, runEnd(s, w, isWord));
      if (isLiteral(s.sliced(w, e - w))) out.addIn(Scope::literal, w, e);
      w = e;
    }
  };
  // A block comment from `from` (its opening or the line's start) to its close or the line's end.
  auto blockComment = [&](int from, int searchFrom) {
    int q = searchFrom > n ? -1 : int(s.sliced(searchFrom).indexOf(u"*/"));
    if (q < 0) {
      commentBody(s, from, n, false, out);
      return n;
    }
    q += searchFrom + 2;
    commentBody(s, from, q, false, out);
    out.pop();
    st.pop_back();
    return q;
  };
  int i = 0;
  while (i < n) {
    char top = st.empty() ? 0 : st.back();
    if (top == 'c') {
      i = plain = blockComment(i, i);
      continue;
    }
    if (top == 'd' || top == 's') {
      char16_t quote = top == 'd' ? '"' : '\'';
      int q = i;
      while (q < n && s[q] != quote) q += s[q] == u'\\' ? 2 : 1;
      if (q >= n) {
        out.add(i, n);
        plain = n;
        break;
      }
      out.add(i, q + 1);
      out.pop();
      st.pop_back();
      i = plain = q + 1;
      continue;
    }
    int p = skipSpaces(s, i);
    if (p >= n) break;
    char16_t c = s[p].unicode();
    int e = -1;
    Scope scope = Scope::none;
    if ((c == '"' || c == '\'') && (e = keyEnd(s, p)) >= 0) scope = Scope::attr;
    else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':') scope = Scope::punctuation, e = p + 1;
    if (scope != Scope::none) {
      flushPlain(p);
      out.addIn(scope, p, e);
      i = plain = e;
      continue;
    }
    if (c == '"' || c == '\'') {
      flushPlain(p);
      out.push(Scope::string);
      out.add(p, p + 1);
      st.push_back(c == '"' ? 'd' : 's');
      i = plain = p + 1;
    } else if ((e = literalEnd(s, p)) >= 0) {
      flushPlain(p);
      out.push(Scope::literal);
      out.addIn(Scope::keyword, p, e);
      out.pop();
      i = plain = e;
    } else if ((e = numberEnd(s, p)) >= 0) {
      flushPlain(p);
      out.addIn(Scope::number, p, e);
      i = plain = e;
    } else if (c == '/' && at(s, p + 1) == u'/') {
      flushPlain(p);
      out.push(Scope::comment);
      commentBody(s, p, n, false, out);
      out.pop();
      i = plain = n;
    } else if (c == '/' && at(s, p + 1) == u'*') {
      flushPlain(p);
      out.push(Scope::comment);
      st.push_back('c');
      i = plain = blockComment(p, p + 2);
    } else {
      i = p + 1;  // any other character is plain text
    }
  }
  flushPlain(n);
  return LineTokens{out.take(), std::move(st)};
}

}  // namespace

const Grammar& jsonGrammar() {
  static const Json grammar;
  return grammar;
}

}  // namespace scrivane::highlight::detail
