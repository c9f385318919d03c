// The kit's list views: children with gaps, extent estimates, the list kind, item positions, keyed
// items that the list moves.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/host/accessibility.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/viewport.h"
#include "platform/toolkit/widgets/binding.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/sliver_list/super_sliver_list.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace tessel;
using namespace tk;
using tk::test::Tester;

namespace {
// Builds small list configurations and checks what the kit makes of them, first as plain values
// and then as mounted lists. The configurations go through the delegate and the estimate function
// without any widget tree, or into a list view pumped by a Tester and measured by key. Two
// builders feed the tests: one keys each item by its index, the other by an id from a given list,
// so that an item can change place and keep its key. An item's index and its child index differ as
// soon as there are gaps, and most expectations here rest on that difference.
TesselListConfig config(int count, double gap, std::optional<double> extent = {}) {
  TesselListConfig s;
  s.itemCount = count;
  s.separatorExtent = gap;
  s.itemExtent = extent;
  s.itemBuilder = [](BuildContext&, int i) -> ViewPtr { return keyed(valueKey(i), mk<SizedBox>(-1, 30)); };
  s.findItemIndex = [](const KeyPtr& k) -> std::optional<int> {
    // The cast also tells key types apart: a key holding a QString is no ValueKey<int>, so the
    // lookup answers with nothing instead of a wrong index.
    if (auto* v = dynamic_cast<const ValueKey<int>*>(k.get())) return v->value;
    return std::nullopt;
  };
  return s;
}
}  // namespace

TEST(TesselList, ChildCountsKeysAndSemanticIndexesCountItemsOnly) {
  // With gaps, n items make 2n - 1 children, so 3 items give 3 + 2 = 5. An empty list has to give
  // 0, where the bare formula would give -1.
  struct Case {
    int items;
    double gap;
    int children;
  };
  for (const Case& c : {Case{0, 8, 0}, Case{1, 8, 1}, Case{3, 8, 5}, Case{3, 0, 3}, Case{0, 0, 0}})
    EXPECT_EQ(tesselListDelegate(config(c.items, c.gap)).childCount, c.children) << c.items << " " << c.gap;

  auto d = tesselListDelegate(config(3, 8));
  // With gaps item i is child 2i, so key 2 is found at child 4, and child 4 maps back to item 2.
  // Odd children such as 3 are gaps and carry no semantic index.
  EXPECT_EQ(d.findChildIndexCallback(valueKey(2)), 4);
  EXPECT_EQ(d.findChildIndexCallback(valueKey(QString("x"))), std::nullopt);
  EXPECT_EQ(d.semanticIndexCallback(4), 2);
  EXPECT_EQ(d.semanticIndexCallback(3), std::nullopt);
  auto plain = tesselListDelegate(config(3, 0));
  EXPECT_EQ(plain.findChildIndexCallback(valueKey(2)), 2);
  // Without gaps child and item indexes are the same, and the callback is left empty rather than
  // set to an identity function.
  EXPECT_FALSE(plain.semanticIndexCallback);
}

TEST(TesselList, EstimatesByTable) {
  struct Case {
    double gap;
    std::optional<double> extent;
    std::optional<int> index;
    double expected;
  };
  // With a gap and a fixed extent the answer depends on the child: odd index 1 is a gap of 8, even
  // index 2 an item of 40. Asked without an index, the gapped list answers 0, while the list
  // without gaps can answer 40 for any child. With no item extent the estimate is 64, even for a
  // list with gaps.
  const Case cases[] = {
      {0, {}, std::nullopt, 64}, {0, {}, 3, 64},  {0, 40, std::nullopt, 40}, {8, 40, std::nullopt, 0},
      {8, 40, 1, 8},             {8, 40, 2, 40}, {8, {}, 4, 64},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tesselListEstimate(config(3, c.gap, c.extent))(c.index, 400), c.expected)
        << c.gap << " " << c.index.value_or(-1);
}

TEST(TesselList, FixedExtentOnlyWithoutGaps) {
  struct Case {
    std::optional<double> extent;
    double gap;
    bool fixed;
  };
  // The items ask for a height of 30, so the top of item 1 tells which layout ran: 40 when the
  // extent is imposed, 30 + 8 = 38 when a gap turns the fixed layout off although an extent of 40
  // is set, and 30 with neither.
  for (const Case& c : {Case{40, 0, true}, Case{40, 8, false}, Case{{}, 0, false}}) {
    Tester t({300, 400});
    t.pumpView(mk<TesselListView>(config(20, c.gap, c.extent)));
    auto* vp = dynamic_cast<RenderViewport*>(t.renderBox(test::byType<Viewport>()));
    auto* s = vp->slivers().front();
    // Both casts are checked, so a sliver of some third type fails the test as well.
    EXPECT_EQ(dynamic_cast<RenderSliverFixedExtentList*>(s) != nullptr, c.fixed) << c.gap;
    EXPECT_EQ(dynamic_cast<RenderSuperSliverList*>(s) != nullptr, !c.fixed) << c.gap;
    // Items, and gaps between them.
    EXPECT_NEAR(t.globalRect(test::byKey(valueKey(1))).top, c.fixed ? 40 : 30 + c.gap, 1e-9);
  }
}

// The list's clip reaches its viewport: a first item drawn above its slot shows above the list
// only when the list does not clip.
TEST(TesselList, TheClipOptionReachesTheViewport) {
  for (Clip clip : {Clip::hardEdge, Clip::none}) {
    SCOPED_TRACE(int(clip));
    // The slots are 40 high. Only item 0 is red and shifted 30 up, so it paints from -30 to 10 in
    // the list. With 50 of padding above, that is 20 to 60 on the page.
    TesselListConfig s = config(10, 0, 40.0);
    s.itemBuilder = [](BuildContext&, int i) -> ViewPtr {
      if (i > 0) return mk<SizedBox>(-1, 40);
      return Transform::translate({0, -30}, mk<ColoredBox>(colors::red, mk<SizedBox>(-1, 40)));
    };
    auto list = mk<TesselListView>(s);
    list->clip = clip;
    Tester t({100, 200});
    t.pumpView(mk<Padding>(EdgeInsets::only(0, 50, 0, 0), list));
    // A point at y 35 lies above the list but inside the shifted item, so it is red only without
    // clipping. The check at y 55 lies inside the list and holds for both clips, which shows that
    // the item was painted at all.
    const Color above = test::pixelAt(t.renderToImage(), {50, 35});
    EXPECT_EQ(test::colorsClose(above, colors::red), clip == Clip::none);
    EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 55}), colors::red));
  }
}

// A semantic child count makes the list a node of its own that tells it (a list to the platform);
// without one the list adds no node.
TEST(TesselList, TheSemanticChildCountReachesTheAccessibilityTree) {
  // Searches depth first and returns the first node with a scroll child count. It is a
  // std::function captured by reference because a lambda with a deduced type could not name itself
  // in its own body.
  std::function<const SemanticsNode*(const SemanticsNode*)> counted = [&](const SemanticsNode* n) -> const SemanticsNode* {
    if (!n) return nullptr;
    if (n->config.scrollChildCount) return n;
    for (auto& c : n->children)
      if (auto* f = counted(c.get())) return f;
    return nullptr;
  };
  for (std::optional<int> count : {std::optional<int>(), std::optional<int>(3)}) {
    auto list = mk<TesselListView>(config(3, 8));
    list->semanticChildCount = count;
    Tester t({100, 200});
    // Semantics are switched on before the list is pumped, so the tree read below covers its first
    // frame.
    t.binding().enableSemantics(true);
    t.pumpView(list);
    t.pump();
    const SemanticsNode* n = counted(t.binding().semantics()->root());
    // Fails both when a node is missing and when one appears without a count. The round without a
    // count ends at the continue below, before n is dereferenced.
    ASSERT_EQ(n != nullptr, count.has_value());
    if (!n) continue;
    EXPECT_EQ(n->config.scrollChildCount, 3);
    EXPECT_EQ(AccessibilityBridge::roleOf(n->config), QAccessible::List);
    // The node spans the whole viewport of 200, not the content, which is 3 * 30 + 2 * 8 = 106
    // high.
    EXPECT_NEAR(n->rect.height(), 200, 1e-9);
  }
}

TEST(TesselList, ItemPositionsAndCornersByTable) {
  struct Case {
    int i, n;
    ItemPosition position;
    double top, bottom;
  };
  // The radius of 26 goes to the outer corners of a group: a lone item has it at top and bottom,
  // the first at the top, the last at the bottom, and a middle item has none.
  const Case cases[] = {
      {0, 1, ItemPosition::startAndEnd, 26, 26},
      {0, 3, ItemPosition::start, 26, 0},
      {1, 3, ItemPosition::middle, 0, 0},
      {2, 3, ItemPosition::end, 0, 26},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(itemPositionOf(c.i, c.n), c.position) << c.i << "/" << c.n;
    auto r = listItemRadiusOf(c.position);
    // Each corner is checked on one axis, x on the left side and y on the right, so both axes are
    // covered at top and bottom.
    EXPECT_EQ(r.topLeft.x, c.top);
    EXPECT_EQ(r.topRight.y, c.top);
    EXPECT_EQ(r.bottomLeft.x, c.bottom);
    EXPECT_EQ(r.bottomRight.y, c.bottom);
  }
  EXPECT_TRUE(listItemRadiusOf(std::nullopt).isZero());
}

namespace {
// An item that remembers the id it was first built for.
class Tagged : public StatefulView {
 public:
  explicit Tagged(int id) : id(id) {}
  std::unique_ptr<StateBase> createState() const override;
  int id;
};
// initState runs once in the life of a state, so first keeps the id of the view that created it.
// If a state were reused for another item, first would differ from that item's id.
class TaggedState : public State<Tagged> {
 public:
  void initState() override { first = view().id; }
  ViewPtr build(BuildContext&) override { return mk<SizedBox>(-1, 30); }
  int first = -1;
};
// Defined down here because make_unique needs the complete TaggedState.
std::unique_ptr<StateBase> Tagged::createState() const { return std::make_unique<TaggedState>(); }

// Keys the items by id, not by index. Both lambdas copy ids, so the configuration stays valid
// after the argument is gone. The key lookup searches the ids in order: with {100, 0, 1} the key 0
// is at index 1, and an id that is not in the list gives nothing. Ids have to be unique, since the
// search stops at the first match.
TesselListConfig taggedList(std::vector<int> ids, double gap, std::optional<double> extent) {
  TesselListConfig s;
  s.itemCount = int(ids.size());
  s.separatorExtent = gap;
  s.itemExtent = extent;
  s.itemBuilder = [ids](BuildContext&, int i) -> ViewPtr { return keyed(valueKey(ids[size_t(i)]), mk<Tagged>(ids[size_t(i)])); };
  s.findItemIndex = [ids](const KeyPtr& k) -> std::optional<int> {
    auto* v = dynamic_cast<const ValueKey<int>*>(k.get());
    if (!v) return std::nullopt;
    auto at = std::find(ids.begin(), ids.end(), v->value);
    if (at == ids.end()) return std::nullopt;
    return int(at - ids.begin());
  };
  return s;
}
// The end is exclusive: range(2, 5) gives 2, 3, 4, and range(n, n) is empty.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}
}  // namespace

// A keyed item goes with its key when the list changes: items that left the head, one put in front
// and two that swapped places each keep the state they were built with, and every item lies at the
// place of its new index; for each kind of list (laid out by extents, with gaps, of fixed extent).
TEST(TesselList, KeyedItemsKeepTheirStateWhereverTheListMovesThem) {
  struct Kind {
    double gap;
    std::optional<double> extent;
  };
  struct Change {
    const char* name;
    std::vector<int> after;
    std::vector<int> watched;  // ids on screen before and after
  };
  std::vector<int> swapped = range(0, 20);
  std::swap(swapped[3], swapped[4]);
  // The id 100 lies outside 0 to 19, so it cannot meet an existing key, and it marks this change
  // for the extra check at the end of the loop.
  std::vector<int> prepended{100};
  for (int i : range(0, 20)) prepended.push_back(i);
  // The watched ids must be built both before and after the change. The furthest down is id 5
  // after the prepend: index 6 with gaps of 8 puts its top at 6 * 38 = 228, well inside the 400
  // high view.
  const std::vector<Change> changes{{"two left the head", range(2, 22), {2, 3, 4, 5, 6, 7}},
                                    {"one put in front", prepended, {0, 1, 2, 3, 4, 5}},
                                    {"two swapped", swapped, {0, 1, 2, 3, 4, 5, 6}}};
  for (const Kind& kind : {Kind{0, {}}, Kind{8, {}}, Kind{0, 30.0}}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.name) + " gap " + std::to_string(kind.gap) + (kind.extent ? " fixed" : ""));
      Tester t({300, 400});
      t.pumpView(mk<TesselListView>(taggedList(range(0, 20), kind.gap, kind.extent)));
      std::map<int, std::pair<Element*, std::weak_ptr<const bool>>> before;
      for (int id : c.watched) {
        Element* e = t.element(test::byKey(valueKey(id)));
        // The address alone does not prove that the element survived, since a new one could be
        // allocated in the same place. The weak token is kept beside it and must not have expired
        // after the change.
        before[id] = {e, e->lifeToken()};
      }
      // Pumped into the same Tester, so the new list updates the mounted one instead of starting a
      // fresh tree.
      t.pumpView(mk<TesselListView>(taggedList(c.after, kind.gap, kind.extent)));
      for (int id : c.watched) {
        Element* e = t.element(test::byKey(valueKey(id)));
        EXPECT_EQ(e, before[id].first) << id;
        EXPECT_FALSE(before[id].second.expired()) << id;
        auto* state = t.state<TaggedState>(test::byKey(valueKey(id)));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->first, id);
        // The expected place comes from the new order: after the swap id 3 is at index 4, so with
        // gaps of 8 its top is 4 * 38 = 152. The fixed extent is 30, equal to the items' own
        // height, so one formula serves all three kinds.
        const int index = int(std::find(c.after.begin(), c.after.end(), id) - c.after.begin());
        EXPECT_NEAR(t.globalRect(test::byKey(valueKey(id))).top, index * (30 + kind.gap), 1e-9) << id;
      }
      // The item put in front is built at the top.
      if (c.after.front() == 100) {
        EXPECT_NEAR(t.globalRect(test::byKey(valueKey(100))).top, 0, 1e-9);
      }
    }
  }
}
