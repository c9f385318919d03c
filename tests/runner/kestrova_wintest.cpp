// Kestrova.exe under Wine, started as a user would start it: from folders beside this program that
// hold the installed layout ("kestrova": the program, hostlink.dll and the test engine as
// data\app.so; "kestrova-bare": the same without hostlink.dll). The test engine logs what it sees.
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/system/system_proxy.h"
#include "platform/system/text.h"
#include "runner/native_library.h"
#include "tests/platform/system/wintest.h"

using ks::runner::applicationDir;

namespace {

constexpr const wchar_t* kWindowClass = L"KestrovaRunnerWindow";

std::wstring wide(const std::string& s) { return ks::sys::toWide(s); }

std::string tempFolder(const std::string& name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::string dir = ks::sys::fromWide(tmp) + name + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount());
  CreateDirectoryW(wide(dir).c_str(), nullptr);
  return dir;
}

std::string readFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(wide(path)), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

size_t indexOf(const std::vector<std::string>& log, const std::string& line) {
  auto it = std::find(log.begin(), log.end(), line);
  return it == log.end() ? size_t(-1) : size_t(it - log.begin());
}

// One start of the program, with these variables added to the environment it inherits.
struct Start {
  PROCESS_INFORMATION pi{};
  bool started = false;

  Start(const std::string& folder, const std::wstring& arguments,
        const std::vector<std::pair<std::wstring, std::wstring>>& environment = {}) {
    const std::wstring program = wide(applicationDir() + "\\" + folder + "\\Kestrova.exe");
    std::wstring command = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), nullptr);
  }
  ~Start() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 99);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The exit code; -1 when the program still runs after `ms`.
  long exitCode(DWORD ms) const {
    if (!started || WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return long(code);
  }
};

// The program's shown main window, waited for.
HWND shownWindow(DWORD ms = 20000) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    HWND w = FindWindowW(kWindowClass, L"Kestrova");
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

bool waitFor(const std::string& logPath, const std::string& line, DWORD ms = 10000) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (indexOf(lines(readFile(logPath)), line) != size_t(-1)) return true;
    Sleep(50);
  }
  return false;
}

int windowsOfTheProgram() {
  int count = 0;
  EnumWindows(
      [](HWND w, LPARAM n) -> BOOL {
        wchar_t name[64];
        if (GetClassNameW(w, name, 64) && std::wstring(name) == kWindowClass) ++*reinterpret_cast<int*>(n);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

SIZE sizeOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void requireWindows() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KestrovaWintestProbe";
  RegisterClassW(&wc);
  HWND probe = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  if (!probe) KS_SKIP("no window can be created here (Wine needs an X display)");
  DestroyWindow(probe);
}

bool hasConsole() {
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  CloseHandle(console);
  return true;
}

// The DPI the test engine was told for the window's monitor.
int loggedDpi(const std::vector<std::string>& log) {
  for (const auto& l : log)
    if (l.rfind("dpi ", 0) == 0) return std::atoi(l.c_str() + 4);
  return 0;
}

}  // namespace

KS_WINTEST(ProgramCarriesIconVersionAndManifest) {
  const std::wstring program = wide(applicationDir() + "\\kestrova\\Kestrova.exe");
  HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  KS_CHECK(image != nullptr);
  // A GUI-subsystem program.
  const auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR(3));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  KS_CHECK_EQ(int(nt->OptionalHeader.Subsystem), int(IMAGE_SUBSYSTEM_WINDOWS_GUI));
  // Icon group 101: eight sizes from 16 to 256 pixels, 32 bits each.
  HRSRC group = FindResourceW(image, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  KS_CHECK(group != nullptr);
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(image, group)));
  const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
  KS_CHECK_EQ(int(count), 8);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const BYTE* entry = dir + 6 + 14 * i;
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    KS_CHECK_EQ(int(*reinterpret_cast<const WORD*>(entry + 6)), 32);
  }
  KS_CHECK((sizes == std::vector<int>{16, 24, 32, 48, 64, 96, 128, 256}));
  // The manifest beside it: the invoker's rights, per-monitor DPI awareness.
  HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  KS_CHECK(manifest != nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                         SizeofResource(image, manifest));
  KS_CHECK(text.find("PerMonitorV2") != std::string::npos);
  KS_CHECK(text.find("asInvoker") != std::string::npos);
  KS_CHECK(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */) != nullptr);
  FreeLibrary(image);
}

KS_WINTEST(StaleProxySwitchTouchesOnlyAProxyTheMarkerShowsIsOurs) {
  using ks::sys::ProxySetting;
  auto before = ks::sys::readSystemProxySetting();
  KS_CHECK(before.ok());
  // Without the native library the switch fails.
  KS_CHECK_EQ(Start("kestrova-bare", L"--clear-stale-proxy").exitCode(15000), 1L);

  const std::string home = tempFolder("ks-stale");
  const std::string marker = home + "\\system_proxy_active.marker";
  const std::vector<std::pair<std::wstring, std::wstring>> env{{L"KESTROVA_HOME", wide(home)}};
  auto manual = [](const std::string& server) {
    ProxySetting s;
    s.manual = true;
    s.server = server;
    return s;
  };
  // The marker holds "1"; the user's earlier setting is the one the library kept beside it.
  auto writeMarker = [&](const ProxySetting& previous) {
    std::ofstream(std::filesystem::path(wide(marker)), std::ios::binary) << "1";
    std::ofstream(std::filesystem::path(wide(home + "\\system_proxy_saved")), std::ios::binary)
        << ks::sys::encodeProxySetting(previous);
  };
  // Another tool's loopback proxy, no marker: nothing of ours is stale.
  KS_CHECK(ks::sys::writeSystemProxySetting(manual("127.0.0.1:8888")).ok());
  KS_CHECK_EQ(Start("kestrova", L"--clear-stale-proxy --other", env).exitCode(15000), 0L);
  KS_CHECK(ks::sys::readSystemProxySetting().value() == manual("127.0.0.1:8888"));

  // Ours, marked: the user's earlier setting comes back and the marker goes.
  KS_CHECK(ks::sys::writeSystemProxySetting(manual("127.0.0.1:7890")).ok());
  writeMarker(manual("10.1.2.3:3128"));
  KS_CHECK_EQ(Start("kestrova", L"--clear-stale-proxy", env).exitCode(15000), 0L);
  KS_CHECK(ks::sys::readSystemProxySetting().value() == manual("10.1.2.3:3128"));
  KS_CHECK(GetFileAttributesW(wide(marker).c_str()) == INVALID_FILE_ATTRIBUTES);

  // Marked, but the user has set another proxy since: it stays.
  writeMarker(ProxySetting{});
  KS_CHECK(ks::sys::writeSystemProxySetting(manual("192.168.7.1:80")).ok());
  KS_CHECK_EQ(Start("kestrova", L"--clear-stale-proxy", env).exitCode(15000), 0L);
  KS_CHECK(ks::sys::readSystemProxySetting().value() == manual("192.168.7.1:80"));
  KS_CHECK(GetFileAttributesW(wide(marker).c_str()) == INVALID_FILE_ATTRIBUTES);

  (void)ks::sys::writeSystemProxySetting(before.value());
}

KS_WINTEST(WindowOpensAtTheFirstFrameHandsOverAndClosesCleanly) {
  requireWindows();
  const std::string log = tempFolder("ks-engine") + "\\engine.log";
  const std::vector<std::pair<std::wstring, std::wstring>> env{{L"KS_TEST_ENGINE_LOG", wide(log)}};
  Start first("kestrova", L"x \"d\u00e9j\u00e0 vu\"", env);
  HWND w = shownWindow();
  KS_CHECK(w != nullptr);
  KS_CHECK(waitFor(log, "reply 71 0") && waitFor(log, "reply 76 0"));
  auto seen = lines(readFile(log));
  const int dpi = loggedDpi(seen);
  KS_CHECK(dpi > 0);
  // At (10, 10) physical pixels, 1280 x 720 logical ones.
  RECT r{};
  GetWindowRect(w, &r);
  KS_CHECK_EQ(r.left, 10L);
  KS_CHECK_EQ(r.top, 10L);
  KS_CHECK_EQ(r.right - r.left, LONG(1280 * dpi / 96));
  KS_CHECK_EQ(r.bottom - r.top, LONG(720 * dpi / 96));
  RECT client{};
  GetClientRect(w, &client);
  const std::string created = "create " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " app=" +
                              applicationDir() + "\\kestrova\\data\\app.so args=x|d\xC3\xA9j\xC3\xA0 vu";
  KS_CHECK(indexOf(seen, created) != size_t(-1));
  // The thread is an apartment, the console the parent's, the plug-ins registered in order, and
  // the window still hidden when the first frame came.
  KS_CHECK(indexOf(seen, "com sta") != size_t(-1));
  // (Wine started without a terminal gives no console to attach to.)
  if (hasConsole()) KS_CHECK(indexOf(seen, "console yes") != size_t(-1));
  const size_t plugin = indexOf(seen, "plugin connectivity");
  KS_CHECK(plugin != size_t(-1) && seen[plugin + 1] == "plugin accent_color" && seen[plugin + 2] == "plugin web_view" &&
           seen[plugin + 3] == "plugin url_opening");
  KS_CHECK(indexOf(seen, "frame-callback") < indexOf(seen, "frame visible=0"));
  // Showing reached the engine's external-window handling with its view.
  KS_CHECK(indexOf(seen, "external " + std::to_string(WM_SHOWWINDOW) + " view") != size_t(-1));

  // The minimum size the application set holds against a smaller size.
  SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  KS_CHECK_EQ(sizeOf(w).cx, LONG(380 * dpi / 96.0 + 0.5));
  KS_CHECK_EQ(sizeOf(w).cy, LONG(400 * dpi / 96.0 + 0.5));

  // A second start hands over: the hidden window comes back, no second window or engine.
  ShowWindow(w, SW_HIDE);
  KS_CHECK(!IsWindowVisible(w));
  KS_CHECK_EQ(Start("kestrova", L"again", env).exitCode(15000), 0L);
  KS_CHECK(IsWindowVisible(w));
  KS_CHECK_EQ(windowsOfTheProgram(), 1);
  seen = lines(readFile(log));
  KS_CHECK_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& l) { return l.rfind("create ", 0) == 0; }),
              std::ptrdiff_t(1));

  // Closing: the engine hears it, is shut down, and the loop ends with 0.
  PostMessageW(w, WM_CLOSE, 0, 0);
  KS_CHECK_EQ(first.exitCode(15000), 0L);
  seen = lines(readFile(log));
  const size_t close = indexOf(seen, "engine " + std::to_string(WM_CLOSE));
  KS_CHECK(close != size_t(-1) && indexOf(seen, "destroy") > close);
}

KS_WINTEST(EachDataFolderRunsItsOwnCopyAndASecondStartHandsOverToItsOwn) {
  requireWindows();
  const std::string one = tempFolder("ks-home-one"), other = tempFolder("ks-home-other");
  Start first("kestrova", L"", {{L"KESTROVA_HOME", wide(one)}});
  HWND w = shownWindow();
  KS_CHECK(w != nullptr);
  // Another data folder: a copy of its own runs, with its own window.
  Start second("kestrova", L"", {{L"KESTROVA_HOME", wide(other)}});
  for (DWORD waited = 0; waited < 20000 && windowsOfTheProgram() < 2; waited += 50) Sleep(50);
  KS_CHECK_EQ(windowsOfTheProgram(), 2);
  KS_CHECK_EQ(second.exitCode(500), -1L);
  // The first folder again, in other letters' case and with a trailing separator: hands over.
  std::string same = one + "\\";
  CharUpperBuffA(same.data(), DWORD(same.size()));
  ShowWindow(w, SW_HIDE);
  KS_CHECK_EQ(Start("kestrova", L"", {{L"KESTROVA_HOME", wide(same)}}).exitCode(15000), 0L);
  KS_CHECK(IsWindowVisible(w));
  KS_CHECK_EQ(windowsOfTheProgram(), 2);
  KS_CHECK_EQ(first.exitCode(0), -1L);
  KS_CHECK_EQ(second.exitCode(0), -1L);
  EnumWindows(
      [](HWND h, LPARAM) -> BOOL {
        wchar_t name[64];
        if (GetClassNameW(h, name, 64) && std::wstring(name) == kWindowClass) PostMessageW(h, WM_CLOSE, 0, 0);
        return TRUE;
      },
      0);
  KS_CHECK_EQ(first.exitCode(15000), 0L);
  KS_CHECK_EQ(second.exitCode(15000), 0L);
}

KS_WINTEST(AMessageTheEngineConsumesNeverReachesTheLibrary) {
  requireWindows();
  const std::string log = tempFolder("ks-engine") + "\\engine.log";
  Start start("kestrova", L"", {{L"KS_TEST_ENGINE_LOG", wide(log)}, {L"KS_TEST_ENGINE_CONSUME", std::to_wstring(WM_GETMINMAXINFO)}});
  HWND w = shownWindow();
  KS_CHECK(w != nullptr);
  KS_CHECK(waitFor(log, "reply 71 0"));
  // The library's minimum never applies: the engine took WM_GETMINMAXINFO first.
  SetWindowPos(w, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  KS_CHECK_EQ(sizeOf(w).cx, 200L);
  KS_CHECK(indexOf(lines(readFile(log)), "consumed " + std::to_string(WM_GETMINMAXINFO)) != size_t(-1));
  PostMessageW(w, WM_CLOSE, 0, 0);
  KS_CHECK_EQ(start.exitCode(15000), 0L);
}

KS_WINTEST(StartsWithoutTheLibraryAndFailsWithoutAnEngine) {
  requireWindows();
  const std::string log = tempFolder("ks-engine") + "\\engine.log";
  // An engine that cannot make its view: exit code 1 and no window shown.
  KS_CHECK_EQ(Start("kestrova", L"", {{L"KS_TEST_ENGINE_LOG", wide(log)}, {L"KS_TEST_ENGINE_FAIL", L"1"}}).exitCode(15000), 1L);
  KS_CHECK(FindWindowW(kWindowClass, L"Kestrova") == nullptr);
  // No native library: no hand-over, no hook, but the window opens and closes.
  Start bare("kestrova-bare", L"", {{L"KS_TEST_ENGINE_LOG", wide(log)}});
  HWND w = shownWindow();
  KS_CHECK(w != nullptr);
  PostMessageW(w, WM_CLOSE, 0, 0);
  KS_CHECK_EQ(bare.exitCode(15000), 0L);
}

KS_WINTEST(TheWindowIsScaledByTheMonitorDpi) {
  requireWindows();
  HKEY key;
  KS_CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                           nullptr, &key, nullptr) == ERROR_SUCCESS);
  DWORD old = 0, size = sizeof old;
  const bool hadOld = RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
  const DWORD dpi = 120;
  RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  const std::string log = tempFolder("ks-engine") + "\\engine.log";
  long exit = 0;
  RECT r{};
  int seenDpi = 0;
  {
    Start start("kestrova", L"", {{L"KS_TEST_ENGINE_LOG", wide(log)}});
    HWND w = shownWindow();
    if (w) {
      GetWindowRect(w, &r);
      PostMessageW(w, WM_CLOSE, 0, 0);
    }
    exit = start.exitCode(15000);
    seenDpi = loggedDpi(lines(readFile(log)));
  }
  if (hadOld) RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
  else RegDeleteValueW(key, L"LogPixels");
  RegCloseKey(key);
  if (seenDpi == 96) KS_SKIP("this Wine does not take the DPI from the registry");
  KS_CHECK_EQ(seenDpi, 120);
  KS_CHECK_EQ(r.left, 10L);
  KS_CHECK_EQ(r.right - r.left, 1600L);
  KS_CHECK_EQ(r.bottom - r.top, 900L);
  KS_CHECK_EQ(exit, 0L);
}

namespace {

HANDLE g_reply = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::vector<uint8_t> g_replyBytes;

bool keepReply(int64_t, const uint8_t* data, intptr_t len) {
  g_replyBytes.assign(data, data + len);
  SetEvent(g_reply);
  return true;
}

// The child side of the displays test: the native library's display list, asked while a window
// titled Kestrova that is not DPI-aware (so the system tells it 96) exists. The exit code is the
// first display's scale in hundredths; 1002 and up when the list could not be had.
int displaysChild() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const DPI_AWARENESS_CONTEXT was = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KestrovaUnawareWindow";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"Kestrova", WS_OVERLAPPEDWINDOW, 10, 10, 300, 300, nullptr, nullptr,
                           wc.hInstance, nullptr);
  SetThreadDpiAwarenessContext(was);
  HMODULE hostlink = LoadLibraryExW(wide(applicationDir() + "\\kestrova\\hostlink.dll").c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!w || !hostlink) return 1002;
  auto storePost = reinterpret_cast<void (*)(bool (*)(int64_t, const uint8_t*, intptr_t))>(
      reinterpret_cast<void*>(GetProcAddress(hostlink, "hostlink_store_post")));
  auto newBuffer = reinterpret_cast<uint8_t* (*)(int32_t)>(reinterpret_cast<void*>(GetProcAddress(hostlink, "hostlink_buffer_new")));
  auto call = reinterpret_cast<void (*)(int32_t, int64_t, uint8_t*, int32_t, int32_t)>(
      reinterpret_cast<void*>(GetProcAddress(hostlink, "hostlink_call")));
  storePost(&keepReply);
  call(56 /* windowGetDisplays */, 1, newBuffer(1), 1, 0);
  if (WaitForSingleObject(g_reply, 10000) != WAIT_OBJECT_0 || g_replyBytes.size() < 5 || g_replyBytes[0] != 0) return 1003;
  uint32_t count;
  std::memcpy(&count, &g_replyBytes[1], 4);
  // Bounds and work area (eight f64), then the scale.
  if (count == 0 || g_replyBytes.size() < 5 + 9 * 8 + 1) return 1004;
  double scale;
  std::memcpy(&scale, &g_replyBytes[5 + 64], 8);
  DestroyWindow(w);
  return int(scale * 100 + 0.5);
}

}  // namespace

KS_WINTEST(EachDisplayReportsItsOwnScale) {
  requireWindows();
  HKEY key;
  KS_CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                           nullptr, &key, nullptr) == ERROR_SUCCESS);
  DWORD old = 0, size = sizeof old;
  const bool hadOld = RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
  const DWORD dpi = 120;
  RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --displays";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  DWORD code = 99;
  if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 120000);  // ends as soon as the child does
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (hadOld) RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
  else RegDeleteValueW(key, L"LogPixels");
  RegCloseKey(key);
  // The monitor's 120 DPI, not the 96 that the window's own DPI would give.
  KS_CHECK_EQ(code, DWORD(125));
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc > 1 && std::string(argv[1]) == "--displays") return displaysChild();
  return ks::wintest::runAll();
}
