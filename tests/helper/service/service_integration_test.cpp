// The helper as a real background service: installed through the service manager stand-in,
// publishing its port, answering, starting and stopping a core, and uninstalled again.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "helper/service/peer/server.h"
#include "platform/system/registry.h"
#include "platform/system/sha256.h"
#include "tests/helper/service/helper_fixture.h"

extern char** environ;

namespace ks::helper {
namespace {

using namespace test;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

bool alive(uint32_t pid) {
  std::string stat = ks::test::readText("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  return stat[stat.rfind(')') + 2] != 'Z';
}

struct Installed {
  TempDir base;
  std::string bin = base / "Kestrova Helper";  // a path with a space
  std::string helper = bin + "/KestrovaHelperService";
  std::string digest;
  std::optional<LocalListener> pipe;

  Installed() {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(base / "scm");
    setenv("KESTROVA_SCM_ROOT", (base / "scm").c_str(), 1);
    setenv("KESTROVA_REGISTRY_ROOT", (base / "registry").c_str(), 1);
    // The service inherits this environment, so it looks for the core's pipe where it is served.
    setenv("XDG_RUNTIME_DIR", base.path().c_str(), 1);
    pipe.emplace(hostlink::localSocketPathForPipe(kAddress));
    ks::test::installFakeCore(KS_HELPER_EXE, bin, "KestrovaHelperService");
    std::string core = ks::test::installFakeCore(KS_FAKE_CORE, bin, "KestrovaCore");
    digest = sys::sha256Hex(ks::test::readText(core));
    // This test program is the application that may call the service.
    ks::test::writeText(bin + "/KestrovaHelperService.conf", "# approved core\ncoreSha256=" + digest +
                                                                 "\nappPath=" + selfImage().path +
                                                                 "\nappSha256=" + selfImage().sha256 + "\n");
  }
  ~Installed() { run({"uninstall"}); }

  // Runs the helper program and answers its exit code.
  int run(std::vector<std::string> args) {
    std::vector<char*> argv{helper.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::optional<uint32_t> port() {
    auto v = sys::readMachineDword(kRuntimeKeyPath, kPortValueName);
    return v.ok() ? *v : std::nullopt;
  }
  sys::ServiceStatus status() {
    std::istringstream in(ks::test::readText(base / "scm/KestrovaHelperService/status"));
    sys::ServiceStatus s;
    in >> s.serviceType >> s.currentState >> s.controlsAccepted >> s.win32ExitCode >> s.serviceSpecificExitCode >>
        s.checkPoint >> s.waitHint >> s.processId;
    return s;
  }
};

Response call(uint16_t port, http::verb verb, const std::string& target, const std::string& body = "") {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  Request req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (verb == http::verb::post) {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
  }
  http::write(socket, req);
  beast::flat_buffer buffer;
  Response res;
  http::read(socket, buffer, res);
  return res;
}

TEST(HelperAsService, InstallsAnswersStartsAndStopsTheCoreAndUninstalls) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a service needs root";
  Installed k;
  ASSERT_EQ(k.run({"install", "--owner-pid", std::to_string(getpid())}), 0);
  // Install returns once the service runs, and running means the port is published.
  auto port = k.port();
  ASSERT_TRUE(port);
  const uint32_t servicePid = k.status().processId;
  EXPECT_EQ(k.status().currentState, sys::scm::kRunning);
  EXPECT_TRUE(alive(servicePid));
  EXPECT_NE(ks::test::readText(k.base / "scm/KestrovaHelperService/config")
                .find("command=\"" + k.helper + "\" --owner-sid S-1-22-1-0"),
            std::string::npos);

  Response ping = call(*port, http::verb::get, "/ping?coreSha256=" + k.digest);
  EXPECT_EQ(ping.result_int(), 200u);
  EXPECT_EQ(ping.body(), k.helper);
  EXPECT_EQ(std::string(ping["x-kestrova-helper-protocol"]), "8");

  Response started = call(*port, http::verb::post, "/start", HelperFixture().startBody());
  ASSERT_EQ(started.result_int(), 200u) << started.body();
  const uint32_t core = nlohmann::json::parse(started.body())["pid"].get<uint32_t>();
  EXPECT_TRUE(alive(core));
  EXPECT_TRUE(eventually([&] {
    return call(*port, http::verb::get, "/logs").body().find(std::string("fake core ") + kAddress) != std::string::npos;
  }));
  Response stopped = call(*port, http::verb::post, "/stop", std::string(R"({"sessionId":")") + kSession + "\"}");
  EXPECT_EQ(stopped.body(), std::string(R"({"sessionId":")") + kSession + R"(","stopped":true})");
  EXPECT_FALSE(alive(core));

  // A core left running goes with the service.
  Response again = call(*port, http::verb::post, "/start", HelperFixture().startBody());
  const uint32_t second = nlohmann::json::parse(again.body())["pid"].get<uint32_t>();
  ASSERT_TRUE(alive(second));
  ASSERT_EQ(k.run({"uninstall"}), 0);
  EXPECT_FALSE(k.port()) << "the runtime key is gone";
  EXPECT_FALSE(ks::test::fileExists(k.base / "scm/KestrovaHelperService")) << "the registration is gone";
  EXPECT_TRUE(eventually([&] { return !alive(second) && !alive(servicePid); }));
  EXPECT_EQ(k.run({"uninstall"}), 0) << "uninstalling nothing succeeds";
}

TEST(HelperAsService, RefusesToInstallFromAFolderThatOthersCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a service needs root";
  Installed k;
  std::filesystem::permissions(k.bin, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  EXPECT_EQ(k.run({"install", "--owner-pid", std::to_string(getpid())}), 1);
  EXPECT_FALSE(ks::test::fileExists(k.base / "scm/KestrovaHelperService")) << "nothing was registered";
}

TEST(HelperAsService, ReinstallingReplacesTheRunningService) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a service needs root";
  Installed k;
  ASSERT_EQ(k.run({"install", "--owner-pid", std::to_string(getpid())}), 0);
  const uint32_t first = k.status().processId;
  ASSERT_EQ(k.run({"install", "--owner-pid", std::to_string(getpid())}), 0);
  const uint32_t second = k.status().processId;
  EXPECT_NE(first, second);
  EXPECT_TRUE(eventually([&] { return !alive(first); }));
  auto port = k.port();
  ASSERT_TRUE(port);
  EXPECT_EQ(call(*port, http::verb::get, "/logs").result_int(), 200u);
  EXPECT_EQ(k.run({"install", "--owner-pid", "4294967295"}), 1) << "no such process";
  EXPECT_EQ(k.run({"--owner-sid", "S-1-22-1-0"}), 1) << "not started by the service manager";
}

// Off Windows nothing outlives the app that installed the service: once it ends, the service
// stops in order (its core and runtime key go with it) and the stand-in's monitor ends too.
TEST(HelperAsService, EndsWithTheAppThatInstalledIt) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a service needs root";
  Installed k;
  std::vector<char*> argv{const_cast<char*>("/bin/sleep"), const_cast<char*>("120"), nullptr};
  pid_t app;
  ASSERT_EQ(posix_spawn(&app, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_EQ(k.run({"install", "--owner-pid", std::to_string(app)}), 0);
  auto port = k.port();
  ASSERT_TRUE(port);
  const uint32_t servicePid = k.status().processId;
  const auto monitorPid = uint32_t(std::stoul(ks::test::readText(k.base / "scm/KestrovaHelperService/monitor")));
  Response started = call(*port, http::verb::post, "/start", HelperFixture().startBody());
  ASSERT_EQ(started.result_int(), 200u) << started.body();
  const uint32_t core = nlohmann::json::parse(started.body())["pid"].get<uint32_t>();
  // Every process of the helper's program: the service, and the monitor that was forked from the
  // install command.
  auto helperProcesses = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string cmdline = ks::test::readText(e.path() / "cmdline");
      if (cmdline.rfind(k.helper, 0) == 0 && alive(uint32_t(std::strtoul(e.path().filename().c_str(), nullptr, 10)))) ++n;
    }
    return n;
  };
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(alive(servicePid) && alive(monitorPid) && alive(core)) << "the service runs while the app runs";
  EXPECT_EQ(helperProcesses(), 2);

  kill(app, SIGKILL);
  waitpid(app, nullptr, 0);
  auto gone = [&] { return !alive(servicePid) && !alive(monitorPid) && !alive(core); };
  EXPECT_TRUE(eventually(gone) || eventually(gone)) << "the service outlived the app";
  EXPECT_EQ(helperProcesses(), 0);
  EXPECT_EQ(k.status().currentState, sys::scm::kStopped);
  EXPECT_EQ(k.status().win32ExitCode, 0u) << "stopped in order, not killed";
  EXPECT_FALSE(k.port()) << "the runtime key is gone";
}

}  // namespace
}  // namespace ks::helper
