#pragma once
// The typed front of the core: one operation per core method in use, all built on invokeMethod.
#include "verdane/core/models/core_state_records.h"
#include "verdane/core/models/mitm_records.h"
#include "verdane/core/models/route_records.h"
#include "verdane/core/models/selection_records.h"
#include "verdane/core/models/setup_records.h"
#include "verdane/core/spill.h"
#include "verdane/models/app/core_records.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/models/config/rule.h"
#include <QMap>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace ks::core {

// What "ruleSet.compile" reports of a compiled rule set.
struct CompiledRuleSet {
  RuleProviderBehavior behavior = RuleProviderBehavior::domain;
  RuleProviderFormat format = RuleProviderFormat::yaml;
  KS_RECORD(CompiledRuleSet, KS_F(behavior), KS_F(format))
};

class CoreHandlerInterface {
 public:
  virtual ~CoreHandlerInterface() = default;
  // One call; a timeout of none means the client's default (180 s).
  virtual QCoro::Task<CoreValue> invokeMethod(CoreMethod method, Json arguments = nullptr,
                                              std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                              CoreResultModel model = nullptr) = 0;

  QCoro::Task<> init(InitParams params);
  QCoro::Task<bool> isInit();
  QCoro::Task<> forceGc();
  QCoro::Task<CoreMemoryStats> getMemoryStats();
  QCoro::Task<> crash();
  QCoro::Task<> setupConfig(SetupParams params);
  QCoro::Task<> updateConfig(UpdateParams params);
  QCoro::Task<std::optional<QString>> validateConfig(QString path);
  QCoro::Task<QString> decryptConfig(QString path, QString ageSecretKey);
  QCoro::Task<Json> readConfig(QString path);
  QCoro::Task<ProfileBase> getProfileBase(QString path);
  QCoro::Task<Json> getProfileOutbounds(QString path);
  QCoro::Task<QString> buildProfile(SetupBase base);
  QCoro::Task<> clearEffect(int64_t profileId);
  QCoro::Task<ProxiesData> getProxies();
  QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
  QCoro::Task<std::optional<Json>> getProxyDefinition(QString name);
  QCoro::Task<Delay> testDelay(TestDelayParams params);
  QCoro::Task<QMap<int64_t, QString>> validateProxies(QList<Json> proxies);
  QCoro::Task<QList<Json>> convertProxies(QString path);
  QCoro::Task<QList<QString>> encodeShareLinks(QList<Json> proxies);
  QCoro::Task<QList<QList<Json>>> decodeShareLinks(QList<QString> lines);
  QCoro::Task<QMap<int64_t, QString>> validateFilters(QList<QString> filters);
  QCoro::Task<QList<ExternalProvider>> getExternalProviders();
  QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
  QCoro::Task<> updateExternalProvider(QString name);
  QCoro::Task<> sideLoadExternalProvider(QString data, QString providerName);
  QCoro::Task<QString> dumpRuleSet(QString path);
  QCoro::Task<> updateGeoData(QString type);
  QCoro::Task<Traffic> getTraffic(bool onlyProxy);
  QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
  QCoro::Task<> resetTraffic();
  QCoro::Task<int64_t> getConnectionCount();
  QCoro::Task<> closeConnection(QString id);
  QCoro::Task<> closeConnections();
  QCoro::Task<> resetConnections();
  QCoro::Task<> clearDnsCache();
  QCoro::Task<> reportNetworkChange();
  QCoro::Task<> startLog();
  QCoro::Task<> stopLog();
  QCoro::Task<> startListener();
  QCoro::Task<> stopListener();
  QCoro::Task<RouteSnapshot> watchRoute(bool watch);
  QCoro::Task<RouteCheck> checkRoutes(CheckRoutesParams params);
  QCoro::Task<OutboundIpResult> outboundIp(OutboundIpParams params);
  QCoro::Task<QList<ServiceCheckItem>> serviceCheck(ServiceCheckParams params);
  QCoro::Task<std::optional<QString>> validateConfigBytes(QByteArray bytes);
  QCoro::Task<Json> getTrafficSnapshot(bool onlyProxy);
  QCoro::Task<RuleTable> getRules();
  QCoro::Task<CompiledRuleSet> compileRuleSet(QString name, QString url = {});
  QCoro::Task<MitmQueryPage> queryMitmExchanges(std::optional<int64_t> before, std::optional<int64_t> since,
                                                int64_t limit);
  QCoro::Task<std::optional<MitmExchange>> getMitmExchange(int64_t id);
  QCoro::Task<std::optional<MitmBody>> getMitmBody(int64_t id, bool response);

  // The connection list turned into the caller's value where the reply is decoded (off the UI
  // thread for large frames); `present` may use only its input and what it captured.
  template <class T, class Present>
  QCoro::Task<T> getConnectionsWith(Present present);
  // The connection list as it came: getConnectionsWith with nothing to present.
  QCoro::Task<QList<TrackerInfo>> getConnections();

 protected:
  QCoro::Task<Json> query(CoreMethod method, Json arguments = nullptr,
                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  QCoro::Task<std::optional<Json>> find(CoreMethod method, Json arguments = nullptr);
  QCoro::Task<> command(CoreMethod method, Json arguments = nullptr,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  QCoro::Task<> commandUnobserved(CoreMethod method);
};

// One call whose answer is read into its value where the reply is decoded: in the client's
// worker for a large or spilled reply, so that reading and freeing a big answer stays off the
// UI thread. An empty answer and a failure of the reader reach the caller as thrown errors.
// `read` takes the answer as an rvalue (Json&& or const Json&): it may keep its contents.
template <class T, class Read>
QCoro::Task<T> queryDecoded(CoreHandlerInterface& handler, CoreMethod method, Json arguments, Read read) {
  struct Decoded {
    std::optional<T> value;
    std::exception_ptr error;
  };
  CoreResultModel model = [method, read](Json& r) -> std::any {
    auto out = std::make_shared<Decoded>();
    try {
      if (r.is_null()) throw emptyResultError(method);
      out->value.emplace(read(std::move(r)));
    } catch (...) {
      out->error = std::current_exception();
    }
    return out;
  };
  auto call = handler.invokeMethod(method, std::move(arguments), std::nullopt, std::move(model));
  CoreValue v = co_await std::move(call);
  if (!v.hasModel) {
    if (v.json.is_null()) throw emptyResultError(method);
    co_return read(std::move(v.json));
  }
  const auto decoded = std::any_cast<std::shared_ptr<Decoded>>(v.modelled);
  if (decoded->error) std::rethrow_exception(decoded->error);
  co_return std::move(*decoded->value);
}

template <class T, class Present>
QCoro::Task<T> CoreHandlerInterface::getConnectionsWith(Present present) {
  auto read = queryDecoded<T>(*this, CoreMethod::connectionList, nullptr,
                              [present](const Json& r) { return T(present(trackerInfosOf(r))); });
  co_return co_await std::move(read);
}

// How long the app waits for a core call whose own work is bounded by ms: ms x budgetFactor plus
// 5 s, so the core answers its own time-out before the app gives up.
std::chrono::milliseconds coreGuardFor(int64_t ms, int budgetFactor = 2);

// The index-to-complaint map of a validation answer.
QMap<int64_t, QString> issuesOf(const Json& result);

}  // namespace ks::core
