// The stand-in's rule sets: the compiled frame, how a source's behaviour is told, compiling beside
// the source and reading back, and the paths it refuses.
#include "platform/base/errors.h"
#include "tools/core_standin/rule_sets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(StandinRuleSets, FrameRoundTrip) {
  const QStringList rules{"example.com", "+.ads.example", "ünïcode.example"};
  const QByteArray frame = encodeRuleSet("domain", rules);
  ASSERT_GE(frame.size(), 4);
  EXPECT_EQ(quint8(frame[0]), 0x28) << "a Zstandard frame";
  EXPECT_EQ(quint8(frame[3]), 0xFD);
  const auto back = decodeRuleSet(frame);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, "domain");
  EXPECT_EQ(back->second, rules);
  EXPECT_FALSE(decodeRuleSet("payload:\n  - a.example\n"));
  EXPECT_FALSE(decodeRuleSet(frame.left(frame.size() - 3))) << "a cut frame";
  EXPECT_TRUE(decodeRuleSet(encodeRuleSet("ipcidr", {})));
}

TEST(StandinRuleSets, EntriesAndBehaviour) {
  struct Case {
    const char* source;
    bool yaml;
    QStringList entries;
    const char* behavior;
  } cases[] = {
      {"payload:\n  - 'example.com'\n  - '+.ads.example'\n", true, {"example.com", "+.ads.example"}, "domain"},
      {"10.0.0.0/8\n# a comment\n\n2001:db8::/32\n", false, {"10.0.0.0/8", "2001:db8::/32"}, "ipcidr"},
      {"payload:\n  - DOMAIN-SUFFIX,example.com\n  - IP-CIDR,10.0.0.0/8\n", true, {"DOMAIN-SUFFIX,example.com", "IP-CIDR,10.0.0.0/8"}, "classical"},
      {"", false, {}, "classical"},
  };
  for (const Case& c : cases) {
    bool yaml = !c.yaml;
    const QStringList entries = ruleSetEntries(c.source, &yaml);
    EXPECT_EQ(yaml, c.yaml) << c.source;
    EXPECT_EQ(entries, c.entries) << c.source;
    EXPECT_EQ(ruleSetBehavior(entries), c.behavior) << c.source;
  }
}

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(StandinRuleSets, CompilesBesideTheSourceAndDumps) {
  QTemporaryDir home;
  StandinRuleSets sets;
  sets.setHome(home.path());
  const QString dir = home.filePath("providers/rules");
  write(dir + "/domains.new", "payload:\n  - example.com\n  - '+.ads.example'\n");
  write(dir + "/classic", "DOMAIN,example.com\n");
  const ks::Json compiled = sets.compile("domains.new");
  EXPECT_EQ(compiled, (ks::Json{{"behavior", "domain"}, {"format", "yaml"}}));
  ASSERT_TRUE(QFile::exists(dir + "/domains.new.mrs"));
  EXPECT_EQ(sets.compile("classic"), (ks::Json{{"behavior", "classical"}, {"format", "text"}}));
  EXPECT_FALSE(QFile::exists(dir + "/classic.mrs")) << "a classical set is read as it is";
  EXPECT_EQ(sets.compile("domains.new.mrs"), (ks::Json{{"behavior", "domain"}, {"format", "mrs"}}));

  EXPECT_EQ(sets.dump(dir + "/domains.new.mrs"), "payload:\n  - 'example.com'\n  - '+.ads.example'\n");
  EXPECT_EQ(sets.dump(dir + "/classic"), "payload:\n  - 'DOMAIN,example.com'\n");
}

TEST(StandinRuleSets, RefusesPathsOutsideTheDataFolder) {
  QTemporaryDir home, elsewhere;
  StandinRuleSets sets;
  sets.setHome(home.path());
  write(elsewhere.filePath("secret"), "example.com\n");
  for (const char* name : {"../../secret", "a/b", ""}) EXPECT_THROW(sets.compile(name), ks::AppException) << name;
  EXPECT_EQ(sets.compile("missing", "https://example.com/ip.mrs"), (ks::Json{{"behavior", "ipcidr"}, {"format", "mrs"}}))
      << "a source not there yet is told by its address";
  EXPECT_THROW(sets.dump(elsewhere.filePath("secret")), ks::AppException);
  EXPECT_THROW(sets.dump(home.filePath("missing")), ks::AppException);
}

}  // namespace
}  // namespace standin
