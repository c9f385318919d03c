#include "native/hostlink/rope.h"
#include <algorithm>
#include <unordered_set>

namespace hostlink {

Rope::ChunkPtr Rope::makeChunk(std::u16string text) {
  auto c = std::make_shared<Chunk>();
  c->lineBreaks = uint64_t(std::count(text.begin(), text.end(), u'\n'));
  c->text = std::move(text);
  return c;
}

Rope::Rope(std::u16string_view text) { append(text); }

void Rope::append(std::u16string_view text) {
  for (size_t at = 0; at < text.size(); at += kChunkUnits) {
    chunks_.push_back(makeChunk(std::u16string(text.substr(at, kChunkUnits))));
  }
  rebuildTotals();
}

void Rope::rebuildTotals() {
  length_ = 0;
  lineBreaks_ = 0;
  startChar_.resize(chunks_.size());
  breaksBefore_.resize(chunks_.size());
  for (size_t i = 0; i < chunks_.size(); ++i) {
    startChar_[i] = length_;
    breaksBefore_[i] = lineBreaks_;
    length_ += chunks_[i]->text.size();
    lineBreaks_ += chunks_[i]->lineBreaks;
  }
}

std::pair<size_t, size_t> Rope::locate(uint64_t index) const {
  if (index >= length_) return {chunks_.size(), 0};
  // The last chunk that starts at or before the index.
  size_t i = size_t(std::upper_bound(startChar_.begin(), startChar_.end(), index) - startChar_.begin()) - 1;
  return {i, size_t(index - startChar_[i])};
}

char16_t Rope::at(uint64_t index) const {
  auto [c, o] = locate(index);
  return c < chunks_.size() ? chunks_[c]->text[o] : u'\0';
}

uint64_t Rope::charToLine(uint64_t index) const {
  auto [c, o] = locate(index);
  if (c == chunks_.size()) return lineBreaks_;
  const auto& text = chunks_[c]->text;
  return breaksBefore_[c] + uint64_t(std::count(text.begin(), text.begin() + ptrdiff_t(o), u'\n'));
}

uint64_t Rope::lineToChar(uint64_t line) const {
  if (line == 0) return 0;
  if (line > lineBreaks_) return length_;
  // The first chunk whose breaks reach the line's break.
  size_t c = 0;
  {
    size_t lo = 0, hi = chunks_.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (breaksBefore_[mid] + chunks_[mid]->lineBreaks < line) lo = mid + 1;
      else hi = mid;
    }
    c = lo;
  }
  uint64_t breaks = breaksBefore_[c];
  const auto& text = chunks_[c]->text;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n' && ++breaks == line) return startChar_[c] + i + 1;
  return length_;
}

std::u16string Rope::slice(uint64_t start, uint64_t end) const {
  start = std::min(start, length_);
  end = std::clamp(end, start, length_);
  std::u16string out;
  out.reserve(size_t(end - start));
  uint64_t seen = 0;
  for (const auto& c : chunks_) {
    uint64_t n = c->text.size();
    if (seen + n > start && seen < end) {
      uint64_t from = start > seen ? start - seen : 0;
      uint64_t to = std::min<uint64_t>(n, end - seen);
      out.append(c->text, size_t(from), size_t(to - from));
    }
    seen += n;
    if (seen >= end) break;
  }
  return out;
}

void Rope::insert(uint64_t index, std::u16string_view text) {
  if (text.empty()) return;
  auto [c, o] = locate(index);
  if (c == chunks_.size()) {
    // At the end: top up the last chunk, then add new ones.
    if (!chunks_.empty() && chunks_.back()->text.size() + text.size() <= kChunkUnits) {
      chunks_.back() = makeChunk(chunks_.back()->text + std::u16string(text));
      rebuildTotals();
      return;
    }
    append(text);
    return;
  }
  std::u16string merged = chunks_[c]->text.substr(0, o);
  merged.append(text);
  merged.append(chunks_[c]->text, o);
  std::vector<ChunkPtr> pieces;
  for (size_t at = 0; at < merged.size(); at += kChunkUnits) pieces.push_back(makeChunk(merged.substr(at, kChunkUnits)));
  chunks_.erase(chunks_.begin() + ptrdiff_t(c));
  chunks_.insert(chunks_.begin() + ptrdiff_t(c), pieces.begin(), pieces.end());
  rebuildTotals();
}

void Rope::remove(uint64_t start, uint64_t end) {
  start = std::min(start, length_);
  end = std::clamp(end, start, length_);
  if (start == end) return;
  // Only the chunks that the range touches are rebuilt.
  auto [c0, o0] = locate(start);
  auto [c1, o1] = locate(end);
  std::u16string rest = chunks_[c0]->text.substr(0, o0);
  size_t last = c1;
  if (c1 < chunks_.size()) rest.append(chunks_[c1]->text, o1);
  else last = chunks_.size() - 1;
  chunks_.erase(chunks_.begin() + ptrdiff_t(c0), chunks_.begin() + ptrdiff_t(last) + 1);
  if (!rest.empty()) chunks_.insert(chunks_.begin() + ptrdiff_t(c0), makeChunk(std::move(rest)));
  rebuildTotals();
}

Rope* Rope::snapshot() const {
  auto* copy = new Rope();
  copy->chunks_ = chunks_;  // chunks are immutable and shared
  copy->rebuildTotals();
  return copy;
}

namespace {
struct LineInfo {
  bool blank;
  uint64_t indent;  // columns; a tab counts as indentWidth
};

std::vector<LineInfo> lineInfos(const Rope& rope, uint64_t indentWidth) {
  std::vector<LineInfo> out;
  std::u16string text = rope.text();
  LineInfo cur{true, 0};
  bool leading = true;
  for (char16_t ch : text) {
    if (ch == u'\n') {
      out.push_back(cur);
      cur = {true, 0};
      leading = true;
      continue;
    }
    if (leading && (ch == u' ' || ch == u'\t')) {
      cur.indent += ch == u'\t' ? std::max<uint64_t>(indentWidth, 1) : 1;
      continue;
    }
    if (ch != u'\r') {
      leading = false;
      cur.blank = false;
    }
  }
  out.push_back(cur);
  return out;
}
}  // namespace

std::vector<FoldRange> computeFolds(const Rope& rope, uint64_t indentWidth) {
  auto lines = lineInfos(rope, indentWidth);
  std::vector<FoldRange> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].blank) continue;
    size_t last = i;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].blank) continue;
      if (lines[j].indent <= lines[i].indent) break;
      last = j;
    }
    if (last > i) out.push_back({int32_t(i), int32_t(last)});
  }
  return out;
}

std::optional<uint64_t> matchingBracket(const Rope& rope, uint64_t index) {
  if (index >= rope.lenChars()) return std::nullopt;
  static const std::u16string open = u"([{", close = u")]}";
  char16_t ch = rope.at(index);
  std::u16string text = rope.text();
  if (auto k = open.find(ch); k != std::u16string::npos) {
    int depth = 0;
    for (uint64_t i = index; i < text.size(); ++i) {
      if (text[i] == ch) ++depth;
      else if (text[i] == close[k] && --depth == 0) return i;
    }
  } else if (auto k2 = close.find(ch); k2 != std::u16string::npos) {
    int depth = 0;
    for (uint64_t i = index + 1; i-- > 0;) {
      if (text[i] == ch) ++depth;
      else if (text[i] == open[k2] && --depth == 0) return i;
    }
  }
  return std::nullopt;
}

std::vector<Guide> computeGuides(const Rope& rope, uint64_t first, uint64_t last, uint64_t indentWidth) {
  if (indentWidth == 0) return {};
  auto lines = lineInfos(rope, indentWidth);
  // A blank line takes the deeper indent of its neighbours, so that a guide runs through it.
  std::vector<uint64_t> level(lines.size(), 0);
  for (size_t i = 0; i < lines.size(); ++i) level[i] = lines[i].blank ? 0 : lines[i].indent / indentWidth;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].blank) continue;
    uint64_t before = 0, after = 0;
    for (size_t j = i; j-- > 0;)
      if (!lines[j].blank) { before = level[j]; break; }
    for (size_t j = i + 1; j < lines.size(); ++j)
      if (!lines[j].blank) { after = level[j]; break; }
    level[i] = std::min(before, after);
  }
  std::vector<Guide> out;
  uint64_t maxLevel = 0;
  for (auto l : level) maxLevel = std::max(maxLevel, l);
  for (uint64_t k = 1; k <= maxLevel; ++k) {
    size_t i = 0;
    while (i < lines.size()) {
      if (level[i] < k) { ++i; continue; }
      size_t start = i;
      while (i < lines.size() && level[i] >= k) ++i;
      if (start <= last && i > first)
        out.push_back({int32_t(start), int32_t(i), int32_t(k), int32_t((k - 1) * indentWidth)});
    }
  }
  return out;
}

std::vector<std::u16string> extractWords(const Rope& rope) {
  std::u16string text = rope.text();
  std::vector<std::u16string> out;
  std::unordered_set<std::u16string> seen;
  auto isWord = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
  };
  size_t i = 0;
  while (i < text.size()) {
    if (!isWord(text[i])) { ++i; continue; }
    size_t start = i;
    while (i < text.size() && isWord(text[i])) ++i;
    std::u16string w = text.substr(start, i - start);
    if (w.size() >= 2 && seen.insert(w).second) out.push_back(std::move(w));
  }
  return out;
}

std::optional<std::u16string> from8(std::string_view b) {
  std::u16string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    uint8_t c = uint8_t(b[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else return std::nullopt;
    if (i + n > b.size()) return std::nullopt;
    for (size_t k = 1; k < n; ++k) {
      uint8_t cc = uint8_t(b[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minOf[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

std::string to8(std::u16string_view u) {
  std::string out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    uint32_t cp = u[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) out.push_back(char(cp));
    else if (cp < 0x800) { out.push_back(char(0xC0 | (cp >> 6))); out.push_back(char(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) {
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
  return out;
}

}  // namespace hostlink
