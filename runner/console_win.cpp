#include "runner/runner_entry.h"
#include <windows.h>
#include <objbase.h>
#include <cstdio>
#include <iostream>
#include <string>

namespace ks::runner {

bool prepareWindowsConsole(void (*resyncEngineStreams)()) {
  if (AttachConsole(ATTACH_PARENT_PROCESS)) return true;
  if (!IsDebuggerPresent() || !AllocConsole()) return false;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) return false;
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) return false;
  std::ios::sync_with_stdio();
  if (resyncEngineStreams) resyncEngineStreams();
  return true;
}

void initComApartment() {
  // The result is not examined: an apartment set up earlier on this thread serves as well.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

}  // namespace ks::runner
