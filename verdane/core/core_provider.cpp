#include "verdane/core/core_provider.h"

namespace ks::core {

CoreController* buildCoreHandler(sc::Ref) { return &coreController(); }

}  // namespace ks::core
