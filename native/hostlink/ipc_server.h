#pragma once
// The pipe server: a named pipe on Windows, a local socket elsewhere. One client is served at a
// time; the ones that connect meanwhile wait (a few, one per process) and are served in turn.
// A client the app does not admit is cut off as it connects. Each frame travels as a 4-byte
// little-endian length followed by its bytes. The server owns its two threads (accepting,
// serving) and every connection it holds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/hostlink/refusal_log.h"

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
  // Waits up to `limit` for the client's next frame and hands it over here instead of posting
  // it, but only while the app has received every event posted so far (`seen` counts the
  // events it got, posted or taken), so that nothing overtakes an event still on its way. For
  // the app's thread only; the frame stays valid until the next take. Null when none came.
  const std::vector<uint8_t>* take(uint64_t seen, std::chrono::microseconds limit);
  // A take never waits longer than this.
  static constexpr std::chrono::microseconds maxTake{200};
  // Ends the client that was reported by the `connection`-th connected event (counted from 1)
  // when it is still the one served; the server keeps listening and serves the next one.
  void dropClient(int64_t connection);
  // Who may connect: anyClient (the app judges the one it is served), noClient, or one process
  // id. Others are cut off as they connect, also while a client is served, and those waiting
  // leave the queue.
  void admit(int64_t who);
  // Stops listening, drops the clients and ends the events stream.
  void close();

  static constexpr int64_t anyClient = -1;
  static constexpr int64_t noClient = 0;

  static constexpr uint32_t maxFrame = 512u * 1024u * 1024u;
  // Clients that may wait while one is served; a process has at most one of them waiting.
  static constexpr size_t maxWaiting = 8;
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
  void serveLoop();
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
  // Events handed to the app so far, posted or taken (items only, not the stream's end).
  std::atomic<uint64_t> handed_{0};
  // Under mu_: a take waits; the serving thread fills takenFrame_ and then raises taken_.
  bool taking_ = false;
  uint64_t takeSeen_ = 0;
  std::atomic<bool> taken_{false};
  std::vector<uint8_t> takenFrame_;
  bool closed_ = false;
  bool streamEnded_ = false;
  std::thread acceptThread_;
  std::thread serveThread_;
  std::mutex sendMu_;
#if defined(_WIN32)
  using Handle = void*;
  std::optional<std::string> readLoop(Handle pipe);
  void release(Handle pipe);
  std::wstring widePath_;
  void* security_ = nullptr;    // the pipe's security descriptor: this user and SYSTEM only
  Handle listening_ = nullptr;  // the instance that waits for the next client
  Handle client_ = nullptr;
  Handle stopEvent_ = nullptr;  // manual reset: set once by close()
  Handle dropEvent_ = nullptr;  // manual reset: set to end the client being served
  Handle sendEvent_ = nullptr;
#else
  using Handle = int;
  std::optional<std::string> readLoop(int fd);
  void release(int fd);
  int listenFd_ = -1;
  int clientFd_ = -1;
#endif
  struct Waiting {
    Handle handle;
    std::optional<uint32_t> pid;
  };
  // Under mu_: why a client that just connected may not wait, or null when it may.
  const char* judge(std::optional<uint32_t> pid);
  bool admits(std::optional<uint32_t> pid) const;
  // Under mu_: ends the waiting clients that hung up or are no longer admitted.
  void pruneWaiting();
  // Whether the client at the other end of a waiting connection has gone.
  static bool hungUp(Handle h);
  // Closes a connection that was never served.
  static void discard(Handle h);
  RefusalLog refusals_;
  int64_t admitted_ = anyClient;
  std::deque<Waiting> waiting_;
  std::condition_variable waitingChanged_;
  int64_t connections_ = 0;  // connected events so far
  int64_t serving_ = 0;      // the number of the connection being served, 0 for none
};

}  // namespace hostlink
