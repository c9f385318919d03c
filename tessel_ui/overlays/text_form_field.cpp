/*
 * Connects a text input to a form field so that the form's value and the controller's text stay
 * equal. Edits reach the form through the controller's listener and the input's change callback,
 * both ending in didChange. A value set by the form travels the other way, during the field's
 * build. The state owns a controller only while the caller gives none.
 */
#include "tessel_ui/overlays/text_form_field.h"

#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/text_editing_controller.h"

namespace tessel {

namespace {

class TextFormFieldState : public tk::State<TextFormField> {
 public:
  void initState() override {
    const auto& v = view();
    if (!v.controller) own_ = std::make_unique<tk::TextEditingController>(v.initialValue.value_or(QString()));
    initialValue_ = v.controller ? v.controller->text() : v.initialValue.value_or(QString());
    // Starting equal keeps the first build from writing to the controller.
    lastValue_ = initialValue_;
    listen();
  }

  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const TextFormField&>(oldView);
    // With the controller unchanged, a new initialValue is ignored: the starting value is read
    // once, in initState.
    if (old.controller == view().controller) return;
    tk::TextEditingController* before = old.controller ? old.controller : own_.get();
    // Must come before own_ is replaced or reset, since the old controller may be the owned one
    // and token_ belongs to it.
    unlisten(before);
    if (!view().controller) {
      // From a given controller to none: keep what it held.
      own_ = std::make_unique<tk::TextEditingController>(before ? before->text() : QString());
    } else {
      if (field_) field_->didChange(view().controller->text());
      own_.reset();
    }
    listen();
  }

  void dispose() override {
    unlisten(controller());
    own_.reset();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    const auto& v = view();
    auto field = tk::mk<tk::FormField<QString>>();
    field->initialValue = initialValue_;
    field->validator = v.validator;
    field->onSaved = v.onSaved;
    field->autovalidate = false;
    field->builder = [this](tk::BuildContext&, tk::FormFieldState<QString>& st) -> tk::ViewPtr {
      const auto& v = view();
      field_ = &st;
      tk::TextEditingController* c = controller();
      // A value the form set (a reset) reaches the controller.
      if (st.value() != lastValue_) {
        // For example, after typing turns "a" into "ab", lastValue_ is "ab"; a reset to "a"
        // differs, so "a" is written to the controller. The listener then finds the values equal
        // and stops.
        lastValue_ = st.value();
        if (c->text() != st.value()) c->setValue({st.value(), tk::TextSelection{-1, -1}});
      }
      InputDecoration d = v.decoration;
      // A form error replaces the decoration's own error text; without one, the decoration's
      // stays.
      if (st.errorText()) d.errorText = st.errorText();
      auto f = tk::mk<TextField>(c);
      f->focusNode = v.focusNode;
      f->decoration = d;
      f->keyboardType = v.keyboardType;
      f->textInputAction = v.textInputAction;
      f->style = v.style;
      f->textAlign = v.textAlign;
      f->autofocus = v.autofocus;
      f->obscureText = v.obscureText;
      f->autocorrect = v.autocorrect;
      f->enableSuggestions = v.enableSuggestions;
      f->smartDashesType = f->smartQuotesType = !v.obscureText;
      f->maxLines = v.maxLines;
      f->minLines = v.minLines;
      f->maxLength = v.maxLength;
      auto changed = v.onChanged;
      f->onChanged = [this, changed](const QString& text) {
        // The form is updated first, so the caller's callback runs with the new value already in
        // it.
        if (field_) field_->didChange(text);
        if (changed) changed(text);
      };
      f->onSubmitted = v.onFieldSubmitted;
      f->inputFormatters = v.inputFormatters;
      f->enabled = v.decoration.enabled;
      f->buildCounter = v.buildCounter;
      f->autofillHints = std::nullopt;
      return f;
    };
    return field;
  }

 private:
  tk::TextEditingController* controller() const { return view().controller ? view().controller : own_.get(); }
  void listen() {
    token_ = controller()->addListener([this] {
      const QString text = controller()->text();
      if (field_ && field_->value() != text) {
        lastValue_ = text;
        field_->didChange(text);
      }
    });
  }
  void unlisten(tk::TextEditingController* c) {
    if (c && token_) c->removeListener(token_);
    token_ = 0;
  }

  std::unique_ptr<tk::TextEditingController> own_;
  QString initialValue_, lastValue_;
  // Borrowed from the form field and null until its builder first runs, hence the checks before
  // use.
  tk::FormFieldState<QString>* field_ = nullptr;
  // Zero means no listener is registered.
  int token_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> TextFormField::createState() const { return std::make_unique<TextFormFieldState>(); }

}  // namespace tessel
