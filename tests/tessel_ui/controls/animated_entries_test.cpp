// Animated entries: where leaving entries stay, entering and leaving over time, turning back,
// item positions that skip leaving entries, and pointer-inert exits.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/animated_entries.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "platform/toolkit/widgets/align.h"

#include <gtest/gtest.h>
#include <map>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

// Items here are single letters that serve as their own keys, so a case reads as plain strings and
// no string may repeat a letter.
TEST(KeepLeaving, LeavingEntriesKeepTheirPlaces) {
  struct Case {
    QString previous, next, expected;
  };
  // B and C stay between A and D in the first case. From "AB" to "BC" the leaving A stays ahead of
  // B, the neighbour it stood before. From "AB" to "C" no old entry survives to hold a place, and
  // the leaving ones follow the new entry, giving "CAB". An empty old list simply yields the new
  // one.
  const Case cases[] = {{"ABCD", "AD", "ABCD"}, {"ABC", "A", "ABC"}, {"AB", "BC", "ABC"}, {"AB", "C", "CAB"}, {"", "AB", "AB"}};
  auto split = [](const QString& s) {
    std::vector<QChar> v(s.begin(), s.end());
    return v;
  };
  for (const auto& c : cases) {
    std::function<QChar(const QChar&)> key = [](const QChar& ch) { return ch; };
    // The new list goes in before the old one, the reverse of the field order in Case.
    std::vector<QChar> out = keepLeaving<QChar, QChar>(key, split(c.next), split(c.previous));
    EXPECT_EQ(QString(out.data(), qsizetype(out.size())), c.expected) << c.previous.toStdString() << " -> " << c.next.toStdString();
  }
}

namespace {

// Holds what the rows report while they are built and tapped. The row closures keep a pointer to
// this object, so a test declares its Harness before the Tester and thereby destroys it after.
struct Harness {
  // The last position each row read when it was built. Entries are overwritten but never cleared,
  // so a row that has left keeps its old value here.
  std::map<QString, ItemPosition> positions;
  std::map<QString, int> taps;
  tk::ViewPtr view(const QString& names) {
    tk::Views rows;
    for (QChar n : names) {
      // Each name is copied into its own closure because the builder runs during a later pump,
      // when the loop variable is gone.
      const QString name(n);
      auto b = tk::mk<tk::Builder>([this, name](tk::BuildContext& c) -> tk::ViewPtr {
        // A row with no position leaves the map as it was, so a value here proves that the row was
        // built with one at some time.
        if (auto p = ItemPositionProvider::of(c)) positions[name] = *p;
        auto g = tk::mk<tk::GestureDetector>(tk::mk<tk::SizedBox>(200, 40, tk::mk<tk::Text>(name)));
        g->onTap = [this, name] { ++taps[name]; };
        return g;
      });
      // The key ties a row to its predecessor in the next view. By it a missing name counts as
      // leaving, and a returning name as the same entry.
      b->key = tk::valueKey(name);
      rows.push_back(b);
    }
    auto e = tk::mk<AnimatedEntries>(rows);
    e->positions = true;
    return kitPage(tk::mk<tk::SizedBox>(200, 300, e));
  }
};

// Gives the current height of the transition around a row, not of the row itself, which is always
// laid out from a fixed 40. A name that is not in the tree gives -1, so a check for below 0 means
// gone, while a row squeezed flat would still give 0. A name that is found must have an
// EntryTransition above it.
double heightOf(Tester& t, const QString& name) {
  auto found = t.elements(tk::test::byText(name));
  if (found.empty()) return -1;
  auto* transition = t.elements(tk::test::ancestor(tk::test::byText(name), tk::test::byType<EntryTransition>())).front();
  return dynamic_cast<tk::RenderBox*>(transition->findRenderObject())->size.height;
}

}  // namespace

TEST(AnimatedEntries, FirstEntriesShowAtOnceLaterOnesAnimateInAndOut) {
  Harness h;
  Tester t({240, 320});
  t.pumpView(h.view("AB"));
  // Read without letting any time pass, so the full 40 shows that the first entries did not
  // animate in.
  EXPECT_DOUBLE_EQ(heightOf(t, "A"), 40);
  t.pumpView(h.view("ABC"));
  t.pump(tk::ms(16));
  // The reading falls part-way through the entrance. The bounds of 5 and 35 only ask for a height
  // clearly between the ends, without fixing the curve.
  t.pump(tk::ms(150));
  const double half = heightOf(t, "C");
  EXPECT_GT(half, 5);
  EXPECT_LT(half, 35);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(heightOf(t, "C"), 40);

  t.pumpView(h.view("AC"));  // B leaves, in its place
  t.pump(tk::ms(16));
  t.pump(tk::ms(100));
  EXPECT_GT(heightOf(t, "B"), 0);
  const double bTop = t.globalRect(tk::test::byText("B")).top;
  EXPECT_LT(bTop, t.globalRect(tk::test::byText("C")).top);
  t.tap(tk::test::byText("B"));  // a leaving entry takes no taps
  // Indexing the map adds a zero for a name that was never tapped, so this also holds when B has
  // no entry yet.
  EXPECT_EQ(h.taps["B"], 0);
  EXPECT_EQ(h.positions["A"], ItemPosition::start);  // B does not count
  EXPECT_EQ(h.positions["C"], ItemPosition::end);
  t.pumpAndSettle();
  EXPECT_LT(heightOf(t, "B"), 0);  // gone from the tree
}

// Removes B, lets it shrink for a while, then adds it back before its exit has ended.
TEST(AnimatedEntries, AnEntryAddedBackTurnsAround) {
  Harness h;
  Tester t({240, 320});
  t.pumpView(h.view("AB"));
  t.pumpView(h.view("A"));
  t.pump(tk::ms(16));
  t.pump(tk::ms(100));
  const double during = heightOf(t, "B");
  EXPECT_LT(during, 40);
  t.pumpView(h.view("AB"));
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  // Two short frames after the turn the height may be only slightly under where it stood. The
  // slack of 3 allows a little remaining movement, whereas an entrance restarted from zero would
  // fall far below it.
  EXPECT_GE(heightOf(t, "B"), during - 3);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(heightOf(t, "B"), 40);
  // The tap shows that the row takes input again after having been inert while it was leaving.
  t.tap(tk::test::byText("B"));
  EXPECT_EQ(h.taps["B"], 1);
}

TEST(AnimatedEntries, ReducedMotionLeavesAtOnce) {
  Harness h;
  Tester t({240, 320});
  // Set before the first view so that both views are built with animations disabled.
  t.setDisableAnimations(true);
  t.pumpView(h.view("AB"));
  t.pumpView(h.view("A"));
  t.pumpAndSettle();
  EXPECT_LT(heightOf(t, "B"), 0);
}

namespace {
// A section of the named rows, each 40 high, with the harness's row builder.
tk::ViewPtr sectionOf(Harness& h, const QString& names, std::optional<QString> title, std::optional<QString> footer) {
  tk::Views rows;
  for (QChar n : names) {
    const QString name(n);
    // The harness is held by reference and the name by value, since this runs during a pump after
    // sectionOf has returned.
    auto b = tk::mk<tk::Builder>([&h, name](tk::BuildContext& c) -> tk::ViewPtr {
      if (auto p = ItemPositionProvider::of(c)) h.positions[name] = *p;
      return tk::mk<tk::SizedBox>(200, 40, tk::mk<tk::Text>(name));
    });
    b->key = tk::valueKey(name);
    rows.push_back(b);
  }
  // The section is aligned to the top of a box taller than its rows, leaving room for the header,
  // gap and footer around them.
  return kitPage(tk::mk<tk::SizedBox>(220, 400, tk::mk<tk::Align>(tk::Alignment::topCenter(), generateAnimatedSection(rows, title, footer))));
}
}  // namespace

TEST(AnimatedSection, HeaderOrGapRowsWithPositionsAndFooter) {
  struct Case {
    std::optional<QString> title, footer;
    bool header, gap, footerShown;
  };
  // The gap row stands in exactly where there is no title, and the footer depends on its own text
  // alone, as the third case shows.
  const Case cases[] = {{"Rules", "Shown in order", true, false, true},
                        {std::nullopt, std::nullopt, false, true, false},
                        {std::nullopt, "Caption", false, true, true}};
  for (const auto& c : cases) {
    // A new harness for each case keeps positions recorded by an earlier case from satisfying the
    // checks of a later one.
    Harness h;
    Tester t({240, 420});
    t.pumpView(sectionOf(h, "ABC", c.title, c.footer));
    const std::string what = c.title.value_or("untitled").toStdString();
    EXPECT_EQ(t.elements(tk::test::byType<ListHeader>()).size(), c.header ? 1u : 0u) << what;
    EXPECT_EQ(t.elements(tk::test::byType<ListSectionGap>()).size(), c.gap ? 1u : 0u) << what;
    EXPECT_EQ(t.elements(tk::test::byType<ListFooter>()).size(), c.footerShown ? 1u : 0u) << what;
    if (c.title) {
      EXPECT_TRUE(t.exists(tk::test::byText(*c.title)));
    }
    if (c.footer) {
      // The test stops here if the footer is missing, because the next check needs its rectangle.
      // Rows are 40 high, so a caption more than 39 below the top of C clears that row with one
      // pixel of slack.
      ASSERT_TRUE(t.exists(tk::test::byText(*c.footer)));
      // The caption lies under the rows.
      EXPECT_GT(t.globalRect(tk::test::byText(*c.footer)).top, t.globalRect(tk::test::byText("C")).top + 39);
    }
    EXPECT_EQ(h.positions["A"], ItemPosition::start) << what;
    EXPECT_EQ(h.positions["B"], ItemPosition::middle) << what;
    EXPECT_EQ(h.positions["C"], ItemPosition::end) << what;
  }
}

TEST(AnimatedSection, WithoutEntriesTheHeaderGoesAndTheLastRowsStillPlayTheirExit) {
  Harness h;
  Tester t({240, 420});
  t.pumpView(sectionOf(h, "AB", QString("Rules"), QString("Caption")));
  // The title and footer are still passed in. Only the rows are gone, so what disappears below
  // does so because the section is empty.
  t.pumpView(sectionOf(h, "", QString("Rules"), QString("Caption")));
  t.pump(tk::ms(16));
  t.pump(tk::ms(100));
  // These are checked part-way through the exit: header, gap and footer are already out of the
  // tree while the rows are still shrinking.
  EXPECT_FALSE(t.exists(tk::test::byType<ListHeader>()));
  EXPECT_FALSE(t.exists(tk::test::byType<ListSectionGap>()));
  EXPECT_FALSE(t.exists(tk::test::byType<ListFooter>()));
  const double leaving = heightOf(t, "A");
  EXPECT_GT(leaving, 0);
  EXPECT_LT(leaving, 40);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("A")));
  EXPECT_FALSE(t.exists(tk::test::byText("B")));
}

namespace {
// Puts a side panel 80 wide before a body text in a row. The left edge of "Body" then measures how
// much width the panel takes up: 0 when hidden, 80 when fully shown, and between them while it
// moves.
struct Shown {
  int taps = 0;
  tk::ViewPtr view(bool visible) {
    auto g = tk::mk<tk::GestureDetector>(tk::mk<tk::SizedBox>(80, 200, tk::mk<tk::Text>("Side")));
    g->onTap = [this] { ++taps; };
    auto v = tk::mk<AnimatedVisibility>(visible, VisibilityMotion::sidebar, g);
    return kitPage(tk::mk<tk::Row>(tk::Views{v, tk::mk<tk::Text>("Body")}));
  }
};
}  // namespace

TEST(AnimatedVisibility, SlidesInAndOutAndIsInertWhileHidden) {
  Shown s;
  Tester t({300, 220});
  t.binding().enableSemantics(true);
  t.pumpView(s.view(false));
  EXPECT_FALSE(t.exists(tk::test::byText("Side")));
  EXPECT_NEAR(t.globalRect(tk::test::byText("Body")).left, 0, 1e-6);

  t.pumpView(s.view(true));
  t.pump(tk::ms(16));
  t.pump(tk::ms(100));
  const double bodyLeft = t.globalRect(tk::test::byText("Body")).left;
  EXPECT_GT(bodyLeft, 0);
  EXPECT_LT(bodyLeft, 80);
  t.pumpAndSettle();
  EXPECT_NEAR(t.globalRect(tk::test::byText("Body")).left, 80, 1e-6);
  t.tap(tk::test::byText("Side"));
  EXPECT_EQ(s.taps, 1);

  t.pumpView(s.view(false));
  t.pump(tk::ms(16));
  t.pump(tk::ms(60));
  ASSERT_TRUE(t.exists(tk::test::byText("Side")));  // still leaving
  // A fixed point near the left edge is used in place of a finder, as the panel is narrowing. The
  // count must stay at the 1 from the earlier tap.
  t.tapAt({5, 100});
  EXPECT_EQ(s.taps, 1);
  t.pump();
  // The text is still in the widget tree at this moment, yet screen readers must no longer find
  // it.
  EXPECT_EQ(t.binding().semantics()->findByLabel("Side"), nullptr);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("Side")));
  EXPECT_NEAR(t.globalRect(tk::test::byText("Body")).left, 0, 1e-6);
}

namespace {
// Counts the states made for it.
class Counted : public tk::StatefulView {
 public:
  explicit Counted(int* made) : made(made) {}
  // Borrowed from the test, which must keep the counter alive as long as the view.
  int* made;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class CountedState : public tk::State<Counted> {
 public:
  // Runs once for each new state and not on rebuilds, so the counter rises only when the child's
  // state was thrown away and made afresh.
  void initState() override { ++*view().made; }
  tk::ViewPtr build(tk::BuildContext&) override { return tk::mk<tk::SizedBox>(80, 200, tk::mk<tk::Text>("Side")); }
};
// Defined down here because CountedState must be complete before it can be created, and it in turn
// needs Counted.
std::unique_ptr<tk::StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }
}  // namespace

TEST(AnimatedVisibility, KeepsTheChildsStateWhileShownHidingAndTurnedBack) {
  Tester t({300, 220});
  int made = 0;
  // Each call makes a new Counted around the same counter. The count stays at 1 only if the new
  // view is matched to the state already there.
  auto view = [&](bool visible) {
    return kitPage(tk::mk<tk::Row>(tk::Views{
        tk::mk<AnimatedVisibility>(visible, VisibilityMotion::sidebar, tk::mk<Counted>(&made)), tk::mk<tk::Text>("Body")}));
  };
  t.pumpView(view(false));
  t.pumpView(view(true));
  t.pumpAndSettle();  // the clip lets go at rest
  EXPECT_EQ(made, 1);
  t.pumpView(view(false));  // the hide starts
  t.pump(tk::ms(16));
  t.pump(tk::ms(100));
  EXPECT_EQ(made, 1);
  t.pumpView(view(true));  // turned back before it ended
  t.pumpAndSettle();
  EXPECT_EQ(made, 1);
  EXPECT_NEAR(t.globalRect(tk::test::byText("Body")).left, 80, 1e-6);
}
