/*
 * Names scopes, compares scope paths, finds a grammar by name and runs it over a whole document.
 * tokenizeLines hands each line the exit state of the line before, so lines have to be taken in
 * order from the first.
 */
#include "scrivane/highlight/tokens.h"
#include "scrivane/highlight/grammars.h"

namespace scrivane::highlight {

QString scopeName(Scope s) {
  static const char* const kNames[] = {
      "",          "attr",       "built_in",    "bullet",       "char.escape",       "comment",
      "doctag",    "function",   "keyword",     "literal",      "meta",              "name",
      "number",    "params",     "property",    "punctuation",  "regexp",            "section",
      "string",    "subst",      "symbol",      "tag",          "template-variable", "title",
      "title.class", "title.class.inherited", "title.function", "type", "variable", "variable.constant",
      "variable.language"};
  // This checks the number of names only; their order must follow Scope, since the enum value is
  // the index.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == size_t(Scope::count));
  return QString::fromLatin1(kNames[size_t(s)]);
}

QString ScopePath::toString() const {
  QString out;
  for (int i = 0; i < depth && i < kMaxDepth; ++i) {
    if (i) out += u'>';
    out += scopeName(scopes[i]);
  }
  return out;
}

bool ScopePath::operator==(const ScopePath& o) const {
  if (depth != o.depth) return false;
  // Slots from depth on may still hold popped scopes, so they are left out; past kMaxDepth only
  // the depths are compared.
  for (int i = 0; i < depth && i < kMaxDepth; ++i)
    if (scopes[i] != o.scopes[i]) return false;
  return true;
}

const Grammar* grammarNamed(const QString& name) {
  // The match is exact, case included, so "YAML" gives null.
  if (name == u"yaml") return &detail::yamlGrammar();
  if (name == u"javascript") return &detail::javascriptGrammar();
  if (name == u"json") return &detail::jsonGrammar();
  if (name == u"ini") return &detail::iniGrammar();
  if (name == u"xml") return &detail::xmlGrammar();
  return nullptr;
}

std::vector<std::vector<TokenRun>> tokenizeLines(const Grammar& grammar, const std::vector<QString>& lines) {
  std::vector<std::vector<TokenRun>> out;
  out.reserve(lines.size());
  LineState state;
  for (const QString& line : lines) {
    LineTokens t = grammar.tokenize(line, state);
    out.push_back(std::move(t.runs));
    state = std::move(t.exit);
  }
  return out;
}

}  // namespace scrivane::highlight
