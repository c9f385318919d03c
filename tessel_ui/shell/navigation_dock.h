#pragma once
// The bottom navigations of narrow windows: the floating navigation dock (a pill bar with a lens
// under the selected destination that follows presses and slides) and the flat navigation bar.
// Both report the chosen index and leave the selection to their owner.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/builders.h"

#include <QString>
#include <vector>

namespace tessel {

struct NavigationDockDestination {
  GlyphPtr glyph;
  QString label;
};

// The pill bar of the dock; its state owns the springs of press, slide, hover and lens.
class FloatingNavigationBar : public tk::StatefulView {
 public:
  FloatingNavigationBar(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                        tk::Fn<void(int)> onDestinationSelected)
      : destinations(std::move(destinations)), selectedIndex(selectedIndex),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::vector<NavigationDockDestination> destinations;
  int selectedIndex;
  tk::Fn<void(int)> onDestinationSelected;
};

// The floating bar above the bottom edge, centred, at most n × 86 + 16 wide (398 from five on),
// its touch area widened by 8 around the pill.
class NavigationDock : public tk::StatelessView {
 public:
  NavigationDock(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                 tk::Fn<void(int)> onDestinationSelected)
      : destinations(std::move(destinations)), selectedIndex(selectedIndex),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The bar's height: the text scale of a 10 font + 52.
  static double heightOf(tk::BuildContext& ctx);
  // max(bottom safe-area padding, 21).
  static double bottomMarginOf(tk::BuildContext& ctx);
  // How much of the bottom the dock covers.
  static double insetOf(tk::BuildContext& ctx) { return heightOf(ctx) + bottomMarginOf(ctx); }
  static double maxWidthFor(int count) { return count < 5 ? count * 86 + 16 : 398; }

  std::vector<NavigationDockDestination> destinations;
  int selectedIndex;
  tk::Fn<void(int)> onDestinationSelected;
};

// Takes touches up to 8 outside its box onto the box's centre line, away from its rounded ends.
// A box narrower than it is tall has no centre line and takes nothing beside itself.
class RenderHitSlop : public tk::RenderProxyBox {
 public:
  static constexpr double kSlop = 8;
  bool hitTest(tk::HitTestResult& r, tk::Offset p) override;
};

class HitSlop : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderHitSlop>();
  }
};

struct NavigationDestination {
  tk::ViewPtr icon;
  QString label;
};

// The flat bar: 80 high above the safe area, equal destinations, a pill behind the selected icon.
class NavigationBar : public tk::StatelessView {
 public:
  NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex, tk::Fn<void(int)> onDestinationSelected)
      : destinations(std::move(destinations)), selectedIndex(selectedIndex),
        onDestinationSelected(std::move(onDestinationSelected)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::vector<NavigationDestination> destinations;
  int selectedIndex;
  tk::Fn<void(int)> onDestinationSelected;
};

}  // namespace tessel
