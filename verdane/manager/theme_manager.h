#pragma once
// The manager of the root view that learns the view's size: it reports every laid-out size to the
// theme action and publishes the kit's view scope with the app's size and mobile flag below it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/measure.h"
#include <functional>
#include <optional>

namespace ks {

// The logical size of the view that holds the context (its metrics' size); none without metrics,
// with a pixel ratio of 0 or less, or when a side is 0 or less.
std::optional<tk::Size> physicalViewSize(tk::BuildContext& ctx);

// Reports the largest size its constraints allow (the view's own size while they are still zero)
// to the theme action on every layout, and wraps the child in the app's view scope. On every build
// it hands the kit's measure of the context to `GlobalState::measure`, so code without a view
// context can measure text. Its state keeps the theme action alive while it is mounted.
class ThemeManager : public tk::StatefulView {
 public:
  explicit ThemeManager(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Publishes tessel::ViewScope with ViewSize and IsMobileView; everything below rebuilds when they
// or Version change.
class AppViewScope : public tk::StatelessView {
 public:
  explicit AppViewScope(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The ambient top padding, corrected: one above 30% of the view's height becomes 20.
class AppMediaQuery : public tk::StatelessView {
 public:
  explicit AppMediaQuery(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks
