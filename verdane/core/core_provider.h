#pragma once
// The state container's way to the core: every caller reads coreHandlerProvider.
#include "platform/state/container.h"
#include "verdane/core/controller.h"

namespace ks::core {

// Throws: the start-up object (and each test) overrides the provider with its own controller.
CoreController* buildCoreHandler(sc::Ref ref);
// The app's core controller.
inline constexpr sc::Provider<CoreController*> coreHandlerProvider{"coreHandlerProvider", sc::keepAlive,
                                                                   &buildCoreHandler};

}  // namespace ks::core
