/*
 * Loads hostlink.dll with LoadLibraryExW and resolves its exports with GetProcAddress. shared()
 * tries the load once per process; a failed load leaves the handle null, and symbol() then answers
 * null.
 */
#include "runner/native_library.h"
#include "platform/system/text.h"
#include <windows.h>
#include <mutex>

namespace ks::runner {


std::string applicationDir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n is
    // accepted; otherwise the buffer doubles, 260 to 520 and on, and the call is repeated.
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return ".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string(".") : sys::fromWide(path.substr(0, slash));
}

const char* nativeLibraryFileName() { return "hostlink.dll"; }

// For an absolute path the flag makes Windows search the DLL's own folder for its dependencies.
NativeLibrary::NativeLibrary(const std::string& path)
    : handle_(path.empty() ? nullptr : reinterpret_cast<void*>(LoadLibraryExW(sys::toWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))) {}

NativeLibrary& NativeLibrary::shared() {
  static NativeLibrary* library = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    library = new NativeLibrary();
    // The system folder and the application's folder only: never the current folder or PATH.
    library->handle_ = reinterpret_cast<void*>(
        LoadLibraryExW(L"hostlink.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR));
  });
  return *library;
}

void* NativeLibrary::symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

}  // namespace ks::runner
