#include "verdane/common/yaml/yaml_builder.h"
#include "platform/base/value.h"
#include <yaml.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace ks {

namespace {

// Aliases copy their anchored value. Together they may add this many values, or ten times as
// many as the document holds itself, whichever is more: a few hundred bytes of aliases could
// otherwise ask for gigabytes.
constexpr size_t kAliasFloor = 50'000;
constexpr size_t kAliasRatio = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool allDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s)
    if (digitValue(c) >= base) return false;
  return true;
}

Json intFrom(std::string_view digits, int base, bool negative) {
  uint64_t u = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
  if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
    if (!negative) {
      if (u <= uint64_t(INT64_MAX)) return int64_t(u);
      return u;
    }
    if (u <= uint64_t(INT64_MAX) + 1) return u == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(u);
  }
  // Out of range: keep the magnitude as a real.
  double d = 0;
  for (char c : digits) d = d * base + digitValue(c);
  return negative ? -d : d;
}

bool isFloatText(std::string_view s) {
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t intDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  size_t fracDigits = 0;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && (!dot || fracDigits == 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t e = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++e;
    if (e == 0) return false;
  }
  return i == s.size();
}

// The real of a text isFloatText accepts, read the same whatever the process's locale says a
// decimal point is; beyond the range of a double it is an infinity or a zero, as strtod gives.
double realFrom(std::string_view s) {
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
  double d = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), d).ec == std::errc::result_out_of_range) {
    // Large or small by the power of ten of the first digit that is not zero.
    const size_t e = std::min(s.find_first_of("eE"), s.size());
    const size_t dot = std::min(s.find('.'), e);
    const size_t lead = s.find_first_of("123456789");
    int64_t power = lead < dot ? int64_t(dot - lead) - 1 : -int64_t(lead - dot);
    if (e < s.size()) {
      int64_t x = 0;
      size_t i = e + 1;
      const bool down = s[i] == '-';
      if (s[i] == '-' || s[i] == '+') ++i;
      for (; i < s.size() && x < 1'000'000; ++i) x = x * 10 + (s[i] - '0');
      power += down ? -x : x;
    }
    d = power > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -d : d;
}

template <size_t N>
bool is(std::string_view s, const char (&word)[N]) {
  return s.size() == N - 1 && std::memcmp(s.data(), word, N - 1) == 0;
}
template <size_t N>
bool oneOf(std::string_view s, const char (&a)[N], const char (&b)[N], const char (&c)[N]) {
  return s.size() == N - 1 && (is(s, a) || is(s, b) || is(s, c));
}

enum class PlainKind { Null, True, False, Numeric, Text };

// What a plain scalar is by its first character and, for the words, its text. Most scalars are
// names, hosts and rules: text as soon as the first character says so. Numeric: it starts like a
// number, and may still be text.
PlainKind plainKind(std::string_view s) {
  if (s.empty()) return PlainKind::Null;
  switch (s[0]) {
    case '~': return s.size() == 1 ? PlainKind::Null : PlainKind::Text;
    case 'n': case 'N': return oneOf(s, "null", "Null", "NULL") ? PlainKind::Null : PlainKind::Text;
    case 't': case 'T': return oneOf(s, "true", "True", "TRUE") ? PlainKind::True : PlainKind::Text;
    case 'f': case 'F': return oneOf(s, "false", "False", "FALSE") ? PlainKind::False : PlainKind::Text;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case '-': case '+': case '.':
      return PlainKind::Numeric;
    default: return PlainKind::Text;
  }
}

// A plain scalar that starts like a number: an integer (decimal, "0o" octal, "0x" hexadecimal),
// a real, an infinity, not a number, else text.
Json numberOrText(std::string_view s) {
  const bool sign = s[0] == '-' || s[0] == '+';
  const std::string_view unsigned_ = s.substr(sign ? 1 : 0);
  if (allDigits(unsigned_, 10)) return intFrom(unsigned_, 10, s[0] == '-');
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    const int base = s[1] == 'o' ? 8 : 16;
    if (allDigits(s.substr(2), base)) return intFrom(s.substr(2), base, false);
  }
  if (isFloatText(s)) return realFrom(s);
  if (oneOf(unsigned_, ".inf", ".Inf", ".INF")) return s[0] == '-' ? -INFINITY : INFINITY;
  if (oneOf(s, ".nan", ".NaN", ".NAN")) return NAN;
  return Json(std::string(s));
}

Json resolveTagged(const std::string& tag, const std::string& v) {
  static const std::string core = "tag:yaml.org,2002:";
  if (tag.rfind(core, 0) == 0) {
    const std::string kind = tag.substr(core.size());
    if (kind == "str") return v;
    if (kind == "null" || kind == "bool" || kind == "int" || kind == "float") {
      Json r = yaml_detail::resolvePlain(v);
      if (kind == "float" && r.is_number()) return r.get<double>();
      return r;
    }
  }
  return v;
}

// One of 64 bits for a key, by its length and its first and last characters.
uint64_t keyMark(const std::string& key) {
  const size_t h = key.empty() ? 0 : key.size() * 31 + uint8_t(key.front()) * 7 + uint8_t(key.back());
  return uint64_t(1) << (h & 63);
}

// Keys of a map mostly differ in length or their first character: told apart without a call.
bool sameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

size_t countNodes(const Json& j) {
  size_t n = 1;
  if (j.is_structured())
    for (const auto& e : j) n += countNodes(e);
  return n;
}

QString markText(const yaml_mark_t& m) {
  return QStringLiteral("line %1, column %2").arg(m.line + 1).arg(m.column + 1);
}

std::string_view text(const yaml_char_t* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

}  // namespace

namespace yaml_detail {

// The YAML 1.2 core schema for plain scalars.
Json resolvePlain(std::string_view s) {
  switch (plainKind(s)) {
    case PlainKind::Null: return nullptr;
    case PlainKind::True: return true;
    case PlainKind::False: return false;
    case PlainKind::Numeric: return numberOrText(s);
    case PlainKind::Text: break;
  }
  return Json(std::string(s));
}

Json Builder::scalarValue(std::string_view v) const {
  Json j = resolvePlain(v);
  if (keepUnstorableReals_ && j.is_number_float() && !std::isfinite(j.get<double>())) j = std::string(v);
  return j;
}

Builder::Frame* Builder::keyFrame(std::string_view anchor) {
  if (!anchor.empty() || depth_ == 0) return nullptr;
  Frame& f = top();
  return f.map && !f.haveKey ? &f : nullptr;
}

void Builder::plain(std::string_view v, std::string_view anchor) {
  ++own_;
  if (Frame* f = keyFrame(anchor)) {
    // A key is kept as its text: no value is made for it.
    if (plainKind(v) == PlainKind::Text) {
      f->key.assign(v);
    } else {
      Json j = scalarValue(v);
      if (j.is_string()) f->key = std::move(j.get_ref<std::string&>());
      else f->key = plainKeyText(j);
    }
    f->haveKey = true;
    f->keyIsMerge = v == "<<";
    return;
  }
  if (plainKind(v) == PlainKind::Text && placeText(v, anchor)) return;
  value(scalarValue(v), anchor, false);
}

void Builder::text(std::string_view v, std::string_view anchor) {
  ++own_;
  if (Frame* f = keyFrame(anchor)) {
    f->key.assign(v);
    f->haveKey = true;
    f->keyIsMerge = false;
    return;
  }
  if (placeText(v, anchor)) return;
  value(Json(v), anchor, false);
}

bool Builder::placeText(std::string_view v, std::string_view anchor) {
  if (!anchor.empty() || depth_ == 0) return false;
  Frame& f = top();
  if (!f.map) {
    items_.emplace_back(v);
    return true;
  }
  if (!f.haveKey || f.keyIsMerge) return false;
  f.haveKey = false;
  entries_.emplace_back(std::move(f.key), v);
  return true;
}

void Builder::tagged(std::string v, const std::string& tag, std::string_view anchor) {
  ++own_;
  Json j = tag != "!" ? resolveTagged(tag, v) : Json(v);
  if (keepUnstorableReals_ && j.is_number_float() && !std::isfinite(j.get<double>())) j = std::move(v);
  value(std::move(j), anchor, false);
}

void Builder::alias(std::string_view anchor, const std::function<QString()>& where) {
  auto it = anchors_.find(std::string(anchor));
  if (it == anchors_.end())
    throw YamlSyntaxError(QStringLiteral("YAML error at %1: unknown or recursive alias").arg(where()));
  copied_ += it->second.nodes;
  if (copied_ > std::max(kAliasFloor, kAliasRatio * own_))
    throw YamlSyntaxError(QStringLiteral("The YAML document expands to too many values"));
  value(it->second.value, {}, false);
}

void Builder::openMap(std::string_view anchor, const std::function<QString()>& where) { open(true, anchor, where); }
void Builder::openList(std::string_view anchor, const std::function<QString()>& where) { open(false, anchor, where); }

void Builder::open(bool map, std::string_view anchor, const std::function<QString()>& where) {
  ++own_;
  if (depth_ >= size_t(kJsonMaxDepth))
    throw YamlSyntaxError(QStringLiteral("YAML error at %1: nested deeper than %2 levels").arg(where()).arg(kJsonMaxDepth));
  if (depth_ == stack_.size()) stack_.emplace_back();
  Frame& f = stack_[depth_++];
  f.map = map;
  f.first = map ? entries_.size() : items_.size();
  f.anchor.assign(anchor);
  f.haveKey = false;
  f.keyIsMerge = false;
  f.merges.clear();
}

void Builder::closeMap() {
  Frame& f = top();
  const size_t n = entries_.size() - f.first;
  Json out = Json::object();
  auto& object = out.get_ref<Json::object_t&>();
  object.reserve(n);
  // A key given again keeps its first place and takes its last value.
  std::unordered_map<std::string_view, size_t> seen;
  const bool many = n > 16;
  if (many) seen.reserve(n);
  uint64_t marks = 0;  // a bit by each key's length and ends: a key whose bit is clear is new
  for (size_t i = f.first; i < entries_.size(); ++i) {
    auto& [key, v] = entries_[i];
    size_t at = object.size();
    if (many) {
      if (auto it = seen.find(key); it != seen.end()) at = it->second;
    } else if (const uint64_t bit = keyMark(key); (std::exchange(marks, marks | bit) & bit) != 0) {
      for (size_t k = 0; k < object.size(); ++k)
        if (sameKey(object.begin()[std::ptrdiff_t(k)].first, key)) {
          at = k;
          break;
        }
    }
    if (at < object.size()) {
      object.begin()[std::ptrdiff_t(at)].second = std::move(v);
      continue;
    }
    object.emplace_back(std::move(key), std::move(v));
    if (many) seen.emplace(object.back().first, at);
  }
  entries_.resize(f.first);
  for (const Json& merged : f.merges) {
    auto addFrom = [&](const Json& m) {
      if (!m.is_object()) return;
      for (auto it = m.begin(); it != m.end(); ++it)
        if (!out.contains(it.key())) out[it.key()] = it.value();
    };
    if (merged.is_array())
      for (const auto& m : merged) addFrom(m);
    else
      addFrom(merged);
  }
  f.merges.clear();
  close(std::move(out));
}

void Builder::closeList() {
  Frame& f = top();
  Json out = Json::array();
  auto& array = out.get_ref<Json::array_t&>();
  array.reserve(items_.size() - f.first);
  for (size_t i = f.first; i < items_.size(); ++i) array.push_back(std::move(items_[i]));
  items_.resize(f.first);
  close(std::move(out));
}

void Builder::close(Json v) {
  // The closed frame keeps its anchor until a collection opens at its depth again.
  const std::string& anchor = stack_[--depth_].anchor;
  value(std::move(v), anchor, false);
}

void Builder::value(Json v, std::string_view anchor, bool isMergeKey) {
  if (!anchor.empty()) {
    const size_t nodes = countNodes(v);
    anchors_.insert_or_assign(std::string(anchor), Anchored{v, nodes});
  }
  if (depth_ == 0) {
    result_ = std::move(v);
    return;
  }
  Frame& f = top();
  if (!f.map) {
    items_.push_back(std::move(v));
    return;
  }
  if (!f.haveKey) {
    f.key = v.is_string() ? std::move(v.get_ref<std::string&>()) : plainKeyText(v);
    f.haveKey = true;
    f.keyIsMerge = isMergeKey;
    return;
  }
  f.haveKey = false;
  if (f.keyIsMerge) {
    f.merges.push_back(std::move(v));
    return;
  }
  entries_.emplace_back(std::move(f.key), std::move(v));
}

}  // namespace yaml_detail

namespace {

YamlSyntaxError parserError(const yaml_parser_t& p) {
  const QString problem = QString::fromUtf8(p.problem ? p.problem : "unreadable text");
  if (p.error == YAML_READER_ERROR) {
    const QString value = p.problem_value >= 0 ? QStringLiteral(" (#x%1)").arg(p.problem_value, 0, 16) : QString();
    return YamlSyntaxError(QStringLiteral("YAML error at byte %1: %2%3").arg(p.problem_offset).arg(problem, value));
  }
  QString out = QStringLiteral("YAML error at %1: %2").arg(markText(p.problem_mark), problem);
  if (p.context) out += QStringLiteral(" (%1)").arg(QString::fromUtf8(p.context));
  return YamlSyntaxError(out);
}

}  // namespace

std::string plainKeyText(const Json& key) {
  switch (key.type()) {
    case Json::value_t::string: return key.get<std::string>();
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return key.get<bool>() ? "true" : "false";
    case Json::value_t::number_float: {
      const double d = key.get<double>();
      if (std::isnan(d)) return "NaN";
      if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
      return realText(d).toStdString();
    }
    default: return key.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

namespace {

Json loadYaml(std::string_view utf8, bool keepUnstorableReals) {
  // Most documents are plain block YAML: the block reader is several times quicker; anything
  // it does not read goes to libyaml, which also reports every error.
  if (yaml_detail::plainLinesOnly(utf8)) {
    yaml_detail::Builder b(keepUnstorableReals);
    if (yaml_detail::readBlockYaml(utf8, b)) return b.take();
  }
  return yaml_detail::readWithLibyaml(utf8, keepUnstorableReals);
}

}  // namespace

Json yaml_detail::readWithLibyaml(std::string_view utf8, bool keepUnstorableReals) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) throw std::bad_alloc();
  const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> parserOwner(&parser, &yaml_parser_delete);
  // The parser refuses NUL and other control characters and bytes that are not UTF-8.
  yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
  Builder b(keepUnstorableReals);
  int documents = 0;
  for (;;) {
    yaml_event_t e;
    if (!yaml_parser_parse(&parser, &e)) throw parserError(parser);
    const std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> eventOwner(&e, &yaml_event_delete);
    const auto where = [&e] { return markText(e.start_mark); };
    switch (e.type) {
      case YAML_STREAM_END_EVENT: return b.take();
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) throw YamlSyntaxError(QStringLiteral("Only one YAML document was expected"));
        break;
      case YAML_SCALAR_EVENT: {
        const auto& d = e.data.scalar;
        std::string_view v(reinterpret_cast<const char*>(d.value), d.length);
        // Untagged: plain scalars by the core schema, quoted and block ones as text.
        if (!d.tag && d.style == YAML_PLAIN_SCALAR_STYLE) b.plain(v, text(d.anchor));
        else if (d.tag) b.tagged(std::string(v), std::string(text(d.tag)), text(d.anchor));
        else b.text(v, text(d.anchor));
        break;
      }
      case YAML_ALIAS_EVENT: b.alias(text(e.data.alias.anchor), where); break;
      case YAML_SEQUENCE_START_EVENT: b.openList(text(e.data.sequence_start.anchor), where); break;
      case YAML_SEQUENCE_END_EVENT: b.closeList(); break;
      case YAML_MAPPING_START_EVENT: b.openMap(text(e.data.mapping_start.anchor), where); break;
      case YAML_MAPPING_END_EVENT: b.closeMap(); break;
      default: break;
    }
  }
}

Json loadPlainYaml(std::string_view utf8) { return loadYaml(utf8, false); }

Json loadPlainYaml(const QString& text) {
  const QByteArray u = text.toUtf8();
  return loadPlainYaml(std::string_view(u.constData(), size_t(u.size())));
}

Json loadStorableYaml(const QString& text) {
  const QByteArray u = text.toUtf8();
  return loadYaml(std::string_view(u.constData(), size_t(u.size())), true);
}

}  // namespace ks
