#pragma once
// The home shell's navigation: the floating dock and the bottom bar of the mobile layout and the
// side rail of the wider ones. Each destination is a button with its label that shows whether it
// is the page shown.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/icons/glyph.h"

#include <QString>
#include <functional>
#include <vector>

namespace ks::ui {

struct NavigationDestination {
  tessel::GlyphPtr glyph;  // may be null
  QString label;
};

using DestinationSelected = std::function<void(int index)>;

// The floating dock: a pill above the bottom edge with one button per destination.
class NavigationDock : public tk::StatelessView {
 public:
  NavigationDock(std::vector<NavigationDestination> destinations, int selected, DestinationSelected onSelect)
      : destinations(std::move(destinations)), selected(selected), onSelect(std::move(onSelect)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // How much of the pages' bottom the dock covers, with its margin.
  static constexpr double kInset = 84;
  std::vector<NavigationDestination> destinations;
  int selected;
  DestinationSelected onSelect;
};

// The bottom bar: the destinations evenly across the window's bottom edge.
class NavigationBar : public tk::StatelessView {
 public:
  NavigationBar(std::vector<NavigationDestination> destinations, int selected, DestinationSelected onSelect)
      : destinations(std::move(destinations)), selected(selected), onSelect(std::move(onSelect)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  static constexpr double kHeight = 64;
  std::vector<NavigationDestination> destinations;
  int selected;
  DestinationSelected onSelect;
};

// The side rail: glyphs with their labels under them (extended: beside them) down the start edge.
class NavigationRail : public tk::StatelessView {
 public:
  NavigationRail(std::vector<NavigationDestination> destinations, int selected, DestinationSelected onSelect)
      : destinations(std::move(destinations)), selected(selected), onSelect(std::move(onSelect)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  static constexpr double kWidth = 88, kExtendedWidth = 200;
  std::vector<NavigationDestination> destinations;
  int selected;
  DestinationSelected onSelect;
  bool extended = false;
};

}  // namespace ks::ui
