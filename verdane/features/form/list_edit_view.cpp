/*
 * Edits a list of plain texts by wrapping each one as an entry of the shared EditView and
 * unwrapping them again for the result. ListEditView only fills an EditViewKind with callbacks
 * that hold copies of its settings, because they run after build has returned. Adding or editing
 * goes through editListEntry to showListEntryDialog, whose validator and parse step both call
 * parseListInput with the same maxLength, so the item that was judged is the item handed back.
 */
#include "verdane/features/form/list_edit_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/common/input_entries/input_entries.h"
#include "verdane/features/form/edit_view.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/entry_dialog.h"

namespace ks::features {

std::optional<QString> listEntryIssue(const AppLocalizations& l, const QString& text, const QStringList& entries,
                                      const std::optional<QString>& value, int maxLength, const ItemValidator& itemValidator) {
  const QString label = l.value();
  const ParsedInput<QString> parsed = parseListInput(text, maxLength);
  // Issues are looked at before the counts, so a text with an overlong item gets the length
  // message even when it also holds several items.
  if (!parsed.issues.empty()) return l.maxLengthTip(label, maxLength);
  if (parsed.values.empty()) return l.emptyTip(label);
  if (parsed.values.size() > 1) return l.singleValueTip(label);
  const QString& item = parsed.values.front();
  // An absent value differs from every item, so a new text is always checked for duplicates.
  // Editing a in a list of a and b lets a through to itemValidator but refuses b.
  if (item != value && entries.contains(item)) return l.existsTip(label);
  if (itemValidator) return itemValidator(item);
  return std::nullopt;
}

// Judges nothing: of several items it returns the first, and for none an empty string, since
// front() needs a non-empty list.
QString listEntryOf(const QString& text, int maxLength) {
  const ParsedInput<QString> parsed = parseListInput(text, maxLength);
  return parsed.values.empty() ? QString() : parsed.values.front();
}

// The coroutine outlives the call, so its data comes in by value; ctx is a reference and is used
// only before the co_await.
QCoro::Task<std::optional<QString>> showListEntryDialog(tk::BuildContext& ctx, QStringList entries, std::optional<QString> value,
                                                       int maxLength, ItemValidator itemValidator) {
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
  // Without a container or its dialogs nothing can be asked, and the caller gets the same none as
  // for a dismissal.
  if (!dialogs) co_return std::nullopt;
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  auto dialog = tk::mk<widgets::EntryDialog>(value ? l.edit() : l.add(), l.value(), value.value_or(QString()));
  dialog->maxLength = maxLength;
  const AppLocalizations* lp = &l;
  // Copies the list and the limit but reaches the texts through a pointer, so the localizations
  // have to outlive the dialog.
  dialog->validator = [lp, entries, value, maxLength, itemValidator](const QString& text) {
    return listEntryIssue(*lp, text, entries, value, maxLength, itemValidator);
  };
  dialog->parse = [maxLength](const QString& text) { return std::any(listEntryOf(text, maxLength)); };
  auto shown = dialogs->showCommonDialog(dialog, &ctx, true);
  const std::any result = co_await rt::toTask(std::move(shown));
  // The pointer form of any_cast gives null for an empty or differently typed result instead of
  // throwing, so parse must wrap exactly a QString.
  if (const QString* item = std::any_cast<QString>(&result)) co_return *item;
  co_return std::nullopt;
}

namespace {

// A coroutine of its own, so that nothing it uses lives in the caller's callback.
QCoro::Task<std::optional<EditEntry>> editListEntry(tk::BuildContext& ctx, QStringList values, std::optional<EditEntry> editing,
                                                    int maxLength, ItemValidator validator) {
  std::optional<QString> value;
  if (editing) value = editing->value;
  auto asking = showListEntryDialog(ctx, std::move(values), value, maxLength, std::move(validator));
  const std::optional<QString> got = co_await std::move(asking);
  if (!got) co_return std::nullopt;
  // Builds a fresh entry with only the value filled; the first two fields of the edited entry are
  // not carried over.
  co_return EditEntry{QString(), QString(), *got};
}

}  // namespace

tk::ViewPtr ListEditView::build(tk::BuildContext&) const {
  EditViewKind kind;
  kind.title = title;
  kind.hint = hint;
  kind.titleOf = [f = titleOf](const EditEntry& e) { return f ? f(e.value) : e.value; };
  // An entry the validator refuses shows the refusal in place of its subtitle.
  kind.subtitleOf = [validator = itemValidator, f = subtitleOf](const EditEntry& e) -> std::optional<QString> {
    if (validator)
      if (auto message = validator(e.value)) return message;
    return f ? f(e.value) : std::nullopt;
  };
  // Asks only the item validator, the same one subtitleOf asks, so a marked entry also shows its
  // refusal. Length and duplicates are checked in the dialog, not here.
  kind.invalid = [validator = itemValidator](const EditEntry& e) { return validator && validator(e.value).has_value(); };
  kind.editEntry = [max = maxLength, validator = itemValidator](tk::BuildContext& ctx, QList<EditEntry> entries,
                                                                std::optional<EditEntry> editing) {
    return editListEntry(ctx, editEntries::valuesOf(entries), std::move(editing), max, validator);
  };
  kind.quickEdit = [max = maxLength, validator = itemValidator, t = title](tk::BuildContext& ctx, QList<EditEntry> entries,
                                                                            std::function<void(QList<EditEntry>)> apply) {
    const QStringList values = editEntries::valuesOf(entries);
    // The callback keeps its own copy of apply, because the quick edit goes on after this function
    // has returned.
    auto editing = showListQuickEdit(
        ctx, max, std::vector<QString>(values.begin(), values.end()),
        [apply](std::vector<QString> texts) { apply(editEntries::ofTexts(QStringList(texts.begin(), texts.end()))); }, t, validator);
    rt::spawn(std::move(editing), QStringLiteral("quick edit of a list"));
  };
  kind.resultOf = [](const QList<EditEntry>& entries) { return std::any(editEntries::valuesOf(entries)); };
  return tk::mk<EditView>(std::move(kind), editEntries::ofTexts(items));
}

}  // namespace ks::features
