// Focus traversal across page scopes and the keyboard-focus flag.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme/focus_traversal.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using D = tk::TraversalDirection;
using tk::test::Tester;

// Owns the focus nodes, while the views get plain pointers to them. Tests therefore declare the
// Grid before the Tester, so that the tree goes first. The nodes sit behind unique_ptr and stay in
// place when the vector grows.
struct Grid {
  std::vector<std::unique_ptr<tk::FocusNode>> nodes;
  // With the padding a default box takes 100 x 60, so the page rows start at 0, 60 and 120.
  tk::ViewPtr box(const QString& name, double w = 80, double h = 40) {
    nodes.push_back(std::make_unique<tk::FocusNode>(name));
    return tk::mk<tk::Padding>(tk::EdgeInsets::all(10), tk::mk<tk::Focus>(tk::mk<tk::SizedBox>(w, h), nodes.back().get()));
  }
  tk::FocusNode* node(const QString& name) {
    for (auto& n : nodes)
      if (n->debugLabel == name) return n.get();
    return nullptr;
  }
};

// A page of three rows on the left, a side sheet of two on the right (the lower one lower than
// any page row), and a skipped scope at the bottom of the page.
tk::ViewPtr layout(Grid& g) {
  auto page = tk::mk<tk::Column>(tk::Views{g.box("a"), g.box("b"), g.box("c")});
  page->mainAxisSize = tk::MainAxisSize::min;
  page->crossAxisAlignment = tk::CrossAxisAlignment::start;
  // The spacer puts s2 at 220 to 260, below row c at 130 to 170.
  auto sheet = tk::mk<tk::Column>(tk::Views{g.box("s1"), tk::mk<tk::SizedBox>(0, 150), g.box("s2")});
  sheet->mainAxisSize = tk::MainAxisSize::min;
  auto row = tk::mk<tk::Row>(tk::Views{tk::mk<PageFocusScope>(page), tk::mk<tk::SizedBox>(200, 0), tk::mk<PageFocusScope>(sheet)});
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  row->mainAxisSize = tk::MainAxisSize::min;
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::FocusScope>(row));
}

TEST(PageTraversal, ArrowsCrossScopeEdges) {
  struct Case {
    const char* from;
    D direction;
    const char* to;  // null: focus stays
  };
  // For c to the right, neither sheet box shares its vertical band. The centre of c is at 150, s1
  // at 30 and s2 at 240, so s2 wins with 90 against 120.
  const Case cases[] = {
      {"a", D::right, "s1"},    // the nearest in band across the page's edge
      {"b", D::down, "c"},      // inside the page first
      {"c", D::down, nullptr},  // nothing below overlaps horizontally
      {"c", D::right, "s2"},    // nothing in band: the vertically nearest centre ahead
      {"s1", D::left, "a"},
      {"s1", D::up, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << int(c.direction));
    Grid g;
    Tester t({800, 400});
    t.pumpView(layout(g));
    g.node(c.from)->requestFocus();
    t.pump();
    const bool moved = PageTraversalPolicy::inDirection(*g.node(c.from), c.direction);
    t.pump();
    EXPECT_EQ(moved, c.to != nullptr);
    EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), c.to ? g.node(c.to) : g.node(c.from));
  }
}

TEST(PageTraversal, NearestInDirectionPrefersTheBand) {
  // The rectangle comes from a getter instead of a layout, so no tree is needed. The lambda copies
  // it, as the parameter is gone once the constructor returns.
  struct Node {
    tk::FocusNode node;
    Node(tk::Rect r) { node.rectGetter = [r] { return r; }; }
  };
  Node inBandFar({0, 300, 100, 340}), offBandNear({300, 100, 400, 140}), behind({0, -100, 100, -60});
  std::vector<tk::FocusNode*> all{&inBandFar.node, &offBandNear.node, &behind.node};
  const tk::Rect from{0, 0, 100, 40};
  // The node at 300 wins over the one at 100, because the nearer one spans x 300 to 400 and misses
  // the band 0 to 100.
  EXPECT_EQ(PageTraversalPolicy::nearestInDirection(from, all, D::down), &inBandFar.node);
  // Without a node in band, down finds nothing, while right still accepts the same node though its
  // rows, 100 to 140, miss 0 to 40.
  EXPECT_EQ(PageTraversalPolicy::nearestInDirection(from, {&offBandNear.node}, D::down), nullptr);
  EXPECT_EQ(PageTraversalPolicy::nearestInDirection(from, {&offBandNear.node}, D::right), &offBandNear.node);
  EXPECT_EQ(PageTraversalPolicy::nearestInDirection(from, all, D::up), &behind.node);
}

TEST(FocusMovedByKeyFlag, KeysSetItAndPointersClearIt) {
  Grid g;
  Tester t({800, 400});
  t.pumpView(layout(g));
  // The flag is one shared object, so the test attaches it and detaches it again at the end.
  auto& flag = FocusMovedByKey::instance();
  flag.attach();
  int notes = 0;
  const int token = flag.addListener([&] { ++notes; });
  struct Case {
    int key;
    bool sets;
  };
  for (Case c : {Case{Qt::Key_Tab, true}, Case{Qt::Key_Backtab, true}, Case{Qt::Key_Return, true}, Case{Qt::Key_Down, true},
                 Case{Qt::Key_A, false}}) {
    SCOPED_TRACE(c.key);
    // The point is clear of all boxes, as the sheet ends at x = 400. The tap clears the flag
    // before each key, so what follows is the work of that key alone.
    t.tapAt({700, 380});
    EXPECT_FALSE(flag.moved());
    t.sendKey(c.key);
    EXPECT_EQ(flag.moved(), c.sets);
  }
  // The listener writes to a local counter, so it is removed before that counter goes away.
  flag.removeListener(token);
  EXPECT_GT(notes, 0);
  flag.detach();
  EXPECT_FALSE(flag.moved());
}

}  // namespace
}  // namespace tessel
