// The block reader: the YAML that configurations and subscriptions are written in, read in one
// pass over the text. It gives up (false) at the first thing it does not know, and libyaml reads
// the text instead, so every result it gives is libyaml's.
#include "verdane/common/yaml/yaml_builder.h"
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ks::yaml_detail {

namespace {

// libyaml counts a simple key's length up to its ':'; beyond this it is no key.
constexpr size_t kMaxKeyBytes = 1024;

struct GiveUp {};

QString nowhere() { return QString(); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// One pass over the text. Positions are byte offsets; a line is [lineStart, lineEnd) without its
// line feed. `indent` is the column of the line's first character that is not a space.
class Reader {
 public:
  Reader(std::string_view text, Builder& b) : t_(text), b_(b) {}

  void document() {
    if (!nextContentLine()) return;  // only comments and blank lines: null
    // One "---" may open the document; any other marker is left to libyaml.
    if (atMarker("---")) {
      const size_t after = lineStart_ + 3;
      if (!restIsBlank(after)) throw GiveUp{};
      lineDone();
      if (!nextContentLine()) {
        b_.plain({});
        return;
      }
    }
    if (atMarker("---") || atMarker("...")) throw GiveUp{};
    const int col = indent_;
    blockNode(-1, col, lineStart_ + size_t(col));
    if (nextContentLine()) throw GiveUp{};  // text after the document's node
  }

 private:
  std::string_view t_;
  Builder& b_;
  size_t nextLine_ = 0;  // where the line after the current one starts
  size_t lineStart_ = 0, lineEnd_ = 0;
  int indent_ = 0;
  bool haveLine_ = false;  // the current line still has to be read
  std::string_view anchor_;  // an anchor for the next node
  // The last scans, by where they started (a key's test and its reading scan the same text).
  mutable size_t quotedFrom_ = std::string_view::npos, quotedTo_ = 0;
  mutable bool quotedEscaped_ = false;
  mutable size_t plainFrom_ = std::string_view::npos, plainTo_ = 0;
  std::string scratch_;  // a scalar's text written out (escapes, literal lines), kept for its capacity

  // The current line, else the next one that holds more than spaces and a comment; false at
  // the end of the text.
  bool nextContentLine() {
    if (haveLine_) return true;
    size_t p = nextLine_;
    while (p < t_.size()) {
      const char* nl = static_cast<const char*>(std::memchr(t_.data() + p, '\n', t_.size() - p));
      const size_t end = nl ? size_t(nl - t_.data()) : t_.size();
      size_t q = p;
      while (q < end && t_[q] == ' ') ++q;
      if (q < end && t_[q] != '#') {
        lineStart_ = p;
        lineEnd_ = end;
        indent_ = int(q - p);
        nextLine_ = end + 1;
        haveLine_ = true;
        return true;
      }
      p = end + 1;
    }
    nextLine_ = t_.size();
    lineStart_ = lineEnd_ = t_.size();
    return false;
  }
  // The current line is read: the next look moves on.
  void lineDone() { haveLine_ = false; }

  bool atMarker(const char* m) const {
    return indent_ == 0 && lineEnd_ - lineStart_ >= 3 && std::memcmp(t_.data() + lineStart_, m, 3) == 0 &&
           (lineEnd_ - lineStart_ == 3 || t_[lineStart_ + 3] == ' ');
  }
  // Only spaces and a comment from `p` to the line's end.
  bool restIsBlank(size_t p) const {
    const size_t from = p;
    while (p < lineEnd_ && t_[p] == ' ') ++p;
    if (p == lineEnd_) return true;
    return t_[p] == '#' && p > from;
  }
  // The same, where `p` may follow a space already (a comment needs a space before it).
  bool restIsBlankAfterSpace(size_t p) const {
    while (p < lineEnd_ && t_[p] == ' ') ++p;
    return p == lineEnd_ || t_[p] == '#';
  }
  char at(size_t p) const { return p < lineEnd_ ? t_[p] : '\n'; }
  int column(size_t p) const { return int(p - lineStart_); }

  void checkDepth() {
    if (b_.depth() + 1 >= size_t(kJsonMaxDepth)) throw GiveUp{};  // libyaml words the error
  }

  // The node that starts at `p` (column `col`) of the current line, inside a collection whose
  // column is `parent`. Block collections may start here.
  void blockNode(int parent, int col, size_t p) {
    if (at(p) == '&') {
      anchorAt(p);
      if (p == lineEnd_ || at(p) == '#') {
        nodeBelow(parent);
        return;
      }
      if (isDash(p) || startsKey(p)) throw GiveUp{};  // a key's anchor, or a list after one
    } else if (isDash(p)) {
      blockList(col);
      return;
    } else if (startsKey(p)) {
      blockMap(col, p);
      return;
    }
    inlineValue(parent, p);
    lineDone();
    // A value's line must not be followed by a deeper one (a plain text's next line, or an error).
    if (nextContentLine() && indent_ > parent) throw GiveUp{};
  }

  // The node of the lines below (deeper than `parent`), else an empty one.
  void nodeBelow(int parent) {
    lineDone();
    if (nextContentLine() && indent_ > parent) blockNode(parent, indent_, lineStart_ + size_t(indent_));
    else b_.plain({}, takeAnchor());
  }

  bool isDash(size_t p) const { return at(p) == '-' && (at(p + 1) == ' ' || at(p + 1) == '\n'); }

  // An anchor's name at `p` ('&'): kept for the next node; `p` moves past it and its spaces.
  void anchorAt(size_t& p) {
    if (!anchor_.empty()) throw GiveUp{};
    const std::string_view name = nameAt(p);
    if (at(p) != ' ' && at(p) != '\n') throw GiveUp{};
    while (at(p) == ' ') ++p;
    anchor_ = name;
  }
  // An alias at `p` ('*'): the anchored value, which must be known; `p` moves past its name.
  void aliasAt(size_t& p) {
    if (!anchor_.empty()) throw GiveUp{};
    const std::string_view name = nameAt(p);
    if (!b_.knows(name)) throw GiveUp{};  // libyaml words the error
    b_.alias(name, nowhere);
  }
  std::string_view nameAt(size_t& p) const {
    size_t q = p + 1;
    for (;; ++q) {
      const char c = at(q);
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-')) break;
    }
    if (q == p + 1) throw GiveUp{};
    const std::string_view name(t_.data() + p + 1, q - p - 1);
    p = q;
    return name;
  }
  std::string_view takeAnchor() { return std::exchange(anchor_, std::string_view()); }

  // Whether a map key (plain or quoted, then ':' and a space or the line's end) starts at `p`.
  bool startsKey(size_t p) const {
    const char c = at(p);
    size_t q;
    if (c == '"' || c == '\'') {
      q = quotedEnd(p);
      if (q == 0) return false;
      while (at(q) == ' ') ++q;
      return at(q) == ':' && (at(q + 1) == ' ' || at(q + 1) == '\n');
    }
    if (!plainStart(p, false)) return false;
    q = plainScan(p, false);
    return at(q) == ':';
  }

  // Where the quoted scalar at `p` ends (after its closing quote), 0 when not on this line.
  // Remembered for the last scalar, with whether it holds an escape: a key's test and its
  // reading look at the same one.
  size_t quotedEnd(size_t p) const {
    if (p == quotedFrom_) return quotedTo_;
    const char quote = t_[p];
    size_t q = p + 1;
    size_t end = 0;
    bool escaped = false;
    if (quote == '"') {
      q = findEither(q, '"', '\\');
      escaped = q < lineEnd_ && t_[q] == '\\';
      // After an escape, byte by byte: an escape takes the character after it.
      while (q < lineEnd_) {
        const char c = t_[q];
        if (c == '\\') {
          q += 2;
          continue;
        }
        if (c == '"') {
          end = q + 1;
          break;
        }
        ++q;
      }
    } else {
      while (q < lineEnd_) {
        const char* hit = static_cast<const char*>(std::memchr(t_.data() + q, quote, lineEnd_ - q));
        if (!hit) break;
        const size_t h = size_t(hit - t_.data());
        if (h + 1 < lineEnd_ && t_[h + 1] == '\'') {
          escaped = true;
          q = h + 2;
          continue;
        }
        end = h + 1;
        break;
      }
    }
    quotedFrom_ = p;
    quotedTo_ = end;
    quotedEscaped_ = escaped;
    return end;
  }

  // The first position from `q` on this line that holds `a` or `b`, else the line's end.
  size_t findEither(size_t q, char a, char b) const {
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time: the lowest byte a word test flags is a true match.
      constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      for (; q + 8 <= lineEnd_; q += 8) {
        uint64_t w;
        std::memcpy(&w, t_.data() + q, 8);
        const uint64_t xa = w ^ (ones * uint8_t(a)), xb = w ^ (ones * uint8_t(b));
        const uint64_t hits = (((xa - ones) & ~xa) | ((xb - ones) & ~xb)) & highs;
        if (hits) return q + size_t(std::countr_zero(hits) / 8);
      }
    }
    while (q < lineEnd_ && t_[q] != a && t_[q] != b) ++q;
    return q;
  }

  // Whether a plain scalar may start at `p`.
  bool plainStart(size_t p, bool flow) const {
    const char c = at(p);
    switch (c) {
      case '\n': case ' ': case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*':
      case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
        return false;
      case '-': case '?': case ':': {
        const char n = at(p + 1);
        if (n == ' ' || n == '\n') return false;
        if (flow) return c == '-' && n != ',' && n != '[' && n != ']' && n != '{' && n != '}';
        return true;  // "-x", "?x" and ":x" are plain in a block
      }
      default: return true;
    }
  }

  // From a plain scalar's first character: where it stops on this line. Stops before a key's ':'
  // (returning its position), before " #" and, in flow, before a flow indicator. Gives up on what
  // libyaml might read otherwise.
  size_t plainScan(size_t p, bool flow) const {
    if (!flow) {
      if (p == plainFrom_) return plainTo_;
      size_t q = findEither(p, ':', ' ');
      for (; q < lineEnd_; q = findEither(q + 1, ':', ' ')) {
        const char n = at(q + 1);
        if (t_[q] == ':' ? n == ' ' || n == '\n' : n == '#') break;
      }
      plainFrom_ = p;
      plainTo_ = q;
      return q;
    }
    size_t q = p;
    while (q < lineEnd_) {
      const char c = t_[q];
      if (c == ':') {
        const char n = at(q + 1);
        if (n == ' ' || n == '\n') return q;
        if (n == ',' || n == '[' || n == ']' || n == '{' || n == '}') throw GiveUp{};
      } else if (c == ' ') {
        if (at(q + 1) == '#') return q;
      } else if (c == ',' || c == '[' || c == ']' || c == '{' || c == '}') {
        return q;
      }
      ++q;
    }
    return q;
  }
  size_t trimEnd(size_t from, size_t to) const {
    while (to > from && t_[to - 1] == ' ') --to;
    return to;
  }

  // A block map whose first key starts at `p`, its keys at column `col`.
  void blockMap(int col, size_t p) {
    checkDepth();
    b_.openMap(takeAnchor(), nowhere);
    for (;;) {
      mapEntry(col, p);
      if (!nextContentLine() || indent_ < col) break;
      if (indent_ > col) throw GiveUp{};
      p = lineStart_ + size_t(col);
      if (atMarker("---") || atMarker("...")) throw GiveUp{};
      if (isDash(p)) throw GiveUp{};  // a list where a key goes
      if (!startsKey(p)) throw GiveUp{};
    }
    b_.closeMap();
  }

  void mapEntry(int col, size_t p) {
    const size_t keyStart = p;
    size_t colon;
    if (at(p) == '"' || at(p) == '\'') {
      const size_t end = quotedEnd(p);
      b_.text(quoted(p, end));
      colon = end;
      while (at(colon) == ' ') ++colon;
    } else {
      colon = plainScan(p, false);
      b_.plain(std::string_view(t_.data() + p, trimEnd(p, colon) - p));
    }
    if (colon - keyStart > kMaxKeyBytes || at(colon) != ':') throw GiveUp{};
    size_t v = colon + 1;
    while (at(v) == ' ') ++v;
    if (at(v) == '&') anchorAt(v);
    if (v == lineEnd_ || (at(v) == '#' && v > colon + 1)) {
      // The value is on the lines below: deeper, or a list at the key's own column.
      lineDone();
      if (nextContentLine()) {
        const size_t q = lineStart_ + size_t(indent_);
        if (indent_ > col) {
          blockNode(col, indent_, q);
          return;
        }
        if (indent_ == col && isDash(q) && !atMarker("---")) {
          blockList(col);
          return;
        }
      }
      b_.plain({}, takeAnchor());
      return;
    }
    if (isDash(v)) throw GiveUp{};
    inlineValue(col, v);
    lineDone();
    if (nextContentLine() && indent_ > col) throw GiveUp{};
  }

  // A block list whose entries' '-' stand at column `col`; the current line holds the first.
  void blockList(int col) {
    checkDepth();
    b_.openList(takeAnchor(), nowhere);
    for (;;) {
      size_t p = lineStart_ + size_t(col) + 1;
      while (at(p) == ' ') ++p;
      if (p == lineEnd_ || (at(p) == '#' && p > lineStart_ + size_t(col) + 1)) {
        nodeBelow(col);
      } else {
        blockNode(col, column(p), p);
      }
      if (!nextContentLine() || indent_ < col) break;
      if (indent_ > col) throw GiveUp{};
      const size_t q = lineStart_ + size_t(col);
      if (atMarker("---") || atMarker("...")) throw GiveUp{};
      if (!isDash(q)) break;  // a key of the map around it
    }
    b_.closeList();
  }

  // A value that stays on its line (scalar, flow collection) or a literal block scalar, at `p`,
  // inside a collection at column `parent`. Leaves the rest of the line checked.
  void inlineValue(int parent, size_t p) {
    const char c = at(p);
    size_t end;
    if (c == '"' || c == '\'') {
      end = quotedEnd(p);
      if (end == 0) throw GiveUp{};
      b_.text(quoted(p, end), takeAnchor());
    } else if (c == '[' || c == '{') {
      end = flowNode(p);
    } else if (c == '|') {
      literal(parent, p);
      return;
    } else if (c == '*') {
      end = p;
      aliasAt(end);
    } else if (isDash(p)) {
      throw GiveUp{};
    } else {
      if (!plainStart(p, false)) throw GiveUp{};
      const size_t stop = plainScan(p, false);
      if (at(stop) == ':') throw GiveUp{};  // "a: b: c"
      b_.plain(std::string_view(t_.data() + p, trimEnd(p, stop) - p), takeAnchor());
      end = stop;
    }
    if (end < lineEnd_ && t_[end] != ' ') throw GiveUp{};
    if (!restIsBlankAfterSpace(end)) throw GiveUp{};
  }

  // The text of the quoted scalar [p, end) on this line: the document's own where it holds no
  // escape (most do), else written out in `scratch_`, valid until the next scalar.
  std::string_view quoted(size_t p, size_t end) {
    if (end == 0) throw GiveUp{};
    const char quote = t_[p];
    const size_t last = end - 1;
    if (quotedEnd(p) == end && !quotedEscaped_) return t_.substr(p + 1, last - p - 1);
    std::string& out = scratch_;
    out.clear();
    if (quote == '\'') {
      size_t q = p + 1;
      size_t run = q;
      while (q < last) {
        if (t_[q] == '\'') {
          out.append(t_.data() + run, q - run + 1);
          q += 2;
          run = q;
          continue;
        }
        ++q;
      }
      out.append(t_.data() + run, last - run);
      return out;
    }
    size_t q = p + 1;
    size_t run = q;
    while (q < last) {
      if (t_[q] != '\\') {
        ++q;
        continue;
      }
      out.append(t_.data() + run, q - run);
      const char e = t_[q + 1];
      q += 2;
      switch (e) {
        case '0': out.push_back('\0'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'v': out.push_back('\v'); break;
        case 'f': out.push_back('\f'); break;
        case 'r': out.push_back('\r'); break;
        case 'e': out.push_back('\x1b'); break;
        case ' ': out.push_back(' '); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'N': appendUtf8(out, 0x85); break;
        case '_': appendUtf8(out, 0xA0); break;
        case 'L': appendUtf8(out, 0x2028); break;
        case 'P': appendUtf8(out, 0x2029); break;
        case 'x': case 'u': case 'U': {
          const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          if (q + digits > last) throw GiveUp{};
          uint32_t cp = 0;
          for (size_t i = 0; i < digits; ++i) {
            const int h = hexValue(t_[q + i]);
            if (h < 0) throw GiveUp{};
            cp = cp * 16 + uint32_t(h);
          }
          if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) throw GiveUp{};
          appendUtf8(out, cp);
          q += digits;
          break;
        }
        default: throw GiveUp{};
      }
      run = q;
    }
    out.append(t_.data() + run, last - run);
    return out;
  }

  // A flow collection that opens at `p` and closes on this line; where it ends.
  size_t flowNode(size_t p) {
    checkDepth();
    const bool map = t_[p] == '{';
    const char close = map ? '}' : ']';
    const std::string_view anchor = takeAnchor();
    map ? b_.openMap(anchor, nowhere) : b_.openList(anchor, nowhere);
    size_t q = p + 1;
    while (at(q) == ' ') ++q;
    if (at(q) == close) {
      map ? b_.closeMap() : b_.closeList();
      return q + 1;
    }
    for (;;) {
      if (map) {
        q = flowScalar(q, true);
        while (at(q) == ' ') ++q;
        if (at(q) != ':') throw GiveUp{};
        ++q;
        while (at(q) == ' ') ++q;
        if (at(q) == ',' || at(q) == close) b_.plain({}, takeAnchor());
        else q = flowEntry(q);
      } else {
        q = flowEntry(q);
        while (at(q) == ' ') ++q;
        if (at(q) == ':') throw GiveUp{};  // a pair inside a list
      }
      while (at(q) == ' ') ++q;
      if (at(q) == close) break;
      if (at(q) != ',') throw GiveUp{};
      ++q;
      while (at(q) == ' ') ++q;
      if (at(q) == close || at(q) == ',') throw GiveUp{};  // an empty entry
    }
    map ? b_.closeMap() : b_.closeList();
    return q + 1;
  }
  size_t flowEntry(size_t q) {
    if (at(q) == '&') {
      anchorAt(q);
      if (at(q) == ',' || at(q) == ']' || at(q) == '}' || at(q) == '\n') throw GiveUp{};
    }
    if (at(q) == '*') {
      aliasAt(q);
      const char n = at(q);
      if (n != ' ' && n != ',' && n != ']' && n != '}') throw GiveUp{};
      return q;
    }
    if (at(q) == '[' || at(q) == '{') return flowNode(q);
    return flowScalar(q, false);
  }
  // A quoted or plain scalar inside a flow collection; where it ends.
  size_t flowScalar(size_t q, bool key) {
    const char c = at(q);
    if (c == '"' || c == '\'') {
      const size_t end = quotedEnd(q);
      b_.text(quoted(q, end), takeAnchor());
      return end;
    }
    if (!plainStart(q, true)) throw GiveUp{};
    const size_t stop = plainScan(q, true);
    if (at(stop) == ' ' && at(stop + 1) == '#') throw GiveUp{};  // a comment inside the collection
    if (!key && at(stop) == ':') throw GiveUp{};
    b_.plain(std::string_view(t_.data() + q, trimEnd(q, stop) - q), takeAnchor());
    return stop;
  }

  // A literal block scalar ("|", "|-" or "|+") whose header is at `p`, inside a collection at
  // column `parent`. Its lines follow; reading goes on after them.
  void literal(int parent, size_t p) {
    size_t q = p + 1;
    char chomp = 0;
    if (at(q) == '-' || at(q) == '+') chomp = t_[q++];
    if (q < lineEnd_ && t_[q] != ' ') throw GiveUp{};  // an indentation digit, or more
    if (!restIsBlankAfterSpace(q)) throw GiveUp{};
    if (lineEnd_ >= t_.size()) throw GiveUp{};
    // The lines of the scalar: empty ones, then those at the first text line's indentation.
    size_t line = lineEnd_ + 1;
    int leadingSpaces = 0;
    int indent = -1;
    std::string& out = scratch_;
    out.clear();
    size_t pendingBreaks = 0;  // line breaks not yet written
    bool any = false;
    while (line < t_.size()) {
      const char* nl = static_cast<const char*>(std::memchr(t_.data() + line, '\n', t_.size() - line));
      if (!nl) throw GiveUp{};  // a last line without a line feed
      const size_t end = size_t(nl - t_.data());
      size_t s = line;
      while (s < end && t_[s] == ' ') ++s;
      const int spaces = int(s - line);
      if (s == end) {  // an empty line
        if (indent < 0) leadingSpaces = std::max(leadingSpaces, spaces);
        else if (spaces > indent) {
          // Spaces beyond the indentation are text.
          out.append(pendingBreaks, '\n');
          pendingBreaks = 0;
          if (any) out.push_back('\n');
          out.append(t_.data() + line + indent, size_t(spaces - indent));
          any = true;
          line = end + 1;
          continue;
        }
        ++pendingBreaks;
        line = end + 1;
        continue;
      }
      if (indent < 0) {
        if (spaces <= parent || spaces < 1) break;
        if (leadingSpaces > spaces) throw GiveUp{};
        indent = spaces;
      }
      if (spaces < indent) break;
      if (any) out.push_back('\n');
      out.append(pendingBreaks, '\n');
      pendingBreaks = 0;
      out.append(t_.data() + line + indent, end - line - size_t(indent));
      any = true;
      line = end + 1;
    }
    if (!any) throw GiveUp{};
    // The scalar's own line break, then the empty lines after it as the chomping says.
    if (chomp != '-') out.push_back('\n');
    if (chomp == '+') out.append(pendingBreaks, '\n');  // kept: the empty lines after it
    b_.text(out, takeAnchor());
    // Reading goes on at the first line that is not the scalar's.
    haveLine_ = false;
    nextLine_ = line;
  }
};

// A character beyond ASCII that libyaml prints (YAML 1.1: U+00A0..U+D7FF, U+E000..U+FFFD but
// U+FEFF, U+10000..U+10FFFF) and reads as no line break.
bool printableFrom(const unsigned char* p, const unsigned char* end, const unsigned char** next) {
  const unsigned char c = *p;
  uint32_t cp;
  int n;
  if (c < 0x80) return false;
  if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, n = 1;
  else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, n = 2;
  else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, n = 3;
  else return false;
  if (end - p <= n) return false;
  for (int i = 1; i <= n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
  // U+0085, U+2028 and U+2029 are line breaks to libyaml: left to it.
  const bool ok = (cp >= 0xA0 && cp <= 0xD7FF && cp != 0x2028 && cp != 0x2029) ||
                  (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF) || cp >= 0x10000;
  *next = p + n + 1;
  return ok;
}

}  // namespace

bool plainLinesOnly(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    // Eight ASCII bytes at a time while no byte is a control character other than the line
    // feed, or beyond ASCII. With every high bit clear, no byte carries into the next.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      if (w & highs) break;
      const uint64_t control = ~(w + ones * 0x60) & highs;  // a byte < 0x20
      const uint64_t lineFeed = ~((w ^ (ones * '\n')) + ones * 0x7F) & highs;
      const uint64_t del = ~((w ^ (ones * 0x7F)) + ones * 0x7F) & highs;
      if ((control & ~lineFeed) | del) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++p;
      continue;
    }
    const unsigned char* next = nullptr;
    if (!printableFrom(p, end, &next)) return false;
    p = next;
  }
  return true;
}

bool readBlockYaml(std::string_view utf8, Builder& b) {
  try {
    Reader(utf8, b).document();
    return true;
  } catch (const GiveUp&) {
    return false;
  } catch (const YamlSyntaxError&) {
    return false;  // libyaml reads the text again and words the error itself
  }
}

}  // namespace ks::yaml_detail
