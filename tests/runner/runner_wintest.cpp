// The runner's Windows side under Wine: UTF-16 arguments, the native library loaded from the
// program's folder only, and the start decisions over the real hostlink.dll.
#include <windows.h>
#include <string>
#include <vector>
#include "runner/native_library.h"
#include "runner/runner_entry.h"
#include "runner/title_bar.h"
#include "tests/platform/system/wintest.h"

using namespace ks::runner;

namespace {

struct LibraryHost : RunnerHost {
  const NativeLibrary& library;
  int hosted = 0;
  explicit LibraryHost(const NativeLibrary& l) : library(l) {}
  void* nativeSymbol(const char* name) override { return library.symbol(name); }
  void prepareConsole() override {}
  void prepareThread() override {}
  int hostApplication(std::vector<std::string>) override { return ++hosted, 5; }
};

}  // namespace

KS_WINTEST(ArgumentsWithBadUtf16BecomeEmpty) {
  const auto out = argumentsFromUtf16({u"d\u00e9j\u00e0", std::u16string(u"a") + char16_t(0xDC00)});
  KS_CHECK_EQ(out.size(), size_t(2));
  KS_CHECK_EQ(out[0], std::string("d\xC3\xA9j\xC3\xA0"));
  KS_CHECK_EQ(out[1], std::string());
}

KS_WINTEST(TheSharedLibraryComesFromTheProgramFolder) {
  // hostlink.dll is copied beside this program; the current folder is elsewhere.
  SetCurrentDirectoryW(L"C:\\");
  const NativeLibrary& shared = NativeLibrary::shared();
  KS_CHECK(shared.loaded());
  KS_CHECK(shared.symbol(kClearStaleProxyExport) != nullptr);
  KS_CHECK(shared.symbol("no_such_export") == nullptr);
  KS_CHECK(!NativeLibrary(applicationDir() + "\\missing.dll").loaded());
}

KS_WINTEST(StartDecisionsOverTheRealLibrary) {
  const NativeLibrary& shared = NativeLibrary::shared();
  LibraryHost host(shared);
  KS_CHECK_EQ(runRunner({"--clear-stale-proxy"}, host), 0);
  KS_CHECK_EQ(host.hosted, 0);
  // No window titled Kestrova exists: the start goes on to hosting.
  KS_CHECK_EQ(runRunner({"x"}, host), 5);
  KS_CHECK_EQ(host.hosted, 1);

  NativeLibrary none("");
  LibraryHost without(none);
  KS_CHECK_EQ(runRunner({"--clear-stale-proxy"}, without), 1);
  KS_CHECK_EQ(runRunner({}, without), 5);
  // A window of that title that the library's hook has seen carries this data folder: a second
  // start on that folder hands over and exits 0, a start on another folder goes on to hosting.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KestrovaRunnerTest";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"Kestrova", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!w) throw ks::wintest::Skip{"no window can be created here (error " + std::to_string(GetLastError()) + ")"};
  KS_CHECK_EQ(runRunner({}, host), 5);  // the title alone is not this folder's window
  KS_CHECK_EQ(host.hosted, 2);
  using Hook = bool (*)(void*, uint32_t, uintptr_t, intptr_t, intptr_t*);
  auto hook = reinterpret_cast<Hook>(shared.symbol(kWindowMessageExport));
  KS_CHECK(hook != nullptr);
  intptr_t result = 0;
  hook(w, WM_NULL, 0, 0, &result);
  KS_CHECK_EQ(runRunner({}, host), 0);
  KS_CHECK_EQ(host.hosted, 2);
  _wputenv(L"KESTROVA_HOME=C:\\another-data-folder");  // the library reads the C runtime's copy
  KS_CHECK_EQ(runRunner({}, host), 5);
  KS_CHECK_EQ(host.hosted, 3);
  _wputenv(L"KESTROVA_HOME=");
  DestroyWindow(w);
}

KS_WINTEST(TitleBarReadsTheAppTheme) {
  HKEY key;
  KS_CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                           nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS);
  DWORD dark = 0;
  RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dark), sizeof dark);
  KS_CHECK(appsUseLightTheme() == std::optional<uint32_t>(0));
  RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"), 4);
  KS_CHECK(!appsUseLightTheme().has_value());  // another type: the system default stays
  RegDeleteValueW(key, L"AppsUseLightTheme");
  RegCloseKey(key);
}

KS_WINTEST(ConsoleAndApartment) {
  // Started from Wine's console: the parent console is there to attach to.
  prepareWindowsConsole();
  initComApartment();
  std::printf("runner_wintest: still writing after the console step\n");
}

KS_WINTEST(VersionInformationNamesTheProduct) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
  KS_CHECK(size > 0);
  std::vector<char> data(size);
  KS_CHECK(GetFileVersionInfoW(self, 0, size, data.data()));
  auto text = [&](const wchar_t* key) {
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return std::wstring();
    return std::wstring(value);
  };
  KS_CHECK(text(L"ProductName") == L"Kestrova");
  KS_CHECK(text(L"OriginalFilename") == L"Kestrova.exe");
  KS_CHECK(text(L"FileVersion") == L"3.2.8+2026112919");
}

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return ks::wintest::runAll();
}
