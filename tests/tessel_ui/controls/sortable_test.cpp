// Sort mode: what rows learn from their sortable item, and the handle's keys, looks and label.
#include "tests/tessel_ui/support/controls_harness.h"
#include "tests/tessel_ui/support/kit_labels.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/sortable.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

// Mounts small sort lists and checks what rows read from the item and scope around them, how a
// focused handle turns keys into moves, and how trailing content gives way to the handle. Harness
// records the reported moves and leaves its rows in place; Reordering applies them to its own
// order, so a new view has to be pumped after a move. Morph works in a similar way: a changed flag
// shows once view() is pumped again. The list callbacks hold a pointer to their fixture, so the
// fixture is declared before the Tester and outlives it.
TEST(SortableItem, RowsLearnTheirIndexAndTheMode) {
  struct Case {
    const char* name;
    // Unset means that no SortModeScope is put around the probe, which is a different case from a
    // scope that says false.
    std::optional<bool> scope;
    bool inItem;
    std::optional<SortableRecord> expected;
  };
  const Case cases[] = {
      {"outside an item", true, false, std::nullopt},
      {"no scope", std::nullopt, true, SortableRecord{3, false}},
      {"sorting", true, true, SortableRecord{3, true}},
      {"not sorting", false, true, SortableRecord{3, false}},
  };
  for (const auto& c : cases) {
    std::optional<SortableRecord> seen;
    // Starts as true so that a builder that did not run, or a lookup that left it alone, fails the
    // cases that expect false.
    bool sorting = true;
    tk::ViewPtr probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      seen = SortableItem::maybeOf(ctx);
      sorting = SortableItem::isSorting(ctx);
      return tk::mk<tk::SizedBox>(10, 10);
    });
    // The item is wrapped first and the scope second, so the scope ends up as the item's ancestor,
    // where the item can find it.
    if (c.inItem) probe = tk::mk<SortableItem>(3, probe);
    if (c.scope) probe = tk::mk<SortModeScope>(*c.scope, probe);
    Tester t({100, 100});
    t.pumpView(kitPage(probe));
    EXPECT_EQ(seen, c.expected) << c.name;
    // Outside an item the expected mode is that of a default record, although the scope above the
    // probe says true.
    EXPECT_EQ(sorting, c.expected.value_or(SortableRecord{}).sorting) << c.name;
  }
}

namespace {

// Five rows of 48 make 240 px in a 300 px list, so every handle is in view and no key test depends
// on scrolling.
struct Harness {
  std::vector<std::pair<int, int>> moves;
  tk::ViewPtr view() {
    auto list = tk::mk<tk::SliverReorderableList>(
        5, [](tk::BuildContext&, int i) -> tk::ViewPtr {
          // The Align lets the handle keep its own size at the row's left edge; the pixel checks
          // rely on that when they measure from the row's left.
          auto row = tk::mk<tk::SizedBox>(200, 48, tk::mk<tk::Align>(tk::Alignment::centerLeft(), tk::mk<SortHandle>(i)));
          row->key = tk::valueKey(i);
          return tk::mk<SortableItem>(i, row);
        },
        [this](int from, int to) { moves.push_back({from, to}); });
    return withLabels(kitPage(tk::mk<tk::SizedBox>(200, 300, tk::mk<SortModeScope>(true, tk::mk<tk::CustomScrollView>(tk::Views{list})))));
  }
};

}  // namespace

TEST(SortHandle, ArrowsMoveAGrabbedRowWithinTheList) {
  struct Case {
    const char* name;
    int row;
    std::vector<int> keys;
    std::vector<std::pair<int, int>> moves;
  };
  // A move is a pair of from and to positions. At either end of the list the arrow has nowhere to
  // go, so up from row 0 and down from row 4 must report nothing rather than a move onto the same
  // place.
  const Case cases[] = {
      {"down from row 2", 2, {Qt::Key_Space, Qt::Key_Down}, {{2, 3}}},
      {"up from the first row", 0, {Qt::Key_Space, Qt::Key_Up}, {}},
      {"down from the last row", 4, {Qt::Key_Return, Qt::Key_Down}, {}},
      {"sideways does nothing", 1, {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right}, {}},
      {"space twice lets go", 1, {Qt::Key_Space, Qt::Key_Space, Qt::Key_Down}, {}},
      {"escape lets go", 1, {Qt::Key_Space, Qt::Key_Escape, Qt::Key_Down}, {}},
      {"not grabbed: arrows pass", 3, {Qt::Key_Escape, Qt::Key_Down}, {}},
  };
  for (const auto& c : cases) {
    Harness h;
    Tester t({220, 320});
    t.pumpView(h.view());
    // The first Tab lands on row 0, so reaching row n takes n + 1 of them: three for row 2. A
    // further focusable view ahead of the list would shift every case.
    for (int i = 0; i <= c.row; ++i) t.sendKey(Qt::Key_Tab);
    t.pumpAndSettle();
    for (int k : c.keys) {
      t.sendKey(k);
      t.pump();
    }
    EXPECT_EQ(h.moves, c.moves) << c.name;
  }
}

namespace {

// Twenty rows that really reorder, 48 high, in a 300 high list. The list matches its items by
// index, so each row keeps its element (and the handle its focus) across moves by a global key
// under the item's own key.
struct Reordering {
  // order[position] is the id shown there, while keys is indexed by id. Mixing the two up would
  // hand a row's element, and its focus, to another row after the first move.
  std::vector<int> order;
  std::vector<std::shared_ptr<tk::GlobalKey<>>> keys;
  Reordering() {
    for (int i = 0; i < 20; ++i) {
      order.push_back(i);
      keys.push_back(tk::globalKey<>("row"));
    }
  }
  tk::ViewPtr view() {
    auto list = tk::mk<tk::SliverReorderableList>(
        int(order.size()), [this](tk::BuildContext&, int i) -> tk::ViewPtr {
          const int id = order[size_t(i)];
          // The handle gets the position, since moves are reported in positions; the keys follow
          // the id, which stays with the row.
          auto row = tk::keyed(keys[size_t(id)], tk::mk<tk::SizedBox>(200, 48, tk::mk<tk::Align>(tk::Alignment::centerLeft(), tk::mk<SortHandle>(i))));
          auto item = tk::mk<SortableItem>(i, row);
          item->key = tk::valueKey(id);
          return item;
        },
        [this](int from, int to) {
          // The target position counts after the removal, hence erase first and insert second.
          // Moving 5 to 6 takes id 5 out, lets id 6 slide to position 5 and puts id 5 behind it.
          const int id = order[size_t(from)];
          order.erase(order.begin() + from);
          order.insert(order.begin() + to, id);
        });
    // Pinned to the top left, the list's window runs from y 0 to 300 in the 320 px page, and the
    // edge checks use those two numbers directly.
    return withLabels(kitPage(tk::mk<tk::Align>(tk::Alignment::topLeft(),
        tk::mk<tk::SizedBox>(200, 300, tk::mk<SortModeScope>(true, tk::mk<tk::CustomScrollView>(tk::Views{list}))))));
  }
};

}  // namespace

TEST(SortHandle, AKeyboardMoveKeepsTheMovedHandleInView) {
  Reordering r;
  Tester t({220, 320});
  t.pumpView(r.view());
  // Six Tabs focus the handle of row 5, which spans 240 to 288 and so is still whole in the
  // window.
  for (int i = 0; i <= 5; ++i) t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  t.sendKey(Qt::Key_Space);
  t.pump();
  auto handleOf = [&](int id) { return tk::test::descendant(tk::test::byKey(r.keys[size_t(id)]), tk::test::byType<SortHandle>()); };
  // Down past the viewport's end: the list follows so that the handle ends at the bottom edge.
  for (int step = 0; step < 4; ++step) {
    t.sendKey(Qt::Key_Down);
    // The callback has changed the order, and the next key needs a handle that knows its new
    // position, so the list is rebuilt before another key is sent.
    t.pumpView(r.view());
    t.pumpAndSettle();
  }
  ASSERT_EQ(r.order[9], 5);
  tk::Rect at = t.globalRect(handleOf(5));
  // Position 9 spans 432 to 480 in the list, so a bottom edge at 300 means a scroll offset of 180.
  EXPECT_NEAR(at.bottom, 300, 0.5);
  // Moves that stay in view scroll nothing.
  t.sendKey(Qt::Key_Up);
  t.pumpView(r.view());
  t.pumpAndSettle();
  // Position 8 spans 384 to 432; with the offset still at 180 its bottom is at 252, which is 300 -
  // 48. A list that scrolled on this move would show another value.
  EXPECT_NEAR(t.globalRect(handleOf(5)).bottom, 300 - 48, 0.5);
  // Up past the start: the handle ends at the top edge.
  for (int step = 0; step < 7; ++step) {
    t.sendKey(Qt::Key_Up);
    t.pumpView(r.view());
    t.pumpAndSettle();
  }
  ASSERT_EQ(r.order[1], 5);
  // Position 1 starts at 48, so the list has scrolled back to an offset of 48 and no further.
  EXPECT_NEAR(t.globalRect(handleOf(5)).top, 0, 0.5);
}

TEST(SortHandle, LooksAndLabelByState) {
  Harness h;
  Tester t({220, 320});
  t.binding().enableSemantics(true);
  t.pumpView(h.view());
  t.pump();
  auto* node = t.binding().semantics()->findByLabel("Sort");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->config.isButton);
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  const Color page = pageSurfaceColorOf(s);
  // Samples 16 px left of the handle's centre, 8 px from its left edge: inside the circle but
  // clear of the glyph, which is looked for between 12 and 36.
  auto circleAt = [&](const QImage& img) {
    const tk::Rect r = t.globalRect(tk::test::byKey(tk::valueKey(0)));
    return tk::test::pixelAt(img, {r.left + 24 - 16, r.top + 24});
  };
  EXPECT_TRUE(tk::test::colorsClose(circleAt(t.renderToImage()), page, 0.02));
  t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  QImage focused = t.renderToImage();
  saveToGallery(focused, "sort_handle_focused");
  // The lerp gives the colour of a 12 percent overlay on the opaque page; the grabbed state below
  // expects 16 percent.
  EXPECT_TRUE(tk::test::colorsClose(circleAt(focused), Color::lerp(page, s.onSurface.withOpacity(1), 0.12), 0.03));
  t.sendKey(Qt::Key_Space);
  t.pumpAndSettle();
  QImage grabbed = t.renderToImage();
  saveToGallery(grabbed, "sort_handle_grabbed");
  EXPECT_TRUE(tk::test::colorsClose(circleAt(grabbed), Color::lerp(page, s.onSurface.withOpacity(1), 0.16), 0.03));
  const tk::Rect r = t.globalRect(tk::test::byKey(tk::valueKey(0)));
  // The glyph's strokes cover only a small part of this 24 px square, so a share of 5 percent in
  // the primary colour is enough.
  EXPECT_GT(tk::test::fractionMatching(grabbed, {r.left + 12, r.top + 12, r.left + 36, r.top + 36}, s.primary, 0.1), 0.05);
  t.sendKey(Qt::Key_Tab);  // leaving lets go
  t.pumpAndSettle();
  // Focus is now on the next handle, which was not grabbed, so this arrow must move neither row.
  t.sendKey(Qt::Key_Down);
  EXPECT_TRUE(h.moves.empty());
}

namespace {
struct Morph {
  bool sorting = false;
  // May stay null: the right to left test runs without any content.
  tk::ViewPtr trailing;
  bool rtl = false;
  tk::ViewPtr view() {
    // Inside the Align the slot takes its own width, so the tests can measure it going from 20 to
    // 48 instead of reading the box's 200.
    auto slot = tk::mk<SortableTrailing>(SortableRecord{1, sorting}, trailing);
    // Arabic labels make the reading direction right to left.
    return withLabels(kitPage(tk::mk<tk::SizedBox>(200, 60, tk::mk<tk::Align>(tk::Alignment::centerRight(), slot))),
                      rtl ? QLocale(QLocale::Arabic) : QLocale("en"));
  }
};
}  // namespace

TEST(SortableTrailing, TheContentGivesWayToTheHandleAndBack) {
  Morph m;
  m.trailing = tk::mk<tk::SizedBox>(20, 20, tk::mk<tk::ColoredBox>(tk::colors::red, nullptr));
  Tester t({220, 80});
  t.pumpView(m.view());
  EXPECT_FALSE(t.exists(tk::test::byType<SortHandle>()));
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<SortableTrailing>()).width(), 20);
  m.sorting = true;
  t.pumpView(m.view());
  // Fixed steps stop the change part way, where the width has to lie strictly between content and
  // handle; settling here would skip to the end.
  t.pump(tk::ms(16));
  t.pump(tk::ms(160));
  const double mid = t.globalRect(tk::test::byType<SortableTrailing>()).width();
  EXPECT_GT(mid, 20);
  EXPECT_LT(mid, 48);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<SortableTrailing>()).width(), 48);
  saveToGallery(t.renderToImage(), "sortable_trailing_sorting");
  m.sorting = false;
  t.pumpView(m.view());
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byType<SortHandle>()));  // gone once the way back is over
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<SortableTrailing>()).width(), 20);
}

TEST(SortableTrailing, ContentAsWideAsTheHandleOnlyRepaints) {
  Morph m;
  // With both ends 48 wide the slot has no width to animate, so no frame of the change has a
  // reason to lay out.
  m.trailing = tk::mk<tk::SizedBox>(48, 48, tk::mk<tk::ColoredBox>(tk::colors::red, nullptr));
  Tester t({220, 80});
  t.pumpView(m.view());
  m.sorting = true;
  t.pumpView(m.view());
  // The first two frames may still build and lay out because of the new view; they are left out of
  // the count.
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  for (int i = 0; i < 10; ++i) {
    t.pump(tk::ms(16));
    const auto& st = t.binding().lastFrameStats();
    EXPECT_EQ(st.layouts, 0) << i;
    EXPECT_GT(st.repaints, 0) << i;
  }
  t.pumpAndSettle();
}

TEST(SortableTrailing, RightToLeftTheHandleComesFromTheLeft) {
  Morph m;
  m.rtl = true;
  Tester t({220, 80});
  t.pumpView(m.view());
  m.sorting = true;
  t.pumpView(m.view());
  t.pump(tk::ms(16));
  t.pump(tk::ms(30));
  // Both rectangles are global, and centerRight does not follow the reading direction, so the slot
  // stays at the right while the handle slides within it.
  const tk::Rect slot = t.globalRect(tk::test::byType<SortableTrailing>());
  const tk::Rect handle = t.globalRect(tk::test::byType<SortHandle>());
  EXPECT_LT(handle.left, slot.left);  // still sliding in from the start side
  t.pumpAndSettle();
  EXPECT_NEAR(t.globalRect(tk::test::byType<SortHandle>()).left, t.globalRect(tk::test::byType<SortableTrailing>()).left, 1e-6);
}
