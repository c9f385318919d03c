#include "verdane/providers/mitm_state.h"
#include "platform/base/background.h"
#include "platform/base/errors.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/action_mitm.h"
#include "verdane/providers/lists_stored.h"
#include <QDir>
#include <qcoro/qcorofuture.h>

namespace ks {

QCoro::Task<std::optional<MitmExchange>> mitmExchange(sc::Ref ref, int64_t id) {
  core::CoreController* core = ref.read(core::coreHandlerProvider);
  std::optional<MitmExchange> exchange = co_await core->handler().getMitmExchange(id);
  if (exchange && exchange->pending && ref.mounted()) {
    // Still running: read it again while someone watches; disposal drops the timer.
    auto reread = std::make_shared<rt::Timer>(rt::Timer::once(kMitmExchangeRereadMs, [ref]() mutable {
      if (ref.mounted()) ref.invalidateSelf();
    }));
    ref.onDispose([reread] { reread->cancel(); });
  }
  co_return exchange;
}

QCoro::Task<std::optional<MitmModuleContent>> mitmModuleContent(sc::Ref ref, int64_t moduleId) {
  const std::optional<MitmModule> module =
      ref.watch(sc::select(mitmModulesProvider, [moduleId](const sc::AsyncValue<QList<MitmModule>>& modules) {
        std::optional<MitmModule> found;
        if (const auto& list = modules.valueOrNone())
          for (const auto& m : *list)
            if (m.id == moduleId) found = m;
        return found;
      }));
  if (!module) co_return std::nullopt;
  const QString path = QDir(storage::appPath().mitmModulesDirPath()).filePath(module->fileName());
  // None for a missing file; a file that cannot be read, or is not UTF-8 text, fails the content.
  auto read = storage::readTextFileTask(path);
  const std::optional<QString> text = co_await std::move(read);
  if (!text) co_return std::nullopt;
  auto parse = rt::inWorker(&parseMitmModuleJob, MitmModuleSource{*text, module->arguments, module->resources});
  MitmModuleContent content = co_await std::move(parse);
  co_return content;
}

QList<MitmModule> mitmModulesToAgree(sc::Ref ref) {
  const sc::AsyncValue<QList<MitmModule>> modules = ref.watch(mitmModulesProvider);
  QList<MitmModule> out;
  if (const auto& list = modules.valueOrNone())
    for (const auto& m : *list)
      if (m.awaitsConsent()) out << m;
  return out;
}

QCoro::Task<MitmTakeover> mitmTakeover(sc::Ref ref) {
  ref.watch(enabledMitmModulesProvider);
  auto enabled = ref.container().future(enabledMitmModulesProvider);
  co_await std::move(enabled);
  co_return MitmTakeover{};
}

QCoro::Task<OrderedMap<QString, QStringList>> mitmModuleExits(sc::Ref ref) {
  ref.watch(enabledMitmModulesProvider);
  auto enabled = ref.container().future(enabledMitmModulesProvider);
  co_await std::move(enabled);
  co_return OrderedMap<QString, QStringList>{};
}

bool mitmChangeOverridesUser(const MitmNetworkChange& change, const OrderedMap<QString, QString>& hosts,
                             const ProfileOverrides& overrides) {
  const bool replaces = change.entry.has_value() || (change.edit && change.edit->replace);
  const auto dns = [&](DnsOverrideKey k) { return overrides.dnsOverrideKeys.contains(k); };
  switch (change.key) {
    case MitmNetworkKey::nameserver: return replaces && dns(DnsOverrideKey::nameserver);
    case MitmNetworkKey::defaultNameserver: return replaces && dns(DnsOverrideKey::defaultNameserver);
    case MitmNetworkKey::fakeIpFilter: return replaces && dns(DnsOverrideKey::fakeIpFilter);
    case MitmNetworkKey::nameserverPolicy:
      return dns(DnsOverrideKey::nameserverPolicy) && change.entry &&
             overrides.dns.nameserverPolicy.contains(*change.entry);
    case MitmNetworkKey::hosts: return change.entry && hosts.contains(*change.entry);
    case MitmNetworkKey::routeAddress: return false;
    case MitmNetworkKey::routeExcludeAddress:
      return replaces && overrides.tunOverrideKeys.contains(TunOverrideKey::routeExcludeAddress);
    case MitmNetworkKey::bypassDomain: return replaces;
  }
  return false;
}

}  // namespace ks
