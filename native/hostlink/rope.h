#pragma once
// The editor's text rope: a persistent B-tree of text leaves (rope_node.h). Offsets count
// characters (Unicode scalar values: a surrogate pair is one); lines are separated by LF and a
// line's text never holds its break. Builds turn CR LF into LF (a lone CR stays), and the text
// stays well-formed UTF-16: a lone surrogate becomes U+FFFD. Positions past the end are clamped. Each Rope is one handle owning one root, used by one thread at a time; edits
// replace the root by a new one that shares all but one path with the old, so a snapshot costs
// one count and stays unchanged, and may be read on another thread meanwhile.
#include "native/hostlink/rope_node.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostlink {

class Rope {
 public:
  // Offsets are 32-bit on the app's side.
  static constexpr uint64_t kMaxChars = 2147483647;

  Rope() = default;
  explicit Rope(std::u16string_view text);
  explicit Rope(rope::NodeRef root) : root_(std::move(root)) {}

  uint64_t lenChars() const { return root_ ? root_->counts.chars : 0; }
  uint64_t lenUnits() const { return root_ ? root_->counts.units : 0; }
  uint64_t lenLines() const { return (root_ ? root_->counts.lfs : 0) + 1; }
  // The line holding the offset: the line feeds before it.
  uint64_t charToLine(uint64_t index) const;
  // Where the line starts; the length for a line past the last.
  uint64_t lineToChar(uint64_t line) const;
  // Where the line's text ends (before its line feed).
  uint64_t lineEnd(uint64_t line) const;
  std::u16string line(uint64_t line) const { return slice(lineToChar(line), lineEnd(line)); }
  // Lines [first, end), cut to the line count.
  std::vector<std::u16string> lines(uint64_t first, uint64_t end) const;
  std::u16string slice(uint64_t start, uint64_t end) const;
  std::u16string text() const { return slice(0, lenChars()); }
  // The character at the offset (a pair as one code point); none at or past the end.
  std::optional<char32_t> at(uint64_t index) const;
  void insert(uint64_t index, std::u16string_view text) { replace(index, index, text); }
  void remove(uint64_t start, uint64_t end) { replace(start, end, {}); }
  void replace(uint64_t start, uint64_t end, std::u16string_view text);
  // This text with [spliceStart, spliceStart + spliceLength) replaced by `splice` equals the
  // other's; subtrees both ropes share at the same place are not read.
  bool sameText(const Rope& other, uint64_t spliceStart, uint64_t spliceLength, std::u16string_view splice) const;

  // Calls f(span) with the units of [start, end) leaf by leaf, spans of uint8_t (Latin-1) or
  // char16_t; f answers false to stop.
  template <class F>
  void visit(uint64_t start, uint64_t end, F&& f) const;
  // The same backwards from `end` to the start: the spans come last leaf first.
  template <class F>
  void visitBackward(uint64_t end, F&& f) const;

  const rope::NodeRef& root() const { return root_; }
  // A new handle on the same root.
  Rope* snapshot() const { return new Rope(root_); }

  // Counts of the handle.
  void ref() { refs_.fetch_add(1); }
  void unref() {
    if (refs_.fetch_sub(1) == 1) delete this;
  }

 private:
  rope::NodeRef root_;
  std::atomic<int> refs_{1};
};

// Builds a rope from UTF-8 or UTF-16 text given in pieces of any size (a UTF-8 sequence or a CR
// LF pair may straddle two pieces), leaf by leaf, without holding the whole text twice.
class RopeBuilder {
 public:
  enum class Status { ok, notUtf8, tooLong };
  explicit RopeBuilder(uint64_t maxChars = Rope::kMaxChars) : maxChars_(maxChars) {}
  Status addUtf8(std::string_view bytes);
  void addUnits(std::u16string_view units);
  // The rope of everything added; notUtf8 when the bytes ended inside a character.
  Status finish(rope::NodeRef& root);
  uint64_t chars() const { return chars_; }

 private:
  void put(char16_t u);
  void emit(char16_t u);
  void flushLeaf(size_t units);

  std::u16string pending_;  // units of the next leaves
  bool pendingWide_ = false;
  std::vector<rope::NodeRef> leaves_;
  uint64_t maxChars_;
  uint64_t chars_ = 0;
  bool heldCr_ = false;
  char16_t heldHigh_ = 0;
  // A UTF-8 sequence cut at the end of a piece.
  uint32_t seq_ = 0;
  int seqNeed_ = 0, seqLen_ = 0;
  bool failed_ = false;
};

// A chunked upload of UTF-8 bytes, decoded as they come.
struct RopeUpload {
  uint64_t total = 0;
  uint64_t received = 0;
  RopeBuilder builder;
  RopeBuilder::Status status = RopeBuilder::Status::ok;
  std::mutex mu;
  std::atomic<int> refs{1};
  void ref() { refs.fetch_add(1); }
  void unref() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

// UTF-8 <-> UTF-16; from8 fails (none) on malformed UTF-8.
std::optional<std::u16string> from8(std::string_view bytes);
std::string to8(std::u16string_view units);

}  // namespace hostlink

#include "native/hostlink/rope_visit.h"
