#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system/service_manager.h"
#include "tests/platform/system/test_util.h"

namespace ks::sys {
namespace {

TEST(ServiceManagerStandIn, RegistrationsAreCreatedFoundAndDeleted) {
  if (geteuid() != 0) GTEST_SKIP() << "creating services needs root";
  test::TempDir root;
  setenv("KESTROVA_SCM_ROOT", root.path().c_str(), 1);
  auto scm = openServiceManager(scm::kManagerConnect | scm::kManagerCreateService);
  ASSERT_TRUE(scm.ok());
  auto missing = (*scm)->openService("Demo", scm::kServiceQueryStatus);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().osCode(), scm::kErrServiceDoesNotExist);
  EXPECT_EQ(missing.error().message(), "IO error in winapi call");

  ServiceConfig config{"Demo", "Demo", scm::kWin32OwnProcess, scm::kAutoStart, scm::kErrorNormal, "/bin/true"};
  auto created = (*scm)->createService(config, scm::kServiceQueryStatus | scm::kServiceChangeConfig);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ((*created)->queryStatus()->currentState, scm::kStopped);
  EXPECT_TRUE((*created)->setFailureActions({86400, {5000, 5000, 5000}}).ok());
  EXPECT_EQ((*scm)->createService(config, 0).error().osCode(), scm::kErrServiceExists);

  auto opened = (*scm)->openService("Demo", scm::kDelete | scm::kServiceStop | scm::kServiceQueryStatus);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ((*opened)->control(scm::kControlStop).error().osCode(), scm::kErrServiceNotActive);
  EXPECT_TRUE((*opened)->remove().ok());
  EXPECT_EQ((*scm)->openService("Demo", scm::kServiceQueryStatus).error().osCode(), scm::kErrServiceDoesNotExist);
}

TEST(ServiceManagerStandIn, TheDispatcherNeedsTheServiceManager) {
  unsetenv("KESTROVA_SCM_SERVICE");
  bool ran = false;
  auto result = runServiceDispatcher("Demo", [&](const std::vector<std::string>&) { ran = true; });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().osCode(), scm::kErrFailedServiceControllerConnect);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(registerServiceControlHandler("Demo", [](uint32_t, uint32_t, void*) { return 0u; }).ok());
}

}  // namespace
}  // namespace ks::sys
