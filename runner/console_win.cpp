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

void tellWindowsConsole(const char* line) {
  // A program of the GUI subsystem has standard handles only when its parent handed them over.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool opened = false;
  if ((!out || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    opened = out != INVALID_HANDLE_VALUE;
  }
  if (!out || out == INVALID_HANDLE_VALUE) return;
  const std::string text = std::string(line) + "\r\n";
  DWORD written = 0;
  WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr);
  if (opened) CloseHandle(out);
}

void initComApartment() {
  // The result is not examined: an apartment set up earlier on this thread serves as well.
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

}  // namespace ks::runner
