// KestrovaHelperService: install, uninstall, or run as the service of one owner.
#include <cstdio>
#include <string>
#include <vector>

#include "helper/service/command_line.h"
#include "helper/service/install.h"
#include "helper/service/peer/server.h"
#include "helper/service/windows/service_main.h"
#include "platform/system/service_manager.h"
#include "platform/system/text.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

std::vector<ks::helper::HelperArg> commandLineArgs(int argc, char** argv) {
  std::vector<ks::helper::HelperArg> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide && i < count; ++i) {
    bool valid = true;
    std::string text = ks::sys::fromWide(wide[i], &valid);
    args.push_back({std::move(text), valid});
  }
  if (wide) LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) {
    std::string text = argv[i];
    bool valid = ks::sys::isValidUtf8(text);
    args.push_back({valid ? text : ks::sys::lossyUtf8(text), valid});
  }
#endif
  return args;
}

ks::sys::Status runAction(const ks::helper::HelperCommand& command) {
  using namespace ks::helper;
  if (auto* install = std::get_if<InstallCommand>(&command)) return installHelperService(install->ownerPid);
  if (std::holds_alternative<UninstallCommand>(command)) return uninstallHelperService();
  const auto& run = std::get<RunCommand>(command);
  storeOwnerSid(run.ownerSid);
  return ks::sys::runServiceDispatcher(kServiceName, [](const std::vector<std::string>&) {
    // Failures inside the service reach only its status reports.
    (void)runHelperService(ownerSid());
  });
}

}  // namespace

int main(int argc, char** argv) {
  auto command = ks::helper::parseHelperCommand(commandLineArgs(argc, argv));
  ks::sys::Status result = command ? runAction(*command) : ks::sys::Status(command.error());
  if (!result) {
    std::string report = ks::helper::errorReport(result.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
  }
  return 0;
}
