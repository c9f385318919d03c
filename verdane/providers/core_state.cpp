#include "verdane/providers/core_state.h"
#include "verdane/providers/custom_naming.h"
#include "hostlink/platform.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/setup_params.h"
#include "verdane/database/build/profile_build.h"

namespace ks {

db::AppDatabase* requireAppDatabase(sc::Ref) {
  throw StateError(QStringLiteral("appDatabaseProvider must be overridden before it is read"));
}

QCoro::Task<RuleTable> activeRules(sc::Ref ref) {
  ref.listen(coreStatusProvider, [ref](const std::optional<CoreStatus>& previous, const CoreStatus& next) {
    if (next == CoreStatus::connected && previous && *previous != CoreStatus::connected) ref.invalidateSelf();
  });
  core::CoreController* core = ref.read(core::coreHandlerProvider);
  co_return co_await core->handler().getRules();
}

QCoro::Task<ClashConfig> clashConfig(sc::Ref ref, int64_t profileId) {
  const std::optional<Profile> profile = ref.read(profileProvider(profileId));
  if (profile && profile->type == ProfileType::custom) {
    ClashConfig none = ClashConfig::empty();
    co_return none;
  }
  core::CoreController* core = ref.read(core::coreHandlerProvider);
  Json outbounds = co_await core->getProfileOutbounds(profileId);
  auto parse = clashConfigTask(std::move(outbounds));
  co_return co_await std::move(parse);
}

QCoro::Task<std::optional<QString>> profileMatchTarget(sc::Ref ref, int64_t profileId) {
  // Only the type and the last update count: an update of the profile reads the target again.
  const auto profile = ref.watch(sc::select(profileProvider(profileId), [](const std::optional<Profile>& p) {
    std::optional<Profile> key;
    if (p) {
      key.emplace();
      key->id = p->id;
      key->type = p->type;
      key->lastUpdateDate = p->lastUpdateDate;
    }
    return key;
  }));
  if (!profile || profile->type == ProfileType::custom) co_return std::nullopt;
  // A profile script decides the exits; without one the core reads the stored file.
  ref.watch(scriptOutboundsProvider(profileId));
  auto scripted = ref.container().future(scriptOutboundsProvider(profileId));
  const std::optional<ClashConfig> outbounds = co_await std::move(scripted);
  if (outbounds) co_return build::matchTargetOf(outbounds->rules);
  core::CoreController* core = ref.read(core::coreHandlerProvider);
  co_return co_await core->getProfileMatchTarget(profileId);
}

QCoro::Task<std::optional<MitmBodyContent>> mitmBody(sc::Ref ref, MitmBodyKey key) {
  core::CoreController* core = ref.read(core::coreHandlerProvider);
  const std::optional<MitmBody> body = co_await core->handler().getMitmBody(key.id, key.response);
  if (!body) co_return std::nullopt;
  MitmBodyRead input{*body, key.contentType, currentAppLocalizations().mitmGrpcOverLimit(8)};
  auto decode = rt::inWorker([](MitmBodyRead in) { return readMitmBody(in); }, std::move(input));
  MitmBodyContent content = co_await std::move(decode);
  if (content.charset.isEmpty()) co_return content;
  std::optional<QByteArray> transcoded;
  QString failure;
  try {
    // Through the replaceable function value, so the inspector's tests can stand in for the library.
    const hostlink::CharsetTranscoder transcode = hostlink::mitmCharsetTranscoder();
    auto call = transcode(content.bytes, content.charset, content.truncated);
    transcoded = co_await std::move(call);
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (!failure.isEmpty()) {
    commonPrint().log(QStringLiteral("Reading %1 failed: %2").arg(content.charset, failure), LogLevel::warning);
    co_return content;
  }
  if (!transcoded) co_return content;
  MitmCharsetRead again{content, *transcoded, key.contentType};
  auto rebuild = rt::inWorker([](MitmCharsetRead in) { return readMitmCharsetText(in); }, std::move(again));
  co_return co_await std::move(rebuild);
}

namespace {
// A stream of a detached database read, read again after each committed write to `tables`;
// the watch ends with the stream's cell.
template <class T>
rt::Stream<T> watchedRead(sc::Ref ref, QSet<QString> tables, std::function<T(db::Database&)> read) {
  db::AppDatabase* database = ref.read(appDatabaseProvider);
  rt::StreamController<T> controller;
  auto watch = std::make_shared<db::ApartWatch<T>>(
      *database, std::move(tables), std::move(read), [controller](const T& v) mutable { controller.add(v); },
      [controller](const QString& error) mutable {
        controller.addError(std::make_exception_ptr(db::DatabaseError(error)));
      });
  ref.onDispose([watch]() mutable { watch.reset(); });
  return controller.stream();
}
}  // namespace

rt::Stream<OrderedSet<QString>> customGroupNames(sc::Ref ref) {
  return watchedRead<OrderedSet<QString>>(ref, {QStringLiteral("proxy_groups")}, [](db::Database& d) {
    OrderedSet<QString> names;
    for (const auto& n : d.proxyGroupsDao().names()) names.insert(n);
    return names;
  });
}

ProxyVerdicts newProxyVerdicts(sc::Ref) { return std::make_shared<std::unordered_map<std::string, QString>>(); }

QCoro::Task<OrderedMap<int64_t, QString>> customProxyCoreErrors(sc::Ref ref) {
  // The last known list counts while the table is read again; only a change by value recomputes.
  const auto proxies = ref.watch(sc::select(customProxiesProvider, [](const sc::AsyncValue<QList<CustomProxy>>& v) {
    return sc::SelectValue<QList<CustomProxy>>{v.valueOrNone().value_or(QList<CustomProxy>{})};
  }));
  const ProxyVerdicts verdicts = ref.watch(customProxyVerdictsProvider);
  OrderedMap<int64_t, QString> errors;
  if (proxies.value.isEmpty()) co_return errors;
  // Equal definitions share one verdict whatever the order of their keys.
  auto keyOf = [](const CustomProxy& p) { return canonicalDefinition(p.definition); };
  QList<Json> pending;
  std::vector<std::string> pendingKeys;
  // Every definition without a verdict goes, in list order: two equal new ones are both sent.
  for (const auto& p : proxies.value) {
    const std::string k = keyOf(p);
    if (verdicts->count(k)) continue;
    pending << p.definition;
    pendingKeys.push_back(k);
  }
  if (!pending.isEmpty()) {
    core::CoreController* core = ref.read(core::coreHandlerProvider);
    const QMap<int64_t, QString> answer = co_await core->validateProxies(pending);
    for (size_t i = 0; i < pendingKeys.size(); ++i) (*verdicts)[pendingKeys[i]] = answer.value(int64_t(i));
  }
  for (const auto& p : proxies.value) {
    const auto it = verdicts->find(keyOf(p));
    if (it != verdicts->end() && !it->second.isEmpty()) errors.insert(p.id, it->second);
  }
  co_return errors;
}

}  // namespace ks
