/*
 * Runs a page that edits a private list of entries and hands the result back when it closes. The
 * functions in editEntries compute new lists, and EditViewState puts their results into entries_
 * inside setState, which rebuilds the page. The build compares entries_ with initial_ and reads
 * the watched selection; these two facts decide whether save and reset are offered and whether
 * back may leave. Handlers that ask the user first are coroutines and check that the state still
 * exists before touching it again.
 */
#include "verdane/features/form/edit_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "verdane/common/storage/ids.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"

#include <atomic>

namespace ks::features {

namespace editEntries {

// Ids are the decimal texts of a counter starting at 1; the atomic increment keeps two threads
// from drawing the same number.
QString newId() {
  static std::atomic<qint64> next{1};
  return QString::number(next.fetch_add(1));
}

QList<EditEntry> ofTexts(const QStringList& texts) {
  QList<EditEntry> out;
  out.reserve(texts.size());
  for (const QString& t : texts) out.append(EditEntry{newId(), QString(), t});
  return out;
}

QList<EditEntry> ofPairs(const QList<std::pair<QString, QString>>& pairs) {
  QList<EditEntry> out;
  out.reserve(pairs.size());
  for (const auto& [k, v] : pairs) out.append(EditEntry{newId(), k, v});
  return out;
}

// Ids and keys are ignored unless byEntry is set. Deleting the text "a" and adding "a" back at the
// same place gives a new id but the same value: false without byEntry, true with it. The size
// check also keeps initial[i] in range.
bool changed(const QList<EditEntry>& now, const QList<EditEntry>& initial, bool byEntry) {
  if (now.size() != initial.size()) return true;
  for (qsizetype i = 0; i < now.size(); ++i) {
    if (byEntry ? !(now[i] == initial[i]) : now[i].value != initial[i].value) return true;
  }
  return false;
}

// With three entries the valid indexes are 0 to 2, so a target of 3 returns the list as it came.
QList<EditEntry> reordered(const QList<EditEntry>& entries, int from, int to) {
  if (from < 0 || from >= entries.size() || to < 0 || to >= entries.size()) return entries;
  return copyAndReorder(entries, from, to);
}

// The whole entry is overwritten, id included, so the caller sets by.id first. An id that no entry
// has gives back an equal list.
QList<EditEntry> replaced(const QList<EditEntry>& entries, const QString& id, const EditEntry& by) {
  QList<EditEntry> out = entries;
  for (EditEntry& e : out)
    if (e.id == id) e = by;
  return out;
}

QList<EditEntry> without(const QList<EditEntry>& entries, const std::set<QString>& ids) {
  QList<EditEntry> out;
  for (const EditEntry& e : entries)
    if (!ids.count(e.id)) out.append(e);
  return out;
}

QStringList idsOf(const QList<EditEntry>& entries) {
  QStringList out;
  for (const EditEntry& e : entries) out.append(e.id);
  return out;
}

QStringList valuesOf(const QList<EditEntry>& entries) {
  QStringList out;
  for (const EditEntry& e : entries) out.append(e.value);
  return out;
}

QStringList keysOf(const QList<EditEntry>& entries) {
  QStringList out;
  for (const EditEntry& e : entries) out.append(e.key);
  return out;
}

QList<std::pair<QString, QString>> pairsOf(const QList<EditEntry>& entries) {
  QList<std::pair<QString, QString>> out;
  for (const EditEntry& e : entries) out.append({e.key, e.value});
  return out;
}

}  // namespace editEntries

namespace {

// Coroutines and the quick-edit callback copy the shared flag alive_, because they can resume
// after this object is destroyed, when its members can no longer be read.
class EditViewState : public tk::State<EditView> {
 public:
  // The view's entries are copied once, so a later view does not touch the working copy. initial_
  // takes the same ids, so a fresh page compares as unchanged in both modes.
  void initState() override {
    entries_ = view().entries;
    initial_ = entries_;
    selectionKey_ = uniqueId();
  }
  // Can run more than once; the check keeps the first controller, and with it the list's scroll
  // position.
  void didChangeDependencies() override {
    if (!scroll_) scroll_ = listEditorScrollController(context());
  }
  void dispose() override {
    *alive_ = false;
    scroll_.reset();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  bool shown() const { return *alive_ && mounted(); }

  // Refreshes container_, selected_, selecting_ and changed_ before the frame is built, since rows
  // and handlers read them later. Watching the provider makes a selection change rebuild the page.
  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const EditViewKind& kind = view().kind;
    const AppLocalizations& l = textsOf(ctx);
    container_ = &ref.container();
    const OrderedSet<QString> selection = ref.watch(itemsProvider(selectionKey_));
    selected_ = std::set<QString>(selection.begin(), selection.end());
    selecting_ = !selected_.empty();
    changed_ = editEntries::changed(entries_, initial_, kind.replacedIsChange);

    ListPageFrame f;
    f.title = kind.title;
    f.selecting = selecting_;
    f.count = int(entries_.size());
    f.rowBuilder = [this](tk::BuildContext& c, int index) { return rowAt(c, index); };
    f.onReorder = [this](int from, int to) { setState([&] { entries_ = editEntries::reordered(entries_, from, to); }); };
    f.onDelete = [this] { rt::spawn(handleDelete(), QStringLiteral("delete selected entries")); };
    f.onSelectAll = [this] {
      std::vector<QString> ids;
      for (const EditEntry& e : entries_) ids.push_back(e.id);
      setSelection(listSelection::selectAll(ids, selected_));
    };
    auto add = tk::mk<ListEditorAddAction>(tk::Fn<void()>([this] { rt::spawn(handleAdd(), QStringLiteral("add an entry")); }));
    if (kind.quickEdit) add->onQuickEdit = [this] { handleQuickEdit(); };
    f.addAction = add;
    if (changed_ && !selecting_) {
      tessel::IconButtonData save;
      save.glyph = FormGlyphs::check();
      save.tooltip = l.save();
      save.onPressed = [this] { handleSave(); };
      f.confirmation = save;
      tessel::IconButtonData reset;
      reset.glyph = ListEditorGlyphs::reset();
      reset.tooltip = l.reset();
      reset.onPressed = [this] { rt::spawn(handleReset(), QStringLiteral("reset the entries")); };
      f.actions = {reset};
    }
    f.emptyLabel = l.noData();
    f.emptyDescription = kind.hint;
    f.footer = kind.hint;
    f.pageInsets = true;
    f.bottomGap = 16;
    f.scroll = scroll_.get();
    // While selecting, back clears the selection; while changed, it asks whether to save.
    return tk::mk<tk::PopScope>(
        listPageFrame(ctx, f), [this] { return !selecting_ && !changed_; },
        [this](bool didPop) {
          // After a completed pop nothing is left to do. Selection is tested first, so with both a
          // selection and changes the first back clears the selection and the next asks about
          // saving.
          if (didPop || !shown()) return;
          if (selecting_) setSelection({});
          else if (changed_) rt::spawn(handleBack(), QStringLiteral("leave the edit view"));
        });
  }

  tk::ViewPtr rowAt(tk::BuildContext&, int index) {
    if (index < 0 || index >= entries_.size()) return tk::mk<tk::SizedBox>(0, 0);
    const EditViewKind& kind = view().kind;
    // A copy, because the tap handler captures it and may run after entries_ has changed.
    const EditEntry entry = entries_[index];
    auto row = tk::mk<widgets::SelectedDecorationListItem>(kind.titleOf(entry), selected_.count(entry.id) > 0);
    row->subtitle = kind.subtitleOf ? kind.subtitleOf(entry) : std::nullopt;
    row->subtitleInError = kind.invalid && kind.invalid(entry);
    row->selectionMode = selecting_;
    const QString id = entry.id;
    row->onSelect = [this, id] { setSelection(listSelection::toggled(selected_, id)); };
    row->onTap = [this, entry] { rt::spawn(handleEdit(entry), QStringLiteral("edit an entry")); };
    // The key comes from the id, not the index, so a row keeps its identity when entries move.
    return listEditorRow(tk::valueKey(id), index, tessel::itemPositionOf(index, int(entries_.size())), row, true, std::nullopt);
  }

  // Writes to the provider that buildWith watches; selected_ follows with the next build, not
  // here. container_ is null until the first build.
  void setSelection(const std::set<QString>& ids) {
    if (!container_) return;
    container_->notifier(itemsProvider(selectionKey_))->setValue(OrderedSet<QString>(ids.begin(), ids.end()));
  }

  QCoro::Task<> handleAdd() {
    // Copied into the coroutine frame before the wait. Afterwards *alive is tested before
    // mounted(), because calling mounted() already needs this object to exist.
    std::shared_ptr<bool> alive = alive_;
    auto asking = view().kind.editEntry(context(), entries_, std::nullopt);
    std::optional<EditEntry> got = co_await std::move(asking);
    if (!got || !*alive || !mounted()) co_return;
    got->id = editEntries::newId();
    setState([&] { entries_.append(*got); });
  }

  // The entry is taken by value so that it outlives the row that started the edit. The result is
  // matched by entry.id, so it finds its row after a reorder and changes nothing if the entry is
  // gone.
  QCoro::Task<> handleEdit(EditEntry entry) {
    std::shared_ptr<bool> alive = alive_;
    auto asking = view().kind.editEntry(context(), entries_, entry);
    std::optional<EditEntry> got = co_await std::move(asking);
    if (!got || !*alive || !mounted()) co_return;
    // A replaced map entry is a new entry; a list entry keeps its place and identity.
    got->id = view().kind.replacedIsChange ? editEntries::newId() : entry.id;
    setState([&] { entries_ = editEntries::replaced(entries_, entry.id, *got); });
  }

  // Reached through the action that is wired when kind.quickEdit is set, hence no test here. What
  // the callback receives replaces the whole list, ids included.
  void handleQuickEdit() {
    auto alive = alive_;
    view().kind.quickEdit(context(), entries_, [this, alive](QList<EditEntry> next) {
      if (!*alive || !mounted()) return;
      setState([&] { entries_ = std::move(next); });
    });
  }

  QCoro::Task<> handleDelete() {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(context());
    auto asking = confirmDestructive(container_, l.deleteMultipTip(view().kind.title), l.delete_());
    const bool yes = co_await std::move(asking);
    if (!yes || !*alive || !mounted()) co_return;
    // Read after the answer, so the selection of the latest build counts. The selection is cleared
    // below as well, since leftover ids would keep selecting_ true with no row to match them.
    const std::set<QString> removed = selected_;
    setState([&] { entries_ = editEntries::without(entries_, removed); });
    setSelection({});
  }

  // Puts back the initial entries with their old ids, so changed_ becomes false in both comparison
  // modes.
  QCoro::Task<> handleReset() {
    std::shared_ptr<bool> alive = alive_;
    const AppLocalizations& l = textsOf(context());
    auto asking = confirmDestructive(container_, l.resetPageChangesTip(), l.reset());
    const bool yes = co_await std::move(asking);
    if (!yes || !*alive || !mounted()) co_return;
    setState([&] { entries_ = initial_; });
  }

  void handleSave() {
    if (!shown()) return;
    if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop(view().kind.resultOf(entries_));
  }

  // None keeps the page open, true saves and closes with the result, false closes without one.
  QCoro::Task<> handleBack() {
    std::shared_ptr<bool> alive = alive_;
    widgets::Dialogs* dialogs = container_ ? widgets::dialogsOf(*container_) : nullptr;
    if (!dialogs) co_return;
    auto asking = dialogs->showSaveChanges();
    const std::optional<bool> answer = co_await std::move(asking);
    if (!answer || !*alive || !mounted()) co_return;
    if (*answer) {
      handleSave();
      co_return;
    }
    if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop();
  }

  QList<EditEntry> entries_, initial_;
  QString selectionKey_;
  std::unique_ptr<tk::ScrollController> scroll_;
  sc::Container* container_ = nullptr;
  // Of the current build:
  std::set<QString> selected_;
  bool selecting_ = false, changed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> EditView::createState() const { return std::make_unique<EditViewState>(); }

}  // namespace ks::features
