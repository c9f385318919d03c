#include "verdane/views/config/resources/editor_save.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "verdane/pages/editor/own_route.h"
#include "verdane/widgets/dialogs.h"

#include <memory>
#include <optional>
#include <utility>

namespace ks::views {

namespace {

using pages::OwnRoute;

QCoro::Task<> saveThenClose(EditorFileSave store, QString title, pages::EditorContent content, OwnRoute own) {
  auto saving = store(title, content);
  if (co_await std::move(saving)) own.close();
}

QCoro::Task<bool> askThenLeave(sc::Container* c, EditorFileSave store, QString what, OwnRoute own,
                               std::weak_ptr<const bool> pageLife, QString title, pages::EditorContent content) {
  widgets::Dialogs* d = widgets::dialogsOf(*c);
  if (!d) co_return true;
  auto asking = d->showSaveChanges();
  const std::optional<bool> answer = co_await std::move(asking);
  if (!answer) co_return false;
  if (!*answer) co_return true;
  // Saving closes the page when it is stored; a page gone meanwhile has nothing left to save.
  if (!pageLife.expired()) rt::spawn(saveThenClose(store, title, content, own), what);
  co_return false;
}

}  // namespace

void wireEditorSave(pages::EditorPage& page, sc::Container* c, EditorFileSave store, QString what) {
  page.onSave = [store](tk::BuildContext& at, const QString& title, pages::EditorContent content) -> std::optional<QCoro::Task<>> {
    return saveThenClose(store, title, content, OwnRoute::of(at));
  };
  page.onLeave = [c, store, what](tk::BuildContext& at, const QString& title, pages::EditorContent content) -> QCoro::Task<bool> {
    return askThenLeave(c, store, what, OwnRoute::of(at), at.element().lifeToken(), title, content);
  };
}

}  // namespace ks::views
