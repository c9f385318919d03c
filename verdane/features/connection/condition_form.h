#pragma once
// The condition form: the dialog that adds a condition to an inspector list's controller, or edits
// a condition or facet filter of its condition block. It previews from one `FieldDraft` per chosen
// field, so a keystroke never filters the list again. UI thread only.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/record_filters.h"
#include "verdane/widgets/closable_dialog.h"

#include <QStringList>
#include <algorithm>
#include <any>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ks::features {

// The four operators of the form and the chips, in their order.
enum class ConditionOperator { contains, notContains, equals, notEquals };
inline constexpr ConditionOperator kConditionOperators[] = {ConditionOperator::contains, ConditionOperator::notContains,
                                                             ConditionOperator::equals, ConditionOperator::notEquals};
inline ConditionMatch matchOf(ConditionOperator o) {
  return o == ConditionOperator::equals || o == ConditionOperator::notEquals ? ConditionMatch::equals : ConditionMatch::contains;
}
inline bool excludesOf(ConditionOperator o) { return o == ConditionOperator::notContains || o == ConditionOperator::notEquals; }
// The first operator with that match and negation.
inline ConditionOperator conditionOperatorOf(ConditionMatch m, bool excludes) {
  for (ConditionOperator o : kConditionOperators)
    if (matchOf(o) == m && excludesOf(o) == excludes) return o;
  return ConditionOperator::contains;
}

// The value a typed text gives: trimmed, then every double quote dropped (spaces that stood
// inside quotes stay, so `" "` is a space); empty means no draft.
QString conditionDraftValue(const QString& typed);
// A count by the English decimal pattern: 12,345.
QString conditionCountText(qint64 n);

// What the form needs of a list's controller, whatever its record type. One per open form; it
// keeps the chosen field's draft.
class ConditionFormModel {
 public:
  virtual ~ConditionFormModel() = default;
  virtual bool editing() const = 0;
  virtual QStringList fieldLabels() const = 0;
  // The field, operator and value the form opens with.
  virtual int initialField() const = 0;
  virtual ConditionOperator initialOperator() const = 0;
  virtual QString initialValue() const = 0;
  // Recomputes the draft for another field.
  virtual void chooseField(int index) = 0;
  virtual int field() const = 0;
  // What the list would show: now (`value` none) or with the draft on the current field.
  virtual int countWith(ConditionOperator op, const std::optional<QString>& value) const = 0;
  virtual std::vector<std::pair<QString, int>> suggestionsOf(const QString& typed) const = 0;
  virtual QString valuesInText(const QString& fieldLabel) const = 0;
  virtual QString shownText(const QString& count) const = 0;
  virtual QString tip() const = 0;
  // Adds the draft, or replaces the edited item when the draft differs from what it opened with.
  virtual void submit(ConditionOperator op, const QString& value) = 0;
};

// The form over one controller; `editing` is a condition, a facet filter, or none when adding.
// Borrows the controller, which the page owns and outlives its dialogs.
template <class T, class S, class F>
class ConditionFormModelOf final : public ConditionFormModel {
 public:
  using Controller = ConditionFilterController<T, S, F>;
  using Condition = RecordCondition<T, F>;
  ConditionFormModelOf(Controller& controller, EditedItem<T, F> editing) : controller_(controller), editing_(std::move(editing)) {
    if (const auto* c = std::get_if<Condition>(&editing_)) initial_ = *c;
    if (const auto* f = std::get_if<RecordFilter>(&editing_))
      if (const std::optional<F> field = controller_.fieldOf(f->kind)) initial_ = Condition(*field, f->value, false, ConditionMatch::equals);
    const QList<F>& fields = controller_.fields();
    field_ = initial_ ? std::max<qsizetype>(0, fields.indexOf(initial_->field)) : 0;
    draft_ = controller_.draftOn(fields.at(field_), editing_);
  }

  bool editing() const override { return !std::holds_alternative<std::monostate>(editing_); }
  QStringList fieldLabels() const override {
    QStringList out;
    for (F f : controller_.fields()) out.append(fieldLabel(f));
    return out;
  }
  int initialField() const override { return int(field_); }
  ConditionOperator initialOperator() const override {
    return initial_ ? conditionOperatorOf(initial_->match, initial_->excludes) : ConditionOperator::contains;
  }
  QString initialValue() const override { return initial_ ? initial_->value : QString(); }
  void chooseField(int index) override {
    if (index < 0 || index >= controller_.fields().size() || index == field_) return;
    field_ = index;
    draft_ = controller_.draftOn(controller_.fields().at(field_), editing_);
  }
  int field() const override { return int(field_); }
  int countWith(ConditionOperator op, const std::optional<QString>& value) const override {
    if (!value) return draft_.shown();
    return draft_.countWith(condition(op, *value));
  }
  std::vector<std::pair<QString, int>> suggestionsOf(const QString& typed) const override { return draft_.suggestionsOf(typed); }
  QString valuesInText(const QString& label) const override { return controller_.valuesInText(label); }
  QString shownText(const QString& count) const override { return controller_.shownText(count); }
  QString tip() const override { return controller_.conditionTip(); }
  void submit(ConditionOperator op, const QString& value) override {
    const Condition draft = condition(op, value);
    if (!editing()) return controller_.addCondition(draft);
    if (initial_ && draft == *initial_) return;
    controller_.replace(editing_, draft);
  }

 private:
  Condition condition(ConditionOperator op, const QString& value) const {
    return Condition(controller_.fields().at(field_), value, excludesOf(op), matchOf(op));
  }
  Controller& controller_;
  EditedItem<T, F> editing_;
  std::optional<Condition> initial_;
  qsizetype field_ = 0;
  FieldDraft<T, F> draft_;
};

// The dialog over a model; pops itself when submitted. Its state owns the value's text controller.
class ConditionDialog : public tk::StatefulView {
 public:
  explicit ConditionDialog(std::shared_ptr<ConditionFormModel> model) : model(std::move(model)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::shared_ptr<ConditionFormModel> model;
};

// The condition forms opened below it by the page that owns their controllers: each form keeps
// `keepAlive` (the page's controllers) until it is gone, and `closeAll` closes every form still
// open, which the page calls before it lets its controllers go.
class ConditionDialogScope : public tk::InheritedView {
 public:
  struct Open {
    std::vector<std::weak_ptr<widgets::DialogCloser>> closers;
    void closeAll();
  };
  ConditionDialogScope(std::shared_ptr<Open> open, std::shared_ptr<const void> keepAlive, tk::ViewPtr child)
      : InheritedView(std::move(child)), open(std::move(open)), keepAlive(std::move(keepAlive)) {}
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  std::shared_ptr<Open> open;
  std::shared_ptr<const void> keepAlive;
};

// Shows the form through the app's dialogs (dismissible); completes, without a result, when it
// closes. Below a `ConditionDialogScope` the form is closable by the scope's owner.
rt::Future<std::any> showConditionForm(tk::BuildContext& ctx, std::shared_ptr<ConditionFormModel> model);

template <class T, class S, class F>
rt::Future<std::any> showConditionDialog(tk::BuildContext& ctx, ConditionFilterController<T, S, F>& controller,
                                         EditedItem<T, F> editing = {}) {
  return showConditionForm(ctx, std::make_shared<ConditionFormModelOf<T, S, F>>(controller, std::move(editing)));
}

}  // namespace ks::features
