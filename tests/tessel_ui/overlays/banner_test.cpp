// In-app banners: the queue rules, the timers, the drag and fling, the geometry and the look of
// each level, on the headless tester's virtual clock.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/banner.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byText;
using tk::test::Tester;

using testing::galleryDir;
using testing::pinnedTheme;

// A page of a flat colour under a host.
tk::ViewPtr hostOver(bool stacked, Brightness b = Brightness::light, double topOffset = 0) {
  // The theme sits above the host so that page and banners resolve the same pinned colours. The
  // grey page is also the backdrop that the glass test compares its cards with.
  return tk::mk<Theme>(pinnedTheme(b), tk::mk<BannerHost>(stacked, topOffset, tk::mk<tk::ColoredBox>(Color(1, 0.5, 0.5, 0.5))));
}

// Searches the whole tree, so it also finds a host that is wrapped in localizations or glass
// widgets. The result is null when no host is mounted. Tests keep the pointer across pumps, which
// works because they mount the tree once per tester.
BannerHostState* hostOf(Tester& t) {
  for (tk::Element* e : t.elements(tk::test::byType<BannerHost>()))
    if (auto* se = dynamic_cast<tk::StatefulElement*>(e)) return dynamic_cast<BannerHostState*>(se->state());
  return nullptr;
}

// A dismissed banner stays in entries() until its leaving animation ends, with its visible flag
// already off. Filtering on the flag separates what counts as shown from what merely still
// occupies a slot. The order is that of the entries, newest first.
QStringList visibleTexts(const BannerHostState& h) {
  QStringList out;
  for (const BannerEntry& e : h.entries())
    if (e.visible) out << e.message.text;
  return out;
}
// Lists the waiting messages in order of arrival. That is not the order they will be shown in,
// since waiting errors are picked first.
QStringList queuedTexts(const BannerHostState& h) {
  QStringList out;
  for (const BannerMessage& m : h.queue()) out << m.text;
  return out;
}

struct Shown {
  const char* text;
  BannerLevel level;
};

// Each case makes all its show() calls before the first pump, so they arrive at the same moment.
// Without stacking the first message takes the single slot and the others go through the queue's
// merge and trim rules.
TEST(BannerQueue, MergesTrimsAndPicksErrorsFirst) {
  using L = BannerLevel;
  struct Case {
    const char* name;
    bool stacked;
    std::vector<Shown> shown;
    QStringList visible, queued;
  };
  // The queue holds eight. In the third case m0 is shown and nine wait, so the oldest, m1, is
  // dropped. In the fourth, e8 is the ninth to wait and i1 goes although e1 is older, because a
  // notice is given up before an error. With nine errors waiting there is no notice to give up, so
  // e1 goes.
  const Case cases[] = {
      {"a repeat while shown is merged; another level is not", true,
       {{"Saved", L::info}, {"Saved", L::info}, {"Saved", L::info}, {"Saved", L::error}},
       {"Saved", "Saved"}, {}},
      {"a repeat of a waiting text adds nothing", false,
       {{"a", L::info}, {"b", L::info}, {"b", L::info}, {"c", L::warning}},
       {"a"}, {"b", "c"}},
      {"ten at once keep the eight newest waiting", false,
       {{"m0", L::info}, {"m1", L::info}, {"m2", L::success}, {"m3", L::info}, {"m4", L::warning},
        {"m5", L::info}, {"m6", L::info}, {"m7", L::info}, {"m8", L::info}, {"m9", L::info}},
       {"m0"}, {"m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}},
      {"errors are kept over older notices", false,
       {{"s", L::info}, {"e1", L::error}, {"i1", L::info}, {"e2", L::error}, {"e3", L::error}, {"e4", L::error},
        {"e5", L::error}, {"e6", L::error}, {"e7", L::error}, {"e8", L::error}},
       {"s"}, {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"}},
      {"when all wait as errors the oldest goes", false,
       {{"s", L::info}, {"e1", L::error}, {"e2", L::error}, {"e3", L::error}, {"e4", L::error}, {"e5", L::error},
        {"e6", L::error}, {"e7", L::error}, {"e8", L::error}, {"e9", L::error}},
       {"s"}, {"e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"}},
      {"an empty text shows nothing", true, {{"", L::error}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t;
    t.pumpView(hostOver(c.stacked));
    BannerHostState* host = hostOf(t);
    ASSERT_TRUE(host);
    for (const Shown& s : c.shown) host->show(s.text, s.level);
    t.pump();
    EXPECT_EQ(visibleTexts(*host), c.visible);
    EXPECT_EQ(queuedTexts(*host), c.queued);
  }
}

TEST(BannerQueue, WaitingErrorsGoFirstInTheirOrder) {
  Tester t;
  t.pumpView(hostOver(false));
  BannerHostState* host = hostOf(t);
  host->show("first", BannerLevel::info);
  for (const char* s : {"i1", "e1", "i2", "e2", "i3"})
    host->show(s, s[0] == 'e' ? BannerLevel::error : BannerLevel::info);
  QStringList order;
  // The bound of six equals the number of messages, so a host that never empties ends the loop
  // instead of hanging the test. Settling after each dismissal is needed because the next message
  // can enter only when the leaving banner has freed the slot.
  for (int i = 0; i < 6 && !host->entries().empty(); ++i) {
    order << host->entries().front().message.text;
    host->dismiss(host->entries().front().id());
    t.pumpAndSettle();
  }
  // The queue is i1, e1, i2, e2, i3. Both errors overtake i1, and within errors and within notices
  // the order of arrival is kept.
  EXPECT_EQ(order, (QStringList{"first", "e1", "e2", "i1", "i2", "i3"}));
}

TEST(BannerTimers, HoldAndDisplayTimesByLevelAndTapAction) {
  struct Case {
    BannerLevel level;
    bool tap;
    int displayMs;
  };
  // A tap action raises the time to 6000 whatever the level gives by itself: info goes from 3000
  // to 6000 and warning from 5000 to 6000.
  const Case cases[] = {{BannerLevel::info, false, 3000},   {BannerLevel::success, false, 3000},
                        {BannerLevel::warning, false, 5000}, {BannerLevel::error, false, 6000},
                        {BannerLevel::info, true, 6000},    {BannerLevel::warning, true, 6000}};
  for (const Case& c : cases) {
    // What counts is whether the function is set, so an empty lambda is enough to make a banner
    // tappable. The message is built by hand to read its duration without a host, and its callback
    // is then handed to the real one.
    BannerMessage m{0, "x", c.level, c.tap ? std::function<void()>([] {}) : std::function<void()>()};
    EXPECT_EQ(m.duration(), tk::ms(c.displayMs)) << int(c.level) << c.tap;
    // Alone on screen, the banner hides after exactly its display time.
    Tester t;
    t.pumpView(hostOver(false));
    BannerHostState* host = hostOf(t);
    host->show("x", c.level, m.onTap);
    // One millisecond before the limit the banner must be up, and one later it must be gone, which
    // pins the time from both sides. No pump comes between show() and this one, so the time counts
    // from the call.
    t.pump(tk::ms(c.displayMs - 1));
    EXPECT_EQ(visibleTexts(*host), QStringList{"x"});
    t.pump(tk::ms(1));
    EXPECT_TRUE(visibleTexts(*host).isEmpty());
    // At the limit the banner is only marked as not visible. The entry and its text leave the tree
    // when the exit animation has finished.
    t.pumpAndSettle();
    EXPECT_TRUE(host->entries().empty());
    EXPECT_FALSE(t.exists(byText("x")));
  }
}

// The shown banner is an error with 6000 of display time. A waiting message cuts that down to the
// hold time, but a banner with a tap action keeps its full time so that the user can still reach
// the action.
TEST(BannerTimers, AWaitingMessageReplacesAHeldBannerUnlessItHasATapAction) {
  for (bool tap : {false, true}) {
    SCOPED_TRACE(tap);
    Tester t;
    t.pumpView(hostOver(false));
    BannerHostState* host = hostOf(t);
    host->show("shown", BannerLevel::error, tap ? std::function<void()>([] {}) : std::function<void()>());
    t.pump();
    host->show("next", BannerLevel::info);
    t.pump(BannerHostState::kHoldTime - tk::ms(1));
    EXPECT_EQ(visibleTexts(*host), QStringList{"shown"});
    t.pump(tk::ms(1));
    if (!tap) {
      EXPECT_TRUE(visibleTexts(*host).isEmpty());  // leaving
      // The slot is not handed over while the old banner is still animating out, so "next" must
      // not be visible yet.
      EXPECT_EQ(host->entries().size(), 1u);        // still occupies the single slot
      t.pumpAndSettle();
      EXPECT_EQ(visibleTexts(*host), QStringList{"next"});
    } else {
      // The hold time has already passed, so this pump brings the total to 5999, one short of the
      // full display time.
      t.pump(tk::ms(6000) - BannerHostState::kHoldTime - tk::ms(1));
      EXPECT_EQ(visibleTexts(*host), QStringList{"shown"});
      t.pump(tk::ms(1));
      t.pumpAndSettle();
      EXPECT_EQ(visibleTexts(*host), QStringList{"next"});
    }
  }
}

// Stacking allows three visible banners. The first is shown a second before the others, which
// tells apart a hold counted per banner from one that starts when a message begins to wait.
TEST(BannerTimers, StackedFourthWaitsForTheOldestHoldThenComesInOnTop) {
  Tester t;
  t.pumpView(hostOver(true));
  BannerHostState* host = hostOf(t);
  host->show("one", BannerLevel::error);
  t.pump(tk::ms(1000));
  host->show("two", BannerLevel::error);
  host->show("three", BannerLevel::error);
  host->show("four", BannerLevel::error);
  t.pump();
  EXPECT_EQ(visibleTexts(*host), (QStringList{"three", "two", "one"}));
  EXPECT_EQ(queuedTexts(*host), QStringList{"four"});
  // 1000 of the hold of "one" is already used up, so this stops one millisecond before its end.
  // "four" has by then waited for less than a full hold time.
  t.pump(BannerHostState::kHoldTime - tk::ms(1000) - tk::ms(1));
  EXPECT_EQ(queuedTexts(*host), QStringList{"four"});
  t.pump(tk::ms(1));
  // Here the new banner enters in the same step in which the oldest starts to leave, unlike the
  // single slot, which waits for the exit. The entry count is therefore checked only after
  // settling.
  EXPECT_EQ(visibleTexts(*host), (QStringList{"four", "three", "two"}));
  t.pumpAndSettle();
  EXPECT_EQ(host->entries().size(), 3u);
}

// The repeats come at 2500 and 5000, each before the 3000 of an info banner is over. The banner
// lasts until 8000 in all, because the time runs from the last repeat. A single entry shows that
// the repeats were merged and not added.
TEST(BannerTimers, AMergedRepeatRestartsTheDisplayTime) {
  Tester t;
  t.pumpView(hostOver(false));
  BannerHostState* host = hostOf(t);
  host->show("again", BannerLevel::info);
  t.pump(tk::ms(2500));
  host->show("again", BannerLevel::info);
  t.pump(tk::ms(2500));
  host->show("again", BannerLevel::info);
  t.pump(tk::ms(2999));
  EXPECT_EQ(visibleTexts(*host), QStringList{"again"});
  EXPECT_EQ(host->entries().size(), 1u);
  t.pump(tk::ms(1));
  EXPECT_TRUE(visibleTexts(*host).isEmpty());
}

// The card's rectangle on screen.
tk::Rect cardRect(Tester& t, const char* text) {
  // Finds the card as the physical shape around the text, so the text must be unique on screen. It
  // can't be used with glass on, where cards have no physical shape and the test looks for the
  // glass pane instead.
  return t.globalRect(tk::test::ancestor(byText(text), tk::test::byType<tk::PhysicalShape>()));
}

TEST(BannerDrag, HoldingStopsEveryTimerAndReleaseGivesFullTimeAgain) {
  Tester t;
  t.pumpView(hostOver(true));
  BannerHostState* host = hostOf(t);
  host->show("held", BannerLevel::info);
  host->show("other", BannerLevel::info);
  t.pumpAndSettle();
  tk::Offset at = t.center(byText("held"));
  auto g = t.startGesture(at, tk::PointerDeviceKind::touch);
  // Five moves of 8 add up to 40, enough for the gesture to be taken as a drag, which the check on
  // draggingId confirms before anything else relies on it.
  for (int i = 0; i < 5; ++i) {
    g.moveBy({0, 8});
    t.pump(tk::ms(16));
  }
  EXPECT_TRUE(host->draggingId().has_value());
  // Only two of the three stacked slots are taken, so "waiting" would normally appear at once. It
  // stays queued solely because a banner is being held.
  host->show("waiting", BannerLevel::info);
  host->show("more", BannerLevel::info);
  // Far longer than the 3000 an info banner is shown, so any timer still running would hide
  // something here.
  t.pump(tk::ms(10000));
  EXPECT_EQ(visibleTexts(*host), (QStringList{"other", "held"}));  // nothing hides, nothing new
  EXPECT_EQ(queuedTexts(*host), (QStringList{"waiting", "more"}));
  // A slow release springs back; every visible banner counts its full time again.
  for (int i = 0; i < 5; ++i) {
    // Brings the pointer back to its starting point over a full second. The release then has next
    // to no speed or offset and can't count as a fling.
    g.moveBy({0, -8});
    t.pump(tk::ms(200));
  }
  g.up();
  // Later pumps are measured from this moment, because the full display time starts again at the
  // release and not at the following frame.
  const tk::Duration released = t.now();
  EXPECT_FALSE(host->draggingId().has_value());
  t.pump(tk::ms(16));
  // With the drag over, "waiting" takes the free third slot on the next frame. "more" has to wait,
  // as the stack is full again.
  EXPECT_EQ(visibleTexts(*host), (QStringList{"waiting", "other", "held"}));
  EXPECT_EQ(queuedTexts(*host), QStringList{"more"});
  // Goes to 2990 after the release, just short of 3000, and the next pump goes to 3010. Counts are
  // compared rather than texts because "more" may have taken over a slot in between.
  t.pump(released + tk::ms(2990) - t.now());
  EXPECT_EQ(visibleTexts(*host).size(), 3);
  t.pump(tk::ms(20));
  EXPECT_LT(visibleTexts(*host).size(), 3);
}

TEST(BannerDrag, ResistsDownwardsSpringsBackOrFlingsAway) {
  // The downward resistance never reaches 40 pixels.
  for (double raw : {1.0, 10.0, 100.0, 1000.0, 1e6}) {
    EXPECT_LT(resistedBannerDrag(raw), 40) << raw;
    EXPECT_GT(resistedBannerDrag(raw), 0) << raw;
  }
  // Only downward movement is damped. Upward movement, which is negative, passes through unchanged
  // so that the card follows the finger on its way out.
  EXPECT_DOUBLE_EQ(resistedBannerDrag(-30), -30);
  struct Case {
    const char* name;
    double dy;
    double speed;  // 0: a slow drag
    bool dismissed;
  };
  // A resting card has its top at 8 and is 52 high, so half of top and height is 30. Slowly
  // dragging 20 up stays below that and springs back, while 60 goes past it and dismisses. The
  // fling covers just 30 and depends on its speed.
  const Case cases[] = {
      {"down 1000 is held under 40", 1000, 0, false},
      {"a short slow drag up springs back", -20, 0, false},
      {"a fling up dismisses", -30, 1500, true},
      {"a slow drag past half of top and height dismisses", -60, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t;
    t.pumpView(hostOver(false));
    BannerHostState* host = hostOf(t);
    host->show("drag me", BannerLevel::info);
    t.pumpAndSettle();
    const double restTop = cardRect(t, "drag me").top;
    tk::Offset at = t.center(byText("drag me"));
    if (c.speed > 0) {
      t.fling(byText("drag me"), {0, c.dy}, c.speed);
    } else {
      auto g = t.startGesture(at, tk::PointerDeviceKind::touch);
      const int steps = 20;
      for (int i = 0; i < steps; ++i) {
        // Twenty steps of 100 ms spread the drag over two seconds. For the drag of 60 up that is
        // 30 pixels per second, so distance decides and not speed.
        g.moveBy({0, c.dy / steps});
        t.pump(tk::ms(100));
      }
      // Measured before the release, while the finger is still 1000 down, since afterwards the
      // card springs back and the check would prove nothing.
      if (c.dy > 0) { EXPECT_LT(cardRect(t, "drag me").top - restTop, 40); }
      g.up();
    }
    t.pumpAndSettle();
    if (c.dismissed) {
      EXPECT_TRUE(host->entries().empty());
    } else {
      EXPECT_EQ(visibleTexts(*host), QStringList{"drag me"});
      EXPECT_NEAR(cardRect(t, "drag me").top, restTop, 0.5);
    }
  }
}

TEST(BannerLayout, WidthTopAndPlacement) {
  struct Case {
    double hostWidth, topInset, topOffset, width, top;
  };
  // The width is the host's less 16, at most 556 and never negative: 400 gives 384, 800 gives 556
  // and 10 gives 0. The top is never less than 8: an inset of 20 and an offset of 10 give 30, but
  // an offset of 4 alone is raised to 8.
  const Case cases[] = {{10, 0, 0, 0, 8}, {400, 0, 0, 384, 8}, {800, 20, 10, 556, 30}, {1280, 0, 4, 556, 8}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(bannerWidthFor(c.hostWidth), c.width) << c.hostWidth;
    EXPECT_DOUBLE_EQ(bannerTopFor(c.topInset, c.topOffset), c.top) << c.topInset;
  }
  for (bool stacked : {false, true}) {
    SCOPED_TRACE(stacked);
    Tester t({1280, 720});
    t.pumpView(hostOver(stacked, Brightness::light, 40));
    hostOf(t)->show("centred", BannerLevel::info);
    t.pumpAndSettle();
    tk::Rect r = cardRect(t, "centred");
    // The card is centred: 1280 less 556 leaves 724, so 362 on each side.
    EXPECT_NEAR(r.left, (1280 - 556) / 2.0, 0.5);
    EXPECT_NEAR(r.width(), 556, 0.5);
    EXPECT_NEAR(r.top, 40, 0.5);  // offset below the (empty) top inset
    EXPECT_NEAR(r.height(), 52, 0.5);
  }
  // A short text starts 18 in from the card's start edge, on the right in a right-to-left language.
  for (bool rtl : {false, true}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(rtl ? "right to left" : "left to right");
      Tester t({800, 400});
      tk::ViewPtr host = hostOver(false, b);
      // The Arabic locale is what turns the text direction of everything below it, so the banner
      // itself is built the same way in both runs.
      if (rtl) host = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, host);
      t.pumpView(host);
      hostOf(t)->show("Saved", BannerLevel::info);
      t.pumpAndSettle();
      t.renderToImage().save(galleryDir() + "/banner-start-" + (rtl ? "rtl-" : "ltr-") + (b == Brightness::dark ? "dark" : "light") + ".png");
      const tk::Rect card = cardRect(t, "Saved"), text = t.globalRect(byText("Saved"));
      // Makes sure the text's box hugs its glyphs. If it stretched across the card, the distance
      // to its edge would say nothing about the side the text starts on.
      EXPECT_LT(text.width(), card.width() / 4);
      if (rtl) EXPECT_NEAR(card.right - text.right, 18, 0.5);
      else EXPECT_NEAR(text.left - card.left, 18, 0.5);
    }
  }
}

TEST(BannerLook, EachLevelInLightAndDarkWithStackedBannersDroppingIn) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    Tester t({640, 360});
    t.pumpView(hostOver(true, b));
    BannerHostState* host = hostOf(t);
    host->show("Connection refused by the profile host", BannerLevel::error);
    host->show("Profile updated", BannerLevel::success);
    host->show("Subscription expires soon", BannerLevel::warning);
    // The picture taken here is only saved for viewing. The colour and position checks wait until
    // the banners have settled.
    t.pump(tk::ms(60));  // mid-drop
    const QString name = b == Brightness::dark ? "dark" : "light";
    t.renderToImage().save(galleryDir() + "/banner-dropping-" + name + ".png");
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    img.save(galleryDir() + "/banner-stacked-" + name + ".png");
    const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
    struct Row {
      const char* text;
      BannerLevel level;
    };
    for (Row r : {Row{"Connection refused by the profile host", BannerLevel::error},
                  Row{"Profile updated", BannerLevel::success}, Row{"Subscription expires soon", BannerLevel::warning}}) {
      SCOPED_TRACE(r.text);
      tk::Rect card = cardRect(t, r.text);
      // The card's right part is its tint, the text is in the level's content colour.
      tk::Rect plain = tk::Rect::fromLTWH(card.right - 80, card.top + 20, 40, 12);
      EXPECT_GT(tk::test::fractionMatching(img, plain, *bannerFillOf(r.level, scheme), 0.02), 0.95);
      // A share of 3 percent is enough, because thin strokes cover little of the text's box and
      // their smoothed edges blend into the fill.
      EXPECT_GT(tk::test::fractionMatching(img, t.globalRect(byText(r.text)), bannerContentOf(r.level, scheme), 0.12), 0.03);
    }
    // Newest on top, 8 apart.
    tk::Rect top = cardRect(t, "Subscription expires soon"), next = cardRect(t, "Profile updated");
    EXPECT_LT(top.top, next.top);
    EXPECT_NEAR(next.top - top.bottom, 8, 0.5);
    // The info card keeps the surface colour of its level.
    host->show("Copied", BannerLevel::info);
    // The back entry is the oldest, as new banners go to the front. Dismissing it frees one of the
    // three slots for "Copied".
    host->dismiss(host->entries().back().id());
    t.pumpAndSettle();
    QImage info = t.renderToImage();
    info.save(galleryDir() + "/banner-info-" + name + ".png");
    tk::Rect card = cardRect(t, "Copied");
    // The expected surface level differs by brightness: block in dark and card in light.
    const Color surface = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    EXPECT_GT(tk::test::fractionMatching(info, tk::Rect::fromLTWH(card.right - 80, card.top + 20, 40, 12), surface, 0.02), 0.95);
  }
}

// With glass on each banner is a glass card of its level's tint over what lies behind it, in both
// qualities; a stacked banner fades through a glass fade so its glass keeps its backdrop.
TEST(BannerLook, WithGlassTheCardIsAGlassPaneOfTheLevelsTint) {
  for (LiquidGlassQuality q : {LiquidGlassQuality::standard, LiquidGlassQuality::ultra}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const QString name = QString("banner-glass-%1-%2").arg(q == LiquidGlassQuality::ultra ? "ultra" : "standard",
                                                                b == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      Tester t({640, 360});
      t.pumpView(tk::mk<LiquidGlassScope>(true, q, tk::mk<LiquidGlassHost>(true, hostOver(true, b))));
      BannerHostState* host = hostOf(t);
      host->show("Copied", BannerLevel::info);
      host->show("Connection refused by the profile host", BannerLevel::error);
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      img.save(galleryDir() + "/" + name + ".png");
      // With glass on, the pane replaces the physical shape and is not drawn on top of it. Two
      // banners must give exactly two panes.
      EXPECT_FALSE(t.exists(tk::test::byType<tk::PhysicalShape>()));
      EXPECT_EQ(t.elements(tk::test::byType<LiquidGlass>()).size(), 2u);
      EXPECT_TRUE(t.exists(tk::test::ancestor(byText("Copied"), tk::test::byType<LiquidGlassFade>())));
      const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
      const Color page(1, 0.5, 0.5, 0.5);
      for (const char* text : {"Copied", "Connection refused by the profile host"}) {
        SCOPED_TRACE(text);
        const tk::Rect card = t.globalRect(tk::test::ancestor(byText(text), tk::test::byType<LiquidGlass>()));
        EXPECT_NEAR(card.width(), 556, 0.5);
        // 60 in from the right edge at mid height lies beyond the end of both texts, so the pixel
        // shows the pane and not a glyph.
        const Color inside = tk::test::pixelAt(img, {card.right - 60, card.center().dy});
        EXPECT_FALSE(tk::test::colorsClose(inside, page, 0.04)) << "a card, not the bare page";
        // Only the error banner is compared with its fill colour. For "Copied" it is enough that
        // the pane can be told from the page.
        if (QString(text) != "Copied") {
          // The error tint shows through: nearer the error container than the page is.
          const Color fill = *bannerFillOf(BannerLevel::error, scheme);
          // Sums the differences of the three colour channels. Glass mixes the tint with what lies
          // behind it, so an exact match can't be expected, only a colour nearer to the fill than
          // the page is.
          auto dist = [](Color a, Color c) { return std::abs(a.r - c.r) + std::abs(a.g - c.g) + std::abs(a.b - c.b); };
          EXPECT_LT(dist(inside, fill), dist(page, fill));
        }
      }
    }
  }
}

TEST(BannerLook, ReducedMotionShowsTheFinalPictureAtOnce) {
  Tester t({640, 360});
  t.setDisableAnimations(true);
  t.pumpView(hostOver(false));
  hostOf(t)->show("At once", BannerLevel::info);
  t.pump();
  t.pump();
  // 8 is the resting top from the layout table. No time was given to the pumps, so a banner that
  // still animated in would not be there yet.
  EXPECT_NEAR(cardRect(t, "At once").top, 8, 0.5);
  t.renderToImage().save(galleryDir() + "/banner-reduced-motion.png");
  // Leaving takes no time either.
  hostOf(t)->dismiss(hostOf(t)->entries().front().id());
  t.pump();
  t.pump();
  // Checks the entries and not just visibility: with animations on, an entry outlives its
  // dismissal until the exit has finished.
  EXPECT_TRUE(hostOf(t)->entries().empty());
}

TEST(BannerInput, TapRunsTheActionOnceAndDismisses) {
  Tester t;
  t.pumpView(hostOver(false));
  int taps = 0;
  // The callback counts its calls, so a tap that ran it twice would show up as well as one that
  // was lost.
  hostOf(t)->show("Tap to retry", BannerLevel::warning, [&] { ++taps; });
  t.pumpAndSettle();
  QString sem = t.dumpSemanticsTree();
  EXPECT_TRUE(sem.contains("Tap to retry")) << sem.toStdString();
  t.tap(byText("Tap to retry"));
  t.pump();
  EXPECT_EQ(taps, 1);
  // One pump after the tap the banner no longer counts as visible. Its text may still be on screen
  // until the exit settles, hence the separate check after pumpAndSettle.
  EXPECT_TRUE(visibleTexts(*hostOf(t)).isEmpty());
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Tap to retry")));
  // A tap on a banner without an action leaves it up; the page under the banner area stays reachable.
  hostOf(t)->show("Just news", BannerLevel::info);
  t.pumpAndSettle();
  // Without an action the tap must not dismiss either, so the banner stays until its timer ends.
  t.tap(byText("Just news"));
  t.pump();
  EXPECT_EQ(visibleTexts(*hostOf(t)), QStringList{"Just news"});
}

}  // namespace
}  // namespace tessel
