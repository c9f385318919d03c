#pragma once
// The record feeds of the requests page: the app's mirror of the core's captured HTTP exchanges,
// read page by page with only the changes since the last pass, and the DNS query feed over the
// app's DNS log. Both publish a list, oldest first, and hold it still while the pointer rests on
// a list that follows its newest end. Owned by the requests page; UI thread only.
#include "platform/toolkit/foundation/change_notifier.h"
#include "verdane/core/models/mitm_records.h"
#include "verdane/models/app/record_query.h"

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ks::features {

// Published records with a search over them and the follow and hover flags of their list.
template <class T>
class RecordFeed : public tk::ChangeNotifier {
 public:
  explicit RecordFeed(std::function<QStringList(const T&)> searchFieldsOf) : searchFieldsOf_(std::move(searchFieldsOf)) {}

  const QList<T>& items() const { return items_; }
  // The very same list changes nothing.
  void setItems(QList<T> list) {
    if (list.isSharedWith(items_) && list.size() == items_.size()) return;
    items_ = std::move(list);
    shown_.reset();
    notifyListeners();
  }
  const QString& searchText() const { return search_; }
  void search(const QString& text) {
    if (text == search_) return;
    search_ = text;
    shown_.reset();
    notifyListeners();
  }
  bool isSearching() const { return !SearchQuery(search_).isEmpty(); }
  // The items whose search texts hold every term; computed once per change.
  const QList<T>& shown() const {
    if (!shown_) {
      const SearchQuery query(search_);
      if (query.isEmpty()) {
        shown_ = items_;
      } else {
        QList<T> out;
        for (const T& r : items_)
          if (query.matchesText(SearchQuery::textOf(searchFieldsOf_(r)))) out.append(r);
        shown_ = std::move(out);
      }
    }
    return *shown_;
  }
  bool hovered() const { return hovered_; }
  bool following() const { return following_; }
  // Never notifies.
  void setHovered(bool v) {
    if (v == hovered_) return;
    const bool was = isHeld();
    hovered_ = v;
    holdChanged(was);
  }
  void setFollowing(bool v) {
    if (v == following_) return;
    const bool was = isHeld();
    following_ = v;
    holdChanged(was);
    notifyListeners();
  }
  // Arrivals are kept back while the pointer rests on a following list.
  bool isHeld() const { return hovered_ && following_; }

 protected:
  virtual void holdChanged(bool wasHeld) = 0;
  // Stores a freshly made list and notifies, even when it is as empty as the last.
  void publishItems(QList<T> list) {
    items_ = std::move(list);
    shown_.reset();
    notifyListeners();
  }

 private:
  std::function<QStringList(const T&)> searchFieldsOf_;
  QString search_;
  bool following_ = true;
  bool hovered_ = false;
  QList<T> items_;
  mutable std::optional<QList<T>> shown_;
};

// The core operation "mitm.query": before, since, limit.
using MitmQuery = std::function<QCoro::Task<MitmQueryPage>(std::optional<int64_t>, std::optional<int64_t>, int64_t)>;

// The captured HTTP exchanges, by id; a pass asks only for what changed since the last one,
// notices a restarted core by its lower version, drops what the core no longer holds.
class HttpRequestFeed final : public RecordFeed<MitmExchangeSummary> {
 public:
  static constexpr int64_t kPageSize = 64;
  HttpRequestFeed();
  ~HttpRequestFeed() override;

  // One read pass; returns at once while a pass of this generation runs. Failures of `query`
  // are passed on; what was read before them stays.
  QCoro::Task<void> read(MitmQuery query);
  // Forgets everything and publishes the empty list; a running pass ends without effect.
  void reset();
  void dispose() override;
  // Incremented each time everything is forgotten.
  int epoch() const { return epoch_; }
  int generation() const { return generation_; }
  std::optional<int64_t> coreVersion() const { return coreVersion_; }
  int summaryCount() const { return int(summaries_.size()); }

 protected:
  void holdChanged(bool wasHeld) override;

 private:
  void forget();
  void publish();
  bool counts(int64_t id) const { return !holdUntil_ || id <= *holdUntil_; }

  std::map<int64_t, MitmExchangeSummary> summaries_;
  std::optional<int64_t> coreVersion_;
  int generation_ = 0;
  std::optional<int> readingGeneration_;
  bool changed_ = false;
  int epoch_ = 0;
  std::optional<int64_t> holdUntil_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The DNS log as the DNS list shows it: kept back while held, and keeping the rows the log
// dropped at its head while the user reads an older part (up to 6000).
class DnsQueryFeed final : public RecordFeed<DnsQuery> {
 public:
  static constexpr qsizetype kShownLimit = 6000;
  DnsQueryFeed();
  // Takes the log's current list, oldest first.
  void offer(const QList<DnsQuery>& list);

 protected:
  void holdChanged(bool wasHeld) override;

 private:
  std::optional<QList<DnsQuery>> keptBack_;
};

}  // namespace ks::features
