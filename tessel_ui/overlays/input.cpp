/*
 * Builds a validated text field, a secret variant with a show/hide button, and a dialog that asks
 * for one text. Both the secret field and the dialog's plain branch fill a set of options for one
 * shared field view, which joins the text field to the form's validation. The dialog owns the text
 * controller and lends it to the field as a raw pointer. The submit button, the field's submit
 * callback and the Enter key meet in one update step, which validates and then pops the route with
 * the text.
 */
#include "tessel_ui/overlays/input.h"

#include "tessel_ui/controls/button.h"

#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <numbers>

namespace tessel {

std::vector<tk::FormatterPtr> limitedFormatters(std::vector<tk::FormatterPtr> formatters, std::optional<int> maxLength) {
  // The limit goes last in the list, after the caller's own formatters. Without a maximum the list
  // is returned as it came.
  if (maxLength) formatters.push_back(std::make_shared<tk::LengthLimitingTextInputFormatter>(*maxLength));
  return formatters;
}

namespace {

// Whether `next` is `old` with its selection replaced by one line break: what the Enter key types.
bool isEnterBreak(const tk::TextEditingValue& old, const tk::TextEditingValue& next) {
  // An invalid selection counts as a caret at the end of the text. With "abcd" and characters 1 to
  // 3 selected, the only match is "a\nd"; pasting "x\ny" there gives "ax\nyd", which is not taken
  // for Enter.
  const tk::TextSelection sel = old.selection.isValid() ? old.selection : tk::TextSelection::collapsed(int(old.text.size()));
  return next.text == old.text.left(sel.start()) + '\n' + old.text.mid(sel.end());
}

// What a text field needs besides its controller.
struct FieldOptions {
  InputDecoration decoration;
  bool obscure = false, autofocus = false;
  // No value means no limit on the lines; the default keeps the field to one.
  std::optional<int> maxLines = 1;
  std::vector<tk::FormatterPtr> formatters;
  tk::TextInputType keyboard = tk::TextInputType::text;
  std::function<void(const QString&)> onSubmitted;
  TextValidator validator;
};

// A filled text field in a form: the text (with its hint while empty), a suffix and an icon after
// it, and the validator's message below. Owns its focus node; the controller is the caller's.
class InputField : public tk::StatefulView {
 public:
  InputField(tk::TextEditingController* c, FieldOptions o) : controller(c), options(std::move(o)) {}
  tk::TextEditingController* controller;
  FieldOptions options;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The focus node lives in the state and not in the view, so it stays the same node when a rebuild
// replaces the view.
class InputFieldState : public tk::State<InputField> {
 public:
  void dispose() override { focus_.dispose(); }
  tk::ViewPtr build(tk::BuildContext&) override {
    const InputField& v = view();
    auto* controller = v.controller;
    auto* focus = &focus_;
    auto field = tk::mk<tk::FormField<QString>>();
    field->initialValue = controller->text();
    field->validator = v.options.validator;
    field->autovalidate = true;  // once the user types
    // The builder gets its own copy of the options, so it does not depend on the view object that
    // this build read them from.
    const FieldOptions options = v.options;
    field->builder = [controller, focus, options](tk::BuildContext&, tk::FormFieldState<QString>& state) -> tk::ViewPtr {
      InputDecoration d = options.decoration;
      // A validator message replaces the decoration's error; while there is none, an error set by
      // the caller stays.
      if (state.errorText()) d.errorText = state.errorText();
      auto edit = tk::mk<TextField>(controller);
      edit->focusNode = focus;
      edit->decoration = d;
      edit->obscureText = options.obscure;
      edit->autofocus = options.autofocus;
      edit->maxLines = options.maxLines;
      edit->minLines = 1;
      edit->inputFormatters = options.formatters;
      edit->keyboardType = options.keyboard;
      edit->autofillHints = std::nullopt;
      auto* st = &state;
      // Reports each edit to the form field; its validation works on this reported value, not on
      // the controller directly.
      edit->onChanged = [st](const QString& t) { st->didChange(t); };
      edit->onSubmitted = options.onSubmitted;
      return edit;
    };
    return field;
  }

 private:
  tk::FocusNode focus_{"input field"};
};

std::unique_ptr<tk::StateBase> InputField::createState() const { return std::make_unique<InputFieldState>(); }

// The open eye (text hidden) and the crossed-out eye (text shown).
GlyphPtr eyeGlyph(bool crossed) {
  // Both glyphs are made on first use and shared by the fields that show them.
  static const GlyphPtr open = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPath>("M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 "
                                  "3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z",
                                  GlyphRole::body),
      std::make_shared<GlyphCircle>(12, 12, 2.8, GlyphRole::detail)});
  static const GlyphPtr shut = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPath>("M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 19.71 14.62"),
      std::make_shared<GlyphPath>("M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 7.08 7.08"),
      std::make_shared<GlyphArc>(12, 12, 2.8, std::numbers::pi / 4, std::numbers::pi),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4, 4, 0}, {20, 20, 0}}, false)});
  return crossed ? shut : open;
}

class SecretTextFormFieldState : public tk::State<SecretTextFormField> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const SecretTextFormField& v = view();
    const UiLocalizations& texts = uiLocalizationsOf(ctx);
    // The eye takes the button's size and the suffix slot's colour, so it turns with the error.
    auto icon = tk::mk<GlyphIcon>(eyeGlyph(!obscured_));
    // A button of its own: Tab reaches it after the text, and it names what it does.
    auto toggle = tk::mk<IconButton>(icon, tk::Fn<void()>([this] { setState([&] { obscured_ = !obscured_; }); }));
    // The label names what a press will do, while the icon shows the present state: hidden text
    // has the open eye and the "show" label.
    toggle->tooltip = obscured_ ? texts.showPassword() : texts.hidePassword();
    FieldOptions o;
    o.decoration = v.decoration;
    o.decoration.suffixIcon = toggle;
    o.obscure = obscured_;
    o.autofocus = v.autofocus;
    // Hidden text is held to one line whatever the caller asked for; the caller's `maxLines`
    // counts only once the text is shown.
    o.maxLines = obscured_ ? std::optional<int>(1) : v.maxLines;
    o.formatters = limitedFormatters(v.inputFormatters, v.maxLength);
    o.keyboard = tk::TextInputType::visiblePassword;
    o.onSubmitted = v.onFieldSubmitted;
    o.validator = v.validator;
    return tk::mk<InputField>(v.controller, o);
  }

 private:
  bool obscured_ = true;
};

class InputDialogState : public tk::State<InputDialog> {
 public:
  // The initial value is read once. A rebuild with another `value` does not overwrite what the
  // user has typed.
  void initState() override {
    controller_ = std::make_unique<tk::TextEditingController>(view().value);
    // For "abc" this selects offsets 0 to 3, the whole text.
    if (view().selectAll) controller_->setSelection(tk::TextSelection{0, int(view().value.size())});
  }
  void dispose() override {
    *alive_ = false;
    controller_->dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const InputDialog& v = view();
    const UiLocalizations& texts = uiLocalizationsOf(ctx);
    InputDecoration decoration;
    // The label stands in as the hint when no hint is given, as this dialog sets no separate label
    // on the field.
    decoration.hintText = v.hintText ? v.hintText : v.labelText;
    decoration.suffixText = v.suffixText;
    auto submit = [this](const QString&) { handleUpdate(); };
    tk::ViewPtr field;
    if (v.obscureText) {
      auto f = tk::mk<SecretTextFormField>(controller_.get());
      f->decoration = decoration;
      f->maxLength = v.maxLength;
      f->inputFormatters = v.inputFormatters;
      f->validator = v.validator;
      f->autofocus = v.selectAll;
      f->onFieldSubmitted = submit;
      field = f;
    } else {
      FieldOptions o;
      o.decoration = decoration;
      o.autofocus = v.selectAll;
      o.formatters = limitedFormatters(v.inputFormatters, v.maxLength);
      o.keyboard = v.keyboardType.value_or(tk::TextInputType::url);
      o.maxLines = std::nullopt;  // grows with its text
      o.validator = v.validator;
      o.onSubmitted = submit;
      // The text wraps over lines but is one value: the Enter key submits instead of breaking the
      // line; breaks that arrive with pasted text stay.
      auto alive = alive_;
      // Placed first, so that it compares the raw edit. After a length limit, for example, Enter
      // in a full field could arrive with the break already cut off and would not be recognised.
      o.formatters.insert(o.formatters.begin(), std::make_shared<tk::FunctionFormatter>(
          [this, alive](const tk::TextEditingValue& old, const tk::TextEditingValue& next) {
            if (!isEnterBreak(old, next)) return next;
            // The submit waits for a microtask so that this formatter can return the old value
            // first; the controller is then read without the line break. The dialog may be gone by
            // then, hence the flag.
            rt::microtask([this, alive] { if (*alive) handleUpdate(); });
            return old;
          }));
      field = tk::mk<InputField>(controller_.get(), o);
    }
    auto form = tk::keyed(formKey_, tk::mk<tk::Form>(field));
    form->autovalidateMode = tk::Form::AutovalidateMode::onUserInteraction;
    auto* c = controller_.get();
    const std::optional<QString> reset = v.resetValue;
    const QString resetLabel = texts.reset(), cancelLabel = texts.cancel();
    // Rebuilt on controller changes, so the button follows the text. With a reset value of "a",
    // the text "b" offers reset and typing "a" again brings cancel back. Without a reset value it
    // is cancel throughout.
    auto first = tk::mk<tk::ListenableBuilder>(c, [this, c, reset, resetLabel, cancelLabel](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      if (reset && c->text() != *reset) return alertActionButton(resetLabel, [this] { handleReset(); });
      return alertActionButton(cancelLabel, [this] {
        if (mounted()) tk::Navigator::of(context())->pop();
      });
    });
    auto second = alertActionButton(texts.submit(), [this] { handleUpdate(); });
    auto dialog = tk::mk<AlertDialog>(v.title, form);
    dialog->actions = {first, second};
    dialog->compact = true;
    return dialog;
  }

 private:
  // Pops the route with the text if it passes. A failed check returns early and leaves the dialog
  // open; with the form present, validate() covers the field's validator, so the direct call is
  // needed only without it.
  void handleUpdate() {
    if (!mounted()) return;
    const QString text = controller_->text();
    // The validator runs also when the form is gone.
    if (tk::FormState* form = formKey_->currentState()) {
      if (!form->validate()) return;
    } else if (view().validator && view().validator(text)) {
      return;
    }
    tk::Navigator::of(context())->pop(text);
  }
  // Pops with the reset value itself; neither the typed text nor the validator plays a part.
  void handleReset() {
    if (mounted() && view().resetValue) tk::Navigator::of(context())->pop(*view().resetValue);
  }
  std::unique_ptr<tk::TextEditingController> controller_;
  // Shared with the Enter formatter's callbacks, which can outlast this state; dispose() sets it
  // to false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Kept in the state, so rebuilds reuse the same form and handleUpdate() can reach its state.
  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = tk::globalKey<tk::FormState>("input dialog form");
};

}  // namespace

std::unique_ptr<tk::StateBase> SecretTextFormField::createState() const { return std::make_unique<SecretTextFormFieldState>(); }
std::unique_ptr<tk::StateBase> InputDialog::createState() const { return std::make_unique<InputDialogState>(); }

}  // namespace tessel
