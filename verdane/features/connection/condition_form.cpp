/*
 * Builds the dialog in which a condition's field, operator and value are chosen, and previews the
 * outcome while the user types. The model keeps the chosen field and its draft, while the dialog's
 * state keeps the operator and the text. Each change triggers a rebuild, which asks the model
 * again for the count and the suggestions. The confirm button and the Enter key both lead to the
 * state's submit, which passes the cleaned value to the model and then pops the dialog.
 * showConditionForm adds a wrapper when a scope stands above, so that the scope's owner can close
 * the form and what it borrows stays alive.
 */
#include "verdane/features/connection/condition_form.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/wrap.h"
#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"


namespace ks::features {

// Trimming has to come first: done after the quotes are dropped, it would also eat spaces that
// were quoted on purpose. Typing `""` leaves nothing and so counts as no value.
QString conditionDraftValue(const QString& typed) { return typed.trimmed().remove(QLatin1Char('"')); }

QString conditionCountText(qint64 n) { return NumExt::grouped(n); }

namespace {

namespace cx = tessel::BuildContextExtension;

QString operatorLabel(const AppLocalizations& l, ConditionOperator o) {
  switch (o) {
    case ConditionOperator::contains: return l.conditionContains();
    case ConditionOperator::notContains: return l.conditionNotContains();
    case ConditionOperator::equals: return l.conditionEquals();
    case ConditionOperator::notEquals: return l.conditionNotEquals();
  }
  // Reached only for a value outside the four enumerators. With no default case, a compiler that
  // checks enum switches can point out a new operator that has no label.
  return {};
}

// A section's title above its content.
tk::ViewPtr section(tk::BuildContext& ctx, const QString& title, tk::ViewPtr content) {
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote, true);
  style.color = cx::colorScheme(ctx).onSurfaceVariant;
  tk::SemanticsConfiguration header;
  header.isHeader = true;
  auto col = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Semantics>(header, oneLine(title, style)), std::move(content)});
  col->spacing = 8;
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return col;
}

// One choice of a grid: highlighted and inert while chosen, announced as selected.
tk::ViewPtr choiceCell(tk::BuildContext& ctx, const QString& label, bool chosen, std::function<void()> onChoose) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, chosen);
  style.color = chosen ? scheme.onPrimary : scheme.onSurface;
  auto surface = tk::mk<tessel::PressSurface>(tk::mk<tk::Center>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 0), oneLine(label, style))));
  surface->color = chosen ? scheme.primary : tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  surface->customBorder = tessel::AppShape::all(12);
  surface->childFills = true;
  // The chosen cell gets no callback, so tapping it again does not run the choice a second time.
  if (!chosen) surface->onPressed = tk::Fn<void()>(std::move(onChoose));
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isSelected = chosen;
  sem.isEnabled = true;
  sem.label = label;
  sem.isMergingSemanticsOfDescendants = true;
  if (!chosen) {
    // onChoose was moved into the surface above and can't be relied on any more, so the semantic
    // action takes a copy of the surface's callback.
    auto press = surface->onPressed;
    sem.actions[tk::SemanticsAction::tap] = [press] { if (press) press(); };
  }
  // The surface's own semantics are left out because the node around it already carries the label
  // and state. That is why the tap action has to be set on that node as well.
  return tk::mk<tk::Semantics>(sem, tk::mk<tk::SizedBox>(-1, 40, tk::ExcludeSemantics(surface)));
}

// Cells of equal width, `perRow` to a row; the last row keeps the same widths.
tk::ViewPtr grid(tk::Views cells, int perRow) {
  tk::Views rows;
  // perRow must be above zero, or the loop would never advance. No cells give an empty column.
  for (size_t at = 0; at < cells.size(); at += size_t(perRow)) {
    tk::Views row;
    // Runs to the full row length even past the last cell. Five cells at three per row give
    // indexes 0 to 2, then 3, 4 and an empty filler for 5, which keeps the last row's cells as
    // narrow as those above.
    for (size_t k = at; k < at + size_t(perRow); ++k)
      row.push_back(tk::Expanded(k < cells.size() ? cells[k] : tk::SizedBox::shrink()));
    auto r = tk::mk<tk::Row>(std::move(row));
    r->spacing = 8;
    rows.push_back(r);
  }
  auto col = tk::mk<tk::Column>(std::move(rows));
  col->spacing = 8;
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return col;
}

// A suggested value with its count; a tap fills the value in.
tk::ViewPtr suggestionChip(tk::BuildContext& ctx, const QString& value, int count, std::function<void()> onTap) {
  const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  style.color = scheme.onSurface;
  tk::TextStyle countStyle = style;
  countStyle.color = scheme.onSurfaceVariant;
  countStyle.tabularFigures = true;
  const QString countText = conditionCountText(count);
  // Only the value is flexible, so a long one gives up width while its count stays whole.
  auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(oneLine(value, style), 1, tk::FlexFit::loose), tk::mk<tk::Text>(countText, countStyle)});
  row->mainAxisSize = tk::MainAxisSize::min;
  row->spacing = 6;
  auto fitted = tk::mk<tk::Align>(tk::Alignment::center(), row);
  // Sizes the chip to its content; without a factor the Align would take the full width on offer,
  // and the Wrap could not set several chips side by side.
  fitted->widthFactor = 1.0;
  auto surface = tk::mk<tessel::PressSurface>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 0), fitted));
  surface->color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  surface->customBorder = tessel::AppShape::all(16);
  // Copied here, not moved, because the semantic action below takes the same callback by move.
  surface->onPressed = tk::Fn<void()>(onTap);
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isEnabled = true;
  sem.label = value;
  sem.value = countText;
  sem.isMergingSemanticsOfDescendants = true;
  sem.actions[tk::SemanticsAction::tap] = std::move(onTap);
  return tk::mk<tk::Semantics>(sem, tk::mk<tk::SizedBox>(-1, 32, tk::ExcludeSemantics(surface)));
}

// Holds the operator and the typed text, but not the field, which lives in the model. Picking
// another field therefore keeps both the operator and the text.
class ConditionDialogState : public tk::State<ConditionDialog> {
 public:
  void initState() override {
    ConditionFormModel& m = *view().model;
    // Only the operator and value are read here, since the model has already set its own field and
    // draft when it was constructed.
    operator_ = m.initialOperator();
    value_ = std::make_unique<tk::TextEditingController>(m.initialValue());
    // Puts the caret behind the last character, so typing continues an edited value; for an empty
    // one that is offset 0.
    value_->setSelection(tk::TextSelection::collapsed(int(m.initialValue().size())));
  }
  void dispose() override {
    // The text field is built with a raw pointer to this controller, so it has to exist for as
    // long as the state builds.
    value_->dispose();
    value_.reset();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const tessel::ColorScheme& scheme = cx::colorScheme(ctx);
    ConditionFormModel& m = *view().model;
    const QStringList labels = m.fieldLabels();

    tk::Views fieldCells;
    // Each callback copies its index, because the loop is long over when a cell is tapped.
    // Choosing inside setState makes the count and suggestions below come from the new field's
    // draft.
    for (int i = 0; i < labels.size(); ++i)
      fieldCells.push_back(choiceCell(ctx, labels[i], i == m.field(), [this, i] { setState([&] { view().model->chooseField(i); }); }));
    tk::Views operatorCells;
    for (ConditionOperator o : kConditionOperators)
      operatorCells.push_back(choiceCell(ctx, operatorLabel(l, o), o == operator_, [this, o] { setState([&] { operator_ = o; }); }));

    tessel::InputDecoration decoration;
    decoration.hintText = l.value();
    auto field = tk::mk<tessel::TextField>(value_.get());
    field->decoration = decoration;
    field->autofocus = true;
    field->autofillHints = std::nullopt;
    field->autocorrect = false;
    // The controller already holds the new text; the empty setState only asks for a rebuild.
    field->onChanged = [this](const QString&) { setState([] {}); };
    field->onSubmitted = [this](const QString&) { submit(); };

    tk::Views outcome;
    // Empty when nothing usable is typed. The count then describes the list as it is now, and the
    // confirm button has no callback.
    const std::optional<QString> draft = draftValue();
    // Offered for the value as the draft takes it, so typed quotes do not hide them.
    const auto suggestions = m.suggestionsOf(conditionDraftValue(value_->text()));
    if (!suggestions.empty()) {
      tk::Views chips;
      // `value = value` gives the callback its own copy: the suggestions are local to this build,
      // and C++17 does not let a lambda capture a structured binding directly.
      for (const auto& [value, count] : suggestions)
        chips.push_back(suggestionChip(ctx, value, count, [this, value = value] { fillIn(value); }));
      auto wrap = tk::mk<tk::Wrap>(std::move(chips));
      wrap->spacing = 8;
      wrap->runSpacing = 8;
      // QStringList::value gives an empty string for an index out of range, where indexing would
      // be invalid.
      outcome.push_back(section(ctx, m.valuesInText(labels.value(m.field())), wrap));
    }
    tk::TextStyle countStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
    countStyle.color = scheme.onSurface;
    countStyle.tabularFigures = true;
    auto countLine = tk::mk<tk::Text>(m.shownText(conditionCountText(m.countWith(operator_, draft))), countStyle);
    tk::TextStyle tipStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
    tipStyle.color = scheme.onSurfaceVariant;
    auto tip = tk::mk<tk::Text>(m.tip(), tipStyle);
    auto count = tk::mk<tk::Column>(tk::Views{countLine, tip});
    count->spacing = 4;
    count->mainAxisSize = tk::MainAxisSize::min;
    count->crossAxisAlignment = tk::CrossAxisAlignment::start;
    outcome.push_back(count);

    // More than four fields go three to a row, fewer go two: four make two rows of two, five make
    // a row of three and a row of two. The four operators make two rows of two.
    tk::Views body{section(ctx, l.conditionField(), grid(std::move(fieldCells), labels.size() > 4 ? 3 : 2)),
                   section(ctx, l.condition(), grid(std::move(operatorCells), 2)), section(ctx, l.value(), field)};
    body.insert(body.end(), outcome.begin(), outcome.end());
    auto column = tk::mk<tk::Column>(std::move(body));
    column->spacing = 16;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;

    auto dialog = tk::mk<tessel::AlertDialog>(m.editing() ? l.editCondition() : l.addCondition(), column);
    dialog->compact = true;
    dialog->actions = {tk::mk<tessel::TextButton>(tk::mk<tk::Text>(l.cancel()), tk::Fn<void()>([this] { close(); })),
                       tk::mk<tessel::TextButton>(tk::mk<tk::Text>(m.editing() ? l.save() : l.add()),
                                                  draft ? tk::Fn<void()>([this] { submit(); }) : tk::Fn<void()>())};
    return dialog;
  }

 private:
  std::optional<QString> draftValue() const {
    // The preview and the submit both take the value from here, so the count shown belongs to the
    // same text that is submitted.
    QString v = conditionDraftValue(value_->text());
    if (v.isEmpty()) return std::nullopt;
    return v;
  }
  void fillIn(const QString& value) {
    // The text goes in before the caret, whose offset counts in the new text. The form stays open,
    // so the value can still be changed before it is submitted.
    value_->setText(value);
    value_->setSelection(tk::TextSelection::collapsed(int(value.size())));
    setState([] {});
  }
  void submit() {
    const std::optional<QString> draft = draftValue();
    // Enter arrives here even while the button has no callback, so the check is repeated; without
    // a value the dialog stays open.
    if (!draft) return;
    // The model acts before the dialog is popped. An edit that leaves the condition as it was is
    // ignored by the model, yet the dialog closes all the same.
    view().model->submit(operator_, *draft);
    close();
  }
  void close() {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context())) nav->pop();
  }

  // Replaced in initState before the first build.
  ConditionOperator operator_ = ConditionOperator::contains;
  std::unique_ptr<tk::TextEditingController> value_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ConditionDialog::createState() const { return std::make_unique<ConditionDialogState>(); }

namespace {
// Holds what the form borrows for as long as the form is shown.
class Holding : public tk::StatelessView {
 public:
  // A shared_ptr to const void owns an object without knowing its type. ConditionFormModelOf
  // refers to its controller by plain reference, so something in the shown tree has to own it.
  Holding(std::shared_ptr<const void> held, tk::ViewPtr child) : held(std::move(held)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext&) const override { return child; }
  std::shared_ptr<const void> held;
  tk::ViewPtr child;
};
}  // namespace

void ConditionDialogScope::Open::closeAll() {
  // The list is taken out first, so a request that changes `closers` can't upset the loop. A
  // moved-from vector has no promised content, hence the clear.
  auto open = std::move(closers);
  closers.clear();
  // A form that is already gone has let its closer expire; the lock then fails and the entry is
  // skipped.
  for (const auto& weak : open)
    if (auto closer = weak.lock()) closer->request();
}

rt::Future<std::any> showConditionForm(tk::BuildContext& ctx, std::shared_ptr<ConditionFormModel> model) {
  tk::ViewPtr dialog = tk::mk<ConditionDialog>(std::move(model));
  if (const auto* scope = ctx.find<ConditionDialogScope>()) {
    auto closer = std::make_shared<widgets::DialogCloser>();
    // The scope stores this as a weak pointer, so being listed does not keep a closer alive.
    scope->open->closers.push_back(closer);
    dialog = tk::mk<widgets::ClosableDialog>(tk::mk<Holding>(scope->keepAlive, dialog), closer);
  }
  sc::Container* container = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* dialogs = container ? widgets::dialogsOf(*container) : nullptr;
  // Falls back to a plain floating dialog when there is no container above or it offers no
  // dialogs.
  return dialogs ? dialogs->showCommonDialog(dialog, &ctx, true) : tessel::showFloatingDialog(dialog, ctx, true);
}

}  // namespace ks::features
