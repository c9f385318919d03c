// ECMAScript patterns (non-Unicode mode, with the web grammar of its Annex B) rewritten for
// PCRE2: every literal becomes \x{...}, so PCRE2's own escapes and POSIX classes never take
// effect, and the classes whose meaning differs (\s, ., \w and \b under case folding) are
// written out. Patterns ECMAScript refuses are refused here where PCRE2 would accept them.
#include "platform/base/regex.h"
#include <vector>

namespace ks::detail {

namespace {

// ECMAScript's white space and line terminators, as class items.
constexpr const char* kSpaceItems =
    "\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}";
// ECMAScript's dot without the dot-all flag: anything but a line terminator.
constexpr const char* kLineDot = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
constexpr const char* kWordItems = "A-Za-z0-9_";
constexpr const char* kDigitItems = "0-9";

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isOctal(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); }
int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}
bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

QString hexUnit(char16_t u) { return QStringLiteral("\\x{%1}").arg(uint(u), 0, 16); }

// One item of a class: a code unit or one of \d \D \w \W \s \S.
struct ClassItem {
  enum Kind { unit, range, digit, word, space } kind = unit;
  bool negated = false;  // \D, \W, \S
  char16_t low = 0, high = 0;
};

QString setItems(ClassItem::Kind k) {
  return QString::fromLatin1(k == ClassItem::digit ? kDigitItems : k == ClassItem::word ? kWordItems : kSpaceItems);
}

class Translator {
 public:
  Translator(QStringView p, bool caseless, bool dotAll) : p_(p), caseless_(caseless), dotAll_(dotAll) {}

  std::optional<QString> run() {
    countGroups();
    while (i_ < p_.size()) {
      if (!token()) return std::nullopt;
    }
    if (!groups_.empty()) return std::nullopt;
    return out_;
  }

 private:
  enum class Last { none, atom, assertion, quantifier };
  enum class Group { plain, lookahead, lookbehind };

  QChar at(qsizetype k) const { return k < p_.size() ? p_[k] : QChar(); }
  bool more(qsizetype k) const { return k < p_.size(); }

  // Capturing groups and whether any is named, for reading \N and \k.
  void countGroups() {
    bool inClass = false;
    for (qsizetype k = 0; k < p_.size(); ++k) {
      const QChar c = p_[k];
      if (c == QLatin1Char('\\')) {
        ++k;
      } else if (inClass) {
        if (c == QLatin1Char(']')) inClass = false;
      } else if (c == QLatin1Char('[')) {
        inClass = true;
      } else if (c == QLatin1Char('(')) {
        if (at(k + 1) != QLatin1Char('?')) {
          ++groupCount_;
        } else if (at(k + 2) == QLatin1Char('<') && at(k + 3) != QLatin1Char('=') && at(k + 3) != QLatin1Char('!')) {
          ++groupCount_;
          named_ = true;
        }
      }
    }
  }

  void literal(char16_t u) {
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
      out_ += QChar(u);
    else
      out_ += hexUnit(u);
    last_ = Last::atom;
  }

  // \w, \W, \b and \B stay ASCII; under case folding (with Unicode properties on) the
  // engine's own ones would not, and [A-Za-z] would fold the Kelvin sign and the long s.
  void wordClass(bool negated) {
    const QString cls = QStringLiteral("[%1%2]").arg(negated ? QStringLiteral("^") : QString(), kWordItems);
    out_ += caseless_ ? QStringLiteral("(?-i:%1)").arg(cls) : cls;
    last_ = Last::atom;
  }
  void wordBoundary(bool negated) {
    if (!caseless_) {
      out_ += negated ? QStringLiteral("\\B") : QStringLiteral("\\b");
    } else {
      const QString w = QStringLiteral("[A-Za-z0-9_]");
      out_ += negated ? QStringLiteral("(?-i:(?<=%1)(?=%1)|(?<!%1)(?!%1))").arg(w)
                      : QStringLiteral("(?-i:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(w);
    }
    last_ = Last::assertion;
  }

  bool quantifier(const QString& text) {
    if (last_ != Last::atom) return false;  // nothing to repeat, or a repeated quantifier
    out_ += text;
    if (at(i_) == QLatin1Char('?')) {
      out_ += QLatin1Char('?');
      ++i_;
    }
    last_ = Last::quantifier;
    return true;
  }

  // {n}, {n,} or {n,m} at i_ (the brace): its length and text, or 0.
  qsizetype bracedQuantifier(int* low, int* high) const {
    qsizetype k = i_ + 1;
    auto number = [&](int* v) {
      const qsizetype start = k;
      qint64 n = 0;
      while (more(k) && isDigit(p_[k])) {
        n = std::min<qint64>(n * 10 + (p_[k].unicode() - '0'), 1'000'000);
        ++k;
      }
      *v = int(n);
      return k > start;
    };
    if (!number(low)) return 0;
    *high = *low;
    if (at(k) == QLatin1Char(',')) {
      ++k;
      if (!number(high)) *high = -1;
    }
    if (at(k) != QLatin1Char('}')) return 0;
    return k + 1 - i_;
  }

  // Legacy octal escape at k (first digit already known octal): up to three digits, at most 0377.
  char16_t octal(qsizetype* k) const {
    int v = p_[*k].unicode() - '0';
    ++*k;
    if (more(*k) && isOctal(p_[*k])) {
      v = v * 8 + (p_[*k].unicode() - '0');
      ++*k;
      if (v < 32 && more(*k) && isOctal(p_[*k])) {
        v = v * 8 + (p_[*k].unicode() - '0');
        ++*k;
      }
    }
    return char16_t(v);
  }

  // \xHH and \uHHHH; false when the digits are not there (the letter is then literal).
  bool hexEscape(qsizetype k, int digits, char16_t* value) const {
    int v = 0;
    for (int d = 0; d < digits; ++d) {
      const int h = hexValue(at(k + d));
      if (h < 0) return false;
      v = v * 16 + h;
    }
    *value = char16_t(v);
    return true;
  }

  // A character escape shared by atoms and class items (the backslash at i_); the code unit,
  // with i_ past it. Not for d D w W s S b B, digits, c and k, which differ by place.
  char16_t characterEscape() {
    const QChar c = p_[i_ + 1];
    i_ += 2;
    char16_t v = 0;
    switch (c.unicode()) {
      case 'f': return 0x0c;
      case 'n': return 0x0a;
      case 'r': return 0x0d;
      case 't': return 0x09;
      case 'v': return 0x0b;
      case 'x':
        if (hexEscape(i_, 2, &v)) {
          i_ += 2;
          return v;
        }
        return 'x';
      case 'u':
        if (hexEscape(i_, 4, &v)) {
          i_ += 4;
          return v;
        }
        return 'u';
      default: return c.unicode();  // identity escape
    }
  }

  bool escape() {
    if (!more(i_ + 1)) return false;  // a trailing backslash
    const QChar c = p_[i_ + 1];
    switch (c.unicode()) {
      case 'd':
      case 'D':
        out_ += c == QLatin1Char('d') ? QStringLiteral("[0-9]") : QStringLiteral("[^0-9]");
        last_ = Last::atom;
        i_ += 2;
        return true;
      case 'w':
      case 'W':
        wordClass(c == QLatin1Char('W'));
        i_ += 2;
        return true;
      case 's':
      case 'S':
        out_ += QStringLiteral("[%1%2]").arg(c == QLatin1Char('S') ? QStringLiteral("^") : QString(), kSpaceItems);
        last_ = Last::atom;
        i_ += 2;
        return true;
      case 'b':
      case 'B':
        wordBoundary(c == QLatin1Char('B'));
        i_ += 2;
        return true;
      case 'c':
        if (isAsciiLetter(at(i_ + 2))) {
          literal(char16_t(p_[i_ + 2].unicode() % 32));
          i_ += 3;
        } else {
          literal('\\');  // the backslash alone; the c is read next as itself
          i_ += 1;
        }
        return true;
      case 'k':
        if (!named_) {
          literal('k');
          i_ += 2;
          return true;
        } else {
          if (at(i_ + 2) != QLatin1Char('<')) return false;
          const qsizetype close = p_.indexOf(QLatin1Char('>'), i_ + 3);
          if (close < 0) return false;
          const QStringView name = p_.mid(i_ + 3, close - i_ - 3);
          if (!validName(name)) return false;
          out_ += QStringLiteral("\\k<%1>").arg(name);
          last_ = Last::atom;
          i_ = close + 1;
          return true;
        }
      default: break;
    }
    if (c == QLatin1Char('0') && !isDigit(at(i_ + 2))) {
      literal(0);
      i_ += 2;
      return true;
    }
    if (isDigit(c)) {
      qsizetype k = i_ + 1;
      qint64 n = 0;
      while (more(k) && isDigit(p_[k])) {
        n = std::min<qint64>(n * 10 + (p_[k].unicode() - '0'), 1'000'000);
        ++k;
      }
      if (c != QLatin1Char('0') && n <= groupCount_) {
        out_ += QStringLiteral("\\g{%1}").arg(n);
        last_ = Last::atom;
        i_ = k;
        return true;
      }
      // More than there are groups: a legacy octal escape, or the digit 8 or 9 itself.
      qsizetype j = i_ + 1;
      if (isOctal(c)) {
        const char16_t v = octal(&j);
        literal(v);
        i_ = j;
      } else {
        literal(c.unicode());
        i_ += 2;
      }
      return true;
    }
    literal(characterEscape());
    return true;
  }

  static bool validName(QStringView name) {
    if (name.isEmpty()) return false;
    for (qsizetype k = 0; k < name.size(); ++k) {
      const QChar c = name[k];
      const bool ok = isAsciiLetter(c) || c == QLatin1Char('_') || (k > 0 && isDigit(c));
      if (!ok) return false;  // ECMAScript also allows `$` and non-ASCII letters; PCRE2 does not
    }
    return true;
  }

  // One class item at i_ (not the closing bracket).
  bool classAtom(ClassItem* item) {
    const QChar c = p_[i_];
    if (c != QLatin1Char('\\')) {
      item->low = c.unicode();
      ++i_;
      return true;
    }
    if (!more(i_ + 1)) return false;
    const QChar e = p_[i_ + 1];
    switch (e.unicode()) {
      case 'd': case 'D': case 'w': case 'W': case 's': case 'S': {
        const char16_t lower = QChar(e).toLower().unicode();
        item->kind = lower == 'd' ? ClassItem::digit : lower == 'w' ? ClassItem::word : ClassItem::space;
        item->negated = e.isUpper();
        i_ += 2;
        return true;
      }
      case 'b':
        item->low = 0x08;
        i_ += 2;
        return true;
      case 'c':
        if (isAsciiLetter(at(i_ + 2)) || isDigit(at(i_ + 2)) || at(i_ + 2) == QLatin1Char('_')) {
          item->low = char16_t(p_[i_ + 2].unicode() % 32);
          i_ += 3;
        } else {
          item->low = '\\';  // the backslash alone; the c is the next item
          i_ += 1;
        }
        return true;
      default: break;
    }
    if (isOctal(e)) {
      qsizetype j = i_ + 1;
      item->low = octal(&j);
      i_ = j;
      return true;
    }
    if (isDigit(e)) {
      item->low = e.unicode();
      i_ += 2;
      return true;
    }
    item->low = characterEscape();
    return true;
  }

  bool characterClass() {
    ++i_;  // [
    bool negated = false;
    if (at(i_) == QLatin1Char('^')) {
      negated = true;
      ++i_;
    }
    std::vector<ClassItem> items;
    while (true) {
      if (!more(i_)) return false;
      if (p_[i_] == QLatin1Char(']')) {
        ++i_;
        break;
      }
      ClassItem a;
      if (!classAtom(&a)) return false;
      if (at(i_) == QLatin1Char('-') && more(i_ + 1) && p_[i_ + 1] != QLatin1Char(']')) {
        ++i_;
        ClassItem b;
        if (!classAtom(&b)) return false;
        if (a.kind == ClassItem::unit && b.kind == ClassItem::unit) {
          if (a.low > b.low) return false;  // range out of order
          a.kind = ClassItem::range;
          a.high = b.low;
          items.push_back(a);
        } else {
          // A class escape at either end makes the dash a character of its own.
          ClassItem dash;
          dash.low = '-';
          items.push_back(a);
          items.push_back(dash);
          items.push_back(b);
        }
        continue;
      }
      items.push_back(a);
    }
    emitClass(items, negated);
    last_ = Last::atom;
    return true;
  }

  void emitClass(const std::vector<ClassItem>& items, bool negated) {
    if (items.empty()) {
      out_ += negated ? QStringLiteral("[\\x{0}-\\x{ffff}]") : QStringLiteral("(?!)");
      return;
    }
    QString positive;
    std::vector<ClassItem::Kind> complements;  // \D, \W, \S
    for (const ClassItem& it : items) {
      if (it.kind == ClassItem::unit) {
        positive += hexUnit(it.low);
      } else if (it.kind == ClassItem::range) {
        positive += hexUnit(it.low) + QLatin1Char('-') + hexUnit(it.high);
      } else if (it.negated) {
        complements.push_back(it.kind);
      } else {
        positive += setItems(it.kind);
      }
    }
    if (complements.empty()) {
      out_ += QStringLiteral("[%1%2]").arg(negated ? QStringLiteral("^") : QString(), positive);
      return;
    }
    if (!negated) {
      // Any of the items or outside one of the complemented sets.
      QStringList alternatives;
      if (!positive.isEmpty()) alternatives << QStringLiteral("[%1]").arg(positive);
      for (auto k : complements) alternatives << QStringLiteral("[^%1]").arg(setItems(k));
      out_ += QStringLiteral("(?:%1)").arg(alternatives.join(QLatin1Char('|')));
      return;
    }
    // None of the items and inside every complemented set.
    QString s = QStringLiteral("(?:");
    if (!positive.isEmpty()) s += QStringLiteral("(?![%1])").arg(positive);
    for (size_t k = 0; k + 1 < complements.size(); ++k) s += QStringLiteral("(?=[%1])").arg(setItems(complements[k]));
    s += QStringLiteral("[%1])").arg(setItems(complements.back()));
    out_ += s;
  }

  bool openGroup() {
    if (at(i_ + 1) != QLatin1Char('?')) {
      out_ += QLatin1Char('(');
      groups_.push_back(Group::plain);
      i_ += 1;
      last_ = Last::none;
      return true;
    }
    const QChar k = at(i_ + 2);
    if (k == QLatin1Char(':') || k == QLatin1Char('=') || k == QLatin1Char('!')) {
      out_ += p_.mid(i_, 3);
      groups_.push_back(k == QLatin1Char(':') ? Group::plain : Group::lookahead);
      i_ += 3;
    } else if (k == QLatin1Char('<') && (at(i_ + 3) == QLatin1Char('=') || at(i_ + 3) == QLatin1Char('!'))) {
      out_ += p_.mid(i_, 4);
      groups_.push_back(Group::lookbehind);
      i_ += 4;
    } else if (k == QLatin1Char('<')) {
      const qsizetype close = p_.indexOf(QLatin1Char('>'), i_ + 3);
      if (close < 0) return false;
      const QStringView name = p_.mid(i_ + 3, close - i_ - 3);
      if (!validName(name)) return false;
      out_ += QStringLiteral("(?<%1>").arg(name);
      groups_.push_back(Group::plain);
      i_ = close + 1;
    } else {
      return false;  // (?i), (?>...), (?#...) and the like are not ECMAScript
    }
    last_ = Last::none;
    return true;
  }

  bool token() {
    const QChar c = p_[i_];
    switch (c.unicode()) {
      case '\\': return escape();
      case '[': return characterClass();
      case '(': return openGroup();
      case ')': {
        if (groups_.empty()) return false;
        const Group g = groups_.back();
        groups_.pop_back();
        out_ += QLatin1Char(')');
        ++i_;
        // The web grammar lets a lookahead be repeated, never a lookbehind.
        last_ = g == Group::lookbehind ? Last::assertion : Last::atom;
        return true;
      }
      case '|':
        out_ += QLatin1Char('|');
        ++i_;
        last_ = Last::none;
        return true;
      case '^':
      case '$':
        out_ += c;
        ++i_;
        last_ = Last::assertion;
        return true;
      case '.':
        out_ += dotAll_ ? QStringLiteral("[\\x{0}-\\x{ffff}]") : QString::fromLatin1(kLineDot);
        ++i_;
        last_ = Last::atom;
        return true;
      case '*':
      case '+':
      case '?':
        ++i_;
        return quantifier(QString(c));
      case '{': {
        int low = 0, high = 0;
        if (const qsizetype n = bracedQuantifier(&low, &high)) {
          if (high >= 0 && high < low) return false;  // numbers out of order
          if (low > 65535 || high > 65535) return false;  // beyond PCRE2's repeat counts
          const QString text = p_.mid(i_, n).toString();
          i_ += n;
          return quantifier(text);
        }
        literal('{');
        ++i_;
        return true;
      }
      default:
        literal(c.unicode());
        ++i_;
        return true;
    }
  }

  QStringView p_;
  bool caseless_;
  bool dotAll_;
  qsizetype i_ = 0;
  QString out_;
  Last last_ = Last::none;
  std::vector<Group> groups_;
  int groupCount_ = 0;
  bool named_ = false;
};

}  // namespace

std::optional<QString> ecmaScriptToPcre(QStringView pattern, bool caseless, bool dotAll) {
  return Translator(pattern, caseless, dotAll).run();
}

}  // namespace ks::detail

namespace ks {

bool isEcmaScriptSpace(char16_t u) {
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
         u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

namespace {

// One walk for every rewrite, so escapes and classes are told apart in one place.
QString rewriteOutsideEscapes(QStringView pattern, bool spaces, bool dots, bool anchors = false) {
  const QString items = QString::fromLatin1(detail::kSpaceItems);
  const QString dot = QString::fromLatin1(detail::kLineDot);
  QString out;
  out.reserve(pattern.size());
  bool inClass = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
      const QChar next = pattern[++i];
      if (spaces && next == QLatin1Char('s')) {
        out += inClass ? items : QLatin1Char('[') + items + QLatin1Char(']');
      } else if (spaces && next == QLatin1Char('S') && !inClass) {
        out += QStringLiteral("[^") + items + QLatin1Char(']');
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (c == QLatin1Char('[')) inClass = true;
    else if (c == QLatin1Char(']')) inClass = false;
    if (dots && c == QLatin1Char('.') && !inClass) out += dot;
    else if (anchors && c == QLatin1Char('^') && !inClass) out += QStringLiteral("(?:^|(?<=[\\x{2028}\\x{2029}]))");
    else if (anchors && c == QLatin1Char('$') && !inClass) out += QStringLiteral("(?:$|(?=[\\x{2028}\\x{2029}]))");
    else out += c;
  }
  return out;
}

}  // namespace

QString withEcmaScriptSpaces(QStringView pattern) { return rewriteOutsideEscapes(pattern, true, false); }

QString withEcmaScriptDots(QStringView pattern) { return rewriteOutsideEscapes(pattern, false, true); }

QString withEcmaScriptLineAnchors(QStringView pattern) { return rewriteOutsideEscapes(pattern, false, false, true); }

}  // namespace ks
