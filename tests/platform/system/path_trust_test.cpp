#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/system/path_trust.h"
#include "tests/platform/system/test_util.h"

namespace ks::sys {
namespace {

namespace fs = std::filesystem;

TEST(AdminOnlyPath, EveryPartOnTheWayIsChecked) {
  struct Case {
    const char* name;
    std::function<std::string(const ks::test::TempDir&)> setup;  // answers the path to check
    std::string error;  // after the base folder; empty: passes
    bool needsRoot = false;
  } cases[] = {
      {"file in a private folder", [](auto& d) { return d / "f"; }, ""},
      {"file writable by its group",
       [](auto& d) {
         chmod((d / "f").c_str(), 0664);
         return d / "f";
       },
       "/f can be written by its group"},
      {"folder above writable by everyone",
       [](auto& d) {
         chmod((d / "open").c_str(), 0777);
         return d / "open/f";
       },
       "/open can be written by every user"},
      {"sticky folder above a file of an administrator",
       [](auto& d) {
         chmod((d / "open").c_str(), 01777);
         return d / "open/f";
       },
       ""},
      {"sticky folder as the object",
       [](auto& d) {
         chmod((d / "open").c_str(), 01777);
         return d / "open";
       },
       "/open can be written by every user"},
      {"link to a file in a folder writable by everyone",
       [](auto& d) {
         chmod((d / "open").c_str(), 0777);
         fs::create_symlink(d / "open/f", d / "link");
         return d / "link";
       },
       "/open can be written by every user"},
      {"relative link back up to a private file",
       [](auto& d) {
         fs::create_symlink("../f", d / "open/up");
         return d / "open/up";
       },
       ""},
      {"file of another user",
       [](auto& d) {
         (void)!chown((d / "f").c_str(), 65534, 65534);
         return d / "f";
       },
       "/f is owned by uid 65534, not by an administrator", true},
      {"link of another user",
       [](auto& d) {
         fs::create_symlink(d / "f", d / "link");
         (void)!lchown((d / "link").c_str(), 65534, 65534);
         return d / "link";
       },
       "/link is owned by uid 65534, not by an administrator", true},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;
    ks::test::TempDir dir;  // private, in the sticky temporary folder
    fs::create_directory(dir / "open");
    ks::test::writeText(dir / "f", "x");
    ks::test::writeText(dir / "open/f", "x");
    chmod((dir / "f").c_str(), 0644);
    chmod((dir / "open/f").c_str(), 0644);
    auto checked = checkAdminOnlyPath(c.setup(dir));
    EXPECT_EQ(checked.ok(), c.error.empty()) << c.name;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().message(), dir.path() + c.error) << c.name;
    }
  }
}

TEST(AdminOnlyPath, AMissingPathIsToldApart) {
  ks::test::TempDir dir;
  auto missing = checkAdminOnlyPath(dir / "none");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(isPathNotFound(missing.error()));
  chmod(dir.path().c_str(), 0777);
  auto open = checkAdminOnlyPath(dir.path());
  ASSERT_FALSE(open.ok());
  EXPECT_FALSE(isPathNotFound(open.error()));
}

}  // namespace
}  // namespace ks::sys
