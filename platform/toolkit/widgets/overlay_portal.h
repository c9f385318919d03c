#pragma once
// Shows a view in an overlay, on top of the page, for as long as its controller says so.
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

class OverlayEntry;
class OverlayPortalState;
class OverlayState;

// Shows and hides the overlay child of the one OverlayPortal it is given to. Owned by the state
// that builds the portal; it outlives the portal or is handed a new one.
class OverlayPortalController {
 public:
  ~OverlayPortalController();
  void show();
  void hide();
  void toggle() { isShowing() ? hide() : show(); }
  bool isShowing() const { return showing_; }

 private:
  friend class OverlayPortalState;
  bool showing_ = false;
  OverlayPortalState* portal_ = nullptr;
};

// Builds `child` in place and, while the controller shows it, `overlayChild(ctx)` as the top entry
// of the nearest overlay (the outermost with `rootOverlay`). The overlay child is rebuilt whenever
// the portal is, and lies in the overlay's coordinates (full size, like a stack child).
class OverlayPortal : public StatefulView {
 public:
  OverlayPortal(OverlayPortalController* controller, std::function<ViewPtr(BuildContext&)> overlayChild, ViewPtr child)
      : controller(controller), overlayChild(std::move(overlayChild)), child(std::move(child)) {}
  OverlayPortalController* controller;
  std::function<ViewPtr(BuildContext&)> overlayChild;
  ViewPtr child;
  bool rootOverlay = false;
  std::unique_ptr<StateBase> createState() const override;
};

// The state of an OverlayPortal: owns the overlay entry while shown.
class OverlayPortalState : public State<OverlayPortal> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateView(const View& old) override;
  // Rebuilds the overlay child along with the portal.
  ViewPtr build(BuildContext& ctx) override;
  // Taken out of the tree, the overlay child leaves the overlay in the same frame; it comes back on activation.
  void deactivate() override;
  void activate() override;
  void dispose() override;
  // The overlay the child is shown in; null while hidden.
  OverlayState* overlay() const;

 private:
  friend class OverlayPortalController;
  void attach(OverlayPortalController* c);
  void sync();
  void removeEntry();
  std::shared_ptr<OverlayEntry> entry_;
  OverlayPortalController* controller_ = nullptr;
};

}  // namespace tk
