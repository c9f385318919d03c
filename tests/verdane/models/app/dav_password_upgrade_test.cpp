#include "verdane/models/app/dav_password_upgrade.h"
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

TEST(DavPasswordUpgrade, OnlyPlainPasswordsAreRewritten) {
  const std::string protectedText = encodeProtectedPassword(QStringLiteral("secret")).toStdString();
  struct Case {
    const char* name;
    Json stored;
    bool legacy;
  };
  const QList<Case> cases = {
      {"plain", settingsWith("davProps", "secret"), true},
      {"plain in the old layout", settingsWith("dav", "hunter2"), true},
      {"plain with dots", settingsWith("davProps", "a.b.c.d"), true},
      {"protected", settingsWith("davProps", protectedText), false},
      {"damaged protected", settingsWith("davProps", "v1.AAAA.!!!"), false},
      {"empty", settingsWith("davProps", ""), false},
      {"missing", settingsWith("davProps", nullptr), false},
      {"not a text", settingsWith("davProps", 12), false},
      {"no WebDAV settings", Json::object(), false},
      {"not a map", Json::array(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hasLegacyPlainDavPassword(c.stored), c.legacy);
    int saves = 0;
    EXPECT_EQ(upgradeLegacyDavPassword(c.stored, [&] { ++saves; return true; }), c.legacy);
    EXPECT_EQ(saves, c.legacy ? 1 : 0);
  }
}

TEST(DavPasswordUpgrade, FailedSaveIsReported) {
  try {
    upgradeLegacyDavPassword(settingsWith("davProps", "secret"), [] { return false; });
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Failed to obfuscate the legacy WebDAV password"));
  }
}

}  // namespace
