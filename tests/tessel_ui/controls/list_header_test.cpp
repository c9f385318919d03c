// Section headings and captions: their room above and below, and how they are announced.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/scopes.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

// Lays out section headings, captions and whole sections in a test window and compares the
// measured text and box edges with the expected room. The first tests cover ListFooter alone and
// beside its neighbours, the later ones the section generators and ListHeader with its controls.
// Small probe views stand in for rows: one logs the position its section hands it, another keeps
// the label its state was born with. The logs are filled during the build, so they must be
// declared before the Tester and read after the pump.
TEST(ListFooter, RoomAboveAndOverhangBelowByLastAndTextScale) {
  struct Case {
    const char* name;
    bool last;
    double textScale, above, below;  // below: the box's bottom under the text's (negative: overhang)
  };
  // Small text shrinks the room at half the rate of the text and large text does not grow it:
  // scale 0.8 gives the factor 1 + (0.8 - 1) x 0.5 = 0.9, so 5.85 above and -16.803 below, while
  // scale 2 would give 1.5 and is held at 1.
  for (const Case& c : {Case{"middle", false, 1, 6.5, -18.67}, Case{"last", true, 1, 6.5, 0}, Case{"large text", false, 2, 6.5, -18.67},
                        Case{"small text", false, 0.8, 6.5 * 0.9, -18.67 * 0.9}}) {
    Tester t({390, 200});
    t.setTextScale(c.textScale);
    auto footer = tk::mk<ListFooter>("Applies on the next start.");
    footer->last = c.last;
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(390, -1, footer)));
    const tk::Rect box = t.globalRect(tk::test::byType<ListFooter>());
    const tk::Rect text = t.globalRect(tk::test::byText("Applies on the next start."));
    EXPECT_NEAR(text.top - box.top, c.above, 1e-6) << c.name;
    EXPECT_NEAR(box.bottom - text.bottom, c.below, 1e-6) << c.name;
    // The side inset follows the same capped factor: 16 at scales 1 and 2, 14.4 at 0.8.
    EXPECT_NEAR(text.left - box.left, 16 * std::min(1 + (c.textScale - 1) * 0.5, 1.0), 1e-6) << c.name;  // the text inset
  }
}

// Inside a page's list insets a section's caption starts where its title starts, at every
// width class of the insets and with small text.
TEST(ListFooter, LinesUpUnderTheSectionTitle) {
  struct Case {
    double width, textScale;
  };
  for (const Case& c : {Case{390, 1}, Case{401, 1}, Case{500, 1}, Case{500, 0.8}}) {
    Tester t({c.width, 400});
    t.setTextScale(c.textScale);
    tk::Views rows{tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>("row"))};
    auto section = generateSection(std::move(rows), QString("Ports"), false, QString("Applies later."), true);
    // The insets depend on the context, so they are looked up in a Builder below kitPage, where
    // the page's own width and text scale apply.
    auto page = tk::mk<tk::Builder>([section](tk::BuildContext& ctx) -> tk::ViewPtr {
      return tk::mk<tk::Padding>(listPageInsets(ctx), section);
    });
    t.pumpView(kitPage(page));
    const double title = t.globalRect(tk::test::byText("Ports")).left;
    const double caption = t.globalRect(tk::test::byText("Applies later.")).left;
    EXPECT_NEAR(caption, title, 1e-6) << c.width << " " << c.textScale;
    // Equal left edges alone would also pass if the page's inset were lost for both texts. The
    // caption's own inset is at most 16, so a larger value shows that the page's inset was added
    // to it.
    EXPECT_GT(title, 16) << "inside the page's inset";
  }
}

// A captioned section followed by a titled one: the caption hangs into the next title's room,
// so the two texts stand 35 - 18.67 apart, also with large text; an untitled next section's gap
// overlaps it the same way.
TEST(ListFooter, TheNextSectionStartsUnderTheCaptionNotBelowItsRoom) {
  for (double scale : {1.0, 2.0, 0.8}) {
    for (bool titled : {true, false}) {
      Tester t({390, 600});
      t.setTextScale(scale);
      tk::Views first{tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>("first row"))};
      tk::Views second{tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>("second row"))};
      // The first section is not marked as the last one, so its caption keeps the overhang that
      // this test measures. The column stretches its children, which gives both sections the full
      // width.
      auto column = tk::mk<tk::Column>(tk::Views{
          generateSection(std::move(first), QString("Ports"), true, QString("Applies later.")),
          generateSection(std::move(second), titled ? std::optional<QString>(QString("Proxies")) : std::nullopt)});
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      t.pumpView(kitPage(column));
      // With the factor s the expected distance is 16.33 at scales 1 and 2, and 16.33 x 0.9 =
      // 14.697 at 0.8.
      const double s = std::min(1 + (scale - 1) * 0.5, 1.0);
      const double captionBottom = t.globalRect(tk::test::byText("Applies later.")).bottom;
      // Without a title the row's own text marks the end of the gap, because it starts at the very
      // top of its 40 high box.
      const double next = titled ? t.globalRect(tk::test::byText("Proxies")).top : t.globalRect(tk::test::byText("second row")).top;
      EXPECT_NEAR(next - captionBottom, (35 - 18.67) * s, 1e-6) << scale << (titled ? " titled" : " untitled");
    }
  }
}

TEST(ListHeader, IsAnnouncedAsAHeadingAndDropsItsTopRoomAtTheTop) {
  // Indexed by atTop: top[0] holds the room above an ordinary heading, top[1] the room above one
  // at the top of the page. Both are compared after the loop, when each has been measured in its
  // own Tester.
  double top[2] = {0, 0};
  for (bool atTop : {false, true}) {
    Tester t({390, 200});
    t.binding().enableSemantics(true);
    auto h = tk::mk<ListHeader>("Ports");
    h->atTop = atTop;
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(390, -1, h)));
    t.pump();
    auto* node = t.binding().semantics()->findByLabel("Ports");
    ASSERT_NE(node, nullptr);
    top[atTop] = t.globalRect(tk::test::byText("Ports")).top - t.globalRect(tk::test::byType<ListHeader>()).top;
  }
  EXPECT_NEAR(top[1], 0, 1e-6);
  EXPECT_GT(top[0], top[1]);
}

namespace {
// Records the position its provider hands it.
class PositionProbe : public tk::StatelessView {
 public:
  explicit PositionProbe(QString label, std::vector<std::optional<ItemPosition>>* seen) : label(std::move(label)), seen(seen) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    // Logged on every build, so the tests that compare the whole log also rely on each item being
    // built once and in list order. The vector is borrowed and must outlive the tree.
    seen->push_back(ItemPositionProvider::of(ctx));
    return tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>(label));
  }
  QString label;
  std::vector<std::optional<ItemPosition>>* seen;
};
tk::Views probes(int n, std::vector<std::optional<ItemPosition>>* seen) {
  tk::Views v;
  for (int i = 0; i < n; ++i) v.push_back(tk::mk<PositionProbe>("item " + QString::number(i), seen));
  return v;
}
}  // namespace

TEST(ListSections, GroupsTellEachItemItsPlace) {
  using P = ItemPosition;
  struct Case {
    int n;
    std::vector<std::optional<P>> want;
  } cases[] = {{1, {P::startAndEnd}}, {3, {P::start, P::middle, P::end}}, {2, {P::start, P::end}}};
  // A lone item is both ends at once and gets startAndEnd; with two items there is no middle.
  // Comparing the whole vector checks the order and the number of builds along with the values.
  for (const Case& k : cases) {
    std::vector<std::optional<P>> seen;
    Tester t({390, 300});
    t.pumpView(kitPage(generateGroup(probes(k.n, &seen))));
    EXPECT_EQ(seen, k.want) << k.n;
  }
}

TEST(ListSections, ASectionShowsItsHeadingGapAndCaptionOnlyWithItems) {
  struct Case {
    const char* name;
    int items;
    std::optional<QString> title, footer;
    bool atTop;
    // What must be in the tree. A title brings a header and no gap; without a title a gap takes
    // the header's place, unless the section is at the top. With no items all three are absent,
    // even though a title and a caption were given.
    bool header, gap, caption;
  } cases[] = {
      {"titled", 2, QString("Ports"), QString("Applies later."), false, true, false, true},
      {"untitled", 2, std::nullopt, std::nullopt, false, false, true, false},
      {"untitled at the top", 2, std::nullopt, std::nullopt, true, false, false, false},
      {"empty", 0, QString("Ports"), QString("Applies later."), false, false, false, false},
  };
  for (const Case& k : cases) {
    std::vector<std::optional<ItemPosition>> seen;
    Tester t({390, 400});
    // The generator takes atTop before the caption, unlike the order of the fields in Case.
    t.pumpView(kitPage(generateSection(probes(k.items, &seen), k.title, k.atTop, k.footer)));
    EXPECT_EQ(t.exists(tk::test::byType<ListHeader>()), k.header) << k.name;
    EXPECT_EQ(t.exists(tk::test::byType<ListSectionGap>()), k.gap) << k.name;
    EXPECT_EQ(t.exists(tk::test::byType<ListFooter>()), k.caption) << k.name;
  }
}

TEST(ListSections, ASliverSectionBuildsItsItemsLazilyAndNothingWithoutThem) {
  // Zero items must leave nothing behind, and 500 rows of 40 make 20000 px, far more than the 400
  // px window can show.
  for (int count : {0, 500}) {
    std::vector<std::optional<ItemPosition>> seen;
    Tester t({390, 400});
    auto section = generateSliverSection(
        [&seen](tk::BuildContext&, int i) -> tk::ViewPtr { return tk::mk<PositionProbe>("item " + QString::number(i), &seen); },
        count, QString("Rules"), false, QString("The end."), true);
    t.pumpView(kitPage(tk::mk<tk::CustomScrollView>(tk::Views{section})));
    EXPECT_EQ(t.exists(tk::test::byText("Rules")), count > 0);
    if (count == 0) {
      auto* vp = dynamic_cast<tk::RenderViewport*>(t.renderBox(tk::test::byType<tk::Viewport>()));
      // A missing title could still leave blank room behind. An extent of 0 shows that the section
      // adds nothing to the scroll length, although a title and a caption were passed.
      EXPECT_DOUBLE_EQ(vp->slivers().front()->geometry.scrollExtent, 0);
      continue;
    }
    // This has to stop the test when it fails, since front() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    // The window holds ten rows of 40; the bound of 40 leaves space for those cached beyond its
    // edge and still fails if all 500 are built.
    EXPECT_LT(seen.size(), 40u) << "only the shown and cached items are built";
    EXPECT_EQ(seen.front(), ItemPosition::start);
  }
}

namespace {
// Shows the label it was first built with: its state belongs to the item it was born for.
class BornAs : public tk::StatefulView {
 public:
  explicit BornAs(QString label) : label(std::move(label)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString label;
};
class BornAsState : public tk::State<BornAs> {
 public:
  // Runs once in the life of a state, so the label is not refreshed when the same state is given
  // another view. A state handed to the wrong item therefore shows up as the wrong text.
  void initState() override { born_ = view().label; }
  tk::ViewPtr build(tk::BuildContext&) override { return tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>(born_)); }
  QString born_;
};
// Defined down here because make_unique needs the complete BornAsState, which in turn is declared
// in terms of BornAs.
std::unique_ptr<tk::StateBase> BornAs::createState() const { return std::make_unique<BornAsState>(); }
}  // namespace

TEST(ListSections, KeyedSliverItemsNeverTakeOverAnotherItemsState) {
  Tester t({390, 400});
  // Both calls pump into the same Tester, so the second list updates the first tree instead of
  // starting a new one; only then is there old state to carry over.
  auto show = [&](QStringList labels) {
    tk::Views rows;
    for (const QString& l : labels) {
      auto row = tk::mk<BornAs>(l);
      row->key = tk::valueKey(l);
      rows.push_back(row);
    }
    // Tells the sliver where an item with a given key now sits. For the second list alpha gives 1,
    // gamma gives 0 and beta gives nullopt, as it is gone. The labels and rows are captured by
    // value because the callbacks stay in the tree after show() returns.
    auto find = [labels](const tk::KeyPtr& key) -> std::optional<int> {
      for (int i = 0; i < labels.size(); ++i)
        if (tk::keysEqual(key, tk::valueKey(labels[i]))) return i;
      return std::nullopt;
    };
    auto section = generateSliverSection([rows](tk::BuildContext&, int i) { return rows[size_t(i)]; }, int(rows.size()),
                                         QString("Scripts"), false, std::nullopt, false, find);
    t.pumpView(kitPage(tk::mk<tk::CustomScrollView>(tk::Views{section})));
  };
  show({"alpha", "beta", "gamma"});
  show({"gamma", "alpha"});
  const tk::Rect gamma = t.globalRect(tk::test::byText("gamma"));
  const tk::Rect alpha = t.globalRect(tk::test::byText("alpha"));
  // If states were passed on by position, the first row would still read "alpha" and the second
  // "beta". Finding gamma above alpha, and no beta, shows that each state went with its key.
  EXPECT_LT(gamma.top, alpha.top) << "each row moved with its item";
  EXPECT_FALSE(t.exists(tk::test::byText("beta")));
}

TEST(ListHeader, WithControlsItCentresTheTitleOnTheButtonHeight) {
  Tester t({390, 200});
  auto h = tk::mk<ListHeader>("Ports");
  h->trailing = tk::mk<tk::SizedBox>(36, 36);
  t.pumpView(kitPage(tk::mk<tk::SizedBox>(390, -1, h)));
  const tk::Rect box = t.globalRect(tk::test::byType<ListHeader>());
  const tk::Rect title = t.globalRect(tk::test::byText("Ports"));
  const double line = title.height();
  // Half the height that the 36 px control has over the title line. For a 20 px line the shift is
  // 8: the room above becomes 27, the room below stays 6 and the header is 27 + 36 + 6 = 69 high.
  // The title's centre is then at 27 + 18 = 45, so its top stays at 35. The shift is negative for
  // a line taller than 36, and just then does the room below exceed 6.
  const double shift = (36 - line) / 2;
  // The 35 above and 6 below give way to the centring, never below 6 underneath.
  EXPECT_NEAR(box.height(), (35 - shift) + 36 + std::max(6 - shift, 6.0), 1e-6);
  EXPECT_NEAR(title.center().dy - box.top, (35 - shift) + 18, 1e-6);
}

TEST(AppShapeVertical, TopAndBottomCornersTakeTheirOwnRadii) {
  // Different values for top and bottom make swapped arguments visible.
  const tk::BorderRadius r = AppRadius::vertical(0, 24);
  EXPECT_EQ(r.topLeft, tk::Radius::circular(0));
  EXPECT_EQ(r.topRight, tk::Radius::circular(0));
  EXPECT_EQ(r.bottomLeft, tk::Radius::circular(24));
  EXPECT_EQ(r.bottomRight, tk::Radius::circular(24));
  EXPECT_TRUE(AppShape::vertical(0, 24)->equals(*AppShape::of(r)));
}

// The actions are section-size tonal buttons 4 apart: one stands alone with an elastic press, two
// share one pill, a third stands alone after the pill; a loading one spins and cannot be pressed.
// Drawn in both themes with glass off and on.
TEST(ListHeader, ActionsAreSectionTonalButtonsTheFirstTwoOnOnePill) {
  struct Case {
    int count;
    // The pill counts as one group however many buttons it holds, so three actions give one group
    // and one button standing alone.
    int groups, alone;
  } cases[] = {{1, 0, 1}, {2, 1, 0}, {3, 1, 1}};
  for (const Case& c : cases)
    for (Brightness b : {Brightness::light, Brightness::dark})
      for (bool glass : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.count << " actions, dark " << (b == Brightness::dark) << ", glass " << glass);
        Tester t({390, 120});
        std::vector<int> pressed;
        std::vector<IconButtonData> actions;
        for (int i = 0; i < c.count; ++i) {
          IconButtonData d;
          d.glyph = pathGlyph({"M5 12 H19", "M12 5 V19"});
          d.tooltip = QString("Action %1").arg(i);
          // The index is copied, since the loop variable is gone by the time of the tap; the log
          // is shared by reference.
          d.onPressed = [&pressed, i] { pressed.push_back(i); };
          actions.push_back(d);
        }
        auto h = tk::mk<ListHeader>("Ports");
        h->actions = actions;
        auto themed = tk::mk<TonalButtonTheme>(TonalButtonSize::section, tk::mk<tk::SizedBox>(390, -1, h));
        themed->glass = glass;
        t.pumpView(tk::mk<LiquidGlassScope>(glass, LiquidGlassQuality::standard,
                                            tk::mk<LiquidGlassHost>(glass, kitPage(themed, b))));
        t.pumpAndSettle();
        EXPECT_EQ(t.elements(tk::test::byType<TonalButtonGroup>()).size(), size_t(c.groups));
        // The pill has one press effect for both its buttons: one, two and three actions give 1, 1
        // and 2 of them.
        EXPECT_EQ(t.elements(tk::test::byType<ElasticPress>()).size(), size_t(c.alone + c.groups)) << "the pill presses as one";
        std::vector<tk::Rect> buttons;
        // A search by type would match several buttons, so each rectangle is looked up by the
        // identity of its element.
        for (tk::Element* e : t.elements(tk::test::byType<IconButton>()))
          buttons.push_back(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })));
        // Stops here on a wrong count, because front() and the indexed taps below need the buttons
        // to exist.
        ASSERT_EQ(buttons.size(), size_t(c.count));
        for (const tk::Rect& r : buttons) {
          EXPECT_NEAR(r.height(), 36, 0.5);
          EXPECT_LE(r.right, 390 - 16 + 0.5) << "inside the text inset";
        }
        // The title and the buttons share the header's row, the buttons at its end.
        EXPECT_LT(t.globalRect(tk::test::byText("Ports")).right, buttons.front().left);
        saveToGallery(t.renderToImage(), QString("list_header_actions_%1_%2%3")
                                             .arg(c.count)
                                             .arg(b == Brightness::dark ? "dark" : "light")
                                             .arg(glass ? "_glass" : ""));
        // Taps go to the centres measured before, in the order in which the buttons were found.
        // The log must then read 0, 1, 2 for three actions, which shows that both halves of the
        // pill keep their own action.
        for (int i = 0; i < c.count; ++i) t.tapAt(buttons[size_t(i)].center());
        t.pumpAndSettle();
        std::vector<int> all;
        for (int i = 0; i < c.count; ++i) all.push_back(i);
        EXPECT_EQ(pressed, all);
      }
  // Loading: a spinner in place of the glyph, and no press.
  Tester t({390, 120});
  int pressed = 0;
  IconButtonData d;
  d.glyph = pathGlyph({"M5 12 H19"});
  d.isLoading = true;
  // A handler is set on purpose: the press has to be stopped by isLoading, not by the lack of
  // something to call.
  d.onPressed = [&pressed] { ++pressed; };
  auto h = tk::mk<ListHeader>("Ports");
  h->actions = {d};
  t.pumpView(kitPage(tk::mk<tk::SizedBox>(390, -1, h)));
  // Pumps a fixed time instead of settling, since a running spinner keeps asking for new frames.
  t.pump(tk::ms(100));
  EXPECT_TRUE(t.exists(tk::test::byType<ActivityIndicator>()));
  EXPECT_FALSE(t.exists(tk::test::byType<GlyphIcon>()));
  t.tap(tk::test::byType<IconButton>());
  t.pump(tk::ms(100));
  EXPECT_EQ(pressed, 0);
}
