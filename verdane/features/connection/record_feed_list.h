#pragma once
// The keyed list without minute grouping that the logs page draws: items oldest first, drawn
// bottom-up (newest at the bottom edge, the list anchored at its end), rows striped by parity and
// found again by key after the list changes, also when entries were dropped at its head. Its
// state keeps the key maps of the last two builds; the controller and physics are the caller's.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "verdane/features/connection/minute_list.h"
#include "verdane/features/connection/minute_rows.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

namespace tk {
class ScrollController;
}

namespace ks::features {

namespace detail {
struct FeedListConfig {
  int length = 0;
  std::function<tk::ViewPtr(tk::BuildContext&, int)> build;
  std::function<std::optional<int>(const RowKey&)> indexOfKey;
  tk::ScrollController* controller = nullptr;
  tk::PhysicsPtr physics;
  tk::EdgeInsets insets;
  double rowGap = 8;
  double estimatedExtent = 100;
};
tk::ViewPtr buildFeedList(FeedListConfig config);

// The list's wrapper around each row view, keyed by the row key and kept while the row view is the
// very same object, so that a rebuild hands the list the same view and the row's elements are left
// be. When lines leave the head, the list moves each built row to its line's new index by that
// key, state and all. Kept for the rows built from the last two item lists.
class FeedRowWrappers {
 public:
  tk::ViewPtr wrap(const RowKey& key, tk::ViewPtr row);
  // A new item list: what the list before it built is let go at the next turn.
  void turn();

 private:
  static constexpr qsizetype kLimit = 256;
  struct Kept {
    tk::ViewPtr row, wrapper;
  };
  QHash<RowKey, Kept> current_, previous_;
};
}  // namespace detail

// Where a key's entry is now: this build's map, else the last build's shifted by the entries
// dropped at the head, else a full index; none for a key that left the list.
template <class T>
class FeedListKeys {
 public:
  explicit FeedListKeys(std::function<RowKey(const T&)> keyOf) : keyOf_(std::move(keyOf)) {}
  // Takes a new item list; another list object moves this build's map to the previous one.
  void take(const QList<T>& items) {
    if (items.isSharedWith(items_) && items.size() == items_.size()) return;
    fullIndex_.reset();
    previous_ = std::move(current_);
    current_.clear();
    shift_ = 0;
    std::optional<int> a;
    if (!items.isEmpty() && !items_.isEmpty()) {
      const RowKey first = keyOf_(items.first());
      if (auto it = previous_.find(first); it != previous_.end() && *it < items_.size() && keyOf_(items_[*it]) == first) a = *it;
      else
        for (int i = 0; i < int(items_.size()) && !a; ++i)
          if (keyOf_(items_[i]) == first) a = i;
    }
    if (a) {
      shift_ = *a;
      stripe_ += *a;
    } else {
      stripe_ = 0;
    }
    items_ = items;
  }
  // Records where row i was built.
  RowKey note(int i) {
    const RowKey k = keyOf_(items_[i]);
    current_.insert(k, i);
    return k;
  }
  bool odd(int i) const { return ((stripe_ + i) & 1) != 0; }
  std::optional<int> indexOf(const RowKey& key) const {
    if (auto it = current_.find(key); it != current_.end() && *it < items_.size() && keyOf_(items_[*it]) == key) return *it;
    if (auto it = previous_.find(key); it != previous_.end()) {
      const int j = *it - shift_;
      if (j < 0) return std::nullopt;
      if (j < items_.size() && keyOf_(items_[j]) == key) return j;
    }
    if (!fullIndex_) {
      fullIndex_.emplace();
      for (int i = 0; i < int(items_.size()); ++i) fullIndex_->insert(keyOf_(items_[i]), i);
    }
    auto it = fullIndex_->find(key);
    if (it == fullIndex_->end()) return std::nullopt;
    return *it;
  }
  const QList<T>& items() const { return items_; }
  int shift() const { return shift_; }

 private:
  std::function<RowKey(const T&)> keyOf_;
  QList<T> items_;
  QHash<RowKey, int> current_, previous_;
  mutable std::optional<QHash<RowKey, int>> fullIndex_;
  int shift_ = 0;
  int stripe_ = 0;
};

template <class T>
class RecordFeedList : public tk::StatefulView {
 public:
  // `latest` gives the newest entry with the row's key (the row's own item once it left).
  using ItemBuilder = std::function<tk::ViewPtr(tk::BuildContext&, const T& item, bool odd, std::function<T()> latest)>;
  RecordFeedList(QList<T> items, std::function<RowKey(const T&)> keyOf, ItemBuilder itemBuilder,
                 tk::ScrollController* controller)
      : items(std::move(items)), keyOf(std::move(keyOf)), itemBuilder(std::move(itemBuilder)), controller(controller) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QList<T> items;
  std::function<RowKey(const T&)> keyOf;
  ItemBuilder itemBuilder;
  tk::ScrollController* controller;  // not owned
  tk::PhysicsPtr physics;
  tk::EdgeInsets insets;
  double rowGap = 8;
  double estimatedExtent = 100;
};

template <class T>
class RecordFeedListState : public tk::State<RecordFeedList<T>> {
 public:
  void initState() override {
    keys_ = std::make_shared<FeedListKeys<T>>(this->view().keyOf);
    keys_->take(this->view().items);
  }
  void didUpdateView(const tk::View&) override {
    const bool same = this->view().items.isSharedWith(keys_->items()) && this->view().items.size() == keys_->items().size();
    keys_->take(this->view().items);
    if (!same) wrappers_->turn();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    const RecordFeedList<T>& v = this->view();
    detail::FeedListConfig c;
    c.length = int(v.items.size());
    std::weak_ptr<FeedListKeys<T>> weak = keys_;
    auto keys = keys_;
    auto items = v.items;
    auto builder = v.itemBuilder;
    auto wrappers = wrappers_;
    c.build = [keys, wrappers, items, builder](tk::BuildContext& ctx, int i) -> tk::ViewPtr {
      const RowKey k = keys->note(i);
      const T item = items[i];
      std::weak_ptr<FeedListKeys<T>> w = keys;
      auto latest = [w, k, item]() -> T {
        auto held = w.lock();
        if (!held) return item;
        const auto at = held->indexOf(k);
        return at ? held->items()[*at] : item;
      };
      return wrappers->wrap(k, builder(ctx, item, keys->odd(i), latest));
    };
    c.indexOfKey = [weak](const RowKey& k) -> std::optional<int> {
      auto held = weak.lock();
      return held ? held->indexOf(k) : std::nullopt;
    };
    c.controller = v.controller;
    c.physics = v.physics;
    c.insets = v.insets;
    c.rowGap = v.rowGap;
    c.estimatedExtent = v.estimatedExtent;
    return detail::buildFeedList(std::move(c));
  }

 private:
  std::shared_ptr<FeedListKeys<T>> keys_;
  std::shared_ptr<detail::FeedRowWrappers> wrappers_ = std::make_shared<detail::FeedRowWrappers>();
};

template <class T>
std::unique_ptr<tk::StateBase> RecordFeedList<T>::createState() const {
  return std::make_unique<RecordFeedListState<T>>();
}

}  // namespace ks::features
