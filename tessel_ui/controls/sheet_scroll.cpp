#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/snap_sheet_model.h"

#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"

namespace tessel {

std::unique_ptr<tk::ScrollPosition> PageScrollController::createScrollPosition(tk::PhysicsPtr physics, double initial,
                                                                               const tk::ScrollContext& scrollable) {
  // The scrollable itself carries a replaced position's offset over.
  return std::make_unique<InitialPixelsInRange<>>(std::move(physics), initialPixelsFromTop(scrollable, initial));
}

std::unique_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& ctx, double initialScrollOffset) {
  if (const auto* scope = SheetScrollScope::of(ctx); scope && scope->factory) return scope->factory(initialScrollOffset);
  return std::make_unique<PageScrollController>(initialScrollOffset);
}

}  // namespace tessel

namespace tessel {

namespace {

// Takes the drag a sheet's list receives and shares it between the sheet and the list.
class SheetContentDrag : public tk::CustomScrollActivity {
 public:
  SheetContentDrag(SheetScrollPosition& position) : startedAtEdge_(position.atStartEdge()) {}
  bool applyUserOffset(tk::ScrollPosition& p, double delta) override {
    auto& pos = static_cast<SheetScrollPosition&>(p);
    SheetModel& m = *pos.model;
    if (delta == 0) return true;
    // The list's delta points to its end; the model's axis points up the screen.
    const double a = pos.reversed() ? -delta : delta;
    if (!pos.scrubbing) {
      if (a > 0 && (sheetOwns_ || (pos.atStartEdge() && !m.isOpen()))) {
        sheetOwns_ = true;
        const double rest = a - m.dragBy(a);
        if (rest <= 1e-10) return true;
        sheetOwns_ = false;
        scrollList(pos, pos.reversed() ? -rest : rest);
        return true;
      }
      if (a < 0 && (sheetOwns_ || (startedAtEdge_ && pos.atStartEdge()))) {
        sheetOwns_ = true;
        m.dragBy(a);
        return true;
      }
    }
    scrollList(pos, m.toContent(delta));
    return true;
  }
  bool applyDragEnd(tk::ScrollPosition& p, double velocity) override {
    auto& pos = static_cast<SheetScrollPosition&>(p);
    ended_ = true;
    if (sheetOwns_) {
      pos.model->dragEnd(pos.reversed() ? -velocity : velocity);
      return true;
    }
    // The sheet settles when an earlier part of this drag moved it; the list flings at its own
    // scale (the sheet may have grown since the touch began). The fling ends this activity, so it
    // comes last.
    const double v = pos.model->toContent(velocity);
    pos.model->dragEnd(0);
    pos.goBallistic(v);
    return true;
  }
  void dispose() override {
    // A cancelled drag ends the sheet's part of it too.
    if (!ended_ && model_) model_->dragEnd(0);
  }
  SheetModel* model_ = nullptr;

 private:
  static void scrollList(tk::ScrollPosition& pos, double delta) {
    pos.setPixels(pos.pixels() + pos.physics->applyPhysicsToUserOffset(pos, delta));
  }
  bool startedAtEdge_;
  bool sheetOwns_ = false;
  bool ended_ = false;
};

// What a sheet's list rests in while the sheet settles: idle, of a kind of its own.
class SheetSettlingActivity : public tk::CustomScrollActivity {
 public:
  bool isScrolling() const override { return false; }
};

// Keeps a drag that began in the list alive when the grown sheet lets the list fit.
class SheetContentPhysics : public tk::ScrollPhysics {
 public:
  bool shouldAcceptUserOffset(const tk::ScrollPosition& p) const override {
    const bool dragged = p.activity() == tk::ScrollActivity::drag || dynamic_cast<SheetContentDrag*>(p.customActivity());
    if (dragged && dynamic_cast<const SheetScrollPosition*>(&p)) return true;
    return tk::ScrollPhysics::shouldAcceptUserOffset(p);
  }
  std::shared_ptr<tk::ScrollPhysics> clone() const override { return std::make_shared<SheetContentPhysics>(*this); }
};

}  // namespace

std::unique_ptr<tk::ScrollPosition> SheetScrollController::createScrollPosition(tk::PhysicsPtr physics, double initial,
                                                                                const tk::ScrollContext& scrollable) {
  auto own = std::make_shared<SheetContentPhysics>();
  own->parent = std::move(physics);
  return std::make_unique<SheetScrollPosition>(model, own, initialPixelsFromTop(scrollable, initial));
}

SheetScrollPosition::SheetScrollPosition(SheetModel* m, tk::PhysicsPtr physics, double initial)
    : InitialPixelsInRange(std::move(physics), initial), model(m), settlingMarker_(std::make_shared<SheetSettlingActivity>()) {
  scrollingToken_ = isScrollingNotifier.addListener([this] { followActivity(); });
  if (model) {
    modelAlive_ = model->aliveFlag();
    settlingToken_ = model->settling.addListener([this] { followSettling(); });
  }
}

SheetScrollPosition::~SheetScrollPosition() {
  if (model && modelAlive_ && *modelAlive_) model->settling.removeListener(settlingToken_);
  isScrollingNotifier.removeListener(scrollingToken_);
}

std::shared_ptr<tk::CustomScrollActivity> SheetScrollPosition::restingActivity() {
  return model && modelAlive_ && *modelAlive_ && model->settling.value() ? settlingMarker_ : nullptr;
}

bool SheetScrollPosition::restsWhileSettling() const { return customActivity() == settlingMarker_.get(); }

void SheetScrollPosition::followSettling() {
  // Going idle again puts the marker in or takes it out.
  const bool settling = model->settling.value();
  if (settling ? activity() == tk::ScrollActivity::idle : restsWhileSettling()) goIdle();
}

bool SheetScrollPosition::reversed() const { return axisDirection == tk::AxisDirection::up || axisDirection == tk::AxisDirection::left; }

bool SheetScrollPosition::atStartEdge() const {
  if (!hasContentDimensions()) return true;
  return reversed() ? pixels() >= maxScrollExtent() - 1e-10 : pixels() <= minScrollExtent() + 1e-10;
}

bool SheetScrollPosition::applyViewportDimension(double v) {
  const double old = viewportDimension();
  const bool known = hasContentDimensions() && old > 0;
  const bool accepted = InitialPixelsInRange::applyViewportDimension(v);
  if (known && reversed() && v != old) correctPixels(pixels() - (v - old));
  return accepted;
}

void SheetScrollPosition::pointerScroll(double delta) {
  if (model) {
    SheetModel& m = *model;
    if (m.settling.value() && !m.isOpen()) return;
    // The list's delta points to its end; the sheet's axis points up the screen.
    const double a = reversed() ? -delta : delta;
    if (!scrubbing && atStartEdge() && (a < 0 || !m.isOpen())) {
      m.settleTowards(a);
      return;
    }
  }
  InitialPixelsInRange::pointerScroll(delta);
}

void SheetScrollPosition::followActivity() {
  // A drag of the list begins: the sheet takes its share from the first update on.
  if (!model || activity() != tk::ScrollActivity::drag || !isScrollingNotifier.value()) return;
  auto drag = std::make_shared<SheetContentDrag>(*this);
  drag->model_ = model;
  beginCustomActivity(drag);
}

}  // namespace tessel
