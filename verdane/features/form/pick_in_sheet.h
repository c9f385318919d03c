#pragma once
// Opening a selection sheet as the next nested page: picking one value and getting it back, or
// adding several options from one sheet, the same way on every form page.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/widgets/nested_sheets.h"

#include <QList>
#include <QStringList>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::features {

// Pushes `sheet` with ui::pushNestedPage; unless it consumes, a tap closes the page with the item
// (once per sheet). Completes with the page's result: the item, or empty when closed otherwise.
template <class T>
rt::Future<std::any> pickInSheet(tk::BuildContext& ctx, SelectionSheet<T> sheet) {
  auto at = std::make_shared<tk::BuildContext*>(nullptr);
  if (!sheet.consume)
    sheet.onSelected = [at](const T& item) {
      if (!*at) return;
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(**at)) nav->pop(std::any(item));
      *at = nullptr;
    };
  tk::ViewPtr content = sheet.view();
  auto page = tk::mk<tk::Builder>([at, content](tk::BuildContext& c) {
    *at = &c;
    return content;
  });
  return ui::pushNestedPage(ctx, page);
}

// pickInSheet over a sheet that `make` builds again whenever what it watches changes, so that
// its items follow the state while it is open. A tap closes the page with the item, once.
template <class T>
rt::Future<std::any> pickInLiveSheet(tk::BuildContext& ctx, std::function<SelectionSheet<T>(tk::WatchRef&)> make) {
  struct Pick {
    tk::BuildContext* at = nullptr;
    bool done = false;
  };
  auto pick = std::make_shared<Pick>();
  auto page = tk::mk<tk::Consumer>([pick, make](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
    pick->at = &c;
    SelectionSheet<T> sheet = make(ref);
    sheet.consume = false;
    sheet.onSelected = [pick](const T& item) {
      if (pick->done || !pick->at) return;
      pick->done = true;
      if (tk::NavigatorState* nav = tk::Navigator::maybeOf(*pick->at)) nav->pop(std::any(item));
    };
    return sheet.view();
  });
  return ui::pushNestedPage(ctx, page);
}

// pickInSheet with the item taken out of the result.
template <class T>
QCoro::Task<std::optional<T>> pickOneInSheet(tk::BuildContext& ctx, SelectionSheet<T> sheet) {
  auto picking = pickInSheet(ctx, std::move(sheet));
  const std::any picked = co_await std::move(picking);
  if (const T* v = std::any_cast<T>(&picked)) co_return *v;
  co_return std::nullopt;
}

// The sheet that adds several of `addable` from one opening (consume mode) under `title`: the
// items in sections titled by `sectionOf`, in the order of each section's first item; `onAdd`
// runs on every tap. Completes when the sheet closes.
template <class T>
rt::Future<std::any> addInSheet(tk::BuildContext& ctx, QString title, const QList<T>& addable,
                                std::function<QString(const T&)> sectionOf, std::function<QString(const T&)> labelOf,
                                std::function<void(const T&)> onAdd) {
  SelectionSheet<T> sheet;
  sheet.title = std::move(title);
  QStringList order;
  std::map<QString, std::vector<T>> bySection;
  for (const T& o : addable) {
    const QString s = sectionOf(o);
    if (!order.contains(s)) order << s;
    bySection[s].push_back(o);
  }
  for (const QString& s : order) sheet.sections.push_back({s, bySection[s], {}});
  sheet.itemLabel = std::move(labelOf);
  sheet.consume = true;
  sheet.onSelected = std::move(onAdd);
  return ui::pushNestedPage(ctx, sheet.view());
}

}  // namespace ks::features
