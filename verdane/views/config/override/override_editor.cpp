#include "verdane/views/config/override/override_editor.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/animated_entries.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/theme/context.h"
#include "verdane/features/form/custom_issues.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

namespace override_texts {
QString entries(const AppLocalizations& l, bool perProfile) { return perProfile ? l.settingEntries() : l.overrideEntries(); }
QString addEntry(const AppLocalizations& l, bool perProfile) {
  return perProfile ? l.addSettingEntry() : l.addOverrideEntry();
}
QString profileSettingsDescription(const AppLocalizations& l) { return l.profileSettingsDesc(); }
QString optionsSection(const AppLocalizations& l) { return l.options(); }
const ProfileOverrides& overridesOf(const std::optional<Profile>& stored) {
  static const ProfileOverrides none;
  return stored ? stored->overrides : none;
}
}  // namespace override_texts

namespace override_checks {

QString trimmed(const QString& text) { return text.trimmed(); }

namespace {
// A whole number: an optional sign, then digits (no fraction, exponent or spaces inside).
bool isWholeNumber(const QString& t) {
  const qsizetype start = !t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ? 1 : 0;
  if (t.size() == start) return false;
  for (qsizetype i = start; i < t.size(); ++i)
    if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return false;
  return true;
}
}  // namespace

std::optional<int64_t> numberOf(const QString& text, int64_t min, int64_t max) {
  const QString t = text.trimmed();
  if (!isWholeNumber(t)) return std::nullopt;
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok);
  if (!ok || n < min || n > max) return std::nullopt;
  return int64_t(n);
}

std::optional<QString> numberIssue(const AppLocalizations& l, const QString& label, const QString& text, int64_t min,
                                   int64_t max) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return l.emptyTip(label);
  if (!isWholeNumber(t)) return l.numberTip(label);
  // A whole number past the type's range is out of range too.
  if (!numberOf(t, min, max)) return l.numberRangeTip(label, QString::number(min), QString::number(max));
  return std::nullopt;
}

}  // namespace override_checks

namespace detail {

namespace {

// Runs `f` with the context while the view that made the handler is still mounted.
tk::Fn<void()> whileMounted(tk::BuildContext& ctx, std::function<void(tk::BuildContext&, sc::Container&)> f) {
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  return [life, at, f] {
    if (life.expired() || !at->mounted()) return;
    sc::Container* c = tk::ProviderScope::containerOf(*at);
    if (c) f(*at, *c);
  };
}

ViewPtr removeButton(tk::BuildContext& ctx, OverrideEditorPtr editor, int i) {
  return mk<tessel::EntryButton>(false, textsOf(ctx).remove(),
                                 whileMounted(ctx, [editor, i](tk::BuildContext&, sc::Container& c) { editor->remove(c, i); }));
}

ViewPtr keyedEntry(tk::BuildContext& ctx, const OverrideEditorPtr& editor, int i) {
  return mk<tk::KeyedSubtree>(tk::valueKey(i), editor->entry(i, removeButton(ctx, editor, i)));
}

// Whether some offered key is not set yet.
bool canAddTo(const OverrideEditorPtr& editor, const std::vector<int>& shown) {
  const auto offeredSet = std::count_if(shown.begin(), shown.end(), [&](int i) { return i < editor->count(); });
  return offeredSet < editor->count();
}

tk::Fn<void()> opensAddSheet(tk::BuildContext& ctx, OverrideEditorPtr editor) {
  return whileMounted(ctx, [editor](tk::BuildContext& at, sc::Container& c) { openOverrideAddSheet(at, c, editor); });
}

// The entries by section, each section's footer its keys' help texts and notes.
tk::Views entrySections(tk::BuildContext& ctx, tk::WatchRef& ref, const OverrideEditorPtr& editor,
                        const std::vector<int>& shown) {
  const AppLocalizations& l = textsOf(ctx);
  tk::Views out;
  for (const auto& [name, keys] : editor->sections(shown, l)) {
    tk::Views rows;
    for (int i : keys) rows.push_back(keyedEntry(ctx, editor, i));
    QStringList lines;
    if (auto f = editor->footer(keys, l)) lines << *f;
    lines << editor->notes(ref, keys, l);
    std::optional<QString> footer;
    if (!lines.isEmpty()) footer = lines.join(QLatin1Char('\n'));
    out.push_back(mk<tk::KeyedSubtree>(tk::valueKey(name), tessel::generateAnimatedSection(rows, name, footer)));
  }
  return out;
}

QCoro::Task<void> runQuickEdit(tk::BuildContext& ctx, sc::Container& c, OverrideEditorPtr editor) {
  const QString opening = editor->openingText(c);
  sc::Container* container = &c;
  features::QuickEditSave save = [editor, container, opening](QString text) -> QCoro::Task<void> {
    editor->mergeQuickEdit(*container, text, opening);
    co_return;
  };
  const QString title = editor->title(textsOf(ctx));
  auto editing = features::showQuickEdit(ctx, std::move(save), opening, title, std::nullopt, pages::Language::yaml,
                                         editor->schema());
  co_await std::move(editing);
}

}  // namespace

void openOverrideAddSheet(tk::BuildContext& ctx, sc::Container& c, OverrideEditorPtr editor) {
  const std::vector<int> set = editor->setNow(c);
  std::vector<int> candidates;
  for (int i = 0; i < editor->count(); ++i)
    if (std::find(set.begin(), set.end(), i) == set.end()) candidates.push_back(i);
  if (candidates.empty()) return;
  const AppLocalizations& l = textsOf(ctx);
  features::SelectionSheet<int> sheet;
  sheet.title = editor->addEntryText(l);
  for (const auto& [name, keys] : editor->sections(candidates, l)) {
    features::SelectionSection<int> section;
    section.title = name;
    section.items = keys;
    section.descriptionOf = [editor](tk::BuildContext& at, const int& i) { return editor->description(i, textsOf(at)); };
    sheet.sections.push_back(std::move(section));
  }
  const AppLocalizations* texts = &l;
  sheet.itemLabel = [editor, texts](const int& i) { return editor->label(i, *texts); };
  sheet.consume = true;
  // A pick after the opening view has gone adds nothing.
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  sc::Container* container = &c;
  sheet.onSelected = [life, container, editor](const int& i) {
    if (life.expired()) return;
    editor->add(*container, i);
  };
  ViewPtr content = sheet.view();
  // Nothing waits for the sheet: each pick writes as it happens.
  (void)ui::showNestedSheet(ctx, [content](tk::BuildContext&) { return content; });
}

ViewPtr overridePage(OverrideEditorPtr editor) {
  return mk<tk::Consumer>([editor](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const std::vector<int> shown = editor->watchSet(ref);
    const bool isEmpty = shown.empty();
    const bool canAdd = canAddTo(editor, shown);

    tk::Views column;
    if (editor->hasIssues()) column.push_back(mk<features::CustomIssuesBanner>(editor->watchIssues(ref)));
    // Sections come and go with their first and last entries, animated like the entries.
    auto sections = mk<tessel::AnimatedEntries>(entrySections(ctx, ref, editor, shown));
    sections->key = tk::valueKey(QStringLiteral("sections"));
    column.push_back(sections);
    column.push_back(mk<tk::SizedBox>(-1, 16));
    auto footer = mk<tessel::ListFooter>(editor->descriptionText(l));
    footer->last = true;
    column.push_back(footer);
    auto body = mk<tk::Column>(column);
    body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    body->mainAxisSize = tk::MainAxisSize::min;
    auto list = tk::ListView::children(
        {mk<tk::Padding>(widgets::pageInsets(ctx, ctxx::sectionsTopPadding(ctx), ctxx::bottomInset(ctx) + 16), body)});

    auto switcher = mk<tessel::NullStatusSwitcher>(list);
    switcher->empty = isEmpty;
    auto empty = std::make_shared<tessel::NullStatus>(editor->illustration());
    empty->label = l.nullTip(editor->entriesText(l));
    empty->description = editor->descriptionText(l);
    auto addButton = mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, editor->addEntryText(l), opensAddSheet(ctx, editor));
    addButton->glyph = features::ListEditorGlyphs::add();
    empty->action = addButton;
    switcher->emptyStatus = empty;

    auto scaffold = mk<ui::Scaffold>(switcher);
    scaffold->title = editor->title(l);
    if (!isEmpty) {
      tessel::IconButtonData add;
      add.glyph = features::ListEditorGlyphs::add();
      add.tooltip = editor->addEntryText(l);
      if (canAdd) add.onPressed = opensAddSheet(ctx, editor);
      scaffold->actions.push_back(add);
    }
    if (editor->hasQuickEdit())
      scaffold->actions.push_back(features::customQuickEditAction(ctx, whileMounted(ctx, [editor](tk::BuildContext& at, sc::Container& c) {
        rt::spawn(runQuickEdit(at, c, editor), QStringLiteral("override quick edit"));
      })));
    return scaffold;
  });
}

ViewPtr overrideSection(LabelFn title, OverrideEditorPtr editor, tk::Views leading) {
  return mk<tk::Consumer>([title, editor, leading](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    const std::vector<int> shown = editor->watchSet(ref);
    tk::Views rows;
    // The entries animate by key: a leading row without one is keyed by its place.
    for (size_t i = 0; i < leading.size(); ++i)
      rows.push_back(leading[i]->key ? leading[i]
                                     : mk<tk::KeyedSubtree>(tk::valueKey(QStringLiteral("leading %1").arg(i)), leading[i]));
    for (int i : shown) rows.push_back(keyedEntry(ctx, editor, i));
    if (canAddTo(editor, shown)) {
      auto add = mk<features::FormRow>(editor->addEntryText(l));
      tk::TextStyle style;
      style.color = ctxx::colorScheme(ctx).primary;
      add->titleStyle = style;
      const tk::Fn<void()> open = opensAddSheet(ctx, editor);
      add->leading = mk<tessel::EntryButton>(true, l.add(), open);
      add->onPressed = open;
      rows.push_back(tk::keyed(tk::valueKey(QStringLiteral("add")), add));
    }
    QStringList lines;
    if (const QString d = editor->descriptionText(l); !d.isEmpty()) lines << d;
    if (auto f = editor->footer(shown, l)) lines << *f;
    lines << editor->notes(ref, shown, l);
    std::optional<QString> footer;
    if (!lines.isEmpty()) footer = lines.join(QLatin1Char('\n'));
    return tessel::generateAnimatedSection(rows, title ? std::optional<QString>(title(l)) : std::nullopt, footer);
  });
}

}  // namespace detail

}  // namespace ks::views
