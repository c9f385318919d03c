/*
 * Builds the scrolling list of a minute-grouped feed and keeps it tied to its newest end. Rows
 * from the typed source are wrapped in value keys, which lets the list find a row's new index
 * after the source changes. FeedViewState wraps that list in the follow, scrollbar, empty-state
 * and hover layers, and reads the current config each time it needs it. Work that needs a finished
 * layout, or that calls back to the owner outside a pointer event, is put off until after the
 * frame.
 */
#include "verdane/features/connection/minute_list.h"

#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "tessel_ui/controls/floating_scrollbar.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/scroll.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/theme/context.h"
#include "verdane/widgets/record_rows.h"

namespace ks::features {

namespace detail {
namespace {
// A built row's key: the row source's key of the row.
class MinuteRowKey final : public tk::Key {
 public:
  explicit MinuteRowKey(RowKey k) : key(std::move(k)) {}
  // Keys are made anew for each built row, so they compare by the row key they hold and not by
  // address. The cast makes a key of another type unequal.
  bool equals(const tk::Key& o) const override {
    const auto* other = dynamic_cast<const MinuteRowKey*>(&o);
    return other && other->key == key;
  }
  size_t hash() const override { return qHash(key); }
  QString describe() const override { return QStringLiteral("[MinuteRowKey]"); }
  RowKey key;
};
}  // namespace

tk::KeyPtr minuteRowKey(const RowKey& key) { return std::make_shared<MinuteRowKey>(key); }

// A null key or one of another type gives none, as the cast then yields null.
std::optional<RowKey> rowKeyOf(const tk::KeyPtr& key) {
  if (const auto* k = dynamic_cast<const MinuteRowKey*>(key.get())) return k->key;
  return std::nullopt;
}

tk::ViewPtr minuteHeaderRow(const MinuteHeader& header) {
  return tk::mk<tk::KeyedSubtree>(minuteRowKey(header.key()), tk::mk<widgets::RecordMinuteHeader>(header.label, header.count));
}

tk::ViewPtr minuteRecordRow(tk::ViewPtr row, tessel::ItemPosition position, const RowKey& key) {
  return tk::mk<tk::KeyedSubtree>(minuteRowKey(key), tk::mk<tessel::ItemPositionProvider>(position, std::move(row)));
}

tk::ViewPtr buildMinuteList(MinuteListRows rows, tk::ScrollController* controller, tk::PhysicsPtr physics,
                            tk::EdgeInsets insets, bool keepAlive) {
  return tk::mk<tessel::ArrivalCacheExtentBuilder>(
      [rows = std::move(rows), controller, physics = std::move(physics), insets, keepAlive](
          tk::BuildContext&, std::optional<double> cacheExtent) -> tk::ViewPtr {
        tessel::TesselListConfig config;
        config.itemCount = rows.length;
        config.itemBuilder = rows.build;
        config.estimatedExtent = 100;
        // Copied so that the lookup closure owns the function and does not depend on this
        // builder's captures.
        auto indexOfKey = rows.indexOfKey;
        config.findItemIndex = [indexOfKey](const tk::KeyPtr& key) -> std::optional<int> {
          const std::optional<RowKey> k = rowKeyOf(key);
          if (!k || !indexOfKey) return std::nullopt;
          return indexOfKey(*k);
        };
        config.addRepaintBoundaries = true;
        config.addKeepAlives = keepAlive;
        config.anchorAtEnd = true;
        auto list = tk::mk<tessel::TesselListView>(std::move(config));
        // Reversed, row 0 (the oldest record) lies at the bottom and the last row, the newest
        // minute's header, at the top. The newest end is therefore the maximum scroll extent.
        list->reverse = true;
        list->shrinkWrap = true;
        list->controller = controller;
        list->physics = physics;
        list->padding = insets;
        // Without a value the list keeps its own default extent.
        if (cacheExtent) list->cacheExtent = *cacheExtent;
        return list;
      });
}

namespace {
// Holds what must outlive a single build: the scroll physics, whether the pointer is inside, and a
// shared flag by which callbacks still pending after dispose know not to touch this state.
class FeedViewState : public tk::State<FeedViewBase> {
 public:
  void initState() override {
    // Made once and reads `following` at each call, so a config change takes effect without new
    // physics. The flag is tested first because view() must not be reached after dispose.
    physics_ = std::make_shared<tessel::FollowEndScrollPhysics>([this, alive = alive_] { return *alive && view().config.following; });
    afterFrame([this] {
      const FeedViewConfig& c = view().config;
      // position() is only meaningful with exactly one attached list; with none or several the
      // opening step is skipped.
      if (!c.controller || c.controller->positions().size() != 1) return;
      const tk::ScrollPosition& p = c.controller->position();
      const bool atEnd = tessel::FollowEndScrollPhysics::isAtEnd(p.metrics());
      // A list that opens following shows its newest end (the scroll box pins only later changes).
      if (c.following) {
        if (!atEnd) c.controller->jumpTo(p.maxScrollExtent());
      } else if (atEnd && c.onFollow) {
        // A list that opens without following but already rests at the newest end, as a short one
        // can, tells its owner to start following.
        c.onFollow();
      }
    });
  }
  void didUpdateView(const tk::View& old) override {
    const bool wasEmpty = static_cast<const FeedViewBase&>(old).config.isEmpty;
    // When a list empties or fills under a resting pointer no enter or exit event comes, so the
    // hover state is reported again. It waits for the frame's end so that the owner is not called
    // in the middle of an update.
    if (inside_ && wasEmpty != view().config.isEmpty) afterFrame([this] { report(); });
  }
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext& ctx) override;

 private:
  // The flag is captured by value and so outlives the state; after dispose it reads false and
  // `fn`, which holds `this`, is not run.
  void afterFrame(std::function<void()> fn) {
    tk::Scheduler::instance().addPostFrameCallback(
        [alive = alive_, fn = std::move(fn)](tk::Duration) {
          if (*alive) fn();
        },
        true);
  }
  void report() {
    if (!mounted()) return;
    // An empty list reports false even with the pointer inside, while inside_ stays true so that
    // the first record to arrive can turn the report to true.
    if (const auto& onHover = view().config.onHover) onHover(inside_ && !view().config.isEmpty);
  }
  void setInside(bool v) {
    inside_ = v;
    report();
  }
  std::shared_ptr<tessel::FollowEndScrollPhysics> physics_;
  bool inside_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

tk::ViewPtr FeedViewState::build(tk::BuildContext& ctx) {
  const FeedViewConfig& c = view().config;
  namespace Ctx = tessel::BuildContextExtension;
  const double page = Ctx::listInsets(ctx).page;
  const tk::EdgeInsets insets = tk::EdgeInsets::only(page, 0, page, Ctx::bottomInset(ctx) + 16);
  tk::ViewPtr list = buildMinuteList(view().listRows(), c.controller, physics_, insets, c.keepAlive);
  // The list shrinks to its rows, so a short one is held at the top and not centred.
  list = tk::mk<tk::Align>(tk::Alignment::topCenter(), list);

  auto toEnd = tk::mk<tessel::ScrollToEndBox>(c.controller, list);
  toEnd->following = c.following;
  toEnd->onLeaveEnd = c.onLeaveEnd;
  toEnd->onReachEnd = c.onFollow;

  auto scrollbar = tk::mk<tessel::FloatingScrollbar>(c.controller, toEnd);
  auto timeAt = c.timeAtFraction;
  scrollbar->labelBuilder = [timeAt](double fraction) -> std::optional<QString> {
    return feedTimeHint(timeAt ? timeAt(fraction) : std::nullopt);
  };

  auto switcher = tk::mk<tessel::NullStatusSwitcher>(scrollbar);
  switcher->empty = c.isEmpty;
  switcher->searching = c.narrowed;
  switcher->emptyStatus = c.emptyStatus;

  // Placed around the switcher, so the pointer is also tracked while the empty state shows.
  auto region = tk::mk<tk::MouseRegion>(switcher);
  region->opaque = true;
  region->onEnter = [this](const tk::PointerEvent&) { setInside(true); };
  region->onExit = [this](const tk::PointerEvent&) { setInside(false); };
  return region;
}
}  // namespace

std::unique_ptr<tk::StateBase> FeedViewBase::createState() const { return std::make_unique<FeedViewState>(); }
}  // namespace detail

// A missing or invalid time gives an empty string; a four-digit year makes the text exactly 19
// characters long.
QString feedTimeHint(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return {};
  return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(19);
}

}  // namespace ks::features
