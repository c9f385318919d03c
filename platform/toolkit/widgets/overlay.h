#pragma once
// The overlay: a stack of entries built above one another.
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

class OverlayState;
class NavigatorState;

// One layer of an overlay, built by its builder; opaque entries hide those below, which stay
// laid out offstage when they maintain state. Shared by whoever inserted it and the overlay.
class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  explicit OverlayEntry(std::function<ViewPtr(BuildContext&)> builder, bool opaque = false, bool maintainState = false)
      : builder(std::move(builder)), opaque_(opaque), maintainState_(maintainState) {}
  std::function<ViewPtr(BuildContext&)> builder;
  bool opaque() const { return opaque_; }
  void setOpaque(bool o);
  bool maintainState() const { return maintainState_; }
  void setMaintainState(bool m);
  void remove();
  void markNeedsBuild();
  bool mounted() const { return overlay_ != nullptr; }
  OverlayState* overlay() const { return overlay_; }
  StateBase* state_ = nullptr;  // the entry's view state, for markNeedsBuild

 private:
  friend class OverlayState;
  bool opaque_, maintainState_;
  OverlayState* overlay_ = nullptr;
};

// Entries are shared.
using OverlayEntryPtr = std::shared_ptr<OverlayEntry>;

// A stack of entries built above one another.
class Overlay : public StatefulView {
 public:
  explicit Overlay(std::vector<OverlayEntryPtr> initial = {}) : initialEntries(std::move(initial)) {}
  std::vector<OverlayEntryPtr> initialEntries;
  Clip clip = Clip::hardEdge;
  std::unique_ptr<StateBase> createState() const override;
  // The nearest (or the outermost) overlay.
  static OverlayState* of(BuildContext& ctx, bool rootOverlay = false);
};

// Holds the overlay's entries in order and rebuilds when they change.
class OverlayState : public State<Overlay> {
 public:
  void initState() override;
  void insert(OverlayEntryPtr e, OverlayEntry* below = nullptr, OverlayEntry* above = nullptr);
  void insertAll(const std::vector<OverlayEntryPtr>& es, OverlayEntry* below = nullptr, OverlayEntry* above = nullptr);
  void remove(OverlayEntry* e);
  const std::vector<OverlayEntryPtr>& entries() const { return entries_; }
  ViewPtr build(BuildContext& ctx) override;
  void dispose() override;

 private:
  std::vector<OverlayEntryPtr> entries_;
};

}  // namespace tk
