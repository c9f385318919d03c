/*
 * Checks the stored app items and their helpers: the file names and core definitions of rule
 * providers, the consent rule for modules, the reading of icon set JSON, file info and small list
 * functions. The cases use plain values, apart from the file info case, which writes a real file
 * in a temporary directory that is removed with its object. Within a case the same item is often
 * changed step by step, so later checks depend on the fields set before them.
 */
#include "verdane/models/app/stored_items.h"
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

TEST(StoredItems, RuleProviderFilesAndDefinitions) {
  ClashProvider p{7, "ads", "https://lists.example/ads.yaml", RuleProviderBehavior::domain, RuleProviderFormat::yaml, {}};
  // The name is the hex MD5 of the id, an @ and the url, so even a new query string leads to
  // another file.
  EXPECT_EQ(p.fileName(), QString::fromLatin1(QCryptographicHash::hash("7@https://lists.example/ads.yaml", QCryptographicHash::Md5).toHex()));
  ClashProvider moved = p;
  moved.url += "?v=2";
  EXPECT_NE(moved.fileName(), p.fileName());
  // A domain list in yaml counts as compiled, so both its core path and its definition switch to
  // mrs.
  EXPECT_TRUE(p.isCompiled());
  EXPECT_TRUE(p.corePath("/c/x").endsWith(".mrs"));
  EXPECT_EQ(p.definition("/c/x").dump(), R"({"type":"file","path":"/c/x","behavior":"domain","format":"mrs"})");
  // Classical lists are not compiled and keep their own format in the definition.
  p.behavior = RuleProviderBehavior::classical;
  EXPECT_FALSE(p.isCompiled());
  EXPECT_EQ(p.definition("/c/x")["format"], "yaml");
  // A list that already is mrs needs no compiling, whatever its behavior allows.
  p.behavior = RuleProviderBehavior::ipcidr;
  p.format = RuleProviderFormat::mrs;
  EXPECT_FALSE(p.isCompiled());
  EXPECT_EQ(p.updatingKey(), QStringLiteral("rule_provider_7"));
}

TEST(StoredItems, ModuleConsent) {
  struct Case { bool enabled; int64_t scripts; bool asks; std::optional<bool> accepted; bool want; };
  // Consent is awaited when the module is off, has no recorded answer and either holds scripts or
  // asks for it. An answer of false counts as an answer too.
  for (auto c : {Case{true, 2, true, {}, false}, Case{false, 0, false, {}, false}, Case{false, 2, false, {}, true},
                 Case{false, 0, true, {}, true}, Case{false, 2, false, true, false}, Case{false, 2, false, false, false}}) {
    MitmModule m;
    m.enabled = c.enabled;
    m.scripts = c.scripts;
    m.asksConsent = c.asks;
    m.accepted = c.accepted;
    EXPECT_EQ(m.awaitsConsent(), c.want) << c.enabled << c.scripts << c.asks;
  }
}

TEST(StoredItems, IconSetDocuments) {
  // The bare string and the file url are skipped, a repeated url keeps its first name, and a blank
  // name falls back to the last part of the url path.
  auto set = parseIconSet(QStringLiteral(R"({"name":"  Flags ","icons":["x",{"url":"file:///a.png"},
      {"url":"https://i.example/a.png","name":"A"},{"url":"https://i.example/a.png","name":"again"},
      {"url":"https://i.example/dir/b.svg","name":"  "}]})"));
  EXPECT_EQ(set.name, QStringLiteral("Flags"));
  ASSERT_EQ(set.icons.size(), 2);
  EXPECT_EQ(set.icons[0], (IconSetIcon{"A", "https://i.example/a.png"}));
  EXPECT_EQ(set.icons[1].name, QStringLiteral("b.svg"));
  struct Bad { const char* text; const char* message; };
  for (auto b : {Bad{R"({"icons":[]})", "An icon set without icons"}, Bad{R"([1])", "Not an icon set"},
                 Bad{R"({"icons":{}})", "Not an icon set"}}) {
    try {
      parseIconSet(QString::fromUtf8(b.text));
      ADD_FAILURE() << b.text;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(b.message));
    }
  }
  EXPECT_THROW(parseIconSet(QStringLiteral("{not json")), FormatError);
  // A set without icons gives an empty cover instead of reading a first element.
  IconSet s;
  EXPECT_EQ(s.cover(), QString());
}

TEST(StoredItems, FileInfoAndListHelpers) {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.txt");
  EXPECT_FALSE(getFileInfo(path).has_value());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("hello");
  f.close();
  // ReadWrite keeps the five bytes that WriteOnly would truncate. The time is set after the first
  // close, so the write can no longer change it.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime(QDate(1970, 6, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
  f.close();
  auto info = getFileInfo(path);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->size, 5);
  // A modification time in 1970 is reported as no value, while the size still is.
  EXPECT_FALSE(info->lastModified.has_value());

  // The first matching element is replaced in place; without a match the new one goes to the
  // front.
  EXPECT_EQ(copyAndPut(QList<int>{}, 5, [](int) { return true; }), QList<int>{5});
  EXPECT_EQ(copyAndPut(QList<int>{1, 2, 3}, 9, [](int x) { return x == 2; }), (QList<int>{1, 9, 3}));
  EXPECT_EQ(copyAndPut(QList<int>{1, 2}, 9, [](int) { return false; }), (QList<int>{9, 1, 2}));
  // The target index counts in the finished list: A moves from 0 to 2.
  EXPECT_EQ(copyAndReorder(QList<QString>{"A", "B", "C"}, 0, 2), (QList<QString>{"B", "C", "A"}));
  // 1801 is 2 x 900 + 1, so a third part holds the single leftover.
  QList<int> keys(1801, 0);
  auto parts = chunks(keys, 900);
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(parts[2].size(), 1);
  EXPECT_TRUE(chunks(QList<int>{}, 900).isEmpty());
}
