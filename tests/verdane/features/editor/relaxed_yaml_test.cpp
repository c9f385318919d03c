// Rewrites of pasted fragments, checked as text and, through python3-yaml, as the structure a
// standard YAML reader sees; readRelaxed's choice of parse and its error.
#include "verdane/features/editor/relaxed_yaml.h"
#include "verdane/common/yaml/yaml.h"
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ks;
using namespace ks::features;

namespace {

// One pasted fragment with its expected rewrite. Both the rewrite test and the standard-reader
// test walk these rows, so a changed output must still fit its structure.
struct Case {
  const char* name;
  // Decides which keys are known and how they are spelled: under sniffer, tls becomes TLS, while a
  // key unknown to the schema, such as foo under dns, stays as typed.
  EditorSchema schema;
  const char* input;
  const char* output;
  const char* structure;  // JSON of what a YAML reader makes of the output
};

// Each expected output ends in a line break, even where the input has none. A header line naming
// the section itself, such as dns:, is dropped and its children become the root. Comma lists turn
// into items: ports: 443, 8443 gives two lines, which a YAML reader then takes as the numbers 443
// and 8443.
const Case kCases[] = {
    {"header line, full-width colon, tab, key case", EditorSchema::dns,
     "dns：\nEnable：true\n\tEnhanced-Mode: fake-ip\n", "enable: true\nenhanced-mode: fake-ip\n",
     R"({"enable": true, "enhanced-mode": "fake-ip"})"},
    {"one-line list, both commas", EditorSchema::dns, "nameserver: 223.5.5.5, 119.29.29.29，8.8.8.8",
     "nameserver:\n  - 223.5.5.5\n  - 119.29.29.29\n  - 8.8.8.8\n",
     R"({"nameserver": ["223.5.5.5", "119.29.29.29", "8.8.8.8"]})"},
    {"loose items, unsafe scalar quoted", EditorSchema::dns, "fake-ip-filter:\n-*.lan\n- +.local\n",
     "fake-ip-filter:\n  - '*.lan'\n  - +.local\n", R"({"fake-ip-filter": ["*.lan", "+.local"]})"},
    {"free key under a policy map", EditorSchema::dns, "nameserver-policy:\n  'www.baidu.com': 114.114.114.114\n",
     "nameserver-policy:\n  'www.baidu.com':\n    - 114.114.114.114\n",
     R"({"nameserver-policy": {"www.baidu.com": ["114.114.114.114"]}})"},
    {"unknown key kept", EditorSchema::dns, "foo: bar\nipv6: true", "foo: bar\nipv6: true\n",
     R"({"foo": "bar", "ipv6": true})"},
    {"comments", EditorSchema::dns,
     "# whole line\nlisten: 0.0.0.0:53 # trailing\ndefault-nameserver:\n  - 1.1.1.1 # dropped\n",
     "listen: 0.0.0.0:53 # trailing\ndefault-nameserver:\n  - 1.1.1.1\n",
     R"({"listen": "0.0.0.0:53", "default-nameserver": ["1.1.1.1"]})"},
    {"nested sections re-indented", EditorSchema::dns,
     "fallback-filter:\n     GeoIP: true\n     geoip-code：CN\nipv6: false",
     "fallback-filter:\n  geoip: true\n  geoip-code: CN\nipv6: false\n",
     R"({"fallback-filter": {"geoip": true, "geoip-code": "CN"}, "ipv6": false})"},
    {"full-width space indentation; a URL after a colon is no key", EditorSchema::dns,
     "listen:0.0.0.0:53\nnameserver:\n\u3000- https://dns.google/dns-query",
     "listen:0.0.0.0:53\nnameserver:\n  - https://dns.google/dns-query\n", nullptr},
    {"ideographic and no-break spaces around the colons", EditorSchema::dns,
     "dns\u3000：\nEnable\u3000：true\nipv6:\u00a0false\n", "enable: true\nipv6: false\n",
     R"({"enable": true, "ipv6": false})"},
    {"a mapping copied as a list item", EditorSchema::proxyGroup,
     "proxy-groups:\n  - name: Auto\n    type: url-test\n    proxies: a, b\n",
     "name: Auto\ntype: url-test\nproxies:\n  - a\n  - b\n",
     R"({"name": "Auto", "type": "url-test", "proxies": ["a", "b"]})"},
    {"flow node kept under a scalar list", EditorSchema::sniffer, "force-domain: [a, b]\nsniff:\n  tls:\n    ports: 443, 8443",
     "force-domain: [a, b]\nsniff:\n  TLS:\n    ports:\n      - 443\n      - 8443\n",
     R"({"force-domain": ["a", "b"], "sniff": {"TLS": {"ports": [443, 8443]}}})"},
    {"a known key goes to its mapping whatever its indentation", EditorSchema::ntp,
     "server: time.apple.com\n  port: 123", "server: time.apple.com\nport: 123\n",
     R"({"server": "time.apple.com", "port": 123})"},
    {"value lines under a free key keep their place", EditorSchema::config, "hosts:\n 'a.com':\n      - 1.1.1.1",
     "hosts:\n  'a.com':\n    - 1.1.1.1\n", R"({"hosts": {"a.com": ["1.1.1.1"]}})"},
};

// What python3-yaml reads from each text, as JSON, in one run.
nlohmann::json pythonYaml(const std::vector<std::string>& texts) {
  QProcess p;
  // The script takes a JSON array of texts on standard input and prints an array of results in the
  // same order, so result i belongs to text i.
  p.start("python3", {"-c", "import sys, json, yaml\n"
                            "print(json.dumps([yaml.safe_load(t) for t in json.load(sys.stdin)]))"});
  // Sending the texts as JSON keeps their line breaks, quotes and indentation intact.
  p.write(QByteArray::fromStdString(nlohmann::json(texts).dump()));
  // json.load reads up to the end of its input, so the script would go on waiting if this channel
  // stayed open.
  p.closeWriteChannel();
  p.waitForFinished(20000);
  // A failed run comes back as a JSON string instead of an array; the caller tells the two apart
  // with is_array and prints the Python error.
  if (p.exitCode() != 0) return "error: " + p.readAllStandardError().toStdString();
  return nlohmann::json::parse(p.readAllStandardOutput().toStdString());
}

}  // namespace

TEST(RelaxedYaml, Rewrites) {
  for (const auto& c : kCases) {
    const auto out = relaxYaml(QString::fromUtf8(c.input), c.schema);
    // The result is optional and is dereferenced next, so a missing rewrite ends the test here,
    // while a wrong text only marks its row and the loop goes on.
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->toStdString(), c.output) << c.name;
  }
}

// Feeds the expected outputs, not fresh results of relaxYaml, to the reader. Together with the
// Rewrites test this links input to output and output to structure.
TEST(RelaxedYaml, StandardReaderSeesTheIntendedStructure) {
  std::vector<std::string> outputs;
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& c : kCases)
    if (c.structure) {
      // Both lists grow in the same step, which keeps their indexes matched although rows without
      // a structure are skipped.
      outputs.push_back(c.output);
      expected.push_back(nlohmann::json::parse(c.structure));
    }
  const nlohmann::json read = pythonYaml(outputs);
  // Guards the indexing below: when Python fails, read is a string holding the error text, which
  // is printed here.
  ASSERT_TRUE(read.is_array()) << read.dump();
  for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(read[i], expected[i]) << outputs[i];
}

TEST(RelaxedYaml, NoRewriteWithoutAMappingRoot) {
  // An empty result, not an error, says that there is nothing to rewrite; readRelaxed then has no
  // second text to try.
  EXPECT_FALSE(relaxYaml("- a", EditorSchema::rules));
  EXPECT_FALSE(relaxYaml("x", EditorSchema::shareLinks));
  EXPECT_TRUE(relaxYaml("x: 1", EditorSchema::config));
}

TEST(RelaxedYaml, ReadRelaxed) {
  int calls = 0;
  // The counter is captured by reference, so the count stays right even if the callable is copied
  // on its way.
  auto parse = [&calls](const QString& t) {
    ++calls;
    return loadPlainYaml(t);
  };
  // Valid text is parsed as it is, once.
  EXPECT_EQ(readRelaxed("Enable: true", EditorSchema::dns, parse), Json({{"Enable", true}}));
  // The capital in Enable survives above, although the dns rewrite would lower it, which shows
  // that the text was not rewritten.
  EXPECT_EQ(calls, 1);
  // Invalid text is parsed through the rewrite.
  calls = 0;
  // The tab indentation makes the first parse fail. The rewrite puts ipv6 beside enable at the
  // root and the second parse succeeds, hence two calls.
  EXPECT_EQ(readRelaxed("enable: true\n\tipv6: false", EditorSchema::dns, parse),
            Json({{"enable", true}, {"ipv6", false}}));
  EXPECT_EQ(calls, 2);
  // Both fail: the original error comes back.
  auto tagged = [](const QString& t) -> Json {
    // The message tells which text was being parsed: the original starts with Enable and throws
    // "first", the rewrite starts with enable and throws "second".
    throw std::runtime_error(t.startsWith("enable") ? "second" : "first");
  };
  try {
    readRelaxed("Enable：true", EditorSchema::dns, tagged);
    // Reached only if readRelaxed returns instead of throwing.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  // No rewrite at all: the original error, parsed once.
  calls = 0;
  // An unclosed bracket fails to parse, and the rules schema offers no rewrite, so the parser runs
  // once and its own error type reaches the caller.
  EXPECT_THROW(readRelaxed("[", EditorSchema::rules, parse), YamlSyntaxError);
  EXPECT_EQ(calls, 1);
}
