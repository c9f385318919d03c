// The product's installed layout names its own core and program for the helper beside them, so
// that the helper starts this core and accepts this program as its caller (TUN mode from the run
// command).
#include "helper/service/settings.h"
#include "platform/system/sha256.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

std::string digestOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return ks::sys::sha256Hex(bytes.str());
}

}  // namespace

TEST(ProductLayout, TheHelperSettingsNameThisLayoutsCoreAndProgram) {
  // The helper trusts a settings file only in a folder that only administrators can change.
  if (geteuid() != 0) GTEST_SKIP() << "the layout is not an administrator's folder";
  const std::string dir = KS_PRODUCT_DIR;
  ks::helper::SettingsSources none;
  none.env = [](const char*) { return std::optional<std::string>(); };
  auto settings = ks::helper::loadHelperSettings(dir + "/KestrovaHelperService", none);
  ASSERT_TRUE(settings.ok()) << settings.error().message();
  EXPECT_EQ(settings->coreSha256, digestOf(dir + "/KestrovaCore"));
  EXPECT_EQ(settings->appSha256, digestOf(dir + "/Kestrova"));
  EXPECT_EQ(settings->appPath, dir + "/Kestrova");
}

// The layout carries the code font the app loads when the system has none (the Windows layout).
TEST(ProductLayout, TheAssetsCarryTheCodeFont) {
  const std::string dir = std::string(KS_PRODUCT_DIR) + "/data/assets/fonts/";
  for (const char* name : {"JetBrainsMono-Regular.ttf", "JetBrainsMono-SemiBold.ttf", "JetBrainsMono-Bold.ttf"}) {
    std::ifstream in(dir + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), std::string("\0\1\0\0", 4)) << name << " is no TrueType font";
  }
  EXPECT_TRUE(std::ifstream(dir + "copyright")) << "the font's licence travels with it";
}
