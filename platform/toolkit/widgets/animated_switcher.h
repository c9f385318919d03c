#pragma once
// Cross-fades to a new child when its key or type changes.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class Animation;

// Cross-fades from the old child to a new one whose key or type differs; the old one is kept
// until it has faded out.
class AnimatedSwitcher : public StatefulView {
 public:
  AnimatedSwitcher(ViewPtr child, Duration d = ms(200)) : child(std::move(child)), duration(d) {}
  ViewPtr child;
  Duration duration;
  std::optional<Duration> reverseDuration;
  CurvePtr switchInCurve = curves::linear, switchOutCurve = curves::linear;
  // Keeps the durations when the platform asks for reduced motion.
  bool preserveDuration = false;
  // Default: a fade.
  std::function<ViewPtr(ViewPtr child, Animation* animation)> transitionBuilder;
  // Arranges the current child and the outgoing ones (oldest first). Default: a centred stack
  // with the current child on top.
  std::function<ViewPtr(ViewPtr current, Views outgoing)> layoutBuilder;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
