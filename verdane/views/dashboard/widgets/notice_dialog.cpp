/*
 * Builds a notice dialog with rich text and a confirm button, and opens it through the container's
 * dialog service, whose future is handed back to the caller.
 */
#include "verdane/views/dashboard/widgets/notice_dialog.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/overlays/dialog.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/rich_text.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

ViewPtr NoticeDialog::build(tk::BuildContext& ctx) const {
  const AppLocalizations& texts = widgets::AppContextExtension::appLocalizations(ctx);
  // The link and button callbacks run long after build, so this context has to live as long as the
  // dialog can be used.
  tk::BuildContext* here = &ctx;
  tk::Fn<void(const QString&)> onLink = [here](const QString& url) { widgets::openPanelLink(*here, url); };
  auto list = tk::ListView::children({mk<widgets::RichHtmlView>(content, onLink, widgets::RichTextLook::noticeDialog)});
  // Makes the list as tall as its content, so a short notice gets a small dialog; past
  // kMaxBodyHeight the list scrolls.
  list->shrinkWrap = true;
  auto body = mk<tk::ConstrainedBox>(tk::BoxConstraints(0, tk::kInfinity, 0, kMaxBodyHeight), list);
  auto dialog = mk<tessel::AlertDialog>(title, body);
  dialog->actions = {tessel::alertActionButton(texts.confirm(), [here] {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(*here)) nav->pop();
  })};
  return dialog;
}

rt::Future<std::any> showNoticeDialog(tk::BuildContext& ctx, const QString& content, const QString& title) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
  if (!dialogs) {
    // With no container or dialog service the future is already complete with an empty value, so a
    // waiting caller goes on.
    rt::Completer<std::any> none;
    none.complete(std::any());
    return none.future();
  }
  return dialogs->showCommonDialog(mk<NoticeDialog>(title, content), &ctx, true);
}

}  // namespace ks::views
