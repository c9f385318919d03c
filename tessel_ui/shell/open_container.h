#pragma once
// A closed container (a card) that opens a page: pushed as an ordinary card page, or morphed, the
// page growing out of the card's rectangle while the card's own content cross-fades into it; a
// morphed page can be dragged away in two axes and shrinks back into the card. The card's live
// subtree moves into the transition while it runs (through a global key) and back when it ends.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/slotted.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/container_motion.h"
#include "tessel_ui/theme/theme.h"
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {

enum class OpenContainerTransition { push, morph };

class OpenContainer : public tk::StatefulView {
 public:
  using ClosedBuilder = std::function<tk::ViewPtr(tk::BuildContext&, std::function<void()> openContainer)>;
  using OpenBuilder = std::function<tk::ViewPtr(tk::BuildContext&, std::function<void(std::any)> closeContainer)>;
  OpenContainer(ClosedBuilder closed, OpenBuilder open) : closedBuilder(std::move(closed)), openBuilder(std::move(open)) {}
  ClosedBuilder closedBuilder;
  OpenBuilder openBuilder;
  // The card's rounded-superellipse corners; none for square ones.
  std::optional<tk::BorderRadius> closedShape;
  std::function<void(std::any)> onClosed;
  bool clip = true;
  OpenContainerTransition transitionType = OpenContainerTransition::push;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The route of a morphing container: the page grows out of the card and closes back into it,
// recedes the route below, and follows a two-axis drag. Created by OpenContainer.
class ContainerRoute : public CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<tk::ModalRoute>>> {
 public:
  ContainerRoute(OpenContainer::ClosedBuilder closed, OpenContainer::OpenBuilder open, tk::BorderRadius closedRadius,
                 std::shared_ptr<tk::GlobalKeyBase> hideableKey, std::shared_ptr<tk::GlobalKeyBase> closedBuilderKey);
  ~ContainerRoute() override;
  bool opaque() const override { return true; }

  // Pops the route with `result`.
  void closeContainer(std::any result = {});

  // Read by the transition.
  double openOpacity() const;
  double closedOpacity() const;
  bool settled() const;
  double dragProgress() const;
  std::pair<double, tk::Offset> draggedTransform(tk::Size size, bool rightToLeft) const;
  tk::Rect closedRectAt(tk::Size size, double t) const;
  std::optional<tk::Rect> closedRectIn(tk::Size size) const;
  const DragDismiss* dismiss() const { return dismiss_.get(); }
  const tk::ValueNotifier<tk::Offset>& followOffset() const { return followOffset_; }
  const tk::ValueNotifier<std::optional<tk::Rect>>& closedRect() const { return closedRect_; }
  const tk::BorderRadius& closedRadius() const { return closedRadius_; }
  bool closedCaptured() const { return closedCaptured_.value(); }

  // Route hooks.
  void install() override;
  void didPush() override;
  bool didPop(const std::any& result) override;
  void dispose() override;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                               tk::ViewPtr child) override;

  // Card motion overrides.
  bool recedesBelow() const override { return true; }
  BarItems computeBarItems() override;
  std::optional<double> barItemsUncovering() const override;
  rt::Future<bool> settleTo(double target, std::optional<double> velocity = std::nullopt) override;

  // Drag overrides.
  bool dragBackDismisses() const override { return true; }
  double dragBackSlopOf(tk::PointerDeviceKind) const override { return 10; }
  tk::Offset dragBackTargetOf(tk::Offset offset) const override;
  const tk::SpringDescription& dragBackFollowSpring(bool fromRest) const override;
  bool dragBackPops(tk::Offset offset, tk::Offset velocity) const override;
  std::optional<rt::Future<void>> settleDragBack(bool pops, tk::Offset velocity) override;
  void didStartDragBack() override;
  void didEndDragBack() override;
  void didFollowDragBack(tk::Offset offset) override;

 protected:
  bool snapshotWhileLeaving() const override { return false; }

 private:
  bool followsDrag() const;
  double extentOf(tk::Size size) const;
  void updateOpenSnapshot();
  void takeMeasurements(bool delayForSourceRoute);
  void measure();
  void returnClosedChild();
  void dismissFromDrag();
  tk::ModalRoute* sourceRoute() const;

  OpenContainer::ClosedBuilder closedBuilder_;
  OpenContainer::OpenBuilder openBuilder_;
  tk::BorderRadius closedRadius_;
  std::shared_ptr<tk::GlobalKeyBase> hideableKey_, closedBuilderKey_;
  tk::ModalRoute* source_ = nullptr;
  std::weak_ptr<const bool> sourceLife_;
  bool sourceRecedes_ = false;
  tk::ValueNotifier<tk::Offset> followOffset_{tk::Offset{}};
  std::shared_ptr<DragDismiss> dismiss_;
  tk::ValueNotifier<std::optional<tk::Rect>> closedRect_{std::nullopt};
  tk::ValueNotifier<bool> closedCaptured_{false};
  tk::ValueNotifier<ThemeDataPtr> capturedTheme_{nullptr};
  // The scopes set between the navigator and the card, nearest the card first, each setting itself
  // again around another child: the flying copy is built above the card's page.
  std::vector<std::function<tk::ViewPtr(tk::ViewPtr)>> capturedScopes_;
  std::unique_ptr<tk::MergedListenable> closedChanges_;
  tk::SnapshotController closedSnapshot_{true};
  tk::SnapshotController openSnapshot_{false};
  tk::ViewPtr closedChild_;
  int followToken_ = 0, statusToken_ = 0, pushStatusToken_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Draws a container route's page: the card and the open page clipped to the moving container,
// cross-faded, with a soft shadow in light themes; the page plainly once settled open.
class ContainerTransition : public tk::SlottedRenderObjectView {
 public:
  ContainerTransition(ContainerRoute* route, tk::ViewPtr closed, tk::ViewPtr open)
      : route(route), closed(std::move(closed)), open(std::move(open)) {}
  ContainerRoute* route;
  tk::ViewPtr closed, open;
  tk::Color pageColor, settledColor;
  int slotCount() const override { return 2; }
  tk::ViewPtr childForSlot(int slot) const override { return slot == 0 ? closed : open; }
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// The frame of the container for a route at its current state in a box of `size`; none when
// settled open. `cut` blends a reversed opening into the closing path.
struct ContainerCut {
  double t;
  ZoomFrame closing, opening;
};
std::optional<ZoomFrame> containerFrameOf(const ContainerRoute& route, tk::Size size, bool rightToLeft, const std::optional<ContainerCut>& cut);
// The closed and open ends of the route's frames in a box of `size`: the closed radius scaled by
// the closed width over the measured card's width, mirrored for right-to-left text.
ZoomEnds containerEndsOf(const ContainerRoute& route, tk::Size size, bool rightToLeft);

}  // namespace tessel
