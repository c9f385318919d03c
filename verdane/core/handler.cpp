/*
 * Maps typed operations onto core methods and turns the JSON answers back into typed values. An
 * operation builds its arguments from a parameter record or with kv, sends them through query,
 * find or command, and checks the shape of the answer before a record reader sees it. The choice
 * among those three settles what a null answer means: an error, an absent value or nothing of
 * interest. Failures travel to the awaiting caller as exceptions, except through
 * commandUnobserved, which logs them. The code keeps no state of its own between calls.
 */
#include "verdane/core/handler.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include <cmath>

namespace ks::core {

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {
// Being noreturn, it lets the helpers below carry on after a failed check without an else branch:
// past the check, the type is certain.
[[noreturn]] void typeError(const char* expected, const Json& j) {
  throw FormatError(QStringLiteral("Expected %1, found %2").arg(QLatin1String(expected), jsonKind(j)));
}
QString castText(const Json& j) {
  if (!j.is_string()) typeError("a text", j);
  return toQ(j.get_ref<const std::string&>());
}
// Returns a copy of the whole object. For large answers use modelOf, or check in place as
// readConfig does.
Json castObject(const Json& j) {
  if (!j.is_object()) typeError("an object", j);
  return j;
}
// The record its reader makes of an object answer.
template <class T>
T modelOf(const Json& j) {
  // Checking and reading the answer in place avoids the full copy that castObject would make.
  if (!j.is_object()) typeError("an object", j);
  return T::fromJson(j);
}
QList<Json> castObjectList(const Json& j) {
  if (!j.is_array()) typeError("a list of objects", j);
  QList<Json> out;
  // One element of the wrong kind fails the whole list, so callers never get a partial result; an
  // empty array gives an empty list.
  for (const auto& e : j) out.append(castObject(e));
  return out;
}
QList<QString> castTextList(const Json& j) {
  if (!j.is_array()) typeError("a list of texts", j);
  QList<QString> out;
  for (const auto& e : j) out.append(castText(e));
  return out;
}
template <class T>
QList<T> castModels(const Json& j) {
  if (!j.is_array()) typeError("a list of objects", j);
  QList<T> out;
  for (const auto& e : j) out.append(T::fromJson(castObject(e)));
  return out;
}
Json jsonList(const QList<Json>& items) {
  // Starting from an explicit array makes an empty list go out as [] and not as null, which is
  // what a default Json holds.
  Json a = Json::array();
  for (const auto& i : items) a.push_back(i);
  return a;
}
Json kv(const char* k, Json v) {
  Json o = Json::object();
  o[k] = std::move(v);
  return o;
}
// Keys and values alternate: kv("id", 7, "response", true) gives {"id": 7, "response": true}. The
// keys must differ, or the second value replaces the first.
Json kv(const char* k1, Json v1, const char* k2, Json v2) {
  Json o = kv(k1, std::move(v1));
  o[k2] = std::move(v2);
  return o;
}
Json textList(const QList<QString>& items) {
  Json a = Json::array();
  for (const auto& i : items) a.push_back(toStd(i));
  return a;
}
}  // namespace

// Only an answer that is not a list throws; entries without a numeric index and a text message are
// skipped. So [{"index": 2, "message": "bad port"}, {"index": "3", "message": "x"}] yields just 2
// -> "bad port". An empty map therefore means that no readable complaint came back.
QMap<int64_t, QString> issuesOf(const Json& result) {
  if (!result.is_array()) typeError("a list", result);
  QMap<int64_t, QString> out;
  for (const auto& e : result) {
    if (!e.is_object()) continue;
    auto index = e.find("index");
    auto message = e.find("message");
    if (index == e.end() || !index->is_number() || message == e.end() || !message->is_string()) continue;
    // Going through double accepts 2 and 2.0 alike, and trunc drops a fraction. If an index
    // repeats, the last message wins, since insert replaces.
    out.insert(int64_t(std::trunc(index->get<double>())), toQ(message->get_ref<const std::string&>()));
  }
  return out;
}

// For methods that must answer: null becomes an error here, so callers go straight to checking the
// shape. Arguments are taken by value, here and in the operations below, because the coroutine
// frame has to own them across co_await; a reference could dangle once the caller has moved on.
QCoro::Task<Json> CoreHandlerInterface::query(CoreMethod method, Json arguments, std::optional<milliseconds> timeout) {
  CoreValue v = co_await invokeMethod(method, std::move(arguments), timeout, nullptr);
  if (v.json.is_null()) throw emptyResultError(method);
  co_return v.json;
}

// For lookups where null is a normal answer meaning nothing there. Transport and core failures
// still throw, so nullopt never stands for a failed call. It takes no timeout, so the client's
// default applies.
QCoro::Task<std::optional<Json>> CoreHandlerInterface::find(CoreMethod method, Json arguments) {
  CoreValue v = co_await invokeMethod(method, std::move(arguments), std::nullopt, nullptr);
  if (v.json.is_null()) co_return std::nullopt;
  co_return v.json;
}

// Awaits completion and discards the answer, null included; a failure still reaches the caller.
QCoro::Task<> CoreHandlerInterface::command(CoreMethod method, Json arguments, std::optional<milliseconds> timeout) {
  co_await invokeMethod(method, std::move(arguments), timeout, nullptr);
}

// Completes normally even when the call fails, so a caller cannot tell the outcome. Use it only
// where a log line is enough.
QCoro::Task<> CoreHandlerInterface::commandUnobserved(CoreMethod method) {
  try {
    co_await invokeMethod(method, nullptr, std::nullopt, nullptr);
  } catch (...) {
    // current_exception has a value only while the handler is active, so it is taken first and
    // then used for both the text and the log level.
    auto e = std::current_exception();
    commonPrint().log(wireName(method) + QStringLiteral(" failed: ") + failureText(e), coreFailureLogLevel(e));
  }
}

QCoro::Task<> CoreHandlerInterface::init(InitParams params) { co_await command(CoreMethod::coreInit, params.toJson()); }

QCoro::Task<bool> CoreHandlerInterface::isInit() {
  Json r = co_await query(CoreMethod::coreInitialized);
  // Strict on purpose of type: 1 or "true" is an error here, not a yes.
  if (!r.is_boolean()) typeError("a truth value", r);
  co_return r.get<bool>();
}

QCoro::Task<> CoreHandlerInterface::forceGc() { co_await command(CoreMethod::coreGc); }

QCoro::Task<CoreMemoryStats> CoreHandlerInterface::getMemoryStats() {
  co_return CoreMemoryStats::fromJson(castObject(co_await query(CoreMethod::coreMemory)));
}

QCoro::Task<> CoreHandlerInterface::crash() { co_await command(CoreMethod::coreCrash); }

QCoro::Task<> CoreHandlerInterface::setupConfig(SetupParams params) {
  // Setup gets 45 s in place of the client's default.
  co_await command(CoreMethod::configSetup, params.toJson(), seconds(45));
}

QCoro::Task<> CoreHandlerInterface::updateConfig(UpdateParams params) {
  Json arguments = params.toJson();
  co_await command(CoreMethod::configUpdate, std::move(arguments));
}

// A null answer becomes nullopt, and a text is handed on unchanged. An empty text is not folded
// into nullopt, so test the optional and not the length.
QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfig(QString path) {
  auto r = co_await find(CoreMethod::configValidate, kv("path", toStd(path)));
  if (!r) co_return std::nullopt;
  co_return castText(*r);
}

QCoro::Task<QString> CoreHandlerInterface::decryptConfig(QString path, QString ageSecretKey) {
  co_return castText(co_await query(CoreMethod::configDecrypt, kv("path", toStd(path), "age-secret-key", toStd(ageSecretKey))));
}

QCoro::Task<Json> CoreHandlerInterface::readConfig(QString path) {
  Json r = co_await query(CoreMethod::configRead, kv("path", toStd(path)));
  // Checked in place because castObject would copy; returning the local by name then lets
  // co_return move it out.
  if (!r.is_object()) typeError("an object", r);
  co_return r;  // a configuration can be large: kept, not copied
}

QCoro::Task<ProfileBase> CoreHandlerInterface::getProfileBase(QString path) {
  co_return modelOf<ProfileBase>(co_await query(CoreMethod::profileBase, kv("path", toStd(path))));
}

QCoro::Task<Json> CoreHandlerInterface::getProfileOutbounds(QString path) {
  co_return castObject(co_await query(CoreMethod::profileOutbounds, kv("path", toStd(path))));
}

QCoro::Task<QString> CoreHandlerInterface::buildProfile(SetupBase base) {
  co_return castText(co_await query(CoreMethod::profileBuild, base.toJson()));
}

QCoro::Task<> CoreHandlerInterface::clearEffect(int64_t profileId) {
  // The directory name is derived from the same id, so the two arguments cannot refer to different
  // profiles.
  co_await command(CoreMethod::profileClearEffect,
                   kv("profile-id", profileId, "directory-name", toStd(storage::profileDiskBasename(profileId))));
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies() {
  co_return modelOf<ProxiesData>(co_await query(CoreMethod::proxyList));
}

QCoro::Task<ChangeProxyResult> CoreHandlerInterface::changeProxy(ChangeProxyParams params) {
  co_return ChangeProxyResult::fromJson(castObject(co_await query(CoreMethod::proxySelect, params.toJson())));
}

QCoro::Task<std::optional<Json>> CoreHandlerInterface::getProxyDefinition(QString name) {
  auto r = co_await find(CoreMethod::proxyDefinition, kv("name", toStd(name)));
  if (!r) co_return std::nullopt;
  co_return castObject(*r);
}

QCoro::Task<Delay> CoreHandlerInterface::testDelay(TestDelayParams params) {
  // The limit is a fixed 30 s; unlike in outboundIp and serviceCheck, it does not follow the
  // parameters.
  co_return Delay::fromJson(castObject(co_await query(CoreMethod::proxyTestDelay, params.toJson(), seconds(30))));
}

// The keys are the indexes the core reports, passed on without a check against the size of the
// list. Check the range before using one as a position.
QCoro::Task<QMap<int64_t, QString>> CoreHandlerInterface::validateProxies(QList<Json> proxies) {
  co_return issuesOf(co_await query(CoreMethod::proxyValidate, kv("proxies", jsonList(proxies))));
}

QCoro::Task<QList<Json>> CoreHandlerInterface::convertProxies(QString path) {
  co_return castObjectList(co_await query(CoreMethod::proxyConvert, kv("path", toStd(path))));
}

QCoro::Task<QList<QString>> CoreHandlerInterface::encodeShareLinks(QList<Json> proxies) {
  co_return castTextList(co_await query(CoreMethod::shareLinkEncode, kv("proxies", jsonList(proxies))));
}

// The answer is a list of lists. An empty inner list is kept, so [[{...}], []] gives two entries
// and outer positions do not shift. One malformed inner element fails the whole call.
QCoro::Task<QList<QList<Json>>> CoreHandlerInterface::decodeShareLinks(QList<QString> lines) {
  Json r = co_await query(CoreMethod::shareLinkDecode, kv("lines", textList(lines)));
  if (!r.is_array()) typeError("a list", r);
  QList<QList<Json>> out;
  for (const auto& e : r) out.append(castObjectList(e));
  co_return out;
}

QCoro::Task<QMap<int64_t, QString>> CoreHandlerInterface::validateFilters(QList<QString> filters) {
  co_return issuesOf(co_await query(CoreMethod::filterValidate, kv("filters", textList(filters))));
}

QCoro::Task<QList<ExternalProvider>> CoreHandlerInterface::getExternalProviders() {
  co_return castModels<ExternalProvider>(co_await query(CoreMethod::providerList));
}

// Null gives nullopt, but an answer of another kind than an object throws, so a malformed reply is
// not mistaken for an unknown name.
QCoro::Task<std::optional<ExternalProvider>> CoreHandlerInterface::getExternalProvider(QString name) {
  auto r = co_await find(CoreMethod::providerGet, kv("name", toStd(name)));
  if (!r) co_return std::nullopt;
  co_return ExternalProvider::fromJson(castObject(*r));
}

QCoro::Task<> CoreHandlerInterface::updateExternalProvider(QString name) {
  co_await command(CoreMethod::providerUpdate, kv("name", toStd(name)));
}

// The content comes before the name, and both are QString, so swapped arguments would compile
// unnoticed.
QCoro::Task<> CoreHandlerInterface::sideLoadExternalProvider(QString data, QString providerName) {
  co_await command(CoreMethod::providerSideLoad, kv("name", toStd(providerName), "data", toStd(data)));
}

QCoro::Task<QString> CoreHandlerInterface::dumpRuleSet(QString path) {
  co_return castText(co_await query(CoreMethod::ruleSetDump, kv("path", toStd(path))));
}

QCoro::Task<> CoreHandlerInterface::updateGeoData(QString type) { co_await command(CoreMethod::geoUpdate, kv("type", toStd(type))); }

QCoro::Task<Traffic> CoreHandlerInterface::getTraffic(bool onlyProxy) {
  co_return Traffic::fromJson(castObject(co_await query(CoreMethod::trafficCurrent, kv("only-proxy", onlyProxy))));
}

QCoro::Task<Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy) {
  co_return Traffic::fromJson(castObject(co_await query(CoreMethod::trafficTotal, kv("only-proxy", onlyProxy))));
}

// A failed reset is only logged, and the caller carries on as after a successful one.
QCoro::Task<> CoreHandlerInterface::resetTraffic() { co_await commandUnobserved(CoreMethod::trafficReset); }

QCoro::Task<QList<TrackerInfo>> CoreHandlerInterface::getConnections() {
  // Nothing is presented, so the callable hands its input back; taking the list by value lets the
  // return move it. Reading still happens inside queryDecoded, and its errors are rethrown at the
  // co_await.
  auto read = getConnectionsWith<QList<TrackerInfo>>([](QList<TrackerInfo> list) { return list; });
  co_return co_await std::move(read);
}

QCoro::Task<int64_t> CoreHandlerInterface::getConnectionCount() {
  Json r = co_await query(CoreMethod::connectionCount);
  if (!r.is_number()) typeError("a number", r);
  // Accepts whole and floating numbers, so 12 and 12.0 both give 12.
  co_return int64_t(std::trunc(r.get<double>()));
}

QCoro::Task<> CoreHandlerInterface::closeConnection(QString id) { co_await command(CoreMethod::connectionClose, kv("id", toStd(id))); }
QCoro::Task<> CoreHandlerInterface::closeConnections() { co_await command(CoreMethod::connectionCloseAll); }
QCoro::Task<> CoreHandlerInterface::resetConnections() { co_await command(CoreMethod::connectionReset); }
QCoro::Task<> CoreHandlerInterface::clearDnsCache() { co_await command(CoreMethod::dnsClearCache); }
QCoro::Task<> CoreHandlerInterface::reportNetworkChange() { co_await command(CoreMethod::networkChanged); }
// Failures to start or stop the log are only logged, while those of the listener calls below reach
// the caller.
QCoro::Task<> CoreHandlerInterface::startLog() { co_await commandUnobserved(CoreMethod::logStart); }
QCoro::Task<> CoreHandlerInterface::stopLog() { co_await commandUnobserved(CoreMethod::logStop); }
QCoro::Task<> CoreHandlerInterface::startListener() { co_await command(CoreMethod::listenerStart); }
QCoro::Task<> CoreHandlerInterface::stopListener() { co_await command(CoreMethod::listenerStop); }

// Both watch values expect a snapshot in reply, and null is an error. It is the same record type
// that routeChanged events deliver to onRouteChanged.
QCoro::Task<RouteSnapshot> CoreHandlerInterface::watchRoute(bool watch) {
  co_return RouteSnapshot::fromJson(castObject(co_await query(CoreMethod::routeWatch, kv("watch", watch))));
}

// With the default factor of 2, 10000 ms gives 25000 ms. The fixed part still leaves 5 s when ms
// is 0.
std::chrono::milliseconds coreGuardFor(int64_t ms, int budgetFactor) { return milliseconds(ms * budgetFactor + 5000); }

QCoro::Task<RouteCheck> CoreHandlerInterface::checkRoutes(CheckRoutesParams params) {
  // The guard comes to 25 s whatever the parameters hold; change the 10000 if the core's own bound
  // for this check changes.
  co_return RouteCheck::fromJson(castObject(co_await query(CoreMethod::routeCheck, params.toJson(), coreGuardFor(10000))));
}

QCoro::Task<OutboundIpResult> CoreHandlerInterface::outboundIp(OutboundIpParams params) {
  const milliseconds limit = coreGuardFor(params.timeout);
  co_return OutboundIpResult::fromJson(castObject(co_await query(CoreMethod::probeOutboundIp, params.toJson(), limit)));
}

QCoro::Task<QList<ServiceCheckItem>> CoreHandlerInterface::serviceCheck(ServiceCheckParams params) {
  // The factor of 6 leaves room for more work than a single probe: a timeout of 5000 ms gives
  // 35000 ms here, against 15000 ms in outboundIp.
  const milliseconds limit = coreGuardFor(params.timeout, 6);
  co_return castModels<ServiceCheckItem>(co_await query(CoreMethod::probeServices, params.toJson(), limit));
}

QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfigBytes(QByteArray bytes) {
  // JSON strings hold Unicode text, not arbitrary bytes, so the content travels as Base64: the
  // bytes "abc" go out as "YWJj".
  auto r = co_await find(CoreMethod::configValidateBytes, kv("data", bytes.toBase64().toStdString()));
  if (!r) co_return std::nullopt;
  co_return castText(*r);
}

QCoro::Task<Json> CoreHandlerInterface::getTrafficSnapshot(bool onlyProxy) {
  co_return castObject(co_await query(CoreMethod::trafficSnapshot, kv("only-proxy", onlyProxy)));
}

QCoro::Task<RuleTable> CoreHandlerInterface::getRules() {
  // The table is built where the reply is decoded, which keeps a long rule list off the UI thread
  // when the client uses its worker. The plus sign turns the lambda into a plain function pointer,
  // which has no captures that could go stale.
  auto read = queryDecoded<RuleTable>(*this, CoreMethod::ruleList, nullptr,
                                      +[](const Json& r) { return RuleTable::fromJson(r); });
  co_return co_await std::move(read);
}

QCoro::Task<CompiledRuleSet> CoreHandlerInterface::compileRuleSet(QString name, QString url) {
  Json r = castObject(co_await query(CoreMethod::ruleSetCompile, kv("name", toStd(name), "url", toStd(url))));
  // A missing member gets an error naming its key, while a present one of the wrong kind fails in
  // castText. The lambda refers to r, so it must not outlive this coroutine.
  auto member = [&r](const char* key) -> QString {
    auto it = r.find(key);
    if (it == r.end()) throw FormatError(QStringLiteral("ruleSet.compile: missing \"%1\"").arg(QLatin1String(key)));
    return castText(*it);
  };
  const QString behaviorName = member("behavior");
  const QString formatName = member("format");
  // The name is tried without throwing so that the error can quote the unknown text. Both names
  // must be known before a result is built; no default stands in for one.
  const auto behavior = enumTryName<RuleProviderBehavior>(behaviorName);
  if (!behavior) throw FormatError(QStringLiteral("Unknown rule set behavior: %1").arg(behaviorName));
  const auto format = enumTryName<RuleProviderFormat>(formatName);
  if (!format) throw FormatError(QStringLiteral("Unknown rule set format: %1").arg(formatName));
  CompiledRuleSet out{*behavior, *format};
  co_return out;
}

QCoro::Task<MitmQueryPage> CoreHandlerInterface::queryMitmExchanges(std::optional<int64_t> before,
                                                                    std::optional<int64_t> since, int64_t limit) {
  // Unset bounds are left out and not sent as null. The tests look at presence, not value, so a
  // before of 0 is still sent: before 120 with limit 50 and no since gives {"before": 120,
  // "limit": 50}.
  Json args = Json::object();
  if (before) args["before"] = *before;
  if (since) args["since"] = *since;
  args["limit"] = limit;
  Json r = castObject(co_await query(CoreMethod::mitmQuery, std::move(args)));
  co_return MitmQueryPage::ksReadJson(r);
}

// An id for which the core answers null gives nullopt, so callers must handle an exchange that is
// not there.
QCoro::Task<std::optional<MitmExchange>> CoreHandlerInterface::getMitmExchange(int64_t id) {
  auto r = co_await find(CoreMethod::mitmExchange, kv("id", id));
  if (!r) co_return std::nullopt;
  co_return MitmExchange::ksReadJson(castObject(*r));
}

QCoro::Task<std::optional<MitmBody>> CoreHandlerInterface::getMitmBody(int64_t id, bool response) {
  // The id alone does not settle which body is meant; the flag goes with it, so each exchange can
  // be asked twice, and either answer may be absent.
  auto r = co_await find(CoreMethod::mitmBody, kv("id", id, "response", response));
  if (!r) co_return std::nullopt;
  co_return MitmBody::ksReadJson(castObject(*r));
}

}  // namespace ks::core
