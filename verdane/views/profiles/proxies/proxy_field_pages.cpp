/*
 * Builds two list pages of the same shape, one over plain texts and one over key-value pairs: a
 * Consumer fills a ListEditorPage with callbacks. The pages keep no copy of the data. Callbacks
 * that change it read the proxy afresh from `customProxyProvider`, write the changed proxy back
 * through holdIn, and the watch in `itemsOf` shows the result. Adding and editing are coroutines
 * that wait on a dialog, so they carry a life token and check it after the wait.
 */
#include "verdane/views/profiles/proxies/proxy_field_pages.h"

#include "platform/toolkit/state/state_binding.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_edit_view.h"
#include "verdane/features/form/map_edit_view.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/custom_data.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"

#include <memory>
#include <set>
#include <vector>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

using Life = std::weak_ptr<const bool>;

CustomProxy heldIn(sc::Container& c) { return c.read(customProxyProvider); }
// Replaces the whole proxy, so `p` must come from a fresh heldIn: one read before a dialog opened
// would undo changes made in the meantime.
void holdIn(sc::Container& c, const CustomProxy& p) { c.notifier(customProxyProvider)->setState(p); }

// An empty list goes in as null, not as [], so that the key leaves the definition instead of
// holding an empty array.
void saveValues(sc::Container& c, const QStringList& path, const QStringList& values) {
  Json list = Json::array();
  for (const QString& v : values) list.push_back(v.toStdString());
  holdIn(c, heldIn(c).withValueAt(path, values.isEmpty() ? Json() : list));
}

// The map is rebuilt in the order of `entries`, which is how a reordering reaches the stored
// proxy.
void saveEntries(sc::Container& c, ProxyField field, const std::vector<features::MapEntry>& entries) {
  OrderedMap<QString, QString> out;
  for (const auto& [k, v] : entries) out.insert(k, v);
  holdIn(c, heldIn(c).withEntries(field, out));
}

// Flattens the map into a vector, because moving and replacing in place need positions;
// saveEntries is the way back.
std::vector<features::MapEntry> entriesOf(const CustomProxy& p, ProxyField field) {
  std::vector<features::MapEntry> out;
  for (const auto& [k, v] : p.stringMapOf(field)) out.emplace_back(k, v);
  return out;
}

// Without a value the text is appended; with one, every value equal to it becomes the text.
QCoro::Task<void> addOrUpdateValue(tk::BuildContext& ctx, Life life, sc::Container* c, QStringList path, int maxLength,
                                   std::optional<QString> value) {
  auto asking = features::showListEntryDialog(ctx, heldIn(*c).stringsOf(path), value, maxLength);
  const std::optional<QString> text = co_await std::move(asking);
  // A dismissed dialog gives no text. The token is checked before `c` is used again, since the
  // page may have closed while the dialog was open.
  if (!text || life.expired()) co_return;
  // Read again, as the list may have changed during the wait. With [a, b, a] held, editing a to c
  // saves [c, b, c]; if a is gone by then, nothing matches and the list is saved as it stands.
  QStringList values = heldIn(*c).stringsOf(path);
  if (!value) values << *text;
  else
    for (QString& v : values)
      if (v == *value) v = *text;
  saveValues(*c, path, values);
}

// Without an entry the new one is appended; with one, the entry of its key is replaced in place.
QCoro::Task<void> addOrUpdateEntry(tk::BuildContext& ctx, Life life, sc::Container* c, ProxyField field, int maxLength,
                                   std::optional<features::MapEntry> entry) {
  std::vector<features::MapEntry> entries = entriesOf(heldIn(*c), field);
  QSet<QString> taken;
  for (const auto& e : entries) taken.insert(e.first);
  // Keys that other fields own count as taken too, so the form treats them like keys already
  // present.
  for (const QString& k : CustomProxy::ownedKeysOf(field)) taken.insert(k);
  auto asking = features::showMapEntryForm(ctx, entry, taken, 64, maxLength, true);
  const std::optional<features::MapEntry> edited = co_await std::move(asking);
  if (!edited || life.expired()) co_return;
  // The first read served only the key check; the edit is applied to the entries as they are now.
  entries = entriesOf(heldIn(*c), field);
  bool replaced = false;
  if (entry)
    for (auto& e : entries)
      if (e.first == entry->first) {
        // Overwriting the pair at its position lets an entry keep its place even when its key
        // changes.
        e = *edited;
        replaced = true;
        break;
      }
  // Reached for a new entry, and also for an edited one whose key vanished during the wait; that
  // input then goes to the end instead of being lost.
  if (!replaced) entries.push_back(*edited);
  saveEntries(*c, field, entries);
}

// `to` is the index the item has after the move, because it is inserted once the item has been
// taken out: moving 0 to 2 in [a, b, c, d] gives [b, c, a, d]. An index out of range or a move
// onto itself changes nothing.
template <class T>
void moveItem(std::vector<T>& items, int from, int to) {
  if (from < 0 || to < 0 || from >= int(items.size()) || to >= int(items.size()) || from == to) return;
  T item = std::move(items[size_t(from)]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(item));
}

}  // namespace

// The members are copied into locals so that the builder captures no `this` and does not depend on
// the view object staying alive.
ViewPtr ProxyValuesView::build(tk::BuildContext&) const {
  const QString title = this->title;
  const QStringList path = this->path;
  const int maxLength = this->maxLength;
  return mk<tk::Consumer>([title, path, maxLength](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    sc::Container* c = &ref.container();
    tk::BuildContext* at = &ctx;
    // `at` and `c` are plain pointers held by callbacks that run after this build; the weak token
    // tells them whether the element is still there.
    const Life life = ctx.element().lifeToken();
    auto page = std::make_shared<features::ListEditorPage<QString, QString>>(title);
    // This is the one place that watches; the callbacks below only read. Without the watch the
    // rows would not follow a save.
    page->itemsOf = [path](tk::WatchRef& r) -> std::optional<std::vector<QString>> {
      const QStringList values = r.watch(customProxyProvider).stringsOf(path);
      return std::vector<QString>(values.begin(), values.end());
    };
    // The text itself is the id, so equal values share one, and `onDelete` drops every copy of a
    // selected text.
    page->idOf = [](const QString& v) { return v; };
    page->itemBuilder = [at, life, c, path, maxLength](tk::BuildContext&, sc::Container&, const QString& value, int, bool selecting,
                                                       bool selected, tk::Fn<void()> toggle) -> ViewPtr {
      auto row = mk<widgets::SelectedDecorationListItem>(value, selected);
      row->selectionMode = selecting;
      row->onSelect = toggle;
      row->onTap = [at, life, c, path, maxLength, value] {
        if (!life.expired()) rt::spawn(addOrUpdateValue(*at, life, c, path, maxLength, value), QStringLiteral("edit a proxy value"));
      };
      return row;
    };
    page->emptyText = l.nullTip(title);
    page->onAdd = [at, life, c, path, maxLength] {
      if (!life.expired()) rt::spawn(addOrUpdateValue(*at, life, c, path, maxLength, std::nullopt), QStringLiteral("add a proxy value"));
    };
    // The editor starts from the list held at the time of the tap, and what it hands back replaces
    // that list whole, without merging.
    page->onQuickEdit = [at, life, c, path, maxLength, title] {
      if (life.expired()) return;
      const QStringList now = heldIn(*c).stringsOf(path);
      auto editing = features::showListQuickEdit(
          *at, maxLength, std::vector<QString>(now.begin(), now.end()),
          [c, path](std::vector<QString> values) { saveValues(*c, path, QStringList(values.begin(), values.end())); }, title);
      rt::spawn(std::move(editing), QStringLiteral("quick edit a proxy list"));
    };
    page->onReorder = [c, path](int from, int to) {
      const QStringList now = heldIn(*c).stringsOf(path);
      std::vector<QString> values(now.begin(), now.end());
      moveItem(values, from, to);
      saveValues(*c, path, QStringList(values.begin(), values.end()));
    };
    page->onDelete = [c, path](const std::set<QString>& ids) {
      QStringList kept;
      for (const QString& v : heldIn(*c).stringsOf(path))
        if (!ids.count(v)) kept << v;
      saveValues(*c, path, kept);
    };
    return page;
  });
}

// Works like ProxyValuesView::build, but with the key as id; keys are unique in a map, so an id
// stands for exactly one entry.
ViewPtr ProxyEntriesView::build(tk::BuildContext&) const {
  const QString title = this->title;
  const ProxyField field = this->field;
  const int maxLength = this->maxLength;
  return mk<tk::Consumer>([title, field, maxLength](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    sc::Container* c = &ref.container();
    tk::BuildContext* at = &ctx;
    const Life life = ctx.element().lifeToken();
    auto page = std::make_shared<features::ListEditorPage<features::MapEntry, QString>>(title);
    page->itemsOf = [field](tk::WatchRef& r) -> std::optional<std::vector<features::MapEntry>> {
      return entriesOf(r.watch(customProxyProvider), field);
    };
    page->idOf = [](const features::MapEntry& e) { return e.first; };
    page->itemBuilder = [at, life, c, field, maxLength](tk::BuildContext&, sc::Container&, const features::MapEntry& entry, int,
                                                        bool selecting, bool selected, tk::Fn<void()> toggle) -> ViewPtr {
      auto row = mk<widgets::SelectedDecorationListItem>(entry.first, selected);
      row->subtitle = entry.second;
      row->selectionMode = selecting;
      row->onSelect = toggle;
      // `entry` is captured by value: its key finds the entry again after the dialog, even if its
      // position has changed.
      row->onTap = [at, life, c, field, maxLength, entry] {
        if (!life.expired()) rt::spawn(addOrUpdateEntry(*at, life, c, field, maxLength, entry), QStringLiteral("edit a proxy entry"));
      };
      return row;
    };
    page->emptyText = l.nullTip(title);
    page->onAdd = [at, life, c, field, maxLength] {
      if (!life.expired()) rt::spawn(addOrUpdateEntry(*at, life, c, field, maxLength, std::nullopt), QStringLiteral("add a proxy entry"));
    };
    page->onQuickEdit = [at, life, c, field, maxLength, title] {
      if (life.expired()) return;
      // The quick edit receives the owned keys as a separate set, whereas addOrUpdateEntry folds
      // them into `taken`.
      const QStringList owned = CustomProxy::ownedKeysOf(field);
      auto editing = features::showMapQuickEdit(
          *at, entriesOf(heldIn(*c), field), 64, [c, field](std::vector<features::MapEntry> edited) { saveEntries(*c, field, edited); },
          title, maxLength, true, QSet<QString>(owned.begin(), owned.end()));
      rt::spawn(std::move(editing), QStringLiteral("quick edit a proxy map"));
    };
    page->onReorder = [c, field](int from, int to) {
      std::vector<features::MapEntry> entries = entriesOf(heldIn(*c), field);
      moveItem(entries, from, to);
      saveEntries(*c, field, entries);
    };
    // Filters a fresh read, so entries added after the rows were built survive the delete.
    page->onDelete = [c, field](const std::set<QString>& keys) {
      std::vector<features::MapEntry> kept;
      for (const auto& e : entriesOf(heldIn(*c), field))
        if (!keys.count(e.first)) kept.push_back(e);
      saveEntries(*c, field, kept);
    };
    return page;
  });
}

}  // namespace ks::views
