#pragma once
// The window's metrics and settings for the views below.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/widgets/element.h"
#include <cstdint>
#include <set>
#include <utility>

namespace tk {

// The window's metrics and the platform's settings.
struct MediaQueryData {
  Size size{800, 600};
  double devicePixelRatio = 1.0;
  TextScaler textScaler;
  enum class Brightness { light, dark } platformBrightness = Brightness::light;
  EdgeInsets padding, viewPadding, viewInsets;
  double displayCornerRadius = 0;
  bool disableAnimations = false;
  bool boldText = false;
  bool accessibleNavigation = false;
  enum class NavigationMode { traditional, directional } navigationMode = NavigationMode::traditional;
  double touchSlop = 18;
  bool alwaysUse24HourFormat = false;
  bool operator==(const MediaQueryData&) const = default;
};

// Aspects: a resize rebuilds only readers of the size.
enum class MediaAspect : int64_t { size, devicePixelRatio, textScaler, brightness, padding, viewInsets, disableAnimations,
                                   boldText, navigationMode, other };
// Hands the media data down; readers of one aspect (sizeOf...) rebuild only when it changes. The
// binding puts one above the app.
class MediaQuery : public InheritedView {
 public:
  MediaQuery(MediaQueryData d, ViewPtr child) : InheritedView(std::move(child)), data(std::move(d)) {}
  MediaQueryData data;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const MediaQuery&>(old).data != data;
  }
  bool updateShouldNotifyDependent(const InheritedView& old, const std::set<Aspect>& aspects) const override;
  static const MediaQueryData& of(BuildContext& ctx);
  static Size sizeOf(BuildContext& ctx);
  static TextScaler textScalerOf(BuildContext& ctx);
  static double devicePixelRatioOf(BuildContext& ctx);
  static MediaQueryData::Brightness brightnessOf(BuildContext& ctx);
  static bool disableAnimationsOf(BuildContext& ctx);
};

}  // namespace tk
