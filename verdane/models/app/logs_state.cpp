#include "verdane/models/app/logs_state.h"
#include "verdane/models/app/record_query.h"

namespace ks {

bool LogsState::isSearching() const { return !SearchQuery(query).isEmpty(); }

QList<Log> LogsState::list() const {
  SearchQuery q(query);
  if (q.isEmpty()) return logs;
  QList<Log> out;
  for (const Log& l : logs)
    if (q.matches({l.payload, enumName(l.logLevel)})) out.append(l);
  return out;
}

// Lines are values here; the first equal line stands for the same line.
QList<Log> retainTrimmedHead(const QList<Log>& shown, const QList<Log>& fresh, qsizetype limit) {
  return keepTrimmedHead(shown, fresh, limit);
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

void LogListController::resumeAutoScrollToEnd(const QList<Log>& logs) {
  setState(LogsState{logs, state_.query, true});
}

void LogListController::setLogs(const QList<Log>& logs) {
  if (state_.autoScrollToEnd) {
    setState(LogsState{logs, state_.query, true});
    return;
  }
  setState(LogsState{retainTrimmedHead(state_.logs, logs, kShownLimit), state_.query, false});
}

}  // namespace ks
