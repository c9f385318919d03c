#pragma once
// What a grammar makes of one line: runs of highlight.js 11 scopes, and the state the next line
// starts in. Grammars are stateless singletons, safe to use from any thread.
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scrivane::highlight {

// The highlight.js 11 scopes our grammars emit; `scopeName` gives each one's name.
enum class Scope : uint8_t {
  none,
  attr,
  built_in,
  bullet,
  char_escape,
  comment,
  doctag,
  function,
  keyword,
  literal,
  meta,
  name,
  number,
  params,
  property,
  punctuation,
  regexp,
  section,
  string,
  subst,
  symbol,
  tag,
  template_variable,
  title,
  title_class,
  title_class_inherited,
  title_function,
  type,
  variable,
  variable_constant,
  variable_language,
  count
};

// The scope's highlight.js name: "attr", "title.function", "template-variable", ...
QString scopeName(Scope s);

// Nested scopes of a run, outermost first (a doctag inside a comment: comment, doctag).
struct ScopePath {
  static constexpr int kMaxDepth = 16;
  std::array<Scope, kMaxDepth> scopes{};
  uint8_t depth = 0;

  bool empty() const { return depth == 0; }
  Scope innermost() const { return depth ? scopes[depth - 1] : Scope::none; }
  void push(Scope s) {
    if (depth < kMaxDepth) scopes[depth] = s;
    ++depth;
  }
  void pop() { --depth; }
  // The names joined by ">", outermost first ("comment>doctag"); empty when unscoped.
  QString toString() const;
  bool operator==(const ScopePath& o) const;
};

// Code units [start, end) of one line under one scope path; unscoped text has no run.
struct TokenRun {
  int start = 0;
  int end = 0;
  ScopePath path;
  bool operator==(const TokenRun&) const = default;
};

// Where a line starts: the grammar's open constructs (a block comment, a quoted string, a block
// scalar, a tag). Opaque bytes, compared as a whole; empty is the start of a document.
using LineState = std::string;

struct LineTokens {
  std::vector<TokenRun> runs;
  LineState exit;  // the state of the next line
};

// One language's tokeniser.
class Grammar {
 public:
  virtual ~Grammar() = default;
  // The language's name: "yaml", "javascript", "json", "ini" or "xml".
  virtual QString name() const = 0;
  // Tokenises one line (without its line break) that starts in `entry`.
  virtual LineTokens tokenize(QStringView line, const LineState& entry) const = 0;
};

// The grammar named "yaml", "javascript", "json", "ini" or "xml"; none for any other name
// (plain text).
const Grammar* grammarNamed(const QString& name);

// Tokenises `lines` from the start of a document, each line from the previous line's state.
std::vector<std::vector<TokenRun>> tokenizeLines(const Grammar& grammar, const std::vector<QString>& lines);

}  // namespace scrivane::highlight
