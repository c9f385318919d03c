#include "verdane/models/app/logs_state.h"
#include "verdane/models/app/record_query.h"
#include <mutex>

namespace ks {

namespace {
// The lower-cased search text of each line object, made once while the line lives; an entry
// does not keep its line alive, and one whose line is gone is made anew (its address reused).
class LogSearchTexts {
 public:
  QString textOf(const LogPtr& line) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(line.get());
    if (it != entries_.end() && it->line.lock() == line) return it->text;
    if (entries_.size() >= kPruneAt) prune();
    QString text = SearchQuery::textOf({line->payload, enumName(line->logLevel)});
    entries_.insert(line.get(), Entry{line, text});
    return text;
  }

 private:
  // Above what the page shows (10,000 lines) and the log holds, so shown lines stay cached.
  static constexpr qsizetype kPruneAt = 30000;
  struct Entry {
    std::weak_ptr<const Log> line;
    QString text;
  };
  void prune() {
    entries_.removeIf([](const QHash<const Log*, Entry>::iterator& e) { return e->line.expired(); });
    if (entries_.size() >= kPruneAt) entries_.clear();
  }
  std::mutex mutex_;
  QHash<const Log*, Entry> entries_;
};

LogSearchTexts& logSearchTexts() {
  static LogSearchTexts cache;
  return cache;
}
}  // namespace

bool LogsState::isSearching() const { return !SearchQuery(query).isEmpty(); }

QList<LogPtr> LogsState::list() const {
  SearchQuery q(query);
  if (q.isEmpty()) return logs;
  QList<LogPtr> out;
  for (const LogPtr& l : logs)
    if (q.matchesText(logSearchTexts().textOf(l))) out.append(l);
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
