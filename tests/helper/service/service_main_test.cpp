#include <gtest/gtest.h>

#include <thread>

#include "helper/service/hub/helper_log.h"
#include "helper/service/windows/service_main.h"

namespace ks::helper {
namespace {

namespace scm = sys::scm;

TEST(ShutdownSignal, ASendOrADroppedSenderWakesTheReceiver) {
  {
    auto [sender, receiver] = ShutdownSignal::make();
    EXPECT_FALSE(receiver.poll());
    std::thread t([&] { sender.send(true); });
    receiver.waitChanged();
    t.join();
    EXPECT_TRUE(receiver.value());
    EXPECT_FALSE(receiver.poll()) << "the version was remembered";
  }
  {
    auto [sender, receiver] = ShutdownSignal::make();
    int watched = 0;
    receiver.watch([&] { ++watched; });
    sender.drop();
    receiver.waitChanged();
    EXPECT_TRUE(receiver.poll());
    EXPECT_FALSE(receiver.value());
    EXPECT_EQ(watched, 1);
  }
}

TEST(HelperControlHandler, OnlyStopAndInterrogateAreAccepted) {
  struct Case {
    uint32_t control;
    uint32_t answer;
    bool raises;
  } cases[] = {
      {scm::kControlStop, 0, true},          {scm::kControlInterrogate, 0, false},
      {scm::kControlPause, 120, false},      {scm::kControlContinue, 120, false},
      {scm::kControlShutdown, 120, false},   {0x0F /* pre-shutdown */, 120, false},
      {128 /* user-defined */, 120, false},
  };
  for (const auto& c : cases) {
    auto [sender, receiver] = ShutdownSignal::make();
    EXPECT_EQ(helperControlHandler(sender, c.control), c.answer) << c.control;
    EXPECT_EQ(receiver.value(), c.raises) << c.control;
  }
}

struct RecordingStatus : sys::ServiceStatusHandle {
  std::vector<sys::ServiceStatus> reports;
  int failAt = -1;
  sys::Status report(const sys::ServiceStatus& s) override {
    reports.push_back(s);
    if (static_cast<int>(reports.size()) - 1 == failAt) return sys::winapiError(6);
    return {};
  }
};

TEST(RunHelperService, ReportsStartPendingThenStoppedWithTheServerResult) {
  struct Case {
    const char* name;
    bool serverFails;
    uint32_t exitCode;
    std::string error;
  } cases[] = {{"clean run", false, 0, ""}, {"server error", true, 1, "run helper service"}};
  for (const auto& c : cases) {
    auto status = std::make_shared<RecordingStatus>();
    sys::ServiceControlFn handler;
    ServiceMainDeps deps;
    deps.registerHandler = [&](const std::string& name, sys::ServiceControlFn h)
        -> sys::Result<std::shared_ptr<sys::ServiceStatusHandle>> {
      EXPECT_EQ(name, "KestrovaHelperService");
      handler = std::move(h);
      return std::shared_ptr<sys::ServiceStatusHandle>(status);
    };
    deps.makeRuntime = [] { return std::make_unique<HelperRuntime>(1, 1); };
    deps.runServer = [&](HelperRuntime&, const std::string& owner, std::shared_ptr<sys::ServiceStatusHandle>,
                         ShutdownSignal::Receiver shutdown) -> sys::Status {
      EXPECT_EQ(owner, "S-1-5-21-7");
      // The STOP control is the only way the server learns to stop.
      std::thread([&] { EXPECT_EQ(handler(scm::kControlStop, 0, nullptr), 0u); }).join();
      shutdown.waitChanged();
      EXPECT_TRUE(shutdown.value());
      if (c.serverFails) return sys::Error("bind helper server: boom");
      return {};
    };
    auto result = runHelperService(std::string("S-1-5-21-7"), deps);
    EXPECT_EQ(result.ok(), c.error.empty()) << c.name;
    if (!result.ok()) {
      EXPECT_EQ(result.error().message(), c.error);
    }
    ASSERT_EQ(status->reports.size(), 2u) << c.name;
    EXPECT_EQ(status->reports[0].currentState, scm::kStartPending);
    EXPECT_EQ(status->reports[0].checkPoint, 1u);
    EXPECT_EQ(status->reports[0].waitHint, 10000u);
    EXPECT_EQ(status->reports[0].controlsAccepted, 0u);
    EXPECT_EQ(status->reports[1].currentState, scm::kStopped);
    EXPECT_EQ(status->reports[1].win32ExitCode, c.exitCode) << c.name;
  }
}

TEST(RunHelperService, WithoutOwnerOrHandlerNothingIsReported) {
  bool registered = false;
  ServiceMainDeps deps;
  deps.registerHandler = [&](const std::string&, sys::ServiceControlFn)
      -> sys::Result<std::shared_ptr<sys::ServiceStatusHandle>> {
    registered = true;
    return sys::winapiError(1063);
  };
  auto none = runHelperService(std::nullopt, deps);
  EXPECT_EQ(none.error().message(), "the helper service has no owner");
  EXPECT_FALSE(registered);
  auto failed = runHelperService(std::string("S-1-5-18"), deps);
  EXPECT_EQ(failed.error().message(), "register helper service control handler");
}

TEST(HelperLog, KeepsTheLastHundredLines) {
  HelperLog log;
  for (int i = 1; i <= 101; ++i) log.append("line " + std::to_string(i));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), "line 2");
  EXPECT_EQ(lines.back(), "line 101");
}

}  // namespace
}  // namespace ks::helper
