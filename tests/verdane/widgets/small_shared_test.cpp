// The small shared views: remote-control wrappers, the keyboard-clear page frame, the ticking
// last-update text and the text card.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/small_shared.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::Tester;

namespace {

// Pumps small views through a Tester frame by frame and then checks the view tree, the semantics
// or the painted pixels. Probe views report what their build saw through raw pointers into the
// test's own locals, so those locals must outlive the views. Where time matters the test supplies
// the clock, and pumped time and clock time are moved on separately.
const ks::AppLocalizations& en() { return ks::appLocalizationsFor(ks::l10n::Language::en); }

// Reports the keyboard inset it sees.
class InsetProbe : public tk::StatelessView {
 public:
  explicit InsetProbe(double* seen) : seen(seen) {}
  // Pinning the box to the bottom edge turns the height the parent left over into a position the
  // test can measure.
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *seen = tk::MediaQuery::of(ctx).viewInsets.bottom;
    return tk::mk<tk::Align>(tk::Alignment::bottomCenter(), tk::mk<tk::SizedBox>(100, 20, tk::mk<tk::Text>("foot")));
  }
  double* seen;
};

}  // namespace

TEST(SmallShared, TvActivateButtonWithoutCallbackIsTheVeryChild) {
  auto child = tk::mk<tk::Text>("Pay");
  // Both sides are pointers, so this asks for the same object and not for an equal looking one.
  EXPECT_EQ(tvActivateButton(child), child);
  auto wrapped = tvActivateButton(child, [] {});
  EXPECT_NE(wrapped, child);
  EXPECT_TRUE(std::dynamic_pointer_cast<const TvActivateWrapper>(wrapped));
}

TEST(SmallShared, InkTargetIsALabelledButtonThatTaps) {
  int taps = 0;
  Tester t({200, 100});
  // Switched on before the first pump, so that the pumped view has a semantics tree for the label
  // lookup below.
  t.binding().enableSemantics(true);
  t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(),
                                             tvInkTarget(12, tk::mk<tk::Padding>(tk::EdgeInsets::all(10), tk::mk<tk::Text>("Help")),
                                                         [&] { ++taps; }, {}, "Help"))));
  t.tap(byText("Help"));
  t.pumpAndSettle();
  EXPECT_EQ(taps, 1);
  auto* node = t.binding().semantics()->findByLabel("Help");
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->config.isButton);
}

TEST(SmallShared, PageFrameKeepsContentAboveTheKeyboardAndHidesTheInsetBelow) {
  // No inset is negative, so reading 0 later proves that the probe was built and wrote it.
  double seen = -1;
  Tester t({300, 400});
  tk::MediaQueryData data;
  data.size = {300, 400};
  data.viewInsets = tk::EdgeInsets::only(0, 0, 0, 150);
  t.pumpView(wt::appAround(tk::mk<tk::MediaQuery>(data, tk::mk<PageFrame>(tk::mk<InsetProbe>(&seen)))));
  t.pump();
  EXPECT_DOUBLE_EQ(seen, 0);
  // 400 less the keyboard's 150 leaves 250, where the bottom-aligned text must end, give or take a
  // pixel.
  EXPECT_NEAR(t.globalRect(byText("foot")).bottom, 400 - 150, 1);
}

TEST(LastUpdateTime, DescriptionsByAge) {
  const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
  // The ages sit close to their limits: 59 seconds is still "just now" while 60 is one minute, 65
  // days round down to 2 months and 800 days to 2 years. The first day of 1970 stands for no known
  // time.
  struct Case {
    QDateTime time;
    bool compact;
    QString want;
  } cases[] = {
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), false, en().unknown()},
      {now.addSecs(-59), false, en().justNow()},
      {now.addSecs(-60), false, en().minutesAgo(1)},
      {now.addSecs(-3 * 3600), true, en().hoursAgoShort(3)},
      {now.addDays(-2), false, en().daysAgo(2)},
      {now.addDays(-65), false, en().monthsAgo(2)},
      {now.addDays(-800), true, en().yearsAgoShort(2)},
  };
  for (const Case& c : cases) EXPECT_EQ(lastUpdateTimeDesc(c.time, now, en(), c.compact), c.want) << c.want.toStdString();
}

TEST(LastUpdateTime, TextMovesOnWithinAMinuteOfForegroundTime) {
  QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
  Tester t({300, 100});
  auto text = tk::mk<LastUpdateTimeText>(now.addSecs(-59));
  // Captures now by reference, so a later assignment to it is what the view reads next. It is set
  // before the view is pumped, so the first build already uses it.
  text->clock = [&] { return now; };
  t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), text)));
  t.pump();
  EXPECT_TRUE(t.exists(byText("Just now")));
  // Moves only the clock; the pump below moves the timers. The age becomes 59 + 60 = 119 seconds,
  // which still rounds down to one minute.
  now = now.addSecs(60);
  t.pump(tk::ms(60000));
  t.pump();
  EXPECT_TRUE(t.exists(byText(en().minutesAgo(1))));
  // Without a time: an empty text.
  Tester t2({300, 100});
  t2.pumpView(wt::appAround(tk::mk<LastUpdateTimeText>(std::nullopt)));
  EXPECT_TRUE(t2.exists(byText("")));
}

TEST(SettingTextCard, SelectedCardIsFilledWithPrimaryInBothThemes) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    int taps = 0;
    Tester t({320, 80});
    auto row = tk::mk<tk::Row>(tk::Views{tk::mk<SettingTextCard>("Built-in", true, [&] { ++taps; }), tk::mk<tk::SizedBox>(8, 0),
                                         tk::mk<SettingTextCard>("Downloaded", false, [&] { ++taps; })});
    t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::all(10), row)), b));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    wt::saveToGallery(img, QString("setting_text_card_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));
    auto theme = wt::pinnedTheme(b);
    tk::Rect selected = t.globalRect(byText("Built-in"));
    // Six pixels left of the text at half its height lies on the card's fill and clear of the
    // glyphs.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {selected.left - 6, selected.center().dy}), theme->colorScheme()->primary, 0.08));
    tk::Rect other = t.globalRect(byText("Downloaded"));
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {other.left - 6, other.center().dy}), theme->colorScheme()->primary, 0.08));
    t.tap(byText("Downloaded"));
    t.pumpAndSettle();
    // Both cards raise the same counter, so 1 means that the tap reached a single callback.
    EXPECT_EQ(taps, 1);
  }
}

namespace {

// Hands its state's late change out, and shows what its last build saw.
class SafeProbe : public tk::StatefulView {
 public:
  // The slot is a pointer to the test's own pointer, which lets the state set it on arrival and
  // clear it on leaving.
  SafeProbe(std::function<void()>** slot, int* built) : slot(slot), built(built) {}
  std::function<void()>** slot;
  int* built;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SafeProbeState : public SafeSetStateMixin<tk::State<SafeProbe>> {
 public:
  // Publishes the address of a member, which is valid only as long as this state lives.
  void initState() override { *view().slot = &request; }
  // Clears the published pointer before the base tears down, so the test can see that the state is
  // gone.
  void dispose() override {
    *view().slot = nullptr;
    SafeSetStateMixin<tk::State<SafeProbe>>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    *view().built = n;
    return tk::mk<tk::SizedBox>(10, 10);
  }
  int n = 0;
  // Calling this only asks for the change; n grows when the inner function is run.
  std::function<void()> request = [this] { safeSetState([this] { ++n; }, false); };
};

// Defined down here because make_unique needs the complete SafeProbeState.
std::unique_ptr<tk::StateBase> SafeProbe::createState() const { return std::make_unique<SafeProbeState>(); }

}  // namespace

// A late state change waits for the end of the frame and then applies while the view is still
// there; a view that left the screen during that frame is not touched.
TEST(SmallShared, SafeSetStateWaitsForTheFrameAndSkipsAViewThatLeft) {
  std::function<void()>* request = nullptr;
  int built = -1;
  Tester t({200, 100});
  t.pumpView(tk::mk<SafeProbe>(&request, &built));
  ASSERT_TRUE(request);
  EXPECT_EQ(built, 0);

  (*request)();
  EXPECT_EQ(built, 0);
  t.pump();
  // The first frame ends the wait and the second leaves room for the rebuild that reports the new
  // n.
  t.pump();
  EXPECT_EQ(built, 1);

  (*request)();
  t.pumpView(tk::mk<tk::SizedBox>(20, 20));  // the probe leaves in the frame that ends the wait
  // Null shows that dispose ran, so request must not be called from here on.
  EXPECT_EQ(request, nullptr);
  t.pump();
  t.pump();
  // Had the waiting change still been applied and built, this would read 2.
  EXPECT_EQ(built, 1);
}
