#include "native/hostlink/rope.h"
#include <algorithm>

namespace hostlink {

using rope::asBranch;
using rope::asLeaf;
using rope::Branch;
using rope::Leaf;
using rope::Node;
using rope::NodeRef;
using Nodes = std::vector<NodeRef>;

namespace rope {

size_t Leaf::unitOfChar(uint64_t c) const {
  if (counts.units == counts.chars) return size_t(c);
  size_t u = 0, n = wideUnits.size();
  for (uint64_t k = 0; k < c && u < n; ++k)
    u += isHighSurrogate(wideUnits[u]) && u + 1 < n && isLowSurrogate(wideUnits[u + 1]) ? 2 : 1;
  return u;
}

uint64_t Leaf::charOfUnit(size_t u) const {
  if (counts.units == counts.chars) return u;
  uint64_t c = 0;
  for (size_t i = 0; i < u; ++i)
    if (!(isLowSurrogate(wideUnits[i]) && i > 0 && isHighSurrogate(wideUnits[i - 1]))) ++c;
  return c;
}

void Leaf::appendUnits(size_t from, size_t to, std::u16string& out) const {
  if (wide) {
    out.append(wideUnits, from, to - from);
    return;
  }
  size_t at = out.size();
  out.resize(at + (to - from));
  std::copy(narrowSpan().begin() + ptrdiff_t(from), narrowSpan().begin() + ptrdiff_t(to), out.begin() + ptrdiff_t(at));
}

namespace {
// Per ASCII unit: 0 nothing counted, 1 a line feed, 2 + kind * 2 an opening, 3 + kind * 2 a closing.
struct UnitClasses {
  uint8_t of[128] = {};
  constexpr UnitClasses() {
    of[int('\n')] = 1;
    const char* brackets = "()[]{}";
    for (int i = 0; i < 6; ++i) of[int(brackets[i])] = uint8_t(2 + i);
  }
};
constexpr UnitClasses kClasses;
}  // namespace

void Leaf::summarise() {
  uint64_t pairs = 0, lfs = 0;
  int64_t run[3] = {0, 0, 0}, low[3] = {0, 0, 0};
  auto ascii = [&](uint8_t cls) {
    if (cls == 1) {
      ++lfs;
      return;
    }
    int kind = (cls - 2) / 2;
    run[kind] += cls % 2 == 0 ? 1 : -1;
    low[kind] = std::min(low[kind], run[kind]);
  };
  if (!wide) {
    for (char c : narrow) {
      uint8_t u = uint8_t(c);
      if (u < 0x80 && kClasses.of[u]) ascii(kClasses.of[u]);
    }
  } else {
    for (size_t i = 0, n = wideUnits.size(); i < n; ++i) {
      char16_t u = wideUnits[i];
      if (u < 0x80) {
        if (kClasses.of[u]) ascii(kClasses.of[u]);
      } else if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(wideUnits[i + 1])) {
        ++pairs;
      }
    }
  }
  counts = {size(), size() - pairs, lfs};
  for (int k = 0; k < 3; ++k) brackets[k] = {int32_t(run[k]), int32_t(low[k])};
}

NodeRef makeLeaf(std::u16string_view units) {
  auto* l = new Leaf();
  l->wide = std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xFF; });
  if (l->wide) {
    l->wideUnits.assign(units);
  } else {
    l->narrow.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) l->narrow[i] = char(uint8_t(units[i]));
  }
  l->summarise();
  return NodeRef(l);
}

std::vector<NodeRef> makeLeaves(std::u16string_view units) {
  std::vector<NodeRef> out;
  if (units.empty()) return out;
  bool wide = std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xFF; });
  size_t cap = wide ? kLeafBytes / 2 : kLeafBytes;
  size_t pieces = (units.size() + cap - 1) / cap;
  size_t target = (units.size() + pieces - 1) / pieces;
  out.reserve(pieces + 1);
  for (size_t at = 0; at < units.size();) {
    size_t take = std::min(target, units.size() - at);
    if (at + take < units.size() && take > 1 && isHighSurrogate(units[at + take - 1])) --take;
    out.push_back(makeLeaf(units.substr(at, take)));
    at += take;
  }
  return out;
}

NodeRef makeBranch(std::vector<NodeRef> kids) {
  auto* b = new Branch();
  for (const auto& k : kids) {
    b->counts += k->counts;
    for (int i = 0; i < 3; ++i) {
      auto& mine = b->brackets[i];
      mine.minPrefix = std::min(mine.minPrefix, mine.net + k->brackets[i].minPrefix);
      mine.net += k->brackets[i].net;
    }
  }
  b->height = kids.front()->height + 1;
  b->kids = std::move(kids);
  return NodeRef(b);
}

namespace {
// Branches over the nodes, evenly filled.
Nodes packLevel(Nodes nodes) {
  Nodes out;
  if (nodes.empty()) return out;
  size_t groups = (nodes.size() + kMaxChildren - 1) / kMaxChildren;
  out.reserve(groups);
  size_t at = 0;
  for (size_t g = 0; g < groups; ++g) {
    size_t take = (nodes.size() - at) / (groups - g);
    out.push_back(makeBranch(Nodes(std::make_move_iterator(nodes.begin() + ptrdiff_t(at)),
                                   std::make_move_iterator(nodes.begin() + ptrdiff_t(at + take)))));
    at += take;
  }
  return out;
}
}  // namespace

NodeRef packTree(std::vector<NodeRef> nodes) {
  while (nodes.size() > 1) nodes = packLevel(std::move(nodes));
  if (nodes.empty()) return {};
  NodeRef root = std::move(nodes.front());
  while (!root->isLeaf() && asBranch(*root).kids.size() == 1) root = asBranch(*root).kids.front();
  return root;
}

}  // namespace rope

namespace {

bool underfull(const Node& n) {
  if (n.isLeaf()) return (asLeaf(n).wide ? 2 : 1) * n.counts.units < rope::kMinLeafBytes;
  return asBranch(n).kids.size() < rope::kMinChildren;
}

// Nodes of the branch's height over these kids: one branch, several, or none.
Nodes packKids(Nodes kids) {
  if (kids.empty()) return {};
  if (kids.size() <= rope::kMaxChildren) return {rope::makeBranch(std::move(kids))};
  return rope::packLevel(std::move(kids));
}

void fixSeam(Nodes& nodes, size_t lo, size_t hi);

// Two neighbours of one height as one node, or as several evenly filled ones.
Nodes merge(const NodeRef& a, const NodeRef& b) {
  if (a->isLeaf()) {
    std::u16string units;
    units.reserve(size_t(a->counts.units + b->counts.units));
    asLeaf(*a).appendUnits(0, asLeaf(*a).size(), units);
    asLeaf(*b).appendUnits(0, asLeaf(*b).size(), units);
    return rope::makeLeaves(units);
  }
  Nodes kids = asBranch(*a).kids;
  size_t seam = kids.size();
  kids.insert(kids.end(), asBranch(*b).kids.begin(), asBranch(*b).kids.end());
  fixSeam(kids, seam, seam);
  return packKids(std::move(kids));
}

// Merges the underfull nodes of [lo, hi] (and their neighbours) into fuller ones.
void fixSeam(Nodes& nodes, size_t lo, size_t hi) {
  size_t k = lo > 0 ? lo - 1 : 0;
  while (nodes.size() > 1 && k < nodes.size() && k <= hi + 1) {
    if (!underfull(*nodes[k])) {
      ++k;
      continue;
    }
    size_t left = k + 1 < nodes.size() ? k : k - 1;
    Nodes merged = merge(nodes[left], nodes[left + 1]);
    nodes.erase(nodes.begin() + ptrdiff_t(left), nodes.begin() + ptrdiff_t(left + 2));
    nodes.insert(nodes.begin() + ptrdiff_t(left), merged.begin(), merged.end());
    hi = (hi + merged.size() >= 2) ? hi + merged.size() - 2 : 0;
    k = merged.size() == 1 ? left : left + merged.size();
  }
}

// The node with characters [s, e) replaced by the text, as nodes of its height.
Nodes edit(const NodeRef& node, uint64_t s, uint64_t e, std::u16string_view text) {
  if (node->isLeaf()) {
    const Leaf& l = asLeaf(*node);
    size_t us = l.unitOfChar(s), ue = l.unitOfChar(e);
    if (us == 0 && ue == l.size() && text.empty()) return {};
    size_t size = l.size() - (ue - us) + text.size();
    bool narrowText = std::all_of(text.begin(), text.end(), [](char16_t u) { return u <= 0xFF; });
    if (!l.wide && narrowText && size <= rope::kLeafBytes) {
      // A keystroke in a Latin-1 leaf: one copy of its bytes.
      auto* out = new Leaf();
      out->narrow.reserve(size);
      out->narrow.append(l.narrow, 0, us);
      for (char16_t u : text) out->narrow.push_back(char(uint8_t(u)));
      out->narrow.append(l.narrow, ue);
      out->summarise();
      return {NodeRef(out)};
    }
    std::u16string units;
    units.reserve(l.size() - (ue - us) + text.size());
    l.appendUnits(0, us, units);
    units.append(text);
    l.appendUnits(ue, l.size(), units);
    return rope::makeLeaves(units);
  }
  const auto& kids = asBranch(*node).kids;
  size_t i = 0;
  uint64_t ai = 0;
  // An insertion goes to the end of the left kid, a removal starts in the kid of its first character.
  while (i + 1 < kids.size() && (s == e ? s > ai + kids[i]->counts.chars : s >= ai + kids[i]->counts.chars))
    ai += kids[i++]->counts.chars;
  size_t j = i;
  uint64_t aj = ai;
  while (j + 1 < kids.size() && e > aj + kids[j]->counts.chars) aj += kids[j++]->counts.chars;
  Nodes out(kids.begin(), kids.begin() + ptrdiff_t(i));
  size_t seamLo = out.size();
  auto append = [&](Nodes more) { out.insert(out.end(), more.begin(), more.end()); };
  if (i == j) {
    append(edit(kids[i], s - ai, e - ai, text));
  } else {
    append(edit(kids[i], s - ai, kids[i]->counts.chars, text));
    append(edit(kids[j], 0, e - aj, {}));
  }
  size_t seamHi = out.size();
  out.insert(out.end(), kids.begin() + ptrdiff_t(j) + 1, kids.end());
  fixSeam(out, seamLo, seamHi);
  return packKids(std::move(out));
}

// Replaces lone surrogates by U+FFFD; `buf` holds the copy when one is needed.
std::u16string_view wellFormed(std::u16string_view text, std::u16string& buf) {
  auto lone = [&](size_t i) {
    char16_t u = text[i];
    if (rope::isHighSurrogate(u)) return !(i + 1 < text.size() && rope::isLowSurrogate(text[i + 1]));
    if (rope::isLowSurrogate(u)) return !(i > 0 && rope::isHighSurrogate(text[i - 1]));
    return false;
  };
  size_t i = 0;
  while (i < text.size() && !lone(i)) ++i;
  if (i == text.size()) return text;
  buf.assign(text);
  for (; i < text.size(); ++i)
    if (lone(i)) buf[i] = u'\uFFFD';
  return buf;
}

}  // namespace

void Rope::replace(uint64_t start, uint64_t end, std::u16string_view text) {
  uint64_t n = lenChars();
  start = std::min(start, n);
  end = std::clamp(end, start, n);
  if (start == end && text.empty()) return;
  std::u16string buf;
  text = wellFormed(text, buf);
  root_ = rope::packTree(root_ ? edit(root_, start, end, text) : rope::makeLeaves(text));
}

uint64_t Rope::charToLine(uint64_t index) const {
  if (!root_) return 0;
  index = std::min(index, lenChars());
  uint64_t lfs = 0;
  const Node* n = root_.get();
  while (!n->isLeaf()) {
    const auto& kids = asBranch(*n).kids;
    size_t k = 0;
    while (k + 1 < kids.size() && index >= kids[k]->counts.chars) {
      index -= kids[k]->counts.chars;
      lfs += kids[k]->counts.lfs;
      ++k;
    }
    n = kids[k].get();
  }
  const Leaf& l = asLeaf(*n);
  size_t upTo = l.unitOfChar(index);
  return lfs + l.visit(0, upTo, [](auto units) { return uint64_t(std::count(units.begin(), units.end(), u'\n')); });
}

uint64_t Rope::lineToChar(uint64_t line) const {
  if (line == 0 || !root_) return 0;
  if (line > root_->counts.lfs) return lenChars();
  uint64_t chars = 0, target = line;  // the line feed that ends the line before
  const Node* n = root_.get();
  while (!n->isLeaf()) {
    const auto& kids = asBranch(*n).kids;
    size_t k = 0;
    while (target > kids[k]->counts.lfs) {
      target -= kids[k]->counts.lfs;
      chars += kids[k]->counts.chars;
      ++k;
    }
    n = kids[k].get();
  }
  const Leaf& l = asLeaf(*n);
  size_t at = l.visit(0, l.size(), [&](auto units) {
    size_t i = 0;
    for (uint64_t seen = 0; i < units.size(); ++i)
      if (units[i] == u'\n' && ++seen == target) break;
    return i + 1;
  });
  return chars + l.charOfUnit(at);
}

uint64_t Rope::lineEnd(uint64_t line) const {
  if (line + 1 >= lenLines()) return lenChars();
  return lineToChar(line + 1) - 1;
}

std::vector<std::u16string> Rope::lines(uint64_t first, uint64_t end) const {
  end = std::min(end, lenLines());
  std::vector<std::u16string> out;
  if (first >= end) return out;
  out.reserve(size_t(end - first));
  std::u16string text = slice(lineToChar(first), lineEnd(end - 1));
  size_t at = 0;
  for (uint64_t l = first; l < end; ++l) {
    size_t nl = std::min(text.find(u'\n', at), text.size());
    out.emplace_back(text, at, nl - at);
    at = nl + 1;
  }
  return out;
}

std::u16string Rope::slice(uint64_t start, uint64_t end) const {
  std::u16string out;
  if (end > start) out.reserve(size_t(std::min(end, lenChars()) - std::min(start, lenChars())));
  visit(start, end, [&](auto units) {
    size_t at = out.size();
    out.resize(at + units.size());
    std::copy(units.begin(), units.end(), out.begin() + ptrdiff_t(at));
    return true;
  });
  return out;
}

std::optional<char32_t> Rope::at(uint64_t index) const {
  if (index >= lenChars()) return std::nullopt;
  std::u16string units = slice(index, index + 1);
  if (units.size() == 2) return char32_t(0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00));
  return char32_t(units[0]);
}

namespace {

// Whether `p` is a node of `root`'s tree that begins at offset `at`.
bool holdsNodeAt(const NodeRef& root, const Node* p, uint64_t at) {
  const Node* n = root.get();
  while (n && n->height >= p->height) {
    if (n == p) return at == 0;
    if (n->isLeaf()) return false;
    const Node* next = nullptr;
    for (const auto& k : asBranch(*n).kids) {
      if (at < k->counts.chars) {
        next = k.get();
        break;
      }
      at -= k->counts.chars;
    }
    n = next;
  }
  return false;
}

// a's characters [lo, hi) within the node that starts at `base` equal b's from lo + delta on.
bool sameRange(const Node& n, uint64_t base, uint64_t lo, uint64_t hi, const Rope& b, int64_t delta) {
  uint64_t from = std::max(lo, base), to = std::min(hi, base + n.counts.chars);
  if (from >= to) return true;
  if (from == base && to == base + n.counts.chars && holdsNodeAt(b.root(), &n, uint64_t(int64_t(base) + delta)))
    return true;
  if (!n.isLeaf()) {
    uint64_t at = base;
    for (const auto& k : asBranch(n).kids) {
      if (!sameRange(*k, at, lo, hi, b, delta)) return false;
      at += k->counts.chars;
      if (at >= hi) break;
    }
    return true;
  }
  const Leaf& l = asLeaf(n);
  size_t u = l.unitOfChar(from - base), uEnd = l.unitOfChar(to - base);
  bool same = true;
  b.visit(uint64_t(int64_t(from) + delta), uint64_t(int64_t(to) + delta), [&](auto units) {
    for (auto unit : units) {
      if (u >= uEnd || l.unit(u) != char16_t(unit)) return same = false;
      ++u;
    }
    return true;
  });
  return same && u == uEnd;
}

}  // namespace

bool Rope::sameText(const Rope& other, uint64_t spliceStart, uint64_t spliceLength, std::u16string_view splice) const {
  uint64_t n = lenChars();
  uint64_t s = std::min(spliceStart, n);
  uint64_t len = std::min(spliceLength, n - s);
  uint64_t k = 0;
  for (size_t i = 0; i < splice.size(); ++i)
    if (!(rope::isLowSurrogate(splice[i]) && i > 0 && rope::isHighSurrogate(splice[i - 1]))) ++k;
  if (other.lenChars() != n - len + k) return false;
  if (root_ && !sameRange(*root_, 0, 0, s, other, 0)) return false;
  if (other.slice(s, s + k) != splice) return false;
  return !root_ || sameRange(*root_, 0, s + len, n, other, int64_t(k) - int64_t(len));
}

}  // namespace hostlink
