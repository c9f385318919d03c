/*
 * Lets fields attach themselves to the nearest enclosing form while each keeps its own value and
 * error. A field state finds its form in didChangeDependencies, registers a raw pointer there and
 * withdraws it in dispose. FormFieldStateBase hides the value type, so one list can hold fields of
 * different types. Changes travel the other way: didChange stores the value, validates if asked,
 * then tells the form.
 */
#pragma once
// Forms and their fields: validation, saving and resetting.
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

class FormFieldStateBase;
class FormState;

// Groups form fields below it for validation, saving and resetting.
class Form : public StatefulView {
 public:
  explicit Form(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  std::function<void()> onChanged;
  enum class AutovalidateMode { disabled, always, onUserInteraction } autovalidateMode = AutovalidateMode::disabled;
  std::unique_ptr<StateBase> createState() const override;
  static FormState* of(BuildContext& ctx);
};

// The form's state: its registered fields (not owned).
class FormState : public State<Form> {
 public:
  bool validate();
  void save();
  void reset();
  void registerField(FormFieldStateBase* f) { fields_.push_back(f); }
  void unregisterField(FormFieldStateBase* f) { std::erase(fields_, f); }
  void fieldDidChange();
  ViewPtr build(BuildContext& ctx) override;

 private:
  // Raw pointers, so a field must unregister before it is destroyed; FormFieldState::dispose does
  // that.
  std::vector<FormFieldStateBase*> fields_;
  int generation_ = 0;
};

// What a form asks of its fields.
class FormFieldStateBase {
 public:
  virtual ~FormFieldStateBase() = default;
  virtual bool validate() = 0;
  virtual void save() = 0;
  virtual void reset() = 0;
};

template <class T>
class FormFieldState;

// A field of type T: its value, validator and saver; registers with the nearest form.
template <class T>
class FormField : public StatefulView {
 public:
  std::function<ViewPtr(BuildContext&, FormFieldState<T>&)> builder;
  std::function<std::optional<QString>(const T&)> validator;
  std::function<void(const T&)> onSaved;
  T initialValue{};
  bool autovalidate = false;
  std::unique_ptr<StateBase> createState() const override;
};

// A field's value and error text.
template <class T>
class FormFieldState : public State<FormField<T>>, public FormFieldStateBase {
 public:
  const T& value() const { return value_; }
  const std::optional<QString>& errorText() const { return error_; }
  bool hasError() const { return error_.has_value(); }
  // The order matters: validate reads value_, so the value is stored first, and the form hears
  // last, when any new error is already set.
  void didChange(T v) {
    this->setState([&] { value_ = std::move(v); });
    if (this->view().autovalidate) validate();
    if (form_) form_->fieldDidChange();
  }
  bool validate() override {
    // Without a validator the error becomes nullopt, which also clears an earlier one; a validator
    // accepts a value by returning nullopt.
    this->setState([&] { error_ = this->view().validator ? this->view().validator(value_) : std::nullopt; });
    return !error_;
  }
  void save() override {
    if (this->view().onSaved) this->view().onSaved(value_);
  }
  // Bypasses didChange, so neither the validator nor the form's fieldDidChange runs.
  void reset() override {
    this->setState([&] {
      value_ = this->view().initialValue;
      error_.reset();
    });
  }
  // initialValue is read here and in reset alone, so a rebuilt view with another one leaves the
  // current value as it is.
  void initState() override { value_ = this->view().initialValue; }
  void didChangeDependencies() override {
    FormState* f = Form::of(this->context());
    // Dependencies can change while the form stays the same; the comparison keeps the field from
    // being listed twice.
    if (f != form_) {
      if (form_) form_->unregisterField(this);
      form_ = f;
      if (form_) form_->registerField(this);
    }
  }
  void dispose() override {
    if (form_) form_->unregisterField(this);
  }
  ViewPtr build(BuildContext& ctx) override { return this->view().builder(ctx, *this); }

 private:
  T value_{};
  std::optional<QString> error_;
  FormState* form_ = nullptr;
};

template <class T>
std::unique_ptr<StateBase> FormField<T>::createState() const { return std::make_unique<FormFieldState<T>>(); }

}  // namespace tk
