#pragma once
// The row sources of the inspector's minute-grouped lists: for every minute in ascending order
// its records (oldest first), then its header; lists draw them bottom-up. Plain record lists
// (DNS queries, HTTP exchanges) become such a source through `GroupedMinuteRows`.
#include "tessel_ui/controls/list.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ks::features {

// A record's minute: microseconds since the epoch divided by 60,000,000.
int64_t minuteOf(const QDateTime& start);
inline int64_t minuteOfMicros(int64_t micros) {
  return micros >= 0 ? micros / 60'000'000 : -((-micros + 59'999'999) / 60'000'000);
}

// "HH:MM" in local time; "MM-DD HH:MM" when the minute's day is not the day of `now`.
QString recordMinuteLabel(int64_t minute, const QDateTime& now);

// A row key: a header's ("minute", m), a record's id text or number, or a record object.
struct RowKey {
  std::variant<std::monostate, int64_t, QString, const void*> value;
  bool header = false;  // the int64 is a minute
  static RowKey minute(int64_t m) { return {m, true}; }
  static RowKey ofText(QString id) { return {std::move(id), false}; }
  static RowKey ofNumber(int64_t id) { return {id, false}; }
  static RowKey ofObject(const void* p) { return {p, false}; }
  friend bool operator==(const RowKey&, const RowKey&) = default;
};
size_t qHash(const RowKey& k, size_t seed = 0);

struct MinuteHeader {
  int64_t minute = 0;
  QString label;
  int count = 0;
  RowKey key() const { return RowKey::minute(minute); }
};

template <class T>
struct MinuteRecord {
  T record;
  tessel::ItemPosition position = tessel::ItemPosition::startAndEnd;
};

template <class T>
using MinuteRow = std::variant<MinuteHeader, MinuteRecord<T>>;

// The flat row list a minute list draws.
template <class T>
class MinuteRows {
 public:
  virtual ~MinuteRows() = default;
  virtual int length() const = 0;
  virtual MinuteRow<T> rowAt(int index) const = 0;
  virtual RowKey keyOf(const T& record) const = 0;
  virtual std::optional<int> indexOfKey(const RowKey& key) const = 0;
};

// One minute's records, newest first.
template <class T>
struct RecordGroup {
  int64_t minute = 0;
  QString label;
  QList<T> records;
};

// Groups oldest-first records by minute: newest minute first, each group newest first.
template <class T>
QList<RecordGroup<T>> recordMinuteGroups(const QList<T>& records, const std::function<QDateTime(const T&)>& startOf,
                                         const QDateTime& now) {
  QList<RecordGroup<T>> groups;
  QHash<int64_t, qsizetype> at;
  for (qsizetype i = records.size() - 1; i >= 0; --i) {
    const int64_t m = minuteOf(startOf(records[i]));
    auto it = at.find(m);
    if (it == at.end()) {
      it = at.insert(m, groups.size());
      groups.append(RecordGroup<T>{m, QString(), {}});
    }
    groups[*it].records.append(records[i]);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.minute > b.minute; });
  for (auto& g : groups) g.label = recordMinuteLabel(g.minute, now);
  return groups;
}

// Index x * (n - 1), halves rounded away from zero; none for an empty list.
inline std::optional<int> indexAtFraction(int n, double x) {
  if (n <= 0) return std::nullopt;
  return std::clamp(int(std::round(x * (n - 1))), 0, n - 1);
}
template <class T>
std::optional<T> recordAtFraction(const QList<T>& records, double x) {
  const auto i = indexAtFraction(int(records.size()), x);
  if (!i) return std::nullopt;
  return records[*i];
}

// A row source over record groups, made anew each time its list is rebuilt.
template <class T>
class GroupedMinuteRows final : public MinuteRows<T> {
 public:
  GroupedMinuteRows(QList<RecordGroup<T>> groups, std::function<RowKey(const T&)> keyOf)
      : groups_(std::move(groups)), keyOf_(std::move(keyOf)) {
    for (qsizetype g = groups_.size() - 1; g >= 0; --g) {
      for (qsizetype n = groups_[g].records.size() - 1; n >= 0; --n) rows_.append({int(g), int(n)});
      rows_.append({int(g), -1});
    }
  }
  int length() const override { return int(rows_.size()); }
  MinuteRow<T> rowAt(int index) const override {
    const auto [g, n] = rows_[index];
    const RecordGroup<T>& group = groups_[g];
    const int count = int(group.records.size());
    if (n < 0) return MinuteHeader{group.minute, group.label, count};
    tessel::ItemPosition p = tessel::ItemPosition::middle;
    if (count == 1) p = tessel::ItemPosition::startAndEnd;
    else if (n == count - 1) p = tessel::ItemPosition::end;
    else if (n == 0) p = tessel::ItemPosition::start;
    return MinuteRecord<T>{group.records[n], p};
  }
  RowKey keyOf(const T& record) const override { return keyOf_(record); }
  std::optional<int> indexOfKey(const RowKey& key) const override {
    if (!index_) {
      index_.emplace();
      for (int i = 0; i < int(rows_.size()); ++i) {
        const auto [g, n] = rows_[i];
        index_->insert(n < 0 ? RowKey::minute(groups_[g].minute) : keyOf_(groups_[g].records[n]), i);
      }
    }
    auto it = index_->find(key);
    if (it == index_->end()) return std::nullopt;
    return *it;
  }

 private:
  QList<RecordGroup<T>> groups_;
  std::function<RowKey(const T&)> keyOf_;
  QList<std::pair<int, int>> rows_;  // (group, record index or -1 for the header)
  mutable std::optional<QHash<RowKey, int>> index_;
};

}  // namespace ks::features
