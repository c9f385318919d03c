#pragma once
// The editor's whole-text queries over a rope, by the app's own rules: fold ranges (a header
// leaving a bracket open folds to the line closing it; a header ending with ":" to the last
// deeper-indented non-blank line; the nearer end wins), indent guides, matching brackets and
// completion words. Lines are 0-based; every bracket counts (no strings or comments).
#include "native/hostlink/rope.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostlink {

struct FoldRange {
  int32_t startLine;
  int32_t endLine;  // the block's last line
  bool operator==(const FoldRange&) const = default;
};
struct Guide {
  int32_t startLine;  // the header line
  int32_t endLine;    // the first line after the block
  int32_t indentLevel, leadingSpaces;
  bool operator==(const Guide&) const = default;
};

// Lines read above and below the asked lines for the guides that reach into them (as far up as
// the app's own fold guides look); a block running past them is reported as ending beyond.
inline constexpr uint64_t kGuideReach = 500;

// Every fold range, by start line. A tab moves to the next multiple of the tab size (1 column
// with a tab size of 0).
std::vector<FoldRange> computeFolds(const Rope& rope, uint64_t tabSize);
// The offset of the bracket matching the one at `index`, counting brackets of its kind only;
// none when that is no bracket or it has no partner.
std::optional<uint64_t> matchingBracket(const Rope& rope, uint64_t index);
// The guide blocks that touch lines [first, last], by header line: a header's fold range, else
// the lines below it indented deeper; the level is the header's columns over the tab size.
std::vector<Guide> computeGuides(const Rope& rope, uint64_t first, uint64_t last, uint64_t tabSize);
// Runs of word characters that start with a non-digit, two units or longer, each once, in order
// of first appearance.
std::vector<std::u16string> extractWords(const Rope& rope);

// The app's word characters (13 ranges of the Basic Multilingual Plane).
bool isWordChar(char16_t unit);
// White space as the editor has it: QChar::isSpace's set and the byte-order mark.
bool isTrimmedSpace(char16_t unit);

}  // namespace hostlink
