// Loopback figures of the helper: one connection with its owner check (which hashes the caller's
// program, here this benchmark) and a "/ping" round trip, and 100 concurrent connections doing
// the same.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "helper/service/peer/server.h"
#include "platform/system/account.h"
#include "platform/system/process.h"
#include "platform/system/sha256.h"

namespace {

using namespace ks::helper;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// This program as the one allowed caller.
const CallerImage& selfImage() {
  static const CallerImage self = [] {
    std::string path = *ks::sys::currentExecutablePath();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return CallerImage{path, ks::sys::sha256Hex(bytes.str())};
  }();
  return self;
}

struct BenchServer {
  std::string dir;
  std::string digest;
  std::string target;
  HelperRuntime runtime{0, 8};
  std::shared_ptr<HelperLog> log = std::make_shared<HelperLog>();
  std::shared_ptr<CoreSupervisor> cores;
  std::shared_ptr<HelperApi> api;
  std::optional<ShutdownSignal::Sender> sender;
  std::thread thread;
  std::atomic<uint16_t> port{0};

  BenchServer() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ks-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::string core = dir + "/KestrovaCore";
    std::ofstream(core) << "core";
    digest = ks::sys::sha256Hex("core");
    target = "/ping?coreSha256=" + digest;
    auto path = [core] { return ks::sys::Result<std::string>(core); };
    cores = CoreSupervisor::create(CoreOptions{digest, path, {}}, log);
    api = std::make_shared<HelperApi>(ApiOptions{digest, path, {}}, cores);
    auto [s, r] = ShutdownSignal::make();
    sender.emplace(std::move(s));
    const std::string owner = ks::sys::sidOfUid(getuid());
    ServerHooks hooks;
    hooks.admit = [owner](const std::optional<Ipv4Endpoint>& p, const std::optional<Ipv4Endpoint>& l) {
      return ownerCheck(p, l, owner, selfImage());
    };
    hooks.publishPort = [this](uint16_t p) {
      port = p;
      return ks::sys::Status{};
    };
    hooks.deletePort = [] {};
    hooks.report = [](const ks::sys::ServiceStatus&) { return ks::sys::Status{}; };
    thread = std::thread([this, r = std::move(r), hooks]() mutable {
      (void)runHelperServer(runtime, api, cores, std::move(r), hooks);
    });
    while (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BenchServer() {
    sender->send(true);
    thread.join();
    std::filesystem::remove_all(dir);
  }
};

BenchServer& server() {
  static BenchServer s;
  return s;
}

Request pingRequest(uint16_t port) {
  Request req{http::verb::get, server().target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.keep_alive(false);
  return req;
}

void BM_OwnerCheckAndPing(benchmark::State& state) {
  auto& s = server();
  asio::io_context io;
  const tcp::endpoint ep(asio::ip::address_v4::loopback(), s.port);
  for (auto _ : state) {
    tcp::socket socket(io);
    socket.connect(ep);
    http::write(socket, pingRequest(s.port));
    beast::flat_buffer buffer;
    Response res;
    http::read(socket, buffer, res);
    if (res.result_int() != 200) state.SkipWithError("ping was not answered");
  }
}
BENCHMARK(BM_OwnerCheckAndPing)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

asio::awaitable<void> pingOnce(tcp::endpoint ep, std::atomic<int>& ok) {
  auto ex = co_await asio::this_coro::executor;
  tcp::socket socket(ex);
  co_await socket.async_connect(ep, asio::use_awaitable);
  auto req = pingRequest(ep.port());
  co_await http::async_write(socket, req, asio::use_awaitable);
  beast::flat_buffer buffer;
  Response res;
  co_await http::async_read(socket, buffer, res, asio::use_awaitable);
  if (res.result_int() == 200) ++ok;
}

void BM_HundredConcurrentConnections(benchmark::State& state) {
  auto& s = server();
  const tcp::endpoint ep(asio::ip::address_v4::loopback(), s.port);
  for (auto _ : state) {
    asio::io_context io;
    std::atomic<int> ok{0};
    for (int i = 0; i < 100; ++i) asio::co_spawn(io, pingOnce(ep, ok), asio::detached);
    io.run();
    if (ok != 100) state.SkipWithError("not every connection was answered");
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HundredConcurrentConnections)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OwnerCheckAlone(benchmark::State& state) {
  auto& s = server();
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), s.port));
  auto mine = socket.local_endpoint();
  auto theirs = socket.remote_endpoint();
  auto toV4 = [](const tcp::endpoint& e) {
    uint32_t stored;
    auto bytes = e.address().to_v4().to_bytes();
    std::memcpy(&stored, bytes.data(), 4);
    return Ipv4Endpoint{stored, e.port()};
  };
  const std::string owner = ks::sys::sidOfUid(getuid());
  for (auto _ : state) benchmark::DoNotOptimize(ownerCheck(toV4(mine), toV4(theirs), owner, selfImage()));
}
BENCHMARK(BM_OwnerCheckAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
