// The condition form and the filter row with its condition block: drafts round-trip into the
// conditions the controller shows, editing replaces only its own item, the block shows exactly
// per `showsFor` and lists its rows by field; pictures of every state, light and dark, glass off
// and on, wide and narrow.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/overlays/text_field.h"
#include "tests/verdane/features/form/form_harness.h"
#include "verdane/features/connection/condition_form.h"
#include "verdane/features/connection/filter_row.h"
#include "verdane/features/connection/filter_sets.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {

using testing::Look;
using testing::Shown;
using tk::test::byText;
using tk::test::byType;
using C = ConnectionCondition;
using Block = ConditionBlock<TrackerInfo, ConnectionStatus, ConnectionField>;
using Row = ConditionFilterRow<TrackerInfo, ConnectionStatus, ConnectionField>;
using Form = ConditionFormModelOf<TrackerInfo, ConnectionStatus, ConnectionField>;

TrackerInfo conn(const char* id, const char* host, const char* process, bool closed = false, bool failed = false) {
  TrackerInfo t;
  t.id = QString::fromUtf8(id);
  t.start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  t.metadata.host = QString::fromUtf8(host);
  t.metadata.process = QString::fromUtf8(process);
  t.metadata.network = QStringLiteral("tcp");
  t.metadata.destinationIP = QStringLiteral("10.0.0.1");
  t.metadata.destinationPort = QStringLiteral("443");
  t.chains = {QStringLiteral("HK 01"), QStringLiteral("Auto")};
  t.rule = QStringLiteral("Match");
  if (closed) t.closedAt = t.start.addSecs(3);
  if (failed) t.failure = ConnectionFailure{};
  return t;
}

// Eight connections: video 3 (chrome), mail 2 (edge), cdn 2 (curl, one failed), api 1 (chrome).
QList<TrackerInfo> records() {
  return {conn("1", "video.example", "chrome.exe"), conn("2", "video.example", "chrome.exe"), conn("3", "video.example", "chrome.exe", true),
          conn("4", "mail.example", "edge.exe"),    conn("5", "mail.example", "edge.exe", true), conn("6", "cdn.example", "curl.exe"),
          conn("7", "cdn.example", "curl.exe", true, true), conn("8", "api.example", "chrome.exe")};
}

std::unique_ptr<ConnectionFilters> offered() {
  auto f = connectionFilters();
  f->offer(records());
  return f;
}

// The connection fields stand in the enumeration's order.
int fieldIndex(ConnectionField f) { return int(f); }

// Blanks alone or quotes alone give no draft; blanks between quotes are the value itself.
TEST(ConditionForm, TypedValuesGiveDraftsOnlyWhenNotEmpty) {
  struct Case {
    QString typed;
    QString value;  // empty: no draft
  } cases[] = {{"   ", ""},         {"\"\"", ""},        {" \"\"\" ", ""},        {"\" \"", " "},
               {"\"\t \"", "\t "},    {"\" a b \"", " a b "}, {"\"Some App\"", "Some App"}, {"  video ", "video"},
               {"a\"b", "ab"}};
  for (const Case& c : cases) EXPECT_EQ(conditionDraftValue(c.typed), c.value) << c.typed.toStdString();
  EXPECT_EQ(conditionCountText(12345), "12,345");
  EXPECT_EQ(conditionCountText(7), "7");
}

// The form's drafts become the conditions the controller shows, with the counts it previewed.
TEST(ConditionForm, DraftsRoundTripIntoTheControllersConditions) {
  auto f = offered();
  Form add(*f, {});
  EXPECT_FALSE(add.editing());
  EXPECT_EQ(add.initialField(), 0);
  EXPECT_EQ(add.initialOperator(), ConditionOperator::contains);
  EXPECT_EQ(add.countWith(ConditionOperator::contains, std::nullopt), 8);
  // The host suggestions are the hosts, most frequent first; four before anything is typed.
  const auto top = add.suggestionsOf("");
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0], std::make_pair(QString("video.example"), 3));
  EXPECT_EQ(add.suggestionsOf("MAIL"), (std::vector<std::pair<QString, int>>{{"mail.example", 2}}));
  EXPECT_EQ(add.countWith(ConditionOperator::contains, "video"), 3);
  EXPECT_EQ(add.countWith(ConditionOperator::notContains, "video"), 5);
  EXPECT_EQ(add.countWith(ConditionOperator::notContains, "nowhere"), 8);
  EXPECT_EQ(add.countWith(ConditionOperator::equals, "video"), 0);
  add.submit(ConditionOperator::contains, "video");
  ASSERT_EQ(f->conditions().size(), 1);
  EXPECT_EQ(f->conditions()[0], C(ConnectionField::host, "video"));
  EXPECT_EQ(f->apply(records()).size(), 3);

  // A second host value is one more alternative: shown now plus what it adds.
  Form second(*f, {});
  EXPECT_EQ(second.countWith(ConditionOperator::contains, "mail"), 5);
  second.submit(ConditionOperator::contains, "mail");
  EXPECT_EQ(f->apply(records()).size(), 5);

  // On another field, an excluding equals-condition; the field's choice keeps nothing else.
  Form app(*f, {});
  app.chooseField(fieldIndex(ConnectionField::app));
  EXPECT_EQ(app.field(), fieldIndex(ConnectionField::app));
  EXPECT_EQ(app.countWith(ConditionOperator::notEquals, "EDGE.exe"), 3);
  app.submit(ConditionOperator::notEquals, "EDGE.exe");
  EXPECT_EQ(f->conditions().back(), C(ConnectionField::app, "EDGE.exe", true, ConditionMatch::equals));
  EXPECT_EQ(f->apply(records()).size(), 3);
  // Adding an equal condition again changes nothing.
  Form again(*f, {});
  again.submit(ConditionOperator::contains, "video");
  EXPECT_EQ(f->conditions().size(), 3);
}

// Editing a condition replaces it in place and leaves the others; an unchanged save changes
// nothing; a facet filter opens as an app equals-condition and is replaced only when changed.
TEST(ConditionForm, EditingReplacesOnlyItsOwnItem) {
  auto f = offered();
  const C video(ConnectionField::host, "video"), mail(ConnectionField::host, "mail"), udp(ConnectionField::net, "udp", true);
  for (const C& c : {video, mail, udp}) f->addCondition(c);

  Form edit(*f, mail);
  EXPECT_TRUE(edit.editing());
  EXPECT_EQ(edit.initialField(), fieldIndex(ConnectionField::host));
  EXPECT_EQ(edit.initialValue(), "mail");
  // The edited condition is left out of the preview: video alone shows 3.
  EXPECT_EQ(edit.countWith(ConditionOperator::contains, std::nullopt), 3);
  edit.submit(ConditionOperator::contains, "mail");  // unchanged
  EXPECT_EQ(f->conditions(), (QList<C>{video, mail, udp}));
  Form edit2(*f, mail);
  edit2.submit(ConditionOperator::equals, "cdn.example");
  EXPECT_EQ(f->conditions(), (QList<C>{video, C(ConnectionField::host, "cdn.example", false, ConditionMatch::equals), udp}));
  // Replacing by a condition already active just removes the edited one.
  Form edit3(*f, udp);
  edit3.chooseField(fieldIndex(ConnectionField::host));
  edit3.submit(ConditionOperator::contains, "video");
  EXPECT_EQ(f->conditions(), (QList<C>{video, C(ConnectionField::host, "cdn.example", false, ConditionMatch::equals)}));

  auto g = offered();
  g->only("chrome.exe");
  const RecordFilter chrome{RecordFacetKind::app, "chrome.exe"};
  Form facet(*g, chrome);
  EXPECT_EQ(facet.initialField(), fieldIndex(ConnectionField::app));
  EXPECT_EQ(facet.initialOperator(), ConditionOperator::equals);
  EXPECT_EQ(facet.initialValue(), "chrome.exe");
  facet.submit(ConditionOperator::equals, "chrome.exe");
  EXPECT_TRUE(g->isActive(chrome));
  EXPECT_TRUE(g->conditions().isEmpty());
  Form changed(*g, chrome);
  changed.submit(ConditionOperator::contains, "chrome");
  EXPECT_FALSE(g->isActive(chrome));
  EXPECT_EQ(g->conditions(), QList<C>{C(ConnectionField::app, "chrome")});
}

// Rows by field: facet filters of a field first, positive conditions joined, each exclusion on
// its own; a facet of no field in a row of its kind, not editable.
TEST(ConditionBlock, RowsListConditionsByField) {
  auto f = offered();
  f->add({RecordFacetKind::mitm, "true"});
  f->only("chrome.exe");
  f->addCondition(C(ConnectionField::host, "video"));
  f->addCondition(C(ConnectionField::host, "zzz", true));
  f->addCondition(C(ConnectionField::app, "edge"));
  f->addCondition(C(ConnectionField::host, "mail"));
  const auto rows = Block::rows(*f);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].label, "Host");
  ASSERT_EQ(rows[0].entries.size(), 2u);
  EXPECT_EQ(rows[0].entries[0].value, "video");
  EXPECT_EQ(rows[0].entries[1].value, "mail");
  EXPECT_EQ(rows[0].entries[1].operatorLabel, "Contains");
  EXPECT_EQ(rows[1].label, "Host");
  ASSERT_EQ(rows[1].entries.size(), 1u);
  EXPECT_EQ(rows[1].entries[0].operatorLabel, "Excludes");
  EXPECT_EQ(rows[2].label, "App");
  ASSERT_EQ(rows[2].entries.size(), 2u);
  EXPECT_EQ(rows[2].entries[0].operatorLabel, "Equals");
  EXPECT_EQ(rows[2].entries[0].value, "chrome.exe");
  EXPECT_TRUE(rows[2].entries[0].editable);
  EXPECT_TRUE(std::holds_alternative<RecordFilter>(rows[2].entries[0].source));
  EXPECT_FALSE(rows[3].entries[0].editable);
  EXPECT_TRUE(rows[3].entries[0].operatorLabel.isEmpty());
  // Removing an entry removes its source.
  Block::remove(*f, rows[3].entries[0].source);
  Block::remove(*f, rows[1].entries[0].source);
  EXPECT_EQ(Block::rows(*f).size(), 2u);
}

// The row and its block on the kit root, over a controller the test owns.
struct RowRig {
  std::unique_ptr<ConnectionFilters> f = offered();
  std::unique_ptr<Shown> shown;
  explicit RowRig(tk::Size size = {720, 640}, Look look = {}) {
    auto row = tk::mk<Row>(f.get());
    shown = std::make_unique<Shown>(size, tk::mk<tk::Align>(tk::Alignment::topCenter(), tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 24, 0, 0), row)),
                                    look);
  }
  ~RowRig() {
    shown.reset();
    f->dispose();
  }
  tk::test::Tester& t() { return shown->t; }
  void settle() { t().pumpAndSettle(); }
  tk::SemanticsNode* node(const QString& label) {
    auto found = shown->nodes([&](const tk::SemanticsNode& n) { return n.config.label == label || n.config.tooltip == label; });
    return found.empty() ? nullptr : found.front();
  }
  void press(const QString& label) {
    tk::SemanticsNode* n = node(label);
    ASSERT_NE(n, nullptr) << label.toStdString();
    t().tapAt(n->rect.center());
    settle();
  }
  bool blockShown() { return t().exists(byText("Clear all")); }
};

TEST(ConditionFilterRow, TheBlockShowsExactlyPerShowsFor) {
  RowRig rig;
  struct Case {
    const char* name;
    std::function<void(ConnectionFilters&)> change;
  } cases[] = {
      {"nothing", [](ConnectionFilters&) {}},
      {"status only", [](ConnectionFilters& f) { f.setStatus(ConnectionStatus::failed); }},
      {"a condition", [](ConnectionFilters& f) { f.addCondition(C(ConnectionField::host, "video")); }},
      {"condition removed", [](ConnectionFilters& f) { f.removeCondition(C(ConnectionField::host, "video")); }},
      {"a facet filter", [](ConnectionFilters& f) { f.add({RecordFacetKind::network, "udp"}); }},
      {"cleared", [](ConnectionFilters& f) { f.clearConditions(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(*rig.f);
    rig.settle();
    EXPECT_EQ(rig.blockShown(), Block::showsFor(*rig.f));
    EXPECT_NE(rig.node("Add condition"), nullptr);
    // The block is announced as a container labelled "Condition".
    EXPECT_EQ(rig.node("Condition") != nullptr, Block::showsFor(*rig.f));
  }
  // Status only never shows the block; the status button names the status and its count.
  rig.f->setStatus(ConnectionStatus::active);
  rig.settle();
  EXPECT_FALSE(rig.blockShown());
  tk::SemanticsNode* status = rig.node("Active");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->config.isButton);
  EXPECT_EQ(status->config.value, "5");
}

// The status menu lists every status with its count and stays open while the counts change.
TEST(ConditionFilterRow, TheStatusMenuCountsStayLive) {
  RowRig rig;
  rig.press("All");
  ASSERT_TRUE(rig.t().exists(byText("Failed")));
  EXPECT_TRUE(rig.t().exists(byText("8")));
  QList<TrackerInfo> more = records();
  more << conn("9", "x.example", "x.exe", true, true) << conn("10", "y.example", "y.exe", true, true);
  rig.f->offer(more);
  rig.settle();
  EXPECT_TRUE(rig.t().exists(byText("Failed")));
  EXPECT_TRUE(rig.t().exists(byText("10")));
  EXPECT_TRUE(rig.t().exists(byText("3")));
  rig.t().tap(byText("Failed"));
  rig.settle();
  EXPECT_EQ(rig.f->status(), ConnectionStatus::failed);
  EXPECT_FALSE(rig.t().exists(byText("Active")));
}

// The add button's form: blank values keep Add disabled, a blank in quotes counts; quotes hide no
// suggestion, and a suggestion fills the value in; Add puts the condition in the block; a chip
// opens the edit form, whose Save replaces it; the cross removes; "Clear all" empties the block.
TEST(ConditionFilterRow, AddEditAndRemoveThroughTheForm) {
  RowRig rig;
  rig.press("Add condition");
  ASSERT_TRUE(rig.t().exists(byText("Add condition")));
  {
    // The value is a literal: no autocorrection.
    auto fields = rig.t().elements(byType<tessel::TextField>());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_FALSE(static_cast<const tessel::TextField&>(fields.front()->view()).autocorrect);
  }
  rig.t().enterText(byType<tessel::TextField>(), "   ");
  rig.settle();
  tk::SemanticsNode* add = rig.node("Add");
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(rig.t().exists(byText("Connections shown: 8")));
  rig.t().tapAt(add->rect.center());
  rig.settle();
  EXPECT_TRUE(rig.f->conditions().isEmpty());
  // A space between quotes is a value: no host holds one.
  rig.t().enterText(byType<tessel::TextField>(), "\" \"");
  rig.settle();
  EXPECT_TRUE(rig.t().exists(byText("Connections shown: 0")));
  // App: the suggestions are the processes; a tap fills in the value only.
  rig.press("App");
  EXPECT_TRUE(rig.t().exists(byText("App in the list")));
  // Typed quotes hide no suggestion.
  rig.t().enterText(byType<tessel::TextField>(), "\"chrome\"");
  rig.settle();
  EXPECT_FALSE(rig.t().exists(byText("edge.exe")));
  rig.press("chrome.exe");
  EXPECT_TRUE(rig.t().exists(byText("Connections shown: 4")));
  rig.press("Excludes");
  EXPECT_TRUE(rig.t().exists(byText("Connections shown: 4")));
  rig.press("Add");
  EXPECT_FALSE(rig.t().exists(byText("Cancel")));
  ASSERT_EQ(rig.f->conditions().size(), 1);
  EXPECT_EQ(rig.f->conditions()[0], C(ConnectionField::app, "chrome.exe", true));
  ASSERT_TRUE(rig.blockShown());

  rig.f->addCondition(C(ConnectionField::host, "video"));
  rig.settle();
  rig.press("Contains video");
  ASSERT_TRUE(rig.t().exists(byText("Edit condition")));
  rig.t().enterText(byType<tessel::TextField>(), "mail");
  rig.settle();
  rig.press("Save");
  EXPECT_EQ(rig.f->conditions(), (QList<C>{C(ConnectionField::app, "chrome.exe", true), C(ConnectionField::host, "mail")}));

  auto removes = rig.shown->nodes([](const tk::SemanticsNode& n) { return n.config.isButton && n.config.label == "Remove"; });
  ASSERT_EQ(removes.size(), 2u);
  rig.t().tapAt(removes[0]->rect.center());
  rig.settle();
  EXPECT_EQ(rig.f->conditions(), (QList<C>{C(ConnectionField::app, "chrome.exe", true)}));
  rig.press("Clear all");
  EXPECT_TRUE(rig.f->conditions().isEmpty());
  EXPECT_FALSE(rig.blockShown());
}

// Every state, light and dark, glass off and on, wide and narrow; the block's card and chips are
// drawn in the raised colours and nothing is cut but long values.
TEST(ConditionFilterRow, Pictures) {
  struct State {
    const char* name;
    std::function<void(ConnectionFilters&)> set;
    bool form = false;
    bool menu = false;
  } states[] = {
      {"none", [](ConnectionFilters&) {}},
      {"status", [](ConnectionFilters& f) { f.setStatus(ConnectionStatus::failed); }},
      {"several",
       [](ConnectionFilters& f) {
         f.only("chrome.exe");
         f.addCondition(C(ConnectionField::host, "video"));
         f.addCondition(C(ConnectionField::host, "mail.example", false, ConditionMatch::equals));
         f.addCondition(C(ConnectionField::app, "edge"));
         f.addCondition(C(ConnectionField::exit, "HK 01"));
       }},
      {"excluding",
       [](ConnectionFilters& f) {
         f.addCondition(C(ConnectionField::host, "video"));
         f.addCondition(C(ConnectionField::host, "ads", true));
         f.addCondition(C(ConnectionField::net, "udp", true, ConditionMatch::equals));
         f.add({RecordFacetKind::mitm, "true"});
       }},
      {"long",
       [](ConnectionFilters& f) {
         f.addCondition(C(ConnectionField::host, "a-very-long-host-name.of-some-content-delivery-network.example.com"));
         f.addCondition(C(ConnectionField::app, "C:\\Program Files\\Some Vendor\\Some Application With A Long Name\\app.exe"));
       }},
      {"form", [](ConnectionFilters&) {}, true},
      {"menu", [](ConnectionFilters& f) { f.setStatus(ConnectionStatus::active); }, false, true},
  };
  for (double width : {720.0, 360.0}) {
    for (const Look& look : testing::allLooks()) {
      for (const State& s : states) {
        const QString name = QString("condition_row_%1_%2_%3").arg(s.name).arg(int(width)).arg(look.suffix());
        SCOPED_TRACE(name.toStdString());
        RowRig rig({width, s.form ? 860.0 : 640.0}, look);
        s.set(*rig.f);
        rig.settle();
        if (s.form) {
          rig.press("Add condition");
          rig.t().enterText(byType<tessel::TextField>(), "ex");
          rig.settle();
        }
        if (s.menu) rig.press("Active");
        const QImage img = rig.t().renderToImage();
        ks::testing::saveToGallery(img, name);
        const tessel::ColorScheme& scheme = rig.shown->scheme();
        EXPECT_EQ(rig.blockShown(), Block::showsFor(*rig.f) && !s.form);
        if (s.form) {
          EXPECT_TRUE(rig.t().exists(byText("Host in the list")));
          continue;
        }
        if (s.menu) {
          EXPECT_TRUE(rig.t().exists(byText("Failed")));
          continue;
        }
        // The status pill stands inside the list insets, with the add button at its end.
        const tk::Rect pill = rig.t().globalRect(byText(rig.f->statusLabel(rig.f->status())));
        EXPECT_GE(pill.left, 16);
        tk::SemanticsNode* add = rig.node("Add condition");
        ASSERT_NE(add, nullptr);
        EXPECT_LE(add->rect.right, width - 15.5);
        EXPECT_GT(add->rect.left, pill.right);
        EXPECT_NEAR(add->rect.width(), 36, 1);  // the section size
        if (!rig.blockShown()) continue;
        // The card is not the page's colour; the bottom line fits in the card.
        const tk::Rect clear = rig.t().globalRect(byText("Clear all"));
        EXPECT_LE(clear.right, width - 16);
        const tk::Color page = tk::test::pixelAt(img, {width / 2, 4});
        const tk::Color card = tk::test::pixelAt(img, {24, clear.center().dy});
        EXPECT_FALSE(tk::test::colorsClose(page, card, 0.01)) << "the block's card is not raised";
        (void)scheme;
      }
    }
  }
}

}  // namespace
}  // namespace ks::features
