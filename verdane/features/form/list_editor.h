#pragma once
// The page that edits one stored list (search, drag to reorder, select and delete, add) and what
// the edit views share with it: the add action, the rows held back while a page arrives, the
// selection rules and the page frame both are drawn in.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/builders.h"
#include "verdane/models/app/record_query.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ks::features {

// The bar's add action: a plain "Add" button, or, with quick edit or further entries, a button
// that opens the menu of the add entry ("Add" unless `addLabel` names it), the entries and "Quick
// edit" over its end. Immutable.
class ListEditorAddAction : public tk::StatelessView {
 public:
  explicit ListEditorAddAction(tk::Fn<void()> onAdd) : onAdd(std::move(onAdd)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Fn<void()> onAdd;
  tk::Fn<void()> onQuickEdit;
  std::vector<tessel::PopupMenuItemPtr> items;
  std::optional<QString> addLabel;
};

// Shows its child one frame late when its route's entrance has just begun, and holds that entrance
// until the child is there; in every other case at once.
class RowsAfterPush : public tk::StatefulView {
 public:
  explicit RowsAfterPush(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
};

// The selection rules of the list editors; a selection is a set of ids, replaced on every change.
namespace listSelection {

template <class Id>
std::set<Id> toggled(std::set<Id> selected, const Id& id) {
  if (!selected.erase(id)) selected.insert(id);
  return selected;
}

// The selected ids among `ids` (ids of items that are gone drop out).
template <class Id>
std::set<Id> within(const std::vector<Id>& ids, const std::set<Id>& selected) {
  std::set<Id> out;
  if (selected.empty()) return out;
  for (const Id& id : ids)
    if (selected.count(id)) out.insert(id);
  return out;
}

// "Select all" over `visible`: clears the whole selection when every visible id is already in
// it (hidden ones too), else selects exactly the visible ids.
template <class Id>
std::set<Id> selectAll(const std::vector<Id>& visible, const std::set<Id>& selected) {
  bool all = true;
  for (const Id& id : visible)
    if (!selected.count(id)) {
      all = false;
      break;
    }
  if (all) return {};
  return std::set<Id>(visible.begin(), visible.end());
}

template <class Id>
std::set<Id> without(std::set<Id> from, const std::set<Id>& removed) {
  for (const Id& id : removed) from.erase(id);
  return from;
}

}  // namespace listSelection

// What the frame of a list page shows; made anew at every build of its page.
struct ListPageFrame {
  QString title;
  std::shared_ptr<const void> searchState;  // the scaffold's search (ui::AppBarSearchState); none: no search
  bool loading = false, searching = false, selecting = false;
  bool busy = false;  // the bar's loading strip: work for the list runs
  int count = 0;  // rows shown
  std::function<tk::ViewPtr(tk::BuildContext&, int)> rowBuilder;
  std::function<void(int, int)> onReorder;  // none: a plain list
  tk::Fn<void()> onDelete;                  // none: "Delete" is disabled
  tk::Fn<void()> onSelectAll;
  tk::ViewPtr addAction;  // shown while not selecting
  tk::Fn<void()> onBackWhileSelecting;  // none: back leaves even while selecting
  std::optional<tessel::IconButtonData> confirmation;
  std::vector<tessel::IconButtonData> actions;
  bool sortable = false;
  QString emptyLabel;
  std::optional<QString> emptyDescription, footer;
  std::optional<widgets::NullStatusIllustration::Kind> emptyPicture;  // none: the data picture
  tk::ViewPtr emptyAction;  // under the empty status's texts
  std::optional<double> itemExtent;
  bool pageInsets = false;  // the page's list insets at the sides (else 16)
  double bottomGap = 24;    // below the bottom inset
  tk::ScrollController* scroll = nullptr;
};
tk::ViewPtr listPageFrame(tk::BuildContext& ctx, const ListPageFrame& f);

using widgets::confirmDestructive;

// The search field's state for a page: calls `onSearch` with every text.
std::shared_ptr<const void> listSearchState(std::function<void(const QString&)> onSearch);

// A row's outer wrapping by the page's rules: keyed by its id; with menu entries (none while
// selecting) in a context-menu region and, when reorderable, a sortable item; without, a drag
// start listener when reorderable.
tk::ViewPtr listEditorRow(tk::KeyPtr key, int index, tessel::ItemPosition position, tk::ViewPtr content, bool reorderable,
                          const std::optional<std::vector<tessel::PopupMenuItemPtr>>& menu);

// The scroll controller of the enclosing sheet (or the page's), owned by the caller.
std::unique_ptr<tk::ScrollController> listEditorScrollController(tk::BuildContext& ctx);

// A list of stored items: reads them at every build through `itemsOf` and reports every change
// through its callbacks; the opener stores it. The state keeps only the search, the selection, the
// search-text cache and the rows' memo. T needs ==; Id needs < and a value key.
template <class T, class Id>
class ListEditorPage : public tk::StatefulView {
 public:
  using ItemBuilder = std::function<tk::ViewPtr(tk::BuildContext&, sc::Container&, const T&, int index, bool selecting,
                                                bool selected, tk::Fn<void()> toggle)>;
  explicit ListEditorPage(QString title) : title(std::move(title)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  QString title;
  std::optional<QString> deleteNoun;  // the noun of the delete question; none: the title
  std::function<std::optional<std::vector<T>>(tk::WatchRef&)> itemsOf;  // none: still loading
  ItemBuilder itemBuilder;
  std::function<void(int, int)> onReorder;
  tk::Fn<void()> onAdd, onQuickEdit;
  std::vector<tessel::PopupMenuItemPtr> addMenuItems;
  std::optional<QString> addLabel;                  // the add menu's first entry; none: "Add"
  bool busy = false;                                // work for the list runs: the bar's loading strip
  std::vector<tessel::IconButtonData> barActions;  // before the add action while nothing is selected
  QString emptyText;
  std::optional<widgets::NullStatusIllustration::Kind> emptyPicture;  // none: the data picture
  std::optional<double> itemExtent;
  std::function<Id(const T&)> idOf;
  std::function<tk::KeyPtr(const T&)> rowKeyOf;  // a row's element key; none: its id (selection stays by id)
  std::function<void(const std::set<Id>&)> onDelete;
  std::function<QStringList(const T&)> searchTextsOf;  // none: no search
  // A typed text of blanks counts as a search too (a plain list, no dragging); else only a text with terms.
  bool searchingByText = false;
  std::function<std::vector<tessel::PopupMenuItemPtr>(const T&)> menuItemsOf;  // with it, sorting needs the sort mode
};

namespace detail {

QString deleteQuestionOf(tk::BuildContext& ctx, const QString& noun);
QString deleteTextOf(tk::BuildContext& ctx);

template <class T, class Id>
class ListEditorPageState : public tk::State<ListEditorPage<T, Id>> {
  using Base = tk::State<ListEditorPage<T, Id>>;

 public:
  void initState() override {
    search_ = listSearchState([this](const QString& text) {
      this->setState([&] {
        query_ = SearchQuery(text);
        queryText_ = text;
      });
    });
  }
  void didChangeDependencies() override {
    if (!scroll_) scroll_ = listEditorScrollController(this->context());
  }
  void dispose() override {
    *alive_ = false;
    rows_.clear();
    scroll_.reset();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  struct Row {
    T item;
    int index;
    tessel::ItemPosition position;
    bool selecting, selected, reorderable;
    const ListEditorPage<T, Id>* page;
    tk::ViewPtr view;
  };

  // The lower-cased search text of an item, computed once per item value.
  const QString& searchTextOf(const Id& id, const T& item) {
    auto it = searchTexts_.find(id);
    if (it != searchTexts_.end() && it->second.first == item) return it->second.second;
    QString text = SearchQuery::textOf(this->view().searchTextsOf(item)).toLower();
    return searchTexts_.insert_or_assign(id, std::pair<T, QString>(item, std::move(text))).first->second.second;
  }

  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const ListEditorPage<T, Id>& v = this->view();
    container_ = &ref.container();
    const std::optional<std::vector<T>> items = v.itemsOf(ref);
    const bool loading = !items;
    searching_ = v.searchTextsOf && (v.searchingByText ? !queryText_.isEmpty() : !query_.isEmpty());
    visible_.clear();
    visibleIds_.clear();
    std::vector<Id> allIds;
    if (items) {
      allIds.reserve(items->size());
      for (const T& item : *items) {
        const Id id = v.idOf(item);
        allIds.push_back(id);
        if (searching_ && !query_.matchesText(searchTextOf(id, item))) continue;
        visible_.push_back(item);
        visibleIds_.push_back(id);
      }
    }
    live_ = listSelection::within(allIds, selected_);
    visibleSelection_ = searching_ ? listSelection::within(visibleIds_, selected_) : live_;
    const bool selecting = !live_.empty();
    // Rows of ids no longer shown leave the memo.
    sorted_.reset();
    for (auto it = rows_.begin(); it != rows_.end();) {
      if (!std::binary_search(sortedVisible().begin(), sortedVisible().end(), it->first)) it = rows_.erase(it);
      else ++it;
    }

    ListPageFrame f;
    f.title = v.title;
    if (v.searchTextsOf) f.searchState = search_;
    f.loading = loading;
    f.busy = v.busy;
    f.searching = searching_;
    f.selecting = selecting;
    f.count = int(visible_.size());
    f.rowBuilder = [this](tk::BuildContext& c, int index) { return rowAt(c, index); };
    if (!searching_) f.onReorder = v.onReorder;
    auto alive = alive_;
    if (!visibleSelection_.empty())
      f.onDelete = [this, alive] {
        if (*alive) rt::spawn(handleDelete(), QStringLiteral("delete selected entries"));
      };
    f.onSelectAll = [this] { this->setState([&] { selected_ = listSelection::selectAll(visibleIds_, selected_); }); };
    auto add = tk::mk<ListEditorAddAction>(v.onAdd);
    add->onQuickEdit = v.onQuickEdit;
    add->items = v.addMenuItems;
    add->addLabel = v.addLabel;
    f.addAction = add;
    f.actions = v.barActions;
    // A back action while rows are selected clears the selection and stays.
    f.onBackWhileSelecting = [this, alive] {
      if (*alive && this->mounted()) this->setState([&] { selected_.clear(); });
    };
    f.sortable = bool(v.menuItemsOf) && !selecting && items && items->size() > 1;
    f.emptyLabel = v.emptyText;
    f.emptyPicture = v.emptyPicture;
    f.itemExtent = v.itemExtent;
    f.scroll = scroll_.get();
    return listPageFrame(ctx, f);
  }

  const std::vector<Id>& sortedVisible() {
    if (!sorted_) {
      sorted_ = visibleIds_;
      std::sort(sorted_->begin(), sorted_->end());
    }
    return *sorted_;
  }

  tk::ViewPtr rowAt(tk::BuildContext& ctx, int index) {
    if (index < 0 || size_t(index) >= visible_.size()) return tk::mk<tk::SizedBox>(0, 0);
    const ListEditorPage<T, Id>& v = this->view();
    const T& item = visible_[size_t(index)];
    const Id& id = visibleIds_[size_t(index)];
    const tessel::ItemPosition position = tessel::itemPositionOf(index, int(visible_.size()));
    const bool selecting = !live_.empty(), selected = live_.count(id) > 0, reorderable = !searching_;
    auto found = rows_.find(id);
    if (found != rows_.end()) {
      const Row& r = found->second;
      if (r.page == &v && r.index == index && r.position == position && r.selecting == selecting &&
          r.selected == selected && r.reorderable == reorderable && r.item == item)
        return r.view;
    }
    tk::Fn<void()> toggle([this, id] { this->setState([&] { selected_ = listSelection::toggled(selected_, id); }); });
    tk::ViewPtr content = v.itemBuilder(ctx, *container_, item, index, selecting, selected, toggle);
    std::optional<std::vector<tessel::PopupMenuItemPtr>> menu;
    if (v.menuItemsOf) menu = selecting ? std::vector<tessel::PopupMenuItemPtr>{} : v.menuItemsOf(item);
    tk::ViewPtr row = listEditorRow(v.rowKeyOf ? v.rowKeyOf(item) : tk::valueKey(id), index, position, std::move(content),
                                    reorderable, menu);
    rows_.insert_or_assign(id, Row{item, index, position, selecting, selected, reorderable, &v, row});
    return row;
  }

  QCoro::Task<> handleDelete() {
    std::shared_ptr<bool> alive = alive_;
    const QString question = deleteQuestionOf(this->context(), this->view().deleteNoun.value_or(this->view().title));
    auto asking = confirmDestructive(container_, question, deleteTextOf(this->context()));
    const bool yes = co_await std::move(asking);
    if (!yes || !*alive || !this->mounted()) co_return;
    const std::set<Id> removed = visibleSelection_;
    if (this->view().onDelete) this->view().onDelete(removed);
    if (!*alive || !this->mounted()) co_return;
    // Selected rows hidden by the search stay selected.
    this->setState([&] { selected_ = listSelection::without(live_, removed); });
  }

  std::shared_ptr<const void> search_;
  SearchQuery query_{QString()};
  QString queryText_;
  std::map<Id, std::pair<T, QString>> searchTexts_;
  std::set<Id> selected_;
  std::unique_ptr<tk::ScrollController> scroll_;
  sc::Container* container_ = nullptr;
  // Of the current build:
  bool searching_ = false;
  std::vector<T> visible_;
  std::vector<Id> visibleIds_;
  std::optional<std::vector<Id>> sorted_;
  std::set<Id> live_, visibleSelection_;
  std::map<Id, Row> rows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace detail

template <class T, class Id>
std::unique_ptr<tk::StateBase> ListEditorPage<T, Id>::createState() const {
  return std::make_unique<detail::ListEditorPageState<T, Id>>();
}

}  // namespace ks::features
