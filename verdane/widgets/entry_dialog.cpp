/*
 * Asks for one text in a dialog and pops with the parsed value. The button and the keyboard's
 * submit both go through `submit`, which closes the dialog only after the form validates, so
 * `parse` gets text that passed.
 */
#include "verdane/widgets/entry_dialog.h"

#include "platform/toolkit/widgets/form.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/text_form_field.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/batch_input.h"

namespace ks::widgets {

namespace {

class EntryDialogState : public tk::State<EntryDialog> {
 public:
  // Created once per state, so rebuilds keep what was typed; a later change of `initial` has no
  // effect.
  void initState() override { controller_ = std::make_unique<tk::TextEditingController>(view().initial); }
  void dispose() override { controller_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = AppContextExtension::appLocalizations(ctx);
    tessel::InputDecoration decoration;
    decoration.labelText = view().label;
    auto field = tk::mk<tessel::TextFormField>(decoration);
    field->controller = controller_.get();
    // No upper limit with a minimum of one: the field starts as a single line and grows with its
    // text.
    field->maxLines = std::nullopt;
    field->minLines = 1;
    // A formatter cuts the text at the limit; the field shows no counter.
    field->inputFormatters = tessel::limitedFormatters({}, view().maxLength);
    field->keyboardType = tk::TextInputType::text;
    field->autofocus = true;
    auto validator = view().validator;
    const AppLocalizations* lp = &l;
    field->validator = [validator, lp](const QString& t) { return validateEntry(t, validator, *lp); };
    field->onFieldSubmitted = [this](const QString&) { submit(); };
    auto form = tk::keyed(formKey_, tk::mk<tk::Form>(field));
    // Errors wait for the first edit, so an empty field does not open with one.
    form->autovalidateMode = tk::Form::AutovalidateMode::onUserInteraction;
    auto dialog = tk::mk<tessel::AlertDialog>(view().title, form);
    dialog->compact = true;
    dialog->actions = {tk::mk<tessel::TextButton>(tk::mk<tk::Text>(l.confirm()), [this] { submit(); })};
    return dialog;
  }

 private:
  void submit() {
    auto* form = formKey_->currentState();
    // The form state is null while the form is not mounted; a failed check leaves the dialog open.
    if (!form || !form->validate()) return;
    if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop(view().parse(controller_->text()));
  }
  std::unique_ptr<tk::TextEditingController> controller_;
  // Held by the state so that rebuilds keep the same form and its validation state.
  std::shared_ptr<tk::GlobalKey<tk::FormState>> formKey_ = std::make_shared<tk::GlobalKey<tk::FormState>>();
};

}  // namespace

std::unique_ptr<tk::StateBase> EntryDialog::createState() const { return std::make_unique<EntryDialogState>(); }

}  // namespace ks::widgets
