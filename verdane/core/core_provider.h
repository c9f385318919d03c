#pragma once
// The state container's way to the core: every caller reads coreHandlerProvider.
#include "platform/state/container.h"
#include "verdane/core/controller.h"

namespace ks::core {

CoreController* buildCoreHandler(sc::Ref ref);
// The process-wide controller over the one core service; tests override it with their own.
inline constexpr sc::Provider<CoreController*> coreHandlerProvider{"coreHandlerProvider", sc::keepAlive,
                                                                   &buildCoreHandler};

}  // namespace ks::core
