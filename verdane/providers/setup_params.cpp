/*
 * Derives the setup patch, the live update parameters and the core options from the stored
 * settings and the remote configuration. The test URL passes through a chain: remoteConfig() feeds
 * ossTestUrl(), which feeds effectiveTestUrl(), and from there it reaches coreOptions() and
 * updateParams(). Settings are watched through selectors, so a change to an unrelated field does
 * not rebuild a result. scriptOutbounds() stands apart: it loads a profile's script, runs it over
 * the configuration the core reads for that profile and parses the outcome.
 */
#include "verdane/providers/setup_params.h"
#include "verdane/common/panel/constant.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/services.h"
#include "verdane/common/storage/script_eval.h"
#include <qcoro/qcorofuture.h>

namespace ks {

QCoro::Task<> RemoteConfigSource::ensureLoaded() const { co_return; }

QCoro::Task<std::optional<RemoteConfig>> RemoteConfigSource::currentOrFetch() const {
  // Goes through the virtual current(), so a source that overrides just that method answers here
  // with what it holds and fetches nothing.
  std::optional<RemoteConfig> held = current();
  co_return held;
}

const RemoteConfigSource* noRemoteConfigSource(sc::Ref) { return nullptr; }

std::optional<RemoteConfig> remoteConfig(sc::Ref ref) {
  const RemoteConfigSource* source = ref.read(remoteConfigSourceProvider);
  return source ? source->current() : std::nullopt;
}

std::optional<QString> ossTestUrl(sc::Ref ref) {
  const std::optional<RemoteConfig> remote = ref.watch(remoteConfigProvider);
  if (!remote) return std::nullopt;
  return panel::validTestUrl(remote->testUrl);
}

QString effectiveTestUrl(sc::Ref ref) {
  const std::optional<QString> user =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.testUrl; }));
  return panel::resolveTestUrl(ref.watch(ossTestUrlProvider), user);
}

SetupPatch setupPatch(sc::Ref ref) {
  SetupPatch s;
  s.testUrlOverride = ref.watch(ossTestUrlProvider);
  // setupOnly() pins the live fields, so changing one of them leaves this patch equal and calls
  // for no new setup; updateParams() carries those changes instead.
  s.patchConfig = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.setupOnly(); }));
  s.appendSystemDns =
      ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& n) { return n.appendSystemDns; }));
  s.bypassPrivateRoute =
      ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& n) { return n.bypassPrivateRoute; }));
  return s;
}

core::CoreOptions coreOptions(sc::Ref ref) {
  core::CoreOptions o;
  o.testUrl = ref.watch(effectiveTestUrlProvider);
  // The setting is inverted: checkCertificate true gives skipCertVerify false.
  o.skipCertVerify = !ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.checkCertificate; }));
  o.delayTestTimeout =
      ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) { return a.delayTestTimeout; }));
  o.mitmCapture = false;
  return o;
}

UpdateParams updateParams(sc::Ref ref) {
  const QStringList credentials = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& n) {
    return sc::SelectValue<QStringList>{n.authentication.credentials()};
  })).value;
  const core::CoreOptions options = ref.watch(coreOptionsProvider);
  // Credentials and options are captured by value. A change in either reruns this function through
  // its own watch, which builds a fresh selector around the new values.
  return ref.watch(sc::select(patchClashConfigProvider, [credentials, options](const PatchClashConfig& p) {
    return p.toUpdateParams(credentials, options);
  }));
}

QCoro::Task<std::optional<ClashConfig>> scriptOutbounds(sc::Ref ref, int64_t profileId) {
  const std::optional<int64_t> scriptId =
      ref.watch(sc::select(profileProvider(profileId), [](const std::optional<Profile>& p) -> std::optional<int64_t> {
        // A custom profile yields no script even if its record still has a scriptId, matching the
        // choice setupState() makes.
        if (!p || p->type == ProfileType::custom) return std::nullopt;
        return p->scriptId;
      }));
  if (!scriptId) co_return std::nullopt;
  const int64_t wanted = *scriptId;
  // Only this script's row counts; the wait below gives the first load.
  ref.watch(sc::select(scriptsProvider, [wanted](const sc::AsyncValue<QList<Script>>& rows) -> std::optional<Script> {
    if (const auto& list = rows.valueOrNone())
      for (const auto& s : *list)
        if (s.id == wanted) return s;
    return std::nullopt;
  }));
  // The watch above yields none while the list is still loading, so the list is awaited here
  // before the script is judged missing.
  auto loaded = ref.container().future(scriptsProvider);
  const QList<Script> scripts = co_await std::move(loaded);
  std::optional<Script> found;
  for (const auto& s : scripts)
    if (s.id == wanted) found = s;
  // The profile may still name a script whose row is gone; that counts as having no script, not as
  // a failure.
  if (!found) co_return std::nullopt;
  // The script's stored text: none for a missing file; a file that cannot be read, or is not
  // UTF-8 text, fails the outbounds.
  auto reading = storage::readTextFileTask(storage::appPath().getScriptPath(QString::number(found->id)));
  const std::optional<QString> text = co_await std::move(reading);
  // Returns before the core is asked for the configuration, so a missing or empty script costs no
  // read or evaluation.
  if (!text || text->isEmpty()) co_return std::nullopt;
  core::CoreController* core = ref.read(core::coreHandlerProvider);
  const storage::ScriptRunner* runner = ref.read(scriptRunnerProvider);
  // The steps run in sequence, each consuming the one before: configuration, evaluated outbounds,
  // parsed ClashConfig. Nothing here catches, so a failure in one of them becomes the provider's
  // error.
  auto read = core->readConfig(profileId);
  Json config = co_await std::move(read);
  auto evaluate = runner->evaluateOutbounds(*text, std::move(config));
  Json outbounds = co_await std::move(evaluate);
  auto parse = clashConfigTask(std::move(outbounds));
  ClashConfig parsed = co_await std::move(parse);
  co_return std::optional<ClashConfig>(std::move(parsed));
}

}  // namespace ks
