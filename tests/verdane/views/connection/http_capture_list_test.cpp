// The HTTP segment's list on the kit root: a feed read from a fake "mitm.query" page shows one row
// per exchange under its minute header, the status column says the number, "In progress" or
// "Failed", a tap selects, the selected row is framed, a narrowing search empties it into the
// empty state with its hint; pictures light and dark.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/support/gallery.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/views/connection/http_capture_list.h"
#include "verdane/widgets/record_rows.h"

#include "pages_harness.h"

#include <gtest/gtest.h>
#include <map>

namespace ks::views {
namespace {

using tk::test::byText;

// Drives HttpRequestList with made-up exchanges and looks at the texts, semantics and row objects
// that come out. ListRig answers a feed's query with one page, offers the resulting items to the
// filters and mounts the list over both. Taps come back through the rig's callback, which records
// the id and sets the selection that the list was given. Later changes to the feed, such as a
// search or a second page, reach the mounted list without another show().
MitmExchangeSummary summary(int64_t id, QString method, QString path, int64_t status, bool pending, int64_t size) {
  MitmExchangeSummary s;
  s.id = id;
  // Start times rise with the id: id 1 began four seconds ago, id 4 one second ago. Id order and
  // time order therefore agree.
  s.start = QDateTime::currentDateTime().addSecs(-5 + id);
  s.method = std::move(method);
  s.host = QStringLiteral("api.example.com");
  s.path = std::move(path);
  // Reads the member, because the parameter was moved from on the line above.
  s.url = QStringLiteral("http://api.example.com") + s.path;
  s.status = status;
  s.pending = pending;
  // Derived from the id so that a row can be told by its duration: id 2 takes 80 ms.
  s.duration = 40 * id;
  s.responseSize = size;
  return s;
}

// Owns everything the list points to, so one rig can be shown several times in different looks
// with its feed and selection kept.
struct ListRig {
  features::HttpRequestFeed feed;
  std::unique_ptr<features::HttpFilters> filters = features::httpFilters();
  SelectedExchangeId selection{std::nullopt};
  QList<int64_t> tapped;
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  sc::Container container;
  tk::test::Tester t{tk::Size{392, 520}};

  explicit ListRig(QList<MitmExchangeSummary> items) {
    MitmQueryPage page;
    page.capturing = true;
    page.version = 9;
    page.oldest = 1;
    page.held = items.size();
    page.matched = items.size();
    // Tests list their summaries by rising id, so 1, 2, 3, 4 becomes 4, 3, 2, 1. The list was
    // passed by value and the caller's copy keeps its order.
    std::reverse(items.begin(), items.end());  // newest first, as the core pages them
    page.exchanges = items;
    // Ignores its three arguments and gives the same page to whatever range is asked for.
    features::MitmQuery query = [page](std::optional<int64_t>, std::optional<int64_t>, int64_t) -> QCoro::Task<MitmQueryPage> {
      co_return page;
    };
    bool done = false;
    // Pointers go in as parameters, since the temporary closure dies at the end of this statement.
    // The pointer to the local flag holds because the loop is run until idle before the
    // constructor returns.
    [](features::HttpRequestFeed* f, features::MitmQuery q, bool* done) -> QCoro::Task<> {
      co_await f->read(std::move(q));
      *done = true;
    }(&feed, query, &done);
    t.loop().runUntilIdle();
    // Not an ASSERT: GoogleTest's fatal assertions return from the function and cannot be used in
    // a constructor.
    EXPECT_TRUE(done);
    // Has to follow the read, as the feed has no items before it.
    filters->offer(feed.items());
  }
  ~ListRig() {
    // Takes the list off the screen first, so no mounted view still uses the filters, feed or
    // selection when they are disposed.
    t.pumpView(tk::SizedBox::shrink());
    filters->dispose();
    feed.dispose();
    selection.dispose();
  }
  void show(tessel::Brightness b, bool glass = false) {
    // The selection test walks the semantics tree, which needs semantics turned on.
    t.binding().enableSemantics(true);
    auto list = tk::mk<HttpRequestList>(&feed, filters.get(), nullptr, &selection,
                                        [this](const MitmExchangeSummary& s) {
                                          tapped << s.id;
                                          // Closes the circle from tap to framed row: the list
                                          // reads its selection from this same object.
                                          selection.setValue(s.id);
                                        },
                                        QStringLiteral("Requests of the hosts set up for capture show here."));
    t.pumpView(tk::mk<tk::ProviderScope>(pagetest::rootOf(list, nav, b, glass), &container));
    t.pumpAndSettle();
  }
  void shot(const QString& name) {
    t.renderToImage().save(kstest::galleryFolder("inspector-http-list") + "/" + name + ".png");
    // Errors collected by the tester fail the test under the picture's name, so each picture is
    // also a check that showing it raised none.
    for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
  }
};

TEST(HttpRequestList, RowsShowStatusSizeAndSelection) {
  // One exchange for each kind of status: two finished with a number, one pending with status 0,
  // and one with status 0 that is no longer pending and so reads as failed.
  ListRig rig({summary(1, "GET", "/index.html", 200, false, 2048), summary(2, "POST", "/v1/items?page=2", 404, false, 12),
               summary(3, "GET", "/slow", 0, true, 0), summary(4, "PUT", "/broken", 0, false, 0)});
  // Dark with glass comes last and stays on screen for the tap below, so the picture of the
  // selected row has that look too.
  for (auto [b, glass] : {std::pair{tessel::Brightness::light, false}, std::pair{tessel::Brightness::dark, false},
                          std::pair{tessel::Brightness::light, true}, std::pair{tessel::Brightness::dark, true}}) {
    rig.show(b, glass);
    for (const char* text : {"/index.html", "/v1/items?page=2", "/slow", "/broken", "GET", "POST", "200", "404",
                             "In progress", "Failed"})
      EXPECT_TRUE(rig.t.exists(byText(text))) << text;
    // Only the two exchanges that carry a size are checked. The expected text comes from the app's
    // own formatter.
    for (int64_t size : {2048, 12}) EXPECT_TRUE(rig.t.exists(byText(features::trackerSizeText(size)))) << size;
    rig.shot(QString(b == tessel::Brightness::light ? "list_light" : "list_dark") + (glass ? "_glass" : ""));
  }
  EXPECT_FALSE(rig.t.exists(tk::test::byType<widgets::RecordSelectedRow>()));
  rig.t.tap(byText("/v1/items?page=2"));
  rig.t.pumpAndSettle();
  // Compares the whole list, so a tap reported twice would fail as well.
  EXPECT_EQ(rig.tapped, QList<int64_t>{2});
  EXPECT_EQ(rig.t.elements(tk::test::byType<widgets::RecordSelectedRow>()).size(), 1u);
  // The row is one button over its texts, and it reports the selection.
  tk::SemanticsNode* row = nullptr;
  QStringList texts;
  // Goes depth first and keeps the first button that has the path as a direct child. A button
  // further up that merely encloses the row does not match.
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (!row && n->config.isButton)
      for (auto& c : n->children)
        if (c->config.label == "/v1/items?page=2") row = n;
    for (auto& c : n->children) walk(c.get());
  };
  walk(rig.t.binding().semantics()->root());
  ASSERT_TRUE(row) << rig.t.binding().semantics()->root()->dumpTree().toStdString();
  for (auto& c : row->children) texts << c->config.label;
  // The order matters as much as the texts, because it is the order of the row's children in the
  // semantics tree. The 80 ms are 40 times id 2.
  EXPECT_EQ(texts, (QStringList{"POST", "/v1/items?page=2", "api.example.com", "80 ms", "404", features::trackerSizeText(12)}));
  EXPECT_TRUE(row->config.isSelected);
  rig.shot("list_selected_dark");
}

// A request to a bare address reads "*****" under the hide-IP setting, a named host never.
TEST(HttpRequestList, HideIpMasksAHostThatIsAnAddress) {
  MitmExchangeSummary byAddress = summary(1, "GET", "/a", 200, false, 10);
  byAddress.host = QStringLiteral("203.0.113.9");
  ListRig rig({byAddress, summary(2, "GET", "/b", 200, false, 10)});
  for (bool hide : {false, true}) {
    // The list is mounted in a scope over this same container, so the setting reaches its rows.
    rig.container.notifier(appSettingProvider)->update([hide](AppSettingProps p) {
      p.hideIp = hide;
      return p;
    });
    rig.show(tessel::Brightness::light);
    // Each pass checks both texts, so the mask has to replace the address and not just appear
    // beside it.
    EXPECT_EQ(rig.t.exists(byText("203.0.113.9")), !hide) << hide;
    EXPECT_EQ(rig.t.exists(byText("*****")), hide) << hide;
    EXPECT_TRUE(rig.t.exists(byText("api.example.com"))) << hide;
    rig.shot(hide ? "list_hide_ip" : "list_show_ip");
  }
}

TEST(HttpRequestList, ASearchThatMatchesNothingShowsTheEmptyState) {
  ListRig rig({summary(1, "GET", "/a", 200, false, 1)});
  // Searched before the list is first shown, so it is built over a feed that is already narrowed.
  rig.feed.search(QStringLiteral("nothing-like-this"));
  rig.show(tessel::Brightness::light);
  EXPECT_FALSE(rig.t.exists(byText("/a")));
  rig.shot("list_searched_empty_light");
  // Cleared while the list is on screen. There is no second show(), so the row returns only if the
  // list follows the feed.
  rig.feed.search(QString());
  rig.t.pumpAndSettle();
  EXPECT_TRUE(rig.t.exists(byText("/a")));
}

TEST(HttpRequestList, AnEmptyFeedShowsTheStatusLabelWithTheHint) {
  // The feed has still read a page, one that holds no exchanges.
  ListRig rig({});
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    rig.show(b);
    EXPECT_TRUE(rig.t.exists(byText("No HTTP requests yet")));
    EXPECT_TRUE(rig.t.exists(byText("Requests of the hosts set up for capture show here.")));
    rig.shot(b == tessel::Brightness::light ? "list_empty_light" : "list_empty_dark");
  }
}

// A row is built once per summary value and selection: a pass that finishes one exchange and
// brings a new one builds those two rows only; the others keep the very row they were built with.
TEST(HttpRequestList, APassBuildsOnlyTheRowsItChanged) {
  ListRig rig({summary(1, "GET", "/a", 200, false, 10), summary(2, "GET", "/b", 0, true, 0), summary(3, "GET", "/c", 404, false, 5)});
  rig.show(tessel::Brightness::light);
  // Maps each exchange id to the address of the view mounted for it. Equal addresses before and
  // after a pass mean that the row was kept, not rebuilt with equal contents.
  auto rows = [&] {
    std::map<int64_t, const tk::View*> out;
    for (tk::Element* e : rig.t.elements(tk::test::byType<HttpRequestRow>()))
      out[static_cast<const HttpRequestRow&>(e->view()).summary.id] = &e->view();
    return out;
  };
  const auto before = rows();
  ASSERT_EQ(before.size(), 3u);
  MitmQueryPage page;
  page.capturing = true;
  page.version = 10;
  page.oldest = 1;
  // Exchanges 1 and 3 are left out on purpose: a page adds to the feed or updates it by id. Three
  // rows plus the new 4 make four, while 2 turns from pending into 201.
  page.exchanges = {summary(4, "GET", "/d", 200, false, 7), summary(2, "GET", "/b", 201, false, 3)};
  features::MitmQuery query = [page](std::optional<int64_t>, std::optional<int64_t>, int64_t) -> QCoro::Task<MitmQueryPage> {
    co_return page;
  };
  [](features::HttpRequestFeed* f, features::MitmQuery q) -> QCoro::Task<> { co_await f->read(std::move(q)); }(&rig.feed, query);
  // The feed must have taken in the page before the frame is pumped, or the rows would still be
  // the old ones.
  rig.t.loop().runUntilIdle();
  rig.t.pumpAndSettle();
  const auto after = rows();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after.at(1), before.at(1));
  EXPECT_EQ(after.at(3), before.at(3));
  EXPECT_NE(after.at(2), before.at(2));
  EXPECT_TRUE(rig.t.exists(byText("201")));
}

// A status of 0 is no number to show, so the pending flag decides: the last two summaries differ
// in nothing else.
TEST(HttpRequestList, StatusTextsByState) {
  const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English)));
  EXPECT_EQ(httpRowStatusText(l, summary(1, "GET", "/", 301, false, 0)), "301");
  EXPECT_EQ(httpRowStatusText(l, summary(1, "GET", "/", 0, true, 0)), "In progress");
  EXPECT_EQ(httpRowStatusText(l, summary(1, "GET", "/", 0, false, 0)), "Failed");
}

}  // namespace
}  // namespace ks::views
