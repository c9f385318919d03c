#pragma once
// State of the log view and its holder.
#include "verdane/models/app/core_records.h"
#include "verdane/models/app/no_json.h"
#include <functional>
#include <vector>

namespace ks {

// The shown lines, the search text and whether the view follows the newest line. Two states are
// equal when their lines are equal in content, one by one, with the same query and flag; the
// same shared line is equal without reading it. No JSON form.
struct LogsState {
  QList<LogPtr> logs;
  QString query;
  bool autoScrollToEnd = true;
  KS_RECORD(LogsState, KS_F(logs), KS_F(query), KS_F(autoScrollToEnd))
  KS_NO_JSON(LogsState)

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
