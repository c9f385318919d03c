/*
 * Builds the page that lists the stored filters and the form that adds or edits one. Tapping a row
 * or the add button starts addOrUpdate, which gathers the labels in use, opens the form in a sheet
 * and waits for the Filter it pops with. The form pops only once filterIssue finds nothing and the
 * check returns no message. Add, edit, reorder and delete each start from a fresh read of the
 * settings and write back through saveFilters. Code that resumes after a wait tests a lifetime
 * flag before it goes on.
 */
#include "verdane/views/config/resources/filters_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/sheet.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/core/core_provider.h"
#include "verdane/features/form/filter_expressions.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

std::optional<FilterIssue> filterIssue(const AppLocalizations& l, const QString& label, const QString& regex,
                                       const QSet<QString>& taken, const std::optional<QString>& patternError) {
  // Compared trimmed because handleSubmit stores it trimmed: with "HK" taken, " HK " is refused
  // while "hk" passes.
  const QString name = label.trimmed();
  if (name.isEmpty()) return FilterIssue{FilterField::label, l.emptyTip(l.label())};
  if (taken.contains(name)) return FilterIssue{FilterField::label, l.existsTip(l.label())};
  if (regex.trimmed().isEmpty()) return FilterIssue{FilterField::regex, l.emptyTip(l.regex())};
  if (patternError) return FilterIssue{FilterField::regex, *patternError};
  return std::nullopt;
}

QList<Filter> withFilterSaved(QList<Filter> current, const std::optional<QString>& editedLabel, const Filter& result) {
  if (!editedLabel) {
    current.append(result);
    return current;
  }
  // The search goes by the old label, so a rename works: editing A into B in [A, C] gives [B, C].
  // If the old label was deleted while the form was open, nothing matches and the list comes back
  // unchanged.
  for (Filter& f : current)
    if (f.label == *editedLabel) f = result;
  return current;
}

namespace {

// These caps act only through the form's input formatters; filterIssue does not test lengths.
constexpr int kLabelMax = 64;
constexpr int kRegexMax = 1024;

QList<Filter> storedFilters(sc::Container& c) { return c.read(appSettingProvider).filters; }

// Only `filters` is replaced on the settings handed to the callback, so the other settings keep
// the values they have at that moment.
void saveFilters(sc::Container& c, QList<Filter> filters) {
  c.notifier(appSettingProvider)->update([&](AppSettingProps a) {
    a.filters = filters;
    return a;
  });
}

// The core is looked up at each call, not when the check is made, so a core that becomes available
// later is used. A lookup that throws leaves `core` null, and checkFilters still gets the call.
// The container is held as a plain pointer and must outlive the check.
FilterCheck coreCheck(sc::Container* c) {
  return [c](QString pattern) -> QCoro::Task<std::optional<QString>> {
    core::CoreController* core = nullptr;
    try {
      core = c->read(core::coreHandlerProvider);
    } catch (...) {
    }
    auto checking = features::checkFilters(core, {pattern});
    const std::optional<QMap<int64_t, QString>> result = co_await std::move(checking);
    // The core not answering counts as valid: it checks again when a profile uses the filter.
    if (!result || !result->contains(0)) co_return std::nullopt;
    // One pattern was sent, so its message can only sit under index 0.
    co_return result->value(0);
  };
}

// Adds when `filter` is none, else edits that filter. `ctx` is used only to open the sheet, before
// the wait; afterwards only the container is needed, and `life` tells whether the page still
// exists.
QCoro::Task<void> addOrUpdate(tk::BuildContext& ctx, std::weak_ptr<const bool> life, sc::Container* c, FilterCheck check,
                              std::optional<Filter> filter) {
  QSet<QString> taken;
  // The edited filter's own label is left out, or saving it without a rename would count as a
  // duplicate: with A and B stored, editing A leaves only B taken.
  for (const Filter& f : storedFilters(*c))
    if (!filter || f.label != filter->label) taken.insert(f.label);
  auto shown = tessel::showFormSheet(
      [filter, check, taken](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<FilterForm>(filter, check, taken); }, ctx);
  const std::any result = co_await std::move(shown);
  // The pointer form of any_cast gives null instead of throwing when the sheet closed without a
  // Filter, so a cancelled form ends here with nothing written.
  const Filter* made = std::any_cast<Filter>(&result);
  if (!made || life.expired()) co_return;
  // The list current now: another page may have changed it while the form was open.
  saveFilters(*c, withFilterSaved(storedFilters(*c), filter ? std::optional(filter->label) : std::nullopt, *made));
}

// One saved filter: its label over its pattern, a check box for the selection.
tk::ViewPtr filterRow(const Filter& filter, bool selecting, bool selected, tk::Fn<void()> toggle, tk::Fn<void()> edit) {
  auto title = tk::mk<tk::Text>(filter.label);
  title->maxLines = 1;
  title->overflow = tk::TextOverflow::ellipsis;
  // A cut label is read in full in its tooltip.
  auto row = tk::mk<tessel::DecorationListItem>(tk::mk<tessel::Tooltip>(filter.label, title));
  row->subtitle = tk::mk<features::FilterRegexText>(filter.regex);
  // The box's own new value is ignored: what it shows comes from `selected`, which the caller
  // passes in.
  auto box = tk::mk<tessel::Checkbox>(selected, [toggle](bool) {
    if (toggle) toggle();
  });
  box->enabled = true;
  row->trailing = box;
  row->selected = selected;
  // The same tap has two meanings: in selection mode it toggles the row, otherwise it opens the
  // form.
  row->onTap = [selecting, toggle, edit] {
    if (selecting) {
      if (toggle) toggle();
    } else if (edit) {
      edit();
    }
  };
  return row;
}

// Holds the form's texts and its submit state. `showIssues_` keeps a fresh form free of errors
// until the first submit, `checking_` marks a submit that is waiting for the check, and
// `patternError_` keeps the check's message for the submitted pattern.
class FilterFormState : public tk::State<FilterForm> {
 public:
  void initState() override {
    if (view().filter) {
      label_.setText(view().filter->label);
      regex_.setText(view().filter->regex);
    }
  }
  // A waiting submit has its own share of this flag, so it can still read the false after this
  // state is gone.
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    const std::optional<FilterIssue> issue = showIssues_ ? currentIssue(l) : std::nullopt;
    tk::BuildContext* c = &ctx;
    auto label = tk::mk<features::FormRowTextField>(&label_);
    label->hintText = l.required();
    label->autofocus = !view().filter;
    label->textInputAction = tk::TextInputAction::next;
    label->inputFormatters = TextInputLimits::limit(kLabelMax);
    // The controller already holds the new text; a rebuild matters only once issues are shown and
    // may have changed.
    label->onChanged = [this](const QString&) {
      if (showIssues_) setState([] {});
    };
    auto regex = tk::mk<features::FormRowTextField>(&regex_);
    regex->hintText = QStringLiteral("(?i)hk|hong\\s*kong");
    regex->inputFormatters = TextInputLimits::limit(kRegexMax);
    regex->autocorrect = false;
    regex->enableSuggestions = false;
    // The message belongs to the pattern that was checked, so an edit drops it. If it stayed,
    // currentIssue would keep refusing every later submit.
    regex->onChanged = [this](const QString&) {
      if (showIssues_ || patternError_) setState([&] { patternError_.reset(); });
    };
    regex->onSubmitted = [this, c](const QString&) { rt::spawn(handleSubmit(*c), QStringLiteral("filter submit")); };
    // filterIssue reports one problem at a time, so at most one of the two rows is marked invalid.
    auto row = [&](QString title, tk::ViewPtr field, FilterField f) {
      auto r = tk::mk<features::FormRow>(std::move(title), std::move(field));
      r->invalid = issue && issue->field == f;
      if (r->invalid) r->invalidMessage = issue->message;
      return r;
    };
    auto page = tk::mk<features::FormPage>(
        view().filter ? l.edit() : l.add(),
        tk::Views{widgets::generateSection({row(l.label(), label, FilterField::label), row(l.regex(), regex, FilterField::regex)})});
    page->onSave = [this, c] { rt::spawn(handleSubmit(*c), QStringLiteral("filter submit")); };
    page->isSaving = checking_;
    if (issue) page->errorText = issue->message;
    return page;
  }

 private:
  std::optional<FilterIssue> currentIssue(const AppLocalizations& l) const {
    return filterIssue(l, label_.text(), regex_.text(), view().taken, patternError_);
  }

  QCoro::Task<void> handleSubmit(tk::BuildContext& ctx) {
    // Enter in the pattern field and the save button both lead here; the second one is dropped
    // while a check is running.
    if (checking_) co_return;
    const AppLocalizations& l = textsOf(ctx);
    // A held pattern error stops the submit until the pattern is typed again.
    if (currentIssue(l)) {
      setState([this] { showIssues_ = true; });
      co_return;
    }
    // Taken before the wait, so the filter handed back is the one that was checked, even if the
    // fields change meanwhile.
    const Filter made{label_.text().trimmed(), regex_.text().trimmed()};
    std::shared_ptr<bool> alive = alive_;
    setState([this] { checking_ = true; });
    std::optional<QString> error;
    try {
      if (view().check) {
        auto checking = view().check(made.regex);
        error = co_await std::move(checking);
      }
    } catch (...) {
      // Without this reset `checking_` would stay true and each later submit would return at once.
      // The exception still travels on to whoever runs the task.
      if (*alive) setState([this] {
          checking_ = false;
          showIssues_ = true;
        });
      throw;
    }
    // The local flag must be tested first: mounted() is a call on this object, which may no longer
    // exist after the wait.
    if (!*alive || !mounted()) co_return;
    setState([&] {
      checking_ = false;
      showIssues_ = true;
      patternError_ = error;
    });
    // The any must hold exactly a Filter, since addOrUpdate casts to that type and treats anything
    // else as a cancel.
    if (!error)
      if (auto* nav = tk::Navigator::maybeOf(ctx)) nav->pop(std::any(made));
  }

  tk::TextEditingController label_, regex_;
  bool showIssues_ = false, checking_ = false;
  std::optional<QString> patternError_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> FilterForm::createState() const { return std::make_unique<FilterFormState>(); }

tk::ViewPtr FiltersView::build(tk::BuildContext&) const {
  // Copied out so that the closure below does not depend on this view object.
  const FilterCheck given = check;
  return tk::mk<tk::Consumer>([given](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    sc::Container* c = &ref.container();
    tk::BuildContext* at = &ctx;
    // The add and edit callbacks can run late; this weak token lets them see that the page's
    // element is gone without keeping it alive.
    const std::weak_ptr<const bool> life = ctx.element().lifeToken();
    const FilterCheck check = given ? given : coreCheck(c);
    auto page = std::make_shared<features::ListEditorPage<Filter, QString>>(l.filters());
    // Selecting only `filters` ties the list to that part of the settings rather than to the whole
    // of them.
    page->itemsOf = [](tk::WatchRef& r) -> std::optional<std::vector<Filter>> {
      const QList<Filter> filters = r.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.filters; }));
      return std::vector<Filter>(filters.begin(), filters.end());
    };
    page->itemBuilder = [c, life, check](tk::BuildContext& rowCtx, sc::Container&, const Filter& filter, int, bool selecting,
                                        bool selected, tk::Fn<void()> toggle) -> tk::ViewPtr {
      tk::BuildContext* rc = &rowCtx;
      tk::Fn<void()> edit([rc, c, life, check, filter] {
        if (!life.expired()) rt::spawn(addOrUpdate(*rc, life, c, check, filter), QStringLiteral("edit a filter"));
      });
      return filterRow(filter, selecting, selected, toggle, edit);
    };
    // Indexes outside the current list are ignored, as it may have shrunk since the drag began.
    // `to` is the final index: moving 0 to 2 turns A, B, C into B, C, A.
    page->onReorder = [c](int from, int to) {
      QList<Filter> list = storedFilters(*c);
      if (from < 0 || from >= list.size() || to < 0 || to >= list.size()) return;
      list.move(from, to);
      saveFilters(*c, list);
    };
    page->onAdd = [at, c, life, check] {
      if (!life.expired()) rt::spawn(addOrUpdate(*at, life, c, check, std::nullopt), QStringLiteral("add a filter"));
    };
    page->emptyText = l.nullTip(l.filters());
    // The label can serve as the identity because the form refuses one that another filter has.
    // Filters sharing a label would be deleted together.
    page->idOf = [](const Filter& f) { return f.label; };
    page->onDelete = [c](const std::set<QString>& labels) {
      QList<Filter> kept;
      for (const Filter& f : storedFilters(*c))
        if (!labels.count(f.label)) kept.append(f);
      saveFilters(*c, kept);
    };
    page->searchTextsOf = [](const Filter& f) { return QStringList{f.label, f.regex}; };
    return page;
  });
}

}  // namespace ks::views
