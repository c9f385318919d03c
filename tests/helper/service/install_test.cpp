#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>

#include "helper/service/install.h"
#include "tests/platform/system/test_util.h"

namespace ks::helper {
namespace {

using namespace std::chrono_literals;
namespace scm = sys::scm;

// A scripted service manager: the old registration answers its states in turn (the last one
// repeats), the new one likewise.
struct FakeScm {
  bool exists = false;
  int markedPolls = 0;  // opens answering "marked for deletion" before the service is gone; -1: forever
  std::deque<uint32_t> oldStates;
  std::deque<uint32_t> newStates{scm::kRunning};
  int stopError = 0;
  int startError = 0;
  int managerError = 0;
  std::vector<std::string> calls;
  std::optional<sys::ServiceConfig> created;
  std::optional<sys::FailureActions> failure;
};

uint32_t next(std::deque<uint32_t>& q) {
  uint32_t s = q.front();
  if (q.size() > 1) q.pop_front();
  return s;
}

struct FakeService : sys::ServiceHandle {
  FakeScm& f;
  bool isNew;
  FakeService(FakeScm& fake, bool n) : f(fake), isNew(n) {}
  sys::Result<sys::ServiceStatus> queryStatus() override {
    f.calls.push_back(isNew ? "query new" : "query old");
    sys::ServiceStatus s;
    s.currentState = next(isNew ? f.newStates : f.oldStates);
    return s;
  }
  sys::Status control(uint32_t code) override {
    f.calls.push_back("stop");
    if (f.stopError) return sys::winapiError(f.stopError);
    return {};
  }
  sys::Status start() override {
    f.calls.push_back("start");
    if (f.startError) return sys::winapiError(f.startError);
    return {};
  }
  sys::Status remove() override {
    f.calls.push_back("delete");
    f.exists = false;
    return {};
  }
  sys::Status setFailureActions(const sys::FailureActions& a) override {
    f.failure = a;
    return {};
  }
};

struct FakeManager : sys::ServiceManagerHandle {
  FakeScm& f;
  explicit FakeManager(FakeScm& fake) : f(fake) {}
  sys::Result<std::unique_ptr<sys::ServiceHandle>> openService(const std::string& name, uint32_t) override {
    EXPECT_EQ(name, "KestrovaHelperService");
    if (f.markedPolls != 0) {
      if (f.markedPolls > 0) --f.markedPolls;
      return sys::winapiError(scm::kErrServiceMarkedForDelete);
    }
    if (!f.exists) return sys::winapiError(scm::kErrServiceDoesNotExist);
    return std::unique_ptr<sys::ServiceHandle>(new FakeService(f, false));
  }
  sys::Result<std::unique_ptr<sys::ServiceHandle>> createService(const sys::ServiceConfig& c, uint32_t) override {
    f.calls.push_back("create");
    f.created = c;
    return std::unique_ptr<sys::ServiceHandle>(new FakeService(f, true));
  }
};

struct Harness {
  FakeScm fake;
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  bool folderRefused = false;
  InstallDeps deps() {
    InstallDeps d;
    d.openManager = [this](uint32_t) -> sys::Result<std::unique_ptr<sys::ServiceManagerHandle>> {
      if (fake.managerError) return sys::winapiError(fake.managerError);
      return std::unique_ptr<sys::ServiceManagerHandle>(new FakeManager(fake));
    };
    d.accountSid = [](uint32_t pid) -> sys::Result<std::string> {
      if (pid == 99) return sys::Error::os(3);
      return std::string("S-1-5-21-1-2-3-1001");
    };
    d.executablePath = [] { return sys::Result<std::string>(std::string("C:\\Program Files\\K\\KestrovaHelperService.exe")); };
    d.checkFolder = [this](const std::string&) {
      return folderRefused ? sys::Status(sys::Error("refuse to install from a folder that users other than administrators can change"))
                           : sys::Status{};
    };
    d.now = [this] { return now; };
    d.sleep = [this](std::chrono::milliseconds ms) {
      now += ms;
      ++sleeps;
    };
    return d;
  }
};

TEST(InstallHelperService, ReplacesARunningRegistrationAndWaitsUntilTheNewOneRuns) {
  Harness h;
  h.fake.exists = true;
  h.fake.oldStates = {scm::kRunning, scm::kStopPending, scm::kStopped};
  h.fake.newStates = {scm::kStartPending, scm::kRunning};
  ASSERT_TRUE(installHelperService(42, h.deps()).ok());
  std::vector<std::string> expected = {"query old", "stop",   "query old", "query old", "delete",
                                       "create",    "start",  "query new", "query new"};
  EXPECT_EQ(h.fake.calls, expected);
  ASSERT_TRUE(h.fake.created);
  EXPECT_EQ(h.fake.created->commandLine,
            "\"C:\\Program Files\\K\\KestrovaHelperService.exe\" --owner-sid S-1-5-21-1-2-3-1001");
  EXPECT_EQ(h.fake.created->startType, scm::kAutoStart);
  EXPECT_EQ(h.fake.created->serviceType, scm::kWin32OwnProcess);
  ASSERT_TRUE(h.fake.failure);
  EXPECT_EQ(h.fake.failure->resetPeriodSeconds, 86400u);
  EXPECT_EQ(h.fake.failure->restartDelaysMs, (std::vector<uint32_t>{5000, 5000, 5000}));
}

TEST(InstallHelperService, FailuresCarryTheirContextPhrase) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> setup;
    uint32_t pid;
    std::string message;
    bool created;
  } cases[] = {
      {"owner gone", [](Harness&) {}, 99, "read the account of process 99", false},
      {"no rights", [](Harness& h) { h.fake.managerError = 5; }, 42, "open Windows service manager", false},
      {"no rights, loose folder",
       [](Harness& h) {
         h.fake.managerError = 5;
         h.folderRefused = true;
       },
       42, "open Windows service manager", false},
      {"old stuck stopping",
       [](Harness& h) {
         h.fake.exists = true;
         h.fake.oldStates = {scm::kStopPending};
       },
       42, "timed out waiting for helper service to stop from StopPending", false},
      {"marked for deletion forever", [](Harness& h) { h.fake.markedPolls = -1; }, 42,
       "timed out waiting for helper service deletion", false},
      {"stopped during start", [](Harness& h) { h.fake.newStates = {scm::kStartPending, scm::kStopped}; }, 42,
       "helper service stopped during startup", true},
      {"never runs", [](Harness& h) { h.fake.newStates = {scm::kStartPending}; }, 42,
       "timed out waiting for helper service to run from StartPending", true},
      {"start refused", [](Harness& h) { h.fake.startError = 1053; }, 42, "start helper service", true},
      {"stop refused",
       [](Harness& h) {
         h.fake.exists = true;
         h.fake.oldStates = {scm::kRunning};
         h.fake.stopError = 5;
       },
       42, "stop helper service", false},
  };
  for (const auto& c : cases) {
    Harness h;
    c.setup(h);
    auto result = installHelperService(c.pid, h.deps());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    EXPECT_EQ(h.fake.created.has_value(), c.created) << c.name;
  }
}

TEST(InstallHelperService, StopPendingGetsNoFurtherStopAndTheWaitIsTenSeconds) {
  Harness h;
  h.fake.exists = true;
  h.fake.oldStates = {scm::kRunning, scm::kStopPending};
  ASSERT_FALSE(installHelperService(42, h.deps()).ok());
  EXPECT_EQ(std::count(h.fake.calls.begin(), h.fake.calls.end(), "stop"), 1);
  EXPECT_EQ(h.sleeps, 100) << "polls every 100 ms for 10 s";
}

TEST(InstallHelperService, AlreadyRunningAndControlRefusalsAreTolerated) {
  Harness h;
  h.fake.startError = scm::kErrServiceAlreadyRunning;
  EXPECT_TRUE(installHelperService(42, h.deps()).ok());

  Harness g;
  g.fake.exists = true;
  g.fake.oldStates = {scm::kStartPending, scm::kStartPending, scm::kStopped};
  g.fake.stopError = scm::kErrServiceCannotAcceptCtrl;
  EXPECT_TRUE(installHelperService(42, g.deps()).ok());
  EXPECT_EQ(std::count(g.fake.calls.begin(), g.fake.calls.end(), "stop"), 2) << "sent again at every poll";

  Harness n;
  n.fake.exists = true;
  n.fake.oldStates = {scm::kRunning};
  n.fake.stopError = scm::kErrServiceNotActive;
  EXPECT_TRUE(installHelperService(42, n.deps()).ok());
}

TEST(InstallHelperService, RefusesAFolderThatOthersCanChangeBeforeTouchingTheOldRegistration) {
  struct Case {
    const char* name;
    const char* loosened;  // the file made writable by everyone, "" for the folder, nullptr for none
  } cases[] = {
      {"admin-only folder", nullptr},
      {"folder writable by everyone", ""},
      {"helper writable by everyone", "KestrovaHelperService"},
      {"core writable by everyone", "KestrovaCore"},
      {"settings writable by everyone", "KestrovaHelperService.conf"},
      {"application writable by everyone", "Kestrova"},
  };
  for (const auto& c : cases) {
    ks::test::TempDir dir;
    for (const char* name : {"KestrovaHelperService", "KestrovaCore", "KestrovaHelperService.conf", "Kestrova"}) {
      ks::test::writeText(dir / name, "x");
      chmod((dir / name).c_str(), 0755);
    }
    std::string loosened = c.loosened ? (*c.loosened ? dir / c.loosened : dir.path()) : "";
    if (c.loosened) chmod(loosened.c_str(), 0777);
    Harness h;
    h.fake.exists = true;
    h.fake.oldStates = {scm::kRunning, scm::kStopped};
    auto deps = h.deps();
    deps.executablePath = [&] { return sys::Result<std::string>(dir / "KestrovaHelperService"); };
    deps.checkFolder = nullptr;
    auto result = installHelperService(42, deps);
    if (!c.loosened) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().message();
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message(),
              "refuse to install from a folder that users other than administrators can change")
        << c.name;
    EXPECT_EQ(result.error().causes(), std::vector<std::string>{loosened + " can be written by every user"}) << c.name;
    EXPECT_TRUE(h.fake.calls.empty()) << "the old registration is left as it was: " << c.name;
  }
  // Files that are not there yet can only be added by whoever can change the folder.
  ks::test::TempDir bare;
  ks::test::writeText(bare / "KestrovaHelperService", "x");
  chmod((bare / "KestrovaHelperService").c_str(), 0755);
  EXPECT_TRUE(checkInstallFolder(bare / "KestrovaHelperService").ok());
}

TEST(UninstallHelperService, NothingRegisteredIsSuccessAndAMarkedServiceIsWaitedFor) {
  Harness h;
  EXPECT_TRUE(uninstallHelperService(h.deps()).ok());
  EXPECT_TRUE(h.fake.calls.empty());

  Harness m;
  m.fake.markedPolls = 3;
  EXPECT_TRUE(uninstallHelperService(m.deps()).ok());
  EXPECT_EQ(m.sleeps, 2);

  Harness r;
  r.fake.exists = true;
  r.fake.oldStates = {scm::kRunning, scm::kStopped};
  EXPECT_TRUE(uninstallHelperService(r.deps()).ok());
  EXPECT_EQ(r.fake.calls, (std::vector<std::string>{"query old", "stop", "query old", "delete"}));
}

}  // namespace
}  // namespace ks::helper
