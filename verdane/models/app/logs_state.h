#pragma once
// State of the log view and its holder.
#include "verdane/models/app/core_records.h"
#include <functional>
#include <vector>

namespace ks {

struct LogsState {
  QList<Log> logs;
  QString query;
  bool autoScrollToEnd = true;
  KS_RECORD(LogsState, KS_F(logs), KS_F(query), KS_F(autoScrollToEnd))

  bool isSearching() const;
  // The lines to show: all of them, or those whose payload or level contain every term.
  QList<Log> list() const;
};

// The shown lines the new list no longer starts with stay in front of it, cut to `limit`.
QList<Log> retainTrimmedHead(const QList<Log>& shown, const QList<Log>& fresh, qsizetype limit);

// Holds one LogsState; listeners hear of every replacement by an unequal state.
class LogListController {
 public:
  static constexpr qsizetype kShownLimit = 10000;
  LogListController() = default;
  explicit LogListController(LogsState s) : state_(std::move(s)) {}

  const LogsState& state() const { return state_; }
  void setState(LogsState s);
  void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }

  void search(const QString& query);
  void setAutoScrollToEnd();
  void resumeAutoScrollToEnd(const QList<Log>& logs);
  void setLogs(const QList<Log>& logs);

 private:
  LogsState state_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace ks
