#pragma once
// Motion durations that honour the platform's request for reduced motion.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"

namespace tessel {

// `d`, or zero while the platform asks for animations to be disabled (registers a dependency).
inline tk::Duration motionDurationOf(tk::BuildContext& ctx, tk::Duration d) {
  return tk::MediaQuery::disableAnimationsOf(ctx) ? tk::Duration(0) : d;
}

}  // namespace tessel
