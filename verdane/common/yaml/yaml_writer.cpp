/*
 * Turns a Json tree into block-style YAML, appended to one string that the writer owns. The root
 * goes to entries, items or scalar; the first two call each other down the tree with an
 * indentation that grows by two per level, and scalar writes the leaves and ends their line. Empty
 * containers count as leaves. Keys stay plain only if a reader would take them back as the same
 * string, and string values are double-quoted unless they have several lines and fit a literal
 * block. A writer serves one document, since the finished text is moved out of it.
 */
#include "yaml.h"
#include "platform/base/value.h"
#include "platform/base/background.h"
#include <charconv>
#include <cmath>
#include <regex>
#include <unordered_map>

namespace ks {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i. Malformed
// input gives U+FFFD. Encoded surrogates are returned as such (0xD800..0xDFFF).
inline uint32_t decodeUtf8(const std::string& s, size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) { ++i; return c; }
  // The bound is tested before the byte is read, so a sequence cut off by the end of the string
  // falls through to U+FFFD.
  auto cont = [&](size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 could only spell values below 0x80 in two bytes, so they are refused as
  // overlong. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
    uint32_t cp = (uint32_t(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
    i += 2;
    return cp;
  }
  if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
    uint32_t cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    if (cp >= 0x800) { i += 3; return cp; }
  }
  if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    uint32_t cp = (uint32_t(c & 0x07) << 18) | (uint32_t(p[i + 1] & 0x3F) << 12) |
                  (uint32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) { i += 4; return cp; }
  }
  // Only one byte is skipped, so a bad lead byte does not swallow the characters after it: E2 41
  // gives U+FFFD and then 'A'. It also guarantees that the callers' loops move forward.
  ++i;
  return 0xFFFD;
}

inline void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) out += char(cp);
  else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
  }
}

// Units of the escape set (as code points): C0, DEL and C1, line/paragraph separators, BOM,
// the two non-characters.
inline bool inEscapeSet(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE ||
         c == 0xFFFF;
}
// Unlike inEscapeSet, this lets tab and line feed through, since a literal block can hold both,
// and it adds the surrogates, which appendQuoted handles before it asks inEscapeSet.
inline bool needsEscape(uint32_t c) {
  return (c < 0x20 && c != 0x09 && c != 0x0A) || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

void appendEscape(std::string& out, uint32_t c) {
  switch (c) {
    case 0x00: out += "\\0"; return;
    case 0x07: out += "\\a"; return;
    case 0x08: out += "\\b"; return;
    case 0x09: out += "\\t"; return;
    case 0x0A: out += "\\n"; return;
    case 0x0B: out += "\\v"; return;
    case 0x0C: out += "\\f"; return;
    case 0x0D: out += "\\r"; return;
    case 0x1B: out += "\\e"; return;
    case 0x85: out += "\\N"; return;
    case 0x2028: out += "\\L"; return;
    case 0x2029: out += "\\P"; return;
    default: break;
  }
  static const char hex[] = "0123456789abcdef";
  if (c > 0xFF) {
    out += "\\u";
    out += hex[(c >> 12) & 0xF]; out += hex[(c >> 8) & 0xF]; out += hex[(c >> 4) & 0xF]; out += hex[c & 0xF];
  } else {
    out += "\\x";
    out += hex[(c >> 4) & 0xF]; out += hex[c & 0xF];
  }
}

// Every byte of a run that can be copied unchanged inside double quotes.
inline bool plainQuotedByte(unsigned char b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

// Copies runs of plain ASCII in one go and takes the rest one code point at a time. The output is
// valid UTF-8 even where the input is not, because malformed bytes and lone surrogates are
// replaced by U+FFFD.
void appendQuoted(std::string& out, const std::string& s) {
  out += '"';
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    size_t run = i;
    while (run < n && plainQuotedByte(static_cast<unsigned char>(s[run]))) ++run;
    // When the run reaches the end the loop must stop here, as the code below reads s[i].
    if (run > i) { out.append(s, i, run - i); i = run; if (i >= n) break; }
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == '"') { out += "\\\""; ++i; continue; }
    if (b == '\\') { out += "\\\\"; ++i; continue; }
    const size_t start = i;
    uint32_t cp = decodeUtf8(s, i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A surrogate pair written as two 3-byte sequences: keep it as the one character it is.
      size_t j = i;
      if (j < n) {
        uint32_t lo = decodeUtf8(s, j);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // For the halves D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
          i = j;
          continue;
        }
      }
      // Here i stands just after the first half, so whatever followed it is decoded again on its
      // own in the next round.
      appendUtf8(out, 0xFFFD);
      continue;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) { appendUtf8(out, 0xFFFD); continue; }
    if (inEscapeSet(cp)) { appendEscape(out, cp); continue; }
    // A real U+FFFD in the input is the three bytes EF BF BD, while a decoding failure advances by
    // one byte; the length and lead byte tell them apart.
    if (cp == 0xFFFD && !(i - start == 3 && static_cast<unsigned char>(s[start]) == 0xEF)) {
      appendUtf8(out, 0xFFFD);  // malformed bytes
      continue;
    }
    out.append(s, start, i - start);
  }
  out += '"';
}

// Malformed UTF-8 counts as needing escape too: plain keys and literal blocks are copied byte for
// byte, and only the quoted form can replace bad bytes.
bool anyNeedsEscape(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F) { ++i; continue; }
    const size_t start = i;
    uint32_t cp = decodeUtf8(s, i);
    if (needsEscape(cp)) return true;
    if (cp == 0xFFFD && !(i - start == 3 && static_cast<unsigned char>(s[start]) == 0xEF)) return true;
  }
  return false;
}

bool fitsLiteral(const std::string& s) {
  const size_t lf = s.find('\n');
  // An empty string has no line feed and leaves here, which makes the s[0] below valid.
  if (lf == std::string::npos || lf == 0) return false;
  // The "|" header keeps a single final line break, so "a\n\n" would be read back as "a\n".
  if (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') return false;
  // The block header names no indentation, so readers take it from the first line and a leading
  // space would be lost in it.
  if (s[0] == ' ' || s[0] == '\t') return false;
  return !anyNeedsEscape(s);
}

// White space as the key patterns know it: ASCII and the Unicode space separators, so a key
// that starts or ends with a no-break or ideographic space is quoted like one with a blank.
bool isWhite(uint32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

bool matchesNonStringPlainKey(const std::string& k) {
  // "<<" is the merge key.
  static const char* words[] = {"~", "null", "Null", "NULL", "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No",
                                "NO", "true", "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off",
                                "Off", "OFF", "=", "<<"};
  for (const char* w : words)
    if (k == w) return true;
  size_t i = 0;
  if (i < k.size() && (k[i] == '-' || k[i] == '+')) ++i;
  size_t j = i;
  // An optional sign, an optional dot and one digit are enough to refuse the key, so "-.5" and
  // "12ab" both match. Being too strict only costs a pair of quotes.
  if (j < k.size() && k[j] == '.') ++j;
  if (j < k.size() && k[j] >= '0' && k[j] <= '9') return true;
  if (i < k.size() && k[i] == '.') {
    std::string rest = k.substr(i + 1);
    if (rest == "inf" || rest == "Inf" || rest == "INF") return true;
  }
  if (k == ".nan" || k == ".NaN" || k == ".NAN") return true;
  return false;
}

// The key must not be empty, as its first and last characters are read directly; isPlainKey tests
// for that first.
bool matchesUnsafePlainKey(const std::string& k) {
  const char c = k[0];
  static const std::string starts = "-?:,[]{}#&*!|>'\"%@`";
  if (starts.find(c) != std::string::npos) return true;
  if (k.find('\t') != std::string::npos || k.find('\n') != std::string::npos) return true;
  if (k.back() == ':') return true;
  bool first = true;
  // Declared outside the loop because the last decoded character is tested after it.
  uint32_t cp = 0;
  for (size_t i = 0; i < k.size();) {
    cp = decodeUtf8(k, i);
    if (first && isWhite(cp)) return true;
    first = false;
    if (isWhite(cp) && i < k.size() && k[i] == '#') return true;
    // A plain key "a: b" would be read as the key a with the value b.
    if (cp == ':' && i < k.size() && k[i] == ' ') return true;
  }
  return isWhite(cp);  // the last character
}

// At the start of a line, "... " ends the document.
bool startsLikeDocumentEnd(const std::string& k) { return k.size() > 3 && k.compare(0, 4, "... ") == 0; }

// Readers refuse implicit keys longer than this many characters, quotes and escapes included.
constexpr size_t kImplicitKeyLimit = 1024;

size_t codePointCount(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class YamlWriter {
 public:
  std::string document(const Json& v) {
    out_.reserve(4096);
    if (v.is_object() && !v.empty()) entries(v, 0, false);
    else if (v.is_array() && !v.empty()) items(v, 0, false);
    else scalar(v, 2);
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string spaces_ = std::string(64, ' ');
  // Remembers the verdict for each key text, as the maps in a list tend to repeat their keys. The
  // document-end test depends on the indentation and is therefore made outside this cache.
  std::unordered_map<std::string, bool> plainKeys_;

  void indent(int n) {
    if (size_t(n) > spaces_.size()) spaces_.assign(size_t(n) * 2, ' ');
    out_.append(spaces_.data(), size_t(n));
  }

  bool isPlainKey(const std::string& k) {
    auto it = plainKeys_.find(k);
    if (it != plainKeys_.end()) return it->second;
    bool ok = !k.empty() && !matchesUnsafePlainKey(k) && !matchesNonStringPlainKey(k) && !anyNeedsEscape(k);
    plainKeys_.emplace(k, ok);
    return ok;
  }

  // Writes the key of an entry at indentation n; a key too long to be implicit becomes an
  // explicit "? " key with its ":" on the next line.
  void key(const std::string& k, int n) {
    const size_t start = out_.size();
    if (isPlainKey(k) && !(n == 0 && startsLikeDocumentEnd(k))) out_ += k;
    else appendQuoted(out_, k);
    const std::string_view written(out_.data() + start, out_.size() - start);
    // The byte count is never below the character count, so short keys skip the counting. The view
    // points into out_ and must not be read after the insert.
    if (written.size() > kImplicitKeyLimit && codePointCount(written) > kImplicitKeyLimit) {
      out_.insert(start, "? ");
      out_ += '\n';
      indent(n);
    }
  }

  // With inlineFirst the caller has already written "- ", so the first key continues that line at
  // column n and only later keys are indented: [{"a":1,"b":2}] gives "- a: 1", then "  b: 2".
  void entries(const Json& map, int n, bool inlineFirst) {
    bool first = true;
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (!(first && inlineFirst)) indent(n);
      first = false;
      key(it.key(), n);
      out_ += ':';
      const Json& v = it.value();
      if (v.is_object() && !v.empty()) {
        out_ += '\n';
        entries(v, n + 2, false);
      } else if (v.is_array() && !v.empty()) {
        out_ += '\n';
        items(v, n + 2, false);
      } else {
        out_ += ' ';
        scalar(v, n + 2);
      }
    }
  }

  void items(const Json& list, int n, bool inlineFirst) {
    bool first = true;
    for (const Json& v : list) {
      if (!(first && inlineFirst)) indent(n);
      first = false;
      out_ += "- ";
      if (v.is_object() && !v.empty()) entries(v, n + 2, true);
      else if (v.is_array() && !v.empty()) items(v, n + 2, true);
      else scalar(v, n + 2);
    }
  }

  // Expects a string that passed fitsLiteral. "|" stands for one final line break and "|-" for
  // none. The last line is left open, as scalar adds its line feed: "a\nb\n" with m = 2 gives "|",
  // "  a", "  b".
  void literal(const std::string& s, int m) {
    size_t end = s.size();
    if (s.back() == '\n') {
      out_ += '|';
      --end;
    } else {
      out_ += "|-";
    }
    size_t start = 0;
    while (true) {
      size_t lf = s.find('\n', start);
      if (lf == std::string::npos || lf > end) lf = end;
      out_ += '\n';
      // Blank lines get no indentation, which avoids trailing spaces.
      if (lf > start) {
        indent(m);
        out_.append(s, start, lf - start);
      }
      if (lf >= end) break;
      start = lf + 1;
    }
  }

  void scalar(const Json& v, int m) {
    switch (v.type()) {
      case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        if (fitsLiteral(s)) literal(s, m);
        else appendQuoted(out_, s);
        break;
      }
      case Json::value_t::object: out_ += "{}"; break;
      case Json::value_t::array: out_ += "[]"; break;
      case Json::value_t::null: out_ += "null"; break;
      case Json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
      case Json::value_t::number_integer: {
        // The longest 64-bit value takes 20 characters. to_chars writes no terminator, so the
        // append runs up to r.ptr.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<int64_t>());
        out_.append(buf, r.ptr);
        break;
      }
      case Json::value_t::number_unsigned: {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>());
        out_.append(buf, r.ptr);
        break;
      }
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (std::isnan(d)) out_ += ".nan";
        else if (std::isinf(d)) out_ += d > 0 ? ".inf" : "-.inf";
        else out_ += realText(d).toStdString();
        break;
      }
      default: throw FormatError(QStringLiteral("Cannot write this value as YAML"));
    }
    out_ += '\n';
  }
};

}  // namespace

std::string writeYamlUtf8(const Json& value) { return YamlWriter().document(value); }

QString writeYaml(const Json& value) {
  const std::string s = writeYamlUtf8(value);
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The tree is taken by value and moved into the task, so the worker reads its own copy while the
// caller goes on.
QFuture<QString> encodeYamlTask(Json value) {
  return runInBackground([v = std::move(value)] { return writeYaml(v); });
}

}  // namespace ks
