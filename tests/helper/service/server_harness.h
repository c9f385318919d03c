// A helper server on a free loopback port over the fixture's API, and a raw HTTP/1.1 client.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <mutex>
#include <optional>
#include <thread>

#include "helper/service/peer/server.h"
#include "platform/system/account.h"
#include "tests/helper/service/helper_fixture.h"

namespace ks::helper::test {

namespace beast = boost::beast;
using tcp = asio::ip::tcp;

struct ServerHarness {
  HelperFixture f;
  HelperRuntime runtime{2, 2};
  ServerOptions options;
  ServerHooks hooks;
  std::optional<ShutdownSignal::Sender> sender;
  std::optional<ShutdownSignal::Receiver> receiver;
  std::thread thread;
  std::optional<sys::Status> result;
  std::atomic<uint16_t> port{0};
  std::atomic<int> admits{0};
  std::mutex mutex;
  std::vector<std::string> events;

  ServerHarness() {
    auto [s, r] = ShutdownSignal::make();
    sender.emplace(std::move(s));
    receiver.emplace(std::move(r));
    const std::string owner = *sys::accountSidOfProcess(selfPid());
    hooks.admit = [this, owner](const std::optional<Ipv4Endpoint>& peer, const std::optional<Ipv4Endpoint>& local) {
      ++admits;
      return ownerCheck(peer, local, owner, selfImage());
    };
    hooks.publishPort = [this](uint16_t p) {
      record("publish");
      port = p;
      return sys::Status{};
    };
    hooks.deletePort = [this] { record("delete key"); };
    hooks.report = [this](const sys::ServiceStatus& s) {
      record("report " + std::to_string(s.currentState));
      return sys::Status{};
    };
  }
  ~ServerHarness() {
    if (thread.joinable()) stop();
  }
  void record(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  std::vector<std::string> eventsSoFar() {
    std::lock_guard lock(mutex);
    return events;
  }
  void start() {
    thread = std::thread([this] {
      result = runHelperServer(runtime, f.api, f.cores, std::move(*receiver), hooks, options);
    });
    ASSERT_TRUE(eventually([&] { return port != 0 || result.has_value(); }));
    ASSERT_TRUE(eventually([&] {
      auto e = eventsSoFar();
      return result.has_value() || std::find(e.begin(), e.end(), "report 4") != e.end();
    }));
  }
  void stop() {
    sender->send(true);
    thread.join();
  }
};

// A raw client socket on loopback.
struct Client {
  asio::io_context io;
  tcp::socket socket{io};
  beast::flat_buffer buffer;
  Client() = default;  // not connected yet: open() and connect() by hand
  explicit Client(uint16_t port) { connect(port); }
  void open() { socket.open(tcp::v4()); }
  void connect(uint16_t port) { socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port)); }
  void send(const std::string& raw) { asio::write(socket, asio::buffer(raw)); }
  std::optional<Response> read() {
    Response res;
    beast::error_code ec;
    http::read(socket, buffer, res, ec);
    if (ec) return std::nullopt;
    return res;
  }
  // True when the server closed the connection without sending anything more.
  bool closedSilently() {
    char c;
    beast::error_code ec;
    size_t n = socket.read_some(asio::buffer(&c, 1), ec);
    return n == 0 && ec;
  }
};

}  // namespace ks::helper::test
