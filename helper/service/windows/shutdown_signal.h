// A single-value broadcast cell: one sender (the control handler) and its receivers (the server).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ks::helper {

class ShutdownSignal {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool value = false;
    uint64_t version = 0;
    bool senderAlive = true;
    int receivers = 0;
    std::vector<std::function<void()>> watchers;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Sender(Sender&&) = default;
    Sender& operator=(Sender&&) = default;
    ~Sender() { drop(); }
    void send(bool value) {
      std::vector<std::function<void()>> wake;
      {
        std::lock_guard lock(s_->mutex);
        if (s_->receivers == 0) return;
        s_->value = value;
        ++s_->version;
        wake = s_->watchers;
      }
      s_->changed.notify_all();
      for (auto& w : wake) w();
    }
    void drop() {
      if (!s_) return;
      std::vector<std::function<void()>> wake;
      {
        std::lock_guard lock(s_->mutex);
        s_->senderAlive = false;
        wake = s_->watchers;
      }
      s_->changed.notify_all();
      for (auto& w : wake) w();
      s_.reset();
    }

   private:
    std::shared_ptr<State> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {
      std::lock_guard lock(s_->mutex);
      ++s_->receivers;
      seen_ = s_->version;
    }
    Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)), seen_(o.seen_) {}
    ~Receiver() {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      --s_->receivers;
    }
    bool value() const {
      std::lock_guard lock(s_->mutex);
      return s_->value;
    }
    // True when a value was sent since last seen, or the sender is gone; remembers the version.
    bool poll() {
      std::lock_guard lock(s_->mutex);
      if (s_->version != seen_) {
        seen_ = s_->version;
        return true;
      }
      return !s_->senderAlive;
    }
    void waitChanged() {
      std::unique_lock lock(s_->mutex);
      s_->changed.wait(lock, [&] { return s_->version != seen_ || !s_->senderAlive; });
      seen_ = s_->version;
    }
    // Calls `fn` (from the sender's thread) at every send and when the sender is dropped.
    void watch(std::function<void()> fn) {
      std::lock_guard lock(s_->mutex);
      s_->watchers.push_back(std::move(fn));
    }

   private:
    std::shared_ptr<State> s_;
    uint64_t seen_ = 0;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<State>();
    Receiver r(s);
    return {Sender(s), std::move(r)};
  }
};

}  // namespace ks::helper
