// The library's Windows desktop services: the system proxy through WinINet (the user's setting
// comes back after a stop), the Run key, code-page conversion, the font list, the adapter flags
// and program icons; run under Wine by scripts/test.d/windows-cross.sh.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/hostlink/desktop_services.h"
#include "platform/system/file_dialog.h"
#include "platform/system/system_proxy.h"
#include "platform/system/text.h"
#include "tests/platform/system/wintest.h"

namespace {

namespace desk = hostlink::desktop;
using Bytes = std::vector<uint8_t>;

std::string exePath() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::string out;
  for (DWORD i = 0; i < n; ++i) out += char(buf[i] < 128 ? buf[i] : '?');
  return out;
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's WinINet drops the bypass list of the per-connection options; Windows keeps it.
bool bypassMatches(const std::string& got, const std::string& want) {
  if (got == want) return true;
  if (underWine() && got.empty()) {
    std::printf("  note: Wine does not keep the proxy bypass list\n");
    return true;
  }
  return false;
}

// Wine's WinINet keeps only the proxy server of the per-connection options, not a PAC address;
// the PAC checks need a system that keeps it.
bool pacKept() {
  static const bool kept = [] {
    if (!ks::sys::writeSystemProxySetting({false, "", "", true, "file:///C:/probe.pac", false}).ok()) return false;
    auto got = ks::sys::readSystemProxySetting();
    bool ok = got && got.value().autoConfig && got.value().autoConfigUrl == "file:///C:/probe.pac";
    if (!ok && underWine()) std::printf("  note: Wine does not keep a PAC address; its checks are left out\n");
    return ok || !underWine();
  }();
  return kept;
}

// A new folder of this run's own under the temporary folder (never one of a fixed name that
// someone could have placed there), removed with everything in it at the end.
struct OwnFolder {
  std::filesystem::path path;
  explicit OwnFolder(const std::wstring& stem) {
    wchar_t base[MAX_PATH + 1] = L"";
    if (!GetTempPathW(MAX_PATH + 1, base)) return;
    for (unsigned i = 0; i < 100; ++i) {
      const auto candidate = std::filesystem::path(base) / (stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                            std::to_wstring(GetTickCount64() + i));
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        path = candidate;
        return;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
  }
  ~OwnFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// Puts back whatever setting the prefix had before the test.
struct KeepProxySetting {
  KeepProxySetting() : before(ks::sys::readSystemProxySetting()) {}
  ~KeepProxySetting() {
    if (before) (void)ks::sys::writeSystemProxySetting(before.value());
  }
  ks::sys::Result<ks::sys::ProxySetting> before;
};

}  // namespace

KS_WINTEST(proxy_setting_round_trips_through_wininet) {
  KeepProxySetting keep;
  if (!keep.before) KS_SKIP("this system cannot read the per-connection proxy options");
  const ks::sys::ProxySetting cases[] = {
      {true, "127.0.0.1:7890", "localhost;<local>", false, "", false},
      {false, "", "", true, "file:///C:/Temp/kestrova-proxy.pac", false},
      {false, "", "", false, "", false},
  };
  for (const auto& want : cases) {
    if (want.autoConfig && !pacKept()) continue;
    KS_CHECK(ks::sys::writeSystemProxySetting(want).ok());
    auto got = ks::sys::readSystemProxySetting();
    KS_CHECK(got.ok());
    KS_CHECK_EQ(got.value().manual, want.manual);
    KS_CHECK_EQ(got.value().autoConfig, want.autoConfig);
    if (want.manual) {
      KS_CHECK_EQ(got.value().server, want.server);
      KS_CHECK(bypassMatches(got.value().bypass, want.bypass));
    }
    if (want.autoConfig) KS_CHECK_EQ(got.value().autoConfigUrl, want.autoConfigUrl);
  }
}

KS_WINTEST(stop_puts_the_users_setting_back_and_leaves_a_foreign_one_alone) {
  KeepProxySetting keep;
  if (!keep.before) KS_SKIP("this system cannot read the per-connection proxy options");
  // The PAC file goes into the data folder: this run's own, not the user's.
  OwnFolder home(L"ks-proxy-wintest");
  KS_CHECK(!home.path.empty());
  KS_CHECK(_wputenv_s(L"KESTROVA_HOME", home.path.c_str()) == 0);
  struct UnsetHome {
    ~UnsetHome() { _wputenv_s(L"KESTROVA_HOME", L""); }
  } unsetHome;
  const ks::sys::ProxySetting user{true, "proxy.example:3128", "intranet", false, "", false};
  KS_CHECK(ks::sys::writeSystemProxySetting(user).ok());
  // A stop with nothing started leaves the user's setting as it is.
  KS_CHECK(desk::stopSystemProxy());
  KS_CHECK_EQ(ks::sys::readSystemProxySetting().value().server, user.server);

  KS_CHECK(desk::startSystemProxy(7890, {"localhost", "127.*"}, std::nullopt));
  auto ours = ks::sys::readSystemProxySetting().value();
  KS_CHECK(ours.manual);
  KS_CHECK_EQ(ours.server, std::string("127.0.0.1:7890"));
  KS_CHECK(bypassMatches(ours.bypass, "localhost;127.*"));
  // A second start (a PAC this time) keeps the setting saved by the first.
  KS_CHECK(desk::startSystemProxy(7890, {}, std::string("function FindProxyForURL(u, h) { return 'DIRECT'; }")));
  if (pacKept()) {
    auto pac = ks::sys::readSystemProxySetting().value();
    KS_CHECK(pac.autoConfig);
    KS_CHECK(pac.autoConfigUrl.rfind("file:///", 0) == 0);
    KS_CHECK(pac.autoConfigUrl.find("kestrova-proxy.pac") != std::string::npos);
  }
  KS_CHECK(std::filesystem::is_regular_file(home.path / L"kestrova-proxy.pac"));

  KS_CHECK(desk::stopSystemProxy());
  auto back = ks::sys::readSystemProxySetting().value();
  KS_CHECK(back.manual);
  KS_CHECK(!back.autoConfig);
  KS_CHECK_EQ(back.server, user.server);
  KS_CHECK(bypassMatches(back.bypass, user.bypass));
}

KS_WINTEST(a_stale_setting_of_ours_is_switched_off_by_a_stop) {
  KeepProxySetting keep;
  if (!keep.before) KS_SKIP("this system cannot read the per-connection proxy options");
  KS_CHECK(ks::sys::writeSystemProxySetting({true, "127.0.0.1:7890", "", false, "", false}).ok());
  KS_CHECK(desk::stopSystemProxy());
  auto now = ks::sys::readSystemProxySetting().value();
  KS_CHECK(!now.manual);
  KS_CHECK(!now.autoConfig);
}

KS_WINTEST(autostart_is_the_quoted_path_in_the_run_key) {
  const std::string name = "KestrovaWintest", exe = exePath();
  KS_CHECK(desk::setAutostart(name, "Kestrova", exe, true));
  KS_CHECK(desk::isAutostartEnabled(name, exe));
  KS_CHECK(!desk::isAutostartEnabled(name, exe + ".other"));
  wchar_t value[1024];
  DWORD size = sizeof(value);
  KS_CHECK(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"KestrovaWintest",
                        RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS);
  KS_CHECK(value[0] == L'"');
  KS_CHECK(desk::setAutostart(name, "Kestrova", exe, false));
  KS_CHECK(!desk::isAutostartEnabled(name, exe));
  // Switching off what is off is no failure.
  KS_CHECK(desk::setAutostart(name, "Kestrova", exe, false));
}

KS_WINTEST(code_pages_turn_into_utf8) {
  struct Row {
    const char* label;
    Bytes in;
    bool lossy;
    std::optional<std::string> want;
  };
  const Row rows[] = {
      {"GBK", {0xC4, 0xE3, 0xBA, 0xC3}, false, std::string("\xE4\xBD\xA0\xE5\xA5\xBD")},
      {"shift_jis", {0x82, 0xA0}, false, std::string("\xE3\x81\x82")},
      {"ISO-8859-1", {0x41, 0xE9}, false, std::string("A\xC3\xA9")},
      {"utf-16le", {0x41, 0x00, 0xE9, 0x00}, false, std::string("A\xC3\xA9")},
      {"utf-8", {0xFF, 0x41}, false, std::nullopt},
      {"utf-8", {}, false, std::string()},
      {"no-such-charset", {0x41}, true, std::nullopt},
  };
  for (const auto& r : rows) {
    auto got = desk::transcodeToUtf8(r.in, r.label, r.lossy);
    if (!r.want) {
      if (got) std::printf("  %s gave text where none was expected\n", r.label);
      KS_CHECK(!got);
      continue;
    }
    KS_CHECK(got.has_value());
    if (std::string(got->begin(), got->end()) != *r.want) std::printf("  %s converted wrongly\n", r.label);
    KS_CHECK_EQ(std::string(got->begin(), got->end()), *r.want);
  }
  // A lossy conversion of bad bytes still gives text.
  auto lossy = desk::transcodeToUtf8({0xFF, 0x41}, "utf-8", true);
  KS_CHECK(lossy.has_value());
  KS_CHECK(!lossy->empty());
}

KS_WINTEST(font_families_are_sorted_without_repeats) {
  std::vector<std::string> families;
  try {
    families = desk::fontFamilies();
  } catch (const std::exception& e) {
    KS_SKIP(std::string("no display context here: ") + e.what());
  }
  if (families.empty()) KS_SKIP("this system lists no fonts");
  for (size_t i = 1; i < families.size(); ++i) KS_CHECK(families[i - 1] < families[i]);
  for (const auto& f : families) KS_CHECK(!f.empty() && f[0] != '@');
}

KS_WINTEST(program_icons_are_written_as_bitmaps_or_absent) {
  OwnFolder own(L"ks-icon-wintest");
  KS_CHECK(!own.path.empty());
  const auto& folder = own.path;
  // A bare process name and a program without icon give none.
  KS_CHECK(!desk::appIconFile("notepad.exe", 32, folder.string()));
  KS_CHECK(!desk::appIconFile(exePath(), 32, folder.string()));
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::string notepad = (std::filesystem::path(windows) / "notepad.exe").string();
  std::optional<std::string> file;
  try {
    file = desk::appIconFile(notepad, 32, folder.string());
  } catch (const std::exception& e) {
    KS_SKIP(std::string("the icon could not be drawn here: ") + e.what());
  }
  if (!file) KS_SKIP("this system's notepad.exe has no icon");
  std::ifstream in(*file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  KS_CHECK(bytes.size() == 14 + sizeof(BITMAPV5HEADER) + 32 * 32 * 4);
  KS_CHECK(bytes[0] == 'B' && bytes[1] == 'M');
  bool anyOpaque = false;
  for (size_t i = 14 + sizeof(BITMAPV5HEADER) + 3; i < bytes.size(); i += 4) anyOpaque |= bytes[i] != 0;
  KS_CHECK(anyOpaque);
  KS_CHECK(!std::filesystem::exists(*file + ".tmp"));
}

KS_WINTEST(network_flags_and_wifi_answer_without_failing) {
  // Wine has no Wi-Fi and no VPN adapters; the calls must still answer.
  (void)desk::networkFlags();
  auto ssid = desk::currentWifiSsid();
  KS_CHECK(!ssid || !ssid->empty());
  KS_CHECK_EQ(desk::wifiPermission(), 0);
}

// This process's visible dialog window, once the item dialog has made it.
HWND findDialog() {
  struct Found {
    HWND window = nullptr;
  } found;
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t cls[64] = L"";
        GetClassNameW(w, cls, 64);
        if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || std::wstring(cls) != L"#32770") return TRUE;
        reinterpret_cast<Found*>(data)->window = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// The item dialog's file name field: the edit of control 0x47C (cmb13, an edit or a combo box
// around one), else the first edit under `w`.
HWND firstEdit(HWND w) {
  if (HWND name = GetDlgItem(w, 0x47C)) {
    wchar_t cls[32] = L"";
    GetClassNameW(name, cls, 32);
    if (std::wstring(cls) == L"Edit") return name;
    if (HWND inner = FindWindowExW(name, nullptr, L"Edit", nullptr)) return inner;
    if (HWND combo = FindWindowExW(name, nullptr, L"ComboBox", nullptr))
      if (HWND inner = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return inner;
  }
  HWND found = nullptr;
  EnumChildWindows(
      w,
      [](HWND c, LPARAM data) -> BOOL {
        wchar_t cls[32] = L"";
        GetClassNameW(c, cls, 32);
        if (std::wstring(cls) != L"Edit") return TRUE;
        *reinterpret_cast<HWND*>(data) = c;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The platform layer's common item dialog, answered as a hand would: a typed name with OK is the chosen path,
// Cancel gives none, and the call returns on the worker that asked.
KS_WINTEST(the_item_dialog_gives_the_typed_file_or_none) {
  OwnFolder own(L"ks-dialog-wintest");
  KS_CHECK(!own.path.empty());
  const auto& folder = own.path;
  const auto file = folder / "office.yaml";
  std::ofstream(file) << "proxies: []\n";
  struct Case {
    const char* name;
    bool save;
    bool ok;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {{"open, OK", false, true, file.string()},
                        {"open, Cancel", false, false, std::nullopt},
                        {"save, OK", true, true, (folder / "export.yaml").string()}};
  for (const Case& c : cases) {
    std::optional<std::string> got;
    std::string failure;
    bool done = false;
    std::thread worker([&] {
      ks::sys::FileDialogRequest r;
      r.save = c.save;
      r.folder = folder.string();
      r.fileName = c.save ? "export.yaml" : "";
      auto answer = ks::sys::runFileDialog(r);
      if (answer) got = answer.value();
      else failure = answer.error().message();
      done = true;
    });
    HWND dialog = nullptr;
    for (int i = 0; i < 200 && !dialog && !done; ++i) {
      Sleep(50);
      dialog = findDialog();
    }
    if (!dialog) {
      std::printf("  %s: no dialog window (%s)\n", c.name, failure.c_str());
      if (!done) std::_Exit(1);  // the worker waits on a dialog nobody can answer
      worker.join();
      KS_CHECK(false);
      continue;
    }
    Sleep(300);
    if (c.ok && !c.save) {
      HWND edit = firstEdit(dialog);
      KS_CHECK(edit != nullptr);
      SetWindowTextW(edit, ks::sys::toWide(file.string()).c_str());
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(c.ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
    for (int i = 0; i < 200 && !done; ++i) Sleep(50);
    if (!done) {
      std::printf("  %s: the dialog did not close\n", c.name);
      std::_Exit(1);
    }
    worker.join();
    std::printf("  %s: %s\n", c.name, got ? got->c_str() : "(none)");
    KS_CHECK(failure.empty());
    KS_CHECK(got.has_value() == c.chosen.has_value());
    std::error_code ec;
    if (got && c.chosen) KS_CHECK(std::filesystem::equivalent(*got, *c.chosen, ec) || *got == *c.chosen);
  }
}

int main() { return ks::wintest::runAll(); }
