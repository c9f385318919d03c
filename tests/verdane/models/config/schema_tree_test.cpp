// The compiled schema table: the shapes the notation gives (variants, shared groups, key runs,
// value lists, free keys), fieldsFor over variants, and the hints beside key suggestions.
#include "verdane/models/config/editor_schema.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

namespace {

const YamlSchema* step(const YamlSchema* node, const QString& s) {
  if (!node) return nullptr;
  if (s == QLatin1String("[]")) return node->item.get();
  if (const YamlSchemaRef* f = node->fields.find(s)) return f->get();
  return nullptr;
}

// A path of keys; "[]" is a list item or a free key's value, "x:key" the key of variant x.
const YamlSchema& at(EditorSchema schema, const QString& path) {
  const YamlSchema* node = &editorSchemaRoot(schema);
  for (const QString& s : path.split('/')) {
    const int colon = s.indexOf(':');
    if (colon > 0 && node) {
      const YamlFields* v = node->variants.find(s.left(colon));
      const YamlSchemaRef* f = v ? v->find(s.mid(colon + 1)) : nullptr;
      node = f ? f->get() : nullptr;
    } else {
      node = step(node, s);
    }
    if (!node) throw std::runtime_error(("no node at " + path).toStdString());
  }
  return *node;
}

QStringList keys(const YamlFields& fields) {
  QStringList out;
  for (const auto& [k, v] : fields) out << k;
  return out;
}

YamlSchemaRef scalarOf(QStringList values) {
  auto s = std::make_shared<YamlSchema>();
  s->values = std::move(values);
  return s;
}

}  // namespace

TEST(SchemaTree, ShapesOfTheNotation) {
  struct Case {
    const char* path;
    YamlKind kind;
    YamlScalar scalar;
    QStringList firstValues;  // the first values, when any
  };
  const Case cases[] = {
      {"listeners/[]/shadowsocks:cipher", YamlKind::scalar, YamlScalar::plain, {"aes-128-gcm", "aes-192-gcm"}},
      {"listeners/[]/vmess:users/[]/alterId", YamlKind::scalar, YamlScalar::plain, {}},
      {"listeners/[]/shadowsocks:kcp-tun/smuxver", YamlKind::scalar, YamlScalar::plain, {"1", "2"}},
      {"listeners/[]/mixed:certificate", YamlKind::scalar, YamlScalar::plain, {}},  // a key run
      {"listeners/[]/tunnel:network/[]", YamlKind::scalar, YamlScalar::plain, {"tcp", "udp"}},
      {"proxies/[]/vmess:ws-opts/headers/[]", YamlKind::scalar, YamlScalar::plain, {}},
      {"proxies/[]/vmess:dialer-proxy", YamlKind::scalar, YamlScalar::outbound, {}},
      {"proxies/[]/vmess:alpn/[]", YamlKind::scalar, YamlScalar::plain, {"h2", "http/1.1", "h3"}},
      {"proxies/[]/ss:plugin-opts/headers", YamlKind::map, YamlScalar::plain, {}},
      {"proxies/[]/openvpn:data-ciphers/[]", YamlKind::scalar, YamlScalar::plain, {"AES-128-GCM"}},
      {"proxies/[]/vmess:tlsmirror-opts/embedded-traffic-generator/steps/[]/next-step/[]/weight", YamlKind::scalar,
       YamlScalar::plain, {}},
      {"proxies/[]/ss:ip-version", YamlKind::scalar, YamlScalar::plain, {"dual", "ipv4", "ipv6"}},
      {"proxy-groups/[]/proxies/[]", YamlKind::scalar, YamlScalar::policy, {}},
      {"proxy-groups/[]/url", YamlKind::scalar, YamlScalar::plain, {"https://www.gstatic.com/generate_204"}},
      {"proxy-providers/[]/health-check/url", YamlKind::scalar, YamlScalar::plain,
       {"https://www.gstatic.com/generate_204"}},
      {"proxy-providers/[]/override/proxy-name/[]/pattern", YamlKind::scalar, YamlScalar::plain, {}},
      {"proxy-providers/[]/header/[]", YamlKind::list, YamlScalar::plain, {}},
      {"rule-providers/[]/payload/[]", YamlKind::scalar, YamlScalar::rulePayload, {}},
      {"sub-rules/[]/[]", YamlKind::scalar, YamlScalar::rule, {}},
      {"dns/nameserver-policy/[]/[]", YamlKind::scalar, YamlScalar::plain, {"https://dns.alidns.com/dns-query"}},
      {"sniffer/sniff/QUIC/ports", YamlKind::list, YamlScalar::plain, {}},
      {"ntp/server", YamlKind::scalar, YamlScalar::plain, {"time.apple.com", "pool.ntp.org"}},
      {"ntp/dialer-proxy", YamlKind::scalar, YamlScalar::outbound, {}},
      {"tls/custom-certifactes", YamlKind::list, YamlScalar::plain, {}},
  };
  for (const auto& c : cases) {
    const YamlSchema& node = at(EditorSchema::config, QString::fromLatin1(c.path));
    EXPECT_EQ(node.kind, c.kind) << c.path;
    EXPECT_EQ(node.scalar, c.scalar) << c.path;
    EXPECT_EQ(node.values.mid(0, c.firstValues.size()), c.firstValues) << c.path;
  }
}

TEST(SchemaTree, VariantsAndSharedGroups) {
  const YamlSchema& config = editorSchemaRoot(EditorSchema::config);
  const YamlSchema& proxy = at(EditorSchema::config, "proxies/[]");
  EXPECT_EQ(keys(proxy.fields), (QStringList{"name", "type"}));
  EXPECT_EQ(proxy.variants.size(), 28);
  EXPECT_TRUE(proxy.variants.find("dns")->isEmpty());
  EXPECT_EQ(keys(*proxy.variants.find("rematch")), (QStringList{"target-rematch-name", "target-sub-rule"}));
  // A key run expands in place, in its order.
  EXPECT_EQ(keys(*proxy.variants.find("ss")).mid(0, 10),
            (QStringList{"server", "port", "udp", "tfo", "mptcp", "ip-version", "interface-name", "routing-mark",
                         "dialer-proxy", "cipher"}));
  // One node for a shared group wherever it is used.
  EXPECT_EQ(&proxy, &at(EditorSchema::config, "proxy-providers/[]/payload/[]"));
  EXPECT_EQ(&proxy, &at(EditorSchema::provider, "proxies/[]"));
  EXPECT_EQ(&at(EditorSchema::config, "proxies/[]/vmess:ws-opts"), &at(EditorSchema::config, "proxies/[]/trojan:ws-opts"));
  const YamlSchema& listener = at(EditorSchema::config, "listeners/[]");
  EXPECT_EQ(listener.variants.size(), 20);
  EXPECT_TRUE(listener.variants.find("redir")->isEmpty());
  EXPECT_EQ(&at(EditorSchema::config, "listeners/[]/vless:shadow-tls"), &at(EditorSchema::config, "listeners/[]/snell:shadow-tls"));
  EXPECT_EQ(config.fields.size(), 60);
  EXPECT_EQ(keys(config.fields).last(), "sub-rules");
  EXPECT_EQ(&editorSchemaRoot(EditorSchema::rules), config.fields.find("rules")->get());
  EXPECT_EQ(at(EditorSchema::proxyGroup, "proxies/[]").scalar, YamlScalar::policy);
  EXPECT_EQ(keys(at(EditorSchema::provider, "payload").fields), QStringList());
  EXPECT_EQ(at(EditorSchema::provider, "payload/[]").scalar, YamlScalar::rulePayload);
}

TEST(SchemaTree, FieldsForVariants) {
  YamlSchema node;
  node.kind = YamlKind::map;
  node.fields.insert("name", scalarOf({}));
  node.fields.insert("type", scalarOf({"a", "b"}));
  const YamlSchemaRef first = scalarOf({"1"});
  const YamlSchemaRef later = scalarOf({"2"});
  YamlFields a, b;
  a.insert("port", first);
  a.insert("only-a", scalarOf({}));
  b.insert("only-b", scalarOf({}));
  b.insert("port", later);
  node.variants.insert("a", a);
  node.variants.insert("b", b);
  struct Case {
    std::optional<QString> type;
    QStringList keys;
  };
  const Case cases[] = {
      {QString("a"), {"name", "type", "port", "only-a"}},
      {QString("b"), {"name", "type", "only-b", "port"}},
      {std::nullopt, {"name", "type", "port", "only-a", "only-b"}},
      {QString("unknown"), {"name", "type", "port", "only-a", "only-b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(node.fieldsFor(c.type)), c.keys) << c.type.value_or("none").toStdString();
  // Repeated across variants: first place, later node.
  EXPECT_EQ(*node.fieldsFor(std::nullopt).find("port"), later);
  EXPECT_EQ(*node.fieldsFor(QString("a")).find("port"), first);
  // Without variants the fields themselves.
  const YamlSchema& dns = editorSchemaRoot(EditorSchema::dns);
  EXPECT_EQ(keys(dns.fieldsFor(QString("x"))), keys(dns.fields));
}

TEST(SchemaTree, Hints) {
  YamlSchema map, list;
  map.kind = YamlKind::map;
  list.kind = YamlKind::list;
  struct Case {
    const YamlSchema* node;
    QString hint;
  };
  YamlSchema none, two, three, five;
  two.values = {"true", "false"};
  three.values = {"a", "b", "c"};
  five.values = {"a", "b", "c", "d", "e"};
  const Case cases[] = {
      {&map, "{…}"}, {&list, "[…]"}, {&none, ""}, {&two, "true | false"}, {&three, "a | b | c"},
      {&five, "a | b | c | …"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.node->hint(), c.hint);
  EXPECT_EQ(at(EditorSchema::config, "mode").hint(), "rule | global | direct");
  EXPECT_EQ(at(EditorSchema::config, "log-level").hint(), "info | warning | error | …");
}

// The generator stops the build on a faulty table, naming the line.
TEST(SchemaTree, GeneratorRefusesFaultyTables) {
  const std::pair<const char*, const char*> cases[] = {
      {"Mappings:\n- Root mapping: `a` = *nowhere*\n", "line 2: unknown value list"},
      {"Mappings:\n- Root mapping: `a` (map, below)\n", "not described below"},
      {"Mappings:\n- Root mapping: `a` (map, below)\n  - `b`: `x`\n", "line 3: 'b' is not marked"},
      {"Mappings:\n- Root mapping: `a` (*g*)\n", "shared group *g* is not described"},
      {"Mappings:\n- Root mapping: `a` [ (name) ]\n", "line 2: unknown form"},
      {"Mappings:\n- Root mapping: the *run*\n", "line 2: unknown key run"},
      {"Mappings:\n- Root mapping: `a`\n", "no root for the schema config"},
  };
  QTemporaryDir dir;
  for (const auto& [table, message] : cases) {
    QFile f(dir.filePath("t.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(table);
    f.close();
    QProcess p;
    p.start("python3", {KS_SCHEMA_TREE_GEN, f.fileName(), dir.filePath("out.inc")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0) << table;
    EXPECT_TRUE(p.readAllStandardError().contains(message)) << table;
  }
}
