#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system/account.h"
#include "platform/system/registry.h"
#include "tests/platform/system/test_util.h"

namespace ks::sys {
namespace {

TEST(AccountSid, ComesFromTheRealUserIdOfTheProcess) {
  EXPECT_EQ(*accountSidOfProcess(getpid()), sidOfUid(getuid()));
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setuid(65534) != 0) _exit(2);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(*accountSidOfProcess(child), "S-1-22-1-65534");
  (void)!write(done[1], &c, 1);
  int st;
  waitpid(child, &st, 0);
  EXPECT_FALSE(accountSidOfProcess(child).ok()) << "a process that is gone has no account";
  EXPECT_FALSE(accountSidOfProcess(0).ok());
}

TEST(MachineRegistry, VolatileDwordIsWrittenReadAndDeletedWithItsKey) {
  if (geteuid() != 0) GTEST_SKIP() << "the machine store belongs to root";
  test::TempDir root;
  setenv("KESTROVA_REGISTRY_ROOT", root.path().c_str(), 1);
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\KestrovaHelperService\\Runtime";
  EXPECT_EQ(*readMachineDword(key, "Port"), std::nullopt);
  ASSERT_TRUE(setVolatileMachineDword(key, "Port", 50123).ok());
  EXPECT_EQ(*readMachineDword(key, "Port"), 50123u);
  ASSERT_TRUE(setVolatileMachineDword(key, "Port", 4242).ok()) << "an existing key is opened";
  EXPECT_EQ(*readMachineDword(key, "Port"), 4242u);
  EXPECT_TRUE(deleteMachineKey(key).ok());
  EXPECT_EQ(*readMachineDword(key, "Port"), std::nullopt);
  EXPECT_FALSE(deleteMachineKey(key).ok());
  EXPECT_FALSE(deleteMachineKey("SYSTEM\\CurrentControlSet").ok()) << "a key with subkeys stays";
  EXPECT_FALSE(setVolatileMachineDword(key, "../escape", 1).ok());
}

}  // namespace
}  // namespace ks::sys
