// JavaScript as highlight.js 11 tokenises it: keywords and built-ins, strings and templates
// with substitutions, comments with JSDoc tags, numbers, regular expressions after operators,
// class, function, parameter, property and call names.
#include "scrivane/highlight/grammars.h"
#include "scrivane/highlight/scan.h"
#include <QHash>

namespace scrivane::highlight::detail {
namespace {

// State: "L" (any line after the first: a shebang only opens a document), then the open
// constructs, innermost last: 'q' / 'Q' single- / double-quoted and 'T' template strings, '$' a
// substitution, 'b' braces inside one, 'H' a tagged (html, css, gql) template, 'c' a block and
// 'J' a JSDoc comment ('y' a JSDoc type inside it), 'P' parameters with 'p' parentheses inside,
// 'r' a regular expression with 'k' a character class, 'v' a value position (after an operator,
// where a regular expression or an arrow function may start).

enum class Words { none, js, starter, prototype };

// Built on the first call and kept for the run of the program. The keys are whole, case-sensitive
// identifiers, so "format" does not match "for", and a word that is not listed stays plain.
const QHash<QString, Scope>& jsWords() {
  static const QHash<QString, Scope> words = [] {
    QHash<QString, Scope> w;
    for (const char* k : {"as", "in", "of", "if", "for", "while", "finally", "var", "new", "function", "do", "return",
                          "void", "else", "break", "catch", "instanceof", "with", "throw", "case", "default", "try",
                          "switch", "continue", "typeof", "delete", "let", "yield", "const", "class", "debugger",
                          "async", "await", "static", "import", "from", "export", "extends", "using"})
      w.insert(QString::fromLatin1(k), Scope::keyword);
    for (const char* k : {"true", "false", "null", "undefined", "NaN", "Infinity"})
      w.insert(QString::fromLatin1(k), Scope::literal);
    // At document level classReferenceEnd() gets to the capitalised names here first, so "Promise"
    // becomes title_class there. The built_in scope shows for them where params() scans, as inside
    // a substitution's braces.
    for (const char* k :
         {"setInterval", "setTimeout", "clearInterval", "clearTimeout", "require", "exports", "eval", "isFinite",
          "isNaN", "parseFloat", "parseInt", "decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent",
          "escape", "unescape", "Object", "Function", "Boolean", "Symbol", "Math", "Date", "Number", "BigInt",
          "String", "RegExp", "Array", "Float32Array", "Float64Array", "Int8Array", "Uint8Array",
          "Uint8ClampedArray", "Int16Array", "Int32Array", "Uint16Array", "Uint32Array", "BigInt64Array",
          "BigUint64Array", "Set", "Map", "WeakSet", "WeakMap", "ArrayBuffer", "SharedArrayBuffer", "Atomics",
          "DataView", "JSON", "Promise", "Generator", "GeneratorFunction", "AsyncFunction", "Reflect", "Proxy",
          "Intl", "WebAssembly", "Error", "EvalError", "InternalError", "RangeError", "ReferenceError",
          "SyntaxError", "TypeError", "URIError"})
      w.insert(QString::fromLatin1(k), Scope::built_in);
    for (const char* k : {"arguments", "this", "super", "console", "window", "document", "localStorage",
                          "sessionStorage", "module", "self", "global"})
      w.insert(QString::fromLatin1(k), Scope::variable_language);
    return w;
  }();
  return words;
}

// Identifiers start with an ASCII letter, "$" or "_". A letter outside ASCII ends the word before
// it.
bool identStart(char16_t c) { return isAsciiLetter(c) || c == '$' || c == '_'; }
bool identChar(char16_t c) { return identStart(c) || isDigit(c); }
int identEnd(QStringView s, int p) { return identStart(at(s, p)) ? runEnd(s, p + 1, identChar) : -1; }
// [a-zA-Z_]\w*
int underscoreIdentEnd(QStringView s, int p) {
  // Unlike identEnd(), this does not accept a leading "$", so "$f => 1" has no arrow head at its
  // "$".
  char16_t c = at(s, p);
  return isAsciiLetter(c) || c == '_' ? runEnd(s, p + 1, isWord) : -1;
}

// [0-9](_?[0-9])*
int digitsEnd(QStringView s, int p) {
  if (!isDigit(at(s, p))) return -1;
  // An underscore is taken just when a digit follows it: "1_000_" ends at 5, before the last
  // underscore.
  int q = p + 1;
  for (;;) {
    if (isDigit(at(s, q))) ++q;
    else if (at(s, q) == u'_' && isDigit(at(s, q + 1))) q += 2;
    else return q;
  }
}

// The ends of 0 | [1-9](_?[0-9])* | 0[0-7]*[89][0-9]* at p, in that order.
int decimalIntegerEnds(QStringView s, int p, int* out) {
  // Writes at most two ends, which the caller's array must hold. "089" gives 1 for the lone "0"
  // and 3 for the decimal with a leading zero; the caller tries them in that order.
  int n = 0;
  char16_t c = at(s, p);
  if (c == '0') out[n++] = p + 1;
  if (c >= '1' && c <= '9') out[n++] = digitsEnd(s, p);
  if (c == '0') {
    int q = runEnd(s, p + 1, [](char16_t ch) { return ch >= '0' && ch <= '7'; });
    if (at(s, q) == u'8' || at(s, q) == u'9') out[n++] = runEnd(s, q + 1, isDigit);
  }
  return n;
}

// m is where the "e" would stand. "e+10" ends at m + 4; an "e" without digits, or digits that run
// into a word as in "e5x", give -1, and the caller goes on to its next variant.
int exponentEnd(QStringView s, int m) {
  if (at(s, m) != u'e' && at(s, m) != u'E') return -1;
  int q = m + 1;
  if (at(s, q) == u'+' || at(s, q) == u'-') ++q;
  int e = digitsEnd(s, q);
  return e >= 0 && boundaryAt(s, e) ? e : -1;
}

// highlight.js's JavaScript number variants, tried in order.
int numberEnd(QStringView s, int p) {
  int ends[3];
  // Without a word boundary at p there are no integer candidates and both loops below are skipped,
  // so the "1" of "a1" is not coloured as a number.
  int nd = boundaryAt(s, p) ? decimalIntegerEnds(s, p, ends) : 0;
  // With an exponent.
  for (int k = 0; k < nd; ++k) {
    int d = ends[k];
    if (at(s, d) == u'.') {
      int f = digitsEnd(s, d + 1);
      int e;
      if (f >= 0 && (e = exponentEnd(s, f)) >= 0) return e;
      // Covers a dot with no digits before the exponent: in "1.e5" d is 1, digitsEnd() fails at
      // the "e", and the exponent read from 2 ends at 4.
      if ((e = exponentEnd(s, d + 1)) >= 0) return e;
    }
    int e = exponentEnd(s, d);
    if (e >= 0) return e;
  }
  if (at(s, p) == u'.') {
    int f = digitsEnd(s, p + 1);
    int e;
    if (f >= 0 && (e = exponentEnd(s, f)) >= 0) return e;
  }
  // Plain decimals.
  for (int k = 0; k < nd; ++k) {
    int d = ends[k];
    // The boundary test leaves prefixed and suffixed numbers to the variants below. In "0x1F" the
    // candidate "0" ends against "x", and in "10n" the "10" ends against "n", so neither returns
    // here.
    if (!boundaryAt(s, d)) continue;
    if (at(s, d) == u'.') {
      int f = digitsEnd(s, d + 1);
      if (f >= 0 && boundaryAt(s, f)) return f;
      // The dot belongs to the number even when no whole fraction follows: "1.toFixed" gives 2.
      return d + 1;
    }
    return d;
  }
  if (at(s, p) == u'.') {
    int f = digitsEnd(s, p + 1);
    if (f >= 0 && boundaryAt(s, f)) return f;
  }
  if (!boundaryAt(s, p) || !isDigit(at(s, p))) return -1;
  // BigInt.
  int b = at(s, p) == u'0' ? p + 1 : digitsEnd(s, p);
  if (at(s, b) == u'n' && boundaryAt(s, b + 1)) return b + 1;
  // Hex, binary, octal with and without "o".
  auto radix = [&](char16_t lo, char16_t up, auto digit) -> int {
    // The prefix needs at least one digit of its own radix after it, so a bare "0x" fails. A
    // number that runs into other word characters, as "0xFFg" does, is refused by the boundary
    // test at the end.
    if (at(s, p) != u'0' || (at(s, p + 1) != lo && at(s, p + 1) != up) || !digit(at(s, p + 2))) return -1;
    int q = p + 3;
    for (;;) {
      if (digit(at(s, q))) ++q;
      else if (at(s, q) == u'_' && digit(at(s, q + 1))) q += 2;
      else break;
    }
    if (at(s, q) == u'n') ++q;
    return boundaryAt(s, q) ? q : -1;
  };
  int e;
  if ((e = radix('x', 'X', isHexDigit)) >= 0) return e;
  if ((e = radix('b', 'B', [](char16_t c) { return c == '0' || c == '1'; })) >= 0) return e;
  if ((e = radix('o', 'O', [](char16_t c) { return c >= '0' && c <= '7'; })) >= 0) return e;
  // Octal without "o": "017" passes the plain decimals because its "0" has no boundary before the
  // "1", and ends here at 3. "089" was already answered there by its second candidate.
  if (at(s, p) == u'0') {
    int q = runEnd(s, p + 1, [](char16_t c) { return c >= '0' && c <= '7'; });
    if (q > p + 1) {
      if (at(s, q) == u'n') ++q;
      if (boundaryAt(s, q)) return q;
    }
  }
  return -1;
}

bool upper(char16_t c) { return c >= 'A' && c <= 'Z'; }
bool lowerCase(char16_t c) { return c >= 'a' && c <= 'z'; }

// A capitalised name taken for a class: JSON, Foo, FooBar2, HTMLElement, URLs...
int classReferenceEnd(QStringView s, int p) {
  if (!boundaryAt(s, p) || !upper(at(s, p))) return -1;
  // Tested first because JSON has neither a lower-case letter nor a digit after its capitals,
  // which the patterns below require.
  if (hasAt(s, p, "JSON")) return p + 4;
  // [A-Z][a-z]+([A-Z][a-z]*|\d)*
  auto tail = [&](int q) {
    for (;;) {
      if (upper(at(s, q))) q = runEnd(s, q + 1, lowerCase);
      else if (isDigit(at(s, q))) ++q;
      else return q;
    }
  };
  if (lowerCase(at(s, p + 1))) return tail(runEnd(s, p + 1, lowerCase));
  int caps = runEnd(s, p, upper);
  if (caps - p < 2) return -1;
  // [A-Z]{2,}([A-Z][a-z]+|\d)+([A-Z][a-z]*)*: the capitals give back one letter when a word follows.
  auto words = [&](int q, bool digits) {
    int start = q;
    for (;;) {
      if (upper(at(s, q)) && lowerCase(at(s, q + 1))) q = runEnd(s, q + 1, lowerCase);
      else if (digits && isDigit(at(s, q))) ++q;
      else break;
    }
    return q > start ? q : -1;
  };
  auto capitalised = [&](int q) {
    for (;;) {
      if (upper(at(s, q))) q = runEnd(s, q + 1, lowerCase);
      else return q;
    }
  };
  // Gives capitals back one by one until a capitalised word or a digit follows, keeping at least
  // two. In "HTMLElement" the run of capitals ends at 5, where "l" starts no word; from 4
  // "Element" matches, and the result is 11.
  for (int c = caps; c - p >= 2; --c) {
    int w = words(c, true);
    if (w >= 0) return capitalised(w);
  }
  // [A-Z]{2,}[a-z]+([A-Z][a-z]+|\d)*([A-Z][a-z]*)*
  if (lowerCase(at(s, caps)) && caps - p >= 2) {
    // Reached with exactly two capitals before lower-case letters, as in "IDs", because the loop
    // above could not give one back. With three or more, as in "URLs", the loop has already
    // matched.
    int q = runEnd(s, caps, lowerCase);
    int w = words(q, true);
    return capitalised(w >= 0 ? w : q);
  }
  // Capitals with no word or digit after them, such as "MAX" in "MAX_SIZE", are no class;
  // topLevel() tries them later as a constant.
  return -1;
}

// Balanced parentheses from the "(" at p, at most three deep: the end after ")", or -1.
int parensEnd(QStringView s, int p) {
  // Counts parentheses in strings and comments like the others and does not look past the line, so
  // a list that closes on a later line gives -1.
  int depth = 0;
  for (int q = p; q < s.size(); ++q) {
    if (s[q] == u'(') {
      if (++depth > 3) return -1;
    } else if (s[q] == u')') {
      if (--depth == 0) return q + 1;
    }
  }
  return -1;
}

// An arrow function's head: "(params)" or a name, then "=>": the end of the head, or -1.
int arrowHeadEnd(QStringView s, int p) {
  int e = at(s, p) == u'(' ? parensEnd(s, p) : underscoreIdentEnd(s, p);
  if (e < 0) return -1;
  // The arrow has to be on the same line. The result stops before the blanks and the arrow: "(a,
  // b) => a" gives 6, and the callers step over "=>" themselves.
  int q = skipSpaces(s, e);
  return hasAt(s, q, "=>") ? e : -1;
}

bool followedByParen(QStringView s, int e) { return at(s, skipSpaces(s, e)) == u'('; }

// True for calls that keep the scope their name has in jsWords() instead of becoming
// title_function. The parenthesis is looked for right after the listed name, which makes the match
// exact: "evaluate(" begins with "eval" but has a "u" there.
bool excludedCall(QStringView s, int p, int e) {
  static const char* const kNames[] = {"setInterval", "setTimeout", "clearInterval", "clearTimeout", "require",
                                       "exports", "eval", "isFinite", "isNaN", "parseFloat", "parseInt",
                                       "decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent",
                                       "escape", "unescape", "super", "import", "await"};
  for (const char* name : kNames) {
    int len = int(std::char_traits<char>::length(name));
    if (hasAt(s, p, name) && followedByParen(s, p + len)) return true;
  }
  (void)e;
  return false;
}

// Tokenises one line: a mode stack in the state bytes, a run sink, the plain segment whose words
// are looked up as keywords when the next rule matches.
class Scanner {
 public:
  Scanner(QStringView s, LineState st) : s_(s), n_(int(s.size())), st_(std::move(st)) {}
  LineTokens run();

 private:
  // The first state byte is the 'L' mark and not a mode, so a stack of that one byte reads as 0,
  // the document level.
  char top() const { return st_.size() > 1 ? st_.back() : 0; }
  // The sink's scopes have to mirror the modes in st_. Whoever closes a mode must pass close() the
  // same scope, or none if it was opened with none; otherwise the sink pops a scope that belongs
  // to an enclosing mode.
  void open(char kind, Scope scope) {
    st_.push_back(kind);
    if (scope != Scope::none) out_.push(scope);
  }
  void close(Scope scope) {
    st_.pop_back();
    if (scope != Scope::none) out_.pop();
  }
  void words(int a, int b, Words set);
  // Plain text of the current mode up to b, its words looked up.
  void flush(int b) {
    // Words are looked up under the mode on top of the stack now, so a flush has to come before
    // the open() or close() that changes it.
    words(seg_, b, modeWords());
    seg_ = b;
  }
  Words modeWords() const;
  void topLevel();  // the document level: every rule of the language
  bool commonRule(int p);  // strings, templates, comments, numbers...: shared by several modes
  bool comment(int p);
  void blockComment(bool jsdoc);
  void valuePosition();
  void params(char kind);
  void string(char16_t quote);
  void templateBody(bool tagged);
  void regexp();
  void afterFunctionName();

  QStringView s_;
  int n_;
  LineState st_;
  RunSink out_;
  // The next character to examine. It can run ahead of seg_ while characters match no rule.
  int i_ = 0;
  // Start of the text passed over but not yet written. A rule that matches flushes up to its start
  // and then sets seg_ and i_ together to its end; leaving seg_ behind would write the same text
  // twice.
  int seg_ = 0;
};

Words Scanner::modeWords() const {
  switch (top()) {
    case 0: case '$': case 'b': case 'P': case 'p': return Words::js;
    default: return Words::none;
  }
}

void Scanner::words(int a, int b, Words set) {
  if (set == Words::none) {
    out_.add(a, b);
    return;
  }
  for (int w = a; w < b;) {
    if (!identStart(s_[w].unicode())) {
      out_.add(w, w + 1);
      ++w;
      continue;
    }
    // A rule can match in the middle of an identifier, so the word is cut at b, and the part
    // before the match is looked up by itself.
    int e = std::min(b, runEnd(s_, w + 1, identChar));
    QStringView word = s_.sliced(w, e - w);
    Scope scope = Scope::none;
    if (set == Words::js) scope = jsWords().value(word.toString(), Scope::none);
    else if (set == Words::starter) scope = (word == u"return" || word == u"throw" || word == u"case") ? Scope::keyword : Scope::none;
    else if (set == Words::prototype) scope = word == u"prototype" ? Scope::keyword : Scope::none;
    if (scope != Scope::none) out_.addIn(scope, w, e);
    else out_.add(w, e);
    w = e;
  }
}

LineTokens Scanner::run() {
  if (st_.empty()) {
    // The document's first line: a "#!" line naming node is its shebang.
    st_.assign(1, 'L');
    // Needs a "/" after "#!" and optional blanks, then "node" as a whole word somewhere later, as
    // in "#!/usr/bin/env node". The whole line becomes meta, and the next line starts with 'L'
    // alone.
    if (hasAt(s_, 0, "#!")) {
      int q = runEnd(s_, 2, [](char16_t c) { return c == ' '; });
      if (at(s_, q) == u'/') {
        for (int k = q; k + 4 <= n_; ++k)
          if (hasAt(s_, k, "node") && boundaryAt(s_, k) && boundaryAt(s_, k + 4)) {
            out_.addIn(Scope::meta, 0, n_);
            return LineTokens{out_.take(), st_};
          }
      }
    }
  }
  // Reopens the scopes of the constructs carried over from the line before, outermost first, so
  // that the close() calls on this line find them in the sink. Modes without a scope of their own,
  // such as 'p', 'b', 'k', 'H' and 'v', push nothing.
  for (size_t k = 1; k < st_.size(); ++k) {
    switch (st_[k]) {
      case 'q': case 'Q': case 'T': out_.push(Scope::string); break;
      case '$': out_.push(Scope::subst); break;
      case 'c': case 'J': out_.push(Scope::comment); break;
      case 'y': out_.push(Scope::type); break;
      case 'P': out_.push(Scope::params); break;
      // 'A' is the head of an arrow function. It lies directly under the 'P' of its parameters,
      // and params() closes the two together.
      case 'A': out_.push(Scope::function); break;
      case 'r': out_.push(Scope::regexp); break;
      default: break;
    }
  }
  // Each turn has to advance i_ or change the mode, or the loop would not end. On an empty line no
  // handler runs, and the open constructs pass on unchanged.
  while (i_ < n_) {
    switch (top()) {
      case 'q': string('\''); break;
      case 'Q': string('"'); break;
      case 'T': templateBody(false); break;
      case 'H': templateBody(true); break;
      case 'c': blockComment(false); break;
      case 'J': case 'y': blockComment(true); break;
      case 'r': case 'k': regexp(); break;
      case 'v':
        // Popped before the call because valuePosition() pushes 'v' again if the position lasts
        // beyond this line. After "x =" at a line's end, a next line that begins with "/ab/" is
        // thus still read as a regular expression.
        st_.pop_back();
        valuePosition();
        break;
      case 'P': case 'p': case '$': case 'b': params(top()); break;
      default: topLevel(); break;
    }
  }
  flush(n_);
  return LineTokens{out_.take(), std::move(st_)};
}

void Scanner::string(char16_t quote) {
  int q = i_;
  while (q < n_ && s_[q] != quote) q += s_[q] == u'\\' ? 2 : 1;
  // A backslash at the end of the line takes q to n_ + 1, hence ">=". The mode stays on the stack,
  // so an unclosed string goes on in the next line.
  if (q >= n_) {
    out_.add(i_, n_);
    i_ = seg_ = n_;
    return;
  }
  out_.add(i_, q + 1);
  close(Scope::string);
  i_ = seg_ = q + 1;
}

void Scanner::templateBody(bool tagged) {
  int q = i_;
  while (q < n_ && s_[q] != u'`' && !(s_[q] == u'$' && at(s_, q + 1) == u'{')) q += s_[q] == u'\\' ? 2 : 1;
  if (q >= n_) {
    out_.add(i_, n_);
    i_ = seg_ = n_;
    return;
  }
  if (s_[q] == u'`') {
    out_.add(i_, q + 1);
    // Must match how commonRule() opened the mode: 'T' with the string scope, 'H' with none.
    close(tagged ? Scope::none : Scope::string);
    i_ = seg_ = q + 1;
    return;
  }
  // The text before "${" is written while the template is on top, and the "${" itself after the
  // substitution is opened, so it falls under subst. run() then hands over to params(), whose "}"
  // brings the template back on top.
  out_.add(i_, q);
  open('$', Scope::subst);
  out_.add(q, q + 2);
  i_ = seg_ = q + 2;
}

void Scanner::blockComment(bool jsdoc) {
  // A JSDoc type left open by an earlier line: its text runs to the "}", which is itself written
  // as comment again, and the rest of the line is scanned as below.
  if (top() == 'y') {
    int q = int(s_.sliced(i_).indexOf(u'}'));
    int e = q < 0 ? n_ : i_ + q;
    out_.add(i_, e);
    if (q < 0) {
      i_ = seg_ = n_;
      return;
    }
    close(Scope::type);
    out_.add(e, e + 1);
    i_ = e + 1;
  }
  int q = i_ > n_ ? -1 : int(s_.sliced(i_).indexOf(u"*/"));
  int end = q < 0 ? n_ : i_ + q;
  // Start of the comment text not yet written; p looks ahead of it for tags and labels.
  int plain = i_;
  int p = i_;
  while (p < end) {
    if (jsdoc && s_[p] == u'@' && isAsciiLetter(at(s_, p + 1))) {
      // A JSDoc tag with its {type} and its name.
      out_.add(plain, p);
      int e = runEnd(s_, p + 1, isAsciiLetter);
      out_.addIn(Scope::doctag, p, e);
      int r = e;
      for (;;) {
        if (r < n_ && s_[r] == u'@' && isAsciiLetter(at(s_, r + 1))) {
          int t = runEnd(s_, r + 1, isAsciiLetter);
          out_.addIn(Scope::doctag, r, t);
          r = t;
        } else if (r < n_ && isSpace(s_[r].unicode())) {
          out_.add(r, r + 1);
          ++r;
        } else if (r < n_ && s_[r] == u'{') {
          out_.add(r, r + 1);
          int c = int(s_.sliced(r + 1).indexOf(u'}'));
          // The type goes on in the next line. Its text here is written before 'y' is opened,
          // since addIn() brings the scope with it; 'y' then stands on the stack for the next
          // line.
          if (c < 0) {
            out_.addIn(Scope::type, r + 1, n_);
            open('y', Scope::type);
            i_ = seg_ = n_;
            return;
          }
          out_.addIn(Scope::type, r + 1, r + 1 + c);
          out_.add(r + 1 + c, r + 2 + c);
          r += 2 + c;
        } else {
          int v = identEnd(s_, r);
          if (v >= 0) {
            // A word after the tag counts as a name if it ends the line or a "-" follows: "name"
            // in "@param {string} name - text" does, "the" in "@returns the sum" does not.
            int d = skipSpaces(s_, v);
            if (v == n_ || at(s_, d) == u'-') {
              out_.addIn(Scope::variable, r, v);
              r = v;
            }
          }
          break;
        }
      }
      plain = p = r;
      // The comment may have closed inside the tag's text.
      q = int(s_.sliced(std::min(p, n_)).indexOf(u"*/"));
      end = q < 0 ? n_ : p + q;
      if (p > end) end = p;
      continue;
    }
    int r = p;
    while (r < end && s_[r] == u' ') ++r;
    bool tag = false;
    for (const char* t : {"TODO", "FIXME", "NOTE", "BUG", "OPTIMIZE", "HACK", "XXX"}) {
      int len = int(std::char_traits<char>::length(t));
      if (r + len < end && hasAt(s_, r, t) && s_[r + len] == u':') {
        out_.add(plain, r);
        out_.addIn(Scope::doctag, r, r + len + 1);
        plain = p = r + len + 1;
        tag = true;
        break;
      }
    }
    if (!tag) ++p;
  }
  out_.add(plain, end);
  if (q < 0) {
    i_ = seg_ = n_;
    return;
  }
  out_.add(end, end + 2);
  close(Scope::comment);
  i_ = seg_ = end + 2;
}

bool Scanner::comment(int p) {
  if (at(s_, p) != u'/') return false;
  char16_t c = at(s_, p + 1);
  if (c == '*') {
    flush(p);
    bool jsdoc = at(s_, p + 2) == u'*' && at(s_, p + 3) != u'/';
    open(jsdoc ? 'J' : 'c', Scope::comment);
    out_.add(p, p + 2);
    i_ = p + 2;
    blockComment(jsdoc);
    return true;
  }
  if (c == '/') {
    flush(p);
    // Pushed on the sink alone, with no state byte, because a line comment ends with its line.
    out_.push(Scope::comment);
    commentBody(s_, p, n_, false, out_);
    out_.pop();
    i_ = seg_ = n_;
    return true;
  }
  return false;
}

void Scanner::regexp() {
  int q = i_;
  while (q < n_) {
    char16_t c = s_[q].unicode();
    if (c == '\\') {
      q += 2;
      continue;
    }
    // Inside a character class a "/" does not end the expression: "/[/]/g" runs to its third
    // slash. An escape is skipped above in either mode, so "\]" and "\/" close nothing.
    if (top() == 'k') {
      if (c == ']') st_.pop_back();
    } else if (c == '[') {
      st_.push_back('k');
    } else if (c == '/') {
      break;
    }
    ++q;
  }
  if (q >= n_) {
    out_.add(i_, n_);
    i_ = seg_ = n_;
    return;
  }
  int e = runEnd(s_, q + 1, [](char16_t c) { return c == 'g' || c == 'i' || c == 'm' || c == 'u' || c == 'y'; });
  out_.add(i_, e);
  close(Scope::regexp);
  i_ = seg_ = e;
}

// After an operator or "return": regular expressions, arrow functions, commas and blanks, in a
// row, then back to the enclosing mode.
void Scanner::valuePosition() {
  // Runs at document level: topLevel() calls it there, and run() after taking the 'v' off. The
  // loop goes on as long as what it consumes leaves a value still expected.
  for (;;) {
    int p = i_;
    if (p >= n_) {
      st_.push_back('v');
      return;
    }
    char16_t c = s_[p].unicode();
    if (c == '/' && (at(s_, p + 1) == u'*' || at(s_, p + 1) == u'/')) {
      comment(p);
      // No 'v' is pushed here, so a line that ends in a comment does not carry the value position
      // into the next one.
      if (top() != 0 || i_ >= n_) return;  // a block comment goes on, or the line ended
      continue;
    }
    // Without another slash later on the line this is no regular expression. Since that slash may
    // be escaped or inside a character class, as in "/a\/b", the expression can still be open
    // after regexp(), and the next line then goes on in it.
    if (c == '/' && s_.sliced(p + 1).contains(u'/')) {
      open('r', Scope::regexp);
      out_.add(p, p + 1);
      i_ = seg_ = p + 1;
      regexp();
      if (top() == 'r' || top() == 'k') return;
      continue;
    }
    int head = arrowHeadEnd(s_, p);
    if (head >= 0) {
      flush(p);
      int close = head - 1;
      // A list that is not empty needs params() for its strings, numbers and nesting. The 'v' goes
      // under 'A' and 'P', so once both are closed run() is back in a value position, and in "(a)
      // => /x/" the regular expression is recognised.
      if (c == '(' && skipSpaces(s_, p + 1) != close) {
        // "(params) =>": the parameters are scanned as a parameter list; the arrow follows.
        st_.push_back('v');
        open('A', Scope::function);
        out_.add(p, p + 1);
        open('P', Scope::params);
        i_ = seg_ = p + 1;
        return;
      }
      out_.push(Scope::function);
      if (c == '(') out_.add(p, head);
      else out_.addIn(Scope::params, p, head);
      // "() =>" and "x =>" are complete, so they are written here and the loop goes on, which also
      // covers chains such as "x => y => 1".
      int arrow = skipSpaces(s_, head) + 2;
      out_.add(head, arrow);
      out_.pop();
      i_ = seg_ = arrow;
      continue;
    }
    if (c == ',') {
      // Moving seg_ past the comma leaves it plain without a run and out of the next flush; the
      // blanks below are treated the same.
      i_ = seg_ = p + 1;
      continue;
    }
    if (isSpace(c)) {
      i_ = seg_ = skipSpaces(s_, p);
      continue;
    }
    return;
  }
}

void Scanner::afterFunctionName() {
  // The parameter list that may follow a function's name.
  int p = skipSpaces(s_, i_);
  // Expects i_ and seg_ at the end of what the caller wrote. Without a "(" nothing changes, as for
  // "const f = x => 1", where the name x is then scanned as ordinary text.
  if (at(s_, p) == u'(') {
    open('P', Scope::params);
    i_ = seg_ = p + 1;
  }
}

bool Scanner::commonRule(int p) {
  char16_t c = s_[p].unicode();
  int e;
  if (c == '\'' || c == '"') {
    flush(p);
    open(c == '"' ? 'Q' : 'q', Scope::string);
    out_.add(p, p + 1);
    i_ = seg_ = p + 1;
    return true;
  }
  // The tag may begin at p or one character later; in the second case the character at p is
  // written along with it. 'H' has no scope, so the template's text stays plain while its
  // substitutions are still marked.
  for (const char* tag : {"html`", "css`", "gql`"}) {
    int len = int(std::char_traits<char>::length(tag));
    int start = hasAt(s_, p + 1, tag) ? p : hasAt(s_, p, tag) ? p : -1;
    if (start < 0) continue;
    int end = hasAt(s_, p + 1, tag) ? p + 1 + len : p + len;
    flush(p);
    out_.add(p, end);
    open('H', Scope::none);
    i_ = seg_ = end;
    return true;
  }
  if (c == '`') {
    flush(p);
    open('T', Scope::string);
    out_.add(p, p + 1);
    i_ = seg_ = p + 1;
    return true;
  }
  // Taken before numberEnd() so that the digits of "$1" are not tried as a number.
  if (c == '$' && isDigit(at(s_, p + 1))) {
    flush(p);
    e = runEnd(s_, p + 1, isDigit);
    out_.add(p, e);
    i_ = seg_ = e;
    return true;
  }
  if ((e = numberEnd(s_, p)) >= 0) {
    flush(p);
    out_.addIn(Scope::number, p, e);
    i_ = seg_ = e;
    return true;
  }
  return false;
}

// Parameters ('P', 'p'), substitutions ('$') and braces ('b').
void Scanner::params(char kind) {
  // Returns as soon as a rule has matched or the mode changes, because run() has to pick the
  // handler for the new top of the stack.
  while (i_ < n_ && top() == kind) {
    int p = i_;
    char16_t c = s_[p].unicode();
    // Comments are recognised in parameter lists but not in substitutions or braces, so the "}" of
    // "${a // b}" still closes the substitution.
    if (kind != 'b' && kind != '$' && comment(p)) return;
    if (commonRule(p)) return;
    // Braces are stacked so that the inner "}" of "${ {a: 1}.a }" closes them and not the
    // substitution.
    if (c == '{') {
      flush(p);
      out_.add(p, p + 1);
      open('b', Scope::none);
      i_ = seg_ = p + 1;
      return;
    }
    // Nested parentheses are stacked too: in "(a = f(1), b)" the first ")" ends the inner pair and
    // the parameters go on.
    if ((kind == 'P' || kind == 'p') && (c == '(' || isSpace(c))) {
      int q = skipSpaces(s_, p);
      if (at(s_, q) == u'(') {
        flush(p);
        out_.add(p, q + 1);
        open('p', Scope::none);
        i_ = seg_ = q + 1;
        return;
      }
    }
    if ((c == ')' && (kind == 'P' || kind == 'p')) || (c == '}' && (kind == '$' || kind == 'b'))) {
      flush(p);
      // The parameters are closed before the ")" is handled, which leaves it outside the params
      // scope.
      if (kind == 'P') {
        close(Scope::params);
        if (top() == 'A') {
          // An arrow function's ")" and "=>".
          int arrow = skipSpaces(s_, p + 1);
          int end = hasAt(s_, arrow, "=>") ? arrow + 2 : p + 1;
          out_.add(p, end);
          close(Scope::function);
          i_ = seg_ = end;
          return;
        }
      } else if (kind == '$') {
        out_.add(p, p + 1);
        close(Scope::subst);
      } else {
        out_.add(p, p + 1);
        close(Scope::none);
      }
      i_ = seg_ = p + 1;
      return;
    }
    i_ = p + 1;
  }
}

// The rules are tried in order at one position and the first match wins, so moving one changes the
// result. A match returns to run(), since it may have opened a mode.
void Scanner::topLevel() {
  int p = i_;
  char16_t c = s_[p].unicode();
  int e;
  // "use strict" at a line's start.
  if (p == 0) {
    int q = skipSpaces(s_, 0);
    char16_t o = at(s_, q);
    if ((o == '\'' || o == '"') && (hasAt(s_, q + 1, "use strict") || hasAt(s_, q + 1, "use asm"))) {
      // 10 and 7 are the lengths of the two directives. Tested before commonRule(), which would
      // open an ordinary string at the quote.
      int close = q + 1 + (hasAt(s_, q + 1, "use strict") ? 10 : 7);
      if (at(s_, close) == u'\'' || at(s_, close) == u'"') {
        flush(0);
        out_.addIn(Scope::meta, 0, close + 1);
        i_ = seg_ = close + 1;
        return;
      }
    }
  }
  if (commonRule(p)) return;
  if (comment(p)) return;
  if ((e = classReferenceEnd(s_, p)) >= 0) {
    flush(p);
    out_.addIn(Scope::title_class, p, e);
    i_ = seg_ = e;
    return;
  }
  // The colon must follow directly. This precedes the word lookup, so "default:" becomes an
  // attribute name and not a keyword.
  if ((e = identEnd(s_, p)) >= 0 && at(s_, e) == u':') {
    flush(p);
    out_.addIn(Scope::attr, p, e);
    i_ = seg_ = e;
    return;
  }
  // const f = (...) =>
  for (const char* kw : {"const", "var", "let"}) {
    int len = int(std::char_traits<char>::length(kw));
    if (!hasAt(s_, p, kw) || !isSpace(at(s_, p + len))) continue;
    int name = skipSpaces(s_, p + len);
    int nameEnd = identEnd(s_, name);
    if (nameEnd < 0) continue;
    int eq = skipSpaces(s_, nameEnd);
    if (at(s_, eq) != u'=') continue;
    int q = skipSpaces(s_, eq + 1);
    int asyncEnd = q;
    if (hasAt(s_, q, "async")) asyncEnd = skipSpaces(s_, q + 5);
    int head = arrowHeadEnd(s_, asyncEnd);
    // "async" may itself be the parameter: in "const f = async => 1" nothing before the arrow is
    // left after skipping it, so the head is tried again from "async", which is then not marked as
    // a keyword.
    if (head < 0 && asyncEnd != q) head = arrowHeadEnd(s_, q), asyncEnd = q;
    if (head < 0) continue;
    flush(p);
    out_.addIn(Scope::keyword, p, p + len);
    out_.addIn(Scope::title_function, name, nameEnd);
    if (asyncEnd != q) out_.addIn(Scope::keyword, q, q + 5);
    i_ = seg_ = asyncEnd;
    afterFunctionName();
    return;
  }
  // A value position after an operator or return / throw / case.
  int starter = -1;
  switch (c) {
    // ")", "]" and "}" are left out because a slash after them divides: in "(a) / b / c" no
    // regular expression starts.
    case '!': case '%': case '&': case '*': case '+': case ',': case '-': case ':': case ';': case '<':
    case '=': case '>': case '?': case '[': case '{': case '(': case '^': case '|': case '~':
      starter = p + 1;
      if (c == '<' && at(s_, p + 1) == u'<') starter = p + 2;
      else if (c == '=' && at(s_, p + 1) == u'=') starter = at(s_, p + 2) == u'=' ? p + 3 : p + 2;
      else if (c == '>' && at(s_, p + 1) == u'>') {
        starter = at(s_, p + 2) == u'>' ? (at(s_, p + 3) == u'=' ? p + 4 : p + 3) : (at(s_, p + 2) == u'=' ? p + 3 : p + 2);
      } else if (c == '>' && at(s_, p + 1) == u'=') starter = p + 2;
      else if (c == '<' && at(s_, p + 1) == u'=') starter = p + 2;
      break;
    case '/':
      // A "/" that gets here is treated as an operator; regular expressions open in
      // valuePosition() alone.
      starter = at(s_, p + 1) == u'=' ? p + 2 : p + 1;
      break;
    default:
      for (const char* kw : {"case", "return", "throw"}) {
        int len = int(std::char_traits<char>::length(kw));
        if (boundaryAt(s_, p) && hasAt(s_, p, kw) && boundaryAt(s_, p + len)) starter = p + len;
      }
  }
  if (starter >= 0) {
    flush(p);
    words(p, starter, Words::starter);
    i_ = seg_ = skipSpaces(s_, starter);
    valuePosition();
    return;
  }
  // function name(...)
  if (hasAt(s_, p, "function")) {
    int sp = skipSpaces(s_, p + 8);
    // At least one blank must separate the name from "function". An anonymous "function (" is
    // handled by the second test below.
    int nameEnd = sp > p + 8 ? identEnd(s_, sp) : -1;
    if (nameEnd >= 0 && followedByParen(s_, nameEnd)) {
      flush(p);
      out_.addIn(Scope::keyword, p, p + 8);
      out_.addIn(Scope::title_function, sp, nameEnd);
      i_ = seg_ = nameEnd;
      afterFunctionName();
      return;
    }
    if (at(s_, sp) == u'(') {
      flush(p);
      out_.addIn(Scope::keyword, p, p + 8);
      i_ = seg_ = sp;
      afterFunctionName();
      return;
    }
  }
  // Has to come before the method and call rules, which would take "if(a) {" or "while (a)" for a
  // function's name. After a "." the word is a member name and passes on.
  if (boundaryAt(s_, p) && at(s_, p - 1) != u'.') {
    for (const char* kw : {"while", "if", "switch", "catch", "for"}) {
      int len = int(std::char_traits<char>::length(kw));
      if (hasAt(s_, p, kw) && at(s_, p + len) != u'.' && (boundaryAt(s_, p + len) || isSpace(at(s_, p + len)))) {
        flush(p);
        out_.addIn(Scope::keyword, p, p + len);
        i_ = seg_ = p + len;
        return;
      }
    }
  }
  // name(...) { : a method's definition.
  if (boundaryAt(s_, p) && !hasAt(s_, p, "function") && (e = underscoreIdentEnd(s_, p)) >= 0 && at(s_, e) == u'(') {
    int close = parensEnd(s_, e);
    // The brace must be on this line. Otherwise the name falls through to the call rule, which
    // gives it the same scope but opens no parameter list.
    if (close >= 0 && at(s_, skipSpaces(s_, close)) == u'{') {
      flush(p);
      out_.addIn(Scope::title_function, p, e);
      i_ = seg_ = e;
      afterFunctionName();
      return;
    }
  }
  if (hasAt(s_, p, "...")) {
    // Stepping over the three dots together keeps the last one of "...args" from making "args" a
    // property below.
    flush(p);
    i_ = seg_ = p + 3;
    return;
  }
  if (c == '.' && (e = identEnd(s_, p + 1)) >= 0 && !identChar(at(s_, e)) && at(s_, e) != u'(') {
    // The flush includes the dot, which stays outside the property scope. The name is not looked
    // up in jsWords(), so "x.default" is a property; with "(" directly after it, the name is left
    // to the call rule.
    flush(p + 1);
    out_.push(Scope::property);
    words(p + 1, e, Words::prototype);
    out_.pop();
    i_ = seg_ = e;
    return;
  }
  if (c == '$' && (e = identEnd(s_, p + 1)) >= 0) {
    // Skips the whole name, so that the rules without a boundary test, such as "class", do not
    // match one character on in "$class Foo".
    flush(p);
    i_ = seg_ = e;
    return;
  }
  // Comes before the call rule because it also opens the parameter list, for a "constructor ("
  // with a blank or with its brace on a later line.
  if (boundaryAt(s_, p) && hasAt(s_, p, "constructor") && followedByParen(s_, p + 11)) {
    flush(p);
    out_.addIn(Scope::title_function, p, p + 11);
    i_ = seg_ = p + 11;
    afterFunctionName();
    return;
  }
  if (boundaryAt(s_, p) && (e = identEnd(s_, p)) >= 0 && followedByParen(s_, e) && !excludedCall(s_, p, e)) {
    flush(p);
    out_.addIn(Scope::title_function, p, e);
    i_ = seg_ = e;
    return;
  }
  if (boundaryAt(s_, p) && upper(c)) {
    e = runEnd(s_, p + 1, [](char16_t ch) { return upper(ch) || ch == '_' || isDigit(ch); });
    // A single capital is no constant, and the run must end at a boundary: "MAX_SIZE" qualifies,
    // "X" does not.
    if (e > p + 1 && boundaryAt(s_, e)) {
      flush(p);
      out_.addIn(Scope::variable_constant, p, e);
      i_ = seg_ = e;
      return;
    }
  }
  if (hasAt(s_, p, "class") && isSpace(at(s_, p + 5))) {
    int name = skipSpaces(s_, p + 5);
    int nameEnd = identEnd(s_, name);
    if (nameEnd >= 0) {
      flush(p);
      out_.addIn(Scope::keyword, p, p + 5);
      out_.addIn(Scope::title_class, name, nameEnd);
      int ext = skipSpaces(s_, nameEnd);
      int base = skipSpaces(s_, ext + 7);
      int baseEnd;
      // The base may be a dotted path: in "class A extends ns.B {" the inherited scope covers
      // "ns.B". Without a base, scanning goes on after the class name.
      if (ext > nameEnd && hasAt(s_, ext, "extends") && base > ext + 7 && (baseEnd = identEnd(s_, base)) >= 0) {
        while (at(s_, baseEnd) == u'.' && identEnd(s_, baseEnd + 1) >= 0) baseEnd = identEnd(s_, baseEnd + 1);
        out_.addIn(Scope::keyword, ext, ext + 7);
        out_.addIn(Scope::title_class_inherited, base, baseEnd);
        nameEnd = baseEnd;
      }
      i_ = seg_ = nameEnd;
      return;
    }
  }
  if ((hasAt(s_, p, "get") || hasAt(s_, p, "set")) && isSpace(at(s_, p + 3))) {
    int name = skipSpaces(s_, p + 3);
    int nameEnd = identEnd(s_, name);
    if (nameEnd >= 0 && at(s_, nameEnd) == u'(') {
      flush(p);
      out_.addIn(Scope::keyword, p, p + 3);
      out_.addIn(Scope::title_function, name, nameEnd);
      i_ = seg_ = nameEnd;
      // An empty list is stepped over whole, since it has no parameters to scan.
      if (hasAt(s_, nameEnd, "()")) i_ = seg_ = nameEnd + 2;
      else afterFunctionName();
      return;
    }
  }
  if (c == '$' && (at(s_, p + 1) == u'(' || at(s_, p + 1) == u'.')) {
    // Passing the second character too means that the "(" of "$(" starts no value position and the
    // "." of "$." makes no property.
    flush(p);
    i_ = seg_ = p + 2;
    return;
  }
  // No rule matched. seg_ stays where it is, so the character joins the pending text and its word
  // is looked up whole at the next flush.
  i_ = p + 1;
}

// Keeps no state of its own: each line gets a fresh Scanner, and what one line passes to the next
// is in the LineState bytes, so a line can be tokenised again from its entry state alone.
class Javascript : public Grammar {
 public:
  QString name() const override { return QStringLiteral("javascript"); }
  LineTokens tokenize(QStringView s, const LineState& entry) const override { return Scanner(s, entry).run(); }
};

}  // namespace

// Made on the first call, which C++ guarantees to happen once even with several threads; the
// reference stays valid until the program exits.
const Grammar& javascriptGrammar() {
  static const Javascript grammar;
  return grammar;
}

}  // namespace scrivane::highlight::detail
