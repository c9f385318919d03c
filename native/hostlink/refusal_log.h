#pragma once
// Refused pipe clients on stderr without flooding: the first refusal in full, which opens a
// window; the ones within the window are collected and written as one summary line, naming the
// clients, when the window closes (by its own timer, not at the next refusal). Thread-safe; owns
// the timer thread, which ends with it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace hostlink {

class RefusalLog {
 public:
  using Write = std::function<void(const std::string& line)>;
  static constexpr std::chrono::milliseconds defaultWindow{5000};
  // The clients a summary names; more are counted only.
  static constexpr size_t namedClients = 16;

  // `write` gets each line without its line break (default: stderr).
  explicit RefusalLog(std::chrono::milliseconds window = defaultWindow, Write write = {});
  ~RefusalLog();
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  void refused(std::optional<uint32_t> pid, const char* why);
  // Writes the summary of the open window now (at the server's close).
  void flush();

 private:
  using clock = std::chrono::steady_clock;
  // Under mu_: the summary line of the window's collected refusals, and a fresh window.
  std::optional<std::string> takeSummary();
  void timerLoop();

  const std::chrono::milliseconds window_;
  Write write_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::optional<clock::time_point> windowEnd_;  // set while a window is open
  uint64_t unwritten_ = 0;
  std::map<uint32_t, uint64_t> clients_;  // pid -> refusals in the window (0 for a client without pid)
  std::string lastWhy_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace hostlink
