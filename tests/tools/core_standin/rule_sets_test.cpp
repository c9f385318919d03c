// The stand-in's rule sets: the compiled frame, how a source's behaviour is told, compiling beside
// the source and reading back, downloading a set from its address, and the paths it refuses.
#include "platform/base/errors.h"
#include "tests/support/qt_loop.h"
#include "tests/verdane/models/app/files/local_http_server.h"
#include "tools/core_standin/rule_sets.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(StandinRuleSets, FrameRoundTrip) {
  // The last entry has letters that take two bytes each in UTF-8, so its length in bytes differs
  // from its length in characters and a mix-up of the two would show.
  const QStringList rules{"example.com", "+.ads.example", "ünïcode.example"};
  const QByteArray frame = encodeRuleSet("domain", rules);
  ASSERT_GE(frame.size(), 4);
  // A Zstandard frame begins with the bytes 28 B5 2F FD; the first and the last of them are
  // checked.
  EXPECT_EQ(quint8(frame[0]), 0x28) << "a Zstandard frame";
  EXPECT_EQ(quint8(frame[3]), 0xFD);
  const auto back = decodeRuleSet(frame);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, "domain");
  EXPECT_EQ(back->second, rules);
  // Input that is no frame gives an empty optional. An empty rule list, as in the last check, is a
  // valid frame and must decode to a value.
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
    // The flag starts as the opposite of what is expected, so a case passes only if
    // ruleSetEntries() really sets it, to false as well as to true.
    bool yaml = !c.yaml;
    const QStringList entries = ruleSetEntries(c.source, &yaml);
    EXPECT_EQ(yaml, c.yaml) << c.source;
    EXPECT_EQ(entries, c.entries) << c.source;
    EXPECT_EQ(ruleSetBehavior(entries), c.behavior) << c.source;
  }
}

// Creates the missing parent folders first. A failed ASSERT leaves only this helper: the failure
// is recorded and the calling test goes on.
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
  // compile() takes a bare name and looks in this folder, while dump() is given the full path.
  const QString dir = home.filePath("providers/rules");
  write(dir + "/domains.new", "payload:\n  - example.com\n  - '+.ads.example'\n");
  write(dir + "/classic", "DOMAIN,example.com\n");
  // The format is that of the source, not of the compiled file. It is told from the content, as
  // the ending ".new" says nothing, and ".mrs" is added to the whole name.
  const ks::Json compiled = sets.compile("domains.new");
  EXPECT_EQ(compiled, (ks::Json{{"behavior", "domain"}, {"format", "yaml"}}));
  ASSERT_TRUE(QFile::exists(dir + "/domains.new.mrs"));
  EXPECT_EQ(sets.compile("classic"), (ks::Json{{"behavior", "classical"}, {"format", "text"}}));
  EXPECT_FALSE(QFile::exists(dir + "/classic.mrs")) << "a classical set is read as it is";
  // An already compiled set can be named too; its behaviour is the one stored when domains.new was
  // compiled.
  EXPECT_EQ(sets.compile("domains.new.mrs"), (ks::Json{{"behavior", "domain"}, {"format", "mrs"}}));

  // Compiled and plain text sets are dumped in the same form, a YAML payload with each entry in
  // single quotes.
  EXPECT_EQ(sets.dump(dir + "/domains.new.mrs"), "payload:\n  - 'example.com'\n  - '+.ads.example'\n");
  EXPECT_EQ(sets.dump(dir + "/classic"), "payload:\n  - 'DOMAIN,example.com'\n");
}

TEST(StandinRuleSets, RefusesPathsOutsideTheDataFolder) {
  QTemporaryDir home, elsewhere;
  StandinRuleSets sets;
  sets.setHome(home.path());
  write(elsewhere.filePath("secret"), "example.com\n");
  // One name climbs out of the folder, one points into a subfolder and one is empty; compile()
  // accepts none of them.
  for (const char* name : {"../../secret", "a/b", ""}) EXPECT_THROW(sets.compile(name), ks::AppException) << name;
  EXPECT_EQ(sets.compile("missing", "https://example.com/ip.mrs"), (ks::Json{{"behavior", "ipcidr"}, {"format", "mrs"}}))
      << "a source not there yet is told by its address";
  // This file exists, so the refusal is due to where it lies. The next path is inside the home but
  // has no file, and throws the same type.
  EXPECT_THROW(sets.dump(elsewhere.filePath("secret")), ks::AppException);
  EXPECT_THROW(sets.dump(home.filePath("missing")), ks::AppException);
}

// "ruleSet.compile" with an address: the set is downloaded under the name and compiled; a failed
// or empty download answers a failure and leaves the stored files as they were.
TEST(StandinRuleSets, DownloadsASetUnderItsNameThenCompilesIt) {
  kstest::app();
  QTemporaryDir home;
  StandinRuleSets sets;
  sets.setHome(home.path());
  const QString dir = home.filePath("providers/rules");
  ks::files::test::LocalHttpServer server;
  // A success fills found and a failure fills code; the other one keeps its default.
  struct Outcome {
    std::optional<ks::Json> found;
    QString code;
  };
  // Turns the callback call into a blocking one. The callbacks refer to locals of this lambda, so
  // it must not return before one of them has run.
  auto run = [&](const QString& name, const QString& url) {
    Outcome out;
    QEventLoop loop;
    bool done = false;
    sets.compileFrom(
        name, url,
        [&](const ks::Json& j) {
          out.found = j;
          done = true;
          loop.quit();
        },
        [&](const QString& code, const QString&) {
          out.code = code;
          done = true;
          loop.quit();
        });
    // If a callback ran before compileFrom() returned, its quit() had no loop to stop, and exec()
    // would then wait forever.
    if (!done) loop.exec();
    return out;
  };
  server.push({200, {}, "payload:\n  - example.com\n"});
  const Outcome first = run("set", server.url("/set.yaml"));
  ASSERT_TRUE(first.found) << first.code.toStdString();
  EXPECT_EQ(*first.found, (ks::Json{{"behavior", "domain"}, {"format", "yaml"}}));
  QFile source(dir + "/set");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(source.readAll(), "payload:\n  - example.com\n");
  // The same QFile is opened again after each failed download, so it has to be closed after every
  // read.
  source.close();
  EXPECT_TRUE(QFile::exists(dir + "/set.mrs"));

  // The 404 carries a body, so the status must decide and "gone" must not be stored. An empty 200
  // fails with a code of its own.
  struct Case {
    ks::files::test::CannedReply reply;
    const char* code;
  } failures[] = {{{404, {}, "gone"}, "download_failed"}, {{200, {}, ""}, "rule_set_empty"}};
  for (const Case& c : failures) {
    server.push(c.reply);
    const Outcome failed = run("set", server.url("/set.yaml"));
    EXPECT_FALSE(failed.found);
    EXPECT_EQ(failed.code, c.code);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), "payload:\n  - example.com\n") << c.code;
    source.close();
  }
  // No reply is queued for these two calls. The first is turned down for its name; the second uses
  // a name accepted above, so its address is the reason.
  EXPECT_EQ(run("../set", server.url("/set.yaml")).code, "invalid_arguments");
  EXPECT_EQ(run("set", "file:///etc/passwd").code, "invalid_arguments");
}

}  // namespace
}  // namespace standin
