#pragma once
// The frame of every page and sheet page: body, optional header and docked foot, and a bar that
// floats over the top of the body with a fading scrim. It publishes how much floating chrome
// covers (top-inset, floating-bar and bottom-inset scopes). In a bottom or form sheet the bar
// becomes the sheet's tool bar.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>
#include <optional>

namespace tessel {

class SheetProvider;

// Where a scaffold sits: the nearest sheet and its kind.
struct ScaffoldSurface {
  const SheetProvider* provider = nullptr;
  bool inSheet = false;              // a sheet other than a paged one
  bool inBottomOrFormSheet = false;
  bool inBottomSheet = false;
  static ScaffoldSurface of(tk::BuildContext& ctx);
};

// The bar slot of a scaffold. The caller owns the listenables; they outlive the bar.
class ScaffoldBar : public tk::StatelessView {
 public:
  ScaffoldBar(bool inSheet, tk::Listenable* listenable, std::function<tk::ViewPtr(tk::BuildContext&)> builder,
              tk::ValueNotifier<bool>* loading)
      : inSheet(inSheet), listenable(listenable), builder(std::move(builder)), loading(loading) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // 48 in a sheet, else 72.
  double preferredHeight() const { return inSheet ? 48 : 72; }

  bool inSheet;
  tk::Listenable* listenable;  // rebuilds the bar when it notifies; may be null
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  tk::ValueNotifier<bool>* loading;  // drives the loading strip under the bar; may be null
  std::optional<tk::Color> color;   // the scrim; none: the page surface
};

// The scaffold. The caller owns `headerListenable`.
class TesselScaffold : public tk::StatelessView {
 public:
  explicit TesselScaffold(tk::ViewPtr body) : body(std::move(body)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;

  std::shared_ptr<const ScaffoldBar> appBar;
  tk::ViewPtr body;
  tk::Listenable* headerListenable = nullptr;  // none: never rebuilt for the header
  std::function<tk::ViewPtr(tk::BuildContext&)> headerBuilder;
  tk::ViewPtr foot;         // docked at the bottom; reserves 64 even while hidden
  bool hideFoot = false;
  tk::ViewPtr footActions;  // under the content, in bottom and form sheets only
  std::optional<tk::Color> backgroundColor;
  std::optional<bool> resizeToAvoidBottomInset;  // none: true
};

// The sheet presentation's frame: the body under scrollbars, the header floating on its scrim
// at the top, the foot on the sheet's visible bottom edge.
class FloatingHeaderBody : public tk::StatelessView {
 public:
  FloatingHeaderBody(tk::Color color, tk::ViewPtr header, tk::ViewPtr body, tk::ViewPtr foot = {})
      : color(color), header(std::move(header)), body(std::move(body)), foot(std::move(foot)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Color color;
  tk::ViewPtr header, body, foot;
};

}  // namespace tessel
