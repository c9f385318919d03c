// The logs page on the kit root over the app's own log: the empty state, the level label and the
// search narrowing it, taps on the desktop and mobile layouts, copy, export, the core's log level,
// each page keeping itself up to date, the settings' log-level row, the frozen list, and pictures.
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/selectable.h"
#include "tests/support/gallery.h"
#include "verdane/features/connection/record_feed_list.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/views/connection/log_item.h"
#include "verdane/views/connection/logs_view.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/views/tools/tools_view.h"
#include "verdane/ui/home_shell.h"
#include "verdane/widgets/nested_sheets.h"
#include "tessel_ui/overlays/app_bar.h"
#include "verdane/widgets/dialogs.h"

#include "pages_harness.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

using tk::test::byText;
using pagetest::firstOf;
using pagetest::rootOf;


Log line(LogLevel level, const QString& payload, int second = 0) {
  Log l;
  l.logLevel = level;
  l.payload = payload;
  l.dateTime = QStringLiteral("2026-03-01 10:00:%1").arg(second % 60, 2, 10, QLatin1Char('0'));
  return l;
}

struct Saver : FileSaver {
  bool answer = false;
  QString name;
  QCoro::Task<bool> saveFileWithPath(const QString&, const QString& n) override {
    name = n;
    co_return answer;
  }
};


struct LogsRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  Saver saver;
  GlobalState global;
  std::shared_ptr<tk::FakeClipboard> clipboard = std::make_shared<tk::FakeClipboard>();
  int logLevelRows = 0;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  std::unique_ptr<tk::test::Tester> t;

  explicit LogsRig(bool withLevelRow = false, std::vector<sc::Override> extra = {}) {
    tk::Clipboard::install(clipboard);
    auto links = std::make_shared<ui::PageLinks>();
    if (withLevelRow)
      links->logLevelItem = [this]() -> tk::ViewPtr {
        ++logLevelRows;
        return tk::mk<tk::Text>("level row");
      };
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(fileSaverProvider, static_cast<FileSaver*>(&saver)),
                                sc::overrideWithValue(ui::pageLinksProvider, ui::PageLinksPtr(links)),
                                sc::overrideWithValue(globalStateProvider, &global)};
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    global.setContainer(container.get());
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
  }
  ~LogsRig() {
    t.reset();
    kept.clear();
    container.reset();
    tk::Clipboard::install(nullptr);
  }
  void add(const Log& l) { container->notifier(logsProvider)->add(l); }
  void show(tk::ViewPtr page, tk::Size size, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    t.reset();
    t = std::make_unique<tk::test::Tester>(size);
    t->binding().enableSemantics(true);
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t->pumpView(tk::mk<tk::ProviderScope>(rootOf(page, nav, b, glass), container.get()));
    t->pumpAndSettle();
  }
  void settle() {
    t->pump(tk::ms(350));
    t->pumpAndSettle();
  }
  void openMenu() {
    EXPECT_TRUE(pagetest::pressTooltip(*t, "More"));
  }
  int rowCount() { return int(t->elements(tk::test::byType<LogItem>()).size()); }
  // The lines the list holds, built or not.
  std::vector<int> listSizes() {
    std::vector<int> out;
    for (tk::Element* e : t->elements(tk::test::byType<features::RecordFeedList<LogPtr>>()))
      out.push_back(int(static_cast<const features::RecordFeedList<LogPtr>&>(e->view()).items.size()));
    return out;
  }
  QString shot(const QString& name) {
    const QString dir = kstest::galleryFolder("logs-page");
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    t->renderToImage().save(path);
    return path;
  }
};

TEST(LogsPage, EmptyFirstThenLinesWithTheirFilter) {
  LogsRig rig;
  rig.show(tk::mk<LogsView>(), {1100, 760});
  EXPECT_TRUE(rig.t->exists(byText("No Logs yet")));
  EXPECT_FALSE((pagetest::buttonWithTooltip(*rig.t, "Filter") != nullptr));
  rig.shot("empty-light");
  rig.add(line(LogLevel::info, "[TCP] 192.168.1.20:52144(chrome.exe) --> www.google.com:443 match DomainSuffix(google.com) using Proxy[JP-Tokyo-01]", 1));
  rig.add(line(LogLevel::warning, "dns resolve slow for api.example.org", 2));
  rig.add(line(LogLevel::error, "dial tcp 203.0.113.9:8443: connection refused", 3));
  rig.add(line(LogLevel::debug, "cache hit", 4));
  // Nothing before the 300 ms throttle; then every line.
  rig.t->pump(tk::ms(100));
  EXPECT_EQ(rig.rowCount(), 0);
  rig.settle();
  EXPECT_EQ(rig.rowCount(), 4);
  EXPECT_TRUE((pagetest::buttonWithTooltip(*rig.t, "Filter") != nullptr));
}

TEST(LogsPage, ALevelLabelOrItsNameInTheSearchNarrowsTheList) {
  LogsRig rig;
  for (int i = 0; i < 3; ++i) rig.add(line(LogLevel::info, QStringLiteral("line %1").arg(i), i));
  rig.add(line(LogLevel::warning, "slow upstream", 9));
  rig.show(tk::mk<LogsView>(), {1100, 760});
  ASSERT_EQ(rig.rowCount(), 4);
  rig.t->tap(byText("warning"));
  rig.settle();
  EXPECT_EQ(rig.rowCount(), 1);

  LogsRig search;
  for (int i = 0; i < 3; ++i) search.add(line(LogLevel::info, QStringLiteral("line %1").arg(i), i));
  search.add(line(LogLevel::warning, "slow upstream", 9));
  search.show(tk::mk<LogsView>(), {1100, 760});
  ASSERT_TRUE(pagetest::pressTooltip(*search.t, "Search"));
  search.t->enterText(tk::test::byType<tk::EditableText>(), "warning");
  search.settle();
  EXPECT_EQ(search.rowCount(), 1);
}

TEST(LogsPage, ATapOpensTheDetailOnlyOnMobileAndCopyTakesTheExactLine) {
  for (const auto& [width, opens] : std::vector<std::pair<double, bool>>{{1100, false}, {400, true}}) {
    LogsRig rig;
    rig.add(line(LogLevel::error, "dial failed: connection refused", 7));
    rig.show(tk::mk<LogsView>(), {width, 800});
    rig.t->tap(byText("2026-03-01 10:00:07"));
    rig.t->pumpAndSettle();
    EXPECT_EQ(rig.t->exists(byText("Log details")), opens) << width;
    if (!opens) continue;
    EXPECT_TRUE(rig.t->exists(byText("Basic info")));
    rig.shot("detail-mobile-light");
    // The first section's title stands below the sheet's bar, and the payload is set like the
    // rows' texts: a line about as high as the time's, in no red.
    EXPECT_GE(rig.t->globalRect(byText("Basic info")).top, rig.t->globalRect(byText("Log details")).bottom + 8);
    const tk::Rect time = rig.t->globalRect(byText("Time"));
    const auto payload = tk::test::byPredicate(
        [](tk::Element* e) {
          const auto* v = dynamic_cast<const tessel::SelectableText*>(&e->view());
          return v && v->text == "dial failed: connection refused";
        },
        "the payload");
    const tk::Rect text = rig.t->globalRect(payload);
    EXPECT_LT(text.height(), 3 * time.height()) << "one or two lines of list text";
    const QImage img = rig.t->renderToImage();
    EXPECT_LT(tk::test::fractionMatching(img, {text.left, text.top, text.right, text.bottom}, tk::Color::fromARGB32(0xFFFF0000), 0.2),
              0.01);
    ASSERT_TRUE(pagetest::pressTooltip(*rig.t, "Copy"));
    ASSERT_TRUE(rig.clipboard->contents.has_value());
    EXPECT_EQ(*rig.clipboard->contents, "2026-03-01 10:00:07 [error] dial failed: connection refused");
  }
}

TEST(LogsPage, ExportAndTheCoreLogLevelFromTheMenu) {
  LogsRig rig;
  rig.add(line(LogLevel::info, "started", 1));
  rig.show(tk::mk<LogsView>(), {1100, 760});
  for (bool saved : {false, true}) {
    rig.saver.answer = saved;
    rig.openMenu();
    rig.t->tap(byText("Export logs"));
    // Encoding, writing and renaming each run in a worker of their own: one round per step, and
    // a spare, whatever a loaded machine lets finish within a pump.
    for (int step = 0; step < 4; ++step) {
      rig.t->loop().waitForWorkers();
      rig.settle();
    }
    EXPECT_EQ(rig.t->exists(byText("Export successful")), saved) << saved;
    EXPECT_TRUE(QRegularExpression("^Kestrova_\\d{4}-\\d{2}-\\d{2}\\.log$").match(rig.saver.name).hasMatch())
        << rig.saver.name.toStdString();
    if (saved) {
      rig.t->tap(byText("Confirm"));
      rig.t->pumpAndSettle();
    }
  }
  rig.openMenu();
  rig.t->tap(byText("Log level"));
  rig.t->pumpAndSettle();
  rig.t->tap(byText("warning"));
  rig.t->pumpAndSettle();
  EXPECT_EQ(rig.container->read(patchClashConfigProvider).logLevel, LogLevel::warning);
  rig.openMenu();
  EXPECT_TRUE(rig.t->exists(byText("warning")));
}

TEST(LogsPage, EveryOpenPageKeepsItselfUpToDate) {
  LogsRig rig;
  auto two = tk::mk<tk::Row>(tk::Views{tk::Expanded(tk::mk<LogsView>()), tk::Expanded(tk::mk<LogsView>())});
  rig.show(two, {1400, 700});
  rig.add(line(LogLevel::info, "one line for both", 1));
  rig.settle();
  EXPECT_EQ(rig.rowCount(), 2);
}

// The engine's log level is the menu's: the settings' log-level row, though the settings hand
// one in, does not stand above the lines, and the first line sits right under the bar.
TEST(LogsPage, TheLogLevelIsTheMenusNotARowAboveTheLines) {
  LogsRig rig(true);
  rig.add(line(LogLevel::info, "started", 1));
  rig.show(tk::mk<LogsView>(), {1100, 760});
  EXPECT_EQ(rig.logLevelRows, 0);
  EXPECT_FALSE(rig.t->exists(byText("level row")));
  const tk::Rect first = rig.t->globalRect(firstOf(*rig.t, tk::test::byType<LogItem>()));
  EXPECT_LT(first.top, 120);
  rig.shot("level-in-the-menu-light");
  rig.openMenu();
  EXPECT_TRUE(rig.t->exists(byText("Log level")));
  EXPECT_TRUE(rig.t->exists(byText(enumName(rig.container->read(patchClashConfigProvider).logLevel))));
}

// Also when the lines are alike in every field (one text logged again within its second): each is
// a line of its own.
TEST(LogsPage, AFrozenListKeepsTheLinesTheLogDropped) {
  for (const bool alike : {false, true}) {
    SCOPED_TRACE(alike ? "lines alike" : "lines apart");
    auto next = [alike](int i, LogLevel level, const QString& text) {
      return alike ? line(LogLevel::warning, "retrying", 5) : line(level, text.arg(i), i);
    };
    LogsRig rig;
    for (int i = 0; i < Logs::kLimit; ++i) rig.add(next(i, i % 7 == 0 ? LogLevel::warning : LogLevel::info, "line %1"));
    rig.show(tk::mk<LogsView>(), {400, 800});
    ASSERT_EQ(rig.listSizes(), std::vector<int>{Logs::kLimit});
    // Away from the newest end: the list freezes and keeps what the log drops at its head.
    tk::test::TestGesture g = rig.t->startGesture({200, 400}, tk::PointerDeviceKind::touch);
    for (int i = 0; i < 12; ++i) {
      g.moveBy({0, -40});
      rig.t->pump(tk::ms(16));
    }
    g.up();
    rig.t->pumpAndSettle();
    for (int i = 0; i < 10; ++i) rig.add(next(i, LogLevel::error, "late %1"));
    rig.settle();
    EXPECT_EQ(rig.listSizes(), std::vector<int>{Logs::kLimit + 10});
    if (!alike) rig.shot("frozen-mobile-light");
  }
}

// Rows on screen keep their views across updates, so their elements are left be; a row that
// left the screen is let go within two updates and built anew, with its own line, on return.
TEST(LogsPage, OnlyRowsOnScreenAreKeptAcrossUpdates) {
  LogsRig rig;
  for (int i = 0; i < 200; ++i) rig.add(line(LogLevel::info, QStringLiteral("line %1").arg(i), i));
  rig.show(tk::mk<LogsView>(), {1100, 760});
  auto viewOf = [&](const QString& payload) -> std::shared_ptr<const tk::View> {
    for (tk::Element* e : rig.t->elements(tk::test::byType<LogItem>()))
      if (static_cast<const LogItem&>(e->view()).log.payload == payload) return e->view().shared_from_this();
    return nullptr;
  };
  auto drag = [&](double dy, int frames) {
    tk::test::TestGesture g = rig.t->startGesture({550, 400}, tk::PointerDeviceKind::touch);
    for (int i = 0; i < frames; ++i) {
      g.moveBy({0, dy});
      rig.t->pump(tk::ms(16));
    }
    g.up();
    rig.t->pumpAndSettle();
  };
  std::weak_ptr<const tk::View> newest = viewOf("line 199");
  ASSERT_FALSE(newest.expired());
  drag(-60, 40);  // far back: the newest rows leave the screen and the list freezes
  ASSERT_EQ(viewOf("line 199"), nullptr);
  std::vector<std::shared_ptr<const tk::View>> onScreen;
  for (tk::Element* e : rig.t->elements(tk::test::byType<LogItem>())) onScreen.push_back(e->view().shared_from_this());
  ASSERT_FALSE(onScreen.empty());
  // A row is let go at the second update that did not ask for it.
  rig.add(line(LogLevel::warning, "late line", 1));
  rig.settle();
  rig.add(line(LogLevel::warning, "later line", 2));
  rig.settle();
  EXPECT_TRUE(newest.expired());
  for (const auto& v : onScreen) {
    const QString payload = static_cast<const LogItem&>(*v).log.payload;
    EXPECT_EQ(viewOf(payload), v) << payload.toStdString();
  }
  drag(60, 60);  // back at the end, following again
  rig.settle();
  EXPECT_TRUE(rig.t->exists(byText("line 199")));
  EXPECT_TRUE(rig.t->exists(byText("later line")));
}

// With the log full, each update drops lines at its head and every line moves to another index:
// each row shows its own line's time and text, the newest at the end, and a row built before goes
// with its line, its text selection area (what the user is selecting) included.
TEST(LogsPage, RowsGoWithTheirLinesAsTheLogTurnsOver) {
 for (const auto& [brightness, name] : std::vector<std::pair<tessel::Brightness, const char*>>{
          {tessel::Brightness::light, "turned-over-light"}, {tessel::Brightness::dark, "turned-over-dark"}}) {
  LogsRig rig;
  for (int i = 0; i < Logs::kLimit; ++i) rig.add(line(LogLevel::info, QStringLiteral("line %1").arg(i), i % 60));
  rig.show(tk::mk<LogsView>(), {1100, 760}, brightness);
  auto texts = [](tk::Element* e) {
    QStringList out;
    std::function<void(tk::Element*)> walk = [&](tk::Element* x) {
      if (const auto* t = dynamic_cast<const tk::Text*>(&x->view())) out << t->data;
      x->visitChildren(walk);
    };
    walk(e);
    return out;
  };
  auto selectionAreaIn = [](tk::Element* e) {
    const tk::Element* area = nullptr;
    std::function<void(tk::Element*)> walk = [&](tk::Element* x) {
      if (!area && dynamic_cast<const tessel::SelectionArea*>(&x->view())) area = x;
      x->visitChildren(walk);
    };
    walk(e);
    return area;
  };
  auto check = [&](int newest) {
    const auto rows = rig.t->elements(tk::test::byType<LogItem>());
    ASSERT_FALSE(rows.empty());
    for (tk::Element* e : rows) {
      const Log& log = static_cast<const LogItem&>(e->view()).log;
      const QStringList shown = texts(e);
      EXPECT_TRUE(shown.contains(log.payload)) << log.payload.toStdString();
      EXPECT_TRUE(shown.contains(log.dateTime)) << log.payload.toStdString();
      EXPECT_TRUE(shown.contains(enumName(log.logLevel))) << log.payload.toStdString();
    }
    EXPECT_TRUE(rig.t->exists(byText(QStringLiteral("line %1").arg(newest))));
  };
  check(Logs::kLimit - 1);
  // Rows and selection areas by their life, not their address: a new one may be made where an old
  // one was.
  struct Seen {
    QString payload;
    std::weak_ptr<const bool> row, area;
  };
  std::map<tk::Element*, Seen> before;
  for (tk::Element* e : rig.t->elements(tk::test::byType<LogItem>())) {
    const tk::Element* area = selectionAreaIn(e);
    ASSERT_NE(area, nullptr);
    before[e] = {static_cast<const LogItem&>(e->view()).log.payload, e->lifeToken(), area->lifeToken()};
  }
  int next = Logs::kLimit;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i, ++next) rig.add(line(i % 2 ? LogLevel::warning : LogLevel::info, QStringLiteral("line %1").arg(next), next % 60));
    rig.settle();
    check(next - 1);
  }
  int kept = 0;
  for (tk::Element* e : rig.t->elements(tk::test::byType<LogItem>())) {
    auto it = before.find(e);
    if (it == before.end() || it->second.row.expired()) continue;
    ++kept;
    EXPECT_EQ(static_cast<const LogItem&>(e->view()).log.payload, it->second.payload) << "a row took another line";
    EXPECT_FALSE(it->second.area.expired()) << it->second.payload.toStdString() << " lost its selection area";
  }
  EXPECT_GT(kept, 0);
  // The rows that moved are drawn as rows: their card apart from the page.
  const QImage img = rig.t->renderToImage();
  rig.shot(name);
  const tk::Rect row = rig.t->globalRect(firstOf(*rig.t, tk::test::byType<LogItem>()));
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {row.left + 6, row.center().dy}),
                                     tk::test::pixelAt(img, {2, 756}), 0.01)) << name;
 }
}

// A text logged again shares its buffer with every earlier line of it: each line still shows its
// own time and level, at first and in the rows kept across the updates that follow, also while
// the list is frozen away from its end.
TEST(LogsPage, LinesOfOneTextShowTheirOwnTimeAndLevel) {
  LogsRig rig;
  const QString again = QStringLiteral("core not connected, connecting");
  for (int i = 0; i < 60; ++i) rig.add(line(LogLevel::info, QStringLiteral("line %1").arg(i), i));
  for (int i = 0; i < 3; ++i) rig.add(line(i == 1 ? LogLevel::error : LogLevel::info, again, 10 + i));
  rig.show(tk::mk<LogsView>(), {1100, 760});
  auto shownLines = [&] {
    std::map<QString, QString> out;  // time -> level
    for (tk::Element* e : rig.t->elements(tk::test::byType<LogItem>())) {
      const Log& log = static_cast<const LogItem&>(e->view()).log;
      if (log.payload == again) out[log.dateTime] = enumName(log.logLevel);
    }
    return out;
  };
  const std::map<QString, QString> first{
      {"2026-03-01 10:00:10", "info"}, {"2026-03-01 10:00:11", "error"}, {"2026-03-01 10:00:12", "info"}};
  EXPECT_EQ(shownLines(), first);
  for (const QString& time : {QString("2026-03-01 10:00:10"), QString("2026-03-01 10:00:11")})
    EXPECT_TRUE(rig.t->exists(byText(time))) << time.toStdString();
  // A little way up: the list freezes, the rows on screen are kept, and the text comes again.
  tk::test::TestGesture g = rig.t->startGesture({550, 300}, tk::PointerDeviceKind::touch);
  for (int i = 0; i < 4; ++i) {
    g.moveBy({0, 30});
    rig.t->pump(tk::ms(16));
  }
  g.up();
  rig.t->pumpAndSettle();
  rig.add(line(LogLevel::warning, again, 20));
  rig.settle();
  std::map<QString, QString> later = first;
  later["2026-03-01 10:00:20"] = "warning";
  const std::map<QString, QString> shown = shownLines();
  for (const auto& [time, level] : shown) {
    auto it = later.find(time);
    ASSERT_NE(it, later.end()) << time.toStdString();
    EXPECT_EQ(it->second, level) << time.toStdString();
  }
  EXPECT_GE(shown.size(), 3u);
}

// The filter offers the levels of the lines the log holds, in the facet's order, and follows them
// as lines arrive and as the oldest leave the log; a chosen level stays offered after its last
// line left.
TEST(LogsPage, TheFilterOffersTheLevelsOfTheLinesHeld) {
  LogsRig rig;
  rig.add(line(LogLevel::warning, "oldest", 0));
  for (int i = 1; i < Logs::kLimit; ++i) rig.add(line(LogLevel::info, QStringLiteral("line %1").arg(i), i));
  rig.show(tk::mk<LogsView>(), {1100, 760});
  auto offered = [&] {
    EXPECT_TRUE(pagetest::pressTooltip(*rig.t, "Filter"));
    rig.t->pumpAndSettle();
    QStringList out;
    for (tk::Element* e : rig.t->elements(tk::test::byType<tessel::PopupMenu>()))
      for (const auto& item : static_cast<const tessel::PopupMenu&>(e->view()).items)
        if (item->checked) out << item->label + (*item->checked ? "*" : "");
    rig.t->tapAt({1090, 750});
    rig.t->pumpAndSettle();
    return out;
  };
  EXPECT_EQ(offered(), QStringList({"info", "warning"}));
  // The warning leaves the log at its head; an error and a debug line arrive.
  rig.add(line(LogLevel::error, "refused", 1));
  rig.add(line(LogLevel::debug, "cache hit", 2));
  rig.settle();
  EXPECT_EQ(offered(), QStringList({"debug", "info", "error"}));
  // Chosen, the error stays offered after its line left.
  rig.t->tap(byText("error"));
  rig.settle();
  for (int i = 0; i < Logs::kLimit; ++i) rig.add(line(LogLevel::info, QStringLiteral("next %1").arg(i), i));
  rig.settle();
  EXPECT_EQ(offered(), QStringList({"info", "error*"}));
}

// The tools page opens the logs page as the app does: from the page, in a side sheet; from the tools
// page in a side sheet (as the account page's settings row opens it), as the sheet's next page. The
// newest line shows whole below the sheet's bar, and lines that arrive while the sheet is open at
// its newest end show as they come, the newest on top and whole, in every look.
TEST(LogsPage, InASideSheetFromTheToolsPage) {
  const QString payload = "[TCP] 192.168.1.20:52144(chrome.exe) --> www.google.com:443 match DomainSuffix(google.com) using Proxy";
  for (const bool toolsInSheet : {false, true})
    for (const auto& [b, glass, name] : std::vector<std::tuple<tessel::Brightness, bool, const char*>>{
             {tessel::Brightness::light, false, "light"}, {tessel::Brightness::dark, false, "dark"},
             {tessel::Brightness::light, true, "light-glass"}, {tessel::Brightness::dark, true, "dark-glass"}}) {
      const QString look = QString(toolsInSheet ? "next-page-" : "side-sheet-") + name;
      SCOPED_TRACE(look.toStdString());
      MoreToolsSelectorState more;
      more.navigationItems = {ui::makeNavigationItem(PageLabel::logs, {NavigationItemMode::more}, {},
                                                     [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<LogsView>(); })};
      LogsRig rig(false, {sc::overrideWithValue(moreToolsSelectorStateProvider, more)});
      for (int i = 0; i < 30; ++i) rig.add(line(LogLevel::info, QStringLiteral("early %1 ").arg(i) + payload, i));
      const tk::Size window{800, 600};
      if (toolsInSheet) {
        rig.show(tk::mk<tk::Text>("home"), window, b, glass);
        auto opened = ui::showNestedExtend(*rig.t->elements(byText("home")).front(),
                                           [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<ToolsView>(); });
        (void)opened;
        rig.settle();
      } else {
        rig.show(tk::mk<ToolsView>(), window, b, glass);
      }
      rig.t->tap(firstOf(*rig.t, byText("Logs")));
      rig.settle();
      // The sheet's bar is the one titled "Logs"; the newest row is the topmost.
      const auto titles = rig.t->elements(byText("Logs"));
      ASSERT_FALSE(titles.empty());
      const tk::Rect title = rig.t->globalRect(tk::test::byPredicate([e = titles.back()](tk::Element* x) { return x == e; }));
      std::optional<tk::Rect> bar;
      for (tk::Element* e : rig.t->elements(tk::test::byType<tessel::AppBar>())) {
        const tk::Rect r = rig.t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
        if (r.left <= title.left && r.right >= title.right && r.top <= title.top && r.bottom >= title.bottom) bar = r;
      }
      ASSERT_TRUE(bar);
      // The line `text` begins is the topmost row, whole below the bar, its card drawn there.
      auto newestIs = [&](const QString& text) {
        std::optional<tk::Rect> top, wanted;
        for (tk::Element* e : rig.t->elements(tk::test::byType<LogItem>())) {
          const tk::Rect r = rig.t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
          if (r.bottom > 0 && r.top < window.height && (!top || r.top < top->top)) top = r;
          if (static_cast<const LogItem&>(e->view()).log.payload.startsWith(text)) wanted = r;
        }
        ASSERT_TRUE(wanted && top);
        EXPECT_EQ(wanted->top, top->top);
        EXPECT_GE(top->top, bar->bottom);
        const QImage img = rig.t->renderToImage();
        EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {top->left + 24, top->top + 3}),
                                           tk::test::pixelAt(img, {top->left + 24, bar->bottom - 2}), 0.01));
      };
      newestIs("early 29 ");
      rig.shot(look + "-opened");
      for (const QString& late : {QString("late 1 "), QString("late 2 ")}) {
        rig.add(line(LogLevel::warning, late + payload, 40));
        rig.settle();
        newestIs(late);
      }
      rig.shot(look + "-two-new-lines");
    }
}

TEST(LogsPage, Pictures) {
  for (const auto& [b, glass, name] : std::vector<std::tuple<tessel::Brightness, bool, const char*>>{
           {tessel::Brightness::light, false, "light"}, {tessel::Brightness::dark, false, "dark"},
           {tessel::Brightness::light, true, "light-glass"}, {tessel::Brightness::dark, true, "dark-glass"}}) {
    LogsRig rig;
    rig.add(line(LogLevel::info, "[TCP] 192.168.1.20:52144(chrome.exe) --> www.google.com:443 match DomainSuffix(google.com) using Proxy[JP-Tokyo-01]", 1));
    rig.add(line(LogLevel::warning, "[DNS] resolve api.example.org timed out after 5s", 2));
    rig.add(line(LogLevel::error, "[TCP] dial Proxy (match Match/) 192.168.1.20:52200(Telegram.exe) --> 203.0.113.9:8443 error: connection refused", 3));
    rig.add(line(LogLevel::debug, "cache hit for www.google.com", 4));
    rig.show(tk::mk<LogsView>(), {1100, 760}, b, glass);
    const QImage img = rig.t->renderToImage();
    rig.shot(name);
    const tk::Rect row = rig.t->globalRect(firstOf(*rig.t, tk::test::byType<LogItem>()));
    const tk::Color card = tk::test::pixelAt(img, {row.left + 6, row.center().dy});
    const tk::Color page = tk::test::pixelAt(img, {2, 756});
    EXPECT_FALSE(tk::test::colorsClose(card, page, 0.01)) << name;
    const double light = (page.r + page.g + page.b) / 3;
    if (b == tessel::Brightness::dark) EXPECT_LT(light, 0.25) << name;
    else EXPECT_GT(light, 0.7) << name;
  }
}

}  // namespace
}  // namespace ks::views
