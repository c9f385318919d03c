/*
 * Runs the steps of a start in a fixed order, where the clean-up or a found window ends it before
 * the console, the thread or the application is touched.
 */
#include "runner/runner_entry.h"
#include "platform/system/text.h"
#include <algorithm>

namespace ks::runner {

int runRunner(std::vector<std::string> arguments, RunnerHost& host) {
  // The clean-up is exact: "--Clear-Stale-Proxy" or "--clear-stale-proxy=1" start normally.
  if (std::find(arguments.begin(), arguments.end(), kClearStaleProxySwitch) != arguments.end()) {
    auto clear = reinterpret_cast<ClearStaleProxyFn>(host.nativeSymbol(kClearStaleProxyExport));
    // A missing export counts as a failed clean-up and exits with 1.
    return clear && clear() ? 0 : 1;
  }
  if (auto find = reinterpret_cast<FindRunningWindowFn>(host.nativeSymbol(kFindRunningWindowExport))) {
    if (void* running = find()) {
      // Without the activate export the start still ends with 0, because a window is already
      // running.
      if (auto activate = reinterpret_cast<ActivateWindowFn>(host.nativeSymbol(kActivateWindowExport))) activate(running);
      return 0;
    }
  }
  host.prepareConsole();
  host.prepareThread();
  return host.hostApplication(std::move(arguments));
}

std::vector<std::string> argumentsFromUtf16(const std::vector<std::u16string>& arguments) {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  for (const auto& a : arguments) {
    bool valid = true;
    std::string text = sys::fromUtf16(a, &valid);
    // The empty string holds the place, so later arguments keep their positions.
    out.push_back(valid ? std::move(text) : std::string());
  }
  return out;
}

}  // namespace ks::runner
