#include "verdane/features/mitm/module_editor.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/shell/page_push.h"
#include "verdane/features/mitm/module_consent.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"

#include <any>
#include <memory>

namespace ks::features {

QString mitmModuleTemplate(const QString& name) {
  return QStringLiteral("#!name=") + name + QStringLiteral("\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n");
}

QCoro::Task<std::optional<MitmModule>> saveMitmModule(sc::Container* container, std::optional<MitmModule> module,
                                                      QString text, OrderedMap<QString, QByteArray> attachments) {
  std::function<QCoro::Task<MitmModule>()> step = [container, module, text, attachments]() -> QCoro::Task<MitmModule> {
    std::shared_ptr<MitmModulesAction> actions = container->notifier(mitmModulesActionProvider);
    auto storing = module ? actions->edit(*module, text) : actions->create(text);
    MitmModule saved = co_await std::move(storing);
    for (const auto& [name, bytes] : attachments) {
      auto attaching = actions->attach(saved, name, bytes);
      co_await std::move(attaching);
    }
    co_return saved;
  };
  GlobalState* global = container->read(globalStateProvider);
  auto run = global->loadingRun<MitmModule>(std::move(step), LoadingTag::mitm);
  co_return co_await std::move(run);
}

namespace {

// What the page's save and leave callbacks share.
struct EditorSession {
  sc::Container* container = nullptr;
  std::optional<MitmModule> module;
  OrderedMap<QString, QByteArray> attachments;
  bool saving = false;
};

// Closes the page of `ctx` unless it has gone; its leave check is not asked again.
void closePage(tk::BuildContext& ctx) {
  tk::ModalRoute* route = tk::ModalRoute::of(ctx);
  tk::NavigatorState* nav = route ? route->navigator() : nullptr;
  if (!route || !nav || !route->isActive()) return;
  if (route->isCurrent()) nav->pop();
  else nav->removeRoute(route);
}

QCoro::Task<> saveFromPage(std::shared_ptr<EditorSession> session, tk::BuildContext* ctx, pages::EditorContent content) {
  if (session->saving) co_return;
  session->saving = true;
  std::weak_ptr<const bool> page = ctx->element().lifeToken();
  std::optional<MitmModule> saved;
  try {
    auto reading = content.readText();
    QString text = co_await std::move(reading);
    auto saving = saveMitmModule(session->container, session->module, std::move(text), session->attachments);
    saved = co_await std::move(saving);
  } catch (...) {
    // The page went away before its text was read: nothing to store.
  }
  session->saving = false;
  if (!saved) co_return;
  if (!page.expired() && ctx->element().mounted()) closePage(*ctx);
  auto offering = offerMitmModule(session->container, *saved);
  co_await std::move(offering);
}

}  // namespace

QCoro::Task<void> openMitmModuleEditor(tk::BuildContext& ctx, OrderedMap<QString, QByteArray> attachments,
                                       std::function<QString(const QString&)> edit, std::optional<MitmModule> module) {
  auto session = std::make_shared<EditorSession>();
  session->container = tk::ProviderScope::containerOf(ctx);
  session->module = module;
  session->attachments = std::move(attachments);
  if (!session->container) co_return;
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  auto page = tk::mk<pages::EditorPage>(module ? module->name : l.mitmNewModule(), pages::Language::ini, EditorSchema::config);
  page->titleEditable = false;
  if (module) {
    const QString path = MitmModulesAction::modulePath(*module);
    page->loader = [path]() -> QCoro::Task<pages::DocumentPtr> {
      auto opening = pages::openEditorFile(path);
      co_return co_await std::move(opening);
    };
  } else {
    page->text = mitmModuleTemplate(l.mitmModule());
  }
  page->initialEdit = std::move(edit);
  page->onSave = [session](tk::BuildContext& pageCtx, const QString&, pages::EditorContent content) -> std::optional<QCoro::Task<>> {
    return saveFromPage(session, &pageCtx, std::move(content));
  };
  page->onLeave = [session](tk::BuildContext& pageCtx, const QString&, pages::EditorContent content) -> QCoro::Task<bool> {
    widgets::Dialogs* dialogs = widgets::dialogsOf(*session->container);
    if (!dialogs) co_return false;
    auto asking = dialogs->showSaveChanges();
    const std::optional<bool> answer = co_await std::move(asking);
    if (!answer) co_return false;  // dismissed: stay
    if (!*answer) co_return true;  // leave without saving
    // Saving closes the page when it succeeds; until then it stays with the text.
    rt::spawn(saveFromPage(session, &pageCtx, std::move(content)), QStringLiteral("MITM module save"));
    co_return false;
  };
  auto shown = tessel::BaseNavigator::push(ctx, page);
  co_await std::move(shown);
}

}  // namespace ks::features
