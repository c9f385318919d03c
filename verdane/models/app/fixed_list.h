#pragma once
// A bounded list that keeps the newest items. Successive values made by append() share one
// buffer and differ only by a change counter, so a state holder sees a new, unequal value
// without any item being copied.
#include "platform/base/value.h"
#include <QList>
#include <memory>

namespace ks {

// Drops the oldest items so that at most `limit` remain; 0 means no limit.
template <class T>
void truncateToLimit(QList<T>& list, qsizetype limit) {
  if (limit > 0 && list.size() > limit) list.remove(0, list.size() - limit);
}

template <class T>
class FixedList {
 public:
  explicit FixedList(qsizetype limit, QList<T> items = {})
      : limit_(limit), store_(std::make_shared<Store>()) {
    store_->items = std::move(items);
    truncateToLimit(store_->items, limit_);
  }

  qsizetype limit() const { return limit_; }
  int64_t counter() const { return counter_; }
  qsizetype size() const { return store_->items.size(); }
  bool isEmpty() const { return store_->items.isEmpty(); }
  const T& operator[](qsizetype i) const { return store_->items[i]; }

  // Adds in place; this value stays equal to what it was.
  void add(T item) {
    store_->items.append(std::move(item));
    truncateToLimit(store_->items, limit_);
    store_->view.reset();
  }
  // Adds, then gives the next value over the same buffer.
  [[nodiscard]] FixedList append(T item) const {
    const_cast<FixedList*>(this)->add(std::move(item));
    FixedList next = *this;
    next.counter_ = counter_ + 1;
    return next;
  }
  void clear() {
    store_->items.clear();
    store_->view.reset();
  }
  // A new lineage over a copy of the items, counter 0.
  [[nodiscard]] FixedList copyWith() const { return FixedList(limit_, store_->items); }

  // The items, oldest first; made on the first read after a change and then reused.
  QList<T> list() const {
    if (!store_->view) store_->view = std::make_shared<const QList<T>>(store_->items);
    return *store_->view;
  }

  friend bool operator==(const FixedList& a, const FixedList& b) {
    return a.store_ == b.store_ && a.counter_ == b.counter_;
  }
  friend bool operator!=(const FixedList& a, const FixedList& b) { return !(a == b); }
  size_t hashCode() const { return mixHash(std::hash<const void*>{}(store_.get()), size_t(counter_)); }
  friend size_t qHash(const FixedList& v, size_t seed = 0) { return v.hashCode() ^ seed; }
  QString toString() const {
    return QStringLiteral("FixedList(limit: %1, length: %2, counter: %3)").arg(limit_).arg(size()).arg(counter_);
  }

 private:
  struct Store {
    QList<T> items;
    std::shared_ptr<const QList<T>> view;
  };
  qsizetype limit_ = 0;
  std::shared_ptr<Store> store_;
  int64_t counter_ = 0;
};

}  // namespace ks
