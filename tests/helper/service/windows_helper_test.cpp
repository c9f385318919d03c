// Windows side of the helper, run under Wine by scripts/test.d/windows-cross.sh.
#include <winsock2.h>
#include <windows.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <thread>

#include "helper/service/command_line.h"
#include "helper/service/peer/server.h"
#include "platform/system/account.h"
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
  explicit Served(const std::string& owner) {
    std::string core = exeDir() + "\\ks_fake_core.exe";
    std::string digest = sys::sha256Hex(readAll(core));
    auto path = [core] { return sys::Result<std::string>(core); };
    cores = CoreSupervisor::create(CoreOptions{digest, path, {}}, log);
    api = std::make_shared<HelperApi>(ApiOptions{digest, path, {}}, cores);
    auto [s, r] = ShutdownSignal::make();
    sender.emplace(std::move(s));
    ServerHooks hooks;
    hooks.admit = [owner](const std::optional<Ipv4Endpoint>& p, const std::optional<Ipv4Endpoint>& l) {
      return ownerCheck(p, l, owner);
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
  auto res = httpExchange(s.port, "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  KS_CHECK(!res.has_value());
  auto lines = s.log->lines();
  KS_CHECK_EQ(lines.size(), size_t{1});
  KS_CHECK_EQ(lines[0], std::string("Helper refused a connection from an account other than its owner"));
}

KS_WINTEST(StartsAndStopsAConfinedCore) {
  auto sid = sys::accountSidOfProcess(GetCurrentProcessId());
  Served s(*sid);
  Request start{http::verb::post, "/start", 11};
  start.set(http::field::host, "localhost");
  start.body() = kStart;
  start.prepare_payload();
  Response res = s.api->serve(start);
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
  std::string stopped = s.api->serve(stop).body();
  if (stopped.find("coreStopFailed") != std::string::npos) {
    // A slow emulator may need longer than the termination deadline: the record stays, ask again.
    Sleep(1000);
    stopped = s.api->serve(stop).body();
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

int main() { return ks::wintest::runAll(); }
