#include <gtest/gtest.h>

#include "helper/service/settings.h"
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
    auto parsed = parseHelperSettings(c.text, HelperSettings{"built-in"});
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

}  // namespace
}  // namespace ks::helper
