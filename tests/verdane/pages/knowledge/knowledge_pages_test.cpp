// The knowledge base over a scripted panel: the panel language of each app language, the list's
// relative times, the list and article states in pictures.
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/knowledge/knowledge_pages.h"
#include "verdane/widgets/html_render.h"
#include "verdane/widgets/rich_text.h"

#include "../support_fake.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::PageRig;
using tk::test::byText;

// Shows the knowledge pages in a rig whose scripted panel answers from fields the test fills in:
// `knowledge` for the list, `articles` by id, `knowledgeError` for a failure. Showing a page
// starts its load, so a test sets `held` beforehand when it wants the answer kept back until
// `release`. The panel notes the language of each request in `languages`, whose size therefore
// counts the requests. Two more tests call the language and time helpers directly, without a page.
const AppLocalizations& en() { return currentAppLocalizations(); }

TEST(KnowledgeLanguage, PanelLanguageOfTheAppLanguage) {
  // No locale and an empty one both give zh-CN, as does a name with too many parts such as
  // a_b_c_d. zh_TW gives zh-TW with or without a script part, zh_HK does not, and en_US keeps its
  // language part alone.
  const std::pair<std::optional<QString>, QString> cases[] = {
      {std::nullopt, "zh-CN"}, {QString(), "zh-CN"},  {"zh_TW", "zh-TW"}, {"zh_Hant_TW", "zh-TW"}, {"zh_HK", "zh-CN"},
      {"zh", "zh-CN"},         {"zh_CN", "zh-CN"},    {"en_US", "en"},    {"ja", "ja"},            {"a_b_c_d", "zh-CN"},
  };
  for (const auto& [locale, language] : cases) EXPECT_EQ(knowledgePanelLanguage(locale), language) << locale.value_or("-").toStdString();
}

TEST(KnowledgeTimes, RelativeTimesOfListRows) {
  // A fixed clock makes the ages exact: 30 s is 0 whole minutes, and 90 minutes is 1 whole hour.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
  const int64_t t = now.toSecsSinceEpoch();
  EXPECT_EQ(knowledgeRelativeTime(t - 30, now, en()), en().minutesAgo(0));
  EXPECT_EQ(knowledgeRelativeTime(t - 90 * 60, now, en()), en().hoursAgo(1));
  // The time is passed in milliseconds here and in seconds on the other lines; the helper has to
  // tell the two apart.
  EXPECT_EQ(knowledgeRelativeTime((t - 6 * 86400) * 1000, now, en()), en().daysAgo(6));
  EXPECT_EQ(knowledgeRelativeTime(t - 8 * 86400, now, en()), now.addDays(-8).toString("yyyy-MM-dd"));
}

KnowledgeItem item(int64_t id, QString category, QString title, std::optional<int64_t> at) {
  KnowledgeItem i;
  i.id = id;
  i.category = std::move(category);
  i.title = std::move(title);
  i.updatedAt = at;
  return i;
}

KnowledgeListResponse sampleList() {
  // The page measures ages against the real clock, so these times are relative to now: 18000 s
  // back reads as 5 hours. The second item has no time at all.
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  KnowledgeListResponse r;
  r.data.insert("Getting started", {item(1, "Getting started", "Import your subscription", now - 3600 * 5),
                                    item(2, "Getting started", "Choose a node", std::nullopt)});
  r.data.insert("Billing", {item(3, "Billing", "Pay with a card", now - 86400 * 20)});
  return r;
}

TEST(KnowledgePages, ListStatesInPictures) {
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (const tk::Size size : {tk::Size{420, 760}, tk::Size{1100, 720}}) {
      // 420 falls under 600 and is narrow, 1100 is wide; with the brightness this gives four name
      // endings, so no picture overwrites another.
      const QString suffix =
          QString("-%1-%2").arg(size.width < 600 ? "narrow" : "wide", b == tessel::Brightness::dark ? "dark" : "light");
      {
        PageRig rig(size);
        rig.panel.held = true;
        rig.show(tk::mk<KnowledgeCenterPage>(), b);
        rig.save("knowledge-loading" + suffix);
        rig.panel.release();
      }
      {
        PageRig rig(size);
        rig.panel.knowledgeError = "Exception: Failed to get knowledge list: HTTP 500";
        rig.show(tk::mk<KnowledgeCenterPage>(), b);
        EXPECT_TRUE(rig.hasText("Failed to get knowledge list: HTTP 500"));
        rig.save("knowledge-error" + suffix);
      }
      {
        PageRig rig(size);
        rig.show(tk::mk<KnowledgeCenterPage>(), b);
        EXPECT_TRUE(rig.hasText(en().noKnowledge()));
        rig.save("knowledge-empty" + suffix);
      }
      {
        PageRig rig(size);
        rig.panel.knowledge = sampleList();
        rig.show(tk::mk<KnowledgeCenterPage>(), b);
        EXPECT_TRUE(rig.hasText("Getting started"));
        EXPECT_TRUE(rig.hasText(en().hoursAgo(5)));
        rig.save("knowledge-list" + suffix);
        // The system language asks in Chinese.
        EXPECT_EQ(rig.panel.languages, QStringList{"zh-CN"});
      }
    }
}

TEST(KnowledgePages, ArticleOpensFromItsRowWithItsBody) {
  PageRig rig({1100, 720});
  rig.panel.knowledge = sampleList();
  KnowledgeDetail a;
  a.id = 1;
  a.title = "Import your subscription";
  a.category = "Getting started";
  a.body = "Open **Profiles** and paste the address.\n\n- one\n- two\n\n[Help](https://example.com/help)";
  a.updatedAt = 1700000000;
  // The key has to be the id of the row tapped below, 1, or the panel would have no such article
  // to give.
  rig.panel.articles[1] = a;
  rig.show(tk::mk<KnowledgeCenterPage>());
  rig.t.tap(byText("Import your subscription"));
  rig.settle();
  // One request for the list and one for the article.
  EXPECT_EQ(rig.panel.languages.size(), 2);
  EXPECT_TRUE(rig.hasText(QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy-MM-dd HH:mm")));
  rig.save("knowledge-article-wide-light");
}

// The article's link handler: http and https open at once, another scheme once the user said go, a
// link without a scheme not at all; a link nothing takes says so.
TEST(KnowledgePages, ArticleLinksOpenByTheirScheme) {
  struct Case {
    const char* link;
    bool asks;
    bool browser;
    // Counts links handed over for opening, including those the browser refuses: http with
    // `browser` false counts 1 and also shows the banner.
    int opened;
    bool unable;
  } cases[] = {{"https://example.com/help", false, true, 1, false}, {"http://example.com/help", false, false, 1, true},
               {"mailto:help@example.com", true, true, 1, false},   {"tg://resolve?domain=help", true, false, 1, true},
               {"guide/start.html", false, true, 0, false},         {"", false, true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    PageRig rig({420, 760});
    rig.browserOpens = c.browser;
    KnowledgeDetail a;
    a.id = 5;
    a.title = "Links";
    a.category = "Help";
    a.body = "See [help](https://example.com/help).";
    rig.panel.articles[5] = a;
    rig.show(tk::mk<KnowledgeDetailPage>(5, a.title));
    // An element inside the page serves as the context, found by the category label. The handler
    // is called directly, so the link in the article's body plays no part.
    tk::Element* page = rig.t.element(byText("Help"));
    widgets::openPanelLink(*page, c.link);
    rig.settle();
    ASSERT_EQ(rig.hasText(en().go()), c.asks);
    if (c.asks) {
      EXPECT_TRUE(rig.hasText(c.link));
      EXPECT_TRUE(rig.opened.isEmpty());
      rig.t.tap(byText(en().go()));
      rig.settle();
    }
    ASSERT_EQ(rig.opened.size(), c.opened);
    if (c.opened) {
      EXPECT_EQ(rig.opened[0], QUrl(c.link));
    }
    EXPECT_EQ(rig.banners.contains(en().unableToOpenLink()), c.unable);
  }
}

// A long article is prepared off the page and shown in pieces, of which only those on screen are
// laid out; scrolling to the end brings its last words.
TEST(KnowledgePages, LongArticlesLayOutOnlyWhatIsShown) {
  PageRig rig({800, 600});
  KnowledgeDetail a;
  a.id = 9;
  a.title = "Every setting";
  a.category = "Reference";
  for (int i = 0; i < 120; ++i)
    a.body += QStringLiteral("## Part %1\n\nEvery **setting** of the app, one after the other, with a line long enough "
                             "to wrap at least once on a narrow window, and a [link](https://example.com/%1).\n\n")
                  .arg(i);
  a.body += QStringLiteral("The very last words.");
  rig.panel.articles[9] = a;
  rig.show(tk::mk<KnowledgeDetailPage>(9, a.title));
  // The article is prepared on worker threads, so they have to finish before settling can put
  // their result on the page.
  rig.t.loop().waitForWorkers();
  rig.settle();
  EXPECT_TRUE(rig.hasText(a.title));
  // Reads the tree afresh on each call, since pieces come and go with scrolling; an HtmlBody
  // without a RenderHtml box is passed over.
  const auto bodies = [&] {
    QStringList texts;
    for (tk::Element* e : rig.t.elements(tk::test::byType<widgets::HtmlBody>()))
      if (auto* box = dynamic_cast<widgets::RenderHtml*>(e->findRenderObject())) texts << box->plainText();
    return texts;
  };
  const QStringList first = bodies();
  ASSERT_FALSE(first.isEmpty());
  // The body has 120 parts and a closing line, so this small count shows that the rest has not
  // been built.
  EXPECT_LT(first.size(), 6);
  EXPECT_TRUE(first.front().contains(QStringLiteral("Part 0 ")));
  EXPECT_FALSE(first.join(' ').contains(QStringLiteral("The very last words.")));
  rig.save("knowledge-article-long-top");
  // One frame is pumped after each scroll so that newly reached pieces are built before the next
  // look. The limit of 200 steps ends the loop if the last words do not turn up, and the check
  // after it then fails.
  for (int i = 0; i < 200 && !bodies().join(' ').contains(QStringLiteral("The very last words.")); ++i) {
    rig.t.scroll({400, 300}, {0, 2000});
    rig.t.pump(tk::ms(16));
  }
  EXPECT_TRUE(bodies().join(' ').contains(QStringLiteral("The very last words.")));
  // Still few at the end: the pieces passed on the way were dropped.
  EXPECT_LT(bodies().size(), 6);
  rig.settle();
  rig.save("knowledge-article-long-end");
}

// Opened from a row, the sheet keeps the row's title and its refresh action is busy only while a
// refresh it started runs: it can be pressed during the first load. Without a title the page's
// own action waits for every load.
TEST(KnowledgePages, ArticleSheetRefreshesByItsOwnFlag) {
  KnowledgeDetail a;
  a.id = 4;
  // Differs from the row's title, "Choose a node", so the checks can tell the two apart.
  a.title = "Choosing a node";
  a.category = "Getting started";
  a.body = "Pick the fastest node.";
  {
    PageRig rig({420, 760});
    rig.panel.articles[4] = a;
    rig.panel.held = true;
    rig.show(tk::mk<KnowledgeDetailPage>(4, "Choose a node"));
    EXPECT_EQ(rig.panel.languages.size(), 1);
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    EXPECT_EQ(rig.panel.languages.size(), 2);
    rig.save("knowledge-article-sheet-refreshing");
    // The refresh started by the first press is still held, so this press adds no request.
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    EXPECT_EQ(rig.panel.languages.size(), 2);
    rig.panel.release();
    rig.settle();
    EXPECT_TRUE(rig.hasText("Choose a node"));
    EXPECT_TRUE(rig.hasText("Choosing a node"));
    // With the answers in, the action is free again and makes the third request.
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    EXPECT_EQ(rig.panel.languages.size(), 3);
  }
  {
    PageRig rig({420, 760});
    rig.panel.articles[4] = a;
    rig.panel.held = true;
    // With an empty title the general heading shows until the article brings its own, and a press
    // during the first load asks nothing, leaving the count at 1.
    rig.show(tk::mk<KnowledgeDetailPage>(4, QString()));
    EXPECT_TRUE(rig.hasText(en().knowledgeDetail()));
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    EXPECT_EQ(rig.panel.languages.size(), 1);
    rig.panel.release();
    rig.settle();
    EXPECT_FALSE(rig.hasText(en().knowledgeDetail()));
    EXPECT_TRUE(rig.hasText("Choosing a node"));
  }
}

// The list as the account page's refreshable sheet: its refresh action is busy only while a
// refresh it started runs, so it can be pressed during the first load; alone, it waits for every load.
TEST(KnowledgePages, ListSheetRefreshesByItsOwnFlag) {
  struct Case {
    bool sheet;
    // As a sheet, the press adds a request to the first load, 1 + 1 = 2; alone, the action is busy
    // and the count stays 1.
    int requestsAfterPressDuringFirstLoad;
  };
  for (const Case c : {Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.sheet ? "sheet" : "alone");
    PageRig rig({420, 760});
    rig.panel.knowledge = sampleList();
    rig.panel.held = true;
    rig.show(tk::mk<KnowledgeCenterPage>(c.sheet));
    EXPECT_EQ(rig.panel.languages.size(), 1);
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    EXPECT_EQ(rig.panel.languages.size(), c.requestsAfterPressDuringFirstLoad);
    if (c.sheet) rig.save("knowledge-list-sheet-refreshing");
    // Busy while its own refresh runs: a second press asks nothing more.
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    EXPECT_EQ(rig.panel.languages.size(), c.requestsAfterPressDuringFirstLoad);
    rig.panel.release();
    rig.settle();
    EXPECT_TRUE(rig.hasText("Getting started"));
    EXPECT_TRUE(rig.hasText(en().knowledgeCenter()));
    rig.t.tap(testing::byTooltip("Refresh"));
    rig.settle();
    // Once nothing is running, both forms refresh again: 3 requests as a sheet, 2 alone.
    EXPECT_EQ(rig.panel.languages.size(), c.requestsAfterPressDuringFirstLoad + 1);
  }
}

TEST(KnowledgePages, ArticleStatesInPictures) {
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const QString suffix = b == tessel::Brightness::dark ? "-narrow-dark" : "-narrow-light";
    KnowledgeDetail a;
    a.id = 4;
    a.title = "Choose a node";
    a.category = "Getting started";
    // Written in HTML with a table, where the other articles use Markdown or plain text.
    a.body = "<p>Pick the <b>fastest</b> node.</p><table><tr><th>Region</th><th>Delay</th></tr><tr><td>Tokyo</td><td>40 ms</td></tr></table>";
    {
      PageRig rig({420, 760});
      rig.panel.held = true;
      rig.show(tk::mk<KnowledgeDetailPage>(4, a.title), b);
      EXPECT_TRUE(rig.hasText(a.title));
      rig.save("knowledge-article-loading" + suffix);
      // The panel gets the article while the request is held, and the checks after release need
      // it, so the answer has to be looked up at release and not when the page asked.
      rig.panel.articles[4] = a;
      rig.panel.release();
      rig.settle();
      EXPECT_TRUE(rig.hasText("Getting started"));
      rig.save("knowledge-article" + suffix);
    }
  }
}

}  // namespace
}  // namespace ks::pages
