#pragma once
// The YAML documents the configuration editor completes: a constant tree of schema nodes per
// kind of document, with the keys a mapping accepts, suggested scalar values and what a scalar
// names. The trees come from schema_tree.txt, compiled at build time; they are built once on
// first use and shared; nothing changes them.
#include "platform/base/enums.h"
#include "platform/base/value.h"
#include <QStringList>
#include <memory>
#include <optional>

namespace ks {

// Ordered: a kind after map is a list.
enum class YamlKind { scalar, map, list };
KS_ENUM(YamlKind, KS_E(scalar), KS_E(map), KS_E(list))

// Where the candidate values of a scalar come from.
enum class YamlScalar { plain, rule, rulePayload, policy, outbound, proxyProvider, ruleProvider, subRule };
KS_ENUM(YamlScalar, KS_E(plain), KS_E(rule), KS_E(rulePayload), KS_E(policy), KS_E(outbound), KS_E(proxyProvider),
        KS_E(ruleProvider), KS_E(subRule))

struct YamlSchema;
using YamlSchemaRef = std::shared_ptr<const YamlSchema>;
using YamlFields = OrderedMap<QString, YamlSchemaRef>;

// One node: its kind, the keys of a mapping in offer order, further keys by the value of the
// mapping's "type" key, the node of list items (or of the values of free keys), the suggested
// scalar values, and the scalar kind.
struct YamlSchema {
  YamlKind kind = YamlKind::scalar;
  YamlFields fields;
  OrderedMap<QString, YamlFields> variants;
  YamlSchemaRef item;
  QStringList values;
  YamlScalar scalar = YamlScalar::plain;

  // The keys a mapping accepts when its "type" is `type`: the fixed keys, then the variant's;
  // with no type or an unknown one, every variant's in turn. A repeated key keeps its first
  // place and takes the later node.
  YamlFields fieldsFor(const std::optional<QString>& type) const;
  // "{…}" for a map, "[…]" for a list, a scalar's values joined by " | " (the first three and
  // " | …" when there are more).
  QString hint() const;
};

enum class EditorSchema { config, dns, ntp, sniffer, proxyGroup, rules, shareLinks, provider };
KS_ENUM(EditorSchema, KS_E(config), KS_E(dns), KS_E(ntp), KS_E(sniffer), KS_E(proxyGroup), KS_E(rules),
        KS_E(shareLinks), KS_E(provider))

// The root node of a document kind.
const YamlSchema& editorSchemaRoot(EditorSchema schema);
// The key a pasted text may open with for this kind ("dns" for dns), or none.
std::optional<QString> editorSchemaRootKey(EditorSchema schema);

}  // namespace ks
