/*
 * Runs hand-written legacy JSON configurations through migrateLegacyConfig and checks the returned
 * MigrationData along with the files left in a temporary home directory. One test follows a full
 * configuration and ties the results together through the new integer ids that replace the old
 * text ids. The other is a table of small configurations that separates values that end in
 * FormatError from values that are skipped or defaulted.
 */
#include "verdane/database/app_migration_store.h"
#include "verdane/database/legacy_migration.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::db;

TEST(LegacyMigration, ConvertsScriptsRulesAndProfiles) {
  QTemporaryDir home;
  // QFile does not create missing directories, so this has to come before the profile file is
  // opened for writing.
  QDir().mkpath(home.filePath("profiles"));
  { QFile f(home.filePath("profiles/p1.yaml")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("proxies: []\n"); }
  Json c = parseJson(std::string_view(R"({
    "proxiesStyle": {"type": "list"}, "dav": {"user": "u"}, "appSetting": {"recoveryStrategy": "x"},
    "scriptProps": {"scripts": [{"id": "s1", "label": "S", "content": "function main(c){return c}"}, {"id": "s2"}]},
    "rules": [{"id": "r1", "value": "DOMAIN,a.com,DIRECT"}, {"id": "r2", "value": "MATCH,Proxy"}],
    "profiles": [
      {"id": "p1", "label": "One", "url": "", "autoUpdateDuration": 86400000000, "overwrite": {"type": "standard",
        "standardOverwrite": {"addedRules": [{"id": "a1", "value": "DOMAIN,b.com,REJECT"}], "disabledRuleIds": ["r1", "zz"]}}},
      {"id": "p2", "label": "Two", "url": "https://x", "autoUpdateDuration": 86400000000, "overwrite": {"type": "script",
        "standardOverwrite": {"disabledRuleIds": ["r2"]}, "scriptOverwrite": {"scriptId": "s1"}}},
      {"id": "../../evil", "label": "Bad", "url": "", "autoUpdateDuration": 1},
      {"id": 5}
    ],
    "currentProfileId": "p2"
  })"));
  const storage::MigrationData d = migrateLegacyConfig(c, home.path(), home.path());
  // Script s2 has neither label nor content and is skipped, so only s1 gets a row and a file.
  ASSERT_EQ(d.scripts.size(), 1);
  const int64_t scriptId = d.scripts[0].id;
  EXPECT_EQ(d.scripts[0].label, "S");
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QString("scripts/%1.js").arg(scriptId))));
  // The checks below read by position: the global rules r1 and r2 come first in input order, then
  // a1, which p1 added for itself.
  ASSERT_EQ(d.rules.size(), 3);
  const int64_t r1 = d.rules[0].id, r2 = d.rules[1].id;
  ASSERT_EQ(d.profiles.size(), 3);
  const int64_t p1 = d.profiles[0].id, p2 = d.profiles[1].id;
  EXPECT_FALSE(d.rules[0].profileId);
  EXPECT_EQ(d.rules[2].profileId, p1);
  // The type follows from the url: p1 has an empty one and becomes a file profile, p2 has an
  // address and becomes a url profile.
  EXPECT_EQ(d.profiles[0].type, ProfileType::file);
  EXPECT_EQ(d.profiles[1].type, ProfileType::url);
  EXPECT_EQ(d.profiles[1].scriptId, scriptId);
  // p1 disables r1 (zz is unknown); the script profile disables every global rule.
  QList<std::pair<int64_t, int64_t>> marks;
  // The comparison depends on order, by profile and then by rule. The list of p2 names r2 alone,
  // yet r1 is marked too and r2 appears just once; the added rule a1 is not marked.
  for (const auto& m : d.disabledRules) marks.append({m.profileId, m.ruleId});
  EXPECT_EQ(marks, (QList<std::pair<int64_t, int64_t>>{{p1, r1}, {p2, r1}, {p2, r2}}));
  EXPECT_EQ((*d.configMap)["currentProfileId"], p2);
  // Sections and keys are renamed on the way: appSetting.recoveryStrategy is found as
  // appSettingProps.restoreStrategy, and dav as davProps.
  EXPECT_EQ((*d.configMap)["appSettingProps"]["restoreStrategy"], "x");
  EXPECT_EQ((*d.configMap)["davProps"]["user"], "u");
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QString("profiles/%1.yaml").arg(p1))));
  // The id "../../evil" placed under profiles/ would resolve to evil.yaml next to the home
  // directory, so no file may turn up there.
  EXPECT_FALSE(QFileInfo::exists(home.filePath("../evil.yaml")));
  EXPECT_TRUE(d.proxyGroups.isEmpty() && d.clashProviders.isEmpty() && d.customProxies.isEmpty());
  // A value of the wrong kind fails.
  Json bad = Json{{"rules", Json{{"id", 1}}}};
  EXPECT_THROW(migrateLegacyConfig(bad, home.path(), home.path()), FormatError);
}

// A present value of the wrong kind where a text or a map is required fails the migration; an
// absent or null one is skipped or defaulted.
TEST(LegacyMigration, AValueOfTheWrongKindFailsTheMigration) {
  QTemporaryDir home;
  // The rules count is read only for rows that do not fail, and those that expect no rule can
  // leave it out.
  struct Case {
    const char* name;
    const char* config;
    bool fails;
    qsizetype rules = 0;  // migrated rules when it does not fail
  };
  // Scripts sit at the top level here but under scriptProps in the test above; both places are
  // read. Null is not treated alike everywhere: a null label drops the script, while a rule with a
  // null value still counts as one migrated rule.
  const Case cases[] = {
      {"script content a number", R"({"scripts": [{"id": "s", "label": "S", "content": 5}]})", true},
      {"script id a number", R"({"scripts": [{"id": 1, "label": "S", "content": "x"}]})", true},
      {"script label a list", R"({"scripts": [{"id": "s", "label": [], "content": "x"}]})", true},
      {"a script that is not a map", R"({"scripts": ["s"]})", true},
      {"script without content is skipped", R"({"scripts": [{"id": "s", "label": "S"}]})", false},
      {"script with a null label is skipped", R"({"scripts": [{"id": "s", "label": null, "content": "x"}]})", false},
      {"accessControl a text", R"({"accessControl": "on"})", true},
      {"vpnProps a list", R"({"vpnProps": []})", true},
      {"appSetting a number", R"({"appSetting": 3})", true},
      {"maps present", R"({"accessControl": {}, "vpnProps": {}, "appSetting": {}})", false},
      {"maps null", R"({"accessControl": null, "vpnProps": null, "appSetting": null})", false},
      {"rule value null", R"({"rules": [{"id": "r", "value": null}]})", false, 1},
      {"added rule value null", R"({"profiles": [{"id": "p", "label": "P", "url": "", "autoUpdateDuration": 1,
          "overwrite": {"standardOverwrite": {"addedRules": [{"id": "a", "value": null}]}}}]})", false, 1},
      {"rule value a number", R"({"rules": [{"id": "r", "value": 5}]})", true},
      {"added rule value a map", R"({"profiles": [{"id": "p", "overwrite": {"standardOverwrite":
          {"addedRules": [{"id": "a", "value": {}}]}}}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json config = parseJson(std::string_view(c.config));
    if (c.fails) {
      EXPECT_THROW(migrateLegacyConfig(config, home.path(), home.path()), FormatError);
    } else {
      const storage::MigrationData d = migrateLegacyConfig(config, home.path(), home.path());
      // This holds for every row that does not fail, because those with scripts are the skipped
      // ones. The settings must be a map even when appSetting is null or absent.
      EXPECT_TRUE(d.scripts.isEmpty());
      EXPECT_TRUE((*d.configMap)["appSettingProps"].is_object());
      EXPECT_EQ(d.rules.size(), c.rules);
    }
  }
}
