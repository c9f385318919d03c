// The list editor page: its selection rules, and the page over a stored list as the user meets
// it (loading, empty, search, select all, delete under a search, sort toggle, row memo, add menu),
// with its pictures.
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/controls/sortable.h"
#include "tests/verdane/features/form/list_editor_rig.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/list_item.h"

#include <gtest/gtest.h>

namespace ks::features {
namespace {
using testing::ListRig;
using tk::test::byText;
using tk::test::byType;

// These are plain set functions with no page involved. The order of a visible list does not matter
// here, and each result is a new set of selected ids.
TEST(ListSelection, Rules) {
  using S = std::set<int>;
  // Toggling adds an id that is absent and removes one that is present, so 2 goes in here and
  // comes out again on the next line.
  EXPECT_EQ(listSelection::toggled(S{1}, 2), (S{1, 2}));
  EXPECT_EQ(listSelection::toggled(S{1, 2}, 2), (S{1}));
  // The result is an intersection: 3 is in the list but was not selected, so it is not added,
  // while 2 and 9 are selected but no longer listed and fall away.
  EXPECT_EQ(listSelection::within({1, 3}, S{1, 2, 9}), (S{1})) << "ids that are gone drop out";
  // Select all replaces the selection instead of adding to it. With {1, 2} visible and {2, 7}
  // selected, the result is {1, 2}, so the hidden 7 is lost. With nothing visible, "all visible
  // are selected" holds trivially, which is why {7} is cleared.
  struct Case {
    const char* name;
    std::vector<int> visible;
    S selected, after;
  } cases[] = {
      {"nothing selected selects the visible", {1, 2}, {}, {1, 2}},
      {"some selected selects exactly the visible", {1, 2}, {2, 7}, {1, 2}},
      {"all visible selected clears everything, hidden too", {1, 2}, {1, 2, 7}, {}},
      {"nothing visible clears", {}, {7}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(listSelection::selectAll(c.visible, c.selected), c.after) << c.name;
  // Used after a deletion: the removed ids leave the selection and a hidden one, here 7, stays
  // selected.
  EXPECT_EQ(listSelection::without(S{1, 2, 7}, S{1, 2}), (S{7}));
}

// Equality compares the fields, so two separately built copies of a row count as the same item.
// The row rebuild test depends on this, because it hands the page a freshly built list.
struct Item {
  int id = 0;
  QString name, note;
  bool operator==(const Item&) const = default;
};
using Items = std::optional<std::vector<Item>>;
// An empty optional means the list is still loading, which the page must show differently from a
// loaded list with no items. The holder therefore starts without a list, not with an empty one.
class HeldItems final : public HeldValue<Items> {
 public:
  HeldItems() : HeldValue<Items>(std::nullopt) {}
};
// Editor writes the items before any page watches the provider, so the state has to survive a time
// without listeners.
inline constexpr sc::NotifierProvider<HeldItems> testItemsProvider{"testItemsProvider", sc::keepAlive};

// Ids start at 1 while indexes start at 0, so someItems()[0] has id 1 and items[3] has id 4. Ids 2
// and 3 share both "git" in the name and "code" in the note, which gives the searches two matches.
std::vector<Item> someItems() {
  return {{1, "google.com", "search"}, {2, "github.com", "code"}, {3, "gitlab.com", "code"}, {4, "example.org", "docs"}};
}

// What the page told its opener, and the rows it built.
struct Log {
  // How often each row's builder ran, by item id. The tests compare against an earlier copy of
  // these counts, so they need not know how many builds the first frames take.
  std::map<int, int> builds;
  // The toggle callback last handed to each row. An entry stays after its row is filtered out, so
  // its presence does not mean that the row is on screen.
  std::map<int, tk::Fn<void()>> toggles;
  std::vector<std::set<int>> deleted;
  std::vector<std::pair<int, int>> moves;
  int adds = 0, quickEdits = 0;
};

// The log is shared because the page's callbacks keep their own reference to it. It is declared
// before the rig, so it exists when the constructor builds the page, and the rig with its page is
// torn down first.
struct Editor {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  ListRig rig;
  explicit Editor(Items items, bool menus = false, bool quickEdit = false, testing::Look look = {}, tk::Size size = {900, 700})
      : rig(size, nullptr, look) {
    // The value is set before the push so that the page's first build already sees it.
    rig.container->notifier(testItemsProvider)->setValue(items);
    // Without items the page is loading and may animate without end, so push is told to pump a
    // fixed time instead of waiting for stillness.
    rig.push(page(menus, quickEdit), items.has_value());
  }
  // The callbacks capture the log pointer and the container by value, not this editor. The
  // container is a raw pointer owned by the rig, so the page must not outlive it.
  tk::ViewPtr page(bool menus, bool quickEdit) {
    auto p = tk::mk<ListEditorPage<Item, int>>("Rules");
    std::shared_ptr<Log> l = log;
    sc::Container* c = rig.container.get();
    p->itemsOf = [](tk::WatchRef& ref) { return ref.watch(testItemsProvider); };
    p->idOf = [](const Item& i) { return i.id; };
    p->searchTextsOf = [](const Item& i) { return QStringList{i.name, i.note}; };
    p->emptyText = "No rules yet";
    // Each call counts as one build of that row, which makes skipped rebuilds visible to the
    // tests. Keeping the toggle lets a test change the selection without finding the row's
    // position.
    p->itemBuilder = [l](tk::BuildContext&, sc::Container&, const Item& item, int, bool selecting, bool selected, tk::Fn<void()> toggle) {
      l->builds[item.id]++;
      l->toggles[item.id] = toggle;
      auto row = tk::mk<widgets::SelectedDecorationListItem>(item.name, selected);
      row->subtitle = item.note;
      row->selectionMode = selecting;
      row->onSelect = toggle;
      return row;
    };
    // Plays the part of the store: it records the ids, then writes back the list without them, and
    // the page learns of the change through its watched provider. It reads the list unchecked, so
    // a list must be loaded, as it is whenever a row can be selected.
    p->onDelete = [l, c](const std::set<int>& ids) {
      l->deleted.push_back(ids);
      Items now = c->read(testItemsProvider);
      std::vector<Item> kept;
      for (const Item& i : *now)
        if (!ids.count(i.id)) kept.push_back(i);
      c->notifier(testItemsProvider)->setValue(kept);
    };
    p->onReorder = [l](int from, int to) { l->moves.push_back({from, to}); };
    p->onAdd = [l] { l->adds++; };
    // The page offers quick edit and sorting according to whether these callbacks are set. A menu
    // callback that returns no entries is still enough to bring up the Sort button.
    if (quickEdit) p->onQuickEdit = [l] { l->quickEdits++; };
    if (menus) p->menuItemsOf = [](const Item&) { return std::vector<tessel::PopupMenuItemPtr>{}; };
    return p;
  }
  // Feeds the text straight to the scaffold's search callback, so no search field has to be opened
  // first. A failed ASSERT leaves just this helper, and the calling test runs on.
  void search(const QString& text) {
    auto* e = rig.t.element(byType<ui::Scaffold>());
    auto& scaffold = static_cast<const ui::Scaffold&>(e->view());
    ASSERT_TRUE(scaffold.searchState);
    scaffold.searchState->onSearch(text);
    rig.settle();
  }
  // The row must have been built at least once. The check comes first because indexing the map
  // with an unknown id would insert an empty callback.
  void toggle(int id) {
    ASSERT_TRUE(log->toggles.count(id));
    log->toggles[id]();
    rig.settle();
  }
  bool shows(const QString& text) { return rig.t.exists(byText(text)); }
};

TEST(ListEditorPage, LoadingEmptyAndRows) {
  Editor e(std::nullopt);
  // The empty text must not show while the list is still unknown.
  EXPECT_FALSE(e.shows("No rules yet"));
  EXPECT_TRUE(e.log->builds.empty());
  e.rig.container->notifier(testItemsProvider)->setValue(std::vector<Item>{});
  e.rig.settle();
  EXPECT_TRUE(e.shows("No rules yet"));
  e.rig.container->notifier(testItemsProvider)->setValue(someItems());
  e.rig.settle();
  EXPECT_FALSE(e.shows("No rules yet"));
  EXPECT_TRUE(e.shows("github.com"));
  EXPECT_TRUE(e.rig.button("Add"));
  EXPECT_FALSE(e.rig.button("Delete"));
}

TEST(ListEditorPage, SearchShowsMatchesAndAnEmptySearchTheNoResultsState) {
  Editor e(someItems());
  // One drag listener for each of the four rows, the baseline for the search below.
  EXPECT_EQ(e.rig.t.elements(byType<tessel::ReorderDragStartListener>()).size(), 4u);
  // Case is ignored and the words match separately, across fields: no single text contains "git
  // code", but github.com has "git" in its name and "code" in its note.
  e.search("GIT code");
  EXPECT_TRUE(e.rig.t.elements(byType<tessel::ReorderDragStartListener>()).empty()) << "no dragging while searching";
  EXPECT_TRUE(e.shows("github.com"));
  EXPECT_TRUE(e.shows("gitlab.com"));
  EXPECT_FALSE(e.shows("google.com"));
  e.search("nothing-like-it");
  EXPECT_TRUE(e.shows("No matching results"));
  EXPECT_FALSE(e.shows("No rules yet"));
  e.search("");
  EXPECT_TRUE(e.shows("google.com"));
}

TEST(ListEditorPage, SelectAllAndDeleteFollowTheSearch) {
  Editor e(someItems());
  // A real tap on a row's check box starts selecting; the bar then offers Delete and Select all.
  auto boxes = e.rig.t.elements(byType<tessel::Checkbox>());
  // The boxes come in row order, so boxes[0] belongs to google.com, id 1.
  ASSERT_EQ(boxes.size(), 4u);
  e.rig.t.tapAt(e.rig.rectOf(boxes[0]).center());
  e.rig.settle();
  EXPECT_TRUE(e.rig.enabled("Delete"));
  EXPECT_FALSE(e.rig.button("Add"));
  e.search("git");
  // google.com stays selected but hidden: Delete is disabled, the selection actions stay.
  EXPECT_FALSE(e.rig.enabled("Delete"));
  EXPECT_TRUE(e.rig.button("Select all"));
  // The selection is now {1, 2} with 1 hidden, and one visible selected row is enough to enable
  // Delete.
  e.toggle(2);
  EXPECT_TRUE(e.rig.enabled("Delete"));
  ASSERT_TRUE(e.rig.press("Delete"));
  EXPECT_TRUE(e.shows("Are you sure you want to delete the selected Rules?"));
  e.rig.tapText("Delete");
  ASSERT_EQ(e.log->deleted.size(), 1u);
  EXPECT_EQ(e.log->deleted[0], (std::set<int>{2})) << "only the matching selected row";
  EXPECT_FALSE(e.rig.enabled("Delete")) << "google.com is still selected, but hidden";
  e.search("");
  // enabled() is also false for a missing button, so this check is what shows that google.com was
  // still selected after the deletion.
  EXPECT_TRUE(e.rig.enabled("Delete"));
  // During a search, select all selects exactly the matches; pressed again it clears everything.
  e.search("git");
  // The list now holds 1, 3 and 4, with 1 selected and just 3 visible. Select all gives {3}, so
  // deleting 3 leaves nothing selected.
  ASSERT_TRUE(e.rig.press("Select all"));
  ASSERT_TRUE(e.rig.press("Delete"));
  e.rig.tapText("Delete");
  ASSERT_EQ(e.log->deleted.size(), 2u);
  EXPECT_EQ(e.log->deleted[1], (std::set<int>{3}));
  EXPECT_FALSE(e.rig.button("Delete")) << "the hidden selection went with select all";
  e.search("");
  e.toggle(1);
  e.toggle(4);
  // Items 1 and 4 are the two left and both are selected, so this press clears the selection and
  // the bar returns to Add.
  ASSERT_TRUE(e.rig.press("Select all"));
  EXPECT_FALSE(e.rig.button("Delete"));
  EXPECT_TRUE(e.rig.button("Add"));
}

TEST(ListEditorPage, DeclinedOrDismissedDeleteChangesNothing) {
  Editor e(someItems());
  e.toggle(1);
  ASSERT_TRUE(e.rig.press("Delete"));
  e.rig.tapText("Cancel");
  // This press works only if Cancel left the selection in place. The second round then closes the
  // dialog with no answer instead of a refusal.
  ASSERT_TRUE(e.rig.press("Delete"));
  e.rig.dismissTop();
  EXPECT_TRUE(e.log->deleted.empty());
  EXPECT_TRUE(e.rig.button("Delete")) << "still selecting";
}

TEST(ListEditorPage, ItemsRemovedElsewhereLeaveTheSelection) {
  Editor e(someItems());
  e.toggle(2);
  EXPECT_TRUE(e.rig.button("Delete"));
  // The new list holds just id 1, so the selected id 2 is gone and selecting ends by itself.
  e.rig.container->notifier(testItemsProvider)->setValue(std::vector<Item>{someItems()[0]});
  e.rig.settle();
  EXPECT_FALSE(e.rig.button("Delete"));
  EXPECT_TRUE(e.rig.button("Add"));
}

TEST(ListEditorPage, SortToggleOnlyWithMenusAndMoreThanOneItem) {
  struct Case {
    const char* name;
    bool menus;
    std::vector<Item> items;
    bool sort;
  } cases[] = {
      {"menus, several items", true, someItems(), true},
      {"menus, one item", true, {someItems()[0]}, false},
      {"no menus", false, someItems(), false},
  };
  for (const Case& c : cases) {
    Editor e(c.items, c.menus);
    EXPECT_EQ(e.rig.button("Sort") != nullptr, c.sort) << c.name;
    if (c.sort) {
      e.toggle(1);
      EXPECT_FALSE(e.rig.button("Sort")) << "none while selecting";
    }
  }
}

TEST(ListEditorPage, SelectionRebuildsOnlyTheRowsWhoseInputsChanged) {
  Editor e(someItems());
  const auto before = e.log->builds;
  e.toggle(2);  // every row now selecting: all rebuild once
  // The selecting flag is an input of each row, so entering selection changes them all, not just
  // row 2.
  for (const auto& [id, n] : before) EXPECT_EQ(e.log->builds[id], n + 1) << id;
  const auto selecting = e.log->builds;
  e.toggle(3);  // only row 3's selected flag changed
  EXPECT_EQ(e.log->builds[3], selecting.at(3) + 1);
  for (int id : {1, 2, 4}) EXPECT_EQ(e.log->builds[id], selecting.at(id)) << id;
  // A changed item rebuilds only its own row.
  std::vector<Item> items = someItems();
  items[3].note = "manuals";
  // The list is a new vector, so row 1 is spared only because its item compares equal by value.
  e.rig.container->notifier(testItemsProvider)->setValue(items);
  e.rig.settle();
  EXPECT_EQ(e.log->builds[4], selecting.at(4) + 1);
  EXPECT_EQ(e.log->builds[1], selecting.at(1));
}

TEST(ListEditorPage, AddIsAButtonOrAMenuWithQuickEdit) {
  {
    Editor e(someItems());
    ASSERT_TRUE(e.rig.press("Add"));
    EXPECT_EQ(e.log->adds, 1);
  }
  Editor e(someItems(), false, true);
  ASSERT_TRUE(e.rig.press("Add"));
  // With quick edit set, the same button opens a menu, and onAdd must not run on the press itself.
  EXPECT_EQ(e.log->adds, 0) << "opens the menu";
  EXPECT_TRUE(e.shows("Quick edit"));
  e.rig.tapText("Quick edit");
  EXPECT_EQ(e.log->quickEdits, 1);
}

// The page plain, searching with a selection, with no results, empty, and asking to delete; both
// themes, glass off and on.
TEST(ListEditorPage, Pictures) {
  for (const testing::Look& look : testing::allLooks()) {
    SCOPED_TRACE(look.suffix().toStdString());
    Editor e(someItems(), false, false, look, {700, 560});
    const auto& scheme = e.rig.scheme();
    QImage img = e.rig.picture("list_editor_rows_" + look.suffix());
    const tk::Rect first = e.rig.t.globalRect(byText("google.com"));
    const tk::Rect last = e.rig.t.globalRect(byText("example.org"));
    // The first and last rows lie in list order, and the last one ends inside the 560 high page.
    EXPECT_LT(first.bottom, last.top);
    EXPECT_LT(last.bottom, 560);
    // Glyph strokes cover a small part of their text box, so a low share is enough to prove the
    // text is drawn.
    EXPECT_GT(tk::test::fractionMatching(img, first, scheme.onSurface, 0.3), 0.01) << "row text readable";

    e.toggle(1);
    e.search("git");
    e.toggle(2);
    img = e.rig.picture("list_editor_searching_" + look.suffix());
    EXPECT_FALSE(e.shows("google.com"));
    // The selected row's check box is filled with the primary colour, the other one's is not.
    auto boxes = e.rig.t.elements(byType<tessel::Checkbox>());
    ASSERT_EQ(boxes.size(), 2u);
    auto rectOf = [&](tk::Element* x) { return e.rig.rectOf(x); };
    EXPECT_GT(tk::test::fractionMatching(img, rectOf(boxes[0]), scheme.primary, 0.12), 0.05);
    EXPECT_LT(tk::test::fractionMatching(img, rectOf(boxes[1]), scheme.primary, 0.12), 0.01);

    e.search("zzz");
    img = e.rig.picture("list_editor_no_results_" + look.suffix());
    const tk::Rect none = e.rig.t.globalRect(byText("No matching results"));
    // 350 is the middle of the 700 wide page.
    EXPECT_NEAR(none.center().dx, 350, 20);
    EXPECT_GT(tk::test::fractionMatching(img, none, scheme.onSurface, 0.3), 0.01);

    // The search must be cleared first: under "zzz" no selected row is visible, so Delete would be
    // disabled.
    e.search("");
    ASSERT_TRUE(e.rig.press("Delete"));
    img = e.rig.picture("list_editor_asking_" + look.suffix());
    const tk::Rect question = e.rig.t.globalRect(byText("Are you sure you want to delete the selected Rules?"));
    EXPECT_GT(question.left, 0);
    EXPECT_LT(question.right, 700);
    auto deletes = e.rig.t.elements(byText("Delete"));
    ASSERT_FALSE(deletes.empty());
    EXPECT_GT(ListRig::redShare(img, rectOf(deletes.back())), 0.03) << "destructive";
    // Cancel is the counterpart that shows the red comes from the destructive button and not from
    // the dialog's background.
    EXPECT_LT(ListRig::redShare(img, rectOf(e.rig.t.elements(byText("Cancel")).back())), 0.01);
    e.rig.tapText("Delete");
    e.rig.container->notifier(testItemsProvider)->setValue(std::vector<Item>{});
    e.rig.settle();
    img = e.rig.picture("list_editor_empty_" + look.suffix());
    const tk::Rect empty = e.rig.t.globalRect(byText("No rules yet"));
    EXPECT_NEAR(empty.center().dx, 350, 20);
    EXPECT_GT(tk::test::fractionMatching(img, empty, scheme.onSurface, 0.3), 0.01);

    // Sort mode: each row's check box gives way to its handle, inside the row's card.
    Editor sorting(someItems(), true, false, look, {700, 560});
    // Sorting needs its own editor because the first one was built without menus and so has no
    // Sort button.
    ASSERT_TRUE(sorting.rig.press("Sort"));
    img = sorting.rig.picture("list_editor_sorting_" + look.suffix());
    auto handles = sorting.rig.t.elements(byType<tessel::SortHandle>());
    ASSERT_EQ(handles.size(), 4u);
    for (tk::Element* h : handles) {
      const tk::Rect r = sorting.rig.rectOf(h);
      EXPECT_LT(r.right, 700 - 16 + 1);
      EXPECT_GT(tk::test::fractionMatching(img, r, scheme.onSurface, 0.35), 0.01) << "the handle's glyph shows";
    }
  }
}

}  // namespace
}  // namespace ks::features
