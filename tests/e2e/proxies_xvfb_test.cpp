// The proxies page's road in the product's real window on a private X server, with the stand-in
// core and panel as processes: the dashboard's proxy selector opens the page; with "Hide timed-out
// proxies" on, the dead proxy is gone after the start-up test while the failed pick in force
// stays; a card of the select group picks its proxy and the core follows; in the url-test group a
// card fixes its proxy and a second tap releases it (the core chooses again); the group's delay
// test shows the dead member's failure. The core's picks come from its state port, the screen from
// pictures of the window (kept in the gallery).
#include "tests/support/core_road.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using kstest::differ;
using kstest::fraction;
using kstest::reddish;
using kstest::settle;

// Places in the 800 x 600 window, from pictures of the page.
const QPoint kSelector(600, 245);                 // the dashboard's proxy selector
constexpr int kCardsTop = 168, kCardHeight = 86;  // the first row of cards and a card's height
const QPoint kTabAuto(188, 133);                  // the second group's tab
QPoint cardAt(int index, int columns = 3, int left = 68, int width = 232) {
  return {left + (index % columns) * (width + 8) + width / 2, kCardsTop + (index / columns) * (kCardHeight + 8) + kCardHeight / 2};
}
const QPoint kDelayTest(706, 67);  // the app bar's delay-test button
const QPoint kMenu(757, 67);       // the app bar's options menu
const QPoint kHideEntry(658, 344);  // its "Hide timed-out proxies" entry (the menu grows over its button)

// The stored settings: the default cards; the proxies page starts showing every proxy in `type`.
QJsonObject settingsWith(const char* type) {
  return {{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"currentOutbound", "userSubscription", "outboundMode"}}}},
          {"proxiesStyleProps", QJsonObject{{"hideTimeoutProxies", false}, {"type", type}}}};
}

class ProxiesPageOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("proxies-xvfb-test", QStringLiteral("kestrova-gallery/proxies-e2e")); }
  void click(QPoint p) { press(p); }
};

TEST_F(ProxiesPageOnXvfb, PickFixReleaseAndTestAGroup) {
  startProduct(settingsWith("tab"));
  const QImage dashboard = shot("proxies_e2e_dashboard");
  click(kSelector);
  settle(1500);
  const QImage page = shot("proxies_e2e_page");
  ASSERT_TRUE(differ(dashboard, page, QRect(40, 120, 700, 200))) << "no proxies page";

  // The select group "Proxy": alpha, beta, DIRECT. Picking beta reaches the core.
  const auto cardRect = [](int i) { return QRect(cardAt(i) - QPoint(110, 38), cardAt(i) + QPoint(110, 38)); };
  // Where no card is, the page's own colour shows (its lower part stays empty).
  const QRgb background = page.pixel(400, 560);
  auto bare = [background](const QColor& c) { return c.rgb() == background; };
  ASSERT_EQ(pick("Proxy"), "alpha");
  EXPECT_LT(fraction(page, cardRect(2), bare), 0.5) << "no third card (DIRECT)";
  click(cardAt(1));
  EXPECT_TRUE(kstest::waitFor([&] { return pick("Proxy") == "beta"; }, kstest::kGuardMs)) << pick("Proxy").toStdString();
  shot("proxies_e2e_picked");

  // The url-test group "Auto": fixing beta, then releasing it lets the core choose alpha again.
  click(kTabAuto);
  settle(1000);
  const QImage autoTab = shot("proxies_e2e_auto");
  ASSERT_EQ(pick("Auto"), "alpha");
  click(cardAt(1));
  EXPECT_TRUE(kstest::waitFor([&] { return pick("Auto") == "beta"; }, kstest::kGuardMs)) << "the fix did not reach the core";
  settle(800);
  const QImage fixed = shot("proxies_e2e_fixed");
  EXPECT_TRUE(differ(autoTab, fixed, cardRect(1))) << "beta shows no pin";
  click(cardAt(1));
  EXPECT_TRUE(kstest::waitFor([&] { return pick("Auto") == "alpha"; }, kstest::kGuardMs)) << "the release did not reach the core";

  // The group's delay test: beta (nothing listens on its port) shows its failure in red.
  click(kDelayTest);
  QImage tested;
  EXPECT_TRUE(kstest::waitFor([&] {
    tested = shot("proxies_e2e_tested");
    return fraction(tested, cardRect(1), reddish) > 0.001;
  }, kstest::kGuardMs)) << "beta shows no failed result";

  // "Hide timed-out proxies" from the options menu: beta leaves the grid; alpha, the pick in
  // force, stays although it failed too.
  click(kMenu);
  settle(800);
  shot("proxies_e2e_menu");
  click(kHideEntry);
  QImage hidden;
  EXPECT_TRUE(kstest::waitFor([&] {
    hidden = shot("proxies_e2e_hidden");
    return fraction(hidden, cardRect(1), bare) > 0.8;
  }, kstest::kGuardMs)) << "beta is still shown";
  EXPECT_LT(fraction(hidden, cardRect(0), bare), 0.5) << "the pick in force was hidden";
}

}  // namespace

namespace {

// Places of the list view, from its pictures: the first group's header and, unfolded, its
// members' cards (three to a row under the header).
const QPoint kFirstHeader(400, 147);
QPoint memberAt(int index) { return {190 + index * 233, 220}; }

// In list view the page shows the groups folded: the first one unfolds on a tap, and a tap on a
// member's card picks it in the core.
TEST_F(ProxiesPageOnXvfb, ListViewUnfoldsAGroupAndPicks) {
  startProduct(settingsWith("list"));
  click(kSelector);
  settle(1500);
  const QImage folded = shot("proxies_e2e_list");
  ASSERT_EQ(pick("Proxy"), "alpha");
  click(kFirstHeader);
  settle(1000);
  const QImage open = shot("proxies_e2e_list_open");
  EXPECT_TRUE(differ(folded, open, QRect(40, 190, 700, 200))) << "the group did not unfold";
  click(memberAt(1));
  EXPECT_TRUE(kstest::waitFor([&] { return pick("Proxy") == "beta"; }, kstest::kGuardMs)) << pick("Proxy").toStdString();
  settle(800);
  const QImage picked = shot("proxies_e2e_list_picked");
  const QRect betaCard(memberAt(1) - QPoint(110, 40), memberAt(1) + QPoint(110, 40));
  EXPECT_TRUE(differ(open, picked, betaCard)) << "beta shows no tick";
}

}  // namespace
