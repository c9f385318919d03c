#include "verdane/models/app/dav_password_upgrade.h"
#include "verdane/models/app/app_config.h"
#include "verdane/models/app/protected_password.h"
#include "platform/base/errors.h"
#include <QList>
#include <gtest/gtest.h>

using namespace ks;

namespace {

Json settingsWith(const char* holder, const Json& password) {
  Json dav = Json::object();
  dav["uri"] = "https://dav.example";
  dav["user"] = "u";
  if (!password.is_null()) dav["password"] = password;
  Json m = Json::object();
  m[holder] = dav;
  return m;
}

// What start-up compares with: the settings as the settings reader decodes the stored map.
Json decodedSettings(const Json& stored) { return Config::realFromJson(&stored).toJson(); }

TEST(DavPasswordUpgrade, OnlyPlainPasswordsTheSettingsReadAreRewritten) {
  const std::string protectedText = encodeProtectedPassword(QStringLiteral("secret")).toStdString();
  Json withoutUser = settingsWith("davProps", "hunter2");
  withoutUser["davProps"].erase("user");
  struct Case {
    const char* name;
    Json stored;
    bool legacy;
  };
  const QList<Case> cases = {
      {"plain", settingsWith("davProps", "secret"), true},
      {"plain with dots", settingsWith("davProps", "a.b.c.d"), true},
      {"plain v2 form", settingsWith("davProps", "v2.a.b"), true},
      {"protected", settingsWith("davProps", protectedText), false},
      {"damaged protected", settingsWith("davProps", "v1.AAAA.!!!"), false},
      {"empty", settingsWith("davProps", ""), false},
      {"missing", settingsWith("davProps", nullptr), false},
      {"not a text", settingsWith("davProps", 12), false},
      // The settings reader drops a damaged WebDAV object and never reads the old layout's
      // "dav": the decoded settings hold no such password, so nothing is saved for it.
      {"plain in a WebDAV object the reader drops", withoutUser, false},
      {"plain in the old layout's dav", settingsWith("dav", "hunter2"), false},
      {"no WebDAV settings", Json::object(), false},
      {"not a map", Json::array(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json decoded = c.stored.is_object() ? decodedSettings(c.stored) : Json::object();
    EXPECT_EQ(hasLegacyPlainDavPassword(c.stored, decoded), c.legacy);
    int saves = 0;
    EXPECT_EQ(upgradeLegacyDavPassword(c.stored, decoded, [&] { ++saves; return true; }), c.legacy);
    EXPECT_EQ(saves, c.legacy ? 1 : 0);
  }
  // The old layout's holder counts when the decoded settings do carry its password.
  const Json oldLayout = settingsWith("dav", "hunter2");
  EXPECT_TRUE(hasLegacyPlainDavPassword(oldLayout, decodedSettings(settingsWith("davProps", "hunter2"))));
}

TEST(DavPasswordUpgrade, FailedSaveIsReported) {
  try {
    const Json stored = settingsWith("davProps", "secret");
    upgradeLegacyDavPassword(stored, decodedSettings(stored), [] { return false; });
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
  }
}

}  // namespace
