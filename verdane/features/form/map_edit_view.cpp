/*
 * Edits a text-to-text map in two layers. The page's build adapts the map to the general EditView:
 * it turns pairs into EditEntry records, supplies callbacks for titles, single-entry editing and
 * quick editing, and folds the edited list back into an ordered map as the result. Editing one
 * entry opens a form sheet whose state checks the texts with mapEntryIssue and pops a trimmed
 * MapEntry. The awaiting coroutines unwrap it from std::any, and a sheet closed without one comes
 * back as nullopt.
 */
#include "verdane/features/form/map_edit_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/sheet.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/features/form/edit_view.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::features {

std::optional<MapEntryIssue> mapEntryIssue(const AppLocalizations& l, const QString& key, const QString& value,
                                           const QSet<QString>& takenKeys, const std::optional<QString>& ownKey,
                                           bool ignoreKeyCase) {
  const QString k = key.trimmed();
  // The key is judged before the value, so with both fields empty only the key's problem is
  // returned.
  if (k.isEmpty()) return MapEntryIssue{MapEntryField::key, l.emptyTip(l.key())};
  const QString probe = ignoreKeyCase ? k.toLower() : k;
  for (const QString& taken : takenKeys) {
    // The own key is skipped by exact comparison, before any folding. With takenKeys {"Host",
    // "dns"}, ownKey "Host" and ignoreKeyCase on, typing "HOST" passes because "Host" is never
    // compared, while "DNS" folds to "dns" and is refused.
    if (ownKey && taken == *ownKey) continue;
    if ((ignoreKeyCase ? taken.toLower() : taken) == probe) return MapEntryIssue{MapEntryField::key, l.existsTip(l.key())};
  }
  if (value.trimmed().isEmpty()) return MapEntryIssue{MapEntryField::value, l.emptyTip(l.value())};
  return std::nullopt;
}

namespace {

class MapEntryFormState : public tk::State<MapEntryForm> {
 public:
  void initState() override {
    key_.setText(view().entry ? view().entry->first : QString());
    value_.setText(view().entry ? view().entry->second : QString());
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    // The issue is worked out from the current texts on each build instead of being stored, so a
    // corrected field loses its mark on the next rebuild and the next problem, if there is one,
    // takes its place.
    const std::optional<MapEntryIssue> shown = showIssues_ ? issueOf(l) : std::nullopt;
    auto changed = [this](const QString&) {
      // Until a save is refused, nothing built here depends on the typed text, so typing needs no
      // rebuild.
      if (showIssues_) setState();
    };
    auto key = tk::mk<FormRowTextField>(&key_);
    key->hintText = l.required();
    key->textInputAction = tk::TextInputAction::next;
    key->inputFormatters = TextInputLimits::limit(view().keyMaxLength);
    key->autofocus = true;
    key->autocorrect = false;
    key->enableSuggestions = true;
    key->onChanged = changed;
    // Submitting the key moves on to the value, whose own submit saves, so the form can be
    // completed from the keyboard.
    key->onSubmitted = [this](const QString&) { valueFocus_.requestFocus(); };
    auto value = tk::mk<FormRowTextField>(&value_);
    value->focusNode = &valueFocus_;
    value->hintText = l.required();
    value->textInputAction = tk::TextInputAction::done;
    value->inputFormatters = TextInputLimits::limit(view().valueMaxLength);
    value->autocorrect = false;
    value->enableSuggestions = true;
    value->onChanged = changed;
    value->onSubmitted = [this](const QString&) { submit(); };
    tk::Views rows{row(l.key(), key, shown, MapEntryField::key), row(l.value(), value, shown, MapEntryField::value)};
    auto page = tk::mk<FormPage>(view().entry ? l.edit() : l.add(), tk::Views{widgets::generateSection(rows)});
    page->onSave = [this] { submit(); };
    page->saveTooltip = l.confirm();
    if (shown) page->errorText = shown->message;
    return page;
  }

 private:
  // At most one row is marked at a time, because mapEntryIssue stops at the first problem.
  static tk::ViewPtr row(const QString& title, tk::ViewPtr field, const std::optional<MapEntryIssue>& issue, MapEntryField f) {
    auto r = tk::mk<FormRow>(title, std::move(field));
    r->invalid = issue && issue->field == f;
    if (r->invalid) r->invalidMessage = issue->message;
    return r;
  }

  std::optional<MapEntryIssue> issueOf(const AppLocalizations& l) const {
    std::optional<QString> own;
    // This is the key the form was opened with, not the typed one, so leaving it unchanged is
    // accepted. When adding, it stays unset and each taken key counts as a duplicate.
    if (view().entry) own = view().entry->first;
    return mapEntryIssue(l, key_.text(), value_.text(), view().takenKeys, own, view().ignoreKeyCase);
  }

  void submit() {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(context());
    if (issueOf(l)) {
      setState([this] { showIssues_ = true; });
      return;
    }
    // The check judged the trimmed texts, so the trimmed texts are what is popped. The std::any
    // must hold exactly a MapEntry, because showMapEntryForm casts to that type.
    if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(MapEntry{key_.text().trimmed(), value_.text().trimmed()}));
  }

  tk::TextEditingController key_, value_;
  tk::FocusNode valueFocus_{QStringLiteral("map entry value")};
  bool showIssues_ = false;  // from the first refused save on, problems show
};

// A coroutine of its own, so that nothing it uses lives in the caller's callback.
QCoro::Task<std::optional<EditEntry>> editMapEntry(tk::BuildContext& ctx, QList<EditEntry> entries, std::optional<EditEntry> editing,
                                                   int keyMaxLength, int valueMaxLength) {
  std::optional<MapEntry> entry;
  if (editing) entry = MapEntry{editing->key, editing->value};
  // These keys include the edited entry's own; the form lets that one through because it also
  // receives the entry.
  const QStringList keys = editEntries::keysOf(entries);
  // ignoreKeyCase keeps its default of false here, so on a map page "A" and "a" are two different
  // keys.
  auto asking = showMapEntryForm(ctx, entry, QSet<QString>(keys.begin(), keys.end()), keyMaxLength, valueMaxLength);
  const std::optional<MapEntry> got = co_await std::move(asking);
  if (!got) co_return std::nullopt;
  co_return EditEntry{QString(), got->first, got->second};
}

}  // namespace

std::unique_ptr<tk::StateBase> MapEntryForm::createState() const { return std::make_unique<MapEntryFormState>(); }

QCoro::Task<std::optional<MapEntry>> showMapEntryForm(tk::BuildContext& ctx, std::optional<MapEntry> entry,
                                                      QSet<QString> takenKeys, int keyMaxLength, int valueMaxLength,
                                                      bool ignoreKeyCase) {
  auto shown = tessel::showFormSheet(
      [entry, takenKeys, keyMaxLength, valueMaxLength, ignoreKeyCase](tk::BuildContext&) -> tk::ViewPtr {
        auto form = tk::mk<MapEntryForm>(entry, takenKeys, keyMaxLength, valueMaxLength);
        form->ignoreKeyCase = ignoreKeyCase;
        return form;
      },
      ctx);
  const std::any result = co_await rt::toTask(std::move(shown));
  // The pointer form of any_cast gives null for an empty or differently typed result instead of
  // throwing, so a dismissal ends as nullopt.
  if (const MapEntry* e = std::any_cast<MapEntry>(&result)) co_return *e;
  co_return std::nullopt;
}

tk::ViewPtr MapEditView::build(tk::BuildContext&) const {
  EditViewKind kind;
  kind.title = title;
  kind.hint = hint;
  kind.replacedIsChange = true;
  // These callbacks capture copies of single fields and not `this`, so they do not need this view
  // object to stay alive. Without a titleOf the key itself is the title, and without a subtitleOf
  // there is no subtitle.
  kind.titleOf = [f = titleOf](const EditEntry& e) { return f ? f(MapEntry{e.key, e.value}) : e.key; };
  kind.subtitleOf = [f = subtitleOf](const EditEntry& e) { return f ? f(MapEntry{e.key, e.value}) : std::nullopt; };
  kind.editEntry = [k = keyMaxLength, v = valueMaxLength](tk::BuildContext& ctx, QList<EditEntry> entries, std::optional<EditEntry> editing) {
    return editMapEntry(ctx, std::move(entries), std::move(editing), k, v);
  };
  // Quick editing works on a vector of pairs, so the entries are converted on the way in, and the
  // new pairs are converted back before `apply` gets them.
  kind.quickEdit = [k = keyMaxLength, v = valueMaxLength, t = title](tk::BuildContext& ctx, QList<EditEntry> entries,
                                                                      std::function<void(QList<EditEntry>)> apply) {
    const QList<MapEntry> pairs = editEntries::pairsOf(entries);
    auto editing = showMapQuickEdit(
        ctx, std::vector<MapEntry>(pairs.begin(), pairs.end()), k,
        [apply](std::vector<MapEntry> next) { apply(editEntries::ofPairs(QList<MapEntry>(next.begin(), next.end()))); }, t, v);
    // This lambda is no coroutine and cannot await the editor, so it hands the task to rt::spawn;
    // changes arrive through `apply`, not through a result.
    rt::spawn(std::move(editing), QStringLiteral("quick edit of a map"));
  };
  kind.resultOf = [](const QList<EditEntry>& entries) {
    OrderedMap<QString, QString> out;
    for (const EditEntry& e : entries) out.insert(e.key, e.value);
    return std::any(out);
  };
  QList<MapEntry> pairs;
  for (const auto& [k, v] : entries) pairs.append({k, v});
  return tk::mk<EditView>(std::move(kind), editEntries::ofPairs(pairs));
}

}  // namespace ks::features
