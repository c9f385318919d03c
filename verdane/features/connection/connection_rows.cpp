/*
 * Turns successive versions of a connection log into rows sorted by start and grouped under
 * minutes. The held rows are the store; the shown rows, minute counts and repeat groups are
 * derived from them through the filter and the repeat key, so `reshow` can rebuild them at will.
 * `update` applies the log's changes one by one, or calls `reshow` once for a large batch, and
 * falls back to `rehold` when the log cannot list them. New ids wait in `missed_` while the list
 * is hovered and following, until `release` opens them.
 */
#include "verdane/features/connection/connection_rows.h"

#include "platform/toolkit/scheduler/scheduler.h"

#include <algorithm>

namespace ks::features {

namespace {
int64_t micros(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000; }
}  // namespace

ConnectionRows::ConnectionRows() = default;
ConnectionRows::~ConnectionRows() { *alive_ = false; }

// Binary search by start, then seq. It gives the insertion place of a new row and the index of one
// already in the vector, so the vector must stay sorted by `before`.
size_t ConnectionRows::lowerBound(const std::vector<HeldPtr>& rows, const Held& h) {
  return size_t(std::lower_bound(rows.begin(), rows.end(), h, [](const HeldPtr& a, const Held& b) { return before(*a, b); }) -
                rows.begin());
}

void ConnectionRows::update(const ConnectionLog& log) {
  if (!currentLog_ || !currentLog_->sameLineage(log)) return follow(log);
  currentLog_ = log;
  // Ask with the old version before it is overwritten on the next line; otherwise the changes
  // between the two would be lost.
  const auto changes = log.changesSince(logVersion_);
  logVersion_ = log.version();
  ticker_.notify();
  if (!changes) return rehold(log);
  if (changes->isEmpty()) return;
  // A batch of 128 changes still edits the shown rows one at a time. With 129, the loop updates
  // only the held rows and the single `reshow` below derives the rest.
  const bool incremental = changes->size() <= kIncrementalLimit;
  for (const ConnectionChange& c : *changes) {
    switch (c.kind) {
      case ConnectionChangeKind::opened:
        if (isHeld()) {
          // With 4000 ids waiting, the next one is not stored but sets the flag, and `release`
          // then reads the whole log instead of the ids.
          if (missed_.size() >= kHeldLimit) overflowed_ = true;
          else missed_.append(c.id);
        } else {
          open(log, c.id, incremental);
        }
        break;
      case ConnectionChangeKind::changed:
      case ConnectionChangeKind::closed: {
        auto it = heldRows_.find(c.id);
        // An id still waiting in `missed_` is not held yet and needs no work here: `open` will
        // read its record from the log as it is by then.
        if (it == heldRows_.end()) break;
        const HeldPtr row = **it;
        if (auto last = lastOf(log, *row)) retake(row, *last, incremental);
        break;
      }
      case ConnectionChangeKind::removed: {
        // Outside follow mode a row outlives its record in the log, so the user can go on reading
        // it.
        if (!following_) break;
        auto it = heldRows_.find(c.id);
        if (it == heldRows_.end()) break;
        // This copy of the pointer keeps the row alive after its list node is erased; `count`
        // still reads its info below.
        const HeldPtr row = **it;
        if (incremental) hide(row);
        heldOrder_.erase(*it);
        heldRows_.erase(it);
        count(row->info, -1);
        break;
      }
    }
  }
  if (!incremental) reshow();
  notifyListeners();
}

// Starts from an empty store, so rows kept only after the log dropped them vanish here, as do the
// waiting ids. `kHeldLimit` does not apply while following.
void ConnectionRows::follow(const ConnectionLog& log) {
  following_ = true;
  currentLog_ = log;
  logVersion_ = log.version();
  missed_.clear();
  overflowed_ = false;
  clearHeld();
  for (const TrackerInfo& t : log.list()) hold(t, log.seqOf(t.id).value_or(0));
  reshow();
  notifyListeners();
}

void ConnectionRows::catchUp(const ConnectionLog& log) {
  // Set before `update`, so that listeners woken by it already see the flag. The callback that
  // clears it holds `alive_` weakly and does nothing once the rows are disposed or destroyed.
  catchingUp_ = true;
  tk::Scheduler::instance().addPostFrameCallback(
      [this, alive = std::weak_ptr<bool>(alive_)](tk::Duration) {
        if (auto a = alive.lock(); a && *a) catchingUp_ = false;
      },
      true);
  update(log);
}

void ConnectionRows::showWhere(RecordTest<TrackerInfo> rowFilter, RepeatKeyOf repeatKeyOf) {
  rowFilter_ = std::move(rowFilter);
  repeatKeyOf_ = std::move(repeatKeyOf);
  reshow();
  notifyListeners();
}

void ConnectionRows::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  release();
}

void ConnectionRows::setFollowing(bool following) {
  if (following || !following_) return;
  // Must come before `release`, which does nothing while the list is both hovered and following.
  // The waiting rows are then opened under the `kHeldLimit` cap.
  following_ = false;
  release();
  notifyListeners();
}

std::optional<TrackerInfo> ConnectionRows::heldInfoOf(const QString& id) const {
  if (currentLog_)
    if (auto live = (*currentLog_)[id]) return live;
  auto it = heldRows_.find(id);
  if (it == heldRows_.end()) return std::nullopt;
  return (**it)->info;
}

const TrackerInfo& ConnectionRows::detailsOf(const QString& id) const { return (*heldRows_.value(id))->info; }

std::optional<TrackerInfo> ConnectionRows::atFraction(double x) const {
  const auto i = indexAtFraction(int(shownRows_.size()), x);
  if (!i) return std::nullopt;
  return heldInfoOf(shownRows_[size_t(*i)]->id);
}

// The numbers overlap: a row without a closing time that has a failure counts as both active and
// failed.
std::vector<std::pair<ConnectionStatus, int>> ConnectionRows::counts() const {
  return {{ConnectionStatus::all, int(heldRows_.size())},
          {ConnectionStatus::active, activeCount_},
          {ConnectionStatus::failed, failedCount_}};
}

QList<TrackerInfo> ConnectionRows::held() const {
  QList<TrackerInfo> out;
  out.reserve(qsizetype(heldOrder_.size()));
  for (const HeldPtr& h : heldOrder_) {
    std::optional<TrackerInfo> live = currentLog_ ? (*currentLog_)[h->id] : std::nullopt;
    out.append(live ? std::move(*live) : h->info);
  }
  return out;
}

const QHash<QString, int>& ConnectionRows::repeats() const { return repeatCounts_; }

// Does nothing when the log has already dropped the id, the row is held, or a list that no longer
// follows is full. Without `incremental` the row is only held, and the caller must `reshow`.
void ConnectionRows::open(const ConnectionLog& log, const QString& id, bool incremental) {
  const auto info = log[id];
  if (!info) return;
  if (heldRows_.contains(id) || (!following_ && int(heldRows_.size()) >= kHeldLimit)) return;
  const HeldPtr row = hold(*info, log.seqOf(id).value_or(0));
  if (!incremental) return;
  if (rowFilter_ && !rowFilter_(row->info)) return;
  show(row);
}

// The map keeps list iterators, which stay valid when other rows are added or erased. The id must
// not be held yet: `open` and `takeMissed` check that, `follow` clears the store first.
ConnectionRows::HeldPtr ConnectionRows::hold(const TrackerInfo& info, int64_t seq) {
  auto row = std::make_shared<Held>(Held{info.id, info, micros(info.start), seq});
  heldOrder_.push_back(row);
  heldRows_.insert(info.id, std::prev(heldOrder_.end()));
  count(info, +1);
  return row;
}

void ConnectionRows::count(const TrackerInfo& info, int d) {
  if (!info.closedAt) activeCount_ += d;
  if (info.failure) failedCount_ += d;
}

// None means the row keeps its info. If the log forgot its records, a row still open is given a
// closing time from `forgottenBy` and loses its speeds, so it does not stay active for good.
std::optional<TrackerInfo> ConnectionRows::lastOf(const ConnectionLog& log, const Held& row) const {
  if (auto last = log.lastOf(row.id)) return last;
  const auto forgotten = log.forgottenBy();
  if (row.info.closedAt || !forgotten) return std::nullopt;
  TrackerInfo closed = row.info;
  closed.closedAt = *forgotten;
  closed.downloadSpeed.reset();
  closed.uploadSpeed.reset();
  return closed;
}

// True when new info can replace the old in place. Start and seq need no check, because `retake`
// leaves them as they were when the row was first held.
bool ConnectionRows::placedAlike(const TrackerInfo& a, const TrackerInfo& b) const {
  if (rowFilter_ && rowFilter_(a) != rowFilter_(b)) return false;
  if (!repeatKeyOf_) return true;
  return repeatKeyOf_(a) == repeatKeyOf_(b);
}

void ConnectionRows::retake(const HeldPtr& row, const TrackerInfo& info, bool incremental) {
  const bool moves = incremental && !placedAlike(row->info, info);
  // Hide while the row still has its old info: the repeat key is computed from it, and the new key
  // would lead to another group.
  if (moves) hide(row);
  count(row->info, -1);
  row->info = info;
  count(row->info, +1);
  if (moves && (!rowFilter_ || rowFilter_(row->info))) show(row);
}

// In a merged group only the newest member is shown. With A and B grouped and B shown with count
// 2, a newer C takes B's place with count 3; a row older than B only raises B's count to 3.
void ConnectionRows::show(const HeldPtr& row) {
  if (!repeatKeyOf_) return place(row);
  std::vector<HeldPtr>& ids = repeatGroups_[repeatKeyOf_(row->info)];
  const size_t at = lowerBound(ids, *row);
  ids.insert(ids.begin() + qsizetype(at), row);
  if (at + 1 == ids.size()) {
    if (ids.size() >= 2) {
      const HeldPtr& previous = ids[ids.size() - 2];
      if (shownIds_.contains(previous->id)) removeShown(*previous);
      repeatCounts_.remove(previous->id);
    }
    place(row);
  }
  if (ids.size() >= 2) repeatCounts_.insert(ids.back()->id, int(ids.size()));
}

// Undoes `show`. Taking C out of A, B, C shows B with count 2; taking B out then shows A with no
// count. A row the filter kept out is in no group, and nothing happens.
void ConnectionRows::hide(const HeldPtr& row) {
  if (!repeatKeyOf_) {
    if (shownIds_.contains(row->id)) removeShown(*row);
    return;
  }
  auto g = repeatGroups_.find(repeatKeyOf_(row->info));
  if (g == repeatGroups_.end()) return;
  std::vector<HeldPtr>& ids = *g;
  auto it = std::find(ids.begin(), ids.end(), row);
  if (it == ids.end()) return;
  ids.erase(it);
  if (shownIds_.contains(row->id)) {
    removeShown(*row);
    repeatCounts_.remove(row->id);
    if (ids.empty()) {
      repeatGroups_.erase(g);
      return;
    }
    place(ids.back());
  }
  if (ids.empty()) {
    repeatGroups_.erase(g);
    return;
  }
  setRepeats(ids);
}

// The group must not be empty, as its last member is read. A group of one has no entry.
void ConnectionRows::setRepeats(const std::vector<HeldPtr>& group) {
  if (group.size() < 2) repeatCounts_.remove(group.back()->id);
  else repeatCounts_.insert(group.back()->id, int(group.size()));
}

// The row must not be shown yet. Minutes stay sorted with one entry each, and the cached offsets
// are dropped because later minutes shift.
void ConnectionRows::place(const HeldPtr& row) {
  shownRows_.insert(shownRows_.begin() + qsizetype(lowerBound(shownRows_, *row)), row);
  shownIds_.insert(row->id);
  const int64_t m = minuteOfMicros(row->start);
  const size_t k = minuteIndex(m);
  if (k < minutes_.size() && minutes_[k].minute == m) ++minutes_[k].count;
  else minutes_.insert(minutes_.begin() + qsizetype(k), Minute{m, 1});
  offsets_.reset();
}

void ConnectionRows::removeShown(const Held& row) {
  const size_t i = lowerBound(shownRows_, row);
  if (i >= shownRows_.size() || shownRows_[i]->id != row.id) return;
  shownRows_.erase(shownRows_.begin() + qsizetype(i));
  shownIds_.remove(row.id);
  const int64_t m = minuteOfMicros(row.start);
  const size_t k = minuteIndex(m);
  // A minute left without rows must go, since `length` counts one header for each entry.
  if (k < minutes_.size() && minutes_[k].minute == m && --minutes_[k].count == 0)
    minutes_.erase(minutes_.begin() + qsizetype(k));
  offsets_.reset();
}

void ConnectionRows::reshow() {
  shownRows_.clear();
  shownIds_.clear();
  minutes_.clear();
  offsets_.reset();
  repeatGroups_.clear();
  repeatCounts_.clear();
  std::vector<HeldPtr> rows;
  rows.reserve(heldOrder_.size());
  shownIds_.reserve(qsizetype(heldOrder_.size()));
  for (const HeldPtr& h : heldOrder_)
    if (!rowFilter_ || rowFilter_(h->info)) rows.push_back(h);
  // Held order is the order of arrival, which can differ from the order of start.
  std::sort(rows.begin(), rows.end(), [](const HeldPtr& a, const HeldPtr& b) { return before(*a, *b); });
  if (!repeatKeyOf_) {
    // Already in order: append, counting minutes as they come.
    shownRows_ = std::move(rows);
    for (const HeldPtr& h : shownRows_) {
      shownIds_.insert(h->id);
      const int64_t m = minuteOfMicros(h->start);
      if (!minutes_.empty() && minutes_.back().minute == m) ++minutes_.back().count;
      else minutes_.push_back(Minute{m, 1});
    }
    return;
  }
  // Going from oldest to newest, each row becomes the last of its group and replaces the one shown
  // before it.
  for (const HeldPtr& h : rows) show(h);
}

void ConnectionRows::rehold(const ConnectionLog& log) {
  // While new rows are held back, only the held ones are refreshed here; the flag makes `release`
  // read the log again later.
  if (isHeld()) overflowed_ = true;
  else if (following_) return follow(log);
  for (const HeldPtr& h : heldOrder_)
    if (auto last = lastOf(log, *h)) {
      count(h->info, -1);
      h->info = *last;
      count(h->info, +1);
    }
  if (!following_) takeMissed(log);
  reshow();
  notifyListeners();
}

void ConnectionRows::takeMissed(const ConnectionLog& log) {
  for (const TrackerInfo& t : log.list()) {
    if (int(heldRows_.size()) >= kHeldLimit) break;
    if (!heldRows_.contains(t.id)) hold(t, log.seqOf(t.id).value_or(0));
  }
}

void ConnectionRows::release() {
  if (isHeld() || !currentLog_) return;
  if (overflowed_) {
    overflowed_ = false;
    missed_.clear();
    return rehold(*currentLog_);
  }
  if (missed_.isEmpty()) return;
  // Emptied before the listeners are notified, so `missedCount` is already zero for them.
  const QStringList ids = std::exchange(missed_, {});
  for (const QString& id : ids) open(*currentLog_, id, true);
  notifyListeners();
}

// Leaves the shown rows untouched, so a `reshow` must follow.
void ConnectionRows::clearHeld() {
  heldOrder_.clear();
  heldRows_.clear();
  activeCount_ = 0;
  failedCount_ = 0;
}

// Index of the first record of each minute; the extra one is the header, which comes after its
// records. Minutes with 2 and 3 records give offsets 0 and 3, and a length of 7.
const std::vector<int32_t>& ConnectionRows::offsets() const {
  if (!offsets_) {
    offsets_.emplace();
    offsets_->reserve(minutes_.size());
    int32_t at = 0;
    for (const Minute& m : minutes_) {
      offsets_->push_back(at);
      at += m.count + 1;
    }
  }
  return *offsets_;
}

size_t ConnectionRows::minuteIndex(int64_t minute) const {
  return size_t(std::lower_bound(minutes_.begin(), minutes_.end(), minute,
                                 [](const Minute& m, int64_t v) { return m.minute < v; }) -
                minutes_.begin());
}

// The index must be within `length`. With minutes of 2 and 3 records, index 4 falls in the second
// minute (k = 1, within = 1), and its record is shown row 4 - 1 = 3, as one header precedes it.
// Index 6 is that minute's header.
MinuteRow<QString> ConnectionRows::rowAt(int index) const {
  const auto& offs = offsets();
  const size_t k = size_t(std::upper_bound(offs.begin(), offs.end(), index) - offs.begin()) - 1;
  const Minute& m = minutes_[k];
  const int within = index - offs[k];
  if (within == m.count) return MinuteHeader{m.minute, recordMinuteLabel(m.minute, now()), m.count};
  tessel::ItemPosition p = tessel::ItemPosition::middle;
  if (m.count == 1) p = tessel::ItemPosition::startAndEnd;
  else if (within == 0) p = tessel::ItemPosition::end;
  else if (within == m.count - 1) p = tessel::ItemPosition::start;
  return MinuteRecord<QString>{shownRows_[size_t(index) - k]->id, p};
}

std::optional<int> ConnectionRows::indexOfKey(const RowKey& key) const {
  if (key.header) {
    const int64_t m = std::get<int64_t>(key.value);
    const size_t k = minuteIndex(m);
    if (k >= minutes_.size() || minutes_[k].minute != m) return std::nullopt;
    return offsets()[k] + minutes_[k].count;
  }
  const auto* id = std::get_if<QString>(&key.value);
  if (!id || !shownIds_.contains(*id)) return std::nullopt;
  auto it = heldRows_.find(*id);
  if (it == heldRows_.end()) return std::nullopt;
  const Held& row = ***it;
  const size_t i = lowerBound(shownRows_, row);
  // The inverse of `rowAt`: records before the row plus one header for each earlier minute, so
  // shown row 3 in the second minute gives 3 + 1 = 4.
  return int(i + minuteIndex(minuteOfMicros(row.start)));
}

void ConnectionRows::dispose() {
  *alive_ = false;
  ticker_.dispose();
  tk::ChangeNotifier::dispose();
}

}  // namespace ks::features
