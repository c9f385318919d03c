/*
 * Shows a text field with a confirm button and passes the entered link to the caller's `onSubmit`.
 * submit() marks the dialog busy, waits, then either pops with the result or goes back to idle
 * with an error text. Because the dialog can be closed during the wait, a shared flag that
 * outlives the state guards what follows.
 */
#include "verdane/views/profiles/proxies/share_link_dialog.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/text_form_field.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"

#include <any>

namespace ks::views {

namespace {

class ShareLinkDialogState : public tk::State<ShareLinkDialog> {
 public:
  void initState() override { controller_ = std::make_unique<tk::TextEditingController>(view().initialLink); }
  void dispose() override {
    *alive_ = false;
    controller_.reset();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    tessel::InputDecoration decoration;
    decoration.hintText = QStringLiteral("vless://…");
    decoration.errorText = error_;
    auto field = tk::mk<tessel::TextFormField>(decoration);
    field->controller = controller_.get();
    field->maxLines = std::nullopt;
    field->minLines = 3;
    field->keyboardType = tk::TextInputType::multiline;
    field->autofocus = true;
    auto dialog = tk::mk<tessel::AlertDialog>(l.quickEdit(), field);
    tk::Fn<void()> confirm;
    // While a submit is running the button gets an empty callback.
    if (!busy_) confirm = [this] { rt::spawn(submit(), QStringLiteral("read a share link")); };
    dialog->actions = {tk::mk<tessel::TextButton>(tk::mk<tk::Text>(l.confirm()), confirm)};
    return dialog;
  }

 private:
  QCoro::Task<void> submit() {
    const QString text = controller_->text().trimmed();
    if (text == view().initialLink) {
      if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any());
      co_return;
    }
    if (busy_) co_return;
    // The coroutine holds its own reference to the flag, since `this`, and `alive_` with it, may
    // be gone when it resumes.
    auto alive = alive_;
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    std::optional<Json> result;
    std::optional<QString> failure;
    // A failure of the call or of the awaited task becomes text here, so that `busy_` is still
    // cleared below and another attempt is possible.
    try {
      auto submitting = view().onSubmit(text);
      result = co_await std::move(submitting);
    } catch (...) {
      failure = core::compactError(std::current_exception());
    }
    // Has to come before any member is touched again.
    if (!*alive) co_return;
    setState([&] {
      busy_ = false;
      error_ = failure;
    });
    // After a failure `result` is empty, and the dialog stays open.
    if (result)
      if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop(std::any(*result));
  }

  std::unique_ptr<tk::TextEditingController> controller_;
  std::optional<QString> error_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> ShareLinkDialog::createState() const { return std::make_unique<ShareLinkDialogState>(); }

}  // namespace ks::views
