// The home shell across window widths in the product's real window on a private X server, with the
// stand-in core and panel as processes: a page opened in the narrow shell (the floating dock) and
// the window then widened, or opened wide and the window narrowed and widened again, leaves the
// product running with the side rail beside the page, and the narrow page's bar shows no action of
// the page below it. Input and window sizes come from xdotool, the screen from pictures of the
// window (in the gallery), read by regions.
#include "tests/support/core_road.h"

#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using kstest::darkInk;
using kstest::fraction;
using kstest::settle;
using kstest::xdo;

// Places in the window at the screen's top left corner, from pictures of the pages.
const QPoint kDockAccount(432, 428);   // the dock's "My Profile" at 560 x 480
const QPoint kNarrowSettings(280, 262);  // the account page's settings row, scrolled to the end
const QRect kNarrowBarEnd(498, 48, 40, 40);  // the end of a narrow page's bar (the account page's refresh)
const QPoint kNarrowNodes(280, 350);   // the dashboard's "Node selection" at 560 x 480, scrolled
const QPoint kRailAccount(60, 301);    // the extended rail's "My Profile" at 1200 x 850
const QPoint kRailHome(60, 117);
const QPoint kWideSettings(720, 715);  // the account page's settings row beside the rail at 1200 x 850, scrolled
const QPoint kWideBack(262, 68);       // a page's back button beside the extended rail
const QRect kRailEntries(0, 140, 220, 130);  // the extended rail's Profiles, Plans and More
const QRect kRailAccountEntry(0, 284, 220, 34);  // the extended rail's "My Profile"
const QRect kWideTitle(240, 40, 300, 56);     // a page's title beside the extended rail
const QPoint kNarrowBell(466, 68);     // the dashboard's bell at 560 x 480
const QPoint kDockHome(127, 428);      // the dock's "Home" at 560 x 480
const QPoint kNarrowBack(36, 68);      // a narrow page's back button
const QPoint kDockProfiles(203, 428);  // the dock's "Profiles" at 560 x 480
const QPoint kDockPlans(280, 428);     // the dock's "Plans" at 560 x 480
const QPoint kNarrowBuy(280, 295);     // the first plan's "Buy" at 560 x 480, scrolled by two steps
const QPoint kNarrowAdd(518, 68);      // the profiles page's add button at 560 x 480
const QRect kNarrowAddButton(500, 50, 36, 36);
const QRect kNarrowAddMenu(400, 52, 90, 26);     // its menu's first row, over the bar
const QRect kMaximisedAddMenu(1420, 52, 100, 26);
const QRect kNarrowFirstNotice(56, 125, 200, 25);  // the notice page's first title, narrow
const QRect kWideFirstNotice(280, 125, 200, 25);   // and beside the extended rail
const QPoint kWideNodes(840, 250);     // the dashboard's "Node selection" at 1200 x 850
const QPoint kToolsRequests(280, 144);  // the tools page's "Requests" at 560 x 480 (x 720 beside the rail)
const QPoint kToolsResources(280, 197);
const QPoint kNarrowOrders(280, 251);  // the account page's "Orders" at 560 x 480, scrolled by four steps
const QPoint kWideOrders(720, 490);    // and beside the rail at 1200 x 850
const QPoint kWideAdvanced(700, 417);  // the tools page's "Advanced configuration" beside the rail
const QPoint kWideProxies(700, 417);   // the advanced page's "Proxies"
const QPoint kWideAddProxy(710, 500);  // the empty proxies page's "Add"
const QPoint kWideEditorName(690, 203);    // the proxy editor's name field, and its server field, on
const QPoint kWideEditorServer(690, 309);  // its form sheet in the middle of the window
const QRect kWideNameText(670, 190, 110, 26);    // where the typed name and server show there
const QRect kWideServerText(590, 296, 190, 26);
const QRect kNarrowEditorTitle(200, 245, 160, 30);  // the editor's title on the narrow bottom sheet
const QRect kNarrowNameText(400, 333, 115, 28);     // and the typed name there
const QPoint kWideThemeRow(720, 364);  // the tools page's "Theme" beside the extended rail
const QPoint kNarrowLanguage(480, 311);  // the tools page's language value at 560 x 480
const QRect kNarrowBody(0, 100, 560, 300);   // a page's body at 560 x 480, above the dock
const QRect kNarrowDock(70, 408, 420, 40);   // the dock's entries at 560 x 480
const QRect kNarrowHeader(0, 36, 560, 60);   // the page's bar at 560 x 480
const QRect kNarrowMenuRows(372, 180, 80, 150);  // the language menu's rows there, open on the tools page
const QPoint kLaptopNodes(600, 250);   // the dashboard's "Node selection" at 800 x 600
const QRect kLaptopTitle(60, 40, 300, 56);  // a page's title beside the rail at 800 x 600

// The share of pixels of `r` that two pictures have alike.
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

class ShellOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("shell-xvfb-test", QStringLiteral("kestrova-gallery/shell-e2e")); }

  // The window at the screen's top left corner at `w` x `h`, given time to lay out anew.
  void resizeTo(int w, int h, int settleMs = 2500) {
    const QString id = QString::number(window);
    xdo({"windowmove", "--sync", id, "0", "0"});
    xdo({"windowsize", "--sync", id, QString::number(w), QString::number(h)});
    settle(settleMs);
    kstest::atRest(window);
  }
  // A press and release like a hand's at a place of the window at the top left corner; then the
  // window is let come to rest (a page still sliding in on a loaded machine is not yet there).
  void tap(QPoint p, int settleMs = 1500) {
    xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    xdo({"mousedown", "1"});
    QThread::msleep(120);
    xdo({"mouseup", "1"});
    settle(settleMs);
    kstest::atRest(window);
  }
  void wheelDown(QPoint at, int steps) {
    xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    for (int i = 0; i < steps; ++i) xdo({"click", "5"});
    settle(800);
  }
  bool running() { return product && product->state() == QProcess::Running; }
  // The app's settings as the product stored them last.
  QJsonObject storedConfig() {
    QFile f(home.filePath("shared_preferences.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString config = QJsonDocument::fromJson(f.readAll()).object()["kestrov.config"].toString();
    return QJsonDocument::fromJson(config.toUtf8()).object();
  }
  // The window's width as the X server has it.
  int windowWidth() {
    if (!window) return -1;  // xwininfo would wait for a click on a window
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {"-id", QString::number(window)});
    p.waitForFinished(10000);
    const auto m = QRegularExpression(QStringLiteral("Width:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // The header's maximise (or restore) button, the third of its four 46-pixel buttons from the
  // right; true once the window has the width asked for.
  // The press waits until the window is drawn at rest: a header still drawn at the last width
  // has another button (or the drag area) under that place.
  bool pressMaximise(int expectWidth) {
    kstest::atRest(window);
    tap(QPoint(windowWidth() - 46 - 23, 16), 500);
    const bool sized = kstest::waitFor([&] { return windowWidth() == expectWidth; }, kstest::kGuardMs);
    settle(1500);
    kstest::atRest(window);
    return sized;
  }

  // The rail at 1200 x 850 on the home page, to compare later pictures with.
  QImage wideReference() {
    resizeTo(1200, 850);
    tap(kRailHome);
    return shot("shell_e2e_wide_home");
  }
  // The tools page from the narrow shell: the dock's account entry, the settings row at the end.
  void openToolsNarrow() {
    tap(kDockAccount);
    wheelDown(QPoint(280, 250), 15);
    tap(kNarrowSettings, 2000);
  }
  // The tools page beside the rail at 1200 x 850.
  void openToolsWide() {
    tap(kRailAccount);
    wheelDown(QPoint(720, 450), 15);
    tap(kWideSettings, 2000);
  }
  // A tap, then the window at rest.
  void tapAtRest(QPoint p) {
    tap(p, 0);
    kstest::atRest(window);
  }
  void resizeAtRest(int w, int h) {
    resizeTo(w, h, 0);
    kstest::atRest(window);
  }
  // `steps` wheel steps down (button 5) or up (4) at `at`, then the window at rest.
  void wheelAtRest(QPoint at, int steps, int button = 5) {
    xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    for (int i = 0; i < steps; ++i) xdo({"click", QString::number(button)});
    kstest::atRest(window);
  }
  void keyAtRest(const QString& name) {
    kstest::key(name);
    kstest::atRest(window);
  }
  // Where the screen reader finds a node named `name` on the screen; empty when none shows.
  QRect shownNode(const QString& name) {
    for (const kstest::ReaderNode& n : reader->nodes())
      if (n.name == name) {
        const QRect r = reader->extents(n);
        if (!r.isEmpty()) return r;
      }
    return {};
  }
  // The window once at rest, pictured as `name`.
  QImage restShot(const QString& name) {
    kstest::atRest(window);
    return shot(name);
  }
  // The rail stands beside a page titled in the wide style: the window is whole.
  void expectWholeShell(const QImage& reference, const QImage& now, const char* what, const QRect& rail = kRailEntries) {
    EXPECT_TRUE(running()) << what << ": the product ended";
    EXPECT_GT(alike(reference, now, rail), 0.97) << what << ": no side rail";
    EXPECT_GT(fraction(now, kWideTitle, darkInk), 0.02) << what << ": no page title beside the rail";
  }
};

// The crash of the issue and what followed it: the tools page opened in the narrow shell, then the
// window widened, shows beside the rail, and its narrow bar never showed the account page's refresh.
TEST_F(ShellOnXvfb, ThePageOpenedNarrowStaysWholeWhenTheWindowWidens) {
  startProduct(kstest::threeCardSettings());
  const QImage reference = wideReference();
  resizeTo(560, 480);
  openToolsNarrow();
  const QImage narrow = shot("shell_e2e_narrow_tools");
  EXPECT_LT(fraction(narrow, kNarrowBarEnd, darkInk), 0.01) << "the account page's refresh shows on the tools page";
  resizeTo(1200, 850, 3000);
  expectWholeShell(reference, shot("shell_e2e_widened_tools"), "widened");
  // A page opened from the narrow page (the theme page over the tools page) leaves with it.
  resizeTo(560, 480, 3000);
  tap(QPoint(280, 364), 2000);  // the tools page's "Theme"
  shot("shell_e2e_narrow_theme");
  resizeTo(1200, 850, 3000);
  expectWholeShell(reference, shot("shell_e2e_widened_theme"), "widened from the theme page");
  // Back to narrow and wide again: the page follows each time.
  resizeTo(560, 480, 3000);
  EXPECT_TRUE(running());
  EXPECT_LT(fraction(shot("shell_e2e_narrowed_again_tools"), kNarrowBarEnd, darkInk), 0.01);
  resizeTo(1200, 850, 3000);
  expectWholeShell(reference, shot("shell_e2e_widened_again_tools"), "widened again");
  // The account page's settings row, built narrow, opens beside the rail after these changes.
  tap(kWideBack, 2000);
  shot("shell_e2e_widened_account");
  openToolsWide();
  expectWholeShell(reference, shot("shell_e2e_opened_wide_tools"), "opened wide");
}

// The proxies page opened from the dashboard in the narrow shell moves beside the rail.
TEST_F(ShellOnXvfb, TheProxiesPageOpenedNarrowMovesBesideTheRail) {
  startProduct(kstest::threeCardSettings());
  const QImage reference = wideReference();
  resizeTo(560, 480);
  wheelDown(QPoint(280, 250), 3);
  shot("shell_e2e_narrow_dashboard");
  tap(kNarrowNodes, 2000);
  shot("shell_e2e_narrow_proxies");
  resizeTo(1200, 850, 3000);
  expectWholeShell(reference, shot("shell_e2e_widened_proxies"), "widened");
}

// Opened wide, then narrowed and widened: the page comes back beside the rail.
TEST_F(ShellOnXvfb, ThePageOpenedWideSurvivesNarrowingAndWideningAgain) {
  startProduct(kstest::threeCardSettings());
  const QImage reference = wideReference();
  openToolsWide();
  expectWholeShell(reference, shot("shell_e2e_wide_tools"), "opened wide");
  resizeTo(560, 480, 3000);
  EXPECT_TRUE(running());
  const QImage narrow = shot("shell_e2e_narrowed_tools");
  EXPECT_LT(fraction(narrow, kNarrowBarEnd, darkInk), 0.01) << "the account page's refresh shows on the tools page";
  resizeTo(1200, 850, 3000);
  expectWholeShell(reference, shot("shell_e2e_rewidened_tools"), "widened again");
}

// The proxy editor opened from the proxies page beside the rail with a name and a server typed,
// then the window narrowed and widened again: the editor stays open with what was typed each time,
// a bottom sheet narrow, a form sheet wide whose scrim covers the rail too.
TEST_F(ShellOnXvfb, TheProxyEditorKeepsWhatWasTypedAcrossNarrowAndWide) {
  startProduct(kstest::threeCardSettings());
  const QImage reference = wideReference();
  openToolsWide();
  tap(kWideAdvanced, 2000);
  shot("shell_e2e_editor_advanced");
  tap(kWideProxies, 2000);
  tap(kWideAddProxy, 2000);
  tap(kWideEditorName, 600);
  xdo({"type", "--delay", "25", "Edge"});
  tap(kWideEditorServer, 600);
  xdo({"type", "--delay", "25", "edge.example.com"});
  settle(1200);
  const QImage typed = shot("shell_e2e_editor_typed");
  ASSERT_GT(fraction(typed, kWideNameText, darkInk), 0.01) << "no name typed";
  ASSERT_GT(fraction(typed, kWideServerText, darkInk), 0.01) << "no server typed";
  resizeTo(560, 480, 3000);
  ASSERT_TRUE(running()) << "the product ended when narrowed";
  const QImage narrow = shot("shell_e2e_editor_narrowed");
  EXPECT_GT(fraction(narrow, kNarrowEditorTitle, darkInk), 0.01) << "no editor over the narrow window";
  EXPECT_GT(fraction(narrow, kNarrowNameText, darkInk), 0.01) << "the typed name is gone narrow";
  resizeTo(1200, 850, 3000);
  ASSERT_TRUE(running()) << "the product ended when widened";
  const QImage widened = shot("shell_e2e_editor_widened");
  // The rail under the editor's scrim, as when it was typed.
  EXPECT_GT(alike(typed, widened, kRailEntries), 0.97) << "no side rail";
  EXPECT_LT(alike(reference, widened, kRailEntries), 0.5) << "the rail is left bright beside the editor";
  EXPECT_GT(alike(typed, widened, kWideNameText), 0.95) << "the name is not as typed";
  EXPECT_GT(alike(typed, widened, kWideServerText), 0.95) << "the server is not as typed";
}

// The tools page's theme and general pages, each opened wide and then narrow: the window crosses
// to the other layout and back, and the page is where the user was each time, over the whole
// window narrow and beside the rail wide, the same as opened there (read by the page's body).
TEST_F(ShellOnXvfb, TheThemeAndGeneralPagesStayOpenAcrossNarrowAndWide) {
  struct Row {
    const char* name;
    QPoint wide, narrow;  // its row on the tools page at 1200 x 850 and at 560 x 480
  };
  const Row rows[] = {{"theme", {720, 364}, {280, 364}}, {"general", {720, 470}, {280, 462}}};
  const QRect wideBody(240, 100, 940, 500), narrowBody(0, 100, 560, 360);
  startProduct(kstest::threeCardSettings());
  resizeTo(1200, 850);
  openToolsWide();
  const QImage toolsWide = shot("shell_e2e_kept_tools_wide");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString name = QString::fromLatin1(row.name);
    tap(row.wide, 2000);
    const QImage openedWide = shot("shell_e2e_kept_" + name + "_opened_wide");
    ASSERT_LT(alike(toolsWide, openedWide, wideBody), 0.97) << "the page did not open";
    resizeTo(560, 480, 3000);
    ASSERT_TRUE(running()) << "the product ended when narrowed";
    const QImage narrowed = shot("shell_e2e_kept_" + name + "_narrowed");
    resizeTo(1200, 850, 3000);
    EXPECT_GT(alike(openedWide, shot("shell_e2e_kept_" + name + "_widened_again"), wideBody), 0.99) << "widened again, the page is gone";
    // Opened narrow from the tools page, it looks as it did when narrowed.
    tap(kWideBack, 2000);
    resizeTo(560, 480, 3000);
    const QImage toolsNarrow = shot("shell_e2e_kept_" + name + "_tools_narrow");
    EXPECT_LT(alike(toolsNarrow, narrowed, narrowBody), 0.97) << "narrowed, the page was gone";
    tap(row.narrow, 2000);
    const QImage openedNarrow = shot("shell_e2e_kept_" + name + "_opened_narrow");
    EXPECT_GT(alike(narrowed, openedNarrow, narrowBody), 0.99) << "narrowed, the page was not where the user was";
    resizeTo(1200, 850, 3000);
    EXPECT_GT(alike(openedWide, shot("shell_e2e_kept_" + name + "_widened"), wideBody), 0.99) << "widened, the page is gone";
    resizeTo(560, 480, 3000);
    EXPECT_GT(alike(openedNarrow, shot("shell_e2e_kept_" + name + "_narrowed_again"), narrowBody), 0.99)
        << "narrowed again, the page is gone";
    // Back on the tools page beside the rail for the next row.
    tap(kNarrowBack, 2000);
    resizeTo(1200, 850, 3000);
    ASSERT_GT(alike(toolsWide, shot("shell_e2e_kept_" + name + "_tools_again"), wideBody), 0.99) << "the tools page is gone";
  }
}

// The theme page's road at one window size: where its rows are, from pictures of the pages.
struct ThemeRoad {
  const char* name;
  QSize size, other;           // the window, and the size it crosses to and back
  QPoint language, spanish;    // the tools page's language value and its menu's "Spanish"
  QPoint themeRow;             // the tools page's "Theme"
  QPoint wheelAt;
  int toModes;                 // wheel steps from the page's top to the theme mode rows
  QPoint light, dark, automatic;
  int toColors;                // further steps to the theme colours
  QPoint red, green;
  QPoint textScaleSwitch, textScaleSlider;  // at the page's end
};

// At each size a user changes the language on the tools page, then on the theme page the theme
// mode back and forth, the theme colour and the text scale, and crosses to the other width and
// back with the theme page open (wide, with the proxies page open on the home page throughout, then
// crossed from it too): the window stays, and the last choices are stored.
TEST_F(ShellOnXvfb, TheThemePageChangesEverySettingAndCrossesWidthsAlive) {
  const ThemeRoad roads[] = {
      {"narrow", {560, 480}, {1200, 850}, {480, 311}, {423, 236}, {280, 364}, {280, 250}, 6, {120, 269}, {120, 322}, {120, 216},
       6, {252, 286}, {402, 286}, {367, 302}, {420, 417}},
      {"wide", {1200, 850}, {560, 480}, {1120, 311}, {1070, 405}, {720, 364}, {720, 450}, 4, {340, 389}, {340, 442}, {340, 336},
       0, {476, 766}, {629, 766}, {797, 672}, {850, 787}},
  };
  for (const ThemeRoad& road : roads) {
    SCOPED_TRACE(road.name);
    const QString name = QString::fromLatin1(road.name);
    startProduct(kstest::threeCardSettings());
    resizeTo(road.size.width(), road.size.height());
    const bool narrow = road.size.width() < 800;
    // Wide, each rail page keeps its own pages: the proxies page stays open on the home page
    // while the settings change on the account page.
    if (!narrow) {
      tap(kRailHome);
      tap(kWideNodes, 2000);
      shot("shell_e2e_theme_" + name + "_proxies");
    }
    if (narrow) openToolsNarrow();
    else openToolsWide();
    tap(road.language, 1500);
    shot("shell_e2e_theme_" + name + "_language_menu");
    tap(road.spanish, 2000);
    ASSERT_TRUE(running()) << "the product ended after the language";
    tap(road.themeRow, 2000);
    wheelDown(road.wheelAt, road.toModes);
    shot("shell_e2e_theme_" + name + "_modes");
    for (QPoint mode : {road.dark, road.light, road.automatic, road.dark}) {
      tap(mode, 1500);
      ASSERT_TRUE(running()) << "the product ended after a theme mode";
    }
    shot("shell_e2e_theme_" + name + "_dark");
    wheelDown(road.wheelAt, road.toColors);
    for (QPoint color : {road.red, road.green}) {
      tap(color, 1500);
      ASSERT_TRUE(running()) << "the product ended after a theme colour";
    }
    shot("shell_e2e_theme_" + name + "_colors");
    wheelDown(road.wheelAt, 30);
    shot("shell_e2e_theme_" + name + "_end");
    tap(road.textScaleSwitch, 1500);  // "Custom"
    tap(road.textScaleSlider, 1500);
    ASSERT_TRUE(running()) << "the product ended after the text scale";
    shot("shell_e2e_theme_" + name + "_text_scale");
    resizeTo(road.other.width(), road.other.height(), 3000);
    ASSERT_TRUE(running()) << "the product ended when the window crossed widths";
    shot("shell_e2e_theme_" + name + "_crossed");
    resizeTo(road.size.width(), road.size.height(), 3000);
    ASSERT_TRUE(running()) << "the product ended when the window crossed back";
    shot("shell_e2e_theme_" + name + "_back");
    if (!narrow) {
      tap(kRailHome, 2000);
      shot("shell_e2e_theme_" + name + "_proxies_after");
      resizeTo(road.other.width(), road.other.height(), 3000);
      ASSERT_TRUE(running()) << "the product ended when the window crossed widths from the proxies page";
      resizeTo(road.size.width(), road.size.height(), 3000);
      ASSERT_TRUE(running()) << "the product ended when the window crossed back to the proxies page";
    }
    const QJsonObject stored = storedConfig();
    EXPECT_EQ(stored["themeProps"].toObject()["themeMode"].toString(), "dark");
    EXPECT_TRUE(stored["themeProps"].toObject()["textScale"].toObject()["enable"].toBool()) << "the text scale is not custom";
    EXPECT_EQ(stored["appSettingProps"].toObject()["locale"].toString(), "es");
    stopProduct();
  }
}

// The other pages that show bar items (the tools page's requests and resources, the orders, the
// proxies page), each opened at each size under the settings the theme road leaves (Spanish, dark,
// a custom text scale), then the window crossed to the other width and back with it open. Each
// page has a product start of its own: a page lost across widths would leave the next road's
// places elsewhere.
TEST_F(ShellOnXvfb, EachPageWithBarItemsCrossesWidthsAliveUnderChangedSettings) {
  struct Page {
    const char* name;
    std::function<void(bool narrow)> open;
  };
  auto x = [](bool narrow, QPoint p) { return narrow ? p : QPoint(p.x() + 440, p.y()); };
  const Page pages[] = {
      {"requests", [&](bool narrow) {
         narrow ? openToolsNarrow() : openToolsWide();
         tap(x(narrow, kToolsRequests), 2000);
       }},
      {"resources", [&](bool narrow) {
         narrow ? openToolsNarrow() : openToolsWide();
         tap(x(narrow, kToolsResources), 2000);
       }},
      {"orders", [&](bool narrow) {
         if (narrow) {
           tap(kDockAccount);
           wheelDown(QPoint(280, 250), 4);
           tap(kNarrowOrders, 3000);
         } else {
           tap(kRailAccount);
           tap(kWideOrders, 3000);
         }
       }},
      {"proxies", [&](bool narrow) {
         if (narrow) {
           wheelDown(QPoint(280, 250), 3);
           tap(kNarrowNodes, 2000);
         } else {
           tap(kRailHome);
           tap(kWideNodes, 2000);
         }
       }},
  };
  QJsonObject changed = kstest::threeCardSettings();
  changed["themeProps"] = QJsonObject{{"themeMode", "dark"}, {"textScale", QJsonObject{{"enable", true}, {"scale", 1.2}}}};
  QJsonObject app = changed["appSettingProps"].toObject();
  app["locale"] = "es";
  changed["appSettingProps"] = app;
  for (const QSize size : {QSize(560, 480), QSize(1200, 850)}) {
    const bool narrow = size.width() < 800;
    const QSize other = narrow ? QSize(1200, 850) : QSize(560, 480);
    for (const Page& page : pages) {
      const QString name = QString::fromLatin1(page.name) + (narrow ? "_narrow" : "_wide");
      SCOPED_TRACE(name.toStdString());
      startProduct(changed);
      resizeTo(size.width(), size.height());
      page.open(narrow);
      shot("shell_e2e_bar_items_" + name);
      ASSERT_TRUE(running()) << "the product ended on opening the page";
      resizeTo(other.width(), other.height(), 3000);
      ASSERT_TRUE(running()) << "the product ended when the window crossed widths";
      shot("shell_e2e_bar_items_" + name + "_crossed");
      resizeTo(size.width(), size.height(), 3000);
      ASSERT_TRUE(running()) << "the product ended when the window crossed back";
      shot("shell_e2e_bar_items_" + name + "_back");
      stopProduct();
    }
  }
}

// Proxies opened from Home narrow, the window widened, My Profile > Settings > Theme on the rail,
// Home again (Proxies beside the rail), then narrowed: the narrow window shows Proxies, not another
// tab's page; Escape goes back to Home, and My Profile then shows its own Theme page over the window.
TEST_F(ShellOnXvfb, AfterAWidthCrossingTheShownTabKeepsItsOwnPagesOnTop) {
  startProduct(kstest::threeCardSettings());
  resizeAtRest(560, 480);
  wheelAtRest(QPoint(280, 250), 3);
  const QImage dashboard = restShot("shell_e2e_tabs_dashboard");
  tapAtRest(kNarrowNodes);
  const QImage proxies = restShot("shell_e2e_tabs_proxies");
  ASSERT_LT(alike(dashboard, proxies, kNarrowBody), 0.9) << "the proxies page did not open";
  resizeAtRest(1200, 850);
  tapAtRest(kRailAccount);
  wheelAtRest(QPoint(720, 450), 15);
  tapAtRest(kWideSettings);
  tapAtRest(kWideThemeRow);
  const QImage theme = restShot("shell_e2e_tabs_theme_wide");
  tapAtRest(kRailHome);
  ASSERT_LT(alike(theme, restShot("shell_e2e_tabs_home_wide"), kWideTitle), 0.97) << "Home on the rail did not show its page";
  resizeAtRest(560, 480);
  ASSERT_TRUE(running());
  const QImage narrowed = restShot("shell_e2e_tabs_narrowed");
  EXPECT_GT(alike(proxies, narrowed, kNarrowBody), 0.97) << "the narrow window does not show Home's proxies page";
  keyAtRest("Escape");
  const QImage home = restShot("shell_e2e_tabs_escaped");
  // The dashboard comes back at its top (the page scrolls under the bar, so its header differs).
  EXPECT_LT(alike(proxies, home, kNarrowBody), 0.9) << "Escape did not go back to Home";
  // My Profile's pages are its own still: its Theme page covers the window, dock and all.
  tapAtRest(kDockAccount);
  const QImage account = restShot("shell_e2e_tabs_account");
  EXPECT_LT(alike(dashboard, account, kNarrowDock), 0.85) << "My Profile shows no page of its own over the window";
  EXPECT_LT(alike(proxies, account, kNarrowHeader), 0.97) << "My Profile shows Home's page";
}

// The language menu opened on the tools page narrow stays by it widened; narrowed again the page
// comes back over the window and the menu is gone, and the requests page opened then shows no menu
// when widened, where the screen reader finds no "Spanish" of it either.
TEST_F(ShellOnXvfb, AMenuLeftOpenGoesWithThePageThatOpenedIt) {
  startProduct(kstest::threeCardSettings());
  resizeAtRest(560, 480);
  tapAtRest(kDockAccount);
  wheelAtRest(QPoint(280, 250), 15);
  tapAtRest(kNarrowSettings);
  const QImage tools = restShot("shell_e2e_menu_tools");
  tapAtRest(kNarrowLanguage);
  const QImage menu = restShot("shell_e2e_menu_open");
  ASSERT_GT(fraction(menu, kNarrowMenuRows, darkInk), 0.02) << "no language menu opened";
  resizeAtRest(1200, 850);
  restShot("shell_e2e_menu_widened");
  EXPECT_FALSE(shownNode("Spanish").isEmpty()) << "widened, the menu is gone";
  resizeAtRest(560, 480);
  const QImage narrowed = restShot("shell_e2e_menu_narrowed");
  EXPECT_LT(fraction(narrowed, kNarrowMenuRows, darkInk), 0.005) << "narrowed, the menu still shows";
  EXPECT_GT(alike(tools, narrowed, kNarrowBody), 0.97) << "narrowed, the tools page does not show as it was";
  tapAtRest(kToolsRequests);
  const QImage requests = restShot("shell_e2e_menu_requests");
  ASSERT_LT(alike(tools, requests, kNarrowBody), 0.9) << "the requests page did not open";
  resizeAtRest(1200, 850);
  restShot("shell_e2e_menu_requests_widened");
  const QRect spanish = shownNode("Spanish");
  EXPECT_TRUE(spanish.isEmpty()) << "the menu floats over the requests page";
  if (!spanish.isEmpty()) {
    tapAtRest(spanish.center());
    shot("shell_e2e_menu_requests_spanish");
    EXPECT_NE(storedConfig()["appSettingProps"].toObject()["locale"].toString(), "es") << "a menu of another page switched the language";
  }
  ASSERT_TRUE(running());
}

// Escape on a page beside the rail goes back as its back arrow does, at 1200 x 850 and 800 x 600:
// the proxies page opened from Home, the tools' general page, and the orders page opened narrow
// and carried beside the rail.
TEST_F(ShellOnXvfb, EscapeGoesBackOnThePagesBesideTheRail) {
  struct Width {
    const char* name;
    QSize size;
    QPoint home, nodes, account, settings, general, wheelAt;
    QRect title;
  };
  const Width widths[] = {
      {"1200", {1200, 850}, kRailHome, kWideNodes, kRailAccount, kWideSettings, {720, 470}, {720, 450}, kWideTitle},
      {"800", {800, 600}, {24, 117}, kLaptopNodes, {24, 302}, {420, 470}, {420, 470}, {420, 400}, kLaptopTitle},
  };
  startProduct(kstest::threeCardSettings());
  for (const Width& w : widths) {
    SCOPED_TRACE(w.name);
    const QString name = QString::fromLatin1(w.name);
    resizeAtRest(w.size.width(), w.size.height());
    // Home > Node selection.
    tapAtRest(w.home);
    const QImage home = restShot("shell_e2e_escape_home_" + name);
    tapAtRest(w.nodes);
    ASSERT_LT(alike(home, restShot("shell_e2e_escape_proxies_" + name), w.title), 0.97) << "the proxies page did not open";
    keyAtRest("Escape");
    EXPECT_GT(alike(home, restShot("shell_e2e_escape_proxies_escaped_" + name), w.title), 0.99) << "Escape left the proxies page open";
    // My Profile > Settings > General.
    tapAtRest(w.account);
    ASSERT_LT(alike(home, restShot("shell_e2e_escape_account_top_" + name), w.title), 0.97) << "My Profile did not show its page";
    wheelAtRest(w.wheelAt, 15);
    tapAtRest(w.settings);
    const QImage tools = restShot("shell_e2e_escape_tools_" + name);
    tapAtRest(w.general);
    ASSERT_LT(alike(tools, restShot("shell_e2e_escape_general_" + name), w.title), 0.97) << "the general page did not open";
    keyAtRest("Escape");
    EXPECT_GT(alike(tools, restShot("shell_e2e_escape_general_escaped_" + name), w.title), 0.99) << "Escape left the general page open";
    keyAtRest("Escape");
    const QImage account = restShot("shell_e2e_escape_account_" + name);
    EXPECT_LT(alike(tools, account, w.title), 0.97) << "Escape left the tools page open";
    // Orders opened narrow, carried beside the rail.
    resizeAtRest(560, 480);
    wheelAtRest(QPoint(280, 250), 20, 4);
    wheelAtRest(QPoint(280, 250), 4);
    tapAtRest(kNarrowOrders);
    resizeAtRest(w.size.width(), w.size.height());
    const QImage orders = restShot("shell_e2e_escape_orders_" + name);
    // The orders page's empty body where the account page has the texts of its rows.
    const QRect rows(w.title.left(), 120, 500, 160);
    ASSERT_GT(fraction(account, rows, darkInk), 0.005) << "no account page to compare with";
    ASSERT_LT(fraction(orders, rows, darkInk), 0.002) << "the orders page is not beside the rail";
    keyAtRest("Escape");
    EXPECT_GT(fraction(restShot("shell_e2e_escape_orders_escaped_" + name), rows, darkInk), 0.005) << "Escape left the orders page open";
    ASSERT_TRUE(running());
  }
}

// The same roads under a window manager, which lets the header's button maximise the window.
class ShellUnderAWindowManager : public ShellOnXvfb {
 protected:
  void SetUp() override {
    ShellOnXvfb::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) GTEST_SKIP() << "openbox missing";
    manager.start(openbox, {"--sm-disable"});
    // A start-up wait for the manager to own the screen.
    ASSERT_TRUE(kstest::waitFor([] {
      QProcess p;
      p.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
      p.waitForFinished(5000);
      return p.readAllStandardOutput().contains("window id");
    }, kstest::kGuardMs));
  }
  void TearDown() override {
    ShellOnXvfb::TearDown();
    manager.kill();
    manager.waitForFinished(5000);
  }
  QProcess manager;
};

// The road of the issue as a hand takes it: narrow, a page opened (the tools, the notices, a plan's
// detail), then the header's maximise, its restore and maximise again. Each time the product runs on, the maximised window shows the page
// beside the rail, the restored one the narrow page without the page below's actions, and a page
// with a list (the notices) still shows it after every change.
TEST_F(ShellUnderAWindowManager, APageOpenedNarrowStaysWholeThroughMaximiseAndRestore) {
  struct Road {
    const char* name;
    std::function<void()> open;
    bool ownAction;  // the page's bar has an action of its own at its end
    std::optional<QRect> narrowList, wideList;  // where the page's list shows its first row
    QRect rail;  // a part of the rail that looks as on the home page
  };
  const Road roads[] = {
      {"tools", [&] { openToolsNarrow(); }, false, std::nullopt, std::nullopt, kRailEntries},
      {"notices", [&] { tap(kDockHome); tap(kNarrowBell, 3000); }, true, kNarrowFirstNotice, kWideFirstNotice, kRailEntries},
      {"plan", [&] {
         tap(kDockPlans, 3000);
         wheelDown(QPoint(280, 250), 2);
         tap(kNarrowBuy, 3000);
       }, true, std::nullopt, std::nullopt, kRailAccountEntry},
  };
  startProduct(kstest::threeCardSettings());
  const QImage reference = wideReference();
  resizeTo(560, 480);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const QString name = QString::fromLatin1(road.name);
    road.open();
    QImage narrow = shot("shell_e2e_wm_" + name + "_narrow");
    if (road.narrowList) {
      EXPECT_GT(fraction(narrow, *road.narrowList, darkInk), 0.02) << "no list opened narrow";
    }
    ASSERT_TRUE(pressMaximise(1600)) << "not maximised";
    const QImage maximised = shot("shell_e2e_wm_" + name + "_maximised");
    expectWholeShell(reference, maximised, "maximised", road.rail);
    if (road.wideList) {
      EXPECT_GT(fraction(maximised, *road.wideList, darkInk), 0.02) << "no list maximised";
    }
    ASSERT_TRUE(pressMaximise(560)) << "not restored";
    ASSERT_TRUE(running()) << "the product ended when restored";
    narrow = shot("shell_e2e_wm_" + name + "_restored");
    if (!road.ownAction) {
      EXPECT_LT(fraction(narrow, kNarrowBarEnd, darkInk), 0.01) << "the page below's action shows on the page";
    }
    if (road.narrowList) {
      EXPECT_GT(fraction(narrow, *road.narrowList, darkInk), 0.02) << "no list restored";
    }
    ASSERT_TRUE(pressMaximise(1600)) << "not maximised again";
    const QImage again = shot("shell_e2e_wm_" + name + "_maximised_again");
    expectWholeShell(reference, again, "maximised again", road.rail);
    if (road.wideList) {
      EXPECT_GT(fraction(again, *road.wideList, darkInk), 0.02) << "no list maximised again";
    }
    ASSERT_TRUE(pressMaximise(560));
    tap(kNarrowBack, 2000);  // back to the page the road started from
  }
}

// A menu open when the window is maximised stays open and stands by its button in the maximised
// window and again once restored; Escape closes it and the button opens it anew.
TEST_F(ShellUnderAWindowManager, AMenuOpenWhenTheWindowIsMaximisedStandsByItsAnchor) {
  startProduct(kstest::threeCardSettings());
  resizeTo(560, 480);
  tap(kDockProfiles);
  tap(kNarrowAdd);
  ASSERT_GT(fraction(shot("shell_e2e_wm_add_menu"), kNarrowAddMenu, darkInk), 0.01) << "no menu opened";
  ASSERT_TRUE(pressMaximise(1600));
  const QImage maximised = shot("shell_e2e_wm_add_menu_maximised");
  EXPECT_GT(fraction(maximised, kMaximisedAddMenu, darkInk), 0.01) << "the menu is not by its button";
  ASSERT_TRUE(pressMaximise(560));
  const QImage restored = shot("shell_e2e_wm_add_menu_restored");
  EXPECT_GT(fraction(restored, kNarrowAddMenu, darkInk), 0.01) << "the menu is not by its button once restored";
  xdo({"key", "Escape"});
  settle(1500);
  const QImage closed = shot("shell_e2e_wm_add_menu_closed");
  EXPECT_LT(fraction(closed, kNarrowAddMenu, darkInk), 0.002) << "Escape left the menu open";
  EXPECT_GT(fraction(closed, kNarrowAddButton, darkInk), 0.02) << "no add button in the bar once the menu closed";
  tap(kNarrowAdd);
  EXPECT_GT(fraction(shot("shell_e2e_wm_add_menu_again"), kNarrowAddMenu, darkInk), 0.01) << "the menu does not open again";
  EXPECT_TRUE(running());
}

}  // namespace
