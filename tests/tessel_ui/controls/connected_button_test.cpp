// Connected buttons: corner radii by position and selection, the selection motion, reports, the
// raised segment, right-to-left order, pictures and semantics.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/controls/connected_button.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// The bar's callback appends to reports and leaves current alone, so the shown selection moves
// only when a test sets current and pumps again. It must outlive the tester, since the callback
// refers to it.
struct Owner {
  QString current = "rule";
  std::vector<QString> reports;
};

// Each entry pairs the value that is reported with the label that is shown. The padding of 10 and
// the width of 300 together fill the 320 px testers exactly.
tk::ViewPtr barOf(Owner& o, std::vector<std::pair<QString, QString>> entries = {{"rule", "Rule"}, {"global", "Global"}, {"direct", "Direct"}}) {
  auto bar = tk::mk<ConnectedButtonBar<QString>>(std::move(entries), o.current, [&o](const QString& v) { o.reports.push_back(v); });
  return tk::mk<tk::Padding>(tk::EdgeInsets::all(10), tk::mk<tk::SizedBox>(300, -1, bar));
}

// The group's row, below the group's semantics node.
RenderRaisedRow* rowOf(Tester& t) {
  tk::RenderObject* r = t.renderBox(tk::test::byType<ConnectedButtonGroup>());
  // Follows the first child at each level until the row is met. Where a node has no child r
  // becomes null, the loop ends and the cast below gives null, which the caller has to check.
  while (r && !dynamic_cast<RenderRaisedRow*>(r)) {
    tk::RenderObject* first = nullptr;
    r->visitChildren([&first](tk::RenderObject* c) { if (!first) first = c; });
    r = first;
  }
  return dynamic_cast<RenderRaisedRow*>(r);
}

// Reads the horizontal radius alone, which is enough while the corners are circular.
double radius(const tk::Radius& r) { return r.x; }

}  // namespace

TEST(ConnectedButton, RadiiByPositionSelectionAndDirection) {
  struct Case {
    const char* name;
    bool first, last, rtl;
    // Progress of the selection, from 0 at rest to 1 when selected.
    double t;
    double left, right;
  };
  const Case cases[] = {
      {"first at rest", true, false, false, 0, 22, 10},
      {"middle at rest", false, false, false, 0, 10, 10},
      {"middle halfway", false, false, false, 0.5, 16, 16},
      {"middle selected", false, false, false, 1, 22, 22},
      {"last at rest", false, true, false, 0, 10, 22},
      {"first right to left", true, false, true, 0, 10, 22},
      {"only entry", true, true, false, 0.3, 22, 22},
  };
  for (const auto& c : cases) {
    // An outer side keeps 22 at any progress, while an inner side grows from 10 to 22: halfway it
    // is 10 + 12 * 0.5 = 16. Right to left swaps the sides, so the first entry is round on its
    // right. The only entry stays at 22 on both sides at 0.3, where an inner side would have 13.6.
    tk::BorderRadius r = ConnectedButton::radiiAt(c.t, c.first, c.last, 22, 10, c.rtl);
    EXPECT_DOUBLE_EQ(radius(r.topLeft), c.left) << c.name;
    EXPECT_DOUBLE_EQ(radius(r.bottomLeft), c.left) << c.name;
    EXPECT_DOUBLE_EQ(radius(r.topRight), c.right) << c.name;
    EXPECT_DOUBLE_EQ(radius(r.bottomRight), c.right) << c.name;
  }
}

TEST(ConnectedButtonBar, ReportsOnlyOtherSegments) {
  struct Case {
    QString current, tapped;
    std::vector<QString> reports;
  };
  // Tapping the segment already shown reports nothing. The value "none" matches no entry, so no
  // segment is shown as chosen and the tap on Rule counts as a change.
  for (const Case& c : {Case{"rule", "Global", {"global"}}, Case{"rule", "Rule", {}}, Case{"none", "Rule", {"rule"}}}) {
    Owner o;
    o.current = c.current;
    Tester t({320, 80});
    t.pumpView(kitPage(barOf(o)));
    t.tap(tk::test::byText(c.tapped));
    t.pumpAndSettle();
    EXPECT_EQ(o.reports, c.reports) << c.current.toStdString() << " " << c.tapped.toStdString();
  }
}

TEST(ConnectedButtonBar, PicturesInBothDirectionsAndBrightnesses) {
  struct Case {
    const char* name;
    bool rtl;
    Brightness b;
  };
  for (const Case& c : {Case{"connected_bar_light", false, Brightness::light}, Case{"connected_bar_dark", false, Brightness::dark},
                        Case{"connected_bar_rtl", true, Brightness::light}}) {
    Owner o;
    Tester t({320, 64});
    t.pumpView(kitPage(barOf(o), c.b, c.rtl));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    const tk::Rect rule = t.globalRect(tk::test::byText("Rule"));
    const tk::Rect direct = t.globalRect(tk::test::byText("Direct"));
    EXPECT_EQ(rule.left < direct.left, !c.rtl) << c.name;
    const ColorScheme& s = *pinnedTheme(c.b)->colorScheme();
    // The selected segment is filled with primary, the others are not.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {rule.center().dx, rule.top - 6}), s.primary, 0.03)) << c.name;
    // Sampled 6 px above the label so that the pixel shows the fill and not a letter. The
    // tolerance is wider than in the check for a match, so a fill merely near primary fails as
    // well.
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {direct.center().dx, direct.top - 6}), s.primary, 0.1)) << c.name;
    EXPECT_GT(tk::test::fractionMatching(img, rule, s.onPrimary, 0.1), 0.05) << c.name;
    EXPECT_GT(tk::test::fractionMatching(img, direct, s.onSurfaceVariant, 0.1), 0.05) << c.name;
  }
}

TEST(ConnectedButtonBar, SelectionAnimatesShapeAndFillButNotTheLabel) {
  for (bool reduced : {false, true}) {
    Owner o;
    Tester t({320, 64});
    t.setDisableAnimations(reduced);
    t.pumpView(kitPage(barOf(o)));
    t.pumpAndSettle();
    // The owner's value changes first and the bar is pumped again with it; that update is what
    // starts the motion.
    o.current = "global";
    t.pumpView(kitPage(barOf(o)));
    t.pump(tk::ms(60));
    QImage img = t.renderToImage();
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    const tk::Rect global = t.globalRect(tk::test::byText("Global"));
    const Color fill = tk::test::pixelAt(img, {global.center().dx, global.top - 6});
    // After 60 ms the fill is still on its way to primary when motion is allowed, and already
    // there when it is reduced, so the comparison must equal the flag.
    EXPECT_EQ(tk::test::colorsClose(fill, s.primary, 0.03), reduced) << reduced;
    EXPECT_GT(tk::test::fractionMatching(img, global, s.onPrimary, 0.1), 0.05) << reduced;  // at once
    // 60 + 240 = 300 ms since the change, by which time both runs must show the full fill.
    t.pump(tk::ms(240));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {global.center().dx, global.top - 6}), s.primary, 0.03));
  }
}

TEST(ConnectedButtonGroup, TheLastPressedSegmentStaysRaisedUntilAnotherIsPressed) {
  Owner o;
  Tester t({320, 64});
  t.pumpView(kitPage(barOf(o)));
  auto* row = rowOf(t);
  ASSERT_NE(row, nullptr);
  // Being selected does not raise a segment: Rule is the current one here, yet nothing is raised
  // before the first press.
  EXPECT_EQ(row->raised(), nullptr);
  const tk::Rect global = t.globalRect(tk::test::byText("Global"));
  t.tapAt(global.center());
  t.pumpAndSettle();
  tk::RenderBox* raised = row->raised();
  ASSERT_NE(raised, nullptr);
  // Children keep the order of the entries, so index 1 is Global. The owner still holds "rule",
  // which shows that the raise follows the press and not the selection.
  EXPECT_EQ(raised, row->children()[1]);
  // A press in the gap, or exactly on a segment's right edge, changes nothing.
  const tk::RenderBox* first = row->children()[0];
  const double rightEdge = first->localToGlobal({0, 0}).dx + first->size.width;
  t.tapAt({rightEdge + 1.5, global.center().dy});
  // A segment includes its left edge but not its right one, so this point belongs to the gap just
  // as the one 1.5 px further on does.
  t.tapAt({rightEdge, global.center().dy});
  t.pumpAndSettle();
  EXPECT_EQ(row->raised(), raised);
  t.tapAt(t.globalRect(tk::test::byText("Direct")).center());
  t.pumpAndSettle();
  EXPECT_EQ(row->raised(), row->children()[2]);
}

// The segments are one choice: each is a button, the shown one selected (never checked), and
// they sit in a group node of their own.
TEST(ConnectedButtonBar, SegmentsAreSelectableButtonsInOneGroup) {
  Owner o;
  Tester t({320, 64});
  t.binding().enableSemantics(true);
  t.pumpView(kitPage(barOf(o)));
  t.pump();
  auto* owner = t.binding().semantics();
  for (const QString& label : {QString("Rule"), QString("Global")}) {
    auto* n = owner->findByLabel(label);
    ASSERT_NE(n, nullptr) << label.toStdString();
    EXPECT_TRUE(n->config.isButton);
    EXPECT_TRUE(n->config.inMutuallyExclusiveGroup);
    EXPECT_EQ(n->config.isSelected, label == "Rule");
    EXPECT_FALSE(n->config.isChecked.has_value());
    // The label is merged into the button's own node, leaving nothing below it to be read a second
    // time.
    EXPECT_TRUE(n->children.empty());
  }
  tk::SemanticsNode* group = owner->findByLabel("Rule")->parent;
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->config.explicitChildNodes);
  EXPECT_EQ(group->children.size(), 3u);
  // The semantic tap has to take the same path as a pointer tap and report the value once.
  EXPECT_TRUE(owner->performAction(owner->findByLabel("Global")->id, tk::SemanticsAction::tap));
  EXPECT_EQ(o.reports, std::vector<QString>{"global"});
}

TEST(ConnectedButtonBar, OneEntryIsAFullPill) {
  Owner o;
  Tester t({320, 64});
  t.pumpView(kitPage(barOf(o, {{"rule", "Rule"}})));
  t.pumpAndSettle();
  QImage img = t.renderToImage();
  saveToGallery(img, "connected_bar_single");
  // The samples lie 3 px in from two opposite corners. For a radius of 22 the arc's centre is 19
  // px further in each way, about 26.9 away, so the point is outside. With the inner radius of 10
  // it would be 9.9 away and covered, so the samples tell the two shapes apart.
  const tk::Rect bar = t.globalRect(tk::test::byType<ConnectedButtonBarCore>());
  const Color page = pageSurfaceColorOf(*pinnedTheme(Brightness::light)->colorScheme());
  // The corners are cut as a pill's (radius 22), at both ends.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {bar.left + 3, bar.top + 3}), page, 0.03));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {bar.right - 3, bar.bottom - 3}), page, 0.03));
}
