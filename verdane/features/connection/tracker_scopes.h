#pragma once
// The scopes through which connection views reach the page that hosts them: the selected
// connection with its select callback, the selection-aware row wrapper, and the actions the
// page offers for a connection. The page owns the selection and the actions; UI thread only.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/core_records.h"
#include "platform/runtime/runtime.h"

#include <QString>
#include <functional>
#include <optional>

namespace ks::features {

// The observed id of the selected connection; the page owns it.
using SelectedTrackerId = tk::ValueNotifier<std::optional<QString>>;

// A selected-id value that is always none: rows below it are never selected.
SelectedTrackerId& noTrackerSelection();

// Offers the selected connection and the select callback to the rows below.
class TrackerSelection : public tk::InheritedView {
 public:
  TrackerSelection(SelectedTrackerId* selected, tk::Fn<void(const TrackerInfo&)> onSelect, tk::ViewPtr child)
      : InheritedView(std::move(child)), selected(selected), onSelect(std::move(onSelect)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override;
  // The nearest scope, or none; never subscribes.
  static const TrackerSelection* maybeOf(tk::BuildContext& ctx) { return ctx.find<TrackerSelection>(); }
  SelectedTrackerId* selected;  // not owned; never null
  tk::Fn<void(const TrackerInfo&)> onSelect;
};

// Builds a row knowing whether it is the selected connection; scrolls it into view when it
// becomes selected.
class TrackerSelected : public tk::StatefulView {
 public:
  using Builder = std::function<tk::ViewPtr(tk::BuildContext&, bool selected)>;
  TrackerSelected(QString id, Builder builder) : id(std::move(id)), builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString id;
  Builder builder;
  static constexpr int kRevealMs = 200;
};

// The page's actions on a connection; each may be absent.
struct TrackerMenuActions {
  std::function<rt::Future<void>(const TrackerInfo&)> onCloseConnection;
  std::function<void(const TrackerInfo&)> onOnlyApp;
  std::function<void(const TrackerInfo&)> onHideHost;
};

// Offers the page's connection actions to the views below; never asks them to rebuild.
class TrackerMenuScope : public tk::InheritedView {
 public:
  TrackerMenuScope(TrackerMenuActions actions, tk::ViewPtr child)
      : InheritedView(std::move(child)), actions(std::move(actions)) {}
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  // The actions of the nearest scope, or none; never subscribes.
  static const TrackerMenuActions* of(tk::BuildContext& ctx) {
    const auto* s = ctx.find<TrackerMenuScope>();
    return s ? &s->actions : nullptr;
  }
  TrackerMenuActions actions;
};

}  // namespace ks::features
