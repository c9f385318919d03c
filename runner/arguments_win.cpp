#include "runner/runner_entry.h"
#include <windows.h>
#include <shellapi.h>

namespace ks::runner {

// The process command line split by the shell's rules, program name dropped, as UTF-8.
std::vector<std::string> windowsArguments() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::u16string> wide;
  if (list) {
    for (int i = 1; i < count; ++i) wide.emplace_back(reinterpret_cast<const char16_t*>(list[i]));
    LocalFree(list);
  }
  return argumentsFromUtf16(wide);
}

}  // namespace ks::runner
