#pragma once
// The pipe server: a named pipe on Windows, a local socket elsewhere. One client at a time;
// each frame travels as a 4-byte little-endian length followed by its bytes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hostlink {

class IpcServer {
 public:
  using Post = std::function<void(int64_t port, std::vector<uint8_t> message)>;

  // Throws std::runtime_error with the reason when the server cannot be created.
  IpcServer(std::string pipeName, Post post);
  ~IpcServer();

  void ref() { refs_.fetch_add(1); }
  // Frees the object with the last reference.
  void unref();

  // Attaches the events stream; events that happened before are delivered first.
  void attachEvents(int64_t port);
  // Writes one whole frame to the connected client; throws std::runtime_error when it cannot.
  void send(const uint8_t* data, size_t len);
  // Stops listening, drops the client and ends the events stream.
  void close();

  static constexpr uint32_t maxFrame = 512u * 1024u * 1024u;
  // How long the reader keeps looking for the next frame after the last one it read or the
  // last one sent, before it blocks.
  static constexpr std::chrono::microseconds spinWindow{250};

 private:
  enum Kind : int32_t { connected = 0, message = 1, disconnected = 2, failed = 3 };
  void emit(std::vector<uint8_t> msg);
  void emitEvent(Kind kind, std::optional<uint32_t> pid, const uint8_t* data, size_t len,
                 std::optional<std::string> error);
  void endStream();
  void acceptLoop();
  using clock = std::chrono::steady_clock;
  void touch() { lastActivity_.store(clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
  clock::time_point lastActivity() const {
    return clock::time_point(clock::duration(lastActivity_.load(std::memory_order_relaxed)));
  }
  std::atomic<clock::rep> lastActivity_{0};

  std::atomic<int> refs_{1};
  std::string path_;
  Post post_;
  std::mutex mu_;
  int64_t eventsPort_ = 0;
  std::vector<std::vector<uint8_t>> pending_;
  bool closed_ = false;
  bool streamEnded_ = false;
  std::thread acceptThread_;
  std::vector<std::thread> readers_;
  std::mutex sendMu_;
#if defined(_WIN32)
  using Handle = void*;
  void readLoop(Handle pipe);
  std::wstring widePath_;
  Handle listening_ = nullptr;  // the instance that waits for the next client
  Handle client_ = nullptr;
  Handle stopEvent_ = nullptr;  // manual reset: set once by close()
  Handle sendEvent_ = nullptr;
#else
  void readLoop(int fd);
  int listenFd_ = -1;
  int clientFd_ = -1;
#endif
};

}  // namespace hostlink
