// Windows side of the helper, run under Wine by scripts/test.d/windows-cross.sh.
#include <winsock2.h>
#include <windows.h>
#include <sddl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <thread>

#include "helper/service/command_line.h"
#include "helper/service/peer/server.h"
#include "platform/system/account.h"
#include "platform/system/path_trust.h"
#include "platform/system/peer_process.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/sha256.h"
#include "platform/system/text.h"
#include "tests/platform/system/wintest.h"

using namespace ks;
using namespace ks::helper;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

const char* kStart =
    R"({"address":"\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef","sessionId":"0123456789abcdef0123456789abcdef"})";

std::string exeDir() { return *sys::parentDirectory(*sys::currentExecutablePath()); }

std::string readAll(const std::string& path) {
  HANDLE f = CreateFileW(sys::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string out;
  char buf[4096];
  DWORD n;
  while (f != INVALID_HANDLE_VALUE && ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return out;
}

// This program as the one allowed caller.
const CallerImage& selfImage() {
  static const CallerImage self = [] {
    std::string path = *sys::currentExecutablePath();
    return CallerImage{path, sys::sha256Hex(readAll(path))};
  }();
  return self;
}

// A named pipe served by this process until the object goes.
struct ServedPipe {
  HANDLE pipe;
  explicit ServedPipe(const std::string& name)
      : pipe(CreateNamedPipeW(sys::toWide(name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                              PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr)) {}
  ~ServedPipe() {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  }
};

template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    Sleep(10);
  }
  return pred();
}

struct Served {
  std::shared_ptr<HelperLog> log = std::make_shared<HelperLog>();
  std::shared_ptr<CoreSupervisor> cores;
  std::shared_ptr<HelperApi> api;
  HelperRuntime runtime{2, 2};
  std::optional<ShutdownSignal::Sender> sender;
  std::thread thread;
  std::atomic<uint16_t> port{0};
  // `anyFolder`: the core's folder is taken as admin-only (under Wine every file belongs to the user).
  explicit Served(const std::string& owner, bool anyFolder = false) {
    std::string core = exeDir() + "\\ks_fake_core.exe";
    std::string digest = sys::sha256Hex(readAll(core));
    auto path = [core] { return sys::Result<std::string>(core); };
    CoreOptions options{digest, path, {}};
    if (anyFolder) options.checkTrusted = [](const std::string&) { return sys::Status{}; };
    cores = CoreSupervisor::create(std::move(options), log);
    api = std::make_shared<HelperApi>(ApiOptions{digest, path, {}}, cores);
    auto [s, r] = ShutdownSignal::make();
    sender.emplace(std::move(s));
    ServerHooks hooks;
    hooks.admit = [owner](const std::optional<Ipv4Endpoint>& p, const std::optional<Ipv4Endpoint>& l) {
      return ownerCheck(p, l, owner, selfImage());
    };
    hooks.publishPort = [this](uint16_t p) {
      port = p;
      return sys::Status{};
    };
    hooks.deletePort = [] {};
    hooks.report = [](const sys::ServiceStatus&) { return sys::Status{}; };
    thread = std::thread([this, r = std::move(r), hooks]() mutable {
      (void)runHelperServer(runtime, api, cores, std::move(r), hooks);
    });
    eventually([&] { return port != 0; });
  }
  ~Served() {
    sender->send(true);
    thread.join();
  }
};

std::optional<Response> httpExchange(uint16_t port, const std::string& raw) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  asio::write(socket, asio::buffer(raw));
  beast::flat_buffer buffer;
  Response res;
  beast::error_code ec;
  http::read(socket, buffer, res, ec);
  if (ec) return std::nullopt;
  return res;
}

}  // namespace

KS_WINTEST(CommandLineChecks) {
  std::vector<HelperArg> run{{"--owner-sid", true}, {"S-1-5-18", true}};
  KS_CHECK(parseHelperCommand(run).ok());
  std::vector<HelperArg> bad{{"install", true}, {"--owner-pid", true}, {"0", true}};
  KS_CHECK_EQ(parseHelperCommand(bad).error().message(), std::string("--owner-pid is not a process ID"));
}

KS_WINTEST(OwnerCheckAdmitsTheOwnersProcess) {
  auto sid = sys::accountSidOfProcess(GetCurrentProcessId());
  KS_CHECK(sid.ok());
  Served s(*sid);
  KS_CHECK(s.port != 0);
  auto res = httpExchange(s.port, "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  if (!res) KS_SKIP("the connection was refused: this system's TCP table does not name the owning process");
  KS_CHECK_EQ(res->result_int(), 200u);
}

KS_WINTEST(OwnerCheckRefusesAnotherAccount) {
  Served s("S-1-5-21-1000-1000-1000-1001");
  // The refusal is logged once per process: an earlier refused connection (the owner's, where the
  // TCP table names no process) has had its line already.
  const bool firstRefusal = !refusalLogged();
  auto res = httpExchange(s.port, "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  KS_CHECK(!res.has_value());
  KS_CHECK(refusalLogged());
  auto lines = s.log->lines();
  KS_CHECK_EQ(lines.size(), size_t{firstRefusal ? 1u : 0u});
  if (firstRefusal) KS_CHECK_EQ(lines[0], std::string("Helper refused a connection from an account other than its owner"));
}

Request startRequest() {
  Request start{http::verb::post, "/start", 11};
  start.set(http::field::host, "localhost");
  start.body() = kStart;
  start.prepare_payload();
  return start;
}

const char* kPipe = "\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef";

KS_WINTEST(ACoreInAFolderThatOthersCanChangeIsNeverRun) {
  auto trusted = sys::checkAdminOnlyPath(exeDir());
  if (trusted) KS_SKIP("this test's folder is admin-only; nothing to refuse");
  Served s(*sys::accountSidOfProcess(GetCurrentProcessId()));
  ServedPipe pipe(kPipe);
  Response res = s.api->serve(startRequest(), GetCurrentProcessId());
  KS_CHECK_EQ(res.result_int(), 409u);
  KS_CHECK(res.body().find("coreVerificationFailed") != std::string::npos);
  KS_CHECK(res.body().find("refuse to start the Core from ") != std::string::npos);
  KS_CHECK(!s.cores->running());
}

KS_WINTEST(StartsAndStopsAConfinedCore) {
  auto sid = sys::accountSidOfProcess(GetCurrentProcessId());
  Served s(*sid, true);
  Request start = startRequest();
  const uint32_t self = GetCurrentProcessId();
  Response unserved = s.api->serve(start, self);
  KS_CHECK_EQ(unserved.result_int(), 400u);
  KS_CHECK(unserved.body().find("Core address is not served by the caller") != std::string::npos);
  ServedPipe pipe(kPipe);
  Response res = s.api->serve(start, self);
  if (res.result_int() == 500 && res.body().find("confinement") != std::string::npos)
    KS_SKIP("job objects are not supported here: " + res.body());
  KS_CHECK_EQ(res.result_int(), 200u);
  KS_CHECK(eventually([&] {
    for (const auto& l : s.log->lines())
      if (l == "fake core \\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef in-job=1") return true;
    return false;
  }));
  Request stop{http::verb::post, "/stop", 11};
  stop.body() = R"({"sessionId":"0123456789abcdef0123456789abcdef"})";
  stop.prepare_payload();
  std::string stopped = s.api->serve(stop, self).body();
  if (stopped.find("coreStopFailed") != std::string::npos) {
    // A slow emulator may need longer than the termination deadline: the record stays, ask again.
    Sleep(1000);
    stopped = s.api->serve(stop, self).body();
  }
  if (stopped != R"({"sessionId":"0123456789abcdef0123456789abcdef","stopped":true})") std::printf("stop: %s\n", stopped.c_str());
  KS_CHECK_EQ(stopped, std::string(R"({"sessionId":"0123456789abcdef0123456789abcdef","stopped":true})"));
}

KS_WINTEST(InstallsAndUninstallsAsAService) {
  // The helper program beside this one, installed for this process's account.
  std::string helper = exeDir() + "\\KestrovaHelperService.exe";
  auto run = [&](const std::string& args) -> DWORD {
    std::wstring line = sys::toWide("\"" + helper + "\" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 999;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 999;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  };
  if (auto trusted = sys::checkAdminOnlyPath(exeDir()); !trusted) {
    // Under Wine every file belongs to the user: the helper must refuse to be installed from here.
    KS_CHECK_EQ(run("install --owner-pid " + std::to_string(GetCurrentProcessId())), static_cast<DWORD>(1));
    KS_CHECK(!sys::readMachineDword(kRuntimeKeyPath, kPortValueName)->has_value());
    KS_SKIP("only the refusal was checked: " + trusted.error().message());
  }
  DWORD installed = run("install --owner-pid " + std::to_string(GetCurrentProcessId()));
  if (installed != 0) {
    // A service manager that is itself still starting answers "locked" or "timed out": once more.
    Sleep(3000);
    installed = run("install --owner-pid " + std::to_string(GetCurrentProcessId()));
  }
  if (installed != 0) {
    run("uninstall");
    KS_SKIP("the service manager here could not install and start the helper (exit code " +
            std::to_string(installed) + ")");
  }
  auto port = sys::readMachineDword(kRuntimeKeyPath, kPortValueName);
  KS_CHECK(port.ok() && port->has_value());
  auto res = httpExchange(static_cast<uint16_t>(**port), "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  DWORD removed = run("uninstall");
  KS_CHECK(res.has_value());
  KS_CHECK_EQ(res->result_int(), 200u);
  KS_CHECK_EQ(removed, static_cast<DWORD>(0));
  KS_CHECK(!sys::readMachineDword(kRuntimeKeyPath, kPortValueName)->has_value());
}

KS_WINTEST(AdminOnlySecurityDescriptors) {
  struct Case {
    const char* name;
    const wchar_t* sddl;
    bool isObject;
    std::string error;  // empty: passes
  } cases[] = {
      {"program folder", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICIIO;FA;;;CO)", true, ""},
      {"owned by TrustedInstaller",
       L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)",
       true, ""},
      {"owned by a user", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", true,
       "x is owned by S-1-5-21-1-2-3-1001, not by an administrator"},
      {"users may modify", L"O:BAD:(A;;FA;;;SY)(A;;0x1301bf;;;BU)", true, "x can be changed by S-1-5-32-545"},
      {"a user may delete", L"O:BAD:(A;;0x10000;;;S-1-5-21-1-2-3-1001)", true, "x can be changed by S-1-5-21-1-2-3-1001"},
      {"inherited by children only", L"O:BAD:(A;OICIIO;FA;;;BU)", true, ""},
      {"a deny entry grants nothing", L"O:BAD:(D;;FA;;;WD)", true, ""},
      {"drive root: users add folders", L"O:SYD:(A;;0x100004;;;AU)(A;OICIIO;0x1301bf;;;AU)", false, ""},
      {"drive root as the object", L"O:SYD:(A;;0x100004;;;AU)", true, "x can be changed by S-1-5-11"},
      {"folder above: users delete children", L"O:BAD:(A;;0x40;;;BU)", false, "x can be changed by S-1-5-32-545"},
  };
  for (const auto& c : cases) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    KS_CHECK(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &sd, nullptr));
    auto checked = sys::checkAdminOnlySecurity("x", sd, c.isObject);
    LocalFree(sd);
    if (c.error.empty() != checked.ok()) std::printf("case: %s\n", c.name);
    KS_CHECK_EQ(checked.ok(), c.error.empty());
    if (!c.error.empty()) KS_CHECK_EQ(checked.error().message(), c.error);
  }
  // No access control list at all: everyone may do anything.
  SECURITY_DESCRIPTOR open{};
  InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
  alignas(8) BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  KS_CHECK(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
  SetSecurityDescriptorOwner(&open, admins, FALSE);
  SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
  auto everyone = sys::checkAdminOnlySecurity("x", &open, true);
  KS_CHECK(!everyone.ok());
  KS_CHECK_EQ(everyone.error().message(), std::string("x can be changed by every user (it has no access control list)"));
}

KS_WINTEST(ProcessImageIsTheFileAndItsDigest) {
  const uint32_t self = GetCurrentProcessId();
  KS_CHECK(sys::verifyProcessImage(self, selfImage().path, selfImage().sha256).ok());
  auto digest = sys::verifyProcessImage(self, selfImage().path, std::string(64, '0'));
  KS_CHECK(!digest.ok());
  KS_CHECK_EQ(digest.error().message(), "process " + std::to_string(self) + " runs " + selfImage().path +
                                            " with another SHA256");
  const std::string core = exeDir() + "\\ks_fake_core.exe";
  auto other = sys::verifyProcessImage(self, core, selfImage().sha256);
  KS_CHECK(!other.ok());
  KS_CHECK_EQ(other.error().message(), "process " + std::to_string(self) + " does not run " + core);
}

KS_WINTEST(NamedPipeServerIsTheServingProcess) {
  KS_CHECK(!sys::namedPipeServerProcessId(kPipe).ok());
  ServedPipe pipe(kPipe);
  auto server = sys::namedPipeServerProcessId(kPipe);
  if (!server) std::printf("%s\n", server.error().message().c_str());
  KS_CHECK(server.ok());
  KS_CHECK_EQ(*server, static_cast<uint32_t>(GetCurrentProcessId()));
}

int main() { return ks::wintest::runAll(); }
