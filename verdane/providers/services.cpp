/*
 * Supplies the service providers' default builders, which throw a StateError naming the provider,
 * so a missing override shows at the first read instead of as a null pointer.
 */
#include "verdane/providers/services.h"
#include "platform/base/errors.h"

namespace ks {

namespace {
[[noreturn]] void notOverridden(const char* name) {
  throw StateError(QStringLiteral("%1 must be overridden before it is read").arg(QLatin1String(name)));
}
}  // namespace

core::CoreService* requireCoreService(sc::Ref) { notOverridden("coreServiceProvider"); }
files::HttpClient* requireHttpClient(sc::Ref) { notOverridden("httpClientProvider"); }
const storage::ScriptRunner* requireScriptRunner(sc::Ref) { notOverridden("scriptRunnerProvider"); }

}  // namespace ks
