// The reorderable sliver list: drags by mouse and touch, room-making, auto-scroll and the proxy.
#include "tests/support/gallery.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <QDir>
#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {
// Drives a reorderable list with simulated pointers and checks both the rows' final order and the
// moves the list reports. `listOf` builds the list inside an overlay entry over a `Rows` model. A
// completed drag calls `Rows::apply`, which records the move, marks the entry for rebuilding and
// edits the data that the next build reads. The tests declare the model and the scroll controller
// before the `Tester`, because the views hold references to them and locals are destroyed in
// reverse order.
constexpr double kRow = 50;

// The rows of a list and what the list reported; `apply` moves a row as an owner would.
struct Rows {
  std::vector<int> data;
  std::vector<std::pair<int, int>> moves;
  OverlayEntryPtr entry;  // rebuilt after a move, as an owner would
  explicit Rows(int n) : data(n) { std::iota(data.begin(), data.end(), 0); }
  // `to` is the index after the row has been taken out, which is why the erase comes before the
  // insert. With {0, 1, 2, 3, 4}, `apply(0, 2)` erases to {1, 2, 3, 4} and inserts 0 at index 2,
  // giving {1, 2, 0, 3, 4}. Both indices must lie within the data.
  void apply(int from, int to) {
    moves.push_back({from, to});
    // The entry stays null in the test that has no overlay, so it is checked first.
    if (entry) entry->markNeedsBuild();
    int v = data[from];
    data.erase(data.begin() + from);
    data.insert(data.begin() + to, v);
  }
};

enum class Start { immediate, delayed, disabled };

// `start` picks the listener around each row: the delayed one, the immediate one, or the immediate
// one switched off. When `lift` is given, a decorator replaces the floating row with a plain green
// box and records that it ran. Both pointers must outlive the drag.
ViewPtr listOf(Rows& rows, ScrollController& c, Start start, double* lift = nullptr, bool* inProxy = nullptr) {
  auto list = mk<SliverReorderableList>(int(rows.data.size()), [&rows, start](BuildContext&, int i) -> ViewPtr {
    // Label, colour and key all come from the row's value and not from its index, so they travel
    // with the row when it moves.
    int v = rows.data[i];
    Color fill = v % 2 ? Color(1, 0.2, 0.4, 0.9) : Color(1, 0.9, 0.8, 0.2);
    ViewPtr row = mk<SizedBox>(-1, kRow, mk<ColoredBox>(fill, mk<Text>("Row " + QString::number(v))));
    ViewPtr wrapped = start == Start::delayed ? ViewPtr(mk<ReorderableDelayedDragStartListener>(i, row))
                                              : ViewPtr(mk<ReorderableDragStartListener>(i, row, start != Start::disabled));
    // `keyed` needs a pointer to a non-const view, hence the cast.
    return keyed(valueKey(v), std::const_pointer_cast<View>(wrapped));
  }, [&rows](int from, int to) { rows.apply(from, to); });
  if (lift) {
    list->proxyDecorator = [lift, inProxy](ViewPtr row, int, const Animation& a) {
      *lift = std::max(*lift, a.value());
      if (inProxy) *inProxy = true;
      return mk<ColoredBox>(colors::green, mk<SizedBox>(-1, kRow));
    };
  }
  // The entry's builder can run many times, so it keeps one constant prototype and copies it on
  // each build, refreshing only the item count. The row callbacks read `rows` by reference and so
  // see the new order.
  auto proto = std::make_shared<const SliverReorderableList>(*list);
  rows.entry = std::make_shared<OverlayEntry>([&rows, &c, proto](BuildContext&) -> ViewPtr {
    auto l = mk<SliverReorderableList>(*proto);
    l->itemCount = int(rows.data.size());
    auto sv = mk<CustomScrollView>(Views{l});
    sv->controller = &c;
    return sv;
  });
  return mk<Overlay>(std::vector<OverlayEntryPtr>{rows.entry});
}

// Slot 2 gives (100, 125). This holds only while the list starts at the top of the window and has
// not been scrolled.
Offset rowCentre(int slot) { return {100, slot * kRow + kRow / 2}; }
}  // namespace

TEST(Reorder, MouseDragsAtOnceTouchAfterHoldingAndTheFinalIndexIsReported) {
  struct Case {
    const char* name;
    PointerDeviceKind kind;
    Start start;
    int holdMs;
    std::vector<int> order;  // after dragging row 0 down past rows 1 and 2
  };
  const Case cases[] = {
      {"mouse at once", PointerDeviceKind::mouse, Start::immediate, 0, {1, 2, 0, 3, 4}},
      {"touch held 500 ms", PointerDeviceKind::touch, Start::delayed, 500, {1, 2, 0, 3, 4}},
      {"touch moved after 400 ms does not reorder", PointerDeviceKind::touch, Start::delayed, 400, {0, 1, 2, 3, 4}},
      {"disabled", PointerDeviceKind::mouse, Start::disabled, 0, {0, 1, 2, 3, 4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Rows rows(5);
    ScrollController c;
    Tester t({300, 400});
    t.pumpView(listOf(rows, c, k.start));
    auto g = t.startGesture(rowCentre(0), k.kind);
    t.pump(ms(k.holdMs));
    // Ten moves of 11 px carry the pointer from y = 25 to y = 135, and the top of row 0 from 0 to
    // 110. That is past row 1 and most of the way over row 2, so the drop index is 2.
    for (int i = 0; i < 10; ++i) {
      g.moveBy({0, 11});
      t.pump(ms(16));
    }
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(rows.data, k.order);
    // Only the orders that begin with row 1 expect a move, and it must be reported exactly once.
    if (k.order[0] == 1) {
      ASSERT_EQ(rows.moves.size(), 1u);
      EXPECT_EQ(rows.moves[0], std::make_pair(0, 2));
    }
  }
}

TEST(Reorder, RowsMakeRoomWhileDraggingUpAndTheFloatingRowIsDecorated) {
  Rows rows(5);
  ScrollController c;
  Tester t({300, 400});
  double lift = 0;
  bool inProxy = false;
  t.pumpView(listOf(rows, c, Start::immediate, &lift, &inProxy));
  auto g = t.startGesture(rowCentre(3), PointerDeviceKind::mouse);
  // Ten moves of -14 px take the pointer from y = 175 to y = 35, so the floating row covers 10 to
  // 60.
  for (int i = 0; i < 10; ++i) {
    g.moveBy({0, -14});
    t.pump(ms(16));
  }
  // Settling with the button still down lets the lift and the room-making finish, so the positions
  // and the lift of 1.0 can be compared exactly.
  t.pumpAndSettle();
  auto* list = t.state<SliverReorderableListState>(test::byType<SliverReorderableList>());
  EXPECT_EQ(list->insertIndex(), 0);
  EXPECT_TRUE(inProxy);
  EXPECT_DOUBLE_EQ(lift, 1.0);
  // Rows 0..2 moved down one row; the floating copy (green) sits under the pointer.
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("Row 0")).top, kRow);
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("Row 2")).top, 3 * kRow);
  QImage img = t.renderToImage();
  img.save(QDir(kstest::galleryRoot()).filePath("reorder_floating.png"));
  Offset p = g.position();
  // The sampled band, y 15 to 55, lies wholly inside the floating row's 10 to 60.
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(20, p.dy - 20, 260, 40), colors::green), 0.95);
  // Moved rows paint whole at their new place: no strip of background between rows 0 and 1.
  EXPECT_LT(test::fractionMatching(img, Rect::fromLTWH(0, 90, 300, 20), colors::white, 0.1), 0.01);
  // Row 2 (an even row's colour) now covers the old slot of row 3.
  EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(200, 3 * kRow + 5, 80, 40), Color(1, 0.9, 0.8, 0.2)), 0.95);
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(rows.moves, (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_EQ(rows.data, (std::vector<int>{3, 0, 1, 2, 4}));
  // `list` was fetched in mid-drag, so this also relies on the state surviving the rebuild that
  // the move triggers.
  EXPECT_FALSE(list->dragging());
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("Row 3")).top, 0);
}

TEST(Reorder, HoldingARowAtTheBottomEdgeScrollsAndItLandsWhereItWasDropped) {
  Rows rows(100);
  ScrollController c;
  Tester t({300, 300});
  t.pumpView(listOf(rows, c, Start::immediate));
  auto g = t.startGesture(rowCentre(1), PointerDeviceKind::mouse);
  // To the bottom edge: the row now reaches 25 px past the viewport.
  for (int i = 0; i < 10; ++i) {
    // The pointer goes from y = 75 to 300 and the row's top from 50 to 275, which puts its bottom
    // edge at 325 in a 300 px viewport.
    g.moveBy({0, 22.5});
    t.pump(ms(16));
  }
  double before = c.offset();
  // The pointer stays still here, so any scrolling comes from time passing: 60 frames of 16 ms are
  // 0.96 s, or about 960 px at 1000 px/s.
  for (int i = 0; i < 60; ++i) t.pump(ms(16));
  double scrolled = c.offset() - before;
  // The dragged row's slot stays built (its boxes are on the pointer's hit path) beside its copy.
  EXPECT_EQ(t.elements(test::byText("Row 1")).size(), 2u);
  // min(25, 20) x 50 px/s for about a second.
  EXPECT_GT(scrolled, 800);
  EXPECT_LT(scrolled, 1100);
  // The row lands in the slot under the pointer.
  int expected = int((c.offset() + g.position().dy) / kRow);
  g.up();
  t.pumpAndSettle();
  ASSERT_EQ(rows.moves.size(), 1u);
  EXPECT_EQ(rows.moves[0].first, 1);
  EXPECT_NEAR(rows.moves[0].second, expected, 1);
  EXPECT_EQ(rows.data[rows.moves[0].second], 1);
}

// With no list above it, the listener has nothing to start. The drag must simply run through and
// leave its child in place.
TEST(Reorder, AStartListenerOutsideAListDoesNothing) {
  Tester t({300, 300});
  t.pumpView(mk<ReorderableDragStartListener>(0, mk<SizedBox>(300, 50, mk<Text>("Alone"))));
  auto g = t.startGesture({100, 25}, PointerDeviceKind::mouse);
  g.moveBy({0, 60});
  t.pump(ms(16));
  g.up();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(test::byText("Alone")));
}

TEST(Reorder, WithoutAnOverlayADragMovesNothingAndBreaksNothing) {
  Rows rows(5);
  ScrollController c;
  Tester t({300, 400});
  auto list = mk<SliverReorderableList>(5, [&rows](BuildContext&, int i) -> ViewPtr {
    ViewPtr row = mk<SizedBox>(-1, kRow, mk<Text>("Row " + QString::number(rows.data[i])));
    return keyed(valueKey(rows.data[i]), std::const_pointer_cast<View>(ViewPtr(mk<ReorderableDragStartListener>(i, row))));
  }, [&rows](int from, int to) { rows.apply(from, to); });
  auto sv = mk<CustomScrollView>(Views{list});
  sv->controller = &c;
  // The scroll view is pumped directly, with no overlay to hold a floating copy. The drag is the
  // same 110 px that moves row 0 to index 2 elsewhere, so an unchanged order is due to the missing
  // overlay.
  t.pumpView(sv);
  auto g = t.startGesture(rowCentre(0), PointerDeviceKind::mouse);
  for (int i = 0; i < 10; ++i) {
    g.moveBy({0, 11});
    t.pump(ms(16));
  }
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(rows.data, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(t.takeErrors().empty());
}

// A row learns that it floats, and only while it does: a child it keys then moves into the
// floating copy (one element throughout, the same before, during and after the drag) while the
// row keeps its room with an empty box.
TEST(Reorder, AFloatingRowHandsItsKeyedChildToTheCopyAndTakesItBack) {
  Rows rows(3);
  ScrollController c;
  Tester t({300, 400});
  std::vector<std::shared_ptr<GlobalKey<>>> keys;
  for (int i = 0; i < 3; ++i) keys.push_back(globalKey<>(QString("row %1").arg(i)));
  // A global key can sit at only one place in the tree, so the row and its floating copy must
  // never both build the same label.
  auto label = [&keys](int v) { return keyed(keys[size_t(v)], mk<SizedBox>(-1, kRow, mk<Text>("Row " + QString::number(v)))); };
  std::set<int> floating;
  auto list = mk<SliverReorderableList>(3, [&](BuildContext&, int i) -> ViewPtr {
    const int v = rows.data[size_t(i)];
    auto slot = mk<Builder>([&, v](BuildContext& ctx) -> ViewPtr {
      // `isReorderFloating` decides which side owns the label. While the row floats, its slot
      // builds an empty box of the same height and the decorator below builds the label.
      if (!isReorderFloating(ctx)) return label(v);
      floating.insert(v);
      return mk<SizedBox>(-1, kRow);
    });
    return keyed(valueKey(v), mk<ReorderableDragStartListener>(i, slot));
  }, [&rows](int from, int to) { rows.apply(from, to); });
  list->proxyDecorator = [&](ViewPtr, int i, const Animation&) -> ViewPtr { return label(rows.data[size_t(i)]); };
  rows.entry = std::make_shared<OverlayEntry>([&](BuildContext&) -> ViewPtr {
    auto sv = mk<CustomScrollView>(Views{list});
    sv->controller = &c;
    return sv;
  });
  t.pumpView(mk<Overlay>(std::vector<OverlayEntryPtr>{rows.entry}));
  // Kept only to compare identity: the label must be the same element during and after the drag,
  // not a rebuilt one.
  const Element* row1 = t.element(test::byText("Row 1"));
  auto g = t.startGesture(rowCentre(1), PointerDeviceKind::mouse);
  // Five moves of 4 px shift row 1 by 20 px, from 50 to 70. That is too little to change places
  // with row 2, so the drop reports no move.
  for (int i = 0; i < 5; ++i) {
    g.moveBy({0, 4});
    t.pump(ms(16));
  }
  t.pumpAndSettle();
  EXPECT_EQ(floating, std::set<int>{1}) << "only the dragged row floats";
  ASSERT_EQ(t.elements(test::byText("Row 1")).size(), 1u);
  EXPECT_EQ(t.element(test::byText("Row 1")), row1);
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("Row 1")).top, kRow + 20) << "in the copy, under the pointer";
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("Row 2")).top, 2 * kRow) << "the row keeps its room";
  g.up();
  t.pumpAndSettle();
  EXPECT_TRUE(rows.moves.empty());
  ASSERT_EQ(t.elements(test::byText("Row 1")).size(), 1u);
  EXPECT_EQ(t.element(test::byText("Row 1")), row1) << "back in its row";
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("Row 1")).top, kRow);
  EXPECT_TRUE(t.takeErrors().empty());
}
