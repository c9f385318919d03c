// The edit views: the working copy's rules, the entry dialogs' verdicts, and the list and map pages
// as the user meets them (add, edit among equal texts, delete to empty, reset, leaving with and
// without changes, back while selecting, the map form's problems), with their pictures.
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/overlays/text_field.h"
#include "tests/verdane/features/form/list_editor_rig.h"
#include "verdane/features/form/edit_view.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/list_edit_view.h"
#include "verdane/features/form/map_edit_view.h"
#include "verdane/l10n/l10n.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::ListRig;
using tk::test::byText;
using tk::test::byType;

const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// The three strings of an entry are its id, a middle one left empty here, and its text. Entries 1
// and 2 share the text "a", so only the id can tell them apart.
TEST(EditEntries, WorkingCopyRules) {
  const QList<EditEntry> start{{"1", "", "a"}, {"2", "", "a"}, {"3", "", "b"}};
  // The target index counts after the entry is taken out: removing index 0 leaves a, b, and
  // inserting at 2 puts the entry last, giving a, b, a. Counted before the removal, 2 would land
  // in front of b and give a, a, b.
  EXPECT_EQ(editEntries::valuesOf(editEntries::reordered(start, 0, 2)), (QStringList{"a", "b", "a"}));
  // Valid indexes are 0 to 2, so 3 is the first one past the end and -1 the first one before the
  // start. Both return the list as it was.
  EXPECT_EQ(editEntries::reordered(start, 3, 0), start) << "out of range changes nothing";
  EXPECT_EQ(editEntries::reordered(start, -1, 0), start);
  // An edit replaces only its own entry, also among equal texts.
  EXPECT_EQ(editEntries::valuesOf(editEntries::replaced(start, "2", {"2", "", "c"})), (QStringList{"a", "c", "b"}));
  // Removal goes by id, not by text: taking out 1 and 3 leaves entry 2, although entry 1 had the
  // same text.
  EXPECT_EQ(editEntries::valuesOf(editEntries::without(start, {"1", "3"})), (QStringList{"a"}));

  struct Case {
    const char* name;
    QList<EditEntry> now;
    // With byEntry set, the ids count as well as the texts; without it, only the texts in their
    // order do. Replacing id 3 by id 9 with the same "b" is therefore a change in the first mode
    // and none in the second. Moving 0 to 2 and then 2 to 0 restores ids and order, so it is
    // unchanged even by entry.
    bool byEntry, changed;
  } cases[] = {
      {"same entries", start, false, false},
      {"same texts under new ids", editEntries::ofTexts({"a", "a", "b"}), false, false},
      {"moved and moved back", editEntries::reordered(editEntries::reordered(start, 0, 2), 2, 0), true, false},
      {"moved", editEntries::reordered(start, 0, 2), false, true},
      {"one fewer", editEntries::without(start, {"3"}), false, true},
      {"a map entry replaced by an equal one", editEntries::replaced(start, "3", {"9", "", "b"}), true, true},
      {"a list entry replaced by an equal text", editEntries::replaced(start, "3", {"9", "", "b"}), false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(editEntries::changed(c.now, start, c.byEntry), c.changed) << c.name;
  // Replacing and removing address entries by id, so two entries with one id could not be edited
  // apart.
  EXPECT_NE(editEntries::newId(), editEntries::newId());
}

TEST(ListEntryIssue, TheFirstProblemWins) {
  // Stands in for a page's own validator: a returned text is the problem to show, and nullopt
  // accepts the entry.
  auto noBad = [](const QString& t) -> std::optional<QString> {
    if (t.contains("bad")) return QString("Not allowed here");
    return std::nullopt;
  };
  const QStringList entries{"a.com", "b.com"};
  struct Case {
    const char* name;
    QString text;
    // The text of the entry being edited, or nullopt when adding. It exempts that one text from
    // the duplicate check, so "a.com" may be confirmed unchanged while "b.com" is still refused.
    std::optional<QString> value;
    std::optional<QString> issue;
  } cases[] = {
      {"empty", "", std::nullopt, "Value cannot be empty"},
      {"blank", "   ", std::nullopt, "Value cannot be empty"},
      {"two lines", "c.com\nd.com", std::nullopt, "Value must be a single item"},
      {"too long", "abcdefghijk.com", std::nullopt, "Value must be at most 12 characters"},
      {"an existing entry", "b.com", std::nullopt, "Value already exists"},
      {"another existing entry while editing", "b.com", QString("a.com"), "Value already exists"},
      {"the edited entry unchanged", "a.com", QString("a.com"), std::nullopt},
      {"refused by the validator", "bad.com", std::nullopt, "Not allowed here"},
      {"quoted", "\"c.com\"", std::nullopt, std::nullopt},
  };
  // The limit of 12 fits the cases: "abcdefghijk.com" has 15 characters and is too long, while
  // "c.com\nd.com" has 11, so its only problem is being two items.
  for (const Case& c : cases) EXPECT_EQ(listEntryIssue(en(), c.text, entries, c.value, 12, noBad), c.issue) << c.name;
  // A typed entry may be written as a quoted string or as a dashed list item. The quotes or the
  // dash are dropped, and what remains is the stored text.
  EXPECT_EQ(listEntryOf("\"c.com\"", 12), "c.com");
  EXPECT_EQ(listEntryOf("- c.com", 12), "c.com");
}

TEST(MapEntryIssue, TheFirstProblemWins) {
  // "Host" is capitalised on purpose: "host" clashes with it only when case is ignored.
  const QSet<QString> taken{"Host", "dns"};
  struct Case {
    const char* name;
    QString key, value;
    // The key the edited entry already has, or nullopt when adding. It is compared under the same
    // case rule as the taken keys, so "host" is free for the entry "Host" when case is ignored.
    std::optional<QString> own;
    bool ignoreCase;
    // The issue names its field as well as its text. The key is judged before the value: " dns "
    // with an empty value reports the taken key, which also shows that blanks around a key are
    // ignored.
    std::optional<MapEntryIssue> issue;
  } cases[] = {
      {"empty key", " ", "v", std::nullopt, false, MapEntryIssue{MapEntryField::key, "Key cannot be empty"}},
      {"taken key", "dns", "v", std::nullopt, false, MapEntryIssue{MapEntryField::key, "Key already exists"}},
      {"taken key with blanks", " dns ", "", std::nullopt, false, MapEntryIssue{MapEntryField::key, "Key already exists"}},
      {"own key is free", "dns", "v", QString("dns"), false, std::nullopt},
      {"another case is free", "host", "v", std::nullopt, false, std::nullopt},
      {"another case with case folding", "host", "v", std::nullopt, true, MapEntryIssue{MapEntryField::key, "Key already exists"}},
      {"own key in another case with case folding", "host", "v", QString("Host"), true, std::nullopt},
      {"blank value", "new", "   ", std::nullopt, false, MapEntryIssue{MapEntryField::value, "Value cannot be empty"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapEntryIssue(en(), c.key, c.value, taken, c.own, c.ignoreCase), c.issue) << c.name;
}

std::shared_ptr<ListEditView> listView(QStringList items) {
  auto v = tk::mk<ListEditView>("Domains", std::move(items), 64);
  v->hint = QString("One domain per entry");
  // Gives the picture test its invalid row: "*.b.com" is already in the list when the page opens,
  // and this message appears on it.
  v->itemValidator = [](const QString& t) -> std::optional<QString> {
    if (t.startsWith("*")) return QString("A leading * is not supported");
    return std::nullopt;
  };
  return v;
}

// An edit view pushed over an empty page; `closed` completes with the page's result.
struct Page {
  ListRig rig;
  rt::Future<std::any> closed;
  // The view is pushed only once the rig is up, over the rig's own page, so that leaving the view
  // completes `closed`.
  Page(tk::ViewPtr view, testing::Look look = {}, tk::Size size = {800, 640}) : rig(size, nullptr, look) {
    closed = rig.push(std::move(view));
  }
  bool shows(const QString& text) { return rig.t.exists(byText(text)); }
  // Taps the row showing `text`.
  void tapRow(const QString& text, size_t n = 0) {
    // `n` chooses among rows with equal texts. A failed ASSERT in these helpers returns from the
    // helper only, and the calling test runs on.
    auto found = rig.t.elements(byText(text));
    ASSERT_GT(found.size(), n);
    rig.t.tapAt(rig.rectOf(found[n]).center());
    rig.settle();
  }
  void selectRow(const QString& text) {
    auto found = rig.t.elements(byText(text));
    ASSERT_FALSE(found.empty());
    // The check box is found by position, not by its place in the tree: it is the one whose centre
    // lies less than 20 from the text's centre vertically. With equal texts, the first row found
    // is used.
    const double y = rig.rectOf(found.front()).center().dy;
    for (tk::Element* box : rig.t.elements(byType<tessel::Checkbox>()))
      if (std::abs(rig.rectOf(box).center().dy - y) < 20) {
        rig.t.tapAt(rig.rectOf(box).center());
        rig.settle();
        return;
      }
    ADD_FAILURE() << "no check box beside " << text.toStdString();
  }
  // "Add" from the add menu (the menu also offers "Quick edit").
  void add() {
    ASSERT_TRUE(rig.press("Add"));
    // "Add" names both the button and the menu item, so "Quick edit" is what proves that the menu
    // has opened before the tap.
    ASSERT_TRUE(shows("Quick edit"));
    rig.tapText("Add");
  }
  void type(const QString& text) {
    // Entering text replaces what the field held, so an edit dialog opened on "a.com" ends up with
    // just the new text. The finder goes by type, which suits the list dialog with its one field.
    rig.t.enterText(byType<tessel::TextField>(), text);
    rig.settle();
  }
  void back() {
    // maybePop asks the page first, so the page can clear its selection or show its question
    // instead of leaving.
    rig.navigator().maybePop();
    rig.settle();
  }
  template <class T>
  std::optional<T> result() {
    // nullopt covers a page still open, one that failed, and one that closed with nothing or with
    // another type. Use closedEmpty() to tell that a page has closed without a result.
    if (!closed.isDone() || closed.hasError()) return std::nullopt;
    const std::any& v = closed.get();
    if (const T* r = std::any_cast<T>(&v)) return *r;
    return std::nullopt;
  }
  bool closedEmpty() { return closed.isDone() && !closed.hasError() && !closed.get().has_value(); }
};

TEST(ListEditView, AddThenSaveReturnsTheList) {
  Page p(listView({"a.com"}));
  // Neither action is offered while the working copy equals the list the page was given.
  EXPECT_FALSE(p.rig.button("Save"));
  EXPECT_FALSE(p.rig.button("Reset"));
  p.add();
  ASSERT_TRUE(p.shows("Value"));
  p.type("a.com");
  // The verdict appears while typing, before Confirm is pressed.
  EXPECT_TRUE(p.shows("Value already exists"));
  // The dash and the quotes are stripped, so the row and the saved list hold plain b.com.
  p.type("- 'b.com'");
  p.rig.tapText("Confirm");
  EXPECT_TRUE(p.shows("b.com"));
  ASSERT_TRUE(p.rig.press("Save"));
  EXPECT_EQ(p.result<QStringList>(), (QStringList{"a.com", "b.com"}));
}

TEST(ListEditView, EqualTextsAreSeparateRowsAndAnEditReplacesOnlyItsOwn) {
  Page p(listView({"a.com", "a.com", "b.com"}));
  EXPECT_EQ(p.rig.t.elements(byText("a.com")).size(), 2u);
  // Index 1 is the second of the equal rows. An edit that went by text could change the first one
  // and give c.com, a.com, b.com.
  p.tapRow("a.com", 1);
  ASSERT_TRUE(p.shows("Edit"));
  p.type("c.com");
  p.rig.tapText("Confirm");
  ASSERT_TRUE(p.rig.press("Save"));
  EXPECT_EQ(p.result<QStringList>(), (QStringList{"a.com", "c.com", "b.com"}));
}

TEST(ListEditView, DeletingEverythingShowsNoDataAndSavesAnEmptyList) {
  Page p(listView({"a.com", "b.com"}));
  p.selectRow("a.com");
  EXPECT_FALSE(p.rig.button("Add")) << "no add while selecting";
  // One of two rows is selected, so the first press selects both. The second press finds all
  // selected and clears the selection.
  ASSERT_TRUE(p.rig.press("Select all"));
  ASSERT_TRUE(p.rig.press("Select all"));
  EXPECT_FALSE(p.rig.button("Delete")) << "select all with all selected leaves selection mode";
  p.selectRow("b.com");
  ASSERT_TRUE(p.rig.press("Select all"));
  ASSERT_TRUE(p.rig.press("Delete"));
  // The question is built with the page's title, "Domains".
  EXPECT_TRUE(p.shows("Are you sure you want to delete the selected Domains?"));
  p.rig.tapText("Delete");
  EXPECT_TRUE(p.shows("No data"));
  EXPECT_TRUE(p.shows("One domain per entry"));
  ASSERT_TRUE(p.rig.press("Save"));
  // An empty list is a real result here, different from the nullopt that result() gives for a page
  // left without one.
  EXPECT_EQ(p.result<QStringList>(), QStringList{});
}

TEST(ListEditView, ResetAndMovesBackAreUnchanged) {
  Page p(listView({"a.com", "b.com"}));
  p.tapRow("b.com");
  p.type("c.com");
  p.rig.tapText("Confirm");
  ASSERT_TRUE(p.rig.press("Reset"));
  EXPECT_TRUE(p.shows("This page has changes. Are you sure you want to reset?"));
  // Cancel in the reset question keeps the edit, so c.com is still shown.
  p.rig.tapText("Cancel");
  EXPECT_TRUE(p.shows("c.com"));
  ASSERT_TRUE(p.rig.press("Reset"));
  p.rig.tapText("Reset");
  EXPECT_TRUE(p.shows("b.com"));
  // After the reset the copy equals the starting list again, so Save disappears and back has
  // nothing to ask.
  EXPECT_FALSE(p.rig.button("Save"));
  // Unchanged again: back leaves at once, without a result.
  p.back();
  EXPECT_TRUE(p.closedEmpty());
}

TEST(ListEditView, LeavingAChangedPageAsksWhetherToSave) {
  struct Case {
    const char* name;
    std::optional<QString> answer;  // none: dismissed
    bool closed;
    std::optional<QStringList> result;
  } cases[] = {
      {"dismissed stays", std::nullopt, false, std::nullopt},
      {"cancel leaves without a result", QString("Cancel"), true, std::nullopt},
      {"confirm leaves with the list", QString("Confirm"), true, QStringList{"a.com", "z.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(listView({"a.com"}));
    p.add();
    p.type("z.com");
    p.rig.tapText("Confirm");
    p.back();
    ASSERT_TRUE(p.shows("Save the changes?"));
    // Cancel in this question discards the changes and leaves, while dismissing it keeps the page
    // open with z.com still in the list.
    if (c.answer) p.rig.tapText(*c.answer);
    else p.rig.dismissTop();
    EXPECT_EQ(p.closed.isDone(), c.closed);
    if (c.result) EXPECT_EQ(p.result<QStringList>(), c.result);
    else if (c.closed) EXPECT_TRUE(p.closedEmpty());
    else EXPECT_TRUE(p.shows("z.com"));
  }
}

TEST(ListEditView, BackWhileSelectingClearsTheSelectionAndNeverAsks) {
  Page p(listView({"a.com", "b.com"}));
  // A change is made before selecting, so back would have a reason to ask if it did not clear the
  // selection first.
  p.add();
  p.type("c.com");
  p.rig.tapText("Confirm");
  p.selectRow("a.com");
  ASSERT_TRUE(p.rig.button("Delete"));
  EXPECT_FALSE(p.rig.button("Save")) << "no save while selecting";
  p.back();
  EXPECT_FALSE(p.shows("Save the changes?"));
  EXPECT_FALSE(p.closed.isDone());
  EXPECT_FALSE(p.rig.button("Delete"));
  // Save returns once the selection is gone, so the added entry has survived the back.
  EXPECT_TRUE(p.rig.button("Save"));
}

TEST(MapEditView, AnEditedKeyKeepsItsPlaceAndAnyReplacementIsAChange) {
  OrderedMap<QString, QString> m;
  m.insert("a.com", "1.1.1.1");
  m.insert("b.com", "8.8.8.8");
  auto v = tk::mk<MapEditView>("Hosts", m, [](const MapEntry& e) { return e.first; },
                               [](const MapEntry& e) -> std::optional<QString> { return e.second; });
  Page p(v);
  // The same key and value saved again still counts as a change.
  p.tapRow("a.com");
  ASSERT_TRUE(p.shows("Edit"));
  // Nothing was typed, yet Save appears: a map is compared by entry, and confirming replaces the
  // entry.
  p.rig.tapText("Confirm");
  EXPECT_TRUE(p.rig.button("Save"));
  p.tapRow("a.com");
  // The fields come in the form's order, key first and value second. The same element is used
  // again after the refused Confirm, since the form stays open.
  auto fields = p.rig.t.elements(byType<tessel::TextField>());
  ASSERT_EQ(fields.size(), 2u);
  p.rig.t.enterText(tk::test::byPredicate([&](tk::Element* e) { return e == fields[0]; }), "b.com");
  p.rig.settle();
  p.rig.tapText("Confirm");
  EXPECT_TRUE(p.shows("Key already exists"));
  p.rig.t.enterText(tk::test::byPredicate([&](tk::Element* e) { return e == fields[0]; }), " c.com ");
  p.rig.settle();
  EXPECT_FALSE(p.shows("Key already exists")) << "the problem follows the typing";
  p.rig.tapText("Confirm");
  ASSERT_TRUE(p.rig.press("Save"));
  auto out = p.result<OrderedMap<QString, QString>>();
  ASSERT_TRUE(out);
  // The new key stands where a.com stood instead of moving behind b.com, it has lost its blanks,
  // and it keeps the untouched value.
  EXPECT_EQ(out->keys(), (std::vector<QString>{"c.com", "b.com"}));
  EXPECT_EQ(out->value("c.com"), "1.1.1.1");
}

TEST(MapEntryForm, AsksSuggestionsWithoutAutocorrectionAndShowsProblemsOnlyAfterASave) {
  ListRig rig({800, 640}, nullptr);
  // With no entry given the form adds one, hence the title "Add". The set holds the keys already
  // taken.
  auto result = ks::testing::started(showMapEntryForm(rig.navigator().context(), std::nullopt, {"dns"}, 512, 2048));
  rig.settle();
  EXPECT_TRUE(rig.t.exists(byText("Add")));
  // The key is empty from the start, but its problem stays hidden until the first Confirm.
  EXPECT_FALSE(rig.t.exists(byText("Key cannot be empty")));
  for (tk::Element* e : rig.t.elements(byType<FormRowTextField>())) {
    const auto& f = static_cast<const FormRowTextField&>(e->view());
    EXPECT_TRUE(f.enableSuggestions);
    EXPECT_FALSE(f.autocorrect);
  }
  rig.tapText("Confirm");
  EXPECT_TRUE(rig.t.exists(byText("Key cannot be empty")));
  // The problem must also reach the semantics tree as a hint, so that assistive technology can
  // read it out and not only the eye see it.
  auto told = rig.nodes([](const tk::SemanticsNode& n) { return n.config.hint == "Key cannot be empty"; });
  EXPECT_FALSE(told.empty()) << "the key row tells its problem";
  auto fields = rig.t.elements(byType<tessel::TextField>());
  ASSERT_EQ(fields.size(), 2u);
  rig.t.enterText(tk::test::byPredicate([&](tk::Element* e) { return e == fields[0]; }), "  hosts ");
  rig.settle();
  // After the first Confirm the verdict follows the typing: a good key moves the problem on to the
  // empty value without another press.
  EXPECT_TRUE(rig.t.exists(byText("Value cannot be empty")));
  rig.t.enterText(tk::test::byPredicate([&](tk::Element* e) { return e == fields[1]; }), " 10.0.0.1");
  rig.settle();
  rig.tapText("Confirm");
  ASSERT_TRUE(result->has_value());
  // Blanks around both the key and the value are trimmed before the entry is returned.
  EXPECT_EQ(**result, (MapEntry{"hosts", "10.0.0.1"}));
}

// The list with an invalid row, selecting, empty with its hint, and asking to save; the map form
// with its problem. Both themes, glass off and on.
TEST(EditViews, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    // The window is 700 by 560. The checks below rely on it: the hint ends above 560, the empty
    // label is centred near 350, and the question ends before 700.
    Page p(listView({"a.com", "*.b.com", "c.com"}), look, {700, 560});
    const auto& scheme = p.rig.scheme();
    QImage img = p.rig.picture("edit_view_invalid_" + look.suffix());
    const tk::Rect bad = p.rig.t.globalRect(byText("A leading * is not supported"));
    const tk::Rect good = p.rig.t.globalRect(byText("a.com"));
    // The invalid row is an ordinary row: only its message, in place of the subtitle, takes the
    // error colour; the other rows have none of it.
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {bad.right + 40, bad.center().dy}), scheme.errorContainer, 0.08));
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {good.right + 40, good.center().dy}), scheme.errorContainer, 0.08));
    // Glyph strokes fill little of their box, so one percent in the error colour is enough to
    // prove the text is drawn in it.
    EXPECT_GT(tk::test::fractionMatching(img, bad, scheme.error, 0.12), 0.01);
    EXPECT_EQ(tk::test::fractionMatching(img, good, scheme.error, 0.12), 0);
    // The hint is the footer under the rows.
    const tk::Rect hint = p.rig.t.globalRect(byText("One domain per entry"));
    EXPECT_GT(hint.top, p.rig.t.globalRect(byText("c.com")).bottom);
    EXPECT_LT(hint.bottom, 560);

    p.selectRow("c.com");
    img = p.rig.picture("edit_view_selecting_" + look.suffix());
    EXPECT_TRUE(p.rig.button("Delete"));

    // c.com is already selected, so this press adds the other two rows. The Delete button then
    // opens the question, and the tap on the text confirms it.
    p.rig.press("Select all");
    p.rig.press("Delete");
    p.rig.tapText("Delete");
    img = p.rig.picture("edit_view_empty_" + look.suffix());
    const tk::Rect label = p.rig.t.globalRect(byText("No data"));
    const tk::Rect description = p.rig.t.globalRect(byText("One domain per entry"));
    EXPECT_NEAR(label.center().dx, 350, 20);
    EXPECT_LT(label.bottom, description.top + 1);
    EXPECT_GT(tk::test::fractionMatching(img, label, scheme.onSurface, 0.3), 0.01);

    // Emptying the list is a change, so back asks to save.
    p.back();
    img = p.rig.picture("edit_view_asking_" + look.suffix());
    const tk::Rect question = p.rig.t.globalRect(byText("Save the changes?"));
    EXPECT_GT(question.left, 0);
    EXPECT_LT(question.right, 700);
    EXPECT_GT(tk::test::fractionMatching(img, question, scheme.onSurface, 0.35), 0.01);
    p.rig.tapText("Cancel");

    ListRig rig({700, 640}, nullptr, look);
    // The entry's own key is in the taken set too, as it would be on the page, and is exempt.
    // Typing b.com clashes with the other key.
    auto shown = ks::testing::started(showMapEntryForm(rig.navigator().context(), MapEntry{"a.com", "1.1.1.1"}, {"a.com", "b.com"}, 512, 2048));
    rig.settle();
    auto fields = rig.t.elements(byType<tessel::TextField>());
    ASSERT_EQ(fields.size(), 2u);
    rig.t.enterText(tk::test::byPredicate([&](tk::Element* e) { return e == fields[0]; }), "b.com");
    rig.settle();
    rig.tapText("Confirm");
    img = rig.picture("map_entry_form_" + look.suffix());
    const tk::Rect message = rig.t.globalRect(byText("Key already exists"));
    EXPECT_GT(tk::test::fractionMatching(img, message, rig.scheme().onErrorContainer, 0.3), 0.01);
    const tk::Rect keyRow = rig.t.globalRect(byText("Key"));
    const tk::Rect valueRow = rig.t.globalRect(byText("Value"));
    // 10 to the left of a title lies the row's own padding, so this reads the row's fill. Only the
    // key row, which has the problem, is filled with the error container's colour.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {keyRow.left - 10, keyRow.center().dy}), rig.scheme().errorContainer, 0.05));
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {valueRow.left - 10, valueRow.center().dy}), rig.scheme().errorContainer, 0.05));
  }
}

}  // namespace
}  // namespace ks::features
