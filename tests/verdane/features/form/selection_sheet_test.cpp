// The selection sheet: when it offers search, what a query keeps, its empty and no-results
// states, the chosen row and its reveal, the consume mode's collapsing rows and self-closing,
// pictures of its states and the docked field's shadow against a fresh render.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/overlays/sheet.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/ui/scaffold.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::Shown;
using tk::test::byText;
using tk::test::byType;

struct City {
  QString name;
  QString country;
  bool operator==(const City&) const = default;
};

std::vector<City> cities(int n, const QString& prefix = "City") {
  std::vector<City> out;
  for (int i = 0; i < n; ++i) out.push_back({QString("%1 %2").arg(prefix).arg(i), i % 2 ? "Japan" : "Korea"});
  return out;
}

// A sheet over a page; `picked` hears every tap.
struct Picker {
  SelectionSheet<City> sheet;
  std::vector<QString> picked;
  std::optional<City> chosen;
  sc::Container container;
  std::unique_ptr<Shown> s;
  rt::Future<std::any> closed;
  Picker() {
    sheet.title = "Exit";
    sheet.itemLabel = [](const City& c) { return c.name; };
    sheet.onSelected = [this](const City& c) { picked.push_back(c.name); };
    sheet.selectedOf = [this](tk::WatchRef&) { return chosen; };
  }
  SelectionSection<City> section(std::optional<QString> title, std::vector<City> items, bool described = true) {
    SelectionSection<City> out{std::move(title), std::move(items), {}};
    if (described) out.descriptionOf = [](tk::BuildContext&, const City& c) -> std::optional<QString> { return c.country; };
    return out;
  }
  void open(testing::Look look = {}, tk::Size size = {1000, 760}) {
    s = std::make_unique<Shown>(size, ui::baseScaffold("Group", tk::SizedBox::expand()), look, true, nullptr, &container);
    tk::BuildContext* home = s->t.element(byText("Group"));
    const tk::ViewPtr v = sheet.view();
    closed = tessel::showFormSheet([v](tk::BuildContext&) { return v; }, *home);
    s->t.pumpAndSettle();
  }
  // In a sheet the search field is docked at the foot.
  bool searchable() { return s->t.exists(byType<tessel::SearchField>()); }
  void search(const QString& text) {
    ASSERT_TRUE(searchable());
    s->t.enterText(byType<tessel::SearchField>(), text);
    s->t.pumpAndSettle();
  }
  // The list's position: the viewport that scrolls furthest.
  tk::ScrollPosition& position() {
    tk::ScrollPosition* best = nullptr;
    for (auto* e : s->t.elements(byType<tk::Viewport>())) {
      tk::ScrollPosition* p = static_cast<const tk::Viewport&>(e->view()).offset;
      if (p && (!best || p->maxScrollExtent() > best->maxScrollExtent())) best = p;
    }
    if (!best) throw std::runtime_error("no viewport");
    return *best;
  }
};

TEST(SelectionSheet, SearchIsOfferedFromTenItemsInAll) {
  struct Case {
    int first, second;
    bool search;
  } cases[] = {{5, 4, false}, {5, 5, true}, {0, 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + c.second);
    Picker p;
    p.sheet.sections = {p.section("Asia", cities(c.first, "A")), p.section(std::nullopt, cities(c.second, "B"))};
    p.open();
    EXPECT_EQ(p.searchable(), c.search);
  }
}

TEST(SelectionSheet, AQueryKeepsItemsWhoseLabelAndDescriptionHoldEveryWord) {
  Picker p;
  p.sheet.sections = {p.section("Asia", {{"Tokyo", "Japan"}, {"Osaka", "Japan"}, {"Seoul", "Korea"}}),
                      p.section("Europe", {{"Paris", "France"}, {"Lyon", "France"}, {"Nice", "France"}, {"Rome", "Italy"},
                                           {"Milan", "Italy"}, {"Turin", "Italy"}, {"Tokyo Bay", "Nowhere"}})};
  p.open();
  struct Case {
    const char* query;
    std::vector<QString> shown;
    std::vector<QString> headers;
  } cases[] = {
      {"JAPAN tok", {"Tokyo"}, {"Asia"}},
      {"tokyo", {"Tokyo", "Tokyo Bay"}, {"Asia", "Europe"}},
      {"italy  mi", {"Milan"}, {"Europe"}},
  };
  p.search(cases[0].query);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    p.s->t.enterText(byType<tessel::SearchField>(), c.query);
    p.s->t.pumpAndSettle();
    EXPECT_EQ(int(p.s->t.elements(byType<tessel::DecorationListItem>()).size()), int(c.shown.size()));
    for (const QString& n : c.shown) EXPECT_TRUE(p.s->t.exists(byText(n))) << n.toStdString();
    for (const QString& h : {QString("Asia"), QString("Europe")})
      EXPECT_EQ(p.s->t.exists(byText(h)), std::find(c.headers.begin(), c.headers.end(), h) != c.headers.end()) << h.toStdString();
  }
  // Still searching: the field stays while the query has terms.
  EXPECT_TRUE(p.s->t.exists(byType<tessel::SearchField>()));
}

TEST(SelectionSheet, EmptyAndNoResultStates) {
  struct Case {
    const char* name;
    int items;
    std::optional<QString> emptyText;
    const char* query;
    std::optional<QString> message;
  } cases[] = {
      {"no match, no empty text", 12, std::nullopt, "zzz", "No matching results"},
      {"no match, with empty text", 12, QString("No proxies"), "zzz", "No matching results"},
      {"empty with empty text", 0, QString("No proxies"), "", "No proxies"},
      {"empty without empty text", 0, std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picker p;
    p.sheet.sections = {p.section("All", cities(c.items)), p.section("More", {})};
    p.sheet.emptyText = c.emptyText;
    p.open();
    if (*c.query) p.search(c.query);
    if (c.message) { EXPECT_TRUE(p.s->t.exists(byText(*c.message))); }
    if (!c.message) {
      EXPECT_FALSE(p.s->t.exists(byText("No matching results")));
      EXPECT_FALSE(p.s->t.exists(byType<tessel::DecorationListItem>()));
    }
  }
}

TEST(SelectionSheet, TheChosenRowIsCheckedAndATapReportsTheItem) {
  Picker p;
  p.chosen = City{"Seoul", "Korea"};
  p.sheet.sections = {p.section("Asia", {{"Tokyo", "Japan"}, {"Seoul", "Korea"}})};
  p.open();
  ASSERT_EQ(p.s->t.elements(byType<tessel::SelectionCheck>()).size(), 1u);
  EXPECT_GT(p.s->t.globalRect(byType<tessel::SelectionCheck>()).top, p.s->t.globalRect(byText("Tokyo")).bottom);
  p.s->t.tap(byText("Tokyo"));
  p.s->t.pumpAndSettle();
  EXPECT_EQ(p.picked, std::vector<QString>{"Tokyo"});
  EXPECT_FALSE(p.closed.isDone());  // pick-one leaves closing to the caller
}

// A value offered in two sections shows as chosen in both.
TEST(SelectionSheet, EveryRowOfTheChosenValueIsChecked) {
  Picker p;
  p.chosen = City{"Seoul", "Korea"};
  p.sheet.sections = {p.section("Recent", {{"Seoul", "Korea"}}, false),
                      p.section("Asia", {{"Tokyo", "Japan"}, {"Seoul", "Korea"}})};
  p.open();
  EXPECT_EQ(p.s->t.elements(byType<tessel::SelectionCheck>()).size(), 2u);
  EXPECT_EQ(p.s->t.elements(byText("Seoul")).size(), 2u);
}

TEST(SelectionSheet, TheChosenValueIsRevealedOnceWithoutPassingTheEnd) {
  struct Case {
    const char* name;
    std::optional<City> chosen;
    bool moves;
  } cases[] = {
      {"far down a later section", City{"B 300", "Korea"}, true},
      {"already visible", City{"A 1", "Japan"}, false},
      {"the very last", City{"B 499", "Japan"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picker p;
    p.chosen = c.chosen;
    p.sheet.sections = {p.section("First", cities(5, "A")), p.section("Second", cities(500, "B"))};
    p.open();
    tk::ScrollPosition& pos = p.position();
    EXPECT_EQ(pos.pixels() > 0, c.moves);
    EXPECT_LE(pos.pixels(), pos.maxScrollExtent() + 0.5);
    ASSERT_TRUE(p.s->t.exists(byText(c.chosen->name)));
    const tk::Rect row = p.s->t.globalRect(byText(c.chosen->name));
    EXPECT_GT(row.top, 60);
    EXPECT_LT(row.bottom, 760);
    // Once only: scrolling away leaves it where the user put it.
    const double before = pos.pixels();
    pos.jumpTo(c.moves ? 0 : 200);
    p.s->t.pumpAndSettle();
    EXPECT_NE(pos.pixels(), before);
  }
}

TEST(SelectionSheet, ConsumeRowsCollapseAndTheLastPickClosesAtOnce) {
  Picker p;
  p.sheet.consume = true;
  p.sheet.selectedOf = {};
  p.sheet.sections = {p.section("Options", {{"tfo", ""}, {"mptcp", ""}}, false), p.section("More", {{"udp", ""}}, false)};
  p.open();
  const double full = p.s->t.renderBox(byText("tfo"))->size.height + 24;
  p.s->t.tap(byText("tfo"));
  p.s->t.pump();
  p.s->t.pump(tk::ms(150));
  // Half way the row is smaller and the next one moved up.
  ASSERT_TRUE(p.s->t.exists(byText("tfo")));
  EXPECT_LT(p.s->t.globalRect(byText("mptcp")).top - p.s->t.globalRect(byText("Options")).bottom, full + 8);
  p.s->t.pumpAndSettle();
  EXPECT_FALSE(p.s->t.exists(byText("tfo")));
  // The last of a section takes its header along.
  p.s->t.tap(byText("udp"));
  p.s->t.pumpAndSettle();
  EXPECT_FALSE(p.s->t.exists(byText("More")));
  EXPECT_FALSE(p.closed.isDone());
  // Nothing else left: the sheet closes at once.
  p.s->t.tap(byText("mptcp"));
  p.s->t.pump();
  EXPECT_EQ(p.picked, (std::vector<QString>{"tfo", "udp", "mptcp"}));
  p.s->t.pumpAndSettle();
  EXPECT_TRUE(p.closed.isDone());
}

TEST(SelectionSheet, WithoutAnimationsAPickedRowGoesAtOnce) {
  Picker p;
  p.sheet.consume = true;
  p.sheet.selectedOf = {};
  p.sheet.sections = {p.section("Options", {{"tfo", ""}, {"mptcp", ""}}, false)};
  p.open();
  p.s->t.setDisableAnimations(true);
  p.s->t.pump();
  p.s->t.tap(byText("tfo"));
  p.s->t.pump();
  p.s->t.pump();
  EXPECT_FALSE(p.s->t.exists(byText("tfo")));
  EXPECT_TRUE(p.s->t.exists(byText("mptcp")));
}

// Sections with descriptions and a chosen row, then searching, both themes, glass off and on.
TEST(SelectionSheet, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    Picker p;
    p.chosen = City{"Seoul", "Korea"};
    p.sheet.sections = {p.section("Asia", {{"Tokyo", "Japan"}, {"Seoul", "Korea"}, {"Osaka", "Japan"}}),
                        p.section(std::nullopt, cities(9))};
    p.open(look, {900, 700});
    const auto& scheme = p.s->scheme();
    {
      const QString name = "selection_sheet_" + look.suffix();
      const QImage img = p.s->t.renderToImage();
      ks::testing::saveToGallery(img, name);
      const tk::Rect check = p.s->t.globalRect(byType<tessel::SelectionCheck>());
      EXPECT_GT(tk::test::fractionMatching(img, check, scheme.primary, 0.1), 0.05) << name.toStdString();
      const tk::Rect seoul = p.s->t.globalRect(byText("Seoul"));
      EXPECT_NEAR(check.center().dy, seoul.center().dy, 12);
      EXPECT_GT(check.left, seoul.left + 250);
      // The description's line under the label, in the subtitle's colour.
      EXPECT_GT(tk::test::fractionMatching(img, {seoul.left, seoul.bottom + 2, seoul.left + 40, seoul.bottom + 16},
                                           scheme.onSurfaceVariant, 0.3), 0.02);
      EXPECT_GT(tk::test::fractionMatching(img, p.s->t.globalRect(byText("Asia")), scheme.onSurface, 0.35), 0.02);
    }
    {
      const QString name = "selection_sheet_searching_" + look.suffix();
      p.search("japan");
      const QImage img = p.s->t.renderToImage();
      ks::testing::saveToGallery(img, name);
      EXPECT_TRUE(p.s->t.exists(byText("Tokyo")));
      EXPECT_FALSE(p.s->t.exists(byText("Seoul")));
      EXPECT_GT(tk::test::fractionMatching(img, p.s->t.globalRect(byText("Tokyo")), scheme.onSurface, 0.3), 0.01);
    }
    {
      const QString name = "selection_sheet_no_results_" + look.suffix();
      p.s->t.enterText(byType<tessel::SearchField>(), "zzz");
      p.s->t.pumpAndSettle();
      const QImage img = p.s->t.renderToImage();
      ks::testing::saveToGallery(img, name);
      ASSERT_TRUE(p.s->t.exists(byText("No matching results")));
      EXPECT_GT(tk::test::fractionMatching(img, p.s->t.globalRect(byText("No matching results")), scheme.onSurface, 0.35), 0.02);
    }
  }
}

// Consume mode half way through a pick: the leaving row smaller and faded, the others whole, both
// themes, glass off and on.
TEST(SelectionSheet, PicturesOfARowLeaving) {
  for (const testing::Look& look : testing::allLooks()) {
    const QString name = "selection_sheet_leaving_" + look.suffix();
    SCOPED_TRACE(name.toStdString());
    Picker p;
    p.sheet.consume = true;
    p.sheet.selectedOf = {};
    p.sheet.sections = {p.section("Options", {{"tfo", "TCP fast open"}, {"mptcp", "Multipath TCP"}, {"udp", "Relay UDP"}})};
    p.open(look, {900, 700});
    const tk::Rect staying = p.s->t.globalRect(byText("mptcp"));
    p.s->t.tap(byText("tfo"));
    p.s->t.pump();
    p.s->t.pump(tk::ms(100));
    const QImage img = p.s->t.renderToImage();
    ks::testing::saveToGallery(img, name);
    const auto& scheme = p.s->scheme();
    ASSERT_TRUE(p.s->t.exists(byText("tfo")));
    // The rows below moved up with the collapse; the leaving label is fainter than a staying one.
    EXPECT_LT(p.s->t.globalRect(byText("mptcp")).top, staying.top - 2);
    const double leaving = tk::test::fractionMatching(img, p.s->t.globalRect(byText("tfo")), scheme.onSurface, 0.2);
    const double kept = tk::test::fractionMatching(img, p.s->t.globalRect(byText("mptcp")), scheme.onSurface, 0.2);
    EXPECT_GT(kept, 0.008);
    EXPECT_LT(leaving, kept * 0.6);
    p.s->t.pumpAndSettle();
  }
}

// The docked field's shadow, its surface and the rows under them, read by cells around the field
// (its text and caret left out), against a fresh sheet in the same state: after typing and after
// a theme change, so that no kept shadow shows a picture of before.
TEST(SelectionSheet, TheDockedFieldsShadowMatchesAFreshRender) {
  auto open = [](testing::Look look) {
    auto p = std::make_unique<Picker>();
    p->sheet.sections = {p->section("Asia", cities(40))};
    p->open(look, {900, 700});
    return p;
  };
  // Mean colours of 6 px cells around the field within the sheet: 40 px above it, the cancel
  // button beside it and the sheet's foot below.
  auto cells = [](Picker& p) {
    const QImage img = p.s->t.renderToImage();
    const tk::Rect field = p.s->t.globalRect(byType<tessel::SearchField>());
    const tk::Rect around{field.left - 14, field.top - 40, field.right + 74, field.bottom + 14};
    std::vector<tk::Color> out;
    for (double y = around.top; y + 6 <= around.bottom; y += 6)
      for (double x = around.left; x + 6 <= around.right; x += 6) {
        if (field.overlaps(tk::Rect{x, y, x + 6, y + 6})) continue;
        double r = 0, g = 0, b = 0;
        for (int dy = 0; dy < 6; ++dy)
          for (int dx = 0; dx < 6; ++dx) {
            const tk::Color c = tk::test::pixelAt(img, {x + dx, y + dy});
            r += c.r, g += c.g, b += c.b;
          }
        out.push_back(tk::Color{r / 36, g / 36, b / 36, 1});
      }
    return out;
  };
  // Each tester holds the process's bindings while it lives: the kept sheet is read first.
  auto fresh = [&](testing::Look look, const QString& query) {
    auto p = open(look);
    p->search(query);
    return cells(*p);
  };
  auto expectSame = [](const std::vector<tk::Color>& a, const std::vector<tk::Color>& b, const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(a.size(), b.size());
    int off = 0;
    for (size_t i = 0; i < a.size(); ++i) off += tk::test::colorsClose(a[i], b[i], 0.02) ? 0 : 1;
    EXPECT_EQ(off, 0) << "of " << a.size() << " cells";
  };
  const testing::Look light{tessel::Brightness::light, false, true}, dark{tessel::Brightness::dark, false};
  std::vector<tk::Color> typed, darkened;
  {
    auto p = open(light);
    p->search("city 1");
    p->search("city 2");
    typed = cells(*p);
    // The same sheet once the platform turned dark.
    p->s->t.setBrightness(tk::MediaQueryData::Brightness::dark);
    p->s->t.pumpAndSettle();
    p->search("city 3");
    darkened = cells(*p);
  }
  expectSame(typed, fresh(light, "city 2"), "typed");
  expectSame(darkened, fresh(dark, "city 3"), "dark");
}

}  // namespace
}  // namespace ks::features
