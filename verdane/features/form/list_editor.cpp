/*
 * Draws the common frame of the list pages: the bar with its actions, the list or its empty
 * status, and the handling of back while rows are selected. listPageFrame puts the list inside
 * RowsAfterPush, that inside the empty-status switcher, and that inside the scaffold. The rows
 * come from the frame's rowBuilder, which can wrap them with listEditorRow. No list data is kept
 * here: selection, search text and scroll controller belong to the page, which fills a new
 * ListPageFrame at each build.
 */
#include "verdane/features/form/list_editor.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/controls/reorderable_list.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/surfaces/proxy_decorator.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/l10n/l10n.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"

namespace ks::features {

namespace {

tessel::PopupMenuItemPtr menuItem(QString label, tessel::GlyphPtr glyph, tk::Fn<void()> onTap) {
  auto item = std::make_shared<tessel::PopupMenuItem>();
  item->label = std::move(label);
  item->icon = std::move(glyph);
  item->onTap = [onTap] { onTap(); };
  return item;
}

// Decides once whether to hold the rows back, then shows them with a single setState after the
// first frame and leaves them shown.
class RowsAfterPushState : public tk::State<RowsAfterPush> {
 public:
  void didChangeDependencies() override {
    // Dependencies can change again later, and a second check could hide rows that are already on
    // screen.
    if (checked_) return;
    checked_ = true;
    tk::ModalRoute* route = tk::ModalRoute::of(context());
    tk::Animation* entrance = route ? route->animation() : nullptr;
    // Only an entrance that has just begun waits: the first frame of the push builds no rows.
    if (!entrance || entrance->status() != tk::AnimationStatus::forward || entrance->value() > 0) return;
    shown_ = false;
    // The callback can run after this state is gone, so it shares ownership of the flag and reads
    // it before touching any member through this.
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!*alive || !mounted()) return;
      setState([this] { shown_ = true; });
    }, true);
  }
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext&) override {
    // The hold and the child follow the same flag, so the entrance is released in the very build
    // that brings the rows in.
    return tk::mk<tessel::ArrivalHold>(shown_, shown_ ? view().child : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0)));
  }

 private:
  bool shown_ = true, checked_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

tk::ViewPtr ListEditorAddAction::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = textsOf(ctx);
  tessel::IconButtonData data;
  data.glyph = ListEditorGlyphs::add();
  data.tooltip = l.add();
  // A menu with a single entry would only cost an extra tap, so without quick edit and further
  // entries the button calls onAdd directly.
  if (!onQuickEdit && items.empty()) {
    data.onPressed = onAdd;
    return tk::mk<tessel::AppBarActionButton>(data);
  }
  std::vector<tessel::PopupMenuItemPtr> menu{menuItem(addLabel.value_or(l.add()), ListEditorGlyphs::add(), onAdd)};
  menu.insert(menu.end(), items.begin(), items.end());
  if (onQuickEdit) menu.push_back(menuItem(l.quickEdit(), ListEditorGlyphs::edit(), onQuickEdit));
  // The anchor supplies the function that opens the menu, so the button can only be finished
  // inside this builder; the lambda is mutable because it writes that function into its own copy
  // of data.
  return tk::mk<tessel::PopupAnchor>(
      [data](std::function<void()> open) mutable -> tk::ViewPtr {
        data.onPressed = tk::Fn<void()>(std::move(open));
        return tk::mk<tessel::AppBarActionButton>(data);
      },
      [menu](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tessel::PopupMenu>(menu); },
      tessel::PopupPlacement::overAnchorEnd);
}

std::unique_ptr<tk::StateBase> RowsAfterPush::createState() const { return std::make_unique<RowsAfterPushState>(); }

tk::ViewPtr listPageFrame(tk::BuildContext& ctx, const ListPageFrame& f) {
  const AppLocalizations& l = textsOf(ctx);
  namespace cx = tessel::BuildContextExtension;
  const double side = f.pageInsets ? cx::listInsets(ctx).page : 16;
  // The gap comes on top of the inset: a bottom inset of 34 with the default gap of 24 leaves 58
  // below the last row.
  const tk::EdgeInsets padding = tk::EdgeInsets::only(side, cx::contentTopPadding(ctx), side, cx::bottomInset(ctx) + f.bottomGap);
  // The builder runs later than this call, so it captures the frame by copy. The copied scroll
  // pointer still refers to the page's controller, which must outlive the list.
  auto list = tk::mk<tessel::ArrivalCacheExtentBuilder>([f, padding](tk::BuildContext&, std::optional<double> cache) -> tk::ViewPtr {
    if (f.onReorder) {
      auto view = tk::mk<tessel::TesselReorderableListView>(f.count, f.rowBuilder, f.onReorder);
      view->proxyDecorator = [](tk::ViewPtr row, int, const tk::Animation& lift) {
        return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
      };
      view->footer = f.footer;
      view->itemExtent = f.itemExtent;
      view->estimatedExtent = 64;
      view->controller = f.scroll;
      view->padding = padding;
      view->cacheExtent = cache;
      return view;
    }
    tessel::TesselListConfig config;
    config.itemCount = f.count;
    config.itemBuilder = f.rowBuilder;
    config.itemExtent = f.itemExtent;
    config.estimatedExtent = 64;
    auto view = tk::mk<tessel::TesselListView>(config);
    view->controller = f.scroll;
    view->padding = padding;
    // The plain list takes a bare number, so without a given extent its own default stays; the
    // reorderable list above accepts the optional as it is.
    if (cache) view->cacheExtent = *cache;
    return view;
  });
  // Only the list is held back; the bar and the empty status lie outside this wrapper and do not
  // wait for it.
  auto content = tk::mk<RowsAfterPush>(list);
  auto switcher = tk::mk<tessel::NullStatusSwitcher>(content);
  switcher->loading = f.loading;
  // This is also true while loading or when a search finds nothing, so the switcher gets all three
  // flags to tell these cases apart.
  switcher->empty = f.count == 0;
  switcher->searching = f.searching;
  auto empty = tk::mk<tessel::NullStatus>(
      widgets::NullStatusIllustration::of(f.emptyPicture.value_or(widgets::NullStatusIllustration::Kind::data)));
  empty->label = f.emptyLabel;
  empty->description = f.emptyDescription;
  empty->action = f.emptyAction;
  switcher->emptyStatus = empty;

  auto scaffold = tk::mk<ui::Scaffold>(switcher);
  scaffold->title = f.title;
  scaffold->isLoading = f.busy;
  // The cast is unchecked: the pointer must come from listSearchState, which makes exactly this
  // type.
  if (f.searchState) scaffold->searchState = std::static_pointer_cast<const ui::AppBarSearchState>(f.searchState);
  // Selecting replaces the bar's content: the page's actions, its confirmation and the add action
  // are left out until the selection is cleared.
  if (f.selecting) {
    tessel::IconButtonData del;
    del.glyph = ListEditorGlyphs::trash();
    del.tooltip = l.delete_();
    del.onPressed = f.onDelete;
    tessel::IconButtonData all;
    all.glyph = ListEditorGlyphs::selectAll();
    all.tooltip = l.selectAll();
    all.onPressed = f.onSelectAll;
    scaffold->selectionActions = {del, all};
  } else {
    scaffold->actions = f.actions;
    scaffold->confirmation = f.confirmation;
    if (f.addAction) scaffold->actionWidgets = {f.addAction};
  }
  scaffold->sortable = f.sortable;
  if (!f.onBackWhileSelecting) return scaffold;
  const bool selecting = f.selecting;
  tk::Fn<void()> clear = f.onBackWhileSelecting;
  // The first back while selecting is refused and arrives here with didPop false, which clears the
  // selection. The page then builds a new scope with selecting false, and the next back leaves.
  return tk::mk<tk::PopScope>(scaffold, [selecting] { return !selecting; }, [selecting, clear](bool didPop) {
    if (!didPop && selecting && clear) clear();
  });
}

// The type is erased so that the header does not need the scaffold's; the shared pointer still
// destroys the real object correctly.
std::shared_ptr<const void> listSearchState(std::function<void(const QString&)> onSearch) {
  auto s = std::make_shared<ui::AppBarSearchState>();
  s->onSearch = std::move(onSearch);
  return s;
}

tk::ViewPtr listEditorRow(tk::KeyPtr key, int index, tessel::ItemPosition position, tk::ViewPtr content, bool reorderable,
                          const std::optional<std::vector<tessel::PopupMenuItemPtr>>& menu) {
  auto row = tk::mk<tessel::ItemPositionProvider>(position, std::move(content));
  // Tests for an absent menu, not an empty one. The page passes an empty menu while selecting, so
  // the row keeps its region and sortable wrapper instead of changing structure.
  if (!menu) {
    if (reorderable) return tk::keyed(std::move(key), tk::mk<tessel::ReorderDragStartListener>(index, row));
    return tk::keyed(std::move(key), row);
  }
  auto region = tk::mk<tessel::ContextMenuRegion>(row);
  region->items = *menu;
  // The key goes on the outermost element in every branch, so a row can be matched by its key when
  // its index changes.
  if (reorderable) return tk::keyed(std::move(key), tk::mk<tessel::SortableItem>(index, region));
  return tk::keyed(std::move(key), region);
}

std::unique_ptr<tk::ScrollController> listEditorScrollController(tk::BuildContext& ctx) {
  return tessel::sheetScrollController(ctx);
}

namespace detail {

// These two fetch texts for the page's template code, which keeps the localization header out of
// the header.
QString deleteQuestionOf(tk::BuildContext& ctx, const QString& noun) { return textsOf(ctx).deleteMultipTip(noun); }
QString deleteTextOf(tk::BuildContext& ctx) { return textsOf(ctx).delete_(); }

}  // namespace detail

}  // namespace ks::features
