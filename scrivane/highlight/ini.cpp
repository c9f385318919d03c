// INI (highlight.js 11's TOML and INI grammar): comments, sections, keys and their values with
// literals, variables, strings, numbers and arrays; other text is plain.
#include "scrivane/highlight/grammars.h"
#include "scrivane/highlight/scan.h"

namespace scrivane::highlight::detail {
namespace {

// State bytes: 'S' inside a section header; 'V' in a key's value (it ends with its line unless a
// string or array inside it goes on); 'a' an array; strings '1' ''' , '2' """ , '3' " , '4' '.

bool bareKeyChar(char16_t c) { return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '-'; }

int anyKeyEnd(QStringView s, int p) {
  char16_t c = at(s, p);
  if (bareKeyChar(c)) return runEnd(s, p, bareKeyChar);
  if (c == '"') {
    int q = p + 1;
    while (q < s.size() && s[q] != u'"') q += (s[q] == u'\\' && at(s, q + 1) == u'"') ? 2 : 1;
    return q < s.size() ? q + 1 : -1;
  }
  if (c == '\'') {
    int q = int(s.sliced(p + 1).indexOf(u'\''));
    return q < 0 ? -1 : p + 1 + q + 1;
  }
  return -1;
}

// A dotted key followed by "=" and a value on the same line: its end, or -1.
int dottedKeyEnd(QStringView s, int p) {
  int first = anyKeyEnd(s, p);
  if (first < 0) return -1;
  int ends[64];
  int count = 0;
  ends[count++] = first;
  for (int k = first; count < 64;) {
    int q = skipSpaces(s, k);
    if (at(s, q) != u'.') break;
    int next = anyKeyEnd(s, skipSpaces(s, q + 1));
    if (next < 0) break;
    ends[count++] = k = next;
  }
  for (int c = count - 1; c >= 0; --c) {
    int q = skipSpaces(s, ends[c]);
    if (at(s, q) != u'=') continue;
    q = skipSpaces(s, q + 1);
    if (q < s.size() && s[q] != u'#') return ends[c];
  }
  return -1;
}

// `\bon|off|true|false|yes|no\b`, any case: the alternation binds the boundaries to its ends.
int literalEnd(QStringView s, int p) {
  if (boundaryAt(s, p) && hasAt(s, p, "on", true)) return p + 2;
  for (const char* w : {"off", "true", "false", "yes"})
    if (hasAt(s, p, w, true)) return p + int(std::char_traits<char>::length(w));
  if (hasAt(s, p, "no", true) && boundaryAt(s, p + 2)) return p + 2;
  return -1;
}

int variableEnd(QStringView s, int p) {
  if (at(s, p) != u'$') return -1;
  char16_t c = at(s, p + 1);
  if (isWord(c) || c == '"') return runEnd(s, p + 2, isWord);
  if (c == '{') {
    int q = int(s.sliced(p + 2).indexOf(u'}'));
    if (q >= 0) return p + 2 + q + 1;
  }
  return -1;
}

int numberEnd(QStringView s, int p) {
  int q = runEnd(s, p, [](char16_t c) { return c == '+' || c == '-'; });
  int d = runEnd(s, q, isDigit);
  if (d > q && at(s, d) == u'_') {
    int e = runEnd(s, d + 1, [](char16_t c) { return isDigit(c) || c == '_'; });
    if (e > d + 1) return e;
  }
  if (isDigit(at(s, p)) && boundaryAt(s, p)) {
    int e = runEnd(s, p, isDigit);
    if (at(s, e) == u'.' && isDigit(at(s, e + 1))) e = runEnd(s, e + 1, isDigit);
    return e;
  }
  return -1;
}

const char16_t* closingOf(char kind) {
  switch (kind) {
    case '1': return u"'''";
    case '2': return u"\"\"\"";
    case '3': return u"\"";
    default: return u"'";
  }
}

class Ini : public Grammar {
 public:
  QString name() const override { return QStringLiteral("ini"); }
  LineTokens tokenize(QStringView s, const LineState& entry) const override;
};

LineTokens Ini::tokenize(QStringView s, const LineState& entry) const {
  LineState st = entry;
  RunSink out;
  const int n = int(s.size());
  for (char c : st) {
    if (c == 'S') out.push(Scope::section);
    else if (c >= '1' && c <= '4') out.push(Scope::string);
  }
  auto comment = [&](int p) {
    out.push(Scope::comment);
    commentBody(s, p, n, true, out);
    out.pop();
  };
  int i = 0;
  int failedRun = 0;
  while (i < n) {
    char top = st.empty() ? 0 : st.back();
    if (top == 'S') {
      int q = int(s.sliced(i).indexOf(u']'));
      int e = q < 0 ? n : runEnd(s, i + q, [](char16_t c) { return c == ']'; });
      out.add(i, e);
      if (q < 0) break;
      out.pop();
      st.pop_back();
      i = e;
      continue;
    }
    if (top >= '1' && top <= '4') {
      QStringView close(closingOf(top));
      int q = i;
      while (q < n && !s.sliced(q).startsWith(close)) q += s[q] == u'\\' ? 2 : 1;
      if (q >= n) {
        out.add(i, n);
        break;
      }
      int e = q + int(close.size());
      out.add(i, e);
      out.pop();
      st.pop_back();
      i = e;
      continue;
    }
    if (top == 'V' || top == 'a') {
      // The value's modes: tried at every position, in order.
      char16_t c = s[i].unicode();
      int e;
      if (c == ';' || c == '#') {
        comment(i);
        i = n;
      } else if (c == '[') {
        st.push_back('a');
        ++i;
      } else if (top == 'a' && c == ']') {
        st.pop_back();
        ++i;
      } else if ((e = literalEnd(s, i)) >= 0) {
        out.addIn(Scope::literal, i, e);
        i = e;
      } else if ((e = variableEnd(s, i)) >= 0) {
        out.addIn(Scope::variable, i, e);
        i = e;
      } else if (c == '\'' || c == '"') {
        char kind = s.sliced(i).startsWith(u"'''") ? '1' : s.sliced(i).startsWith(u"\"\"\"") ? '2' : c == '"' ? '3' : '4';
        int len = kind <= '2' ? 3 : 1;
        out.push(Scope::string);
        out.add(i, i + len);
        st.push_back(kind);
        i += len;
      } else if ((e = numberEnd(s, i)) >= 0) {
        out.addIn(Scope::number, i, e);
        i = e;
      } else {
        ++i;
      }
      continue;
    }
    int p = skipSpaces(s, i);
    if (p >= n) break;
    char16_t c = s[p].unicode();
    int e;
    if (c == ';' || c == '#') {
      comment(p);
      i = n;
    } else if (c == '[') {
      out.push(Scope::section);
      st.push_back('S');
      i = runEnd(s, p, [](char16_t ch) { return ch == '['; });
      out.add(p, i);
    } else if (p >= failedRun && (e = dottedKeyEnd(s, p)) >= 0) {
      out.addIn(Scope::attr, p, e);
      st.push_back('V');
      i = e;
    } else {
      // Any other character is plain text. A bare key that failed fails from each of its
      // characters too: they end at the same place.
      if (p >= failedRun && bareKeyChar(c)) failedRun = runEnd(s, p, bareKeyChar);
      i = p + 1;
    }
  }
  // A value ends with its line, unless a string or an array inside it goes on.
  if (!st.empty() && st.back() == 'V') st.pop_back();
  return LineTokens{out.take(), std::move(st)};
}

}  // namespace

const Grammar& iniGrammar() {
  static const Ini grammar;
  return grammar;
}

}  // namespace scrivane::highlight::detail
