#pragma once
// The console side of the logger, held to the toolkit's debug-print rate: up to 12 KiB of text go
// out at once, then the next lines wait one second; lines keep their order and none is dropped.
// The logger owns one for the process and drives it from a thread of its own; tests drive one
// with their own clock.
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace ks {

class ConsolePrint {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Writer = std::function<void(const QString& line)>;
  static constexpr qsizetype kCapacity = 12 * 1024;  // characters before a pause
  static constexpr std::chrono::milliseconds kPause{1000};

  explicit ConsolePrint(Writer write) : write_(std::move(write)) {}

  // Writes the line now when the budget allows, else queues it. Returns when the queue is due
  // next, none when nothing waits.
  std::optional<TimePoint> print(QString line, TimePoint now);
  // Writes what waits once the pause is over; returns the next due time, none when drained.
  std::optional<TimePoint> pump(TimePoint now);
  // Writes every waiting line now, whatever the budget (the process is about to end).
  void flush();
  qsizetype waiting() const { return qsizetype(queue_.size()); }

 private:
  void drain(TimePoint now);

  Writer write_;
  std::deque<QString> queue_;
  qsizetype printed_ = 0;              // characters since the budget was last reset
  std::optional<TimePoint> dueAt_;      // the end of the pause, while lines wait
  std::optional<TimePoint> idleSince_;  // the queue ran dry; a second later the budget is whole
};

// The process's console: writes the lines still waiting, so that none is lost when the process
// ends (normal exits do it by themselves; a path that ends the process at once calls it first).
void flushConsole();

}  // namespace ks
