#include "native/hostlink/refusal_log.h"
#include <cstdio>

namespace hostlink {

RefusalLog::RefusalLog(std::chrono::milliseconds window, Write write) : window_(window), write_(std::move(write)) {
  if (!write_)
    write_ = [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    };
}

RefusalLog::~RefusalLog() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
  flush();
}

void RefusalLog::refused(std::optional<uint32_t> pid, const char* why) {
  std::optional<std::string> line;
  {
    std::lock_guard lock(mu_);
    if (windowEnd_ && clock::now() < *windowEnd_) {
      ++unwritten_;
      ++clients_[pid.value_or(0)];
      lastWhy_ = why;
      return;
    }
    // A window that closed while its timer had not run yet is summed up first.
    line = takeSummary();
    windowEnd_ = clock::now() + window_;
    if (!timer_.joinable() && !stopping_) timer_ = std::thread([this] { timerLoop(); });
  }
  wake_.notify_all();
  if (line) write_(*line);
  char first[160];
  std::snprintf(first, sizeof first, "hostlink: refused a pipe client (pid %u): %s", pid.value_or(0u), why);
  write_(first);
}

void RefusalLog::flush() {
  std::optional<std::string> line;
  {
    std::lock_guard lock(mu_);
    line = takeSummary();
    windowEnd_.reset();
  }
  if (line) write_(*line);
}

std::optional<std::string> RefusalLog::takeSummary() {
  if (unwritten_ == 0) return std::nullopt;
  const std::string span = window_.count() % 1000 == 0 ? std::to_string(window_.count() / 1000) + " s"
                                                       : std::to_string(window_.count()) + " ms";
  std::string text = "hostlink: refused " + std::to_string(unwritten_) + " more pipe clients in " + span +
                     " (the last: " + lastWhy_ + "): ";
  size_t named = 0;
  for (const auto& [pid, times] : clients_) {
    if (named == namedClients) break;
    if (named++) text += ", ";
    text += pid ? "pid " + std::to_string(pid) : std::string("no pid");
    if (times > 1) text += " x" + std::to_string(times);
  }
  if (clients_.size() > namedClients) text += " and " + std::to_string(clients_.size() - namedClients) + " others";
  unwritten_ = 0;
  clients_.clear();
  return text;
}

void RefusalLog::timerLoop() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (!windowEnd_) {
      wake_.wait(lock);
      continue;
    }
    if (clock::now() < *windowEnd_) {
      wake_.wait_until(lock, *windowEnd_);
      continue;
    }
    std::optional<std::string> line = takeSummary();
    windowEnd_.reset();
    if (!line) continue;
    lock.unlock();
    write_(*line);
    lock.lock();
  }
}

}  // namespace hostlink
