#pragma once
// Completion for configuration YAML: keys the caret's mapping accepts and has not used yet,
// scalar values, the parts of rule lines, and names the document defines (proxies, groups,
// providers, sub-rule sets); the document's words where the schema knows nothing. One source
// per editor; it keeps the caret-path reader and the document's names per document version.
#include "scrivane/controller/records.h"
#include "verdane/features/editor/yaml_lines.h"
#include "verdane/models/config/editor_schema.h"
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ks::features {

namespace detail {

// The names a document defines, read from its text, and where its top-level keys are.
struct DocumentNames {
  struct Section {
    int line = 0;
    bool names = false;  // one of the five name sections
    int kind = 0;        // which of them (0: none), so that one section can be read again alone
  };
  OrderedMap<QString, QString> groups;   // proxy-group name to its type (empty when none)
  OrderedMap<QString, QString> proxies;  // proxy name to its type
  QStringList proxyProviders;
  QStringList ruleProviders;
  QStringList subRules;
  std::vector<Section> sections;
};

// One pass over all lines.
DocumentNames readDocumentNames(int count, const YamlDocumentLines::LineAt& lineAt);

}  // namespace detail

// The configuration editor's completion source over one schema root. The root must outlive it.
class ClashCompletionSource {
 public:
  explicit ClashCompletionSource(const YamlSchema& root) : root_(root) {}

  // Suggestions at the request's caret, or none (a comment, nothing to offer).
  std::optional<scrivane::ScrivaneCompletion> complete(const scrivane::ScrivaneCompletionRequest& request);

  // How often the names were read from the whole document, or from the one name section an edit
  // fell in (carried forward otherwise), and how often the caret's path was walked (kept across
  // edits that leave its lines alone otherwise).
  int namesReads() const { return namesReads_; }
  int sectionReads() const { return sectionReads_; }
  int scopeWalks() const { return scopeWalks_; }

 private:
  struct ScopeQuery {
    int line, contentColumn, indent;
    bool isItem;
    bool operator==(const ScopeQuery&) const = default;
  };
  const YamlDocumentLines& linesFor(const scrivane::ScrivaneCompletionRequest& request);
  std::optional<YamlMappingScope> scopeFor(const scrivane::ScrivaneCompletionRequest& request, ScopeQuery query);
  const detail::DocumentNames& namesFor(const scrivane::ScrivaneCompletionRequest& request);
  bool namesFollowEdit(const scrivane::ScrivaneCompletionRequest& request);

  const YamlSchema& root_;
  std::shared_ptr<const scrivane::DocumentLines> lines_;
  std::optional<YamlDocumentLines> yamlLines_;
  int linesVersion_ = -1;
  detail::DocumentNames names_;
  int namesVersion_ = -1;
  int namesReads_ = 0;
  int sectionReads_ = 0;
  // The last caret path: a long list above the caret is walked once, not on every keystroke.
  std::optional<YamlMappingScope> scope_;
  ScopeQuery scopeQuery_{};
  int scopeVersion_ = -1;
  int scopeWalks_ = 0;
};

// The source the editor view calls for YAML documents of `schema`.
scrivane::ScrivaneCompletionSource configCompletionSource(EditorSchema schema);

}  // namespace ks::features
