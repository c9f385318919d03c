#pragma once
// The scrolling views of the inspector's minute-grouped lists: `RecordMinuteList` draws a
// `MinuteRows` source bottom-up (newest minute at the top, a header over each minute's records),
// `RecordFeedView` adds the follow-the-newest-end rules, the time hint of the scrollbar, the
// empty state and the pointer tracking the feeds hold arrivals by. The row source is shared and
// read while the view lives; the controller belongs to the caller.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "tessel_ui/overlays/null_status.h"
#include "verdane/features/connection/minute_rows.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

namespace tk {
class ScrollController;
}

namespace ks::features {

namespace detail {
// A minute row source with its records already turned into row views.
struct MinuteListRows {
  int length = 0;
  // Builds row i: the minute header or the record's row in its item-position scope, keyed.
  std::function<tk::ViewPtr(tk::BuildContext&, int)> build;
  std::function<std::optional<int>(const RowKey&)> indexOfKey;
  // Identity of the source (a new source object is a new list).
  const void* source = nullptr;
};

template <class T>
MinuteListRows minuteListRows(std::shared_ptr<const MinuteRows<T>> rows,
                              std::function<tk::ViewPtr(tk::BuildContext&, const T&)> itemBuilder);
// The row key of a built row (its view key), for the list's key lookups.
tk::KeyPtr minuteRowKey(const RowKey& key);
std::optional<RowKey> rowKeyOf(const tk::KeyPtr& key);
tk::ViewPtr minuteHeaderRow(const MinuteHeader& header);
tk::ViewPtr minuteRecordRow(tk::ViewPtr row, tessel::ItemPosition position, const RowKey& key);

// The untyped list and feed views.
tk::ViewPtr buildMinuteList(MinuteListRows rows, tk::ScrollController* controller, tk::PhysicsPtr physics,
                            tk::EdgeInsets insets, bool keepAlive);
}  // namespace detail

// A bottom-up, shrink-wrapped, lazily built list of `rows`: 100 px estimated rows, one repaint
// boundary per row, rows found again by key after changes, the route's arrival cache extent.
template <class T>
class RecordMinuteList : public tk::StatelessView {
 public:
  RecordMinuteList(std::shared_ptr<const MinuteRows<T>> rows,
                   std::function<tk::ViewPtr(tk::BuildContext&, const T&)> itemBuilder,
                   tk::ScrollController* controller)
      : rows(std::move(rows)), itemBuilder(std::move(itemBuilder)), controller(controller) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    return detail::buildMinuteList(detail::minuteListRows<T>(rows, itemBuilder), controller, physics, insets, keepAlive);
  }
  std::shared_ptr<const MinuteRows<T>> rows;
  std::function<tk::ViewPtr(tk::BuildContext&, const T&)> itemBuilder;
  tk::ScrollController* controller;  // not owned
  tk::PhysicsPtr physics;
  tk::EdgeInsets insets;
  bool keepAlive = false;
};

// The untyped inputs of RecordFeedView.
struct FeedViewConfig {
  bool isEmpty = false;
  // A search or a filter narrowing past the status is in force: empty shows the no-result state.
  bool narrowed = false;
  std::shared_ptr<tessel::NullStatus> emptyStatus;
  tk::ScrollController* controller = nullptr;  // not owned
  // The time of the record at a scroll fraction (0: the oldest), for the scrollbar's hint.
  std::function<std::optional<QDateTime>(double)> timeAtFraction;
  bool following = false;
  std::function<void()> onLeaveEnd, onFollow;
  // Whether the pointer rests on a non-empty list.
  std::function<void(bool)> onHover;
  bool keepAlive = false;
};

namespace detail {
class FeedViewBase : public tk::StatefulView {
 public:
  explicit FeedViewBase(FeedViewConfig config) : config(std::move(config)) {}
  virtual MinuteListRows listRows() const = 0;
  std::unique_ptr<tk::StateBase> createState() const override;
  FeedViewConfig config;
};
}  // namespace detail

// The complete list view of a feed: the minute list with follow-end physics and page insets,
// kept at the newest end while `following`, a floating scrollbar whose hint is the time at the
// thumb ("YYYY-MM-DD HH:MM:SS"), the empty or no-result state, and hover reports.
template <class T>
class RecordFeedView : public detail::FeedViewBase {
 public:
  RecordFeedView(std::shared_ptr<const MinuteRows<T>> rows,
                 std::function<tk::ViewPtr(tk::BuildContext&, const T&)> itemBuilder, FeedViewConfig config)
      : FeedViewBase(std::move(config)), rows(std::move(rows)), itemBuilder(std::move(itemBuilder)) {}
  detail::MinuteListRows listRows() const override { return detail::minuteListRows<T>(rows, itemBuilder); }
  std::shared_ptr<const MinuteRows<T>> rows;
  std::function<tk::ViewPtr(tk::BuildContext&, const T&)> itemBuilder;
};

// The scrollbar hint for a time: local "YYYY-MM-DD HH:MM:SS", "" for none.
QString feedTimeHint(const std::optional<QDateTime>& time);

template <class T>
detail::MinuteListRows detail::minuteListRows(std::shared_ptr<const MinuteRows<T>> rows,
                                              std::function<tk::ViewPtr(tk::BuildContext&, const T&)> itemBuilder) {
  MinuteListRows out;
  out.length = rows ? rows->length() : 0;
  out.source = rows.get();
  out.build = [rows, itemBuilder](tk::BuildContext& ctx, int i) -> tk::ViewPtr {
    MinuteRow<T> row = rows->rowAt(i);
    if (const auto* h = std::get_if<MinuteHeader>(&row)) return minuteHeaderRow(*h);
    const auto& r = std::get<MinuteRecord<T>>(row);
    return minuteRecordRow(itemBuilder(ctx, r.record), r.position, rows->keyOf(r.record));
  };
  out.indexOfKey = [rows](const RowKey& k) { return rows->indexOfKey(k); };
  return out;
}

}  // namespace ks::features
