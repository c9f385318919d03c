/*
 * Gives the provider a default builder that fails until an override replaces it.
 */
#include "verdane/core/core_provider.h"
#include "platform/base/errors.h"

namespace ks::core {

CoreController* buildCoreHandler(sc::Ref) {
  throw StateError(QStringLiteral("coreHandlerProvider must be overridden before it is read"));
}

}  // namespace ks::core
