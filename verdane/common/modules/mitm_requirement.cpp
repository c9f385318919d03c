#include "verdane/common/modules/mitm_requirement.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace ks {

QString MitmRequirementValue::asText() const {
  if (kind == Kind::text) return text;
  if (kind == Kind::number) {
    if (integral) return QString::number(qint64(number));
    // Plain decimals: an exponent form ("1e+06") would not compare as the written number.
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
  }
  return {};
}

MitmRequirementEnvironment MitmRequirementEnvironment::withLocale(const QString& localeName) {
  MitmRequirementEnvironment e;
  e.language = QString(localeName).replace(QLatin1Char('_'), QLatin1Char('-'));
  return e;
}

MitmRequirementEnvironment MitmRequirementEnvironment::current() { return withLocale(QLocale::system().name()); }

MitmRequirementValue MitmRequirementEnvironment::valueOf(const QString& name) const {
  if (name == QLatin1String("CORE_VERSION")) return MitmRequirementValue::ofNumber(double(coreVersion), true);
  if (name == QLatin1String("SYSTEM")) return MitmRequirementValue::ofText(system);
  if (name == QLatin1String("LANGUAGE")) return MitmRequirementValue::ofText(language);
  if (name == QLatin1String("SYSTEM_VERSION")) return MitmRequirementValue::ofText(systemVersion);
  if (name == QLatin1String("DEVICE_MODEL")) return MitmRequirementValue::ofText(deviceModel);
  if (name == QLatin1String("DEVICE_NAME")) return MitmRequirementValue::ofText(deviceName);
  return {};
}

namespace {

struct Unreadable {};

std::optional<QStringList> lex(const QString& text) {
  static const QRegularExpression token(withEcmaScriptSpaces(QStringLiteral(
      R"(\s*(\(|\)|&&|\|\||==|=>|>=|=<|<=|!=|<>|=|>|<|!|'[^']*'|"[^"]*"|[A-Za-z_][A-Za-z0-9_]*|-?\d+(?:\.\d+)?))")));
  // Trailing blanks are the same white space the tokens may be separated by.
  static const QRegularExpression blank(withEcmaScriptSpaces(QStringLiteral(R"(\s*$)")));
  QStringList out;
  qsizetype pos = 0;
  while (pos < text.size()) {
    auto m = token.match(text, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch()) {
      if (blank.match(text, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
        break;
      return std::nullopt;
    }
    out << m.captured(1);
    pos = m.capturedEnd(0);
  }
  return out;
}

std::optional<double> asNumber(const QString& t, bool* integral) {
  static const QRegularExpression num(QStringLiteral(R"(^-?\d+(?:\.\d+)?$)"));
  if (!num.match(t).hasMatch()) return std::nullopt;
  *integral = !t.contains(QLatin1Char('.'));
  return t.toDouble();
}

class Reader {
 public:
  Reader(QStringList tokens, const MitmRequirementEnvironment& env) : tokens_(std::move(tokens)), env_(env) {}
  qsizetype pos() const { return pos_; }
  qsizetype count() const { return tokens_.size(); }

  bool orExpr() {
    bool v = andExpr();
    while (peekIs({QStringLiteral("||"), QStringLiteral("OR")})) {
      ++pos_;
      bool r = andExpr();  // no short-circuit: every term must be readable
      v = v || r;
    }
    return v;
  }

 private:
  bool andExpr() {
    bool v = notExpr();
    while (peekIs({QStringLiteral("&&"), QStringLiteral("AND")})) {
      ++pos_;
      bool r = notExpr();
      v = v && r;
    }
    return v;
  }
  bool notExpr() {
    const QString t = next();
    const QString up = t.toUpper();
    if (up == QLatin1String("!") || up == QLatin1String("NOT")) return !notExpr();
    if (t == QLatin1String("(")) {
      bool v = orExpr();
      if (next() != QLatin1String(")")) throw Unreadable{};
      return v;
    }
    MitmRequirementValue left = operand(t);
    const QString op = next().toUpper();
    static const QStringList ops = {"=", "==", ">=", "=>", "<=", "=<", ">", "<", "!=", "<>",
                                    "BEGINSWITH", "CONTAINS", "ENDSWITH", "LIKE", "MATCHES"};
    if (!ops.contains(op)) throw Unreadable{};
    MitmRequirementValue right = operand(next());
    return compare(left, op, right);
  }
  bool peekIs(std::initializer_list<QString> words) const {
    if (pos_ >= tokens_.size()) return false;
    const QString up = tokens_[pos_].toUpper();
    for (const auto& w : words)
      if (up == w) return true;
    return false;
  }
  QString next() {
    if (pos_ >= tokens_.size()) throw Unreadable{};
    return tokens_[pos_++];
  }
  MitmRequirementValue operand(const QString& t) const {
    if (t.size() >= 2 && (t.front() == QLatin1Char('\'') || t.front() == QLatin1Char('"')) && t.back() == t.front())
      return MitmRequirementValue::ofText(t.mid(1, t.size() - 2));
    bool integral = false;
    if (auto n = asNumber(t, &integral)) return MitmRequirementValue::ofNumber(*n, integral);
    MitmRequirementValue v = env_.valueOf(t);
    if (v.kind == MitmRequirementValue::Kind::none) throw Unreadable{};
    return v;
  }
  static bool wholeMatch(const QString& pattern, const QString& subject, bool dotAll) {
    Regex::Options options = kMitmRegexOptions;
    options.dotAll = dotAll;
    auto re = Regex::compile(pattern, options, kMitmRegexLimits);
    if (!re) throw Unreadable{};
    auto r = re->match(subject);
    if (r == Regex::Result::limit) throw Unreadable{};
    return r == Regex::Result::match;
  }
  static bool compare(const MitmRequirementValue& l, const QString& op, const MitmRequirementValue& r) {
    using K = MitmRequirementValue::Kind;
    if (l.kind == K::number && r.kind == K::number) {
      const double a = l.number, b = r.number;
      if (op == "=" || op == "==") return a == b;
      if (op == "!=" || op == "<>") return a != b;
      if (op == ">=" || op == "=>") return a >= b;
      if (op == "<=" || op == "=<") return a <= b;
      if (op == ">") return a > b;
      if (op == "<") return a < b;
      throw Unreadable{};
    }
    const QString a = l.asText(), b = r.asText();
    if (op == "=" || op == "==") return a == b;
    if (op == "!=" || op == "<>") return a != b;
    const int c = a.compare(b);
    if (op == ">=" || op == "=>") return c >= 0;
    if (op == "<=" || op == "=<") return c <= 0;
    if (op == ">") return c > 0;
    if (op == "<") return c < 0;
    if (op == "BEGINSWITH") return a.startsWith(b);
    if (op == "CONTAINS") return a.contains(b);
    if (op == "ENDSWITH") return a.endsWith(b);
    if (op == "LIKE") {
      QString glob = QRegularExpression::escape(b);
      glob.replace(QStringLiteral("\\*"), QStringLiteral(".*")).replace(QStringLiteral("\\?"), QStringLiteral("."));
      return wholeMatch(QStringLiteral("^(?:") + glob + QStringLiteral(")$"), a, true);
    }
    if (op == "MATCHES") return wholeMatch(QStringLiteral("^(?:") + b + QStringLiteral(")$"), a, false);
    throw Unreadable{};
  }

  QStringList tokens_;
  const MitmRequirementEnvironment& env_;
  qsizetype pos_ = 0;
};

}  // namespace

std::optional<bool> evaluateMitmRequirement(const QString& expression, const MitmRequirementEnvironment& environment) {
  auto tokens = lex(expression.trimmed());
  if (!tokens || tokens->isEmpty()) return std::nullopt;
  Reader reader(*tokens, environment);
  try {
    bool v = reader.orExpr();
    if (reader.pos() != reader.count()) return std::nullopt;
    return v;
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

}  // namespace ks
