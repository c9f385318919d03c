/*
 * Builds the page that lists the stored icon sets and the preview behind each row, and carries out
 * the row and add actions. An action is a coroutine started from a menu: it asks the user if input
 * is needed, checks that the page still exists, then either writes to the icon set store or hands
 * a task to run(). Rows are rebuilt from the watched store, so no handler returns a result to the
 * page. The preview receives just an id and looks the set up again itself, which lets it follow
 * later changes to that set.
 */
#include "verdane/views/config/general/icon_sets.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/features/form/named_url_form.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/models/app/record_query.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_scripts.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/general/general_glyphs.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/chip_title.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/disclosure_indicator.h"
#include "verdane/widgets/list_item.h"
#include "platform/toolkit/widgets/semantics.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/widgets/target_icon.h"
#include "verdane/views/config/caption_style.h"

#include <qcoro/qcorofuture.h>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// Works on its own copy of the set, so the caller's set is untouched. A name of spaces leaves the
// old name in place, while the URL is replaced by the trimmed entry even if that is blank.
std::pair<IconSet, bool> iconSetWithOptions(IconSet set, const QString& name, const QString& url) {
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) set.name = trimmed;
  // Must be worked out before the next line overwrites the old URL; afterwards the two would
  // always be equal. Spaces typed around an unchanged URL don't count as a move.
  const bool moved = url.trimmed() != set.url;
  set.url = url.trimmed();
  return {std::move(set), moved};
}

std::optional<QString> iconSetNameIssue(const AppLocalizations& l, const QString& name) {
  if (name.trimmed().isEmpty()) return l.emptyTip(l.name());
  return std::nullopt;
}

// Gives the search one string per icon, its label, so text that occurs just in an icon's URL finds
// nothing.
QList<IconSetIcon> matchingIcons(const IconSet& set, const QString& query) {
  return SearchIterableExt::whereMatches(set.icons, SearchQuery(query),
                                         [](const IconSetIcon& icon) { return QStringList{iconLabel(icon)}; });
}

namespace {

// Runs an import or sync under the icon sets' loading flag; a failure is an alert titled `title`
// ("Tip" without one).
QCoro::Task<void> run(sc::Container* c, std::function<QCoro::Task<IconSet>()> task, std::optional<QString> title) {
  RunOptions options = GlobalState::loadingDefaults();
  options.title = std::move(title);
  auto running = c->read(globalStateProvider)->loadingRun<IconSet>(std::move(task), LoadingTag::iconSets, std::move(options));
  co_await std::move(running);
}

// Needs no life token because it touches the container and its own copy of the set, never a build
// context. The set's name becomes the alert title, so the user can tell which sync failed.
QCoro::Task<void> handleSync(sc::Container* c, IconSet set) {
  std::function<QCoro::Task<IconSet>()> task = [c, set]() { return c->notifier(iconSetsActionProvider)->sync(set); };
  const QString title = set.name;
  auto running = run(c, std::move(task), title);
  co_await std::move(running);
}

// The form is shown before run() is called, so the loading flag isn't raised while the user is
// still typing.
QCoro::Task<void> handleImportFromUrl(tk::BuildContext* at, std::weak_ptr<const bool> life, sc::Container* c) {
  auto asking = features::showNamedUrlForm(*at, textsOf(*at).importUrl());
  const std::optional<features::NamedUrl> got = co_await std::move(asking);
  // The page may have been closed while the form was open. An expired token ends the action here,
  // as does a dismissed form, and no import starts.
  if (!got || life.expired()) co_return;
  const QString url = got->url, name = got->label;
  std::function<QCoro::Task<IconSet>()> task = [c, url, name]() { return c->notifier(iconSetsActionProvider)->importUrl(url, name); };
  auto running = run(c, std::move(task), std::nullopt);
  co_await std::move(running);
}

// Works in two stages: picking goes through safeRun without the icon sets' loading flag, then
// reading and importing go through run() with it. No build context is needed, so only the life
// token is passed in.
QCoro::Task<void> handleImportFromFile(std::weak_ptr<const bool> life, sc::Container* c) {
  GlobalState* global = c->read(globalStateProvider);
  ProfileFilePicker* picker = c->read(profileFilePickerProvider);
  using Picked = std::optional<ProfileFilePicker::Picked>;
  std::function<QCoro::Task<Picked>()> pick = [picker]() { return picker->pickFile(); };
  auto picking = global->safeRun<Picked>(std::move(pick));
  const std::optional<Picked> picked = co_await std::move(picking);
  // Two optionals are nested here: the outer is empty when safeRun delivers no value, the inner
  // when the picker returns no file. Both must be tested before the path is read.
  if (!picked || !*picked || life.expired()) co_return;
  const QString path = (*picked)->path, fileName = (*picked)->name;
  // Reading is part of the task, so it counts as loading and a read error is reported like a
  // failed import. The lambda is itself a coroutine and its captures live in the closure, not in
  // the coroutine's frame, so the closure has to stay alive until the import has finished.
  std::function<QCoro::Task<IconSet>()> task = [c, path, fileName]() -> QCoro::Task<IconSet> {
    // Bad UTF-8 becomes replacement characters: the document may still be readable.
    QFuture<QString> reading = files::readPickedTextTask(path, false);
    const QString text = co_await reading;
    auto importing = c->notifier(iconSetsActionProvider)->importContent(fileName, text);
    co_return co_await std::move(importing);
  };
  auto running = run(c, std::move(task), std::nullopt);
  co_await std::move(running);
}

// A remote set has a name and a URL to edit and uses the shared URL form; a local set has just a
// name and uses a plain input dialog.
QCoro::Task<void> handleEditOptions(tk::BuildContext* at, std::weak_ptr<const bool> life, sc::Container* c, IconSet set) {
  const AppLocalizations& l = textsOf(*at);
  if (set.isRemote()) {
    auto asking = features::showNamedUrlForm(*at, l.options(), set.name, set.url);
    const std::optional<features::NamedUrl> got = co_await std::move(asking);
    if (!got || life.expired()) co_return;
    auto [next, moved] = iconSetWithOptions(set, got->label, got->url);
    // With the same URL the icons are still right, so storing the new name is enough and nothing
    // is downloaded.
    if (!moved) {
      c->notifier(iconSetsProvider)->put(next);
      co_return;
    }
    // After a URL change the edited set isn't put into the store here; it goes to the sync action,
    // carrying the new name and URL. The loading flag and the failure alert then work as for a
    // sync from the menu.
    auto syncing = handleSync(c, next);
    co_await std::move(syncing);
    co_return;
  }
  auto dialog = mk<tessel::InputDialog>(l.options(), set.name);
  dialog->labelText = l.name();
  dialog->maxLength = 64;
  dialog->keyboardType = tk::TextInputType::text;
  // Looks up the current localizations at each check instead of capturing the reference l in a
  // closure that the dialog keeps.
  dialog->validator = [](const QString& text) { return iconSetNameIssue(currentAppLocalizations(), text); };
  // The dialog is shown from the root navigator's context if one is found, otherwise from the
  // page's own.
  auto* root = tk::Navigator::maybeOf(*at, true);
  rt::Future<std::any> shown = tessel::showFloatingDialog(dialog, root ? root->context() : *at);
  const std::any answer = co_await shown;
  // The pointer form of any_cast yields null for an empty answer or another type, so a dialog
  // closed without text doesn't throw.
  const auto* text = std::any_cast<QString>(&answer);
  // The name rule is applied again to the returned text, so a blank name can't reach the store
  // whatever way the dialog was closed.
  if (!text || life.expired() || iconSetNameIssue(l, *text)) co_return;
  // The validator judges the trimmed text but doesn't change it, so the spaces have to be removed
  // here: " Flags " is stored as "Flags".
  set.name = text->trimmed();
  c->notifier(iconSetsProvider)->put(set);
}

// Deletes by id, so it doesn't matter whether the set was renamed or moved while the question was
// open.
QCoro::Task<void> handleDelete(tk::BuildContext* at, std::weak_ptr<const bool> life, sc::Container* c, IconSet set) {
  const AppLocalizations& l = textsOf(*at);
  auto asking = widgets::confirmDestructive(c, l.deleteTip(set.name), l.delete_());
  const bool yes = co_await std::move(asking);
  if (!yes || life.expired()) co_return;
  c->notifier(iconSetsProvider)->del(set.id);
}

// Builds the row's look and its spoken label; the caller supplies the tap action and adds the menu
// around it.
ViewPtr setRow(tk::BuildContext& ctx, const IconSet& set, tk::Fn<void()> onTap) {
  const AppLocalizations& l = textsOf(ctx);
  auto title = mk<widgets::ChipTitle>(set.name);
  title->chip = NumExt::compact(set.icons.size());
  const QString kind = set.isRemote() ? l.remote() : l.local();
  auto subtitle = mk<tk::Text>(kind);
  subtitle->style = captionStyle(ctx);
  auto row = mk<widgets::ListItem>(title);
  // The cover fills its box: the icon's size is the box's, not the row's smaller icon size.
  row->leading = mk<tk::SizedBox>(32, 32, mk<widgets::CommonTargetIcon>(set.cover(), nullptr, 32));
  row->subtitle = subtitle;
  row->trailing = mk<widgets::DisclosureIndicator>();
  row->onTap = std::move(onTap);
  tk::SemanticsConfiguration sem;
  // Joins the name and the kind into one spoken label, for example "Flags, " followed by the
  // localized word for remote. The icon count in the chip is not part of it.
  sem.label = set.name + QStringLiteral(", ") + kind;
  sem.isButton = true;
  return mk<tk::Semantics>(sem, row);
}

}  // namespace

// Watches the stored sets and the loading flag, so a change to either rebuilds the page. The
// callbacks below capture copies and the container rather than locals by reference, because they
// run after this method has returned.
ViewPtr IconSetsView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = textsOf(ctx);
  const auto value = ref.watch(iconSetsProvider);
  const bool busy = ref.watch(loadingProvider(LoadingTag::iconSets));
  // Before the store has a value this is an empty list; f.loading below is what tells that state
  // from a store that really holds no sets.
  const QList<IconSet> sets = value.valueOrNone().value_or(QList<IconSet>{});
  sc::Container* c = &ref.container();
  tk::BuildContext* at = &ctx;
  // The raw context pointer says nothing about its own lifetime. This weak token travels with it,
  // and actions test the token before they use the pointer.
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();

  features::ListPageFrame f;
  f.title = l.iconSets();
  f.loading = !value.valueOrNone();
  f.busy = busy;
  f.count = int(sets.size());
  f.pageInsets = true;
  f.sortable = sets.size() > 1;
  f.itemExtent = std::nullopt;
  f.emptyLabel = l.nullTip(l.iconSets());
  f.emptyPicture = widgets::NullStatusIllustration::Kind::icons;
  // Row numbers are positions in the stored list, as no fixed row comes first, so they can be
  // passed on unchanged.
  f.onReorder = [c](int from, int to) { c->notifier(iconSetsProvider)->order(from, to); };
  std::vector<tessel::PopupMenuItemPtr> addMenu{
      tessel::menuAction(l.importUrl(), generalGlyphs::link(),
               [at, life, c] {
                 if (!life.expired()) rt::spawn(handleImportFromUrl(at, life, c), QStringLiteral("icon set from url"));
               }),
      tessel::menuAction(l.importFile(), generalGlyphs::file(),
               [life, c] {
                 if (!life.expired()) rt::spawn(handleImportFromFile(life, c), QStringLiteral("icon set from file"));
               }),
  };
  tessel::IconButtonData add;
  add.glyph = features::ListEditorGlyphs::add();
  add.tooltip = l.add();
  // The anchor supplies the function that opens the menu, so the button is finished inside the
  // builder. The lambda is mutable because it sets onPressed on its own captured copy of the
  // button data.
  f.addAction = mk<tessel::PopupAnchor>(
      [add](std::function<void()> open) mutable -> ViewPtr {
        add.onPressed = tk::Fn<void()>(std::move(open));
        return mk<tessel::AppBarActionButton>(add);
      },
      [addMenu](tk::BuildContext&) -> ViewPtr { return mk<tessel::PopupMenu>(addMenu); }, tessel::PopupPlacement::overAnchorEnd);
  f.rowBuilder = [sets, c, at, life](tk::BuildContext& rc, int index) -> ViewPtr {
    // Guards the list access below: an index outside the captured sets gives an empty box.
    if (index < 0 || index >= sets.size()) return mk<tk::SizedBox>(0, 0);
    const IconSet set = sets[index];
    const AppLocalizations& texts = textsOf(rc);
    const int64_t id = set.id;
    tk::BuildContext* rowCtx = &rc;
    // Passes the id instead of the set, so the preview shows the stored state and not the copy
    // this row was built from.
    auto row = setRow(rc, set, [rowCtx, id] {
      (void)ui::pushNestedPage(*rowCtx, mk<IconSetPreviewView>(id));
    });
    std::vector<tessel::PopupMenuItemPtr> menu;
    // Only a remote set gets the sync entry, since a local one has no URL to download from. Unlike
    // the entries below, it skips the life check because handleSync uses no context.
    if (set.isRemote())
      menu.push_back(tessel::menuAction(texts.sync(), generalGlyphs::sync(), [c, set] { rt::spawn(handleSync(c, set), QStringLiteral("sync icon set")); }));
    menu.push_back(tessel::menuAction(texts.options(), generalGlyphs::options(), [at, life, c, set] {
      if (!life.expired()) rt::spawn(handleEditOptions(at, life, c, set), QStringLiteral("icon set options"));
    }));
    menu.push_back(tessel::menuAction(texts.delete_(), features::ListEditorGlyphs::trash(), [at, life, c, set] {
      if (!life.expired()) rt::spawn(handleDelete(at, life, c, set), QStringLiteral("delete icon set"));
    }, true));
    // The key is the set's id, which renaming and reordering leave alone, so a row keeps its
    // identity when its title or position changes.
    return features::listEditorRow(tk::valueKey(id), index, tessel::itemPositionOf(index, int(sets.size())), row, true, menu);
  };
  return features::listPageFrame(ctx, f);
}

namespace {

// Connects the app bar's search to the grid: typed text goes into query_, setState triggers a
// rebuild, and the rebuild filters the set's icons again.
class IconSetPreviewState : public tk::State<IconSetPreviewView> {
 public:
  void initState() override {
    // Created once and kept in search_, so each rebuild hands the scaffold the same search object
    // rather than a fresh one.
    auto s = std::make_shared<ui::AppBarSearchState>();
    s->onSearch = [this](const QString& text) { setState([&] { query_ = text; }); };
    search_ = s;
  }
  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& l = textsOf(ctx);
      const int64_t id = view().id;
      // Narrows the stored list to the one set this preview shows. The result is none while the
      // list has no value or when no set has the id, for instance after a deletion.
      const std::optional<IconSet> set = ref.watch(sc::select(iconSetsProvider, [id](const sc::AsyncValue<QList<IconSet>>& v) {
        std::optional<IconSet> found;
        if (v.valueOrNone())
          for (const IconSet& s : *v.valueOrNone())
            if (s.id == id) found = s;
        return found;
      }));
      // A missing set is treated like one without icons, so the code below needs no separate case
      // for it.
      const QList<IconSetIcon> shown = set ? matchingIcons(*set, query_) : QList<IconSetIcon>{};
      std::vector<std::pair<QString, QString>> icons;
      for (const IconSetIcon& i : shown) icons.emplace_back(i.name, i.url);
      // The grid comes from a page link that may not be set; the result is then null and the next
      // line puts an empty box in its place.
      ViewPtr grid = ui::buildLinked(ctx, "icon grid", [icons](const ui::PageLinks& p) { return p.iconGrid ? p.iconGrid(icons) : nullptr; });
      auto switcher = mk<tessel::NullStatusSwitcher>(grid ? grid : ViewPtr(mk<tk::SizedBox>(0, 0)));
      // Tests the filtered icons, so a set without icons and a search without hits both count as
      // empty. The searching flag on the next line tells the two apart.
      switcher->empty = icons.empty();
      switcher->searching = !SearchQuery(query_).isEmpty();
      auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::icons));
      empty->label = l.nullTip(l.icon());
      switcher->emptyStatus = empty;
      auto scaffold = mk<ui::Scaffold>(switcher);
      scaffold->title = set ? set->name : l.iconSets();
      scaffold->searchState = search_;
      return scaffold;
    });
  }

 private:
  QString query_;
  ui::AppBarSearchStatePtr search_;
};

}  // namespace

std::unique_ptr<tk::StateBase> IconSetPreviewView::createState() const { return std::make_unique<IconSetPreviewState>(); }

}  // namespace ks::views
