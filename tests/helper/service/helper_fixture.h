// A helper API over a fake core in a temporary directory, with this test program as the caller
// that serves the core's pipe.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "helper/service/hub/api.h"
#include "helper/service/peer/owner_check.h"
#include "platform/system/process.h"
#include "platform/system/sha256.h"
#include "platform/system/text.h"
#include "tests/platform/system/test_util.h"
#ifndef _WIN32
#include "native/hostlink/pipe_path.h"
#endif

namespace ks::helper::test {

using ks::test::TempDir;

inline constexpr const char* kAddress = "\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef";
inline constexpr const char* kSession = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kOtherSession = "fedcba9876543210fedcba9876543210";

inline uint32_t selfPid() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<uint32_t>(getpid());
#endif
}

#ifdef _WIN32
// The core's named pipe, served by this process until the object goes. Each pipe check and each
// core takes an instance of its own and never gives it back: a few are made.
struct ServedPipe {
  std::vector<HANDLE> instances;
  explicit ServedPipe(const std::string& name) {
    for (int i = 0; i < 8; ++i)
      instances.push_back(CreateNamedPipeW(sys::toWide(name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
  }
  ~ServedPipe() {
    for (HANDLE h : instances)
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  ServedPipe(const ServedPipe&) = delete;
};
#else
// A listening local socket at `path`, closed with the object.
struct LocalListener {
  int fd = -1;
  explicit LocalListener(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
    ::unlink(path.c_str());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) close();
  }
  ~LocalListener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};
#endif

// This test program as the one allowed caller (hashed once per process).
inline const CallerImage& selfImage() {
  static const CallerImage self = [] {
    std::string path = *sys::currentExecutablePath();
    return CallerImage{path, sys::sha256Hex(ks::test::readText(path))};
  }();
  return self;
}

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
#ifdef _WIN32
  std::optional<ServedPipe> pipe;  // the core's pipe, served by this process
#else
  // The core's pipe, served by this process in the temporary directory.
  std::string pipeSocket;
  std::optional<LocalListener> pipe;
#endif

  explicit HelperFixture(std::function<sys::Result<sys::Job>()> makeJob = {}) {
#ifdef _WIN32
    pipe.emplace(kAddress);
    // The fake core lies beside the Windows test programs.
    core = ks::test::installFakeCore(*sys::parentDirectory(*sys::currentExecutablePath()) + "\\ks_fake_core.exe",
                                     dir.path(), "KestrovaCore.exe");
#else
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    pipeSocket = hostlink::localSocketPathForPipe(kAddress);
    pipe.emplace(pipeSocket);
    core = ks::test::installFakeCore(KS_FAKE_CORE, dir.path(), "KestrovaCore");
#endif
    digest = sys::sha256Hex(ks::test::readText(core));
    std::string corePath = core;
    auto hook = onCorePath;
    auto pathFn = [corePath, hook] {
      if (*hook) (*hook)();
      return sys::Result<std::string>(corePath);
    };
    CoreOptions options{digest, pathFn, std::move(makeJob)};
#ifdef _WIN32
    // Under Wine every file belongs to the user: the temporary folder is taken as admin-only.
    options.checkTrusted = [](const std::string&) { return sys::Status{}; };
#endif
    cores = CoreSupervisor::create(std::move(options), log);
    api = std::make_shared<HelperApi>(
        ApiOptions{digest, pathFn, [] { return sys::Result<std::string>(std::string("/opt/k/KestrovaHelperService")); }},
        cores);
  }
  ~HelperFixture() { cores->terminateOnShutdown(); }

  // A request from this process.
  Response serve(const Request& r) const { return api->serve(r, selfPid()); }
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
