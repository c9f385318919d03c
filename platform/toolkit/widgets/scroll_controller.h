#pragma once
// Scroll controllers: the positions of the scrollables they are attached to.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

class BuildContext;

// What a scrollable tells its controller when it asks for a position.
struct ScrollContext {
  AxisDirection axisDirection = AxisDirection::down;
  BuildContext* context = nullptr;          // the scrollable's
  ScrollPosition* oldPosition = nullptr;    // the position being replaced, if any
};

// The scroll positions of the scrollables it is attached to (it owns none): jump and animate them.
// Owned by the caller; it must outlive the scrollables.
class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initialScrollOffset(initialScrollOffset) {}
  ~ScrollController() override;
  double initialScrollOffset;
  bool keepScrollOffset = true;
  virtual std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial);
  // What scrollables call; by default the form above, which knows nothing of the scrollable.
  virtual std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial,
                                                               const ScrollContext& context) {
    return createScrollPosition(std::move(physics), initial);
  }
  void attach(ScrollPosition* p);
  void detach(ScrollPosition* p);
  bool hasClients() const { return !positions_.empty(); }
  ScrollPosition& position() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double v);
  rt::Future<bool> animateTo(double v, Duration d, CurvePtr curve = curves::easeInOut);
  const std::vector<ScrollPosition*>& positions() const { return positions_; }

 private:
  std::vector<ScrollPosition*> positions_;
  std::map<ScrollPosition*, int> tokens_;
};

}  // namespace tk
