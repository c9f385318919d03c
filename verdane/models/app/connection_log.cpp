/*
 * Keeps connection records in a hash map whose entries are also chained into one ordered list,
 * while their counters and speeds sit in arrays indexed by slot number. A changing call edits the
 * shared store in place and returns a value one version higher, or the same value when nothing
 * changed. New entries are appended, then moved into start order if they came late, then the
 * surplus of closed ones is trimmed. Trimmed entries leave a last record behind, and their slots
 * are reused under a new generation.
 */
#include "verdane/models/app/connection_log.h"
#include <algorithm>
#include <deque>
#include <unordered_map>

namespace ks {

namespace {
struct QStringHasher {
  size_t operator()(const QString& s) const { return qHash(s); }
};
}  // namespace

struct ConnectionLog::Entries {
  struct Entry {
    // The counters and speeds in here may lag behind the slot arrays, so read them through infoOf.
    TrackerInfo record;
    int32_t slot = 0;
    int64_t seq = 0;
    Entry* prev = nullptr;
    Entry* next = nullptr;
  };

  // Live map; the linked list through the entries is the log order.
  std::unordered_map<QString, std::unique_ptr<Entry>, QStringHasher> live;
  Entry* head = nullptr;
  Entry* tail = nullptr;
  std::deque<QString> closedQueue;
  // Highest start time appended since the map was last empty; a start below it marks an arrival as
  // late.
  std::optional<QDateTime> latestStart;
  std::unordered_map<QString, TrackerInfo, QStringHasher> forgotten;
  std::deque<QString> forgottenOrder;

  // Slot arrays.
  std::vector<int64_t> up, down, upSpeed, downSpeed;
  std::vector<uint8_t> openFlag;
  // generation rises when a slot is freed, so a sample taken for the former holder no longer
  // matches; pollMark holds the number of the last poll that counted the slot.
  std::vector<int32_t> generation, pollMark;
  std::vector<Entry*> slotTable;
  std::vector<int32_t> freeSlots;
  int32_t slotCount = 0;
  size_t capacity = 0;
  int32_t pollCounter = 0;
  int64_t nextSeq = 0;

  std::deque<std::pair<int64_t, ConnectionChange>> changes;
  int64_t oldestComplete = 0;
  int64_t changeCount = 0;

  struct ResolverCache {
    int64_t queryId = 0;
    int64_t changeCount = -1;
    QStringList ids;
  };
  std::optional<ResolverCache> resolver;

  // --- order list ---
  void linkBack(Entry* e) {
    e->prev = tail;
    e->next = nullptr;
    if (tail) tail->next = e; else head = e;
    tail = e;
  }
  void unlink(Entry* e) {
    if (e->prev) e->prev->next = e->next; else head = e->next;
    if (e->next) e->next->prev = e->prev; else tail = e->prev;
    e->prev = e->next = nullptr;
  }
  void linkAfter(Entry* pos, Entry* e) {  // pos null = at the front
    e->prev = pos;
    e->next = pos ? pos->next : head;
    if (e->next) e->next->prev = e; else tail = e;
    if (pos) pos->next = e; else head = e;
  }

  Entry* find(const QString& id) const {
    auto it = live.find(id);
    return it == live.end() ? nullptr : it->second.get();
  }

  // --- slotOf ---
  int32_t takeSlot() {
    // Freed slots are used first. The arrays double only when new slots run out: slot 63 fits the
    // first 64 places, slot 64 grows them to 128.
    if (!freeSlots.empty()) {
      int32_t s = freeSlots.back();
      freeSlots.pop_back();
      return s;
    }
    const int32_t s = slotCount++;
    if (size_t(s) == capacity) {
      capacity = capacity == 0 ? 64 : capacity * 2;
      up.resize(capacity, 0);
      down.resize(capacity, 0);
      upSpeed.resize(capacity, 0);
      downSpeed.resize(capacity, 0);
      openFlag.resize(capacity, 0);
      generation.resize(capacity, 0);
      pollMark.resize(capacity, 0);
    }
    slotTable.push_back(nullptr);
    return s;
  }

  void writeNumbers(int32_t s, const TrackerInfo& r) {
    up[size_t(s)] = r.upload;
    down[size_t(s)] = r.download;
    upSpeed[size_t(s)] = r.uploadSpeed.value_or(-1);
    downSpeed[size_t(s)] = r.downloadSpeed.value_or(-1);
  }

  // The record brought up to date with the slot's counters and speeds.
  const TrackerInfo& infoOf(Entry& e) {
    // Returns at once if the numbers agree, else stores a rebuilt record in the entry. The
    // reference points into the entry, so it ends when trim erases it.
    const size_t s = size_t(e.slot);
    TrackerInfo& r = e.record;
    if (r.upload == up[s] && r.download == down[s] && r.uploadSpeed.value_or(-1) == upSpeed[s] &&
        r.downloadSpeed.value_or(-1) == downSpeed[s])
      return r;
    TrackerInfo c = r;
    c.upload = up[s];
    c.download = down[s];
    c.uploadSpeed = upSpeed[s] < 0 ? std::nullopt : std::optional<int64_t>(upSpeed[s]);
    c.downloadSpeed = downSpeed[s] < 0 ? std::nullopt : std::optional<int64_t>(downSpeed[s]);
    e.record = std::move(c);
    return e.record;
  }

  // Also overwrites the slot with the record's numbers, so r must carry current ones, as a copy
  // from infoOf does; otherwise old counters would come back.
  void replace(Entry& e, TrackerInfo r) {
    e.record = std::move(r);
    writeNumbers(e.slot, e.record);
  }

  void record(int64_t version, const QString& id, ConnectionChangeKind kind) {
    // The change is filed under version + 1, the version that next() will give. Changes to
    // counters or speeds alone are not journaled and leave changeCount as it is.
    ++changeCount;
    changes.emplace_back(version + 1, ConnectionChange{id, kind});
    while (changes.size() > size_t(kChangeLimit)) {
      // If a change of version 5 is dropped, a reader at version 4 has lost something, but one
      // already at 5 has not.
      oldestComplete = changes.front().first;
      changes.pop_front();
    }
  }

  // Returns whether the connection arrived out of start order.
  bool appendWasLate(const TrackerInfo& r, int64_t version) {
    auto owned = std::make_unique<Entry>();
    Entry* e = owned.get();
    e->record = r;
    e->slot = takeSlot();
    e->seq = nextSeq++;
    live.emplace(r.id, std::move(owned));
    linkBack(e);
    slotTable[size_t(e->slot)] = e;
    openFlag[size_t(e->slot)] = r.closedAt ? 0 : 1;
    writeNumbers(e->slot, r);
    if (r.closedAt) closedQueue.push_back(r.id);
    record(version, r.id, ConnectionChangeKind::opened);
    // A start equal to latestStart is not late. With starts 10, 30, 20 the third returns true and
    // latestStart stays 30.
    if (latestStart && r.start < *latestStart) return true;
    latestStart = r.start;
    return false;
  }

  // Moves the entries appended since live held `before` of them into start order. They must still
  // be at the tail and nothing may have been removed, so this runs ahead of trim. Old entries that
  // start after the earliest new one are merged with the new ones. With old starts 10, 20, 30 and
  // new starts 25, 15, the walk stops at 10, and 15, 20, 25, 30 are linked behind it.
  void placeLate(size_t before) {
    std::vector<Entry*> fresh;
    Entry* e = tail;
    for (size_t n = live.size(); n > before && e; --n, e = e->prev) fresh.push_back(e);
    if (fresh.empty()) return;
    std::reverse(fresh.begin(), fresh.end());
    auto byStart = [](const Entry* a, const Entry* b) { return a->record.start < b->record.start; };
    std::stable_sort(fresh.begin(), fresh.end(), byStart);
    const QDateTime earliest = fresh.front()->record.start;
    std::vector<Entry*> merged;
    Entry* lastOld = fresh.empty() ? nullptr : e;  // e is now the last old entry (or null)
    Entry* t = lastOld;
    while (t && t->record.start > earliest) {
      merged.push_back(t);
      t = t->prev;
    }
    std::reverse(merged.begin(), merged.end());
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    // Old entries stand first in merged and the sort is stable, so they stay ahead at equal
    // starts.
    std::stable_sort(merged.begin(), merged.end(), byStart);
    for (Entry* m : merged) unlink(m);
    Entry* pos = t;
    for (Entry* m : merged) {
      linkAfter(pos, m);
      pos = m;
    }
  }

  bool closeOne(const QString& id, const QDateTime& at, int64_t version) {
    Entry* e = find(id);
    // An unknown id is ignored, and a second close keeps the first close time.
    if (!e || e->record.closedAt) return false;
    TrackerInfo c = infoOf(*e);
    c.closedAt = at;
    c.uploadSpeed.reset();
    c.downloadSpeed.reset();
    replace(*e, std::move(c));
    closedQueue.push_back(id);
    openFlag[size_t(e->slot)] = 0;
    record(version, id, ConnectionChangeKind::closed);
    return true;
  }

  void trim(int limit, int64_t version) {
    while (closedQueue.size() > size_t(limit)) {
      const QString id = closedQueue.front();
      closedQueue.pop_front();
      auto it = live.find(id);
      if (it == live.end()) continue;
      Entry* e = it->second.get();
      // The copy must be made before erase destroys the entry, while its slot still holds the
      // final counters.
      TrackerInfo last = infoOf(*e);
      const int32_t s = e->slot;
      unlink(e);
      live.erase(it);
      auto f = forgotten.find(id);
      if (f != forgotten.end()) {
        f->second = std::move(last);
      } else {
        forgotten.emplace(id, std::move(last));
        forgottenOrder.push_back(id);
        if (forgotten.size() > size_t(limit)) {
          forgotten.erase(forgottenOrder.front());
          forgottenOrder.pop_front();
        }
      }
      freeSlots.push_back(s);
      // From here on, poll ignores samples that name this slot with the former generation, whoever
      // takes it next.
      ++generation[size_t(s)];
      slotTable[size_t(s)] = nullptr;
      openFlag[size_t(s)] = 0;
      record(version, id, ConnectionChangeKind::removed);
    }
    if (live.empty()) latestStart.reset();
  }

  bool takeQueries(Entry& e, const QList<int64_t>& ids, int64_t version) {
    if (ids.isEmpty() || !e.record.dnsQueries.isEmpty()) return false;
    TrackerInfo c = infoOf(e);
    c.dnsQueries = ids;
    replace(e, std::move(c));
    record(version, e.record.id, ConnectionChangeKind::changed);
    return true;
  }

  // Returns whether anything changed. Numbers go straight to the slot arrays; only a difference in
  // the rest of the record replaces it and is journaled.
  bool takeSnapshot(Entry& e, const TrackerInfo& polled, int64_t version) {
    const size_t s = size_t(e.slot);
    bool wrote = false;
    if (up[s] != polled.upload || down[s] != polled.download) {
      up[s] = polled.upload;
      down[s] = polled.download;
      wrote = true;
    }
    // One reported speed is enough to take both, the missing one becoming -1; with neither, the
    // known speeds stay.
    if (polled.uploadSpeed || polled.downloadSpeed) {
      const int64_t us = polled.uploadSpeed.value_or(-1), ds = polled.downloadSpeed.value_or(-1);
      if (upSpeed[s] != us || downSpeed[s] != ds) {
        upSpeed[s] = us;
        downSpeed[s] = ds;
        wrote = true;
      }
    }
    // Runs after the writes above, so known already has the polled numbers and the comparison
    // below finds only other differences.
    const TrackerInfo& known = infoOf(e);
    TrackerInfo merged = polled;
    if (!merged.uploadSpeed && !merged.downloadSpeed) {
      merged.uploadSpeed = known.uploadSpeed;
      merged.downloadSpeed = known.downloadSpeed;
    }
    if (merged.dnsQueries.isEmpty() && !known.dnsQueries.isEmpty()) merged.dnsQueries = known.dnsQueries;
    if (merged == known) return wrote;
    replace(e, std::move(merged));
    record(version, e.record.id, ConnectionChangeKind::changed);
    return true;
  }
};

ConnectionLog::ConnectionLog() : ConnectionLog(kClosedLimit, std::make_shared<Entries>(), 0) {}

ConnectionLog::ConnectionLog(int limit, std::shared_ptr<Entries> store, int64_t version)
    : limit_(limit), store_(std::move(store)), version_(version) {}

QList<TrackerInfo> ConnectionLog::list() const {
  // The first call fixes the list for this value, even if later versions change the store; the
  // other getters read the store as it is now.
  if (!cached_) {
    QList<TrackerInfo> out;
    out.reserve(qsizetype(store_->live.size()));
    for (auto* e = store_->head; e; e = e->next) out.append(store_->infoOf(*e));
    cached_ = std::make_shared<const QList<TrackerInfo>>(std::move(out));
  }
  return *cached_;
}

std::optional<TrackerInfo> ConnectionLog::operator[](const QString& id) const {
  if (auto* e = store_->find(id)) return store_->infoOf(*e);
  return std::nullopt;
}

std::optional<TrackerInfo> ConnectionLog::lastOf(const QString& id) const {
  if (auto r = (*this)[id]) return r;
  auto it = store_->forgotten.find(id);
  if (it != store_->forgotten.end()) return it->second;
  return std::nullopt;
}

std::optional<int64_t> ConnectionLog::seqOf(const QString& id) const {
  if (auto* e = store_->find(id)) return e->seq;
  return std::nullopt;
}

std::optional<QDateTime> ConnectionLog::forgottenBy() const {
  if (store_->forgottenOrder.empty()) return std::nullopt;
  return store_->forgotten.at(store_->forgottenOrder.front()).closedAt;
}

int ConnectionLog::liveCount() const { return int(store_->live.size()); }
int ConnectionLog::activeCount() const { return int(store_->live.size() - store_->closedQueue.size()); }

std::vector<int32_t> ConnectionLog::slotGenerations() const {
  // generation has spare places at its end, so the copy stops at slotCount.
  return std::vector<int32_t>(store_->generation.begin(), store_->generation.begin() + store_->slotCount);
}

std::optional<QList<ConnectionChange>> ConnectionLog::changesSince(int64_t since) const {
  if (since < store_->oldestComplete || since > version_) return std::nullopt;
  QList<ConnectionChange> out;
  const auto& q = store_->changes;
  // Journal versions ascend, so a binary search finds the first change above since: from 3, a
  // value of version 5 gives the changes filed under 4 and 5.
  auto it = std::upper_bound(q.begin(), q.end(), since, [](int64_t v, const auto& c) { return v < c.first; });
  for (; it != q.end() && it->first <= version_; ++it) out.append(it->second);
  return out;
}

QStringList ConnectionLog::resolvedBy(int64_t dnsQueryId) const {
  auto& cache = store_->resolver;
  // The cache holds one query at a time. Traffic updates leave changeCount alone and so do not
  // outdate it.
  if (cache && cache->queryId == dnsQueryId && cache->changeCount == store_->changeCount) return cache->ids;
  QStringList ids;
  for (auto* e = store_->head; e; e = e->next)
    if (e->record.dnsQueries.contains(dnsQueryId)) ids.prepend(e->record.id);
  if (cache && cache->queryId == dnsQueryId && cache->ids == ids) ids = cache->ids;
  cache = Entries::ResolverCache{dnsQueryId, store_->changeCount, ids};
  return ids;
}

ConnectionLog ConnectionLog::open(const QList<TrackerInfo>& records) const {
  Entries& s = *store_;
  const size_t before = s.live.size();
  bool changed = false, late = false;
  for (const TrackerInfo& r : records) {
    if (auto* e = s.find(r.id)) {
      // A known id only brings its DNS query ids; it closes by traffic, closeAll or a poll.
      changed = s.takeQueries(*e, r.dnsQueries, version_) || changed;
    } else {
      // The call stands left of || so that it runs for each new record, even once late is true.
      late = s.appendWasLate(r, version_) || late;
      changed = true;
    }
  }
  if (!changed) return *this;
  if (late) s.placeLate(before);
  s.trim(limit_, version_);
  return next();
}

ConnectionLog ConnectionLog::updateTraffic(const QHash<QString, ConnectionCounters>& counters) const {
  Entries& s = *store_;
  bool changed = false;
  for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
    auto* e = s.find(it.key());
    if (!e) continue;
    const size_t slot = size_t(e->slot);
    // The counters are totals that replace the stored ones, not amounts to add.
    if (s.up[slot] == it->upload && s.down[slot] == it->download) continue;
    s.up[slot] = it->upload;
    s.down[slot] = it->download;
    changed = true;
  }
  return changed ? next() : *this;
}

ConnectionLog ConnectionLog::close(const QStringList& ids, const QDateTime& at) const {
  bool changed = false;
  for (const QString& id : ids) changed = store_->closeOne(id, at, version_) || changed;
  if (!changed) return *this;
  store_->trim(limit_, version_);
  return next();
}

ConnectionLog ConnectionLog::closeAll(const QDateTime& at) const {
  QStringList ids;
  for (auto* e = store_->head; e; e = e->next)
    if (!e->record.closedAt) ids.append(e->record.id);
  return close(ids, at);
}

// Fresh records are added or merged first and their slots written into the samples. Then each
// sample with a matching slot and generation updates the numbers of its open entry, which is how
// new connections are found too. Last, open entries without a sample are closed at pollTime.
ConnectionLog ConnectionLog::poll(TrackerPollResult& result, const QDateTime& pollTime) const {
  Entries& s = *store_;
  TrackerSamples& samples = result.samples;
  const size_t before = s.live.size();
  bool changed = false, late = false;
  for (qsizetype k = 0; k < result.fresh.size(); ++k) {
    const TrackerInfo& r = result.fresh[k];
    const size_t i = size_t(result.freshAt[size_t(k)]);
    auto* e = s.find(r.id);
    if (!e) {
      // A trimmed connection is not brought back by a poll, and its sample gets no slot here.
      if (s.forgotten.count(r.id)) continue;
      late = s.appendWasLate(r, version_) || late;
      changed = true;
      e = s.find(r.id);
    } else if (!e->record.closedAt) {
      changed = s.takeSnapshot(*e, r, version_) || changed;
    }
    if (i < samples.slotOf.size()) {
      samples.slotOf[i] = e->slot;
      samples.generations[i] = s.generation[size_t(e->slot)];
    }
  }
  const int32_t n = ++s.pollCounter;
  int seen = 0;
  for (size_t j = 0; j < samples.slotOf.size(); ++j) {
    const int32_t slot = samples.slotOf[j];
    if (slot < 0 || slot >= s.slotCount) continue;
    const size_t sl = size_t(slot);
    if (s.generation[sl] != samples.generations[j] || !s.openFlag[sl]) continue;
    // Two samples for one slot count once; otherwise seen could reach activeCount while an entry
    // is missing.
    if (s.pollMark[sl] == n) continue;
    s.pollMark[sl] = n;
    const int64_t* h = &samples.history[j * TrackerSamples::kHistory];
    if (s.up[sl] != h[0] || s.down[sl] != h[1] || s.upSpeed[sl] != h[2] || s.downSpeed[sl] != h[3]) {
      s.up[sl] = h[0];
      s.down[sl] = h[1];
      s.upSpeed[sl] = h[2];
      s.downSpeed[sl] = h[3];
      changed = true;
    }
    ++seen;
  }
  if (seen < activeCount()) {
    const QDateTime cutoff = pollTime.addMSecs(-1000);
    std::vector<Entries::Entry*> missing;
    for (int32_t sl = 0; sl < s.slotCount; ++sl) {
      if (!s.openFlag[size_t(sl)] || s.pollMark[size_t(sl)] == n) continue;
      Entries::Entry* e = s.slotTable[size_t(sl)];
      // An entry that started 1500 ms before pollTime is closed; one that started 400 ms before it
      // stays open for now.
      if (e && e->record.start < cutoff) missing.push_back(e);
    }
    // Slots are reused, so their order says nothing about age; sorting settles the order of
    // closing and thus of later trimming.
    std::sort(missing.begin(), missing.end(), [](const auto* a, const auto* b) {
      if (a->record.start != b->record.start) return a->record.start < b->record.start;
      return a->seq < b->seq;
    });
    for (auto* e : missing) changed = s.closeOne(e->record.id, pollTime, version_) || changed;
  }
  if (!changed) return *this;
  if (late) s.placeLate(before);
  s.trim(limit_, version_);
  return next();
}

size_t ConnectionLog::hashCode() const {
  return mixHash(std::hash<const void*>{}(store_.get()), size_t(version_));
}

QString ConnectionLog::toString() const {
  return QStringLiteral("ConnectionLog(version: %1, live: %2, active: %3)")
      .arg(version_)
      .arg(liveCount())
      .arg(activeCount());
}

}  // namespace ks
