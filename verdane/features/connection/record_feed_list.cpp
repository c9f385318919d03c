/*
 * Builds the list view anchored at its end and reuses row wrappers between builds. A wrapper is
 * found by row key and reused only while the row is the same object, looked up first in the
 * current map, then in the previous one, from which it is carried forward. Entries not asked for
 * again are released after two turns.
 */
#include "verdane/features/connection/record_feed_list.h"

#include "platform/toolkit/widgets/scroll_controller.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/shell/route_motion.h"

namespace ks::features::detail {

tk::ViewPtr FeedRowWrappers::wrap(const RowKey& key, tk::ViewPtr row) {
  if (auto it = current_.find(key); it != current_.end() && it->row == row) return it->wrapper;
  if (auto it = previous_.find(key); it != previous_.end() && it->row == row) {
    Kept kept = *it;
    current_.insert(key, kept);
    return kept.wrapper;
  }
  tk::ViewPtr wrapper = minuteRecordRow(row, tessel::ItemPosition::startAndEnd, key);
  // A long scroll without a new item list builds many rows: keep only about the last few hundred.
  if (current_.size() >= kLimit) turn();
  current_.insert(key, Kept{std::move(row), wrapper});
  return wrapper;
}

void FeedRowWrappers::turn() {
  previous_ = std::move(current_);
  current_.clear();
}

tk::ViewPtr buildFeedList(FeedListConfig config) {
  return tk::mk<tessel::ArrivalCacheExtentBuilder>(
      [config = std::move(config)](tk::BuildContext&, std::optional<double> cacheExtent) -> tk::ViewPtr {
        tessel::TesselListConfig list;
        list.itemCount = config.length;
        // Copied rather than moved, since this builder can run again with another cache extent.
        list.itemBuilder = config.build;
        list.separatorExtent = config.rowGap;
        list.estimatedExtent = config.estimatedExtent;
        auto indexOfKey = config.indexOfKey;
        list.findItemIndex = [indexOfKey](const tk::KeyPtr& key) -> std::optional<int> {
          const std::optional<RowKey> k = rowKeyOf(key);
          // A key that is no row key, or a missing lookup, counts as not found.
          if (!k || !indexOfKey) return std::nullopt;
          return indexOfKey(*k);
        };
        list.addRepaintBoundaries = true;
        list.addKeepAlives = false;
        list.anchorAtEnd = true;
        auto view = tk::mk<tessel::TesselListView>(std::move(list));
        view->reverse = true;
        view->shrinkWrap = true;
        view->controller = config.controller;
        view->physics = config.physics;
        view->padding = config.insets;
        // Without a given extent the view keeps its own default.
        if (cacheExtent) view->cacheExtent = *cacheExtent;
        return view;
      });
}

}  // namespace ks::features::detail
