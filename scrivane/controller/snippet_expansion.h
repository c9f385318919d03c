#pragma once
// Expands a snippet template into text and tab-stop ranges (character offsets from its start).
#include <QString>
#include <utility>
#include <vector>

namespace scrivane {

struct SnippetExpansion {
  QString text;
  // Stops 1, 2, ... in ascending number, then stop 0 (or an empty range at the end).
  std::vector<std::pair<int, int>> stops;
};

// `indent` follows every LF of the body; a tab becomes `indentUnit`. Malformed placeholders are
// copied as text.
SnippetExpansion expandSnippet(const QString& body, const QString& indent, const QString& indentUnit);

}  // namespace scrivane
