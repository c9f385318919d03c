/*
 * Runs the upgrade of stored settings against a store held in memory and a small codec, then looks
 * at what was recorded. Migration reads the version numbers and maps from the store, converts them
 * through the codec and saves the result. Its state lives in the store, so a second Migration over
 * the same store stands for the next start of the program. The cases cover a first start, old
 * layouts, data newer than the code, failing saves and passwords kept in plain text.
 */
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/migration.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::storage;

namespace {

// The public fields are both the input and the record: a test sets the maps, versions and failure
// switches, runs the migration and reads the same fields again.
struct FakeStore : MigrationStore {
  std::optional<Json> config, clash;
  int64_t version = 0, upgrade = 0;
  bool available = true, saveWorks = true;
  int saves = 0, restores = 0;
  bool isAvailable() override { return available; }
  std::optional<Json> getConfigMap() override { return config; }
  std::optional<Json> getClashConfigMap() override { return clash; }
  void clearClashConfig() override { clash.reset(); }
  bool saveConfig(const Json& c) override {
    // A refused save changes neither the map nor the count, so a later run sees the same input.
    if (!saveWorks) return false;
    ++saves;
    config = c;
    return true;
  }
  int64_t getVersion() override { return version; }
  bool setVersion(int64_t v) override { version = v; return true; }
  int64_t getUpgradeVersion() override { return upgrade; }
  bool setUpgradeVersion(int64_t v) override { upgrade = v; return true; }
  void restore(const MigrationData& d, const std::function<bool()>& andThen) override {
    // andThen is called even when there are no profiles, because it does the save; the count rises
    // only if it returned true and there were rows to keep.
    if (andThen() && !d.profiles.isEmpty()) ++restores;  // rows kept only when the save went through
  }
};

ConfigCodec fakeCodec() {
  ConfigCodec c;
  // A store without a map reads as an empty object, which is what a first start gets back.
  c.realFromJson = [](const std::optional<Json>& m) {
    Json out = m ? *m : Json::object();
    out.erase("proxiesStyle");
    return out;
  };
  // Refusing all input here means that no map can pass for the current layout.
  c.strictFromJson = [](const Json& m) -> Json { throw FormatError("old layout"); };
  c.legacyMigrate = [](const Json& m) {
    MigrationData d;
    Json cfg = m;
    cfg.erase("proxiesStyle");
    d.configMap = cfg;
    // Without a profile in the converted data, restores would stay 0 even after a save that
    // worked.
    d.profiles << Profile::normal(1, QStringLiteral("p"));
    return d;
  };
  return c;
}

}  // namespace

TEST(Migration, FreshInstallNewerVersionAndOldCoreSettings) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  FakeStore fresh;
  EXPECT_EQ(Migration(fresh, fakeCodec()).run(), Json::object());
  // From nothing stored, version goes from 0 to 1 and upgrade from 0 to 5, with one save in total.
  EXPECT_EQ(fresh.version, 1);
  EXPECT_EQ(fresh.upgrade, 5);
  EXPECT_EQ(fresh.saves, 1);

  FakeStore newer;
  newer.version = 2;
  try {
    Migration(newer, fakeCodec()).run();
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Local data version 2 is newer than 1.");
  }

  FakeStore old;
  old.config = Json{{"appSetting", 1}};
  old.clash = Json{{"mixed-port", 7890}};
  old.upgrade = 5;
  const Json c = Migration(old, fakeCodec()).run();
  // The old core settings now sit inside the main map, and their own entry is cleared so they are
  // not merged twice.
  EXPECT_EQ(c["patchClashConfig"]["mixed-port"], 7890);
  EXPECT_FALSE(old.clash);
  EXPECT_EQ(old.version, 1);
}

TEST(Migration, FailedSaveRecordsNothingAndRunsAgainOnce) {
  FakeStore s;
  s.config = Json{{"proxiesStyle", "x"}, {"a", 1}};
  s.clash = Json{{"mixed-port", 1}};
  // The failed run must leave version at 0 and the core settings in place, because the next run
  // needs both to start over.
  s.saveWorks = false;
  EXPECT_THROW(Migration(s, fakeCodec()).run(), StateError);
  EXPECT_EQ(s.version, 0);
  EXPECT_TRUE(s.clash);
  EXPECT_EQ(s.restores, 0);
  s.saveWorks = true;
  Migration(s, fakeCodec()).run();
  EXPECT_EQ(s.restores, 1);
  EXPECT_EQ(s.version, 1);
  // Version is 1 by now, so the old layout is not converted a third time and the profiles are not
  // restored again.
  Migration(s, fakeCodec()).run();
  EXPECT_EQ(s.restores, 1);
  // A store that cannot open at all: nothing recorded, no error.
  FakeStore closed;
  closed.available = false;
  closed.saveWorks = false;
  Migration(closed, fakeCodec()).run();
  EXPECT_EQ(closed.version, 0);
}

TEST(Migration, UpgradeSteps) {
  FakeStore s;
  // Version 1 passes over the conversion of the old layout, and upgrade 3 leaves only the later
  // steps up to 5 to run.
  s.version = 1;
  s.upgrade = 3;
  s.config = Json{{"themeProps", {{"primaryColor", 1}, {"liquidGlass", "standard"}, {"sidebarBlur", true}}},
                  {"networkProps", {{"bypassDomain", {"localhost", "172.2*", "172.21.*"}}}}};
  const Json c = Migration(s, fakeCodec()).run();
  EXPECT_EQ(c["themeProps"]["primaryColor"], 1);
  // The value survives because the step that changes it is step 2, called directly at the end of
  // this test, where "standard" becomes "ultra".
  EXPECT_EQ(c["themeProps"]["liquidGlass"], "standard");
  EXPECT_EQ(c["themeProps"]["sidebarBlur"], false);
  // "172.2*" is replaced in place by 172.20.* to 172.29.*. 172.21.* is left out of that run
  // because the list already has it, and it keeps its place at the end.
  EXPECT_EQ(c["networkProps"]["bypassDomain"],
            Json::array({"localhost", "172.20.*", "172.22.*", "172.23.*", "172.24.*", "172.25.*", "172.26.*", "172.27.*",
                         "172.28.*", "172.29.*", "172.21.*"}));
  EXPECT_EQ(s.upgrade, 5);
  // Step 3 drops the first of the two colours and keeps the other.
  const Json colors = Migration::upgradeStep(3, Json{{"themeProps", {{"primaryColors", {0xFFAF52DEll, 0xFFCB30E0ll}}}}});
  EXPECT_EQ(colors["themeProps"]["primaryColors"], Json::array({0xFFCB30E0ll}));
  EXPECT_EQ(Migration::upgradeStep(2, Json{{"themeProps", {{"liquidGlass", "standard"}}}})["themeProps"]["liquidGlass"], "ultra");
}

TEST(Migration, PlainWebDavPasswordIsSavedOnceProtectedOnesAreLeftAlone) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  struct Case {
    const char* password;
    int saves;
  };
  // Only the shape decides: "v1." followed by two parts counts as protected, even where the last
  // part is not base64. "v1.only" has one part too few and "v2.a.b" another prefix, so both are
  // treated as plain text and saved once; an empty password needs no save.
  for (auto c : {Case{"hunter2", 1}, Case{"v1.AAAAAAAAAAAAAAAAAAAAAA==.aGk=", 0}, Case{"", 0}, Case{"v1.only", 1},
                 Case{"v2.a.b", 1}, Case{"v1.AAAA.!!!", 0}}) {
    FakeStore store;
    // Both numbers are current, so a save can only come from the password.
    store.version = 1;
    store.upgrade = 5;
    store.config = Json{{"davProps", {{"uri", "u"}, {"user", "n"}, {"password", c.password}}}};
    Migration(store, fakeCodec()).run();
    EXPECT_EQ(store.saves, c.saves) << c.password;
  }
  FakeStore failing;
  failing.version = 1;
  failing.upgrade = 5;
  failing.saveWorks = false;
  failing.config = Json{{"davProps", {{"uri", "u"}, {"user", "n"}, {"password", "hunter2"}}}};
  try {
    Migration(failing, fakeCodec()).run();
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Failed to obfuscate the legacy WebDAV password");
  }
}
