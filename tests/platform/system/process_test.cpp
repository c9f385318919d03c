#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/system/process.h"
#include "platform/system/sha256.h"
#include "tests/platform/system/test_util.h"

namespace ks::sys {
namespace {

std::string readLine(PipeReader& pipe) {
  std::string line;
  char c;
  while (true) {
    auto n = pipe.read(&c, 1);
    if (!n || *n == 0 || c == '\n') break;
    line += c;
  }
  return line;
}

std::optional<ExitStatus> waitExit(ChildProcess& p) {
  for (int i = 0; i < 500; ++i) {
    auto s = p.tryWait();
    if (!s) return std::nullopt;
    if (*s) return *s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(VerifiedImage, HashesTheFileInBlocks) {
  test::TempDir dir;
  std::string content(10000, 'k');
  test::writeText(dir / "f", content);
  auto img = VerifiedImage::open(dir / "f");
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img->sha256Hex(), sha256Hex(content));
  EXPECT_FALSE(VerifiedImage::open(dir / "missing").ok());
}

TEST(ConfinedLaunch, RunsTheVerifiedBytesEvenWhenThePathIsReplacedAfterTheCheck) {
  test::TempDir dir;
  std::string core = test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
  auto img = VerifiedImage::open(core);
  ASSERT_TRUE(img.ok());
  // Swap in another program at the same path before the start.
  test::writeText(dir / "other", "#!/bin/sh\necho replaced >&2\n");
  ASSERT_EQ(rename((dir / "other").c_str(), core.c_str()), 0);
  auto job = Job::create();
  ASSERT_TRUE(job.ok());
  auto launched = launchConfined(*img, core, "ADDR", dir.path(), *job);
  ASSERT_TRUE(std::holds_alternative<Launched>(launched));
  auto& l = std::get<Launched>(launched);
  EXPECT_EQ(readLine(l.stderrRead), "fake core ADDR own-group=1 pdeathsig=9");
  l.process.terminate();
  auto exit = waitExit(l.process);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->signaled);
  EXPECT_EQ(exit->code, static_cast<uint32_t>(SIGKILL));
}

TEST(ConfinedLaunch, AProcessThatCannotBeConfinedNeverRuns) {
  test::TempDir dir;
  std::string core = test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
  auto img = VerifiedImage::open(core);
  ASSERT_TRUE(img.ok());
  Job job = Job::joiningGroup(0x7ffffff0);  // no such group: joining it fails
  auto launched = launchConfined(*img, core, "ADDR", dir.path(), job);
  ASSERT_TRUE(std::holds_alternative<LaunchError>(launched));
  EXPECT_EQ(std::get<LaunchError>(launched).stage, LaunchError::confine);
  EXPECT_TRUE(std::get<LaunchError>(launched).error.osCode().has_value());
  EXPECT_FALSE(test::fileExists(dir / "fake_core.ran"));
}

TEST(ConfinedLaunch, ClosingTheJobEndsTheProcessAndExitCodesAreReported) {
  test::TempDir dir;
  std::string core = test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
  auto img = VerifiedImage::open(core);
  ASSERT_TRUE(img.ok());
  {
    auto job = Job::create();
    auto launched = launchConfined(*img, core, "A", dir.path(), *job);
    auto& l = std::get<Launched>(launched);
    readLine(l.stderrRead);
    job->close();
    auto exit = waitExit(l.process);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->text(), "signal: 9");
  }
  test::writeText(dir / "fake_core.mode", "exit3");
  auto job = Job::create();
  auto launched = launchConfined(*img, core, "A", dir.path(), *job);
  auto& l = std::get<Launched>(launched);
  auto exit = waitExit(l.process);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->text(), "exit code: 3");
  EXPECT_EQ((ExitStatus{false, 0xC0000005u}).text(), "exit code: 0xc0000005");
}

TEST(ConfinedLaunch, AMissingWorkingDirectoryIsALaunchFailure) {
  test::TempDir dir;
  std::string core = test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
  auto img = VerifiedImage::open(core);
  auto job = Job::create();
  auto launched = launchConfined(*img, core, "A", dir / "nowhere", *job);
  ASSERT_TRUE(std::holds_alternative<LaunchError>(launched));
  EXPECT_EQ(std::get<LaunchError>(launched).stage, LaunchError::launch);
  EXPECT_EQ(std::get<LaunchError>(launched).error.osCode(), ENOENT);
}

TEST(StaleProcess, OnlyAProcessRunningTheGivenImageIsEnded) {
  test::TempDir dir;
  std::string core = test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
  std::string other = test::installFakeCore(KS_FAKE_CORE, dir.path(), "Other");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char* argv[] = {const_cast<char*>(core.c_str()), nullptr};
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execv(core.c_str(), argv);
    _exit(127);
  }
  for (int i = 0; i < 1000 && !test::fileExists(dir / "fake_core.ran"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  struct Case {
    uint32_t pid;
    std::string image;
    bool ended;
  };
  const std::vector<Case> cases = {
      {0, core, false},
      {uint32_t(getpid()), test::installFakeCore(KS_FAKE_CORE, dir.path(), "Self"), false},
      {uint32_t(pid), other, false},  // the same bytes under another name are another program
      {uint32_t(pid), core, true},
      {uint32_t(pid), core, false},  // gone (a zombie until reaped)
  };
  for (const auto& c : cases) {
    auto r = endProcessRunning(c.pid, c.image, std::chrono::milliseconds(5000));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, c.ended) << c.pid << " " << c.image;
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(endProcessRunning(uint32_t(pid), dir / "missing", std::chrono::milliseconds(10)).ok());
}

TEST(Paths, ParentDirectory) {
  EXPECT_EQ(parentDirectory("/opt/k/KestrovaHelperService"), "/opt/k");
  EXPECT_EQ(parentDirectory("/h"), "/");
  EXPECT_EQ(parentDirectory("h"), std::nullopt);
  auto self = currentExecutablePath();
  ASSERT_TRUE(self.ok());
  EXPECT_NE(self->find("kestrova_system_test"), std::string::npos);
}

}  // namespace
}  // namespace ks::sys
