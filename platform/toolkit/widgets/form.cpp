/*
 * Runs validation, saving and resetting over the form's fields, and hands the form state to the
 * views below through an inherited scope, whose generation number tells dependents that a reset
 * happened.
 */
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>
#include <vector>

namespace tk {
namespace {
class FormScope : public InheritedView {
 public:
  FormScope(FormState* s, int gen, ViewPtr child) : InheritedView(std::move(child)), state(s), generation(gen) {}
  FormState* state;
  int generation;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const FormScope&>(old).generation != generation;
  }
};
}  // namespace

std::unique_ptr<StateBase> Form::createState() const { return std::make_unique<FormState>(); }
FormState* Form::of(BuildContext& ctx) {
  auto* s = ctx.dependOn<FormScope>();
  return s ? s->state : nullptr;
}

bool FormState::validate() {
  bool ok = true;
  // The field is validated before ok is tested, so when the first of three fields fails the other
  // two still check themselves. The loop runs over a copy, so a change to fields_ meanwhile does
  // not upset it.
  for (auto* f : std::vector<FormFieldStateBase*>(fields_)) ok = f->validate() && ok;
  return ok;
}

void FormState::save() {
  for (auto* f : std::vector<FormFieldStateBase*>(fields_)) f->save();
}

void FormState::reset() {
  for (auto* f : std::vector<FormFieldStateBase*>(fields_)) f->reset();
  // Raised after the fields are reset, so views that rebuild for the new generation find them
  // already reset.
  setState([&] { ++generation_; });
}

void FormState::fieldDidChange() {
  if (view().onChanged) view().onChanged();
  if (view().autovalidateMode == Form::AutovalidateMode::always || view().autovalidateMode == Form::AutovalidateMode::onUserInteraction)
    validate();
}

ViewPtr FormState::build(BuildContext&) { return mk<FormScope>(this, generation_, view().child); }

}  // namespace tk
