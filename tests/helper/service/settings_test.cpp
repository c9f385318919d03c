#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "helper/service/settings.h"
#include "platform/system/sha256.h"
#include "tests/platform/system/test_util.h"

namespace ks::helper {
namespace {

TEST(HelperSettings, TheDigestComesFromTheFileBesideTheHelperOrTheBuild) {
  const std::string digest(64, 'a');
  struct Case {
    std::string text;
    bool ok;
    std::string digest;
  } cases[] = {
      {"coreSha256=" + digest + "\n", true, digest},
      {"# comment\n\n  coreSha256 = " + digest + "\r\n", true, digest},
      {"", true, "built-in"},
      {"coreSha256=" + std::string(64, 'A'), false, ""},
      {"coreSha256=abc", false, ""},
      {"coreSHA256=" + digest, false, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseHelperSettings(c.text, HelperSettings{"built-in", "", ""});
    EXPECT_EQ(parsed.ok(), c.ok) << c.text;
    if (parsed.ok()) {
      EXPECT_EQ(parsed->coreSha256, c.digest) << c.text;
    }
  }
  ks::test::TempDir dir;
  EXPECT_EQ(loadHelperSettings(dir / "KestrovaHelperService")->coreSha256, builtInCoreSha256()) << "no file";
  ks::test::writeText(dir / "KestrovaHelperService.conf", "coreSha256=" + digest + "\n");
  EXPECT_EQ(loadHelperSettings(dir / "KestrovaHelperService")->coreSha256, digest);
  ks::test::writeText(dir / "KestrovaHelperService.conf", "coreSha256=nope\n");
  auto bad = loadHelperSettings(dir / "KestrovaHelperService");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("read helper settings ", 0), 0u);
}

#ifdef KS_BUILT_CORE
TEST(HelperSettings, TheHelperApprovesTheCoreItsBuildShipsWithoutAnySettingsFile) {
  // The product layout ships this very file beside the helper and names no core in its settings.
  const std::string shipped = sys::sha256Hex(ks::test::readText(KS_BUILT_CORE));
  EXPECT_EQ(builtInCoreSha256(), shipped);
  ks::test::TempDir dir;
  auto loaded = loadHelperSettings(dir / "KestrovaHelperService", SettingsSources{[](const char*) {
                                     return std::optional<std::string>();
                                   }});
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  EXPECT_EQ(loaded->coreSha256, shipped);
}
#endif

TEST(HelperSettings, TheEnvironmentOverridesTheFileWhichOverridesTheBuild) {
  ks::test::TempDir dir;
  const std::string helper = dir / "KestrovaHelperService";
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  ks::test::writeText(dir / "KestrovaHelperService.conf", "coreSha256=" + a + "\nappSha256=" + b + "\n");
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string error;  // empty: loads
    HelperSettings expected;
  } cases[] = {
      {"file only", {}, "", {a, dir / "Kestrova", b}},
      {"environment over the file",
       {{"KESTROVA_CORE_SHA256", c}, {"KESTROVA_APP_PATH", "/opt/test/app"}, {"KESTROVA_APP_SHA256", c}},
       "",
       {c, "/opt/test/app", c}},
      {"malformed digest",
       {{"KESTROVA_APP_SHA256", "abc"}},
       "KESTROVA_APP_SHA256 is not 64 lower-case hexadecimal characters",
       {}},
      {"relative application path", {{"KESTROVA_APP_PATH", "app"}}, "KESTROVA_APP_PATH is not an absolute path", {}},
  };
  for (const auto& k : cases) {
    SettingsSources sources;
    sources.env = [&](const char* name) -> std::optional<std::string> {
      auto it = k.env.find(name);
      return it == k.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    auto loaded = loadHelperSettings(helper, sources);
    if (!k.error.empty()) {
      ASSERT_FALSE(loaded.ok()) << k.name;
      EXPECT_EQ(loaded.error().message(), k.error) << k.name;
      continue;
    }
    ASSERT_TRUE(loaded.ok()) << k.name << ": " << loaded.error().message();
    EXPECT_EQ(loaded->coreSha256, k.expected.coreSha256) << k.name;
    EXPECT_EQ(loaded->appPath, k.expected.appPath) << k.name;
    EXPECT_EQ(loaded->appSha256, k.expected.appSha256) << k.name;
  }
  EXPECT_FALSE(parseHelperSettings("appPath=relative/Kestrova", {}).ok());
}

TEST(HelperSettings, AreNotReadFromAFolderOrFileThatOthersCanChange) {
  const std::string kFolder = "refuse to read helper settings from a folder that others can change";
  struct Case {
    const char* name;
    bool folder;  // the folder made writable, else the file
    mode_t mode;
    std::string message;
    std::string cause;
  } cases[] = {
      {"folder writable by everyone", true, 0777, kFolder, " can be written by every user"},
      {"folder writable by its group", true, 0770, kFolder, " can be written by its group"},
      {"file writable by everyone", false, 0666, "refuse to read helper settings from a file that others can change",
       " can be written by every user"},
  };
  for (const auto& c : cases) {
    ks::test::TempDir dir;
    const std::string file = dir / "KestrovaHelperService.conf";
    ks::test::writeText(file, "coreSha256=" + std::string(64, 'a') + "\n");
    chmod(file.c_str(), 0644);
    const std::string loosened = c.folder ? dir.path() : file;
    chmod(loosened.c_str(), c.mode);
    auto loaded = loadHelperSettings(dir / "KestrovaHelperService");
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().message(), c.message) << c.name;
    EXPECT_EQ(loaded.error().causes(), std::vector<std::string>{loosened + c.cause}) << c.name;
  }
}

}  // namespace
}  // namespace ks::helper
