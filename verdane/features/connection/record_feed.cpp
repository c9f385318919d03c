/*
 * Mirrors the core's captured exchanges in a map ordered by id and publishes it as a list, while a
 * second feed passes on snapshots of the DNS log. A read pass pages through the changes, drops
 * what is gone, then stores the version and publishes at most once. The generation and the alive
 * flag tell a suspended pass that its work no longer counts. During a hold, arrivals wait until it
 * ends.
 */
#include "verdane/features/connection/record_feed.h"
#include "verdane/features/connection/filter_sets.h"

namespace ks::features {

HttpRequestFeed::HttpRequestFeed() : RecordFeed(&MitmExchangeSummaryExt::searchFields) {}
HttpRequestFeed::~HttpRequestFeed() { *alive_ = false; }

QCoro::Task<void> HttpRequestFeed::read(MitmQuery query) {
  if (readingGeneration_ == generation_) co_return;
  const int g = generation_;
  readingGeneration_ = g;
  // The coroutine can outlive the feed while suspended, so this weak pointer in its frame is
  // checked before any member is touched.
  std::weak_ptr<bool> alive = alive_;
  auto stillOurs = [&] {
    auto a = alive.lock();
    return a && *a && generation_ == g;
  };
  auto clearReading = [&] {
    auto a = alive.lock();
    if (a && *a && readingGeneration_ == g) readingGeneration_.reset();
  };
  try {
    while (true) {
      const std::optional<int64_t> since = coreVersion_;
      std::optional<int64_t> before;
      std::optional<int64_t> passVersion;
      int64_t oldest = 0;
      bool again = false;
      while (true) {
        auto pending = query(before, since, kPageSize);
        const MitmQueryPage page = co_await pending;
        if (!stillOurs()) {
          clearReading();
          co_return;
        }
        if (!passVersion) {
          // A lower version on the first page: the core started over.
          if (since && page.version < *since) {
            // With the version forgotten, the next round asks without `since` and reads everything
            // anew.
            forget();
            again = true;
            break;
          }
          passVersion = page.version;
        }
        oldest = page.oldest;
        for (const MitmExchangeSummary& s : page.exchanges) {
          auto it = summaries_.find(s.id);
          if (it != summaries_.end() && it->second == s) continue;
          summaries_.insert_or_assign(s.id, s);
          if (counts(s.id)) changed_ = true;
        }
        for (int64_t id : page.unmatched)
          if (summaries_.erase(id) && counts(id)) changed_ = true;
        before = page.next;
        if (!before) break;
      }
      if (again) continue;
      // The map is ordered by id, so trimming its front suffices: with oldest 5, entries 3 and 4
      // go.
      while (!summaries_.empty() && summaries_.begin()->first < oldest) {
        if (counts(summaries_.begin()->first)) changed_ = true;
        summaries_.erase(summaries_.begin());
      }
      // Taking the first page's version makes the next pass cover changes that landed during
      // paging: first page 12, a change at 13, next `since` 12.
      coreVersion_ = passVersion;
      // The flag outlives a failed pass, so entries stored before the failure are published by the
      // next completed one.
      if (changed_) {
        changed_ = false;
        publish();
      }
      break;
    }
  } catch (...) {
    clearReading();
    throw;
  }
  clearReading();
}

void HttpRequestFeed::reset() {
  // Makes a suspended pass stale and lets a new read start before that one has returned.
  ++generation_;
  forget();
  changed_ = false;
  publish();
}

void HttpRequestFeed::dispose() {
  ++generation_;
  *alive_ = false;
  RecordFeed::dispose();
}

void HttpRequestFeed::holdChanged(bool wasHeld) {
  const bool held = isHeld();
  if (held == wasHeld) return;
  if (wasHeld) {
    holdUntil_.reset();
    if (qsizetype(summaries_.size()) != items().size()) publish();
  } else {
    holdUntil_ = items().isEmpty() ? -1 : items().last().id;
  }
}

void HttpRequestFeed::forget() {
  summaries_.clear();
  coreVersion_.reset();
  changed_ = true;
  ++epoch_;
  // The old mark belongs to entries now gone; -1 keeps every later id above it back until the hold
  // ends.
  if (holdUntil_) holdUntil_ = -1;
}

void HttpRequestFeed::publish() {
  QList<MitmExchangeSummary> list;
  list.reserve(qsizetype(summaries_.size()));
  for (const auto& [id, s] : summaries_) {
    if (holdUntil_ && id > *holdUntil_) break;
    list.append(s);
  }
  publishItems(std::move(list));
}

DnsQueryFeed::DnsQueryFeed() : RecordFeed(&DnsQueryExt::searchFields) {}

void DnsQueryFeed::offer(const QList<DnsQuery>& list) {
  if (isHeld()) {
    keptBack_ = list;
    return;
  }
  keptBack_.reset();
  // A query is the same one by its place in the log: two lookups alike in every field are two.
  auto same = [](const DnsQuery& a, const DnsQuery& b) { return a.serial == b.serial && a == b; };
  QList<DnsQuery> next = following() ? list : retainTrimmedHead(items(), list, kShownLimit, same);
  setItems(std::move(next));
}

void DnsQueryFeed::holdChanged(bool wasHeld) {
  if (isHeld() == wasHeld || !wasHeld || !keptBack_) return;
  const QList<DnsQuery> list = std::move(*keptBack_);
  keptBack_.reset();
  // The hold is already over here, so the list goes through; if following was switched off, the
  // trimmed head is retained.
  offer(list);
}

}  // namespace ks::features
