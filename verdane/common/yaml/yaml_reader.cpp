#include "yaml.h"
#include "platform/base/value.h"
#include <yaml.h>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace ks {

namespace {

// Aliases copy their anchored value. Together they may add this many values, or ten times as
// many as the document holds itself, whichever is more: a few hundred bytes of aliases could
// otherwise ask for gigabytes.
constexpr size_t kAliasFloor = 50'000;
constexpr size_t kAliasRatio = 10;

bool allDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = base == 10 ? (c >= '0' && c <= '9')
                    : base == 8 ? (c >= '0' && c <= '7')
                                : std::isxdigit(static_cast<unsigned char>(c)) != 0;
    if (!ok) return false;
  }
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
  for (char c : digits) d = d * base + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
  return negative ? -d : d;
}

bool isFloatText(std::string_view s) {
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t intDigits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++intDigits;
  size_t fracDigits = 0;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++fracDigits;
  }
  if (intDigits == 0 && (!dot || fracDigits == 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t e = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
    if (e == 0) return false;
  }
  return i == s.size();
}

// The YAML 1.2 core schema for plain scalars.
Json resolvePlain(std::string v) {
  if (v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL") return nullptr;
  if (v == "true" || v == "True" || v == "TRUE") return true;
  if (v == "false" || v == "False" || v == "FALSE") return false;
  std::string_view s(v);
  {
    bool neg = false;
    std::string_view d = s;
    if (!d.empty() && (d[0] == '-' || d[0] == '+')) { neg = d[0] == '-'; d.remove_prefix(1); }
    if (allDigits(d, 10)) return intFrom(d, 10, neg);
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allDigits(s.substr(2), 8)) return intFrom(s.substr(2), 8, false);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allDigits(s.substr(2), 16)) return intFrom(s.substr(2), 16, false);
  if (isFloatText(s)) return std::strtod(v.c_str(), nullptr);
  std::string_view t = s;
  bool neg = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) { neg = t[0] == '-'; t.remove_prefix(1); }
  if (t == ".inf" || t == ".Inf" || t == ".INF") return neg ? -INFINITY : INFINITY;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return NAN;
  return Json(std::move(v));
}

Json resolveTagged(const std::string& tag, const std::string& v) {
  static const std::string core = "tag:yaml.org,2002:";
  if (tag.rfind(core, 0) == 0) {
    const std::string kind = tag.substr(core.size());
    if (kind == "str") return v;
    if (kind == "null" || kind == "bool" || kind == "int" || kind == "float") {
      Json r = resolvePlain(v);
      if (kind == "float" && r.is_number()) return r.get<double>();
      return r;
    }
  }
  return v;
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

std::string text(const yaml_char_t* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Builds the plain value from the parser's events; maps, lists and merges on a stack of frames.
class Builder {
 public:
  explicit Builder(bool keepUnstorableReals = false) : keepUnstorableReals_(keepUnstorableReals) {}
  Json result;

  void scalar(const yaml_event_t& e) {
    ++own_;
    const auto& d = e.data.scalar;
    std::string v(reinterpret_cast<const char*>(d.value), d.length);
    const std::string tag = text(d.tag);
    // Untagged: plain scalars by the core schema, quoted and block ones as text; "!" means text.
    const bool plain = !d.tag && d.style == YAML_PLAIN_SCALAR_STYLE;
    const bool mergeKey = plain && v == "<<";
    Json j = plain ? resolvePlain(v) : d.tag && tag != "!" ? resolveTagged(tag, v) : Json(v);
    if (keepUnstorableReals_ && j.is_number_float() && !std::isfinite(j.get<double>())) j = std::move(v);
    value(std::move(j), text(d.anchor), mergeKey);
  }
  void alias(const yaml_event_t& e) {
    auto it = anchors_.find(text(e.data.alias.anchor));
    if (it == anchors_.end())
      throw YamlSyntaxError(QStringLiteral("YAML error at %1: unknown or recursive alias").arg(markText(e.start_mark)));
    copied_ += it->second.nodes;
    if (copied_ > std::max(kAliasFloor, kAliasRatio * own_))
      throw YamlSyntaxError(QStringLiteral("The YAML document expands to too many values"));
    value(it->second.value, {}, false);
  }
  void open(Json container, const yaml_char_t* anchor, const yaml_event_t& e) {
    ++own_;
    if (stack_.size() >= size_t(kJsonMaxDepth))
      throw YamlSyntaxError(QStringLiteral("YAML error at %1: nested deeper than %2 levels")
                                .arg(markText(e.start_mark))
                                .arg(kJsonMaxDepth));
    stack_.push_back(Frame{std::move(container), text(anchor), {}, false, false, {}});
  }
  void closeMap() {
    Frame& f = stack_.back();
    for (const Json& merged : f.merges) {
      auto addFrom = [&](const Json& m) {
        if (!m.is_object()) return;
        for (auto it = m.begin(); it != m.end(); ++it)
          if (!f.value.contains(it.key())) f.value[it.key()] = it.value();
      };
      if (merged.is_array()) for (const auto& m : merged) addFrom(m);
      else addFrom(merged);
    }
    close();
  }
  void close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    value(std::move(f.value), f.anchor, false);
  }

 private:
  struct Frame {
    Json value;
    std::string anchor;
    std::string key;
    bool haveKey;
    bool keyIsMerge;
    std::vector<Json> merges;
  };
  struct Anchored {
    Json value;
    size_t nodes;
  };
  bool keepUnstorableReals_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchored> anchors_;
  size_t own_ = 0, copied_ = 0;

  void value(Json v, const std::string& anchor, bool isMergeKey) {
    if (!anchor.empty()) {
      const size_t nodes = countNodes(v);
      anchors_.insert_or_assign(anchor, Anchored{v, nodes});
    }
    if (stack_.empty()) {
      result = std::move(v);
      return;
    }
    Frame& f = stack_.back();
    if (f.value.is_array()) {
      f.value.push_back(std::move(v));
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
    f.value[std::move(f.key)] = std::move(v);
  }
};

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
    switch (e.type) {
      case YAML_STREAM_END_EVENT: return std::move(b.result);
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) throw YamlSyntaxError(QStringLiteral("Only one YAML document was expected"));
        break;
      case YAML_SCALAR_EVENT: b.scalar(e); break;
      case YAML_ALIAS_EVENT: b.alias(e); break;
      case YAML_SEQUENCE_START_EVENT: b.open(Json::array(), e.data.sequence_start.anchor, e); break;
      case YAML_SEQUENCE_END_EVENT: b.close(); break;
      case YAML_MAPPING_START_EVENT: b.open(Json::object(), e.data.mapping_start.anchor, e); break;
      case YAML_MAPPING_END_EVENT: b.closeMap(); break;
      default: break;
    }
  }
}

}  // namespace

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
