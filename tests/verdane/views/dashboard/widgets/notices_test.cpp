// The dashboard's lead-ins: the scrolling notice bar and the carousel of banners.
#include "platform/base/logger.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "tessel_ui/theme/theme.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/views/dashboard/widgets/carousel.h"
#include "verdane/views/dashboard/widgets/notice_bar.h"
#include "verdane/views/dashboard/widgets/notice_dialog.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/html_render.h"
#include "verdane/widgets/small_shared.h"
#include "tessel_ui/surfaces/press_surface.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using tk::mk;
using tk::test::Tester;

// Drives the notice bar, the banner carousel and the notice dialog from provider values and checks
// what a user would see or set off. The bar's tests build their container here from a list of
// notices and the dashboard's active flag, while the carousel's tests put a RemoteConfig into
// theirs. Time passes only through pumped frames, so the marquee and the carousel's advance are
// observed by pumping a set span and comparing before with after. The tap test replaces the link
// opener and the log sink with recorders, which turns opened links and failure banners into lists
// it can count.
std::unique_ptr<sc::Container> rootWith(QList<Json> notices, bool active) {
  return std::make_unique<sc::Container>(std::vector<sc::Override>{
      sc::overrideWithValue(clientNoticesProvider, std::move(notices)), sc::overrideWithValue(dashboardUiActiveProvider, active)});
}

// The height is passed as -1 to leave it to the bar itself, which is what lets the test measure it
// as kHeight or 0.
tk::ViewPtr barAt(double width) { return mk<tk::SizedBox>(width, -1, mk<ScrollingNoticeBar>()); }

TEST(ScrollingNoticeBar, ShowsTheFirstNoticeAsPlainWordsOrNothing) {
  // A title without content shows nothing, nor does markup that leaves only blanks once its tags
  // are gone. In the shown cases the tags go and a run such as a line break plus a space becomes
  // one blank, so the label is exactly "Big sale now"; the second notice must not add to it.
  struct Case {
    QList<Json> notices;
    bool shown;
  } cases[] = {
      {{}, false},
      {{Json{{"title", "t"}}}, false},
      {{Json{{"content", "<p> </p><br/>"}}}, false},
      {{Json{{"content", "<p>Big <b>sale</b>\n now</p>"}}, Json{{"content", "second"}}}, true},
      // Runs of no-break and ideographic spaces read as one blank too.
      {{Json{{"content", "<p>Big\u00a0\u00a0<b>sale</b>\u3000 now</p>"}}}, true},
  };
  for (const Case& c : cases) {
    auto root = rootWith(c.notices, true);
    Tester t({600, 120});
    t.pumpView(testing::host(barAt(560), root.get()));
    t.pump(tk::ms(16));
    t.pump(tk::ms(16));
    EXPECT_EQ(t.exists(tk::test::bySemanticsLabel("Big sale now")), c.shown);
    // With nothing to say the bar takes no height at all, so it leaves no gap above what follows
    // it.
    EXPECT_EQ(t.renderBox(tk::test::byType<ScrollingNoticeBar>())->size.height, c.shown ? ScrollingNoticeBar::kHeight : 0);
    if (c.shown) {
      testing::saveToGallery(t.renderToImage(), "notice_bar");
      // A stadium: ends rounded by half the bar's height, not the cards' corners.
      const auto& box = static_cast<const tk::ShapeDecoratedBox&>(
          t.element(tk::test::descendant(tk::test::byType<ScrollingNoticeBar>(), tk::test::byType<tk::ShapeDecoratedBox>()))->view());
      // The cast gives null for an outline of another kind, and the assertion below then ends the
      // test before the radius is read.
      const auto* outline = dynamic_cast<const tk::RoundedRectangleBorder*>(box.decoration.shape.get());
      ASSERT_TRUE(outline);
      EXPECT_GE(outline->radius.topLeft.x, ScrollingNoticeBar::kHeight / 2);
    }
  }
}

// The text moves only while the dashboard is active and the system does not ask for reduced
// motion; a decorative repeating motion stands still then.
TEST(ScrollingNoticeBar, MovesOnlyWhileTheDashboardIsActive) {
  struct Case {
    // The four rows are all the combinations of the two flags: the text moves when `active` is
    // true and `still` is false, and in no other row.
    bool active, still, moves;
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
  for (const Case& c : cases) {
    auto root = rootWith({Json{{"content", "Maintenance tonight from two to three in the morning"}}}, c.active);
    Tester t({600, 120});
    // Set before the first frame, so that the bar is already built with the system's wish for
    // reduced motion.
    t.setDisableAnimations(c.still);
    t.pumpView(testing::host(barAt(560), root.get()));
    t.pump(tk::ms(16));
    t.pump(tk::ms(16));
    // Only a strip 300 wide inside the bar is compared, so a change elsewhere on the surface
    // cannot pass for moving text. With two seconds between the pictures, a running text has
    // shifted visibly.
    const tk::Rect marquee = tk::Rect::fromLTWH(40, 0, 300, 40);
    const QImage before = t.renderToImage().copy(marquee.qt().toRect());
    t.pump(tk::ms(2000));
    const QImage after = t.renderToImage().copy(marquee.qt().toRect());
    EXPECT_EQ(before != after, c.moves) << "active " << c.active << " still " << c.still;
  }
}

TEST(ScrollingNoticeBar, CycleDurations) {
  // The duration is 35 ms per unit of length, held between 45 and 180 seconds: 2048 * 35 = 71,680
  // lies inside, 6048 * 35 = 211,680 is cut to 180,000, and 100 * 35 = 3,500 is raised to 45,000.
  EXPECT_EQ(noticeMarqueeDurationMs(2048), 71'680);
  EXPECT_EQ(noticeMarqueeDurationMs(6048), 180'000);
  EXPECT_EQ(noticeMarqueeDurationMs(100), 45'000);
}

RemoteConfig withBanners(int count) {
  RemoteConfig config;
  // The picture addresses point at the local machine, so the tests do not depend on an outside
  // network.
  for (int i = 0; i < count; ++i) config.carousel << Carousel{QStringLiteral("http://127.0.0.1:9/b%1.png").arg(i), {}};
  // One entry without a picture follows the `count` real ones. It must never be counted, so
  // withBanners(8) has to read "1 / 8" although the list holds nine entries.
  config.carousel << Carousel{QString(), QStringLiteral("https://example.com/no-picture")};
  return config;
}

TEST(Carousel, HeightsAndDecodeSizes) {
  // The height follows the width at 3.2 to 1 within limits: 360 / 3.2 = 112.5 is kept and 120 /
  // 3.2 = 37.5 is raised to 72, while a width of 1000 ends at 168 and not at 312.5.
  EXPECT_DOUBLE_EQ(carouselHeight(1000, 900, false), 168);
  EXPECT_DOUBLE_EQ(carouselHeight(360, 800, true), 112.5);
  EXPECT_DOUBLE_EQ(carouselHeight(120, 800, true), 72);
  // The decode size is rounded up on both sides, 360 to 384 and 112.5 to 128, so the decoded
  // picture is never smaller than its box.
  EXPECT_EQ(carouselDecodeSize({360, 112.5}), tk::Size(384, 128));
}

TEST(Carousel, IndicatorAndAdvance) {
  struct Case {
    int banners;
    bool still;
    const char* first;
    const char* later;  // after one advance interval
  } cases[] = {{8, false, "1 / 8", "2 / 8"}, {8, true, "1 / 8", "1 / 8"}, {1, false, nullptr, nullptr}};
  for (const Case& c : cases) {
    sc::Container root({sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(withBanners(c.banners)))});
    Tester t({600, 300});
    t.setDisableAnimations(c.still);
    t.pumpView(testing::host(mk<tk::SizedBox>(560, -1, mk<DashboardCarousel>()), &root));
    t.pump(tk::ms(16));
    // A null `first` marks the single banner, which has no counter and nothing to advance to. It
    // still has to be laid out, at no less than the smallest height of 72.
    if (!c.first) {
      EXPECT_FALSE(t.exists(tk::test::byText("1 / 1")));
      EXPECT_GT(t.renderBox(tk::test::byType<CarouselBanner>())->size.height, 71);
      continue;
    }
    EXPECT_TRUE(t.exists(tk::test::byText(c.first)));
    // Sixty frames of 100 ms make six seconds, enough for one advance but not for two. With
    // reduced motion the counter has to stay at "1 / 8" for the same span.
    for (int i = 0; i < 60; ++i) t.pump(tk::ms(100));
    EXPECT_TRUE(t.exists(tk::test::byText(c.later))) << c.banners << " still " << c.still;
    if (!c.still) testing::saveToGallery(t.renderToImage(), "carousel_counter");
  }
}

// A banner with a target is an ink press surface of the card's shape that the activate key
// reaches too; one without a target is the bare picture.
// A target of blanks is a target too (tapping it says it cannot be opened).
TEST(Carousel, OnlyBannersWithATargetArePressable) {
  struct Case {
    const char* target;
    bool pressable;
  } cases[] = {{"https://example.com/offer", true}, {"", false}, {"  ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RemoteConfig config;
    config.carousel << Carousel{QStringLiteral("http://127.0.0.1:9/b.png"), QString::fromUtf8(c.target)};
    sc::Container root({sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(config))});
    Tester t({600, 300});
    t.pumpView(testing::host(mk<tk::SizedBox>(560, -1, mk<DashboardCarousel>()), &root));
    t.pump(tk::ms(16));
    EXPECT_EQ(t.exists(tk::test::byType<tessel::PressSurface>()), c.pressable);
    EXPECT_EQ(t.exists(tk::test::byType<widgets::TvActivateWrapper>()), c.pressable);
  }
}

// A tapped banner's target opens at once when it is a web address and once the user said go for
// another scheme; one that cannot be opened says so.
TEST(Carousel, ATappedBannerOpensItsTargetByScheme) {
  struct Case {
    // The second row is a web address the opener refuses, so it is handed over and then reported.
    // The third has another scheme and waits for the user's consent. The last has no scheme: it is
    // reported without a question and without reaching the opener.
    const char* target;
    bool asks;
    bool browser;
    bool handed;  // given to the opener
    bool unable;  // the "Unable to open link" banner
  } cases[] = {{"https://example.com/offer", false, true, true, false},
               {"http://example.com/offer", false, false, true, true},
               {"tg://resolve?domain=offer", true, true, true, false},
               {"offer.example/now", false, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto nav = tk::globalKey<tk::NavigatorState>("root");
    QList<QUrl> opened;
    QStringList logged;
    // The opener records each address and answers with the case's `browser` flag, so success and
    // refusal are played through without a real browser.
    widgets::Dialogs dialogs{nav, [&](const QUrl& u) {
                               opened << u;
                               return c.browser;
                             }};
    commonPrint().setSink([&](LogLevel, const QString& line) { logged << line; });
    RemoteConfig config;
    config.carousel << Carousel{QStringLiteral("http://127.0.0.1:9/b.png"), QString::fromUtf8(c.target)};
    sc::Container root({sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(config)),
                        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
    Tester t({600, 300});
    testing::HostOptions o;
    // The dialogs and the host share this key, so the question is pushed onto the navigator the
    // test is looking at.
    o.navigatorKey = nav;
    t.pumpView(testing::host(mk<tk::SizedBox>(560, -1, mk<DashboardCarousel>()), &root, o));
    t.pump(tk::ms(16));
    t.tap(tk::test::byType<tessel::PressSurface>());
    for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
    ASSERT_EQ(t.exists(tk::test::byText("External link")), c.asks);
    if (c.asks) {
      // Nothing may be opened while the question stands; the address is handed over only after
      // "Go".
      EXPECT_TRUE(opened.isEmpty());
      t.tap(tk::test::byText("Go"));
      for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
    }
    ASSERT_EQ(opened.size(), c.handed ? 1 : 0);
    if (c.handed) {
      EXPECT_EQ(opened[0], QUrl(c.target));
    }
    // The failure banner is found through the log, where it appears as a line starting its text
    // with "banner: ".
    EXPECT_EQ(logged.filter("banner: Unable to open link").size(), c.unable ? 1 : 0);
    commonPrint().setSink({});
  }
}

// Only a banner without a picture address is left out; one of blanks is a banner like the others
// (its picture fails), as the dashboard's lead-ins count it.
TEST(Carousel, NothingWithoutPictures) {
  // withBanners(0) is not an empty list: it still holds the entry without a picture, which is why
  // the first case expects nothing to be shown.
  RemoteConfig blank = withBanners(0);
  blank.carousel << Carousel{QStringLiteral("  "), {}};
  struct Case {
    RemoteConfig config;
    bool shown;
  } cases[] = {{withBanners(0), false}, {blank, true}};
  for (const Case& c : cases) {
    sc::Container root({sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(c.config))});
    Tester t({600, 300});
    t.pumpView(testing::host(mk<tk::SizedBox>(560, -1, mk<DashboardCarousel>()), &root));
    EXPECT_EQ(t.exists(tk::test::byType<CarouselBanner>()), c.shown);
  }
}

TEST(NoticeDialog, ShowsTheTitleAndTheRichBody) {
  sc::Container root;
  Tester t({600, 700});
  // The body is Markdown with a heading, a list and a table. The check for "Tokyo is open" spans
  // the end of the bold run, so it passes only if the text is joined across styles without a gap
  // or leftover asterisks.
  t.pumpView(testing::host(mk<NoticeDialog>("Heads up", "## New nodes\n\n- **Tokyo** is open\n- Osaka next week\n\n"
                                                       "| Node | Load |\n|---|---|\n| JP-1 | low |"),
                           &root));
  t.pump(tk::ms(16));
  testing::saveToGallery(t.renderToImage(), "notice_dialog");
  EXPECT_TRUE(t.exists(tk::test::byText("Heads up")));
  EXPECT_TRUE(t.exists(tk::test::byText(currentAppLocalizations().confirm())));
  auto* body = dynamic_cast<widgets::RenderHtml*>(t.renderBox(tk::test::byType<widgets::HtmlBody>()));
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->plainText().contains("Tokyo is open"));
  // The rich body has to wrap within 348 although the surface is 600 wide.
  EXPECT_LE(body->size.width, 348);
}

}  // namespace
}  // namespace ks::views
