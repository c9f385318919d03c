#pragma once
// Reading half-typed YAML without a parser: one line into indentation, list marker, key and
// value, and the path of keys and list items from the root to the mapping that holds a caret,
// found by walking the lines around it. Nothing here owns document text.
#include "platform/base/value.h"
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace scrivane {
class DocumentLines;
}

namespace ks::features {

// The text with its comment cut off (only outside quotes) and one pair of enclosing quotes
// removed; doubled quotes inside stay.
QString unquoteYaml(const QString& text);

// One line of YAML text.
struct YamlLine {
  int indent = 0;      // leading U+0020 characters
  bool isItem = false; // "-" then spaces or the end of the line
  int keyIndent = 0;   // where the content starts: indent plus the marker with its spaces
  QString text;        // content after indentation and marker
  std::optional<QString> key;    // the key of a mapping entry, unquoted
  std::optional<QString> value;  // the text after the key's colon, unquoted; set with key

  // None for a blank line and for a comment line.
  static std::optional<YamlLine> parse(const QString& line);
};

// One step from the document root towards a mapping: into the value of a key, or into an item.
struct YamlStep {
  std::optional<QString> key;  // none: a list item
  static YamlStep item() { return {}; }
  static YamlStep keyed(QString k) { return {std::move(k)}; }
  bool isItem() const { return !key; }
  bool operator==(const YamlStep&) const = default;
};

// The mapping that holds a caret: its path, root first, and the entries found beside the caret
// line (first occurrence wins; a key without value maps to the empty text).
struct YamlMappingScope {
  std::vector<YamlStep> steps;
  OrderedMap<QString, QString> siblings;
  // The lines the answer depends on (the caret line's own text is never read): while they stay
  // as they were, the answer holds, wherever they moved.
  int firstRead = 0, lastRead = -1;
};

// A thin view over a document's lines, read lazily; holds no copy of the text. The reader must
// outlive it.
class YamlDocumentLines {
 public:
  using LineAt = std::function<const QString&(int)>;
  YamlDocumentLines(int count, LineAt lineAt) : count_(count), lineAt_(std::move(lineAt)) {}
  explicit YamlDocumentLines(const scrivane::DocumentLines& lines);

  int size() const { return count_; }

  // The scope of a caret on `line`: the caret line's leading spaces (`indent`), its content
  // column (`indent` plus its list marker) and whether it carries a marker. None when the path
  // cannot be told (a parent line with a value, a list without owner).
  std::optional<YamlMappingScope> mappingScope(int line, int contentColumn, int indent, bool isItem) const;

 private:
  struct Next {
    int line;
    int limit;
  };
  const QString& read(int i) const;
  int leadingSpaces(int i) const;
  std::optional<YamlLine> parseAt(int i) const;
  std::optional<Next> listOwner(int from, int itemIndent, std::vector<YamlStep>& steps) const;

  int count_;
  LineAt lineAt_;
  mutable int readFrom_ = 0, readTo_ = -1;  // what the running mappingScope has read
};

}  // namespace ks::features
