// The helper's command line: install, uninstall, or run as the service for one owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/system/error.h"

namespace ks::helper {

// One argument as UTF-8, and whether it was valid text.
struct HelperArg {
  std::string text;
  bool valid = true;
};

struct InstallCommand {
  uint32_t ownerPid;
};
struct UninstallCommand {};
struct RunCommand {
  std::string ownerSid;
};
using HelperCommand = std::variant<InstallCommand, UninstallCommand, RunCommand>;

sys::Result<HelperCommand> parseHelperCommand(const std::vector<HelperArg>& args);
bool isSidText(const HelperArg& arg);
std::optional<uint32_t> parseProcessId(const HelperArg& arg);

// "Error: <message>", then the causes under "Caused by:".
std::string errorReport(const sys::Error& error);

}  // namespace ks::helper
