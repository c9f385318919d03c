#pragma once
// The barrier that blocks input behind a modal route.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

class Animation;

// A barrier that blocks input below it and can dismiss.
class ModalBarrier : public StatelessView {
 public:
  std::optional<Color> color;
  bool dismissible = true;
  QString semanticsLabel;
  std::function<void()> onDismiss;
  ViewPtr build(BuildContext& ctx) const override;
};

// The barrier whose colour follows an animation (its alpha scaled by the value).
std::shared_ptr<View> AnimatedModalBarrier(Animation* a, std::optional<Color> color, bool dismissible, QString label,
                                           std::function<void()> onDismiss);

}  // namespace tk
