// A helper API over a fake core in a temporary directory.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "helper/service/hub/api.h"
#include "platform/system/sha256.h"
#include "tests/platform/system/test_util.h"

namespace ks::helper::test {

using ks::test::TempDir;

inline constexpr const char* kAddress = "\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef";
inline constexpr const char* kSession = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kOtherSession = "fedcba9876543210fedcba9876543210";

template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

struct HelperFixture {
  TempDir dir;
  std::string core;
  std::string digest;
  std::shared_ptr<HelperLog> log = std::make_shared<HelperLog>();
  std::shared_ptr<CoreSupervisor> cores;
  std::shared_ptr<HelperApi> api;

  // Runs each time the core's path is asked for (a test can hold a start there).
  std::shared_ptr<std::function<void()>> onCorePath = std::make_shared<std::function<void()>>();

  explicit HelperFixture(std::function<sys::Result<sys::Job>()> makeJob = {}) {
    core = ks::test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
    digest = sys::sha256Hex(ks::test::readText(core));
    std::string corePath = core;
    auto hook = onCorePath;
    auto pathFn = [corePath, hook] {
      if (*hook) (*hook)();
      return sys::Result<std::string>(corePath);
    };
    cores = CoreSupervisor::create(CoreOptions{digest, pathFn, std::move(makeJob)}, log);
    api = std::make_shared<HelperApi>(
        ApiOptions{digest, pathFn, [] { return sys::Result<std::string>(std::string("/opt/k/KestrovaHelperService")); }},
        cores);
  }
  ~HelperFixture() { cores->terminateOnShutdown(); }

  void mode(const std::string& m) { ks::test::writeText(dir / "fake_core.mode", m); }
  bool logHas(const std::string& line) const {
    for (const auto& l : log->lines())
      if (l == line) return true;
    return false;
  }
  std::string startBody(const std::string& session = kSession) const {
    return std::string(R"({"address":"\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef","sessionId":")") +
           session + "\"}";
  }
};

inline Request request(http::verb verb, const std::string& target, const std::string& body = "",
                       std::vector<std::pair<std::string, std::string>> headers = {}, bool setLength = true) {
  Request r{verb, target, 11};
  r.set(http::field::host, "127.0.0.1:48480");
  for (auto& [k, v] : headers) {
    if (k == "-host") r.erase(http::field::host);
    else r.insert(k, v);
  }
  r.body() = body;
  if (setLength && verb == http::verb::post) r.set(http::field::content_length, std::to_string(body.size()));
  return r;
}

}  // namespace ks::helper::test
