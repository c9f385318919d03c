#include "verdane/views/config/resources/editor_save.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/navigator.h"
#include "verdane/widgets/dialogs.h"

#include <optional>
#include <utility>

namespace ks::views {

void wireEditorSave(pages::EditorPage& page, sc::Container* c, EditorFileSave store, QString what) {
  auto save = [store](tk::BuildContext& at, const QString& title, pages::EditorContent content) -> std::optional<QCoro::Task<>> {
    tk::NavigatorState* nav = tk::Navigator::maybeOf(at);
    return [](EditorFileSave store, QString title, pages::EditorContent content, tk::NavigatorState* nav) -> QCoro::Task<> {
      auto saving = store(title, content);
      if (co_await std::move(saving) && nav) nav->pop();
    }(store, title, content, nav);
  };
  page.onSave = save;
  page.onLeave = [c, save, what](tk::BuildContext& at, const QString& title, pages::EditorContent content) -> QCoro::Task<bool> {
    return [](sc::Container* c, decltype(save) save, QString what, tk::BuildContext* at, QString title,
              pages::EditorContent content) -> QCoro::Task<bool> {
      widgets::Dialogs* d = widgets::dialogsOf(*c);
      if (!d) co_return true;
      auto asking = d->showSaveChanges();
      const std::optional<bool> answer = co_await std::move(asking);
      if (!answer) co_return false;
      if (!*answer) co_return true;
      if (std::optional<QCoro::Task<>> saving = save(*at, title, content)) rt::spawn(std::move(*saving), what);
      co_return false;
    }(c, save, what, &at, title, content);
  };
}

}  // namespace ks::views
