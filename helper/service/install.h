// Installing and removing the helper service.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/error.h"
#include "platform/system/service_manager.h"

namespace ks::helper {

// The parts of the system the install sequence uses; tests give their own.
struct InstallDeps {
  std::function<sys::Result<std::unique_ptr<sys::ServiceManagerHandle>>(uint32_t access)> openManager =
      sys::openServiceManager;
  std::function<sys::Result<std::string>(uint32_t pid)> accountSid;  // default: accountSidOfProcess
  std::function<sys::Result<std::string>()> executablePath;          // default: the running executable
  std::function<sys::Status(const std::string& helperPath)> checkFolder;  // default: checkInstallFolder
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  std::function<void(std::chrono::milliseconds)> sleep;  // default: sleeps
};

// The service's command line: the quoted helper path, "--owner-sid" and the SID.
std::string serviceCommandLine(const std::string& helperPath, const std::string& ownerSid);
const char* serviceStateName(uint32_t state);

// The helper runs as the system, so its folder and the files it reads or starts there (itself,
// the core, the settings, the application) must be changeable by administrators only.
sys::Status checkInstallFolder(const std::string& helperPath);
sys::Status installHelperService(uint32_t ownerPid, const InstallDeps& deps = {});
sys::Status uninstallHelperService(const InstallDeps& deps = {});
sys::Status removeExistingService(sys::ServiceManagerHandle& manager, const InstallDeps& deps);
sys::Status waitForServiceDeletion(sys::ServiceManagerHandle& manager, const InstallDeps& deps);

}  // namespace ks::helper
