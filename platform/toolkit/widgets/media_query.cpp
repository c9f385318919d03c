/*
 * Decides which readers of the media data rebuild after a change and gives them the values. Each
 * static getter registers the calling context under an aspect, and updateShouldNotifyDependent
 * later compares just the fields behind the registered aspects. Without a MediaQuery above, the
 * getters return shared defaults.
 */
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/widgets/element.h"
#include <cstdint>
#include <set>

namespace tk {

bool MediaQuery::updateShouldNotifyDependent(const InheritedView& oldV, const std::set<Aspect>& aspects) const {
  auto& o = static_cast<const MediaQuery&>(oldV).data;
  auto has = [&](MediaAspect a) { return aspects.count(Aspect(int64_t(a))) > 0; };
  // A resize from 800x600 to 1024x600 makes the size and `other` terms true, so a sizeOf reader
  // rebuilds while a brightnessOf reader does not. Fields without an aspect of their own, such as
  // touchSlop, reach readers through `other`.
  return (has(MediaAspect::size) && o.size != data.size) ||
         (has(MediaAspect::devicePixelRatio) && o.devicePixelRatio != data.devicePixelRatio) ||
         (has(MediaAspect::textScaler) && !(o.textScaler == data.textScaler)) ||
         (has(MediaAspect::brightness) && o.platformBrightness != data.platformBrightness) ||
         (has(MediaAspect::padding) && !(o.padding == data.padding && o.viewPadding == data.viewPadding)) ||
         (has(MediaAspect::viewInsets) && !(o.viewInsets == data.viewInsets)) ||
         (has(MediaAspect::disableAnimations) && o.disableAnimations != data.disableAnimations) ||
         (has(MediaAspect::boldText) && o.boldText != data.boldText) ||
         (has(MediaAspect::navigationMode) && o.navigationMode != data.navigationMode) ||
         (has(MediaAspect::other) && !(o == data));
}

static const MediaQueryData& defaultMedia() {
  static MediaQueryData d;
  return d;
}

const MediaQueryData& MediaQuery::of(BuildContext& ctx) {
  // The `other` aspect compares the whole data, so prefer a narrower getter where one field is
  // enough.
  auto* m = ctx.dependOn<MediaQuery>(Aspect(int64_t(MediaAspect::other)));
  return m ? m->data : defaultMedia();
}

// Defines a getter that depends on a single aspect. The aspect must be one that
// updateShouldNotifyDependent checks against the same field, or its readers would miss changes.
#define TK_MQ(fn, T, aspect, field)                                   \
  T MediaQuery::fn(BuildContext& ctx) {                               \
    auto* m = ctx.dependOn<MediaQuery>(Aspect(int64_t(aspect)));      \
    return m ? m->data.field : defaultMedia().field;                  \
  }
TK_MQ(sizeOf, Size, MediaAspect::size, size)
TK_MQ(textScalerOf, TextScaler, MediaAspect::textScaler, textScaler)
TK_MQ(devicePixelRatioOf, double, MediaAspect::devicePixelRatio, devicePixelRatio)
TK_MQ(brightnessOf, MediaQueryData::Brightness, MediaAspect::brightness, platformBrightness)
TK_MQ(disableAnimationsOf, bool, MediaAspect::disableAnimations, disableAnimations)
#undef TK_MQ

}  // namespace tk
