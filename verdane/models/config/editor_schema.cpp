#include "verdane/models/config/editor_schema.h"

#include <vector>

namespace ks {

namespace schema_tree {
// Rows of the generated tree; ranges index kFields and kValues, texts index kTexts.
struct NodeData {
  int kind, scalar, item, fields, fieldCount, variants, variantCount, values, valueCount;
};
struct FieldData {
  int key, node;
};
struct VariantData {
  int type, fields, fieldCount;
};
}  // namespace schema_tree

}  // namespace ks

#include "schema_tree_data.inc"

namespace ks {

YamlFields YamlSchema::fieldsFor(const std::optional<QString>& type) const {
  if (variants.isEmpty()) return fields;
  YamlFields out = fields;
  auto add = [&out](const YamlFields& extra) {
    for (const auto& [k, v] : extra) out.insert(k, v);
  };
  if (const YamlFields* one = type ? variants.find(*type) : nullptr) {
    add(*one);
  } else {
    for (const auto& [t, extra] : variants) add(extra);
  }
  return out;
}

QString YamlSchema::hint() const {
  switch (kind) {
    case YamlKind::map: return QStringLiteral("{…}");
    case YamlKind::list: return QStringLiteral("[…]");
    case YamlKind::scalar: break;
  }
  if (values.size() <= 3) return values.join(QStringLiteral(" | "));
  return values.mid(0, 3).join(QStringLiteral(" | ")) + QStringLiteral(" | …");
}

namespace {

// The generated rows as shared nodes, made once; nodes are filled before they are handed out.
struct Trees {
  std::vector<std::shared_ptr<YamlSchema>> nodes;

  Trees() {
    using namespace schema_tree;
    auto text = [](int i) { return QString::fromUtf8(kTexts[i]); };
    const int n = int(std::size(kNodes));
    nodes.reserve(n);
    for (int i = 0; i < n; ++i) nodes.push_back(std::make_shared<YamlSchema>());
    auto fieldRange = [&](int first, int count) {
      YamlFields out;
      for (int f = first; f < first + count; ++f) out.insert(text(kFields[f].key), nodes[kFields[f].node]);
      return out;
    };
    for (int i = 0; i < n; ++i) {
      const NodeData& d = kNodes[i];
      YamlSchema& s = *nodes[i];
      s.kind = YamlKind(d.kind);
      s.scalar = YamlScalar(d.scalar);
      if (d.item >= 0) s.item = nodes[d.item];
      s.fields = fieldRange(d.fields, d.fieldCount);
      for (int v = d.variants; v < d.variants + d.variantCount; ++v)
        s.variants.insert(text(kVariants[v].type), fieldRange(kVariants[v].fields, kVariants[v].fieldCount));
      for (int x = d.values; x < d.values + d.valueCount; ++x) s.values << text(kValues[x]);
    }
  }
};

const Trees& trees() {
  static const Trees t;
  return t;
}

}  // namespace

const YamlSchema& editorSchemaRoot(EditorSchema schema) {
  // The table lists the roots in the enumeration's order.
  return *trees().nodes[schema_tree::kRoots[int(schema)]];
}

std::optional<QString> editorSchemaRootKey(EditorSchema schema) {
  switch (schema) {
    case EditorSchema::dns: return QStringLiteral("dns");
    case EditorSchema::ntp: return QStringLiteral("ntp");
    case EditorSchema::sniffer: return QStringLiteral("sniffer");
    case EditorSchema::proxyGroup: return QStringLiteral("proxy-groups");
    default: return std::nullopt;
  }
}

}  // namespace ks
