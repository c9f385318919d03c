#pragma once
// Insertion-ordered map and set with copy-on-write storage.
// Records hand these out by value: copying is O(1) and never copies elements,
// and a copy can never change the original, except through OrderedMap's write-through calls.
#include <QString>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ks {

template <class T> struct Hasher;  // defined in value.h

template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> init) {
    for (const auto& e : init) insert(e.first, e.second);
  }

  qsizetype size() const { return d_ ? qsizetype(d_->entries.size()) : 0; }
  bool empty() const { return size() == 0; }
  bool isEmpty() const { return empty(); }
  const_iterator begin() const { return d_ ? d_->entries.begin() : kEmpty().begin(); }
  const_iterator end() const { return d_ ? d_->entries.end() : kEmpty().end(); }
  const std::vector<Entry>& entries() const { return d_ ? d_->entries : kEmpty(); }

  bool contains(const K& k) const { return d_ && d_->index.count(k); }
  const V* find(const K& k) const {
    if (!d_) return nullptr;
    auto it = d_->index.find(k);
    return it == d_->index.end() ? nullptr : &d_->entries[it->second].second;
  }
  V value(const K& k, const V& fallback = V()) const {
    const V* v = find(k);
    return v ? *v : fallback;
  }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(size_t(size()));
    for (const auto& e : entries()) out.push_back(e.first);
    return out;
  }

  // Replaces the value of an existing key in place (keeps its position) or appends.
  void insert(const K& k, V v) {
    detach();
    put(k, std::move(v));
  }
  bool remove(const K& k) {
    if (!contains(k)) return false;
    detach();
    size_t pos = d_->index[k];
    d_->entries.erase(d_->entries.begin() + std::ptrdiff_t(pos));
    reindex();
    return true;
  }
  void clear() { d_.reset(); }

  // Write-through, for an owner that publishes its copies as read-only live views of a map it
  // keeps writing: these never detach, so every copy sharing the storage sees the change (a copy
  // that writes normally still detaches first). Such views must stay on the owner's thread;
  // another thread gets an ownCopy().
  void insertThrough(const K& k, V v) {
    if (!d_) d_ = std::make_shared<Data>();
    put(k, std::move(v));
  }
  V* findThrough(const K& k) { return const_cast<V*>(find(k)); }
  bool sharesStorageWith(const OrderedMap& o) const { return d_ && d_ == o.d_; }
  // A copy with storage of its own (values are copied as values, so nested maps still share theirs).
  OrderedMap ownCopy() const {
    OrderedMap out;
    if (d_) out.d_ = std::make_shared<Data>(*d_);
    return out;
  }

  // Same entries in any order (maps compare as lookups).
  template <class Eq>
  bool equalsUnordered(const OrderedMap& o, Eq&& eq) const {
    if (d_ == o.d_) return true;
    if (size() != o.size()) return false;
    for (const auto& [k, v] : entries()) {
      const V* ov = o.find(k);
      if (!ov || !eq(v, *ov)) return false;
    }
    return true;
  }

 private:
  struct Data {
    std::vector<Entry> entries;
    std::unordered_map<K, size_t, Hasher<K>> index;
  };
  static const std::vector<Entry>& kEmpty() {
    static const std::vector<Entry> e;
    return e;
  }
  void detach() {
    if (!d_) d_ = std::make_shared<Data>();
    else if (d_.use_count() > 1) d_ = std::make_shared<Data>(*d_);
  }
  void reindex() {
    d_->index.clear();
    for (size_t i = 0; i < d_->entries.size(); ++i) d_->index.emplace(d_->entries[i].first, i);
  }
  void put(const K& k, V v) {
    auto it = d_->index.find(k);
    if (it != d_->index.end()) {
      d_->entries[it->second].second = std::move(v);
    } else {
      d_->index.emplace(k, d_->entries.size());
      d_->entries.emplace_back(k, std::move(v));
    }
  }
  std::shared_ptr<Data> d_;
};

template <class T>
class OrderedSet {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;
  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> init) {
    for (const auto& v : init) insert(v);
  }
  template <class It>
  OrderedSet(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  qsizetype size() const { return d_ ? qsizetype(d_->items.size()) : 0; }
  bool empty() const { return size() == 0; }
  bool isEmpty() const { return empty(); }
  const_iterator begin() const { return d_ ? d_->items.begin() : kEmpty().begin(); }
  const_iterator end() const { return d_ ? d_->items.end() : kEmpty().end(); }
  const std::vector<T>& items() const { return d_ ? d_->items : kEmpty(); }
  bool contains(const T& v) const { return d_ && d_->index.count(v); }
  bool insert(const T& v) {
    if (contains(v)) return false;
    detach();
    d_->index.emplace(v, d_->items.size());
    d_->items.push_back(v);
    return true;
  }
  bool remove(const T& v) {
    if (!contains(v)) return false;
    detach();
    size_t pos = d_->index[v];
    d_->items.erase(d_->items.begin() + std::ptrdiff_t(pos));
    d_->index.clear();
    for (size_t i = 0; i < d_->items.size(); ++i) d_->index.emplace(d_->items[i], i);
    return true;
  }
  void clear() { d_.reset(); }
  bool equalsUnordered(const OrderedSet& o) const {
    if (d_ == o.d_) return true;
    if (size() != o.size()) return false;
    for (const auto& v : items())
      if (!o.contains(v)) return false;
    return true;
  }

 private:
  struct Data {
    std::vector<T> items;
    std::unordered_map<T, size_t, Hasher<T>> index;
  };
  static const std::vector<T>& kEmpty() {
    static const std::vector<T> e;
    return e;
  }
  void detach() {
    if (!d_) d_ = std::make_shared<Data>();
    else if (d_.use_count() > 1) d_ = std::make_shared<Data>(*d_);
  }
  std::shared_ptr<Data> d_;
};

}  // namespace ks
