/*
 * Checks the schema trees behind the config editor, which say what keys and values can be offered
 * at each place of a document. Most tests start at a root from editorSchemaRoot and walk down with
 * at(), then look at the kind of node, its suggested values and its scalar type. The last test
 * compares the smaller documents with the full config: some are the very same nodes as its
 * sections, while the proxy group differs from the list item in the config.
 */
#include "verdane/models/config/editor_schema.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

// The node at a path of mapping keys; "[]" steps into list items.
const YamlSchema& at(const YamlSchema& root, const QStringList& path) {
  // The result refers into the tree under root and owns nothing, so it is valid only as long as
  // that tree.
  const YamlSchema* node = &root;
  for (const auto& step : path) {
    if (step == QLatin1String("[]")) {
      node = node->item.get();
    } else {
      // find() gives a null pointer for an unknown key, and item is null on a node without list
      // items; both end in the throw below.
      const YamlSchemaRef* next = node->fields.find(step);
      node = next ? next->get() : nullptr;
    }
    // A wrong path raises an error that names it, where following the pointer would crash the
    // whole run.
    if (!node) throw std::runtime_error(("no node at " + path.join('/')).toStdString());
  }
  return *node;
}

// Keeps the order of the fields, which is what the order checks below compare.
QStringList keys(const YamlFields& fields) {
  QStringList out;
  for (const auto& [k, v] : fields) out << k;
  return out;
}

}  // namespace

TEST(EditorSchema, ConfigRootOffersTheCoreKeysInOrder) {
  // This is only the start of the root keys. Keys after these may change freely, apart from
  // proxy-groups, which must be somewhere in the list.
  const QStringList expected{
      "mixed-port", "port", "socks-port", "redir-port", "tproxy-port", "ss-config", "vmess-config", "inbound-tfo",
      "inbound-mptcp", "allow-lan", "bind-address", "lan-allowed-ips", "lan-disallowed-ips", "authentication",
      "skip-auth-prefixes", "mode", "log-level", "ipv6", "unified-delay", "tcp-concurrent", "find-process-mode",
      "global-ua", "keep-alive-interval", "keep-alive-idle", "disable-keep-alive", "interface-name", "routing-mark",
      "etag-support", "external-controller", "external-controller-routing-mark", "external-controller-cors", "secret",
      "external-ui", "external-ui-name", "external-ui-url", "external-doh-server", "profile", "geodata-mode",
      "geodata-loader", "geosite-matcher", "geo-auto-update", "geo-update-interval", "geox-url", "hosts", "tls",
      "experimental", "dns", "tun", "sniffer", "ntp", "listeners"};
  const YamlSchema& root = editorSchemaRoot(EditorSchema::config);
  EXPECT_EQ(root.kind, YamlKind::map);
  EXPECT_EQ(keys(root.fields).mid(0, expected.size()), expected);
  EXPECT_TRUE(keys(root.fields).contains("proxy-groups"));
}

TEST(EditorSchema, SuggestionsAndScalarKinds) {
  const YamlSchema& root = editorSchemaRoot(EditorSchema::config);
  struct Case {
    QStringList path;
    QStringList values;
    YamlScalar scalar;
  };
  // Plain scalars carry a fixed list of suggestions. Outbounds, sub-rules, rules and rule
  // providers have an empty one and are told apart by their scalar type alone.
  const Case cases[] = {
      {{"allow-lan"}, {"true", "false"}, YamlScalar::plain},
      {{"mode"}, {"rule", "global", "direct"}, YamlScalar::plain},
      {{"log-level"}, {"info", "warning", "error", "debug", "silent"}, YamlScalar::plain},
      {{"find-process-mode"}, {"strict", "always", "off"}, YamlScalar::plain},
      {{"bind-address"}, {"*"}, YamlScalar::plain},
      {{"external-controller"}, {"127.0.0.1:9090"}, YamlScalar::plain},
      {{"geosite-matcher"}, {"succinct", "mph"}, YamlScalar::plain},
      {{"dns", "listen"}, {"0.0.0.0:1053"}, YamlScalar::plain},
      {{"dns", "enhanced-mode"}, {"fake-ip", "redir-host", "normal"}, YamlScalar::plain},
      {{"dns", "fallback-filter", "geoip-code"}, {"CN"}, YamlScalar::plain},
      {{"tun", "stack"}, {"mixed", "system", "gvisor", "mips"}, YamlScalar::plain},
      {{"tun", "congestion-controller"}, {"cubic", "reno", "bbr", "bbr3"}, YamlScalar::plain},
      {{"tun", "dns-hijack", "[]"}, {"any:53", "tcp://any:53"}, YamlScalar::plain},
      {{"tls", "client-auth-type"}, {"request", "require-any", "verify-if-given", "require-and-verify"}, YamlScalar::plain},
      {{"listeners", "[]", "proxy"}, {}, YamlScalar::outbound},
      {{"listeners", "[]", "rule"}, {}, YamlScalar::subRule},
      {{"rules", "[]"}, {}, YamlScalar::rule},
      {{"tun", "route-address-set", "[]"}, {}, YamlScalar::ruleProvider},
  };
  for (const auto& c : cases) {
    const YamlSchema& node = at(root, c.path);
    EXPECT_EQ(node.kind, YamlKind::scalar) << c.path.join('/').toStdString();
    EXPECT_EQ(node.values, c.values) << c.path.join('/').toStdString();
    EXPECT_EQ(node.scalar, c.scalar) << c.path.join('/').toStdString();
  }
  const QStringList servers = at(root, {"dns", "nameserver", "[]"}).values;
  EXPECT_EQ(servers.size(), 13);
  // The last two of the 13 suggestions are checked by value, the 11 before them only by count.
  EXPECT_EQ(servers.mid(11), (QStringList{"system", "dhcp://en0"}));
  EXPECT_TRUE(at(root, {"listeners", "[]", "type"}).values.contains("trusttunnel"));
  EXPECT_EQ(at(root, {"hosts"}).item->kind, YamlKind::scalar);  // free keys
}

TEST(EditorSchema, DocumentRootsShareTheConfigSections) {
  const YamlSchema& config = editorSchemaRoot(EditorSchema::config);
  for (auto [schema, key] : {std::pair{EditorSchema::dns, "dns"}, {EditorSchema::ntp, "ntp"}, {EditorSchema::sniffer, "sniffer"}}) {
    // Comparing addresses proves that the document and the config section share one node, so a key
    // added to it shows up in both.
    EXPECT_EQ(&editorSchemaRoot(schema), config.fields.find(key)->get());
    EXPECT_EQ(editorSchemaRootKey(schema), QString::fromLatin1(key));
  }
  EXPECT_EQ(editorSchemaRootKey(EditorSchema::proxyGroup), "proxy-groups");
  // The whole config has no parent key, so there is no value here.
  EXPECT_FALSE(editorSchemaRootKey(EditorSchema::config));

  const YamlSchema& group = editorSchemaRoot(EditorSchema::proxyGroup);
  // include-all is offered for a group inside the config but not when a single group is edited as
  // its own document.
  EXPECT_FALSE(group.fields.contains("include-all"));
  EXPECT_TRUE(at(config, {"proxy-groups", "[]"}).fields.contains("include-all"));
  // The type of the group decides which extra keys join the fixed ones: default-selected comes
  // with select and not with url-test.
  EXPECT_TRUE(group.fieldsFor(QStringLiteral("select")).contains("default-selected"));
  EXPECT_FALSE(group.fieldsFor(QStringLiteral("url-test")).contains("default-selected"));
  // Without a type every variant's keys follow the fixed ones.
  EXPECT_EQ(keys(group.fieldsFor(std::nullopt)).mid(group.fields.size()),
            (QStringList{"default-selected", "tolerance", "strategy", "hash-key"}));

  const YamlSchema& share = editorSchemaRoot(EditorSchema::shareLinks);
  // Share links are free text: a single scalar with nothing to suggest.
  EXPECT_EQ(share.kind, YamlKind::scalar);
  EXPECT_TRUE(share.values.isEmpty());
  EXPECT_EQ(editorSchemaRoot(EditorSchema::rules).item->scalar, YamlScalar::rule);
  EXPECT_EQ(keys(editorSchemaRoot(EditorSchema::provider).fields), (QStringList{"proxies", "payload"}));
  // Pins the order of the enumerators, with map before list.
  EXPECT_LT(int(YamlKind::map), int(YamlKind::list));
}
