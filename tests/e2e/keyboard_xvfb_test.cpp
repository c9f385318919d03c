// The keyboard, the wheel and double clicks in the product's real window on a private X server,
// with the stand-in core and panel as processes: Escape goes back on a page pushed beside the rail
// (a tab's own page), closes a field's menu before the form around it, and a page's menu, and goes
// back inside a side sheet before it closes the sheet (also after the sheet's back button took its
// page away), and goes back one page only once a dialog closed a form; a double click on a scrim
// ends there; Tab goes round the page, the bar and the rail, and a pick on the rail keeps the
// keyboard there; the wheel over tabbed pages scrolls them and leaves their pagers on a tab; page
// switches faster than the pages move end with one page fully shown. Input comes from xdotool, the
// screen from pictures of the window (in the gallery), read by regions.
#include "tests/support/core_road.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using kstest::settle;
using kstest::xdo;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kHome(24, 117);           // the rail's entries
const QPoint kProfiles(24, 162);
const QPoint kPlans(24, 208);
const QPoint kMore(24, 256);
const QPoint kAccount(24, 302);
const QPoint kSettingsRow(420, 470);   // the account page's settings row, scrolled to the end
const QPoint kInvitesRow(207, 324);    // the account page's "Invite management", scrolled to the end
const QPoint kGeneralRow(420, 470);    // the tools page's "General" row
const QPoint kMiddle(420, 350);        // where the wheel turns
const QPoint kPortRow(420, 381);       // the general page's "Port" row, scrolled by six steps
const QPoint kMixedField(570, 166);    // the ports form's mixed-port field
const QPoint kChainCard(240, 400);     // the dashboard's "Chain proxy" card
const QPoint kSheetAdd(762, 68);       // the chain-proxy sheet's add button
const QPoint kSheetBack(478, 68);      // the close button of the chain-proxy form, a side sheet over the list's
const QPoint kPageBack(90, 68);        // the back button of a page pushed beside the rail
const QPoint kProxiesRow(420, 417);    // the advanced page's "Proxies"
const QPoint kProxiesAdd(757, 68);     // the custom proxies page's add button: Add, Quick edit
const QPoint kProxiesAddEntry(700, 70);
const QPoint kProxyName(540, 194);     // the proxy form's name field
const QPoint kDiscard(330, 363);       // the "Save changes?" question's "Discard"
const QPoint kPageCorner(700, 560);    // an empty place of the page
const QPoint kConnect(343, 184);       // the dashboard's connect button (three cards)
const QPoint kBell(714, 68);           // the dashboard's bell
const QPoint kLogOutRow(420, 553);     // the account page's "Log out", scrolled to the end
const QRect kPage(70, 90, 720, 500);   // the page area beside the rail, below the header
const QRect kRail(0, 90, 48, 240);     // the rail's entries
const QRect kSheet(450, 110, 340, 480);  // a side sheet's body
const QRect kTitle(60, 40, 400, 56);   // a page's title in the header

QJsonObject settings() {
  return {{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"landingProxyButton", "overrideScriptsButton"}}}}};
}

// The share of pixels of `r` that two pictures have alike (a hover's faint tint counts as alike).
double alike(const QImage& a, const QImage& b, const QRect& r) {
  int same = 0, all = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      ++all;
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) <= 12) ++same;
    }
  return all ? double(same) / all : 0;
}

// The middle height of the rows of `r` where the two pictures differ; -1 when they agree.
int changedAt(const QImage& a, const QImage& b, const QRect& r) {
  long sum = 0, n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        sum += y;
        ++n;
      }
  return n > 20 ? int(sum / n) : -1;
}

class KeyboardOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("keyboard-xvfb-test", QStringLiteral("kestrova-gallery/keyboard-e2e")); }

  QImage grab() { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }
  void atRest() { kstest::atRest(window); }
  // `n` wheel steps at `at` with xdotool's button (4 up, 5 down, 6 left, 7 right), then the page at rest.
  void wheel(QPoint at, int n, int button) {
    xdo({"mousemove", QString::number(400 + at.x()), QString::number(150 + at.y())});
    for (int i = 0; i < n; ++i) xdo({"click", QString::number(button)});
    settle(800);
    atRest();
  }
  void keyAtRest(const QString& name) {
    kstest::key(name);
    settle(500);
    atRest();
  }
  // Two clicks as a hand's double click, at a place of the 800 x 600 window.
  void doubleClick(QPoint p) {
    xdo({"mousemove", QString::number(400 + p.x()), QString::number(150 + p.y())});
    xdo({"click", "--repeat", "2", "--delay", "120", "1"});
  }
  void pressAtRest(QPoint p) {
    press(p, 800);
    atRest();
  }
  // The advanced configuration page at rest, pictured as `name`.
  QImage advancedAtRest(const QString& name) {
    openAdvancedConfig();
    atRest();
    return shot(name);
  }
  // Its custom proxies page, pictured as `name`; the title tells whether it opened over `advanced`.
  QImage customProxies(const QImage& advanced, const QString& name, bool* opened) {
    pressAtRest(kProxiesRow);
    const QImage proxies = shot(name);
    *opened = alike(advanced, proxies, kTitle) < 0.97;
    return proxies;
  }
  // A fresh start on the custom proxies page, pictured under `prefix`; `advanced` gets the page
  // it opened from. A fatal failure when it does not open.
  void startOnCustomProxies(const QString& prefix, QImage& advanced, QImage& proxies) {
    startProduct(settings());
    if (HasFatalFailure()) return;
    advanced = advancedAtRest(prefix + "_advanced");
    bool opened = false;
    proxies = customProxies(advanced, prefix + "_proxies", &opened);
    ASSERT_TRUE(opened) << "the proxies page did not open";
  }
  // The account page scrolled to its end, the way a user gets to the settings.
  QImage accountEnd() {
    pressAtRest(kAccount);
    wheel(QPoint(420, 400), 15, 5);
    return shot("keyboard_e2e_account");
  }
};

// Escape goes back on a page pushed beside the rail (a tab's own page) as its back arrow does: the
// tools page pushed from the account page goes, and on the account page itself Escape does
// nothing.
TEST_F(KeyboardOnXvfb, EscapeGoesBackOnAPagePushedInATab) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  const QImage account = accountEnd();
  pressAtRest(kSettingsRow);
  const QImage tools = shot("keyboard_e2e_tools");
  ASSERT_LT(alike(account, tools, kTitle), 0.97) << "the tools page did not open";
  keyAtRest("Escape");
  EXPECT_GT(alike(account, shot("keyboard_e2e_tools_escaped"), kPage), 0.97) << "Escape did not go back from the tab's own page";
  pressAtRest(kSettingsRow);
  ASSERT_LT(alike(account, shot("keyboard_e2e_tools_again"), kTitle), 0.97) << "the tools page did not open again";
  pressAtRest(kPageBack);
  EXPECT_GT(alike(account, shot("keyboard_e2e_tools_back"), kPage), 0.97) << "the back button did not go back";
  keyAtRest("Escape");
  EXPECT_GT(alike(account, shot("keyboard_e2e_account_escaped"), kPage), 0.97) << "Escape left the account page";
}

// In the ports form, Escape closes the mixed-port field's menu and leaves the form open; the next
// one closes the form.
TEST_F(KeyboardOnXvfb, EscapeClosesTheFieldsMenuBeforeTheForm) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  accountEnd();
  pressAtRest(kSettingsRow);
  pressAtRest(kGeneralRow);
  wheel(kMiddle, 3, 5);
  wheel(kMiddle, 3, 5);
  const QImage general = shot("keyboard_e2e_general");
  pressAtRest(kPortRow);
  const QImage form = shot("keyboard_e2e_ports");
  ASSERT_LT(alike(general, form, kPage), 0.8) << "the ports form did not open";
  press(kMixedField, 400);
  const QImage focused = grab();
  xdo({"click", "3"});
  // The menu shows when the product gets to it: a busy machine can hold it past any pause.
  kstest::waitFor([&] { return alike(focused, grab(), kPage) < 0.98; }, kstest::kGuardMs);
  atRest();
  const QImage menu = shot("keyboard_e2e_ports_menu");
  ASSERT_LT(alike(focused, menu, kPage), 0.98) << "no menu opened on the field";
  keyAtRest("Escape");
  const QImage closed = shot("keyboard_e2e_ports_menu_escaped");
  EXPECT_GT(alike(focused, closed, kPage), 0.99) << "Escape did not close just the field's menu";
  keyAtRest("Escape");
  EXPECT_GT(alike(general, shot("keyboard_e2e_ports_escaped"), kPage), 0.97) << "the second Escape did not close the form";
}

// The chain-proxy side sheet: Escape takes its form (a side sheet of its own over the list's)
// away and then the list's sheet; after the form's close button took it away, Escape still closes
// the list's sheet.
TEST_F(KeyboardOnXvfb, EscapeGoesBackInsideASideSheetThenClosesIt) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  const QImage dashboard = shot("keyboard_e2e_dashboard");
  for (bool backButton : {true, false}) {
    SCOPED_TRACE(backButton ? "back button" : "Escape");
    pressAtRest(kChainCard);
    const QImage sheet = shot("keyboard_e2e_sheet");
    ASSERT_LT(alike(dashboard, sheet, kPage), 0.8) << "the chain-proxy sheet did not open";
    pressAtRest(kSheetAdd);
    const QImage editor = shot("keyboard_e2e_sheet_editor");
    // The form's sheet covers the list's, its scrim darkening the page beside it once more.
    ASSERT_LT(alike(sheet, editor, kPage), 0.8) << "the form did not open";
    if (backButton) pressAtRest(kSheetBack);
    else keyAtRest("Escape");
    EXPECT_GT(alike(sheet, shot(backButton ? "keyboard_e2e_sheet_back" : "keyboard_e2e_sheet_escaped"), kPage), 0.97)
        << "the form did not go alone";
    keyAtRest("Escape");
    EXPECT_GT(alike(dashboard, shot("keyboard_e2e_sheet_closed"), kPage), 0.97) << "Escape did not close the sheet";
  }
}

// Advanced configuration -> Proxies -> Add opens the proxy form; Escape there asks whether to
// keep it, and Discard closes the question and the form. Escape then goes back one page only, to
// the advanced page, also after a click on the page.
TEST_F(KeyboardOnXvfb, EscapeGoesBackOnePageAfterADialogClosedTheForm) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  const QImage advanced = advancedAtRest("keyboard_e2e_advanced");
  for (bool click : {false, true}) {
    SCOPED_TRACE(click ? "after a click on the page" : "at once");
    bool opened = false;
    const QImage proxies = customProxies(advanced, "keyboard_e2e_custom_proxies", &opened);
    ASSERT_TRUE(opened) << "the proxies page did not open";
    pressAtRest(kProxiesAdd);
    shot("keyboard_e2e_custom_proxies_menu");
    pressAtRest(kProxiesAddEntry);
    const QImage form = shot("keyboard_e2e_proxy_form");
    ASSERT_LT(alike(proxies, form, kPage), 0.9) << "the proxy form did not open";
    // A name typed in: leaving the form now asks first.
    pressAtRest(kProxyName);
    kstest::typeText(QStringLiteral("Lisbon"));
    settle(400);
    atRest();
    const QImage typed = shot("keyboard_e2e_proxy_form_typed");
    keyAtRest("Escape");
    const QImage asked = shot("keyboard_e2e_proxy_form_asked");
    ASSERT_LT(alike(typed, asked, QRect(0, 0, 800, 600)), 0.99) << "Escape asked nothing";
    ASSERT_LT(alike(proxies, asked, kPage), 0.9) << "Escape closed the form without asking";
    pressAtRest(kDiscard);
    const QImage discarded = shot("keyboard_e2e_proxy_form_discarded");
    ASSERT_GT(alike(proxies, discarded, kPage), 0.97) << "Discard did not close the form";
    if (click) pressAtRest(kPageCorner);
    keyAtRest("Escape");
    EXPECT_GT(alike(advanced, shot("keyboard_e2e_custom_proxies_escaped"), kPage), 0.97)
        << "Escape did not go back to the advanced page, or went further";
  }
}

// Advanced configuration -> Proxies -> Add with a name typed in, then Home on the rail and back on
// the account entry: the form is there still, with the name.
TEST_F(KeyboardOnXvfb, AFormLeftThroughTheRailIsThereOnComingBack) {
  QImage advanced, proxies;
  startOnCustomProxies("keyboard_e2e_rail", advanced, proxies);
  if (HasFatalFailure()) return;
  pressAtRest(kProxiesAdd);
  pressAtRest(kProxiesAddEntry);
  pressAtRest(kProxyName);
  kstest::typeText(QStringLiteral("Lisbon"));
  settle(400);
  atRest();
  const QImage typed = shot("keyboard_e2e_rail_form_typed");
  ASSERT_LT(alike(proxies, typed, kPage), 0.9) << "the proxy form did not open";
  pressAtRest(kHome);
  const QImage home = shot("keyboard_e2e_rail_home");
  ASSERT_LT(alike(typed, home, kPage), 0.8) << "Home did not show the dashboard";
  pressAtRest(kAccount);
  const QImage back = shot("keyboard_e2e_rail_back");
  EXPECT_GT(alike(typed, back, kPage), 0.98) << "the form with its name did not come back";
}

// The proxies page's add menu: Escape closes the menu and leaves the page where it is; the next
// Escape goes back from the page (a tab's own page) to the advanced page.
TEST_F(KeyboardOnXvfb, EscapeClosesAMenuAndLeavesThePageItOpenedOn) {
  QImage advanced, proxies;
  startOnCustomProxies("keyboard_e2e_menu", advanced, proxies);
  if (HasFatalFailure()) return;
  pressAtRest(kProxiesAdd);
  const QRect menuArea(600, 30, 200, 120);
  ASSERT_LT(alike(proxies, shot("keyboard_e2e_menu_open"), menuArea), 0.9) << "no menu opened";
  keyAtRest("Escape");
  const QImage closed = shot("keyboard_e2e_menu_escaped");
  EXPECT_GT(alike(proxies, closed, menuArea), 0.97) << "Escape did not close the menu";
  EXPECT_GT(alike(proxies, closed, kTitle), 0.97) << "Escape took the page away with the menu";
  keyAtRest("Escape");
  EXPECT_GT(alike(advanced, shot("keyboard_e2e_menu_page_escaped"), kPage), 0.97) << "Escape did not go back from the page";
}

// A double click on a scrim ends there, both its presses: over the notice center's scrim it leaves
// the running core alone (the connect button lies under it), and over the Log out alert's scrim
// the account page stays (its settings row lies under it).
TEST_F(KeyboardOnXvfb, ADoubleClickOnAScrimEndsThere) {
  startProduct(kstest::threeCardSettings());
  if (HasFatalFailure()) return;
  startProxyAt(kConnect);
  atRest();
  const QImage running = shot("keyboard_e2e_scrim_running");
  pressAtRest(kBell);
  ASSERT_LT(alike(running, shot("keyboard_e2e_scrim_notices"), kPage), 0.9) << "the notice center did not open";
  doubleClick(kConnect);
  atRest();
  EXPECT_GT(alike(running, shot("keyboard_e2e_scrim_notices_closed"), kPage), 0.9) << "the notice center did not close";
  EXPECT_TRUE(state()["listening"].toBool()) << "the second press reached the connect button under the scrim";
  const QImage account = accountEnd();
  pressAtRest(kLogOutRow);
  ASSERT_LT(alike(account, shot("keyboard_e2e_scrim_log_out"), kPage), 0.95) << "no Log out alert";
  doubleClick(kSettingsRow);
  atRest();
  EXPECT_GT(alike(account, shot("keyboard_e2e_scrim_log_out_closed"), kPage), 0.97)
      << "the second press reached the settings row under the scrim";
}

// Tab goes from the dashboard's first control over the bar to the rail and comes back round to
// the first control; Return on a rail entry shows its page and the keyboard stays on the entry
// (its focus ring), and the next Tab takes the ring away from it.
TEST_F(KeyboardOnXvfb, TabGoesRoundOverTheRailAndAPickKeepsItThere) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  const QImage rest = shot("keyboard_e2e_tab_rest");
  keyAtRest("Tab");
  const QImage first = shot("keyboard_e2e_tab_first");
  ASSERT_LT(alike(rest, first, kPage), 0.999) << "the first Tab showed no focus on the page";
  ASSERT_EQ(changedAt(rest, first, kRail), -1) << "the first Tab went to the rail";
  // The rail entries the focus passed, by height, until it came back to the first control.
  QList<int> railSteps;
  bool round = false;
  for (int i = 0; i < 40 && !round; ++i) {
    keyAtRest("Tab");
    const QImage now = grab();
    const int at = changedAt(rest, now, kRail);
    if (at >= 0) railSteps << at;
    round = alike(first, now, QRect(0, 0, 800, 600)) > 0.999;
  }
  shot("keyboard_e2e_tab_round");
  EXPECT_TRUE(round) << "Tab did not come back round to the first control";
  ASSERT_GE(railSteps.size(), 5) << "Tab passed the rail's entries at " << ::testing::PrintToString(railSteps);

  // Back onto the plans entry, picked with Return.
  bool onPlans = false;
  QImage before;
  for (int i = 0; i < 12 && !onPlans; ++i) {
    keyAtRest("shift+Tab");
    before = grab();
    onPlans = std::abs(changedAt(rest, before, kRail) - kPlans.y()) < 12;
  }
  ASSERT_TRUE(onPlans) << "shift+Tab did not reach the plans entry";
  shot("keyboard_e2e_tab_on_plans");
  keyAtRest("Return");
  const QImage picked = shot("keyboard_e2e_tab_picked");
  ASSERT_LT(alike(before, picked, kPage), 0.8) << "Return on the plans entry did not show the plans page";
  const QRect plansEntry(0, kPlans.y() - 22, 48, 44);
  EXPECT_LT(alike(rest, picked, plansEntry), 0.95) << "the plans entry shows no focus after the pick";
  // The next Tab takes the focus on: the plans entry shows it no more.
  keyAtRest("Tab");
  const QImage next = shot("keyboard_e2e_tab_after_pick");
  EXPECT_LT(alike(picked, next, plansEntry), 0.98) << "the plans entry kept its focus ring after Tab went on";
}

// The wheel over tabbed pages (the plans page; the invite sheet) scrolls them down and back up to
// where they were, and a sideways wheel over the plans leaves the pager on a tab, never between
// two with the cards cut.
TEST_F(KeyboardOnXvfb, TheWheelOverTabbedPagesScrollsThemAndLeavesThePagerOnATab) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  pressAtRest(kPlans);
  const QImage plans = shot("keyboard_e2e_plans");
  wheel(kMiddle, 3, 5);
  const QImage down = shot("keyboard_e2e_plans_down");
  EXPECT_LT(alike(plans, down, kPage), 0.9) << "the wheel did not scroll the plans page";
  wheel(kMiddle, 6, 4);
  EXPECT_GT(alike(plans, shot("keyboard_e2e_plans_up"), kPage), 0.99) << "the plans page did not come back to its top and tab";
  // The cards' left edge, where any tab's cards start.
  const QRect cardEdges(56, 170, 20, 330);
  for (int button : {7, 6}) {
    wheel(kMiddle, 1, button);
    const QImage sideways = shot(QStringLiteral("keyboard_e2e_plans_sideways_%1").arg(button));
    EXPECT_GT(alike(plans, sideways, cardEdges), 0.98) << "the pager stopped between two tabs (button " << button << ")";
  }

  accountEnd();
  pressAtRest(kInvitesRow);
  settle(1500);
  atRest();
  const QImage invites = shot("keyboard_e2e_invites");
  // Ten steps bring the tabs' pager under the pointer: the steps over it scroll the sheet too.
  wheel(QPoint(620, 400), 10, 5);
  const QImage invitesDown = shot("keyboard_e2e_invites_down");
  EXPECT_LT(alike(invites, invitesDown, kSheet), 0.9) << "the wheel did not scroll the invite sheet";
  wheel(QPoint(620, 400), 14, 4);
  EXPECT_GT(alike(invites, shot("keyboard_e2e_invites_up"), kSheet), 0.99) << "the invite sheet did not come back to its top";
}

// Rail clicks, pushes and Escape faster than the pages move: once all is still, the dashboard
// looks as it did before, with no page left half faded over it.
TEST_F(KeyboardOnXvfb, RapidSwitchesEndWithOnePageFullyShown) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  const QImage dashboard = shot("keyboard_e2e_stress_before");
  auto quick = [](QPoint p, int ms) {
    xdo({"mousemove", QString::number(400 + p.x()), QString::number(150 + p.y())});
    xdo({"click", "1"});
    settle(ms);
  };
  auto escape = [](int ms) {
    kstest::key("Escape");
    settle(ms);
  };
  // Each round at another pace, so that switches land at different points of the fades.
  for (int round = 0; round < 6; ++round) {
    const int ms = 30 + 25 * round;
    quick(kPlans, ms);
    quick(kProfiles, ms);
    quick(kAccount, ms);
    quick(kMore, ms);
    quick(kHome, ms);
    quick(kChainCard, ms);
    escape(ms);
    quick(kAccount, ms);
    quick(kInvitesRow, ms);
    escape(ms);
    quick(kPlans, ms);
    quick(kHome, ms);
  }
  settle(1500);
  atRest();
  const QImage after = shot("keyboard_e2e_stress_after");
  EXPECT_GT(alike(dashboard, after, kPage), 0.99) << "the dashboard is not shown alone and fully";
}

}  // namespace
