#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/peer_process.h"
#include "platform/system/sha256.h"
#include "tests/platform/system/test_util.h"

extern char** environ;

namespace ks::sys {
namespace {

TEST(LocalSocketTable, ListenersAndTheirPathsAreRead) {
  const std::string text =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 25437 /run/user/0/KestrovaCore_ab.sock\n"
      "0000000000000000: 00000003 00000000 00000000 0001 03 25440 /run/user/0/KestrovaCore_ab.sock\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01   901 @/tmp/.X11-unix/X0\n"
      "0000000000000000: 00000002 00000000 00000000 0002 01 14001\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 14002 /tmp/a name with spaces\n"
      "not a row\n";
  auto rows = parseProcNetUnix(text);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].listening);
  EXPECT_EQ(rows[0].inode, 25437u);
  EXPECT_EQ(rows[0].path, "/run/user/0/KestrovaCore_ab.sock");
  EXPECT_FALSE(rows[1].listening) << "a connected end";
  EXPECT_EQ(rows[2].path, "@/tmp/.X11-unix/X0");
  EXPECT_EQ(rows[3].path, "") << "unbound";
  EXPECT_EQ(rows[4].path, "/tmp/a name with spaces");
}

TEST(ProcessImage, IsTheFileTheProcessRunsAndItsDigest) {
  // Another process, running a copy of a program under a name of this test.
  ks::test::TempDir dir;
  const std::string program = ks::test::installFakeCore(KS_FAKE_CORE, dir.path(), "program");
  const std::string copy = ks::test::installFakeCore(KS_FAKE_CORE, dir.path(), "copy");
  const std::string digest = sha256Hex(ks::test::readText(program));
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const auto pid = static_cast<uint32_t>(child);  // posix_spawn returns once the program runs

  EXPECT_TRUE(verifyProcessImage(pid, program, digest).ok());
  struct Case {
    const char* name;
    std::string path;
    std::string sha256;
    std::string error;
  } cases[] = {
      {"another digest", program, std::string(64, '0'),
       "process " + std::to_string(pid) + " runs " + program + " with another SHA256"},
      {"the same bytes in another file", copy, digest, "process " + std::to_string(pid) + " does not run " + copy},
  };
  for (const auto& c : cases) {
    auto checked = verifyProcessImage(pid, c.path, c.sha256);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error().message(), c.error) << c.name;
  }
  // A file put in its place afterwards is not what runs.
  std::filesystem::rename(copy, program);
  EXPECT_FALSE(verifyProcessImage(pid, program, digest).ok());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(verifyProcessImage(pid, program, digest).ok()) << "a process that is gone";
}

}  // namespace
}  // namespace ks::sys
