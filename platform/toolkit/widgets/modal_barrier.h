#pragma once
// The barrier that blocks input behind a modal route.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

class Animation;

// A barrier that blocks input below it and can dismiss. Its semantics node (labelled, with tap and
// dismiss actions while dismissible) leaves out the insets of `semanticsClip` (not owned), so that
// a sheet over part of it is not read as part of the barrier.
class ModalBarrier : public StatelessView {
 public:
  std::optional<Color> color;
  bool dismissible = true;
  QString semanticsLabel;
  QString semanticsOnTapHint;  // empty: the label
  ValueNotifier<EdgeInsets>* semanticsClip = nullptr;
  std::function<void()> onDismiss;
  ViewPtr build(BuildContext& ctx) const override;
};

// The barrier whose colour follows an animation (its alpha scaled by the value).
std::shared_ptr<View> AnimatedModalBarrier(Animation* a, std::optional<Color> color, bool dismissible, QString label,
                                           std::function<void()> onDismiss);

}  // namespace tk
