#include "verdane/models/app/logs_state.h"
#include "verdane/models/app/record_query.h"

namespace ks {

bool LogsState::isSearching() const { return !SearchQuery(query).isEmpty(); }

QList<LogPtr> LogsState::list() const {
  SearchQuery q(query);
  if (q.isEmpty()) return logs;
  QList<LogPtr> out;
  for (const LogPtr& l : logs)
    if (q.matches({l->payload, enumName(l->logLevel)})) out.append(l);
  return out;
}

void LogListController::setState(LogsState s) {
  if (s == state_) return;
  state_ = std::move(s);
  for (const auto& f : listeners_) f();
}

void LogListController::search(const QString& query) {
  LogsState s = state_;
  s.query = query;
  setState(std::move(s));
}

void LogListController::setAutoScrollToEnd() {
  LogsState s = state_;
  s.autoScrollToEnd = false;
  setState(std::move(s));
}

void LogListController::resumeAutoScrollToEnd(const QList<LogPtr>& logs) {
  setState(LogsState{logs, state_.query, true});
}

void LogListController::setLogs(const QList<LogPtr>& logs) {
  if (state_.autoScrollToEnd) {
    setState(LogsState{logs, state_.query, true});
    return;
  }
  setState(LogsState{retainTrimmedHead(state_.logs, logs, kShownLimit), state_.query, false});
}

}  // namespace ks
