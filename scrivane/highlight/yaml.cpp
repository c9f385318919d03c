// YAML as highlight.js 11 tokenises it: keys, the document marker, block scalars, tags,
// anchors, bullets, comments, literals, timestamps, numbers, flow collections and strings.
#include "scrivane/highlight/grammars.h"
#include "scrivane/highlight/scan.h"

namespace scrivane::highlight::detail {
namespace {

// State bytes, innermost last: flow mapping 'o' and sequence 'a'; double- 'd' and single-quoted
// 's' strings, 'b' a plain scalar in a flow collection that a "{{" right after it extended;
// template variables "{{" 't' and "%{" 'p' inside a string; an ERB section 'e';
// 'M' after a "---" line (blank lines stay meta); block scalars: 'B' after the header, 'W' when
// the next line is taken whole, 'I' inside one, the last two with the indent in two bytes of
// seven bits each, their high bits set so that they never read as a kind.
void pushIndent(LineState& st, char kind, int indent) {
  st.push_back(kind);
  st.push_back(char(0x80 | (indent & 0x7F)));
  st.push_back(char(0x80 | ((indent >> 7) & 0x7F)));
}
bool topIsIndent(const LineState& st) { return st.size() >= 3 && (uint8_t(st.back()) & 0x80); }
int popIndent(LineState& st) {
  int indent = (uint8_t(st[st.size() - 2]) & 0x7F) | ((uint8_t(st[st.size() - 1]) & 0x7F) << 7);
  st.resize(st.size() - 3);
  return indent;
}

bool keyChar(char16_t c) {
  return isWord(c) || c == '*' || c == '@' || c == ' ' || c == ':' || c == '(' || c == ')' || c == '.' ||
         c == '/' || c == '-';
}
bool keyStart(char16_t c) { return isWord(c) || c == '*' || c == '@'; }
bool afterKey(QStringView s, int i) { return i == s.size() || s[i] == u' ' || s[i] == u'\t'; }

// The run of key characters a key may span, with its last colon before a blank or the line's
// end: every word of the run tries it, so it is found once per run.
struct KeyRun {
  int end = -1;    // the run covers [.., end)
  int colon = -1;  // its last colon that can end a key, -1 for none
};

// "key:", "\"key\":" or "'key':" before a blank or the line's end.
int keyEnd(QStringView s, int p, KeyRun& run) {
  char16_t c = s[p].unicode();
  if (keyStart(c)) {
    if (p >= run.end) {
      run.end = runEnd(s, p + 1, keyChar);
      run.colon = -1;
      for (int m = run.end - 1; m > p; --m)
        if (s[m] == u':' && afterKey(s, m + 1)) {
          run.colon = m;
          break;
        }
    }
    return run.colon > p ? run.colon + 1 : -1;
  }
  if ((c == '"' || c == '\'') && keyStart(at(s, p + 1))) {
    int j = runEnd(s, p + 2, keyChar);
    if (at(s, j) == c && at(s, j + 1) == u':' && afterKey(s, j + 2)) return j + 2;
  }
  return -1;
}

// "|" or ">" with an optional indicator, then only spaces.
bool blockHeader(QStringView s, int p) {
  int q = p + 1;
  char16_t c = at(s, q);
  if (c >= '1' && c <= '9' && (at(s, q + 1) == u'+' || at(s, q + 1) == u'-')) q += 2;
  else if (c == '+' || c == '-') ++q;
  while (q < s.size() && s[q] == u' ') ++q;
  return q == s.size();
}

bool uriChar(char16_t c) {
  switch (c) {
    case '#': case ';': case '/': case '?': case ':': case '@': case '&': case '=': case '+': case '$':
    case ',': case '.': case '~': case '*': case '\'': case '(': case ')': case '[': case ']':
      return true;
    default:
      return isWord(c);
  }
}

// Named "!x!...", verbatim "!<...>", primary "!..." and secondary "!!..." tags.
int tagEnd(QStringView s, int p) {
  int w = runEnd(s, p + 1, isWord);
  if (w > p + 1 && at(s, w) == u'!') {
    int u = runEnd(s, w + 1, uriChar);
    if (u > w + 1) return u;
  }
  if (at(s, p + 1) == u'<') {
    int u = runEnd(s, p + 2, uriChar);
    if (u > p + 2 && at(s, u) == u'>') return u + 1;
  }
  int u = runEnd(s, p + 1, uriChar);
  if (u > p + 1) return u;
  if (at(s, p + 1) == u'!') {
    u = runEnd(s, p + 2, uriChar);
    if (u > p + 2) return u;
  }
  return -1;
}

// "&name" or "*name" that ends the line.
bool anchorToEnd(QStringView s, int p) {
  char16_t c = at(s, p + 1);
  return (isAsciiLetter(c) || c == '_') && runEnd(s, p + 2, isWord) == s.size();
}

int literalEnd(QStringView s, int p) {
  if (!boundaryAt(s, p) || !isWord(s[p].unicode()) || at(s, p - 1) == u'.') return -1;
  for (const char* w : {"true", "false", "yes", "no", "null"}) {
    int e = p + int(std::char_traits<char>::length(w));
    if (!hasAt(s, p, w, true) || at(s, e) == u'.') continue;
    if (boundaryAt(s, e) || isSpace(at(s, e))) return e;
  }
  return -1;
}

bool twoDigits(QStringView s, int i) { return isDigit(at(s, i)) && isDigit(at(s, i + 1)); }

// A date, with an optional time, fraction and zone, between word boundaries; the alternatives
// are tried in the order a backtracking matcher tries them.
int timestampEnd(QStringView s, int p) {
  if (!boundaryAt(s, p)) return -1;
  for (int k = 0; k < 4; ++k)
    if (!isDigit(at(s, p + k))) return -1;
  int dates[3];
  int nd = 0;
  dates[nd++] = p + 4;
  if (at(s, p + 4) == u'-' && twoDigits(s, p + 5)) {
    dates[nd++] = p + 7;
    if (at(s, p + 7) == u'-' && twoDigits(s, p + 8)) dates[nd++] = p + 10;
  }
  for (int di = nd - 1; di >= 0; --di) {
    int d = dates[di];
    int times[3];
    int nt = 0;
    char16_t t = at(s, d);
    if ((t == 'T' || t == 't' || t == ' ' || t == '\t') && isDigit(at(s, d + 1))) {
      for (int hour = 2; hour >= 1; --hour) {
        if (hour == 2 && !isDigit(at(s, d + 2))) continue;
        int q = d + 1 + hour;
        if (at(s, q) == u':' && twoDigits(s, q + 1) && at(s, q + 3) == u':' && twoDigits(s, q + 4)) times[nt++] = q + 6;
      }
    }
    times[nt++] = d;
    for (int ti = 0; ti < nt; ++ti) {
      int tEnd = times[ti];
      int fracMax = at(s, tEnd) == u'.' ? runEnd(s, tEnd + 1, isDigit) : -1;
      for (int f = fracMax; ; --f) {
        int fEnd = f >= tEnd + 1 ? f : tEnd;
        int spaces = runEnd(s, fEnd, [](char16_t c) { return c == ' ' || c == '\t'; });
        for (int sp = spaces; sp >= fEnd; --sp) {
          int zones[4];
          int nz = 0;
          char16_t z = at(s, sp);
          if (z == 'Z' || z == 'z') {
            zones[nz++] = sp + 1;
          } else if ((z == '+' || z == '-') && isDigit(at(s, sp + 1))) {
            for (int hour = 2; hour >= 1; --hour) {
              if (hour == 2 && !isDigit(at(s, sp + 2))) continue;
              int q = sp + 1 + hour;
              if (at(s, q) == u':' && twoDigits(s, q + 1)) zones[nz++] = q + 3;
              zones[nz++] = q;
            }
          }
          zones[nz++] = sp;
          for (int zi = 0; zi < nz; ++zi)
            if (boundaryAt(s, zones[zi])) return zones[zi];
        }
        if (f < tEnd + 1) break;
      }
    }
  }
  return -1;
}

class Yaml : public Grammar {
 public:
  QString name() const override { return QStringLiteral("yaml"); }
  LineTokens tokenize(QStringView s, const LineState& entry) const override;
};

LineTokens Yaml::tokenize(QStringView s, const LineState& entry) const {
  LineState st = entry;
  RunSink out;
  const int n = int(s.size());
  auto done = [&] { return LineTokens{out.take(), std::move(st)}; };

  if (topIsIndent(st)) {
    char kind = st[st.size() - 3];
    int indent = popIndent(st);
    if (kind == 'W' || (n > indent && runEnd(s, 0, [](char16_t c) { return c == ' '; }) >= indent)) {
      out.addIn(Scope::string, 0, n);
      pushIndent(st, 'I', indent);
      return done();
    }
  } else if (!st.empty()) {
    char top = st.back();
    if (top == 'M') {
      st.pop_back();
      if (skipSpaces(s, 0) == n) {
        out.addIn(Scope::meta, 0, n);
        st.push_back('M');
        return done();
      }
    } else if (top == 'B') {
      st.pop_back();
      int spaces = runEnd(s, 0, [](char16_t c) { return c == ' '; });
      if (spaces >= 1) {
        // The block's first line; a line of only spaces takes the next line with it.
        out.addIn(Scope::string, 0, n);
        pushIndent(st, spaces < n ? 'I' : 'W', spaces);
        return done();
      }
    }
  }
  for (char c : st) {
    if (c == 'd' || c == 's' || c == 'b') out.push(Scope::string);
    else if (c == 't' || c == 'p') out.push(Scope::template_variable);
  }

  int i = 0;
  KeyRun keyRun;
  while (i < n) {
    char top = st.empty() ? 0 : st.back();
    if (top == 'd') {
      int q = i;
      while (q < n) {
        char16_t c = s[q].unicode();
        if (c == '\\') {
          q += 2;
          continue;
        }
        if (c == '"' || ((c == '{' || c == '%') && at(s, q + 1) == u'{')) break;
        ++q;
      }
      if (q >= n) {
        out.add(i, n);
        break;
      }
      if (s[q] == u'"') {
        out.add(i, q + 1);
        out.pop();
        st.pop_back();
        i = q + 1;
      } else {
        out.add(i, q);
        out.push(Scope::template_variable);
        out.add(q, q + 2);
        st.push_back(s[q] == u'{' ? 't' : 'p');
        i = q + 2;
      }
      continue;
    }
    if (top == 'b') {
      // A plain scalar goes on with each template variable or escape right after it.
      if (hasAt(s, i, "{{") || hasAt(s, i, "%{")) {
        out.push(Scope::template_variable);
        out.add(i, i + 2);
        st.push_back(s[i] == u'{' ? 't' : 'p');
        i += 2;
      } else if (s[i] == u'\\') {
        out.add(i, std::min(n, i + 2));
        i += 2;
      } else {
        out.pop();
        st.pop_back();
      }
      continue;
    }
    if (top == 't' || top == 'p') {
      int q = int(s.sliced(i).indexOf(top == 't' ? u"}}" : u"}"));
      if (q < 0) {
        out.add(i, n);
        break;
      }
      q += i + (top == 't' ? 2 : 1);
      out.add(i, q);
      out.pop();
      st.pop_back();
      i = q;
      continue;
    }
    if (top == 's') {
      int q = int(s.sliced(i).indexOf(u'\''));
      if (q < 0) {
        out.add(i, n);
        break;
      }
      q += i;
      if (at(s, q + 1) == u'\'') {
        out.add(i, q);
        out.addIn(Scope::char_escape, q, q + 2);
        i = q + 2;
      } else {
        out.add(i, q + 1);
        out.pop();
        st.pop_back();
        i = q + 1;
      }
      continue;
    }
    if (top == 'e') {
      int q = int(s.sliced(i).indexOf(u"%>"));
      if (q < 0) break;
      st.pop_back();
      i += q + 2;
      continue;
    }

    // Plain context: the document or a flow collection.
    bool flow = top == 'o' || top == 'a';
    int p = skipSpaces(s, i);
    if (p >= n) break;
    char16_t c = s[p].unicode();
    i = p + 1;
    if (flow) {
      if (c == ',') continue;
      if ((c == '}' && top == 'o') || (c == ']' && top == 'a')) {
        st.pop_back();
        continue;
      }
      if (c == '}' || c == ']') continue;
    }
    int e;
    if ((e = keyEnd(s, p, keyRun)) >= 0) {
      out.addIn(Scope::attr, p, e);
      i = e;
    } else if (p == 0 && hasAt(s, 0, "---") && skipSpaces(s, 3) == n) {
      out.addIn(Scope::meta, 0, n);
      st.push_back('M');
      i = n;
    } else if ((c == '|' || c == '>') && blockHeader(s, p)) {
      out.addIn(Scope::string, p, n);
      st.push_back('B');
      i = n;
    } else if (c == '<' && at(s, p + 1) == u'%') {
      i = p + 2;
      char16_t m = at(s, i);
      if (m == '%' || m == '=' || m == '-') ++i;
      st.push_back('e');
    } else if (c == '!' && (e = tagEnd(s, p)) >= 0) {
      out.addIn(Scope::type, p, e);
      i = e;
    } else if ((c == '&' || c == '*') && anchorToEnd(s, p)) {
      out.addIn(Scope::meta, p, n);
      i = n;
    } else if (c == '-' && (p + 1 == n || s[p + 1] == u' ')) {
      out.addIn(Scope::bullet, p, p + 1);
    } else if (c == '#') {
      out.push(Scope::comment);
      commentBody(s, p, n, true, out);
      out.pop();
      i = n;
    } else if ((e = literalEnd(s, p)) >= 0) {
      out.addIn(Scope::literal, p, e);
      i = e;
    } else if ((e = timestampEnd(s, p)) >= 0 || (e = cNumberEnd(s, p)) >= 0) {
      out.addIn(Scope::number, p, e);
      i = e;
    } else if (c == '{') {
      st.push_back('o');
    } else if (c == '[') {
      st.push_back('a');
    } else if (c == '\'' || c == '"') {
      out.push(Scope::string);
      out.add(p, p + 1);
      st.push_back(c == '"' ? 'd' : 's');
    } else {
      e = flow ? runEnd(s, p, [](char16_t ch) {
        return !isSpace(ch) && ch != ',' && ch != '{' && ch != '}' && ch != '[' && ch != ']';
      })
               : runEnd(s, p, [](char16_t ch) { return !isSpace(ch); });
      out.addIn(Scope::string, p, e);
      i = e;
      if (flow && hasAt(s, e, "{{")) {
        out.push(Scope::string);
        st.push_back('b');
      }
    }
  }
  // A plain scalar ends with its line, even one a template variable went on in.
  if (!st.empty() && st.back() == 'b') st.pop_back();
  return done();
}

}  // namespace

const Grammar& yamlGrammar() {
  static const Yaml grammar;
  return grammar;
}

}  // namespace scrivane::highlight::detail
