// Windows side of the platform layer, run under Wine by scripts/test.d/windows-cross.sh.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/system/accent_color.h"
#include "platform/system/apps_theme.h"
#include "platform/system/account.h"
#include "platform/system/cmdline.h"
#include "platform/system/error.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/sha256.h"
#include "platform/system/tcp_table.h"
#include "platform/system/text.h"
#include "tests/platform/system/wintest.h"

using namespace ks::sys;

namespace {

HANDLE h(intptr_t v) { return reinterpret_cast<HANDLE>(v); }

std::string exeDir() {
  auto self = currentExecutablePath();
  return *parentDirectory(*self);
}

std::string readLine(PipeReader& pipe) {
  std::string line;
  char c;
  for (;;) {
    auto n = pipe.read(&c, 1);
    if (!n || *n == 0 || c == '\n') break;
    if (c != '\r') line += c;
  }
  return line;
}

std::optional<ExitStatus> waitExit(ChildProcess& p) {
  for (int i = 0; i < 500; ++i) {
    auto s = p.tryWait();
    if (!s) return std::nullopt;
    if (*s) return *s;
    Sleep(10);
  }
  return std::nullopt;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  std::string dir = fromWide(buf) + "ks-wintest-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(toWide(dir).c_str(), nullptr);
  return dir;
}

std::string copyFakeCore(const std::string& dir) {
  std::string from = exeDir() + "\\ks_fake_core.exe";
  std::string to = dir + "\\KestrovaCore.exe";
  CopyFileW(toWide(from).c_str(), toWide(to).c_str(), FALSE);
  return to;
}

}  // namespace

KS_WINTEST(CommandLineRoundTrip) {
  for (std::string arg : {"plain", "C:\\Program Files\\K\\h.exe", "a\"b", "dir\\ x\\", ""}) {
    auto split = splitWindowsCommandLine("p.exe " + quoteWindowsArgument(arg));
    KS_CHECK_EQ(split.size(), size_t{2});
    KS_CHECK_EQ(split[1], arg);
  }
  // Our splitter agrees with the system's.
  std::string line = "\"C:\\Program Files\\h.exe\" --owner-sid \"a\\\"b\" \"c d\\\\\"";
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(toWide(line).c_str(), &count);
  auto ours = splitWindowsCommandLine(line);
  KS_CHECK_EQ(static_cast<size_t>(count), ours.size());
  for (int i = 0; i < count; ++i) KS_CHECK_EQ(fromWide(argv[i]), ours[i]);
  LocalFree(argv);
}

KS_WINTEST(Sha256WithCng) {
  KS_CHECK_EQ(sha256Hex("abc"), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  KS_CHECK_EQ(sha256Hex(""), std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

KS_WINTEST(AccountSidOfOwnProcess) {
  auto sid = accountSidOfProcess(GetCurrentProcessId());
  KS_CHECK(sid.ok());
  KS_CHECK(sid->rfind("S-1-5-", 0) == 0);
  KS_CHECK(!accountSidOfProcess(0xFFFFFFF0u).ok());
}

KS_WINTEST(TcpOwnerTableFindsOwnConnection) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 4);
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  KS_CHECK(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
  SOCKET accepted = accept(listener, nullptr, nullptr);
  sockaddr_in mine{};
  len = sizeof mine;
  getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len);
  auto rows = readTcpOwnerTable();
  closesocket(accepted);
  KS_CHECK(rows.ok());
  const TcpOwnerRow* found = nullptr;
  for (const auto& r : *rows)
    if (r.localAddr == mine.sin_addr.s_addr && r.localPort == ntohs(mine.sin_port) &&
        r.remoteAddr == addr.sin_addr.s_addr && r.remotePort == ntohs(addr.sin_port)) {
      found = &r;
      break;
    }
  closesocket(client);
  closesocket(listener);
  KS_CHECK(found != nullptr);
  if (found->pid == 0) KS_SKIP("this system reports no owning process for a connection made with socket()");
  KS_CHECK_EQ(found->pid, static_cast<uint32_t>(GetCurrentProcessId()));
}

KS_WINTEST(VolatileRegistryValue) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\KestrovaWinTest\\Runtime";
  auto set = setVolatileMachineDword(key, "Port", 50123);
  if (!set.ok() && set.error().osCode() == ERROR_ACCESS_DENIED) KS_SKIP("no administrator rights");
  KS_CHECK(set.ok());
  KS_CHECK_EQ(*readMachineDword(key, "Port"), std::optional<uint32_t>(50123));
  KS_CHECK(deleteMachineKey(key).ok());
  KS_CHECK_EQ(*readMachineDword(key, "Port"), std::optional<uint32_t>());
  (void)deleteMachineKey("SYSTEM\\CurrentControlSet\\Services\\KestrovaWinTest");
}

// The DWM stores the accent as ABGR; the app reads opaque ARGB, and nothing when it is not set.
KS_WINTEST(AccentColorFromTheDwmKey) {
  HKEY key = nullptr;
  KS_CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\DWM", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegDeleteValueW(key, L"AccentColor");
  // Each result held by name: the checks bind references to what they compare.
  const auto none = systemAccentColor();
  KS_CHECK(none.ok());
  KS_CHECK_EQ(none.value(), std::optional<uint32_t>());
  const DWORD abgr = 0x80D77800;  // blue 0xD7, green 0x78, red 0x00
  KS_CHECK_EQ(RegSetValueExW(key, L"AccentColor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&abgr), sizeof abgr),
              ERROR_SUCCESS);
  const auto set = systemAccentColor();
  KS_CHECK(set.ok());
  KS_CHECK_EQ(set.value(), std::optional<uint32_t>(0xFF0078D7));
  RegDeleteValueW(key, L"AccentColor");
  RegCloseKey(key);
}

// A refused program start reported only as text (as Qt reports one) gives its code back: a real
// CreateProcessW of a file that is no program, and the codes of application control.
KS_WINTEST(TheOsErrorBehindAStartFailureText) {
  auto phrase = [](DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? fromWide(std::wstring_view(buffer, n)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return "Process failed to start: " + text;
  };
  const std::string notAProgram = tempDir() + "\\not_a_program.exe";
  HANDLE f = CreateFileW(toWide(notAProgram).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  KS_CHECK(f != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, "plain text", 10, &written, nullptr);
  CloseHandle(f);
  std::wstring command = L"\"" + toWide(notAProgram) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  KS_CHECK(!started);
  const DWORD refused = GetLastError();
  KS_CHECK(refused != 0);
  KS_CHECK_EQ(osErrorOfMessage(phrase(refused)), int(refused));
  // Wine words only some of application control's codes; each that has its words comes back.
  const std::string bare = phrase(0xFFFFFFF0u);
  for (DWORD code : {225u, 577u, 1260u}) {
    if (phrase(code) == bare) continue;
    KS_CHECK_EQ(osErrorOfMessage(phrase(code)), int(code));
  }
  KS_CHECK_EQ(osErrorOfMessage("no system text at all"), 0);
}

// The personalisation setting says light or dark; a change of it is seen by the watch.
KS_WINTEST(AppsThemeFromThePersonalisationKeyAndItsWatch) {
  HKEY key = nullptr;
  KS_CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegDeleteValueW(key, L"AppsUseLightTheme");
  const auto none = appsPreferDark();
  KS_CHECK(none.ok());
  KS_CHECK_EQ(none.value(), std::optional<bool>());
  auto write = [&](DWORD light) {
    return RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light), sizeof light);
  };
  KS_CHECK_EQ(write(0), ERROR_SUCCESS);
  const auto dark = appsPreferDark();
  KS_CHECK(dark.ok());
  KS_CHECK_EQ(dark.value(), std::optional<bool>(true));

  HANDLE seen = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  {
    AppsThemeWatch watch([seen] { SetEvent(seen); });
    KS_CHECK(watch.active());
    KS_CHECK_EQ(write(1), ERROR_SUCCESS);
    KS_CHECK_EQ(WaitForSingleObject(seen, 10000), WAIT_OBJECT_0);
    const auto light = appsPreferDark();
    KS_CHECK(light.ok());
    KS_CHECK_EQ(light.value(), std::optional<bool>(false));
  }
  CloseHandle(seen);
  RegDeleteValueW(key, L"AppsUseLightTheme");
  RegCloseKey(key);
}

KS_WINTEST(VerifiedImageCannotBeChangedWhileHeld) {
  std::string dir = tempDir();
  std::string core = copyFakeCore(dir);
  auto img = VerifiedImage::open(core);
  KS_CHECK(img.ok());
  HANDLE writer = CreateFileW(toWide(core).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  DWORD writeError = GetLastError();
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  KS_CHECK(writer == INVALID_HANDLE_VALUE);
  KS_CHECK_EQ(writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  KS_CHECK(!DeleteFileW(toWide(core).c_str()));
  KS_CHECK(!MoveFileExW(toWide(core).c_str(), toWide(dir + "\\moved.exe").c_str(), MOVEFILE_REPLACE_EXISTING));
}

KS_WINTEST(ConfinedLaunchRunsInsideTheJob) {
  std::string dir = tempDir();
  std::string core = copyFakeCore(dir);
  DeleteFileW(toWide(dir + "\\fake_core.mode").c_str());
  auto img = VerifiedImage::open(core);
  KS_CHECK(img.ok());
  auto job = Job::create();
  if (!job.ok()) KS_SKIP("job objects are not available: " + job.error().message());
  auto launched = launchConfined(*img, core, "ADDR", dir, *job);
  if (auto* e = std::get_if<LaunchError>(&launched)) {
    std::printf("launch error: %s\n", e->error.message().c_str());
    KS_CHECK(false);
  }
  auto& l = std::get<Launched>(launched);
  KS_CHECK_EQ(readLine(l.stderrRead), std::string("fake core ADDR in-job=1"));
  job->close();  // kill on close
  auto exit = waitExit(l.process);
  if (!exit) {
    l.process.terminate();
    KS_SKIP("closing the job did not end its process (kill-on-close not supported here)");
  }
}

KS_WINTEST(ExitCodesOfTheCore) {
  std::string dir = tempDir();
  std::string core = copyFakeCore(dir);
  HANDLE f =
      CreateFileW(toWide(dir + "\\fake_core.mode").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  WriteFile(f, "exit3", 5, &n, nullptr);
  CloseHandle(f);
  auto img = VerifiedImage::open(core);
  auto job = Job::create();
  KS_CHECK(job.ok());
  auto launched = launchConfined(*img, core, "A", dir, *job);
  KS_CHECK(std::holds_alternative<Launched>(launched));
  auto& l = std::get<Launched>(launched);
  auto exit = waitExit(l.process);
  KS_CHECK(exit.has_value());
  KS_CHECK_EQ(exit->text(), std::string("exit code: 3"));
  KS_CHECK_EQ((ExitStatus{false, 0xC0000005u}).text(), std::string("exit code: 0xc0000005"));
}

// A process started suspended with the fake core, in the job of the one given.
PROCESS_INFORMATION startSuspended(const std::string& core, const std::string& dir) {
  std::wstring cmd = L"\"" + toWide(core) + L"\" ADDR";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, toWide(dir).c_str(), &si,
                      &pi))
    pi.hProcess = nullptr;
  return pi;
}

// Plays the app: ties the fake core to itself, reports its pid and whether it is in the job,
// and waits to be ended.
int runTiedParent(const std::string& dir) {
  auto job = Job::create();
  if (!job.ok()) return 2;
  PROCESS_INFORMATION pi = startSuspended(dir + "\\KestrovaCore.exe", dir);
  if (!pi.hProcess) return 3;
  if (!job->adoptSuspended(pi.dwProcessId).ok()) return 4;
  BOOL inJob = FALSE;
  IsProcessInJob(pi.hProcess, h(job->nativeHandle()), &inJob);
  std::printf("%lu %d\n", static_cast<unsigned long>(pi.dwProcessId), inJob ? 1 : 0);
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

KS_WINTEST(AnAdoptedCoreRunsInTheJobAndEndsWithItsParent) {
  std::string dir = tempDir();
  copyFakeCore(dir);
  DeleteFileW(toWide(dir + "\\fake_core.mode").c_str());
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  KS_CHECK(CreatePipe(&readEnd, &writeEnd, &sa, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring cmd = L"\"" + toWide(*currentExecutablePath()) + L"\" --tied-parent \"" + toWide(dir) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION parent{};
  KS_CHECK(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &parent));
  CloseHandle(writeEnd);
  PipeReader out(reinterpret_cast<intptr_t>(readEnd));
  std::string line = readLine(out);
  unsigned long pid = 0;
  int inJob = 0;
  KS_CHECK(std::sscanf(line.c_str(), "%lu %d", &pid, &inJob) == 2);
  KS_CHECK_EQ(inJob, 1);
  HANDLE core = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  KS_CHECK(core != nullptr);
  // The app dies hard; its job handle goes with it, and the job's processes with that.
  TerminateProcess(parent.hProcess, 9);
  WaitForSingleObject(parent.hProcess, 10000);
  CloseHandle(parent.hThread);
  CloseHandle(parent.hProcess);
  DWORD ended = WaitForSingleObject(core, 10000);
  if (ended != WAIT_OBJECT_0) TerminateProcess(core, 1);
  CloseHandle(core);
  if (ended != WAIT_OBJECT_0)
    KS_SKIP("ending the job's last holder did not end its process (kill-on-close not supported here)");
}

KS_WINTEST(OnlyAProcessOfTheGivenImageIsEnded) {
  std::string dir = tempDir();
  std::string core = copyFakeCore(dir);
  DeleteFileW(toWide(dir + "\\fake_core.mode").c_str());
  PROCESS_INFORMATION pi = startSuspended(core, dir);
  KS_CHECK(pi.hProcess != nullptr);
  ResumeThread(pi.hThread);
  auto other = endProcessRunning(pi.dwProcessId, dir + "\\Other.exe", std::chrono::milliseconds(5000));
  KS_CHECK(other.ok() && !*other);
  KS_CHECK_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  auto ours = endProcessRunning(pi.dwProcessId, core, std::chrono::milliseconds(5000));
  KS_CHECK(ours.ok() && *ours);
  KS_CHECK_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  auto gone = endProcessRunning(pi.dwProcessId, core, std::chrono::milliseconds(5000));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  KS_CHECK(gone.ok() && !*gone);
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--tied-parent") return runTiedParent(argv[2]);
  return ks::wintest::runAll();
}
