#include "verdane/common/modules/loon_rewrite.h"
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include <QRegularExpression>

namespace ks {

namespace {

QString jsonString(const QString& s) { return toQ(Json(s.toStdString()).dump()); }

}  // namespace

// ---------------------------------------------------------------- JSON body edits

std::optional<QStringList> jsonEditArgs(const QString& text) {
  QStringList out;
  QString cur;
  bool inString = false;
  int depth = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inString) {
      cur += c;
      if (c == QLatin1Char('\\') && i + 1 < text.size()) {
        cur += text[++i];
      } else if (c == QLatin1Char('"')) {
        inString = false;
      }
      continue;
    }
    if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && depth == 0) {
      if (!cur.isEmpty()) out << cur;
      cur.clear();
      continue;
    }
    cur += c;
    if (c == QLatin1Char('"')) inString = true;
    else if (c == QLatin1Char('{') || c == QLatin1Char('[')) ++depth;
    else if (c == QLatin1Char('}') || c == QLatin1Char(']')) --depth;
  }
  if (inString || depth != 0) return std::nullopt;
  if (!cur.isEmpty()) out << cur;
  return out;
}

QString jsonEditPath(const QString& path) {
  static const QRegularExpression segment(QStringLiteral(R"(^([^\[\]]*)((?:\[\d+\])*)$)"));
  static const QRegularExpression bare(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
  QString out;
  for (const QString& seg : path.split(QLatin1Char('.'))) {
    auto m = segment.match(seg);
    if (!m.hasMatch()) throw FormatError(QStringLiteral("Malformed JSON path segment: ") + seg);
    const QString name = m.captured(1);
    if (!name.isEmpty()) out += QLatin1Char('.') + (bare.match(name).hasMatch() ? name : jsonString(name));
    out += m.captured(2);
  }
  if (out.isEmpty()) return QStringLiteral(".");
  if (!out.startsWith(QLatin1Char('.'))) out.prepend(QLatin1Char('.'));
  return out;
}

QString jsonEditLiteral(const QString& value) {
  if (auto parsed = tryParseJson(value.toStdString())) return toQ(parsed->dump());
  if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front()) {
    const QChar q = value.front();
    QString inner = value.mid(1, value.size() - 2);
    static const QRegularExpression hex(QStringLiteral(R"(\\x([0-9A-Fa-f]{2}))"));
    QString decoded;
    qsizetype last = 0;
    auto it = hex.globalMatch(inner);
    while (it.hasNext()) {
      auto m = it.next();
      decoded += inner.mid(last, m.capturedStart() - last);
      decoded += QChar(m.captured(1).toInt(nullptr, 16));
      last = m.capturedEnd();
    }
    decoded += inner.mid(last);
    decoded.replace(QString(QLatin1Char('\\')) + q, QString(q));
    return jsonString(decoded);
  }
  return jsonString(value);
}

QString jsonEditFilter(const QString& op, const QString& p, const std::optional<QString>& v, bool stash) {
  static const QString truthy = QStringLiteral(". != null and . != false");
  const QString val = v.value_or(QString());
  if (op == QLatin1String("add")) {
    if (!stash) return p + QStringLiteral(" = ") + val;
    return QStringLiteral("if ") + p + QStringLiteral(" == null then ") + p + QStringLiteral(" = ") + val +
           QStringLiteral(" else . end");
  }
  if (op == QLatin1String("replace")) {
    if (!stash)
      return QStringLiteral("if ") + p + QStringLiteral(" != null then ") + p + QStringLiteral(" = ") + val +
             QStringLiteral(" else . end");
    return QStringLiteral("if (") + p + QStringLiteral(" | ") + truthy + QStringLiteral(") then ") + p +
           QStringLiteral(" = ") + val + QStringLiteral(" else . end");
  }
  if (op == QLatin1String("del")) {
    if (!stash) return QStringLiteral("del(") + p + QStringLiteral(")");
    return QStringLiteral("if (") + p + QStringLiteral(" | ") + truthy + QStringLiteral(") then del(") + p +
           QStringLiteral(") else . end");
  }
  throw FormatError(QStringLiteral("Unknown JSON edit: ") + op);
}

std::optional<QString> jsonEditJq(const QString& op, const QStringList& args, bool stash) {
  const bool del = op == QLatin1String("del");
  if (args.isEmpty() || (!del && args.size() % 2 != 0)) return std::nullopt;
  try {
    if (del && !stash) {
      QStringList paths;
      for (const auto& a : args) paths << jsonEditPath(a);
      return QStringLiteral("del(") + paths.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    QStringList filters;
    if (del) {
      for (const auto& a : args) filters << jsonEditFilter(op, jsonEditPath(a), std::nullopt, stash);
    } else {
      for (qsizetype i = 0; i + 1 < args.size(); i += 2)
        filters << jsonEditFilter(op, jsonEditPath(args[i]), jsonEditLiteral(args[i + 1]), stash);
    }
    return filters.join(QStringLiteral(" | "));
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

std::optional<QString> loonMockContentType(const QString& key) {
  static const OrderedMap<QString, QString> table = {
      {"text", "text/plain; charset=utf-8"}, {"plain", "text/plain; charset=utf-8"},
      {"json", "application/json"},          {"html", "text/html; charset=utf-8"},
      {"javascript", "application/javascript"}, {"css", "text/css"},
      {"xml", "application/xml"},            {"text/event-stream", "text/event-stream"},
      {"form-data", "multipart/form-data"},  {"png", "image/png"},
      {"jpg", "image/jpeg"},                 {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},                  {"tiff", "image/tiff"},
      {"svg", "image/svg+xml"},              {"mp4", "video/mp4"}};
  if (const QString* v = table.find(key)) return *v;
  return std::nullopt;
}

// ---------------------------------------------------------------- conditional rewrites

namespace {

struct Unsupported {};
[[noreturn]] void unreadable(const char* why) { throw FormatError(QString::fromUtf8(why)); }

enum class Kind { word, symbol, variable, string, regex, number, json };

struct Token {
  Kind kind;
  QString text;
  QString flags;
  bool isSymbol(const char* s) const { return kind == Kind::symbol && text == QLatin1String(s); }
  bool isWord(const char* s) const { return kind == Kind::word && text == QLatin1String(s); }
};

// Index of the brace that closes the one at `open`, or -1.
qsizetype closing(const QString& s, qsizetype open) {
  int depth = 0;
  bool inString = false;
  for (qsizetype i = open; i < s.size(); ++i) {
    const QChar c = s[i];
    if (inString) {
      if (c == QLatin1Char('\\')) ++i;
      else if (c == QLatin1Char('"')) inString = false;
      continue;
    }
    if (c == QLatin1Char('"')) inString = true;
    else if (c == QLatin1Char('{')) ++depth;
    else if (c == QLatin1Char('}') && --depth == 0) return i;
  }
  return -1;
}

std::optional<QList<Token>> lex(const QString& s) {
  QList<Token> out;
  static const QRegularExpression number(QStringLiteral(R"(-?\d+(\.\d+)?)"));
  static const QRegularExpression word(QStringLiteral(R"([A-Za-z_][\w.]*)"));
  static const char* symbols[] = {"==", "~=", "&&", "||", "(", ")", ",", "[", "]", "|", "="};
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const QChar c = s[i];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('$') && i + 1 < n && s[i + 1] == QLatin1Char('{')) {
      const qsizetype end = s.indexOf(QLatin1Char('}'), i + 2);
      if (end < 0) return std::nullopt;
      out << Token{Kind::variable, s.mid(i + 2, end - i - 2), {}};
      i = end + 1;
      continue;
    }
    if (c == QLatin1Char('"')) {
      QString t;
      qsizetype j = i + 1;
      bool closed = false;
      while (j < n) {
        const QChar d = s[j];
        if (d == QLatin1Char('\\')) {
          if (j + 1 >= n) break;
          const QChar e = s[j + 1];
          t += e == QLatin1Char('n') ? QChar('\n') : e == QLatin1Char('r') ? QChar('\r') : e == QLatin1Char('t') ? QChar('\t') : e;
          j += 2;
          continue;
        }
        if (d == QLatin1Char('"')) {
          closed = true;
          break;
        }
        t += d;
        ++j;
      }
      if (!closed) return std::nullopt;
      out << Token{Kind::string, t, {}};
      i = j + 1;
      continue;
    }
    if (c == QLatin1Char('`')) {
      QString t;
      qsizetype j = i + 1;
      bool closed = false;
      while (j < n) {
        if (s[j] == QLatin1Char('`')) {
          if (j + 1 < n && s[j + 1] == QLatin1Char('`')) {
            t += QLatin1Char('`');
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        t += s[j++];
      }
      if (!closed) return std::nullopt;
      out << Token{Kind::string, t, {}};
      i = j + 1;
      continue;
    }
    if (c == QLatin1Char('/')) {
      qsizetype j = i + 1;
      bool closed = false;
      while (j < n) {
        if (s[j] == QLatin1Char('\\')) {
          j += 2;
          continue;
        }
        if (s[j] == QLatin1Char('/')) {
          closed = true;
          break;
        }
        ++j;
      }
      if (!closed || j >= n) return std::nullopt;
      const QString text = s.mid(i + 1, j - i - 1);
      qsizetype k = j + 1;
      while (k < n && (s[k] == QLatin1Char('i') || s[k] == QLatin1Char('m') || s[k] == QLatin1Char('s'))) ++k;
      out << Token{Kind::regex, text, s.mid(j + 1, k - j - 1)};
      i = k;
      continue;
    }
    if (c == QLatin1Char('{')) {
      const qsizetype end = closing(s, i);
      if (end < 0) return std::nullopt;
      out << Token{Kind::json, s.mid(i, end - i + 1), {}};
      i = end + 1;
      continue;
    }
    if (c == QLatin1Char('-') || c.isDigit()) {
      if (c.isDigit() && c.unicode() > 127) return std::nullopt;
      auto m = number.match(s, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
      if (!m.hasMatch()) return std::nullopt;
      out << Token{Kind::number, m.captured(0), {}};
      i = m.capturedEnd(0);
      continue;
    }
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        c == QLatin1Char('_')) {
      auto m = word.match(s, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
      out << Token{Kind::word, m.captured(0), {}};
      i = m.capturedEnd(0);
      continue;
    }
    bool found = false;
    for (const char* sym : symbols) {
      const QLatin1String ls(sym);
      if (QStringView(s).mid(i).startsWith(ls)) {
        out << Token{Kind::symbol, QString(ls), {}};
        i += ls.size();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

class Reader {
 public:
  explicit Reader(QList<Token> t) : tokens_(std::move(t)) {}
  const Token* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  Token next() {
    if (pos_ >= tokens_.size()) unreadable("unexpected end of line");
    return tokens_[pos_++];
  }
  bool takeSymbol(const char* s) {
    if (auto* t = peek(); t && t->isSymbol(s)) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool takeWord(const char* s) {
    if (auto* t = peek(); t && t->isWord(s)) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expectSymbol(const char* s) {
    if (!takeSymbol(s)) unreadable("missing symbol");
  }
  bool atEnd() const { return pos_ >= tokens_.size(); }

 private:
  QList<Token> tokens_;
  qsizetype pos_ = 0;
};

struct Test {
  QString field;
  QString pattern;
  std::optional<QString> capture;
  std::optional<QString> literal;
  std::optional<QString> within;
  std::optional<QString> lookahead;
  bool fromResponse = false;
};

using Conjunction = QList<Test>;

struct Arg {
  Token token;
  QList<Arg> items;  // an array when `isArray`
  bool isArray = false;
};

QString escapeRegex(const QString& s) {
  static const QString meta = QStringLiteral("\\^$.|?*+()[]{}");
  QString out;
  for (QChar c : s) {
    if (meta.contains(c)) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString field(const QString& x) {
  bool plain = !x.isEmpty() && !x.contains(QLatin1Char('"'));
  if (plain)
    for (QChar c : x)
      if (c.isSpace()) {
        plain = false;
        break;
      }
  if (plain) return x;
  return QLatin1Char('"') + QString(x).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
}

QString scoped(const QString& regex, const QString& flags) {
  if (flags.isEmpty()) return regex;
  return QStringLiteral("(?") + flags + QLatin1Char(':') + regex + QLatin1Char(')');
}

class Translator {
 public:
  explicit Translator(Reader& r) : r_(r) {}

  LoonRewrite translate() {
    const Token phase = r_.next();
    if (phase.isWord("request")) response_ = false;
    else if (phase.isWord("response")) response_ = true;
    else unreadable("no phase word");
    if (!r_.takeWord("if")) unreadable("missing if");
    condition(disjunction());
    if (!r_.takeWord("then")) unreadable("missing then");
    QList<std::pair<QString, QList<Arg>>> actions;
    actions << readAction();
    while (r_.takeSymbol("|")) actions << readAction();
    for (const auto& [name, args] : actions) runAction(name, args);
    if (!r_.atEnd()) with();
    return out_;
  }

 private:
  QString phaseText() const { return response_ ? QStringLiteral("http-response") : QStringLiteral("http-request"); }

  // ---- condition grammar
  QList<Conjunction> disjunction() {
    QList<Conjunction> out;
    out << conjunction();
    while (r_.takeSymbol("||")) out << conjunction();
    return out;
  }
  Conjunction conjunction() {
    Conjunction out;
    do {
      if (r_.takeSymbol("(")) {
        auto inner = disjunction();
        r_.expectSymbol(")");
        if (inner.size() == 1) out += inner.front();
        else out << alternation(inner);
      } else {
        out << test();
      }
    } while (r_.takeSymbol("&&"));
    return out;
  }
  Test test() {
    const Token var = r_.next();
    if (var.kind != Kind::variable) unreadable("expected a variable");
    const Token op = r_.next();
    if (!op.isSymbol("==") && !op.isSymbol("~=")) unreadable("expected == or ~=");
    const Token value = r_.next();
    std::optional<QString> capture;
    if (r_.takeWord("as")) capture = r_.next().text;

    Test t;
    Kind literalKind = Kind::string;
    QString filler;
    static const QRegularExpression bracket(QStringLiteral(R"(^(request|response)\.header\[['"](.+)['"]\]$)"));
    static const QRegularExpression headerish(QStringLiteral(R"(^(request|response)\.header)"));
    if (var.text == QLatin1String("url")) {
      t.field = QStringLiteral("url");
    } else if (var.text == QLatin1String("request.method")) {
      t.field = QStringLiteral("method");
      filler = QStringLiteral("[^ ]*");
    } else if (var.text == QLatin1String("response.status")) {
      t.field = QStringLiteral(":status");
      t.fromResponse = true;
      literalKind = Kind::number;
      filler = QStringLiteral(R"(\d*)");
    } else if (auto m = bracket.match(var.text); m.hasMatch()) {
      t.field = m.captured(2);
      t.fromResponse = m.captured(1) == QLatin1String("response");
      filler = QStringLiteral(R"([^\r\n]*)");
    } else if (headerish.match(var.text).hasMatch()) {
      unreadable("malformed header variable");
    } else {
      throw Unsupported{};
    }
    if (t.fromResponse && !response_) unreadable("response variable in a request rule");
    t.capture = capture;
    if (op.isSymbol("==") && value.kind == literalKind) {
      t.literal = value.text;
      t.pattern = QLatin1Char('^') + escapeRegex(value.text) + QLatin1Char('$');
    } else if (op.isSymbol("~=") && value.kind == Kind::regex) {
      t.pattern = scoped(value.text, value.flags);
      t.within = within(value.text, value.flags, filler);
    } else {
      unreadable("operator and value do not fit");
    }
    return t;
  }
  static QString within(const QString& regex, const QString& flags, const QString& filler) {
    bool start = regex.startsWith(QLatin1Char('^'));
    bool end = regex.endsWith(QLatin1Char('$')) && !regex.endsWith(QStringLiteral("\\$"));
    if (regex.contains(QLatin1Char('|'))) start = end = false;
    QString rest = regex;
    if (start) rest = rest.mid(1);
    if (end) rest.chop(1);
    QString out;
    if (!start) out += filler;
    out += QStringLiteral("(?:") + scoped(rest, flags) + QLatin1Char(')');
    if (!end) out += filler;
    return out;
  }
  static QString lookahead(const Test& t) {
    if (t.lookahead) return *t.lookahead;
    const QString h = t.literal ? escapeRegex(*t.literal) : t.within.value_or(QString());
    if (t.field == QLatin1String("method")) return QStringLiteral("(?=") + h + QStringLiteral(" )");
    if (t.field == QLatin1String(":status")) return QStringLiteral(R"((?=\S+ )") + h + QStringLiteral(R"((?: |\r\n)))");
    return QStringLiteral(R"((?=[\s\S]*\r\n(?i:)") + escapeRegex(t.field) + QStringLiteral("): ") + h +
           QStringLiteral(R"(\r\n))");
  }
  static QString allUrls(const QList<Test>& tests) {
    if (tests.size() == 1) return tests.front().pattern;
    QString out = QStringLiteral("^");
    for (const auto& t : tests) out += QStringLiteral(R"((?=[\s\S]*?(?:)") + t.pattern + QStringLiteral("))");
    return out;
  }
  Test alternation(const QList<Conjunction>& conjunctions) {
    bool allUrl = true, noUrl = true;
    std::optional<bool> side;
    bool sameSide = true;
    for (const auto& c : conjunctions)
      for (const auto& t : c) {
        if (t.capture) throw Unsupported{};
        const bool isUrl = t.field == QLatin1String("url");
        allUrl = allUrl && isUrl;
        noUrl = noUrl && !isUrl;
        if (!side) side = t.fromResponse;
        else if (*side != t.fromResponse) sameSide = false;
      }
    Test out;
    if (allUrl) {
      QStringList parts;
      for (const auto& c : conjunctions) parts << QStringLiteral("(?:") + allUrls(c) + QLatin1Char(')');
      out.field = QStringLiteral("url");
      out.pattern = parts.join(QLatin1Char('|'));
      return out;
    }
    if (noUrl && sameSide) {
      QStringList parts;
      for (const auto& c : conjunctions) {
        QString p;
        for (const auto& t : c) p += lookahead(t);
        parts << p;
      }
      out.field = QStringLiteral(":head");
      out.lookahead = QStringLiteral("(?:") + parts.join(QLatin1Char('|')) + QLatin1Char(')');
      out.fromResponse = side.value_or(false);
      return out;
    }
    throw Unsupported{};
  }
  void condition(const QList<Conjunction>& d) {
    const QList<Test> tests = d.size() == 1 ? d.front() : QList<Test>{alternation(d)};
    QList<Test> urls, reqHeads, respHeads;
    for (const auto& t : tests) {
      if (t.field == QLatin1String("url")) urls << t;
      else if (t.capture) throw Unsupported{};
      else (t.fromResponse ? respHeads : reqHeads) << t;
    }
    if (urls.size() >= 2)
      for (const auto& t : urls)
        if (t.capture) throw Unsupported{};
    url_ = urls.isEmpty() ? QStringLiteral("^") : allUrls(urls);
    if (urls.size() == 1) capture_ = urls.front().capture;
    auto head = [](const QList<Test>& l) -> std::optional<QString> {
      if (l.isEmpty()) return std::nullopt;
      QString out = QStringLiteral("^");
      for (const auto& t : l) out += lookahead(t);
      return out;
    };
    requestHead_ = head(reqHeads);
    responseHead_ = head(respHeads);
  }

  // ---- actions
  std::pair<QString, QList<Arg>> readAction() {
    const Token name = r_.next();
    if (name.kind != Kind::word) unreadable("expected an action name");
    r_.expectSymbol("(");
    QList<Arg> args;
    if (!r_.takeSymbol(")")) {
      args << argument();
      while (r_.takeSymbol(",")) args << argument();
      r_.expectSymbol(")");
    }
    return {name.text, args};
  }
  Arg argument() {
    if (r_.takeSymbol("[")) {
      Arg a;
      a.isArray = true;
      a.items << argument();
      while (r_.takeSymbol(",")) a.items << argument();
      r_.expectSymbol("]");
      return a;
    }
    const Token t = r_.next();
    const bool ok = t.kind == Kind::string || t.kind == Kind::regex || t.kind == Kind::number || t.kind == Kind::json ||
                    t.isWord("true") || t.isWord("false") || t.isWord("null");
    if (!ok) unreadable("bad argument");
    return Arg{t, {}, false};
  }
  void runAction(const QString& name, const QList<Arg>& args) {
    if (responseHead_ && !name.startsWith(QLatin1String("response.")) && name != QLatin1String("script"))
      throw Unsupported{};
    bool allArrays = !args.isEmpty(), anyArray = false;
    for (const auto& a : args) {
      allArrays = allArrays && a.isArray;
      anyArray = anyArray || a.isArray;
    }
    if (anyArray && !allArrays) unreadable("mixed arrays");
    if (!allArrays) {
      QList<Token> t;
      for (const auto& a : args) t << a.token;
      one(name, t, args);
      return;
    }
    const qsizetype n = args.front().items.size();
    for (const auto& a : args)
      if (a.items.size() != n || n == 0) unreadable("arrays differ in length");
    for (qsizetype i = 0; i < n; ++i) {
      QList<Token> t;
      QList<Arg> nested;
      for (const auto& a : args) {
        if (a.items[i].isArray) unreadable("nested array");
        t << a.items[i].token;
        nested << a.items[i];
      }
      one(name, t, nested);
    }
  }
  void phaseCheck(const QString& name) const {
    if (name.startsWith(QLatin1String("response.")) != response_) unreadable("action of the wrong phase");
  }
  QString conditions() const {
    QStringList out;
    if (requestHead_) out << QStringLiteral("request-head") << field(*requestHead_);
    if (responseHead_) out << QStringLiteral("response-head") << field(*responseHead_);
    return out.join(QLatin1Char(' '));
  }
  QString joined(const QStringList& parts) const {
    QStringList l;
    for (const auto& p : parts)
      if (!p.isEmpty()) l << p;
    return l.join(QLatin1Char(' '));
  }
  // Captures: only url.replace and redirect may use them.
  QString withCaptures(const QString& text, bool allowed) const {
    if (!capture_) return text;
    const QString marker = QStringLiteral("${") + *capture_ + QLatin1Char('.');
    if (!text.contains(marker)) return text;
    if (!allowed) throw Unsupported{};
    QRegularExpression re(QStringLiteral(R"(\$\{)") + QRegularExpression::escape(*capture_) + QStringLiteral(R"(\.(\d+)\})"));
    QString out = text;
    out.replace(re, QStringLiteral("$\\1"));
    return out;
  }
  static const Token& want(const QList<Token>& a, qsizetype i, Kind k) {
    if (a[i].kind != k) unreadable("argument of the wrong kind");
    return a[i];
  }
  static int status(const Token& t) {
    if (t.kind != Kind::number) unreadable("status is not a number");
    bool ok = false;
    const int v = t.text.toInt(&ok);
    if (!ok || v < 100 || v > 599) unreadable("status out of range");
    return v;
  }
  QString jsonValue(const Token& t) const {
    if (t.kind == Kind::string) return jsonString(withCaptures(t.text, false));
    if (t.kind == Kind::number || t.kind == Kind::json || t.isWord("true") || t.isWord("false") || t.isWord("null"))
      return t.text;
    unreadable("bad JSON value");
  }
  void header(const QString& name, const QString& op, const QStringList& args) {
    phaseCheck(name);
    QStringList parts{phaseText(), field(url_), conditions(), op};
    for (const auto& a : args) parts << field(withCaptures(a, false));
    out_.headerRewrites << joined(parts);
  }
  void jq(const QString& name, const QString& filter) {
    phaseCheck(name);
    out_.bodyRewrites << joined({phaseText() + QStringLiteral("-jq"), field(url_), conditions(), filter});
  }
  void mock(const QString& name, const QList<Token>& a, bool responseMock) {
    phaseCheck(name);
    if (responseMock && responseHead_) unreadable("mock with a response condition");
    const qsizetype b64At = responseMock ? 3 : 2;
    bool base64 = false;
    if (a.size() > b64At) {
      if (a[b64At].isWord("true")) base64 = true;
      else if (!a[b64At].isWord("false")) unreadable("base64 flag is not true or false");
    }
    const QString type = want(a, 0, Kind::string).text;
    const QString data = want(a, 1, Kind::string).text;
    LoonMockEntry e;
    e.head = requestHead_;
    e.pattern = url_;
    e.params.insert(QStringLiteral("data-type"), name.endsWith(QLatin1String("_file")) ? QStringLiteral("file")
                                                   : base64                             ? QStringLiteral("base64")
                                                                                        : QStringLiteral("text"));
    e.params.insert(QStringLiteral("data"), data);
    if (responseMock && a.size() >= 3) e.params.insert(QStringLiteral("status-code"), QString::number(status(a[2])));
    if (auto ct = loonMockContentType(type.toLower()))
      e.params.insert(QStringLiteral("header"), QStringLiteral("Content-Type:") + *ct);
    (responseMock ? out_.mapLocals : out_.requestBodyMocks) << e;
  }
  void reject(const QString& name, const QList<Token>& a) {
    if (a.isEmpty() || a.size() > 2) throw Unsupported{};
    const int st = status(a[0]);
    std::optional<QString> body;
    if (a.size() == 2) {
      if (name != QLatin1String("reject")) unreadable("body on a reject kind that takes none");
      body = want(a, 1, Kind::string).text;
    }
    std::optional<QString> word;
    if (st == 200 && !body) {
      if (name == QLatin1String("reject_img")) word = QStringLiteral("reject-img");
      else if (name == QLatin1String("reject_dict")) word = QStringLiteral("reject-dict");
      else if (name == QLatin1String("reject_array")) word = QStringLiteral("reject-array");
      else word = QStringLiteral("reject-200");
    }
    if (requestHead_ && word) {
      out_.urlRewrites << field(url_) + QLatin1Char(' ') + field(*requestHead_) + QStringLiteral(" url-and-header ") + *word;
      return;
    }
    LoonMockEntry e;
    e.head = requestHead_;
    e.pattern = url_;
    const QString code = QString::number(st);
    if (name == QLatin1String("reject_img")) {
      e.params.insert(QStringLiteral("data-type"), QStringLiteral("tiny-gif"));
      e.params.insert(QStringLiteral("status-code"), code);
    } else if (name == QLatin1String("reject_dict") || name == QLatin1String("reject_array")) {
      e.params.insert(QStringLiteral("data-type"), QStringLiteral("text"));
      e.params.insert(QStringLiteral("data"), name == QLatin1String("reject_dict") ? QStringLiteral("{}") : QStringLiteral("[]"));
      e.params.insert(QStringLiteral("status-code"), code);
      e.params.insert(QStringLiteral("header"), QStringLiteral("Content-Type:application/json"));
    } else {
      e.params.insert(QStringLiteral("data-type"), QStringLiteral("text"));
      e.params.insert(QStringLiteral("data"), body.value_or(QString()));
      e.params.insert(QStringLiteral("status-code"), code);
    }
    out_.mapLocals << e;
  }
  void one(const QString& name, const QList<Token>& a, const QList<Arg>&) {
    const qsizetype n = a.size();
    const bool req = name.startsWith(QLatin1String("request."));
    const bool resp = name.startsWith(QLatin1String("response."));
    const QString tail = req ? name.mid(8) : resp ? name.mid(9) : QString();
    if (name == QLatin1String("url.replace")) {
      if (n != 1) throw Unsupported{};
      const QString target = withCaptures(want(a, 0, Kind::string).text, true);
      if (requestHead_)
        out_.urlRewrites << field(url_) + QLatin1Char(' ') + field(*requestHead_) + QStringLiteral(" url-and-header header ") + field(target);
      else
        out_.urlRewrites << field(url_) + QLatin1Char(' ') + field(target) + QStringLiteral(" header");
      return;
    }
    if (name == QLatin1String("redirect")) {
      if (n != 2) throw Unsupported{};
      const int st = status(a[0]);
      if (st != 302 && st != 307) unreadable("redirect status is not 302 or 307");
      const QString target = withCaptures(want(a, 1, Kind::string).text, true);
      const QString code = QString::number(st);
      if (requestHead_)
        out_.urlRewrites << field(url_) + QLatin1Char(' ') + field(*requestHead_) + QStringLiteral(" url-and-header ") + code + QLatin1Char(' ') + field(target);
      else
        out_.urlRewrites << field(url_) + QLatin1Char(' ') + field(target) + QLatin1Char(' ') + code;
      return;
    }
    if (name == QLatin1String("reject") || name == QLatin1String("reject_img") || name == QLatin1String("reject_dict") ||
        name == QLatin1String("reject_array") || name == QLatin1String("reject_video")) {
      reject(name, a);
      return;
    }
    if (name == QLatin1String("script")) {
      if (n < 1 || n > 2) throw Unsupported{};
      const QString path = want(a, 0, Kind::string).text;
      LoonScriptEntry e;
      e.path = path;
      e.fields.insert(QStringLiteral("type"), phaseText());
      e.fields.insert(QStringLiteral("pattern"), url_);
      if (requestHead_) e.fields.insert(QStringLiteral("request-head"), *requestHead_);
      if (responseHead_) e.fields.insert(QStringLiteral("response-head"), *responseHead_);
      if (n == 2) {
        if (a[1].kind == Kind::json) throw Unsupported{};
        e.fields.insert(QStringLiteral("argument"), want(a, 1, Kind::string).text);
      }
      out_.scripts << e;
      return;
    }
    if (!req && !resp) throw Unsupported{};
    if (tail == QLatin1String("header.add") && n == 2) {
      header(name, QStringLiteral("header-add"), {want(a, 0, Kind::string).text, want(a, 1, Kind::string).text});
    } else if (tail == QLatin1String("header.set") && n == 2) {
      const QString h = want(a, 0, Kind::string).text, v = want(a, 1, Kind::string).text;
      header(name, QStringLiteral("header-del"), {h});
      header(name, QStringLiteral("header-add"), {h, v});
    } else if (tail == QLatin1String("header.del") && n == 1) {
      header(name, QStringLiteral("header-del"), {want(a, 0, Kind::string).text});
    } else if (tail == QLatin1String("header.replace") && n == 3) {
      const Token& r = want(a, 1, Kind::regex);
      header(name, QStringLiteral("header-replace-regex"),
             {want(a, 0, Kind::string).text, scoped(r.text, r.flags), want(a, 2, Kind::string).text});
    } else if (tail == QLatin1String("body.replace") && n == 2) {
      phaseCheck(name);
      const Token& r = want(a, 0, Kind::regex);
      const QString repl = withCaptures(want(a, 1, Kind::string).text, false);
      out_.bodyRewrites << joined({phaseText(), field(url_), conditions(), field(scoped(r.text, r.flags)), field(repl)});
    } else if (tail == QLatin1String("json.add") && n == 2) {
      const QString p = jsonEditPath(want(a, 0, Kind::string).text);
      jq(name, jsonEditFilter(QStringLiteral("add"), p, jsonValue(a[1])));
    } else if (tail == QLatin1String("json.replace") && n == 2) {
      const QString p = jsonEditPath(want(a, 0, Kind::string).text);
      jq(name, jsonEditFilter(QStringLiteral("replace"), p, jsonValue(a[1])));
    } else if (tail == QLatin1String("json.delete") && n == 1) {
      jq(name, jsonEditFilter(QStringLiteral("del"), jsonEditPath(want(a, 0, Kind::string).text), std::nullopt));
    } else if (tail == QLatin1String("json.jq") && n == 1) {
      jq(name, want(a, 0, Kind::string).text);
    } else if (resp && (tail == QLatin1String("body.mock") || tail == QLatin1String("body.mock_file")) && n >= 2 && n <= 4) {
      mock(name, a, true);
    } else if (req && (tail == QLatin1String("body.mock") || tail == QLatin1String("body.mock_file")) && n >= 2 && n <= 3) {
      mock(name, a, false);
    } else {
      throw Unsupported{};
    }
  }
  void with() {
    if (!r_.takeWord("with")) unreadable("extra tokens");
    if (out_.scripts.size() != 1) unreadable("with-clause needs exactly one script");
    LoonScriptEntry& e = out_.scripts.back();
    QString tag;
    do {
      const Token key = r_.next();
      if (key.kind != Kind::word) unreadable("with key is not a word");
      r_.expectSymbol("=");
      const Token value = r_.next();
      if (value.kind == Kind::symbol) unreadable("with value is a symbol");
      if (key.text == QLatin1String("requires_body")) e.fields.insert(QStringLiteral("requires-body"), value.text);
      else if (key.text == QLatin1String("binary_body_mode")) e.fields.insert(QStringLiteral("binary-body-mode"), value.text);
      else if (key.text == QLatin1String("timeout")) e.fields.insert(QStringLiteral("timeout"), value.text);
      else if (key.text == QLatin1String("enable")) e.fields.insert(QStringLiteral("enable"), value.text);
      else if (key.text == QLatin1String("tag")) tag = value.text;
    } while (r_.takeSymbol(","));
    if (!r_.atEnd()) unreadable("extra tokens after with-clause");
    e.tag = tag;
  }

  Reader& r_;
  LoonRewrite out_;
  bool response_ = false;
  QString url_;
  std::optional<QString> requestHead_, responseHead_, capture_;
};

}  // namespace

std::variant<LoonRewrite, LoonRewriteFailure> translateLoonRewrite(const QString& line) {
  auto tokens = lex(line);
  if (!tokens) return LoonRewriteFailure::unreadable;
  Reader reader(*tokens);
  Translator t(reader);
  try {
    return t.translate();
  } catch (const Unsupported&) {
    return LoonRewriteFailure::unsupported;
  } catch (const FormatError&) {
    return LoonRewriteFailure::unreadable;
  }
}

}  // namespace ks
