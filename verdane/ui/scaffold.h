#pragma once
// The app's page frame: turns a page's title, bar actions, menu entries, confirmation and search
// into the kit scaffold with its bar, folding what does not fit the bar's three slots into an
// overflow menu, picking the leading button from where the page sits, and running the search in
// the bar (a field growing out of the search button) or docked at the page's foot.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/theme_data.h"
#include "verdane/ui/scaffold_search.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ks::ui {

// What the bar shows after folding: the buttons that stay, and the overflow menu's entries.
struct FoldedActions {
  std::vector<tessel::PopupMenuItemPtr> menu;
  std::vector<tessel::IconButtonData> kept;
};

// The bar's slot rule (three slots): the primary action and the actions stay when everything
// fits with the reserved slots, the search button, the confirmation and a non-empty menu;
// otherwise only as many as leave room for the overflow button stay and the rest fold, in order,
// ahead of `menuItems`. The confirmation never folds and comes last among the kept buttons. A
// folded action with a menu gets `subEntries` of it as its entry's sub-entries (none while it
// loads).
FoldedActions foldBarActions(bool searchButton, const std::vector<tessel::IconButtonData>& actions,
                             int reservedSlots, const std::optional<tessel::IconButtonData>& primary,
                             const std::optional<tessel::IconButtonData>& confirmation,
                             const std::vector<tessel::PopupMenuItemPtr>& menuItems = {},
                             const std::function<std::vector<tessel::PopupMenuItemPtr>(const tessel::IconButtonData&)>& subEntries = {});

// Makes a page searchable: `onSearch` hears every text of the field (the empty text when the
// search closes or is cleared). `query` is none while the search is closed, else the text.
struct AppBarSearchState {
  std::function<void(const QString&)> onSearch;
  std::optional<QString> query;
  AppBarSearchState withQuery(std::optional<QString> q) const {
    AppBarSearchState s = *this;
    s.query = std::move(q);
    return s;
  }
};
using AppBarSearchStatePtr = std::shared_ptr<const AppBarSearchState>;

// The page frame; every field is fixed once shared. A page owns nothing of it but the keywords
// notifier, which outlives the scaffold.
class Scaffold : public tk::StatefulView {
 public:
  explicit Scaffold(tk::ViewPtr body) : body(std::move(body)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  tk::ViewPtr body;
  QString title;
  tk::ViewPtr titleWidget;  // replaces the title text
  bool isLoading = false;   // the bar's loading strip
  std::optional<tessel::IconButtonData> primaryAction;
  std::vector<tessel::IconButtonData> actions;
  std::vector<tessel::PopupMenuItemPtr> menuItems;  // always in the overflow menu
  std::optional<tessel::IconButtonData> confirmation;
  tk::Views actionWidgets;  // after the actions, one slot each
  std::optional<tk::Color> backgroundColor;
  std::function<void()> backAction;  // replaces popping the page
  // Searchable page: a new state (by identity) keeps the current query.
  AppBarSearchStatePtr searchState;
  std::vector<tessel::IconButtonData> searchActions;  // beside the open bar field
  bool barSearchOnly = false;  // keeps the search in the bar on mobile pushed pages
  tk::ValueNotifier<std::vector<ScaffoldKeyword>>* keywords = nullptr;  // chips under the bar
  tk::ViewPtr headerBottom;  // under the bar, in place of the keywords
  std::vector<tessel::PopupMenuItemPtr> titleMenuItems;  // non-empty: the title opens this menu
  std::vector<tessel::IconButtonData> selectionActions;  // of an active selection, after the actions
  bool sortable = false;  // offers the sort toggle; sort mode reaches the rows through SortModeScope
  std::optional<bool> resizeToAvoidBottomInset;  // none: the body keeps clear of the keyboard
  bool bodyFocusFirst = false;  // Tab reaches the body before the bar (else the bar first)
};


// A scaffold with only a title and a body.
std::shared_ptr<Scaffold> baseScaffold(QString title, tk::ViewPtr body);

// The items with `separator` between neighbours (none before the first or after the last).
template <class T>
std::vector<T> separatedBy(const std::vector<T>& items, const T& separator) {
  std::vector<T> out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.push_back(items[i]);
  }
  return out;
}

// The views separated by gaps of 8 and followed by the edge gap of the bar.
tk::Views genActions(tk::Views views);

// The sort toggle: the sort glyph, "Sort", selected while sorting.
tessel::IconButtonData sortModeAction(tk::BuildContext& ctx, tk::Fn<void()> onPressed, bool selected);

// Glyphs of the bar's own buttons; back is the chevron under iOS and macOS themes, else the arrow.
tessel::GlyphPtr backGlyph(tessel::TargetPlatform platform);
tessel::GlyphPtr closeGlyph();
tessel::GlyphPtr moreGlyph();
tessel::GlyphPtr searchGlyph();
tessel::GlyphPtr sortGlyph();

// A bar action: its button in an elastic press, enabled while it has something to run.
tk::ViewPtr barButtonOf(const tessel::IconButtonData& data, tk::ViewPtr icon = {});

}  // namespace ks::ui
