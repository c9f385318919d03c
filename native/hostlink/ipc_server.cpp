// The parts of the pipe server that do not depend on the platform: the events stream.
#include "native/hostlink/ipc_server.h"
#include "native/hostlink/task_pool.h"
#include "native/hostlink/wire_codec.h"
#include <algorithm>

namespace hostlink {

void IpcServer::unref() {
  if (refs_.fetch_sub(1) == 1) {
    // The last reference may drop on the server's own thread, which the tear-down joins.
    callPool().run([this] { delete this; });
  }
}

bool IpcServer::admits(std::optional<uint32_t> pid) const {
  if (admitted_ == anyClient) return true;
  return pid && admitted_ > 0 && int64_t(*pid) == admitted_;
}

const char* IpcServer::judge(std::optional<uint32_t> pid) {
  if (!admits(pid)) return "not the launched core";
  // Clients that left while waiting give their places up first.
  pruneWaiting();
  if (waiting_.size() >= maxWaiting) return "too many others wait";
  for (const auto& w : waiting_)
    if (pid && w.pid == pid) return "one of its own waits";
  return nullptr;
}

void IpcServer::pruneWaiting() {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const bool excluded = !admits(it->pid);
    if (!excluded && !hungUp(it->handle)) {
      ++it;
      continue;
    }
    if (excluded) refusals_.refused(it->pid, "not the launched core");
    discard(it->handle);
    it = waiting_.erase(it);
  }
}

void IpcServer::admit(int64_t who) {
  std::lock_guard lock(mu_);
  admitted_ = who;
  pruneWaiting();
}

void IpcServer::emit(std::vector<uint8_t> msg) {
  int64_t port;
  {
    std::lock_guard lock(mu_);
    if (streamEnded_) return;
    if (eventsPort_ == 0) {
      pending_.push_back(std::move(msg));
      return;
    }
    port = eventsPort_;
    handed_.fetch_add(1, std::memory_order_release);
  }
  post_(port, std::move(msg));
}

void IpcServer::emitEvent(Kind kind, std::optional<uint32_t> pid, const uint8_t* data, size_t len,
                          std::optional<std::string> error) {
  if (kind == message) {
    std::lock_guard lock(mu_);
    // A waiting take gets the frame as it is, without the post and the app's wake-up.
    if (taking_ && !taken_.load(std::memory_order_relaxed) && handed_.load(std::memory_order_relaxed) == takeSeen_ &&
        !streamEnded_ && eventsPort_ != 0) {
      takenFrame_.assign(data, data + len);
      handed_.fetch_add(1, std::memory_order_relaxed);
      taken_.store(true, std::memory_order_release);
      return;
    }
  }
  wire::Out out(0, 1 + 4 + 1 + 4 + 4 + len + 1 + (error ? 4 + error->size() : 0));
  out.i32(kind).boolean(bool(pid));
  if (pid) out.u32(*pid);
  out.bytes(data, len).optText(error);
  emit(std::move(out.data()));
}

void IpcServer::attachEvents(int64_t port) {
  std::vector<std::vector<uint8_t>> backlog;
  bool ended;
  {
    std::lock_guard lock(mu_);
    eventsPort_ = port;
    backlog.swap(pending_);
    handed_.fetch_add(backlog.size(), std::memory_order_release);
    ended = closed_ && !streamEnded_;
  }
  for (auto& m : backlog) post_(port, std::move(m));
  if (ended) {
    std::lock_guard lock(mu_);
    streamEnded_ = true;
    post_(port, std::vector<uint8_t>{2});
  }
}

namespace {
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace

const std::vector<uint8_t>* IpcServer::take(uint64_t seen, std::chrono::microseconds limit) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || streamEnded_ || eventsPort_ == 0 || handed_.load(std::memory_order_relaxed) != seen) return nullptr;
    taking_ = true;
    takeSeen_ = seen;
    taken_.store(false, std::memory_order_relaxed);
  }
  const auto until = clock::now() + std::min(limit, maxTake);
  // Ends early when any other event is handed on meanwhile: it went by post and comes first.
  while (!taken_.load(std::memory_order_acquire) && handed_.load(std::memory_order_acquire) == seen &&
         clock::now() < until)
    relax();
  std::lock_guard lock(mu_);
  taking_ = false;
  if (!taken_.load(std::memory_order_relaxed)) return nullptr;
  taken_.store(false, std::memory_order_relaxed);
  return &takenFrame_;
}

void IpcServer::endStream() {
  int64_t port = 0;
  {
    std::lock_guard lock(mu_);
    if (eventsPort_ != 0 && !streamEnded_) {
      streamEnded_ = true;
      port = eventsPort_;
    }
  }
  if (port != 0) post_(port, std::vector<uint8_t>{2});
}

}  // namespace hostlink
