#pragma once
// State of the log view and its holder.
#include "verdane/models/app/core_records.h"
#include <functional>
#include <vector>

namespace ks {

// The shown lines, the search text and whether the view follows the newest line. Two states are
// equal when they hold the very same lines (not lines alike), the same query and flag, so that
// comparing two lists of 10,000 lines costs one pointer test per line.
struct LogsState {
  QList<LogPtr> logs;
  QString query;
  bool autoScrollToEnd = true;

  friend bool operator==(const LogsState& a, const LogsState& b) {
    return a.autoScrollToEnd == b.autoScrollToEnd && a.query == b.query && a.logs == b.logs;
  }
  friend bool operator!=(const LogsState& a, const LogsState& b) { return !(a == b); }

  bool isSearching() const;
  // The lines to show: all of them, or those whose payload or level contain every term.
  QList<LogPtr> list() const;
};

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
  void resumeAutoScrollToEnd(const QList<LogPtr>& logs);
  // While following, the new lines as they are; else the shown lines the log dropped since stay
  // in front of them (up to 10,000 lines), found by identity.
  void setLogs(const QList<LogPtr>& logs);

 private:
  LogsState state_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace ks
