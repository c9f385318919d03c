// The links page over a scripted panel and remote configuration: its states in pictures, the
// empty view without groups, the refresh guard and which links may open.
#include "verdane/pages/more/more_page.h"
#include "verdane/providers/setup_params.h"
#include "platform/toolkit/widgets/network_image.h"

#include "../support_fake.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::PageRig;
using tk::test::byText;

const AppLocalizations& en() { return currentAppLocalizations(); }

class FixedRemote : public RemoteConfigSource {
 public:
  std::optional<RemoteConfig> config;
  std::optional<RemoteConfig> current() const override { return config; }
};

MoreLink link(QString text, QString address, bool shown = true, QString icon = {}) {
  MoreLink l;
  l.text = std::move(text);
  l.link = std::move(address);
  l.needConnected = shown;
  l.icon = std::move(icon);
  return l;
}

MoreLinkConfig sampleLinks() {
  MoreLinkGroup help{"Help", {link("Guide", "https://example.com/guide"), link("Status page", "https://status.example.com"),
                              link("A caption long enough to need more than two lines of text here", "https://example.com/x"),
                              link("Hidden", "https://example.com/hidden", false)}};
  MoreLinkGroup apps{"Apps", {link("Mail", "mailto:help@example.com"), link("Store", "http://store.example.com")}};
  MoreLinkGroup none{"Nothing shown", {link("Hidden too", "https://example.com", false)}};
  return MoreLinkConfig{{help, apps, none}};
}

struct Rig {
  FixedRemote remote;
  PageRig page;
  explicit Rig(std::optional<QString> more, tk::Size size = {1100, 720})
      : page(size, {sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&remote))}) {
    if (more) {
      RemoteConfig c;
      c.more = *more;
      remote.config = c;
    }
  }
};

TEST(MoreLinks, ColumnsFollowTheWidth) {
  const std::pair<double, int> cases[] = {{380, 3}, {381, 4}, {600, 4}, {601, 5}, {900, 5}, {901, 7}, {1200, 7}, {1201, 8}};
  for (auto [w, n] : cases) EXPECT_EQ(moreLinkColumns(w), n) << w;
}

// A row of tiles fills the group's width to the pixel's fraction: no tile is cut to a whole pixel.
TEST(MorePage, TilesShareTheGroupsWidthExactly) {
  const std::pair<double, int> cases[] = {{1100, 7}, {700, 5}, {500, 4}};
  for (auto [window, columns] : cases) {
    Rig rig("https://links.example/more.json", {window, 720});
    MoreLinkGroup g{"Help", {}};
    for (int i = 1; i <= columns + 1; ++i) g.list << link(QString("L%1").arg(i), "https://example.com");
    rig.page.panel.links = MoreLinkConfig{{g}};
    rig.page.show(tk::mk<MorePage>());
    const tk::Rect first = rig.page.t.globalRect(tk::test::bySemanticsLabel("L1"));
    const tk::Rect last = rig.page.t.globalRect(tk::test::bySemanticsLabel(QString("L%1").arg(columns)));
    const tk::Rect wrapped = rig.page.t.globalRect(tk::test::bySemanticsLabel(QString("L%1").arg(columns + 1)));
    const double width = window - 2 * first.left;
    EXPECT_NEAR(first.width(), (width - (columns - 1) * 8) / columns, 1e-6) << window;
    EXPECT_NEAR(last.right, window - first.left, 1e-6) << window;
    EXPECT_GT(wrapped.top, first.top) << window;
  }
}

// Down a group: its name, 14, the 58 px square, 7, the caption, and 4 before the next row's
// square; nothing else in between.
TEST(MorePage, TilesStandTheirGapsApart) {
  Rig rig("https://links.example/more.json", {700, 720});
  MoreLinkGroup g{"Help", {}};
  for (int i = 1; i <= 6; ++i) g.list << link(QString("L%1").arg(i), "https://example.com");
  rig.page.panel.links = MoreLinkConfig{{g}};
  rig.page.show(tk::mk<MorePage>());
  const tk::Rect name = rig.page.t.globalRect(byText("Help"));
  const tk::Rect first = rig.page.t.globalRect(byText("L1"));
  const tk::Rect wrapped = rig.page.t.globalRect(byText("L6"));
  EXPECT_NEAR(first.top - name.bottom, 14 + 58 + 7, 0.5);
  EXPECT_NEAR(wrapped.top - first.bottom, 4 + 58 + 7, 0.5);
}

TEST(MoreLinks, OnlyLinksMarkedNeedConnectedShowAndEmptyGroupsGo) {
  const QList<MoreLinkGroup> shown = shownMoreLinkGroups(sampleLinks());
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].list.size(), 3);
  EXPECT_EQ(shown[1].name, "Apps");
}

TEST(MorePage, EveryStateInPictures) {
  for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (const tk::Size size : {tk::Size{420, 760}, tk::Size{1100, 720}}) {
      const QString suffix =
          QString("-%1-%2").arg(size.width < 600 ? "narrow" : "wide", b == tessel::Brightness::dark ? "dark" : "light");
      {
        Rig rig("https://links.example/more.json", size);
        rig.page.panel.held = true;
        rig.page.show(tk::mk<MorePage>(), b);
        EXPECT_TRUE(rig.page.hasText(en().loading()));
        rig.page.save("more-loading" + suffix);
        rig.page.panel.release();
      }
      {
        Rig rig("https://links.example/more.json", size);
        rig.page.show(tk::mk<MorePage>(), b);
        EXPECT_TRUE(rig.page.hasText(en().cannotGetConfigError()));
        rig.page.save("more-error" + suffix);
      }
      {
        Rig rig("https://links.example/more.json", size);
        rig.page.panel.links = sampleLinks();
        rig.page.show(tk::mk<MorePage>(), b);
        EXPECT_TRUE(rig.page.hasText("Guide"));
        EXPECT_FALSE(rig.page.hasText("Hidden"));
        EXPECT_FALSE(rig.page.hasText("Nothing shown"));
        EXPECT_TRUE(rig.page.hasText("3"));
        rig.page.save("more-groups" + suffix);
      }
    }
}

TEST(MorePage, EmptyViewOnlyWithoutGroups) {
  {
    Rig rig(std::nullopt);
    rig.page.show(tk::mk<MorePage>());
    EXPECT_TRUE(rig.page.hasText(en().noContent()));
    EXPECT_TRUE(rig.page.hasText(en().pleaseCheckConfiguration()));
    EXPECT_EQ(rig.page.panel.linkCalls, 0);
    rig.page.save("more-empty-wide-light");
  }
  {
    // Every link lacks "needConnected": the groups exist, so the page is not empty, yet no
    // group shows, header included.
    Rig rig("links.example");
    MoreLinkConfig c = sampleLinks();
    for (auto& g : c.groups)
      for (auto& l : g.list) l.needConnected = false;
    rig.page.panel.links = c;
    rig.page.show(tk::mk<MorePage>());
    EXPECT_EQ(rig.page.panel.sources, QStringList{"links.example"});
    EXPECT_FALSE(rig.page.hasText(en().noContent()));
    for (const auto& g : c.groups) EXPECT_FALSE(rig.page.hasText(g.name)) << g.name.toStdString();
  }
  {
    // A value of blanks is a value: it is fetched as it is, and fails like any unreadable source.
    Rig rig("  ");
    rig.page.show(tk::mk<MorePage>());
    EXPECT_EQ(rig.page.panel.sources, QStringList{"  "});
    EXPECT_TRUE(rig.page.hasText(en().cannotGetConfigError()));
  }
  {
    // A source whose document holds no group is empty.
    Rig rig("links.example");
    rig.page.panel.links = MoreLinkConfig{};
    rig.page.show(tk::mk<MorePage>());
    EXPECT_TRUE(rig.page.hasText(en().noContent()));
  }
}

TEST(MorePage, RefreshIsGuardedForOneSecondAndRetryLoadsAgain) {
  Rig rig("https://links.example/more.json");
  rig.page.show(tk::mk<MorePage>());
  ASSERT_TRUE(rig.page.hasText(en().cannotGetConfigError()));
  rig.page.panel.links = sampleLinks();
  rig.page.t.tap(byText(en().retry()));
  rig.page.settle();
  EXPECT_EQ(rig.page.panel.linkCalls, 2);
  EXPECT_TRUE(rig.page.hasText("Guide"));
  // A second refresh within a second only tells so.
  rig.page.t.tap(testing::byTooltip(en().refresh()));
  rig.page.settle();
  EXPECT_EQ(rig.page.panel.linkCalls, 2);
  EXPECT_TRUE(rig.page.banners.contains(en().refreshTooFrequent()));
  rig.page.advance(1'000);
  rig.page.t.tap(testing::byTooltip(en().refresh()));
  rig.page.settle();
  EXPECT_EQ(rig.page.panel.linkCalls, 3);
}

// Any icon text that is not empty is an image address, blanks included (they show the failed
// picture); only an empty one gives the gradient tile.
TEST(MorePage, AnyIconTextButAnEmptyOneIsAnImage) {
  Rig rig("https://links.example/more.json");
  rig.page.panel.links = MoreLinkConfig{{MoreLinkGroup{
      "Help", {link("Blank icon", "https://example.com/a", true, "  "), link("No icon", "https://example.com/b")}}}};
  rig.page.show(tk::mk<MorePage>());
  const auto images = rig.page.t.elements(tk::test::byType<tk::NetworkImage>());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(static_cast<const tk::NetworkImage&>(images.front()->view()).url, "  ");
}

TEST(MorePage, TilesAreLinksInReadingOrderAndFailuresAreAnnounced) {
  {
    Rig rig("https://links.example/more.json");
    rig.page.panel.links = sampleLinks();
    rig.page.show(tk::mk<MorePage>());
    tk::SemanticsNode* guide = rig.page.node("Guide");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->config.isLink);
    ASSERT_NE(rig.page.node("Help"), nullptr);
    EXPECT_TRUE(rig.page.node("Help")->config.isHeader);
    // Tab walks the bar's refresh, then the tiles in reading order.
    QStringList order;
    for (int i = 0; i < 4; ++i) {
      rig.page.t.sendKey(Qt::Key_Tab);
      rig.page.t.pump();
      order << rig.page.focusedLabel();
    }
    const qsizetype first = order.indexOf("Guide");
    ASSERT_GE(first, 0) << "order: " << order.join('|').toStdString();
    ASSERT_LT(first + 1, order.size()) << order.join('|').toStdString();
    EXPECT_EQ(order[first + 1], "Status page") << order.join('|').toStdString();
  }
  {
    Rig rig("https://links.example/more.json");
    rig.page.show(tk::mk<MorePage>());
    tk::SemanticsNode* error = rig.page.node(en().cannotGetConfigError());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->config.isLiveRegion);
  }
}

TEST(MorePage, WebLinksOpenAtOnceAndOtherSchemesOnceConfirmed) {
  Rig rig("https://links.example/more.json");
  rig.page.panel.links = sampleLinks();
  rig.page.show(tk::mk<MorePage>());
  rig.page.t.tap(byText("Guide"));
  rig.page.settle();
  // The browser opens at once, without a question first.
  EXPECT_FALSE(rig.page.t.exists(byText(en().externalLink())));
  EXPECT_EQ(rig.page.opened, QList<QUrl>{QUrl("https://example.com/guide")});
  // A mail link goes to its application once the user saw the address.
  rig.page.t.tap(byText("Mail"));
  rig.page.settle();
  ASSERT_TRUE(rig.page.t.exists(byText(en().externalLink())));
  EXPECT_TRUE(rig.page.hasText("mailto:help@example.com"));
  EXPECT_EQ(rig.page.opened.size(), 1);
  rig.page.t.tap(byText(en().go()));
  rig.page.settle();
  ASSERT_EQ(rig.page.opened.size(), 2);
  EXPECT_EQ(rig.page.opened[1], QUrl("mailto:help@example.com"));
  // A scheme nothing on the system handles says so.
  rig.page.browserOpens = false;
  rig.page.t.tap(byText("Mail"));
  rig.page.settle();
  rig.page.t.tap(byText(en().go()));
  rig.page.settle();
  EXPECT_TRUE(rig.page.banners.contains(en().unableToOpenLink()));
}

}  // namespace
}  // namespace ks::pages
