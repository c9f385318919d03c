/*
 * Shows the proxy groups of one profile as a reorderable list with selection, sorting, copying,
 * deleting and an editor sheet. The state holds the selection, the sort flag and a memo of built
 * rows, while the groups themselves stay in the provider: edits go to its notifier and come back
 * through the watch in build. Selecting changes what the rest does: a tap toggles instead of
 * opening, the row menus go away and the header offers delete and select all. Deleting is a
 * coroutine that waits twice, so it checks a shared flag before touching the state again.
 */
#include "verdane/views/profiles/custom/proxy_groups_section.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/reorderable_list.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/surfaces/proxy_decorator.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/common/storage/ids.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/custom/custom_glyphs.h"
#include "verdane/views/profiles/custom/custom_pieces.h"
#include "verdane/views/profiles/custom/edit_proxy_group.h"
#include "verdane/views/profiles/custom/group_options.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/pop_guard.h"
#include "verdane/widgets/target_icon.h"

#include <algorithm>
#include <map>
#include <set>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

namespace {

// One fixed height for all rows, that of a two-line list row, because every group shows a name and
// a type.
double groupRowExtent(tk::BuildContext& ctx) { return tessel::MeasureScope::of(ctx).listTwoLineRowHeight(); }

// One group: icon, name, type, its issues and the selection box.
ViewPtr groupItem(tk::BuildContext& ctx, const ProxyGroup& group, const QList<CustomIssue>& issues, bool selecting, bool selected,
                  std::function<void()> onToggle, std::function<void()> onOpen) {
  auto icon = mk<tk::SizedBox>(32, 32, mk<widgets::CommonTargetIcon>(group.icon.value_or(QString()), mk<widgets::GroupMonogram>(group.name), 32));
  auto title = mk<tk::Text>(group.name);
  title->maxLines = 1;
  title->overflow = tk::TextOverflow::ellipsis;
  auto item = mk<tessel::DecorationListItem>(mk<tessel::TooltipText>(title));
  item->subtitle = mk<tk::Text>(enumName(group.type));
  item->leading = icon;
  tk::Views trailing;
  if (!issues.isEmpty()) trailing.push_back(issueButton(ctx, issues));
  // The new value from the box is ignored; the selection set decides, and onToggle flips the entry
  // there.
  auto box = mk<tessel::Checkbox>(selected, [onToggle](bool) { onToggle(); });
  box->enabled = true;
  // The checkbox has no text of its own, so a screen reader is given the group's name.
  tk::SemanticsConfiguration sem;
  sem.label = group.name;
  trailing.push_back(mk<tk::Semantics>(sem, box));
  auto row = mk<tk::Row>(trailing);
  row->mainAxisSize = tk::MainAxisSize::min;
  item->trailing = row;
  item->error = !issues.isEmpty();
  item->selected = selected;
  // With nothing selected a tap opens the editor, so a selection starts at the checkbox; from then
  // on a tap anywhere on the row toggles it.
  item->onTap = [selecting, onToggle, onOpen] { selecting ? onToggle() : onOpen(); };
  return item;
}

class SectionState : public tk::State<CustomProxyGroupsSection> {
 public:
  // Tells a remove that is still waiting that this state is gone. The flag is shared, so it can be
  // read after the state is destroyed.
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext&) override {
    const int64_t id = view().profileId;
    return mk<tk::Consumer>([this, id](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const std::optional<QList<ProxyGroup>> groups = ref.watch(proxyGroupsProvider(id)).valueOrNone();
      const CustomProfileIssues issues = ref.watch(customProfileIssuesProvider(id));
      std::vector<int64_t> ids;
      if (groups)
        for (const ProxyGroup& g : *groups) ids.push_back(g.id);
      // Narrows the stored selection to groups that still exist. If selected_ holds 3 and 7 and
      // group 7 has been deleted, the page works with 3; if 7 was the last one, it leaves
      // selection mode by itself.
      std::set<int64_t> selection;
      for (int64_t g : ids)
        if (selected_.count(g)) selection.insert(g);
      const bool selecting = !selection.empty();
      sc::Container* c = &ref.container();
      tk::BuildContext* cc = &ctx;

      auto header = mk<tessel::ListHeader>(l.proxyGroup());
      header->actions = actionsOf(ctx, l, groups, selection, c);
      // The header's buttons are the bar's tonal pills, glass ones where glass is on.
      header->actionSize = tessel::TonalButtonSize::bar;
      auto tonal = mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::bar, header);
      tonal->glass = tessel::LiquidGlassScope::of(ctx);
      tk::Views slivers{mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(widgets::pageInsets(ctx), tonal))};
      // Three cases: an empty list shows the placeholder, a filled one the rows, and a list not
      // loaded yet just the header.
      if (groups && groups->isEmpty()) {
        auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::data));
        empty->label = l.proxyGroupEmpty();
        slivers.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 24), empty)));
      } else if (groups) {
        const QList<ProxyGroup> list = *groups;
        const int n = int(list.size());
        // Rows of groups that are gone leave the memo.
        for (auto it = rows_.begin(); it != rows_.end();)
          it = std::find(ids.begin(), ids.end(), it->first) != ids.end() ? std::next(it) : rows_.erase(it);
        // The row builder works on copies of the list, selection and issues from this build, so
        // its indices match the count n even if the provider changes before a row is built.
        auto rows = mk<tk::SliverReorderableList>(
            n,
            [this, list, n, selecting, selection, issues, c, cc](tk::BuildContext& ctx, int i) -> ViewPtr {
              const ProxyGroup g = list[i];
              const tessel::ItemPosition position = tessel::itemPositionOf(i, n);
              const QList<CustomIssue> own = issues.proxyGroups.value(g.id);
              const bool isSelected = selection.count(g.id) > 0;
              const AppLocalizations* texts = &textsOf(ctx);
              const tk::EdgeInsets insets = widgets::pageInsets(ctx);
              // A row is made again only when what it shows changed: a selection elsewhere keeps it.
              if (auto found = rows_.find(g.id); found != rows_.end()) {
                // Everything the row shows or captures is compared, the whole group included,
                // since the open and toggle callbacks hold a copy of it.
                const RowMemo& m = found->second;
                if (m.group == g && m.index == i && m.position == position && m.selecting == selecting &&
                    m.selected == isSelected && m.issues == own && m.texts == texts && m.insets == insets)
                  return m.view;
              }
              // The toggle relies on erase returning the number removed: zero means the id was not
              // selected, and it is then inserted.
              auto item = groupItem(
                  ctx, g, own, selecting, isSelected,
                  [this, g] { setState([&] { if (!selected_.erase(g.id)) selected_.insert(g.id); }); },
                  [this, g, cc] { openEditor(*cc, g); });
              ViewPtr placed = mk<tessel::ItemPositionProvider>(position, item);
              // The menu acts on its own group alone, so it is left out while a selection is
              // active and the header's delete covers several.
              if (!selecting) {
                auto region = mk<tessel::ContextMenuRegion>(placed);
                const AppLocalizations& l = textsOf(ctx);
                region->items = std::vector<tessel::PopupMenuItemPtr>{
                    tessel::menuAction(l.copy(), customGlyphs::copy(), [this, g, c] { duplicate(c, {g.id}); }),
                    tessel::menuAction(l.delete_(), features::ListEditorGlyphs::trash(),
                             [this, g, c, cc] { rt::spawn(remove(c, {g.id}, textsOf(*cc).confirmDeleteProxyGroup()), "delete group"); },
                             true)};
                placed = region;
              }
              auto padded = mk<tk::Padding>(insets, placed);
              // Keyed by the group's id, so a row keeps its identity when it moves, while the
              // index tells the sorting which place is being dragged.
              ViewPtr view = tk::keyed(tk::valueKey(g.id), mk<tessel::SortableItem>(i, padded));
              rows_.insert_or_assign(g.id, RowMemo{g, i, position, selecting, isSelected, own, texts, insets, view});
              return view;
            },
            [c, id](int from, int to) { c->notifier(proxyGroupsProvider(id))->order(from, to); });
        // A known height lets the list place rows without laying out those before them.
        rows->itemExtent = groupRowExtent(ctx);
        rows->proxyDecorator = [](ViewPtr row, int, const tk::Animation& lift) {
          return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
        };
        rows->autoScrollerVelocityScalar = 50;
        slivers.push_back(rows);
      }
      auto group = mk<tk::SliverMainAxisGroup>(slivers);
      // Hands the sort flag down to the rows through the scope.
      auto guard = mk<widgets::PopGuard>(mk<tessel::SortModeScope>(sorting_, group));
      // While selecting or sorting, going back ends that mode and answers false, so the page
      // stays; the next attempt finds no such guard and leaves.
      if (selecting || sorting_) {
        guard->canLeave = [this](tk::BuildContext&) -> QCoro::Task<bool> {
          setState([&] {
            selected_.clear();
            sorting_ = false;
          });
          co_return false;
        };
      }
      (void)cc;
      return guard;
    });
  }

 private:
  // Builds the header buttons for the current mode: sort and add without a selection, delete and
  // select all with one.
  std::vector<tessel::IconButtonData> actionsOf(tk::BuildContext& ctx, const AppLocalizations& l,
                                                const std::optional<QList<ProxyGroup>>& groups,
                                                const std::set<int64_t>& selection, sc::Container* c) {
    std::vector<tessel::IconButtonData> out;
    tk::BuildContext* cc = &ctx;
    auto button = [](tessel::GlyphPtr glyph, QString tip, std::function<void()> press) {
      tessel::IconButtonData b;
      b.glyph = std::move(glyph);
      b.onPressed = tk::Fn<void()>(std::move(press));
      b.tooltip = tip;
      return b;
    };
    // Sorting needs at least two groups, but the toggle also stays while sorting is on, so the
    // mode can be ended if the list shrinks to one.
    if (selection.empty()) {
      // The app's sort-mode toggle, as on every sortable page.
      if (sorting_ || (groups && groups->size() > 1))
        out.push_back(ui::sortModeAction(ctx, [this] { setState([&] { sorting_ = !sorting_; }); }, sorting_));
      out.push_back(button(features::ListEditorGlyphs::add(), l.add(), [this, cc] { openEditor(*cc, std::nullopt); }));
    } else {
      // Uses the narrowed selection, so ids of groups that are already gone are not passed to the
      // delete.
      const QSet<int64_t> ids(selection.begin(), selection.end());
      out.push_back(button(features::ListEditorGlyphs::trash(), l.delete_(), [this, c, ids, cc] {
        rt::spawn(remove(c, ids, textsOf(*cc).deleteMultipTip(textsOf(*cc).proxyGroup())), "delete groups");
      }));
      std::vector<int64_t> all;
      if (groups)
        for (const ProxyGroup& g : *groups) all.push_back(g.id);
      out.push_back(button(features::ListEditorGlyphs::selectAll(), l.selectAll(), [this, all] {
        setState([&] { selected_ = features::listSelection::selectAll(all, selected_); });
      }));
    }
    return out;
  }

  // Opens the form on a copy of the given group, or on a fresh Selector group with id -1 when
  // there is none.
  void openEditor(tk::BuildContext& ctx, std::optional<ProxyGroup> group) {
    ProxyGroup start;
    if (group) start = *group;
    else {
      start.id = -1;
      start.type = GroupType::Selector;
    }
    // The override gives the sheet its own value of the provider, so the editor's widgets work on
    // this start record. The reader passed below fetches the record from the container it is
    // handed.
    std::vector<sc::Override> overrides{sc::overrideWithValue(proxyGroupProvider, start)};
    features::showNestedFormSheet<ProxyGroup>(
        ctx, [](sc::Container& c) { return c.read(proxyGroupProvider); },
        [](tk::BuildContext&) -> ViewPtr { return mk<EditProxyGroupView>(); }, std::move(overrides), view().profileId);
  }

  // Each copy gets a new id from the generator and is inserted after its original. It does nothing
  // while the groups are not loaded, and writes nothing when no copy results.
  void duplicate(sc::Container* c, QSet<int64_t> ids) {
    const int64_t id = view().profileId;
    const auto groups = c->read(proxyGroupsProvider(id)).valueOrNone();
    if (!groups) return;
    const auto copies = duplicatedGroups(*groups, ids, c->read(customProfileDataProvider(id)), [] { return snowflake().id(); });
    if (!copies.isEmpty()) c->notifier(proxyGroupsProvider(id))->insertAfterEach(copies);
  }

  // Asks before deleting. The set and the text are taken by value because they are needed after
  // the waits, when the caller's are gone.
  QCoro::Task<void> remove(sc::Container* c, QSet<int64_t> ids, QString text) {
    // The local pointer keeps the flag alive in the coroutine; reading the member after a wait
    // would mean going through a state that may no longer exist.
    std::shared_ptr<bool> alive = alive_;
    const int64_t id = view().profileId;
    const AppLocalizations& l = textsOf(context());
    auto asking = c->notifier(profilesActionProvider)->groupsInUse(id, ids);
    const QStringList names = co_await std::move(asking);
    // Checked after each wait and before the state or the dialog is used.
    if (!*alive) co_return;
    // If some of the groups are in use, the question names them, as in "A, B", in place of the
    // plain text. It is a warning: a yes still deletes.
    if (!names.isEmpty()) text = l.proxyGroupInUse(names.join(QStringLiteral(", ")));
    auto confirm = widgets::confirmDestructive(c, text, l.delete_());
    const bool yes = co_await std::move(confirm);
    // A refusal ends here with the selection kept; after a yes the selection is cleared along with
    // the deletion.
    if (!yes || !*alive) co_return;
    c->notifier(proxyGroupsProvider(id))->delAll(QList<int64_t>(ids.begin(), ids.end()));
    setState([this] { selected_.clear(); });
  }

  // A built row with the values it was made from. The view may be returned again while all the
  // others are unchanged, so a new input to a row needs a field here and a place in the
  // comparison.
  struct RowMemo {
    ProxyGroup group;
    int index;
    tessel::ItemPosition position;
    bool selecting, selected;
    QList<CustomIssue> issues;
    const AppLocalizations* texts;
    tk::EdgeInsets insets;  // the page margins follow the width
    ViewPtr view;
  };

  // May still hold ids of groups deleted elsewhere; build filters them out instead of changing the
  // set.
  std::set<int64_t> selected_;
  bool sorting_ = false;
  // Keyed by group id, not index, so a row is found again after a move, though its changed index
  // then has it remade.
  std::map<int64_t, RowMemo> rows_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProxyGroupsSection::createState() const { return std::make_unique<SectionState>(); }

}  // namespace ks::views
