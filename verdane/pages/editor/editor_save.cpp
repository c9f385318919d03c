#include "verdane/pages/editor/editor_save.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "verdane/widgets/dialogs.h"

#include <memory>
#include <optional>
#include <utility>

namespace ks::pages {

namespace {

// The editor's own route, held without owning it: a save that ends after the page went (or
// another page came above it, or under the leave question) closes only that route, and only
// while it is still there.
struct OwnRoute {
  tk::Route* route = nullptr;
  std::weak_ptr<const bool> routeLife, navigatorLife;

  static OwnRoute of(tk::BuildContext& at) {
    OwnRoute r;
    r.route = tk::ModalRoute::of(at);
    if (!r.route) return r;
    r.routeLife = r.route->lifeToken();
    if (tk::NavigatorState* nav = r.route->navigator()) r.navigatorLife = nav->lifeToken();
    return r;
  }
  void close() const {
    if (!route || routeLife.expired() || navigatorLife.expired() || route->isDisposed()) return;
    tk::NavigatorState* nav = route->navigator();
    if (!nav || !nav->isPresent(route)) return;
    if (route->isCurrent()) nav->pop();
    else nav->removeRoute(route);
  }
};

QCoro::Task<> saveThenClose(EditorFileSave store, QString title, EditorContent content, OwnRoute own) {
  auto saving = store(title, content);
  if (co_await std::move(saving)) own.close();
}

QCoro::Task<bool> askThenLeave(sc::Container* c, EditorFileSave store, QString what, QString question, OwnRoute own,
                               std::weak_ptr<const bool> pageLife, QString title, EditorContent content) {
  widgets::Dialogs* d = widgets::dialogsOf(*c);
  if (!d) co_return true;
  auto asking = d->showSaveChanges(question);
  const std::optional<bool> answer = co_await std::move(asking);
  if (!answer) co_return false;
  if (!*answer) co_return true;
  // Saving closes the page when it is stored; a page gone meanwhile has nothing left to save.
  if (!pageLife.expired()) rt::spawn(saveThenClose(store, title, content, own), what);
  co_return false;
}

}  // namespace

void wireEditorSave(EditorPage& page, sc::Container* c, EditorFileSave store, QString what, QString asking) {
  page.onSave = [store](tk::BuildContext& at, const QString& title, EditorContent content) -> std::optional<QCoro::Task<>> {
    return saveThenClose(store, title, content, OwnRoute::of(at));
  };
  page.onLeave = [c, store, what, asking](tk::BuildContext& at, const QString& title, EditorContent content) -> QCoro::Task<bool> {
    return askThenLeave(c, store, what, asking, OwnRoute::of(at), at.element().lifeToken(), title, content);
  };
}

}  // namespace ks::pages
