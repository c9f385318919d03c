#pragma once
// Window chrome that a page declares (title, back button, bar actions, docked foot, the home
// shell's dock) wrapped so that it belongs to the window rather than to the moving page: while its
// route moves it is lifted into an overlay at its place at rest, it fades and scales with the
// route's bar items, and an arriving item takes over the slot of a leaving one at the same place.
// BarItemGlyph marks the glyph inside such an item.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/element.h"

namespace tessel {

// What an item is: bar actions and back button, the title, the scaffold's foot, the held dock.
enum class BarItemKind { item, title, foot, held };

// One piece of chrome; its state owns the presence notifiers of the subtree.
class BarItemPresence : public tk::StatefulView {
 public:
  static std::shared_ptr<BarItemPresence> item(tk::ViewPtr child) { return make(BarItemKind::item, std::move(child)); }
  static std::shared_ptr<BarItemPresence> title(tk::ViewPtr child) { return make(BarItemKind::title, std::move(child)); }
  static std::shared_ptr<BarItemPresence> foot(tk::ViewPtr child) { return make(BarItemKind::foot, std::move(child)); }
  static std::shared_ptr<BarItemPresence> held(tk::ViewPtr child) { return make(BarItemKind::held, std::move(child)); }
  BarItemPresence(BarItemKind kind, tk::ViewPtr child) : kind(kind), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  // Whether the item's filled surface shows (the dock draws its fill only while true); none
  // outside any presence. Registers a dependency. Shared: a builder listening to it keeps it.
  static std::shared_ptr<tk::ValueNotifier<bool>> filledOf(tk::BuildContext& ctx);

  BarItemKind kind;
  tk::ViewPtr child;

 private:
  static std::shared_ptr<BarItemPresence> make(BarItemKind k, tk::ViewPtr c) {
    return tk::mk<BarItemPresence>(k, std::move(c));
  }
};

// The glyph of a bar item, found by the presence when an arriving item takes over its slot; it
// cross-scales from the leaving item's glyph during the swap (and blurs in under ultra glass).
class BarItemGlyph : public tk::StatefulView {
 public:
  explicit BarItemGlyph(tk::ViewPtr glyph) : glyph(std::move(glyph)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr glyph;
};

}  // namespace tessel
