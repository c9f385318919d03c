// XML (highlight.js 11's HTML and XML grammar): declarations, comments, CDATA, entities,
// processing instructions and tags with their attributes; a script element's content is
// JavaScript, a style element's plain text.
#include "scrivane/highlight/grammars.h"
#include "scrivane/highlight/scan.h"
#include <QChar>

namespace scrivane::highlight::detail {
namespace {

// State bytes, innermost last. Top level: 'm' a declaration ("<!DOCTYPE"), with 'P' a
// parenthesised part, 'Q' a bracketed part holding 'n' nested declarations, 'd' / 's' strings;
// 'c' a comment; 'C' CDATA; 'x' "<?xml" ... "?>" (with 'd' strings) and 'y' another
// processing instruction; 'T' inside an opening tag ('t' for a script or style tag, whose end is
// ">"), with 'E' after "=" at a line's end and 'd' / 's' attribute values; 'Z' a style element's
// content; "j" followed by the JavaScript state: a script element's content.

// The code point at i and its length in code units.
char32_t codePoint(QStringView s, int i, int* len) {
  char16_t c = s[i].unicode();
  if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
    *len = 2;
    return QChar::surrogateToUcs4(c, s[i + 1].unicode());
  }
  *len = 1;
  return c;
}

bool nameChar(char32_t c) {
  return QChar::isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// A tag name ([\p{L}_] then name characters, with at most one "prefix:"), or -1.
int tagNameEnd(QStringView s, int p) {
  if (p >= s.size()) return -1;
  int len;
  char32_t c = codePoint(s, p, &len);
  if (!(QChar::isLetter(c) || c == '_')) return -1;
  auto run = [&](int q) {
    while (q < s.size()) {
      int l;
      if (!nameChar(codePoint(s, q, &l))) break;
      q += l;
    }
    return q;
  };
  int q = run(p + len);
  if (at(s, q) == u':') q = run(q + 1);
  return q;
}

// An attribute name: letters, digits, ".", "_", ":" and "-".
int identEnd(QStringView s, int p) {
  int q = p;
  while (q < s.size()) {
    int l;
    char32_t c = codePoint(s, q, &l);
    if (!(nameChar(c) || c == ':')) break;
    q += l;
  }
  return q;
}

int entityEnd(QStringView s, int p) {
  if (at(s, p) != u'&') return -1;
  auto lowerLetter = [](char16_t c) { return isAsciiLetter(c); };
  int q = runEnd(s, p + 1, lowerLetter);
  if (q > p + 1 && at(s, q) == u';') return q + 1;
  if (at(s, p + 1) == u'#') {
    q = runEnd(s, p + 2, isDigit);
    if (q > p + 2 && at(s, q) == u';') return q + 1;
    if (at(s, p + 2) == u'x' || at(s, p + 2) == u'X') {
      q = runEnd(s, p + 3, isHexDigit);
      if (q > p + 3 && at(s, q) == u';') return q + 1;
    }
  }
  return -1;
}

// A declaration keyword: "#"? [a-z_] [a-z1-9_-]+, any case.
int metaKeywordEnd(QStringView s, int p) {
  int q = at(s, p) == u'#' ? p + 1 : p;
  char16_t c = at(s, q);
  if (!(isAsciiLetter(c) || c == '_')) return -1;
  int e = runEnd(s, q + 1, [](char16_t ch) { return isAsciiLetter(ch) || (ch >= '1' && ch <= '9') || ch == '_' || ch == '-'; });
  return e > q + 1 ? e : -1;
}

int indexOfCi(QStringView s, int from, QStringView what) {
  return from > s.size() ? -1 : int(s.indexOf(what, from, Qt::CaseInsensitive));
}

bool startsTag(QStringView s, int p, const char* name) {
  int e = p + 1 + int(std::char_traits<char>::length(name));
  return hasAt(s, p + 1, name, true) && (e == s.size() || isSpace(s[e].unicode()) || s[e] == u'>');
}

// A script element goes on from the JavaScript state the document's previous script element
// ended in (its continuation); the state keeps it before a '\x1f', the XML state after it.
class Xml : public Grammar {
 public:
  QString name() const override { return QStringLiteral("xml"); }
  LineTokens tokenize(QStringView s, const LineState& entry) const override {
    size_t sep = entry.find('\x1f');
    LineState script = sep == LineState::npos ? LineState() : entry.substr(0, sep);
    LineTokens t = scan(s, sep == LineState::npos ? entry : entry.substr(sep + 1), script);
    if (!script.empty()) t.exit = script + '\x1f' + t.exit;
    return t;
  }

 private:
  LineTokens scan(QStringView s, LineState st, LineState& script) const;
};

LineTokens Xml::scan(QStringView s, LineState st, LineState& script) const {
  RunSink out;
  const int n = int(s.size());
  if (!st.empty() && st[0] == 'j') {
    // Script content: JavaScript up to the closing tag.
    LineState js = st.substr(1);
    int close = indexOfCi(s, 0, u"</script>");
    int end = close < 0 ? n : close;
    LineTokens inner = javascriptGrammar().tokenize(s.first(end), js);
    std::vector<TokenRun> runs = std::move(inner.runs);
    if (close < 0) {
      script.clear();
      return LineTokens{std::move(runs), "j" + inner.exit};
    }
    script = inner.exit;
    // Start over on the rest of the line at top level, keeping the script's runs first.
    LineTokens rest = scan(s.sliced(end), LineState(), script);
    appendRuns(runs, rest.runs, end);
    return LineTokens{std::move(runs), std::move(rest.exit)};
  }
  for (char c : st) {
    switch (c) {
      case 'm': case 'n': case 'x': case 'y': out.push(Scope::meta); break;
      case 'c': out.push(Scope::comment); break;
      case 'T': case 't': out.push(Scope::tag); break;
      case 'd': case 's': out.push(Scope::string); break;
      default: break;
    }
  }

  int i = 0;
  while (i < n) {
    char top = st.empty() ? 0 : st.back();
    char below = st.size() >= 2 ? st[st.size() - 2] : 0;
    if (top == 'c') {
      int q = indexOfCi(s, i, u"-->");
      int e = q < 0 ? n : q + 3;
      commentBody(s, i, e, true, out);
      if (q < 0) break;
      out.pop();
      st.pop_back();
      i = e;
      continue;
    }
    if (top == 'C') {
      int q = indexOfCi(s, i, u"]]>");
      if (q < 0) break;
      st.pop_back();
      i = q + 3;
      continue;
    }
    if (top == 'Z') {
      int q = indexOfCi(s, i, u"</style>");
      if (q < 0) break;
      st.pop_back();
      i = q;
      continue;
    }
    if ((top == 'd' || top == 's') && (below == 'm' || below == 'n' || below == 'x')) {
      // A declaration's string: backslash escapes, no entities.
      char16_t quote = top == 'd' ? '"' : '\'';
      int q = i;
      while (q < n && s[q] != quote) q += s[q] == u'\\' ? 2 : 1;
      if (q >= n) {
        out.add(i, n);
        break;
      }
      out.add(i, q + 1);
      out.pop();
      st.pop_back();
      i = q + 1;
      continue;
    }
    if (top == 'd' || top == 's') {
      // An attribute value: entities inside.
      char16_t quote = top == 'd' ? '"' : '\'';
      int q = i;
      while (q < n && s[q] != quote) {
        int e = entityEnd(s, q);
        if (e >= 0) {
          out.add(i, q);
          out.addIn(Scope::symbol, q, e);
          i = q = e;
          continue;
        }
        ++q;
      }
      if (q >= n) {
        out.add(i, n);
        break;
      }
      out.add(i, q + 1);
      out.pop();
      st.pop_back();
      i = q + 1;
      continue;
    }
    if (top == 'E') {
      // After "=" and line breaks: a value may still start here.
      st.pop_back();
      int p = skipSpaces(s, i);
      out.add(i, p);
      if (p >= n) {
        st.push_back('E');
        break;
      }
      i = p;
      char16_t c = s[p].unicode();
      if (c == '"' || c == '\'') {
        out.push(Scope::string);
        out.add(p, p + 1);
        st.push_back(c == '"' ? 'd' : 's');
        i = p + 1;
      } else if (c != '=' && c != '<' && c != '>' && c != '`') {
        int e = runEnd(s, p, [](char16_t ch) { return !isSpace(ch) && ch != '"' && ch != '\'' && ch != '=' && ch != '<' && ch != '>' && ch != '`'; });
        out.addIn(Scope::string, p, e);
        i = e;
      }
      continue;
    }
    if (top == 'T' || top == 't') {
      // Inside a tag: attributes, "=" with its value, and the tag's end.
      int p = i;
      while (p < n && isSpace(s[p].unicode())) ++p;
      if (p >= n) {
        out.add(i, n);
        break;
      }
      out.add(i, p);
      char16_t c = s[p].unicode();
      int e = identEnd(s, p);
      if (e > p) {
        out.addIn(Scope::attr, p, e);
        i = e;
      } else if (c == '=') {
        int v = skipSpaces(s, p + 1);
        out.add(p, v);
        i = v;
        if (v >= n) {
          st.push_back('E');
          break;
        }
        char16_t q = s[v].unicode();
        if (q == '"' || q == '\'') {
          out.push(Scope::string);
          out.add(v, v + 1);
          st.push_back(q == '"' ? 'd' : 's');
          i = v + 1;
        } else if (q != '=' && q != '<' && q != '>' && q != '`') {
          int ve = runEnd(s, v, [](char16_t ch) { return !isSpace(ch) && ch != '"' && ch != '\'' && ch != '=' && ch != '<' && ch != '>' && ch != '`'; });
          out.addIn(Scope::string, v, ve);
          i = ve;
        }
      } else if (c == '>' || (top == 'T' && c == '/' && at(s, p + 1) == u'>')) {
        int end = c == '>' ? p + 1 : p + 2;
        out.add(p, end);
        out.pop();
        st.pop_back();
        i = end;
        if (top == 't') {
          // The content of the script or style element that this tag opened.
          bool isScript = st == "S";
          st.clear();
          if (isScript) {
            int close = indexOfCi(s, i, u"</script>");
            int stop = close < 0 ? n : close;
            LineTokens inner = javascriptGrammar().tokenize(s.sliced(i, stop - i), script);
            std::vector<TokenRun> runs = out.take();
            appendRuns(runs, inner.runs, i);
            if (close < 0) {
              script.clear();
              return LineTokens{std::move(runs), "j" + inner.exit};
            }
            script = inner.exit;
            LineTokens rest = scan(s.sliced(stop), LineState(), script);
            appendRuns(runs, rest.runs, stop);
            return LineTokens{std::move(runs), std::move(rest.exit)};
          }
          st.push_back('Z');
        }
      } else {
        out.add(p, p + 1);
        i = p + 1;
      }
      continue;
    }
    if (top == 'm' || top == 'n') {
      // A declaration: keywords after white space, strings, parentheses, a bracketed part.
      char16_t c = s[i].unicode();
      if (isSpace(c)) {
        out.add(i, i + 1);
        int e = metaKeywordEnd(s, i + 1);
        if (e >= 0) {
          out.addIn(Scope::keyword, i + 1, e);
          i = e;
        } else {
          i += 1;
        }
      } else if (c == '"' || c == '\'') {
        out.push(Scope::string);
        out.add(i, i + 1);
        st.push_back(c == '"' ? 'd' : 's');
        ++i;
      } else if (c == '(') {
        out.add(i, i + 1);
        st.push_back('P');
        ++i;
      } else if (c == '[' && top == 'm') {
        out.add(i, i + 1);
        st.push_back('Q');
        ++i;
      } else if (c == '>') {
        out.add(i, i + 1);
        out.pop();
        st.pop_back();
        ++i;
      } else {
        out.add(i, i + 1);
        ++i;
      }
      continue;
    }
    if (top == 'P') {
      char16_t c = s[i].unicode();
      int e = metaKeywordEnd(s, i);
      if (e >= 0) {
        out.addIn(Scope::keyword, i, e);
        i = e;
        continue;
      }
      out.add(i, i + 1);
      if (c == ')') st.pop_back();
      ++i;
      continue;
    }
    if (top == 'Q') {
      char16_t c = s[i].unicode();
      if (c == '<' && at(s, i + 1) == u'!' && isAsciiLetter(at(s, i + 2))) {
        out.push(Scope::meta);
        out.add(i, i + 3);
        st.push_back('n');
        i += 3;
      } else if (c == ']') {
        out.add(i, i + 1);
        st.pop_back();
        ++i;
      } else {
        out.add(i, i + 1);
        ++i;
      }
      continue;
    }
    if (top == 'x' || top == 'y') {
      int q = i;
      while (q < n && !(s[q] == u'?' && at(s, q + 1) == u'>') && !(top == 'x' && s[q] == u'"')) ++q;
      if (q >= n) {
        out.add(i, n);
        break;
      }
      if (s[q] == u'"') {
        out.add(i, q);
        out.push(Scope::string);
        out.add(q, q + 1);
        st.push_back('d');
        i = q + 1;
        continue;
      }
      out.add(i, q + 2);
      out.pop();
      st.pop_back();
      i = q + 2;
      continue;
    }

    // Top level.
    int p = i;
    char16_t c = s[p].unicode();
    int e;
    if (c == '<' && at(s, p + 1) == u'!' && isAsciiLetter(at(s, p + 2))) {
      out.push(Scope::meta);
      out.add(p, p + 3);
      st.push_back('m');
      i = p + 3;
    } else if (c == '<' && hasAt(s, p, "<!--")) {
      out.push(Scope::comment);
      st.push_back('c');
      int q = indexOfCi(s, p + 4, u"-->");
      e = q < 0 ? n : q + 3;
      commentBody(s, p, e, true, out);
      if (q >= 0) {
        out.pop();
        st.pop_back();
      }
      i = e;
    } else if (c == '<' && hasAt(s, p, "<![CDATA[", true)) {
      st.push_back('C');
      i = p + 9;
    } else if ((e = entityEnd(s, p)) >= 0) {
      out.addIn(Scope::symbol, p, e);
      i = e;
    } else if (c == '<' && hasAt(s, p, "<?xml", true)) {
      out.push(Scope::meta);
      out.add(p, p + 5);
      st.push_back('x');
      i = p + 5;
    } else if (c == '<' && at(s, p + 1) == u'?' && isAsciiLetter(at(s, p + 2)) &&
               (isAsciiLetter(at(s, p + 3)) || isDigit(at(s, p + 3)))) {
      out.push(Scope::meta);
      e = runEnd(s, p + 3, [](char16_t ch) { return isAsciiLetter(ch) || isDigit(ch); });
      out.add(p, e);
      st.push_back('y');
      i = e;
    } else if (c == '<' && (startsTag(s, p, "style") || startsTag(s, p, "script"))) {
      bool script = startsTag(s, p, "script");
      int len = script ? 7 : 6;
      out.push(Scope::tag);
      out.add(p, p + 1);
      out.addIn(Scope::name, p + 1, p + len);
      st.assign(1, script ? 'S' : 'Y');
      st.push_back('t');
      i = p + len;
    } else if (c == '<' && (hasAt(s, p, "<>") || hasAt(s, p, "</>"))) {
      e = s[p + 1] == u'>' ? p + 2 : p + 3;
      out.addIn(Scope::tag, p, e);
      i = e;
    } else if (c == '<' && (e = tagNameEnd(s, p + 1)) >= 0 &&
               (e == n || isSpace(s[e].unicode()) || s[e] == u'>' || (s[e] == u'/' && at(s, e + 1) == u'>'))) {
      out.push(Scope::tag);
      out.add(p, p + 1);
      out.addIn(Scope::name, p + 1, e);
      st.push_back('T');
      i = e;
    } else if (c == '<' && at(s, p + 1) == u'/' && (e = tagNameEnd(s, p + 2)) >= 0 && at(s, e) == u'>') {
      out.push(Scope::tag);
      out.add(p, p + 2);
      out.addIn(Scope::name, p + 2, e);
      out.add(e, e + 1);
      out.pop();
      i = e + 1;
    } else {
      i = p + 1;
    }
  }
  return LineTokens{out.take(), std::move(st)};
}

}  // namespace

const Grammar& xmlGrammar() {
  static const Xml grammar;
  return grammar;
}

}  // namespace scrivane::highlight::detail
