#pragma once
// The editor's text rope: UTF-16 code units in chunks of at most kChunkUnits, each chunk shared
// between snapshots until one of them changes it. Lines end after each "\n"; a text of n line
// breaks has n + 1 lines. Positions past the end are clamped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostlink {

class Rope {
 public:
  static constexpr size_t kChunkUnits = 2048;
  Rope() = default;
  explicit Rope(std::u16string_view text);

  uint64_t lenChars() const { return length_; }
  uint64_t lenLines() const { return lineBreaks_ + 1; }
  uint64_t charToLine(uint64_t index) const;
  uint64_t lineToChar(uint64_t line) const;
  // The line with its line break.
  std::u16string line(uint64_t line) const { return slice(lineToChar(line), lineToChar(line + 1)); }
  std::u16string slice(uint64_t start, uint64_t end) const;
  std::u16string text() const { return slice(0, length_); }
  void insert(uint64_t index, std::u16string_view text);
  void remove(uint64_t start, uint64_t end);
  char16_t at(uint64_t index) const;

  // Reference counts of the handle.
  void ref() { refs_.fetch_add(1); }
  void unref() {
    if (refs_.fetch_sub(1) == 1) delete this;
  }
  Rope* snapshot() const;

 private:
  struct Chunk {
    std::u16string text;
    uint64_t lineBreaks = 0;
  };
  using ChunkPtr = std::shared_ptr<const Chunk>;
  static ChunkPtr makeChunk(std::u16string text);
  // The chunk holding `index` and the offset in it; index == length gives the end.
  std::pair<size_t, size_t> locate(uint64_t index) const;
  void rebuildTotals();
  void append(std::u16string_view text);

  std::vector<ChunkPtr> chunks_;
  // Per chunk: the index of its first character and the line breaks before it.
  std::vector<uint64_t> startChar_, breaksBefore_;
  uint64_t length_ = 0;
  uint64_t lineBreaks_ = 0;
  std::atomic<int> refs_{1};
};

// A chunked upload of UTF-8 bytes: the bytes gathered until finish.
struct RopeUpload {
  uint64_t total = 0;
  std::string bytes;
  std::atomic<int> refs{1};
  void ref() { refs.fetch_add(1); }
  void unref() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

struct FoldRange {
  int32_t startLine;
  int32_t endLine;
};
struct Guide {
  int32_t startLine, endLine, indentLevel, leadingSpaces;
};

// Ranges of lines that fold under a header: a line followed by lines indented deeper (blank
// lines inside belong to the range).
std::vector<FoldRange> computeFolds(const Rope& rope, uint64_t indentWidth);
// The index of the bracket that matches the one at `index`; none when that is no bracket or it
// has no partner.
std::optional<uint64_t> matchingBracket(const Rope& rope, uint64_t index);
// Guide blocks of each indent level that touch lines [first, last].
std::vector<Guide> computeGuides(const Rope& rope, uint64_t first, uint64_t last, uint64_t indentWidth);
// Words of two or more letters, digits or "_", each once, in order of first appearance.
std::vector<std::u16string> extractWords(const Rope& rope);

// UTF-8 <-> UTF-16; from8 fails (none) on malformed UTF-8.
std::optional<std::u16string> from8(std::string_view bytes);
std::string to8(std::u16string_view units);

}  // namespace hostlink
