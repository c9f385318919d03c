#include "verdane/common/panel/embedded_proxy.h"

#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/preferences.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/constant.h"
#include <memory>

namespace ks::panel {

namespace {

QString textAt(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return {};
  return it->is_string() ? toQ(it->get<std::string>()) : toQ(it->dump());
}

// The delay test with an upper bound on the wait; none for a failure or the time-out.
QCoro::Task<std::optional<int>> boundedDelay(const std::function<QCoro::Task<std::optional<int>>(QString, QString, int)>& test,
                                             QString name, QString url, int timeoutMs, int waitMs) {
  struct Race {
    rt::Completer<std::optional<int>> done;
  };
  auto race = std::make_shared<Race>();
  rt::Future<std::optional<int>> call = rt::toFuture(test(name, url, timeoutMs));
  call.onSettled([race, call] {
    if (race->done.isCompleted()) return;
    std::optional<int> v;
    if (!call.hasError()) v = call.get().value_or(-1);
    race->done.complete(v);
  });
  rt::Timer limit = rt::Timer::once(waitMs, [race] {
    if (!race->done.isCompleted()) race->done.complete(std::optional<int>());
  });
  auto f = race->done.future();
  co_return co_await f;
}

}  // namespace

QList<Json> normalizeEmbeddedProxies(const QList<Json>& proxies) {
  QList<Json> out;
  QStringList seen;
  for (const Json& entry : proxies) {
    if (!entry.is_object()) throw FormatError(QStringLiteral("A remote proxy is not a map"));
    const Json copy = storage::normalizeStringKeyMap(entry);
    const QString name = textAt(copy, "name");
    const QString type = textAt(copy, "type");
    if (name.isEmpty() || type.isEmpty() || seen.contains(name)) continue;
    seen << name;
    out << copy;
  }
  return out;
}

Json embeddedProxyConfig(const QList<Json>& proxies, const QStringList& names, int mixedPort) {
  Json config = Json::object();
  config["mixed-port"] = mixedPort;
  config["allow-lan"] = false;
  config["mode"] = "global";
  config["log-level"] = "silent";
  config["ipv6"] = true;
  config["tcp-concurrent"] = true;
  config["unified-delay"] = true;
  config["external-controller"] = "";
  Json list = Json::array();
  for (const Json& p : proxies) list.push_back(p);
  config["proxies"] = list;
  Json members = Json::array();
  for (const QString& n : names) members.push_back(toStd(n));
  Json group = Json::object();
  group["name"] = "GLOBAL";
  group["type"] = "select";
  group["proxies"] = members;
  config["proxy-groups"] = Json::array({group});
  config["rules"] = Json::array({"MATCH,GLOBAL"});
  return config;
}

EmbeddedProxyService::EmbeddedProxyService(EmbeddedProxyHooks hooks, ConfigService* config, int mixedPort)
    : hooks_(std::move(hooks)), config_(config), mixedPort_(mixedPort) {}

std::optional<AppProxyState> EmbeddedProxyService::readState() const {
  try {
    if (!hooks_.appProxyState) return std::nullopt;
    AppProxyState s = hooks_.appProxyState();
    if (!s.initialised) return std::nullopt;
    return s;
  } catch (...) {
    return std::nullopt;
  }
}

QString EmbeddedProxyService::findProxy(const QUrl& url) const {
  if (url.host() == QLatin1String("127.0.0.1")) return QStringLiteral("DIRECT");
  if (enabled_) return QStringLiteral("PROXY localhost:%1").arg(mixedPort_);
  const auto s = readState();
  if (s && s->started && !s->suspended && s->mixedPort > 0) return QStringLiteral("PROXY localhost:%1").arg(s->mixedPort);
  return QStringLiteral("DIRECT");
}

bool EmbeddedProxyService::isRoutingThroughMixedPort() const {
  if (enabled_) return true;
  const auto s = readState();
  return s && s->started && !s->suspended;
}

QString EmbeddedProxyService::defaultTestUrl() const {
  std::optional<QString> remote;
  if (config_ && config_->remoteConfig() && !config_->remoteConfig()->testUrl.isEmpty())
    remote = config_->remoteConfig()->testUrl;
  return resolveTestUrl(remote);
}

QCoro::Task<bool> EmbeddedProxyService::enableFromRemoteConfig(QString testUrl, std::optional<RemoteConfig> config) {
  if (!config && config_) {
    if (config_->remoteConfig()) {
      config = config_->remoteConfig();
    } else {
      try {
        auto fetching = config_->fetchConfig();
        config = co_await std::move(fetching);
      } catch (...) {
        commonPrint().log(QStringLiteral("Enable embedded proxy failed: ") + rt::errorText(std::current_exception()),
                          LogLevel::warning);
        disable();
        co_return false;
      }
    }
  }
  if (!config) co_return false;
  auto enabling = enableWithProxies(config->proxies, testUrl);
  const bool on = co_await std::move(enabling);
  co_return on;
}

QCoro::Task<bool> EmbeddedProxyService::enableWithProxies(QList<Json> proxies, QString testUrl) {
  try {
    const QList<Json> entries = normalizeEmbeddedProxies(proxies);
    QStringList names;
    for (const Json& e : entries)
      if (const QString n = textAt(e, "name"); !n.isEmpty()) names << n;
    if (entries.isEmpty() || names.isEmpty()) co_return false;
    std::function<QCoro::Task<bool>()> task = [this, entries, names, testUrl] {
      return runEnabling(entries, names, testUrl);
    };
    auto running = hooks_.runEmbeddedProxy ? hooks_.runEmbeddedProxy(std::move(task)) : task();
    const bool on = co_await std::move(running);
    co_return on;
  } catch (...) {
    commonPrint().log(QStringLiteral("Enable embedded proxy failed: ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
    disable();
    co_return false;
  }
}

QCoro::Task<bool> EmbeddedProxyService::runEnabling(QList<Json> entries, QStringList names, QString testUrl) {
  if (!hooks_.ensureRuntime) throw StateError(QStringLiteral("no core to run the tunnel"));
  // Calls are made first and awaited after: temporaries in an awaited call do not survive the
  // suspension with this compiler.
  auto runtime = hooks_.ensureRuntime(embeddedProxyConfig(entries, names, mixedPort_), names.first(), defaultTestUrl());
  co_await std::move(runtime);
  auto selecting = selectAvailableProxy(names, testUrl);
  const std::optional<QString> best = co_await std::move(selecting);
  if (best && hooks_.changeProxy) {
    auto changing = hooks_.changeProxy(QStringLiteral("GLOBAL"), *best);
    const QString message = co_await std::move(changing);
    if (message.isEmpty()) {
      enabled_ = true;
      commonPrint().log(QStringLiteral("Embedded proxy enabled: ") + *best, LogLevel::info);
      co_return true;
    }
    commonPrint().log(QStringLiteral("Embedded proxy select failed: ") + message, LogLevel::warning);
  }
  disable();
  co_return false;
}

QCoro::Task<std::optional<QString>> EmbeddedProxyService::selectAvailableProxy(QStringList names, QString preferredTestUrl) {
  QStringList urls;
  if (!preferredTestUrl.isEmpty()) urls << preferredTestUrl;
  urls << defaultTestUrl();
  if (!hooks_.testDelay) co_return std::nullopt;
  for (const QString& url : urls) {
    std::optional<QString> best;
    int bestDelay = 0;
    for (const QString& name : names) {
      auto testing = boundedDelay(hooks_.testDelay, name, url, kDelayTimeoutMs, kDelayWaitMs);
      const std::optional<int> delay = co_await std::move(testing);
      if (!delay || *delay <= 0) continue;
      if (!best || *delay < bestDelay) {
        best = name;
        bestDelay = *delay;
      }
    }
    if (best) co_return best;
  }
  co_return std::nullopt;
}

}  // namespace ks::panel
