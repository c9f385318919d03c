/*
 * Shows the user agents as a list with a fixed "Default" row on top and lets the user choose, add,
 * edit, reorder and delete them. The data sits in two stores: the saved list in the app settings
 * and the chosen agent in the core configuration. userAgentEntries merges both into the entries
 * that the page and the handlers work with. The pure functions compute the new list and choice,
 * and the small writers below them store the result, after which the watched values rebuild the
 * page.
 */
#include "verdane/views/config/general/user_agents.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"
#include "platform/toolkit/widgets/semantics.h"

#include <QSet>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

// Keeps the first of equal entries and appends the chosen agent if it isn't saved, so the choice
// always has a row. Saved A, B, A with C chosen gives A, B, C.
QStringList userAgentEntries(const QStringList& saved, const std::optional<QString>& chosen) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& s : saved)
    if (!seen.contains(s)) {
      seen.insert(s);
      out << s;
    }
  if (chosen && !seen.contains(*chosen)) out << *chosen;
  return out;
}

// Checks the trimmed text, first for being blank and then for being a duplicate.
std::optional<QString> userAgentIssue(const AppLocalizations& l, const QString& text, const QStringList& entries,
                                      const std::optional<QString>& editing) {
  const QString value = text.trimmed();
  if (value.isEmpty()) return l.emptyTip(l.userAgent());
  // The entry being edited may keep its own text. With entries A and B, editing A accepts "A " but
  // refuses "B". When adding, editing is none, which equals no text, so every entry counts as a
  // duplicate.
  if (value != editing && entries.contains(value)) return l.existsTip(l.userAgent());
  return std::nullopt;
}

// Replaces the text where it stands, so the order is kept, and lets the choice follow. With A and
// B saved and A chosen, changing A to C gives C, B with C chosen.
UserAgentsChange userAgentsAfterEdit(const QStringList& entries, const std::optional<QString>& chosen, const QString& from,
                                     const QString& to) {
  UserAgentsChange out{entries, chosen};
  for (QString& e : out.saved)
    if (e == from) e = to;
  if (chosen == from) out.chosen = to;
  return out;
}

UserAgentsChange userAgentsAfterDelete(const QStringList& entries, const std::optional<QString>& chosen, const QString& entry) {
  UserAgentsChange out{entries, chosen};
  // Removing one match is enough, because lists from userAgentEntries hold no duplicates.
  out.saved.removeOne(entry);
  // Without this the deleted entry would return at once, since userAgentEntries adds a chosen
  // agent that isn't in the list. None selects the "Default" row.
  if (chosen == entry) out.chosen = std::nullopt;
  return out;
}

namespace {

void save(sc::Container& c, const QStringList& list) {
  // Replaces one field of the current settings and passes the others through unchanged.
  c.notifier(appSettingProvider)->update([&](AppSettingProps p) {
    p.userAgents = list;
    return p;
  });
}

// None stands for the default agent; the first row of the page passes it.
void chooseAgent(sc::Container& c, const std::optional<QString>& agent) {
  c.notifier(patchClashConfigProvider)->update([&](PatchClashConfig p) {
    p.globalUa = agent;
    return p;
  });
}

// An edit or a deletion can affect both stores, so the list and the choice are written together
// from one computed change.
void apply(sc::Container& c, const UserAgentsChange& change) {
  save(c, change.saved);
  chooseAgent(c, change.chosen);
}

// Asks for an agent; the trimmed text, or none when dismissed. Line breaks never get in.
QCoro::Task<std::optional<QString>> askAgent(tk::BuildContext* at, QStringList entries, std::optional<QString> editing) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(*at);
  // Whether an entry is being edited decides both the title and the initial text, which is blank
  // when adding.
  auto dialog = mk<tessel::InputDialog>(editing ? l.edit() : l.add(), editing.value_or(QString()));
  dialog->labelText = l.userAgent();
  dialog->maxLength = 512;
  dialog->inputFormatters = {tk::FilteringTextInputFormatter::singleLine()};
  dialog->keyboardType = tk::TextInputType::text;
  // Holds its own copies of the entries and the edited text, as the dialog calls it long after
  // this line has run.
  dialog->validator = [entries, editing](const QString& text) {
    return userAgentIssue(currentAppLocalizations(), text, entries, editing);
  };
  auto* root = tk::Navigator::maybeOf(*at, true);
  rt::Future<std::any> shown = tessel::showFloatingDialog(dialog, root ? root->context() : *at);
  const std::any answer = co_await shown;
  // An empty answer or one of another type gives a null pointer and leads to none. The text is
  // trimmed here because the validator judges the trimmed form but leaves the input as typed.
  if (const auto* text = std::any_cast<QString>(&answer)) co_return text->trimmed();
  co_return std::nullopt;
}

// Appends the new agent without choosing it.
QCoro::Task<void> handleAdd(tk::BuildContext* at, std::weak_ptr<const bool> life, sc::Container* c) {
  const QStringList entries = userAgentEntries(c->read(appSettingProvider).userAgents, c->read(patchClashConfigProvider).globalUa);
  auto asking = askAgent(at, entries, std::nullopt);
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || life.expired()) co_return;
  // Saves the merged entries, so a chosen agent that wasn't in the saved list becomes part of it.
  // Saved A with C chosen, then adding D, stores A, C, D.
  save(*c, entries + QStringList{*text});
}

QCoro::Task<void> handleEdit(tk::BuildContext* at, std::weak_ptr<const bool> life, sc::Container* c, QString entry) {
  // A function rather than a value, because the entries are needed twice: for the duplicate check
  // when the dialog opens, and read afresh for the change once it has closed.
  const auto entriesNow = [c] {
    return userAgentEntries(c->read(appSettingProvider).userAgents, c->read(patchClashConfigProvider).globalUa);
  };
  auto asking = askAgent(at, entriesNow(), entry);
  const std::optional<QString> text = co_await std::move(asking);
  // An unchanged text ends here, so neither store is written.
  if (!text || life.expired() || *text == entry) co_return;
  apply(*c, userAgentsAfterEdit(entriesNow(), c->read(patchClashConfigProvider).globalUa, entry, *text));
}

QCoro::Task<void> handleDelete(tk::BuildContext* at, std::weak_ptr<const bool> life, sc::Container* c, QString entry) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(*at);
  auto asking = widgets::confirmDestructive(c, l.deleteTip(l.userAgent()), l.delete_());
  const bool yes = co_await std::move(asking);
  if (!yes || life.expired()) co_return;
  // Read after the confirmation, so the deletion applies to the list and choice as they are now.
  // The same value serves the merge and the change, which keeps the two consistent.
  const std::optional<QString> chosen = c->read(patchClashConfigProvider).globalUa;
  apply(*c, userAgentsAfterDelete(userAgentEntries(c->read(appSettingProvider).userAgents, chosen), chosen, entry));
}

// One row: the check mark box, the text (two lines at most) and an optional edit button; the
// chosen row has the selected look too.
ViewPtr agentRow(const QString& text, bool selected, tk::Fn<void()> onTap, tk::ViewPtr trailing) {
  tk::ViewPtr mark;
  if (selected) mark = mk<tessel::SelectionCheck>();
  auto label = mk<tk::Text>(text);
  label->maxLines = 2;
  label->overflow = tk::TextOverflow::ellipsis;
  auto row = mk<tessel::DecorationListItem>(label);
  // The box is there even without a check mark, so the texts of chosen and other rows line up.
  row->leading = mk<tk::SizedBox>(24, 24, mark);
  row->trailing = std::move(trailing);
  row->selected = selected;
  row->onTap = std::move(onTap);
  tk::SemanticsConfiguration sem;
  // Carries the full text, even when the visible label is cut off after two lines.
  sem.label = text;
  sem.isButton = true;
  sem.isSelected = selected;
  return mk<tk::Semantics>(sem, row);
}

}  // namespace

ViewPtr UserAgentsView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  // Each selector picks the one field the page needs out of a larger settings object.
  const QStringList saved = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.userAgents; }));
  const std::optional<QString> chosen =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.globalUa; }));
  const QStringList entries = userAgentEntries(saved, chosen);
  sc::Container* c = &ref.container();
  tk::BuildContext* at = &ctx;
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  // One more than the entries, for the "Default" row. Row numbers are therefore one higher than
  // positions in entries, and the code below converts between them.
  const int count = int(entries.size()) + 1;

  features::ListPageFrame f;
  f.title = l.userAgent();
  f.count = count;
  f.pageInsets = true;
  // Looks at the entries and not the row count: with a single agent there are two rows but nothing
  // to reorder.
  f.sortable = entries.size() >= 2;
  f.onReorder = [c, entries, chosen](int from, int to) {
    // Row 0 is "Default", which never moves and stays first.
    if (from < 1) return;
    // A drop above "Default" is moved to row 1. With A, B, C, dragging C from row 3 to row 0
    // becomes a move from position 2 to 0 in entries; dragging A there changes nothing and stops
    // at the next line.
    const int target = std::max(1, to);
    if (target == from) return;
    save(*c, copyAndReorder(entries, from - 1, target - 1));
  };
  tessel::IconButtonData add;
  add.glyph = features::ListEditorGlyphs::add();
  add.tooltip = l.add();
  add.onPressed = [at, life, c] {
    if (!life.expired()) rt::spawn(handleAdd(at, life, c), QStringLiteral("add user agent"));
  };
  f.actions = {add};
  f.rowBuilder = [entries, chosen, c, at, life, count](tk::BuildContext& rc, int index) -> ViewPtr {
    const AppLocalizations& texts = widgets::AppContextExtension::appLocalizations(rc);
    const tessel::ItemPosition position = tessel::itemPositionOf(index, count);
    if (index == 0) {
      // Selected when no agent is chosen, and tapping it clears the choice.
      auto row = agentRow(texts.defaultText(), !chosen, [c] { chooseAgent(*c, std::nullopt); }, nullptr);
      // Entry rows use their text as key. The control character in front keeps this key different
      // from that of an agent whose text is "default".
      return features::listEditorRow(tk::valueKey(QStringLiteral("\x01" "default")), 0, position, row, false, std::nullopt);
    }
    // Row 0 was handled above, so the first entry belongs to row 1.
    const QString entry = entries[index - 1];
    auto editButton = mk<tessel::DetailButton>(features::ListEditorGlyphs::edit(), texts.edit(), [at, life, c, entry] {
      if (!life.expired()) rt::spawn(handleEdit(at, life, c, entry), QStringLiteral("edit user agent"));
    });
    auto row = agentRow(entry, chosen == entry, [c, entry] { chooseAgent(*c, entry); }, editButton);
    std::vector<tessel::PopupMenuItemPtr> menu{
        tessel::menuAction(texts.edit(), features::ListEditorGlyphs::edit(),
                 [at, life, c, entry] {
                   if (!life.expired()) rt::spawn(handleEdit(at, life, c, entry), QStringLiteral("edit user agent"));
                 }),
        tessel::menuAction(texts.delete_(), features::ListEditorGlyphs::trash(),
                 [at, life, c, entry] {
                   if (!life.expired()) rt::spawn(handleDelete(at, life, c, entry), QStringLiteral("delete user agent"));
                 }, true),
    };
    // The text can serve as the key because the entries are unique. An edited agent gets a new
    // key, while a reordered one keeps its own.
    return features::listEditorRow(tk::valueKey(entry), index, position, row, true, menu);
  };
  return features::listPageFrame(ctx, f);
}

}  // namespace ks::views
