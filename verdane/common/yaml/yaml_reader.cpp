#include "yaml.h"
#include "verdane/common/base/value.h"
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>
#include <charconv>
#include <cmath>
#include <sstream>
#include <unordered_map>

namespace ks {

namespace {

// Aliases copy their anchored value; a document may not expand past this many nodes.
constexpr size_t kNodeBudget = 10'000'000;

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
Json resolvePlain(const std::string& v) {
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
  return v;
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

// yaml-cpp turns the escapes "\N" and "\_" of double-quoted scalars into the single bytes 0x85
// and 0xA0 instead of their UTF-8 forms; put the characters back.
std::string repairEscapes(const std::string& v) {
  bool bad = false;
  for (size_t i = 0; i < v.size() && !bad; ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    if (c < 0x80) continue;
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > v.size()) { bad = true; break; }
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) bad = true;
    i += len - 1;
  }
  if (!bad) return v;
  std::string out;
  out.reserve(v.size() + 8);
  for (size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = len > 0 && i + len <= v.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(v[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(v, i, len);
      i += len - 1;
    } else if (c == 0x85 || c == 0xA0) {
      out += char(0xC2);
      out += char(c);
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

size_t countNodes(const Json& j) {
  size_t n = 1;
  if (j.is_structured())
    for (const auto& e : j) n += countNodes(e);
  return n;
}

class Builder : public YAML::EventHandler {
 public:
  Json result;
  int documents = 0;

  void OnDocumentStart(const YAML::Mark&) override { ++documents; }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { value(nullptr, anchor, false); }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) throw YamlSyntaxError(QStringLiteral("yaml-cpp: error at line %1, column %2: recursive alias")
                                                     .arg(mark.line + 1).arg(mark.column + 1));
    spend(it->second.second);
    value(it->second.first, 0, false);
  }
  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& v) override {
    spend(1);
    const bool plain = tag == "?";
    Json j = plain ? resolvePlain(v) : tag == "!" ? Json(repairEscapes(v)) : resolveTagged(tag, v);
    value(std::move(j), anchor, plain && v == "<<");
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    spend(1);
    stack_.push_back(Frame{Json::array(), anchor, {}, false, false, {}});
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    spend(1);
    stack_.push_back(Frame{Json::object(), anchor, {}, false, false, {}});
  }
  void OnMapEnd() override {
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

 private:
  struct Frame {
    Json value;
    YAML::anchor_t anchor;
    std::string key;
    bool haveKey;
    bool keyIsMerge;
    std::vector<Json> merges;
  };
  std::vector<Frame> stack_;
  std::unordered_map<YAML::anchor_t, std::pair<Json, size_t>> anchors_;
  size_t spent_ = 0;

  void spend(size_t n) {
    spent_ += n;
    if (spent_ > kNodeBudget) throw YamlSyntaxError(QStringLiteral("The YAML document expands to too many values"));
  }

  void close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    value(std::move(f.value), f.anchor, false);
  }

  void value(Json v, YAML::anchor_t anchor, bool isMergeKey) {
    if (anchor) anchors_[anchor] = {v, countNodes(v)};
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
      f.key = plainKeyText(v);
      f.haveKey = true;
      f.keyIsMerge = isMergeKey;
      return;
    }
    f.haveKey = false;
    if (f.keyIsMerge) {
      f.merges.push_back(std::move(v));
      return;
    }
    f.value[f.key] = std::move(v);
  }
};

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

Json loadPlainYaml(std::string_view utf8) {
  std::istringstream in{std::string(utf8)};
  Builder b;
  try {
    YAML::Parser parser(in);
    if (!parser.HandleNextDocument(b)) return nullptr;
    Builder extra;
    if (parser.HandleNextDocument(extra))
      throw YamlSyntaxError(QStringLiteral("Only one YAML document was expected"));
  } catch (const YAML::Exception& e) {
    throw YamlSyntaxError(QString::fromUtf8(e.what()));
  }
  return std::move(b.result);
}

Json loadPlainYaml(const QString& text) {
  const QByteArray u = text.toUtf8();
  return loadPlainYaml(std::string_view(u.constData(), size_t(u.size())));
}

}  // namespace ks
