/*
 * Every change builds a complete LogsState and goes through setState, the one place that compares,
 * stores and notifies. Filtering is left to list(), which reads the lines and query held at that
 * moment.
 */
#include "verdane/models/app/logs_state.h"
#include "verdane/models/app/record_query.h"

namespace ks {

namespace {
ObjectSearchTexts<const Log>& logSearchTexts() {
  static ObjectSearchTexts<const Log> cache;
  return cache;
}
}  // namespace

bool LogsState::isSearching() const { return !SearchQuery(query).isEmpty(); }

QList<LogPtr> LogsState::list() const {
  return SearchIterableExt::whereMatches(
      logs, SearchQuery(query), [](const LogPtr& l) { return QStringList{l->payload, enumName(l->logLevel)}; },
      logSearchTexts());
}

void LogListController::setState(LogsState s) {
  if (s == state_) return;
  state_ = std::move(s);
  // The new state is already stored here, so a listener that calls state() reads the new lines.
  for (const auto& f : listeners_) f();
}

void LogListController::search(const QString& query) {
  LogsState s = state_;
  s.query = query;
  setState(std::move(s));
}

// Turns following off. From then on setLogs keeps lines the log has dropped, until
// resumeAutoScrollToEnd replaces them.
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
