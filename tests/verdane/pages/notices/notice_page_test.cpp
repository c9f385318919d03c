// The notice centre over a scripted notice source: its states in pictures, cards that open and
// close, the forced-refresh throttle, escaped plain bodies and Markdown bodies, and the date.
#include "platform/toolkit/widgets/network_image.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/pages/notices/notice_page.h"
#include "verdane/widgets/html_render.h"

#include "../support_fake.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::PageRig;
using tk::test::byText;

// Looked up at each use, so expected texts follow the language that is current at that moment.
const AppLocalizations& en() { return currentAppLocalizations(); }

// The source made here captures `this`, so a FakeNotices must be declared before the rig that uses
// it and so be destroyed after it. `calls` goes up before the error is thrown, which means failed
// fetches count too. Both `answer` and `error` are read at fetch time and may change between two
// loads.
struct FakeNotices {
  Json answer = Json::array();
  std::optional<QString> error;
  int calls = 0;
  NoticeSourcePtr source() {
    auto s = std::make_shared<NoticeSource>();
    s->fetchShown = [this]() -> QCoro::Task<Json> {
      ++calls;
      if (error) throw AppException("test", *error);
      Json copy = answer;  // g++ 12 moves from a data member in co_return
      co_return copy;
    };
    return s;
  }
};

// The default time is in seconds and stands for 7 March 2024, 08:26:40 UTC. `show` is the number 1
// here; a notice with the boolean true is built by hand where that form matters.
Json notice(const char* title, const char* content, int64_t createdAt = 1709800000) {
  return Json{{"title", title}, {"content", content}, {"created_at", createdAt}, {"show", 1}};
}

// The override is built while the base is constructed, so the page finds the scripted source on
// its first load.
struct NoticeRig : PageRig {
  explicit NoticeRig(FakeNotices& n, tk::Size size = {900, 720})
      : PageRig(size, {sc::overrideWithValue(noticeSourceProvider, n.source())}) {}
};

const char* kTableNotice = "## Maintenance\n\n| Node | Window |\n|---|---|\n| HK-1 | 02:00-03:00 |\n| JP-2 | 03:00-04:00 |\n\n"
                           "Read [the status page](https://status.example/).";

// Each state gets its own source and rig, so no open card, error or refresh time carries over to
// the next picture.
TEST(NoticePage, EveryStateInPictures) {
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const QString suffix = b == tessel::Brightness::dark ? "-dark" : "-light";
    {
      FakeNotices n;
      NoticeRig rig(n);
      rig.show(tk::mk<NoticePage>(), b);
      EXPECT_TRUE(rig.hasText(en().noNotice()));
      EXPECT_TRUE(rig.hasText(en().noNoticeDesc()));
      rig.save("notices-empty" + suffix);
    }
    {
      FakeNotices n;
      // The "Exception: " prefix belongs to the raw error; the checks below require the message
      // without it.
      n.error = "Exception: Failed to get notice info";
      NoticeRig rig(n);
      rig.show(tk::mk<NoticePage>(), b);
      EXPECT_TRUE(rig.hasText("Failed to get notice info", true));
      EXPECT_FALSE(rig.hasText("Exception", true));
      EXPECT_TRUE(rig.hasText(en().retry()));
      rig.save("notices-error" + suffix);
    }
    {
      FakeNotices n;
      // The third notice has neither title nor date and marks itself shown with true instead of 1.
      // It must still give a card, headed by the notice centre's own name.
      n.answer = Json::array({notice("Spring sale", "**Half price** for all plans this week"), notice("Maintenance", kTableNotice),
                              Json{{"content", "No title here"}, {"show", true}}});
      NoticeRig rig(n);
      rig.show(tk::mk<NoticePage>(), b);
      EXPECT_TRUE(rig.hasText("Spring sale"));
      EXPECT_TRUE(rig.hasText(en().noticeCenter()));  // the untitled one
      EXPECT_EQ(rig.t.elements(byText(en().clickToViewDetails())).size(), 3u);
      rig.save("notices-closed" + suffix);
      rig.tapFirst(byText("Maintenance"));
      rig.settle();
      // An open card loses its details row, so of the three rows two remain.
      EXPECT_EQ(rig.t.elements(byText(en().clickToViewDetails())).size(), 2u);
      // The render object gives the text as laid out, which lets the test look for a table cell
      // without parsing the Markdown again.
      auto* body = dynamic_cast<widgets::RenderHtml*>(rig.t.renderBox(tk::test::byType<widgets::HtmlBody>()));
      ASSERT_NE(body, nullptr);
      EXPECT_TRUE(body->plainText().contains("HK-1"));
      const QImage img = rig.t.renderToImage();
      rig.save("notices-open" + suffix);
      // The table's header row carries the primary container's tint.
      const auto scheme = tessel::Theme::of(*rig.t.element(byText("Spring sale")))->colorScheme();
      const tk::Rect r = rig.t.globalRect(tk::test::byType<widgets::HtmlBody>());
      // Looks for pixels close to the primary colour inside the body only. The share is small
      // because the tint covers one row: in a body of 100,000 pixels, more than 50 must match.
      EXPECT_GT(tk::test::fractionMatching(img, r, scheme->primary, 0.08), 0.0005);
    }
  }
}

// A card's cover picture stands for every address that is not empty, blanks included (a picture
// that cannot load shows its placeholder), and is asked for as it is written.
TEST(NoticePage, ACoverPictureStandsForEveryAddressThatIsNotEmpty) {
  struct Case { const char* address; bool picture; } cases[] = {
      {"", false}, {"   ", true}, {" https://img.example/cover.png ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    FakeNotices n;
    Json with = notice("Cover", "body");
    // Added only here because notice() writes no picture address; the url check below expects it
    // back with its spaces untouched.
    with["img_url"] = c.address;
    n.answer = Json::array({with});
    NoticeRig rig(n);
    rig.show(tk::mk<NoticePage>());
    const auto pictures = rig.t.elements(tk::test::byType<tk::NetworkImage>());
    ASSERT_EQ(pictures.size(), c.picture ? 1u : 0u);
    if (c.picture) {
      EXPECT_EQ(static_cast<const tk::NetworkImage&>(pictures[0]->view()).url, QString::fromUtf8(c.address));
    }
  }
}

// Follows the number of open bodies through 0, 1, 2 and 1, which shows that opening one card does
// not close another, and then back to 0 after the reload.
TEST(NoticePage, CardsToggleAndAReloadClosesThemAll) {
  FakeNotices n;
  n.answer = Json::array({notice("First", "one body"), notice("Second", "two body")});
  NoticeRig rig(n);
  rig.show(tk::mk<NoticePage>());
  EXPECT_FALSE(rig.t.exists(tk::test::byType<widgets::HtmlBody>()));
  rig.tapFirst(byText("First"));
  rig.settle();
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::HtmlBody>()).size(), 1u);
  // The first card is open and has no such row, so the first match is the second card's.
  rig.tapFirst(byText(en().clickToViewDetails()));  // the second card's row
  rig.settle();
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::HtmlBody>()).size(), 2u);
  rig.tapFirst(byText("First"));
  rig.settle();
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::HtmlBody>()).size(), 1u);
  // A forced refresh keeps the cards on screen and closes them.
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  // One load on opening and one for the forced refresh.
  EXPECT_EQ(n.calls, 2);
  rig.save("notices-after-refresh");
  EXPECT_TRUE(rig.hasText("First"));
  EXPECT_FALSE(rig.t.exists(tk::test::byType<widgets::HtmlBody>()));
}

// The count of fetches tells accepted from refused: 1 after opening, 2 after the first forced
// refresh, still 2 a second later, when a banner appears instead, and 3 after two more seconds.
// The load on opening does not start the throttle, or the first tap would be refused.
TEST(NoticePage, ForcedRefreshesWithinTwoSecondsAreRefusedOnce) {
  FakeNotices n;
  n.answer = Json::array({notice("First", "body")});
  NoticeRig rig(n);
  rig.show(tk::mk<NoticePage>());
  EXPECT_EQ(n.calls, 1);
  // The first forced refresh right after opening is accepted.
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  EXPECT_EQ(n.calls, 2);
  rig.advance(1000);
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  EXPECT_EQ(n.calls, 2);
  EXPECT_EQ(rig.banners.count(en().noRefresh()), 1);
  rig.advance(2000);
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  EXPECT_EQ(n.calls, 3);
}

// A "<" followed by a blank stays text, as do "&" and ">", while "<b>" is taken as a tag and drops
// out of the plain text.
TEST(NoticePage, PlainBodiesAreEscaped) {
  FakeNotices n;
  n.answer = Json::array({notice("Plain", "1 < 2 & 3 > 2, <b>not bold")});
  NoticeRig rig(n);
  rig.show(tk::mk<NoticePage>());
  rig.tapFirst(byText("Plain"));
  rig.settle();
  auto* body = dynamic_cast<widgets::RenderHtml*>(rig.t.renderBox(tk::test::byType<widgets::HtmlBody>()));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->plainText(), QStringLiteral("1 < 2 & 3 > 2, not bold"));
}

// Noon local time is built from the calendar date, so the expected day holds in whatever time zone
// the test runs. The same moment times 1000 must be recognised as milliseconds; a text or a null
// value gives no date.
TEST(NoticeDate, SecondsAndMillisecondsGiveOneDay) {
  const QDateTime local(QDate(2024, 3, 7), QTime(12, 0));
  const int64_t s = local.toSecsSinceEpoch();
  EXPECT_EQ(noticeDate(Json(s)), QStringLiteral("2024-03-07"));
  EXPECT_EQ(noticeDate(Json(s * 1000)), QStringLiteral("2024-03-07"));
  EXPECT_EQ(noticeDate(Json("x")), std::nullopt);
  EXPECT_EQ(noticeDate(Json()), std::nullopt);
}

}  // namespace
}  // namespace ks::pages
