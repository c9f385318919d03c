/*
 * Obtains the remote configuration from several sources at once and finds an API host from it that
 * answers. A fetch round lets the sources race, prefers the lower source index, and applies a
 * result by storing it, telling listeners and, when the hosts changed, starting a host search. A
 * host that passes its probe is marked validated for a limited time and becomes the API client's
 * base. Concurrent callers share the futures of running work, and a generation counter turns the
 * results of superseded probes into nothing. The coroutines use this object while they run, so
 * close() has to come before its destruction.
 */
#include "verdane/common/panel/config_service.h"

#include "platform/base/logger.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/dns_txt.h"
#include "verdane/common/panel/oss_config_codec.h"
#include "verdane/common/panel/panel_kind.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/common/panel/site_settings.h"
#include "verdane/l10n/app_localizations.h"
#include <QDateTime>
#include <QRegularExpression>

#include "platform/base/regex.h"
#include <QUrlQuery>

namespace ks::panel {

namespace {

const QString kCacheKey = QStringLiteral("cached_remote_config");

// A signal that fires once; later fires are ignored.
struct Signal {
  rt::Completer<void> c;
  void fire() {
    if (!c.isCompleted()) c.complete();
  }
  bool fired() const { return c.isCompleted(); }
  rt::Future<void> future() const { return c.future(); }
};

// Resumes when any of the futures settles, or after timeoutMs when given.
QCoro::Task<> waitAny(std::vector<rt::Future<void>> futures, std::optional<rt::Millis> timeoutMs = std::nullopt) {
  // The signal is shared with the callbacks because the futures that lose the race may settle
  // after this coroutine has ended. With no futures and no time-out, nothing would ever resume the
  // caller.
  auto done = std::make_shared<Signal>();
  for (const auto& f : futures) f.onSettled([done] { done->fire(); });
  rt::Timer timer;
  if (timeoutMs) timer = rt::Timer::once(*timeoutMs, [done] { done->fire(); });
  auto future = done->future();
  co_await future;
}

// Waits for f up to ms; failures and the time-out are swallowed.
template <class T>
QCoro::Task<> awaitWithin(rt::Future<T> f, rt::Millis ms) {
  // The typed future is reduced to one that completes on success and failure alike, so the wait
  // itself does not throw. A time-out does not stop the work behind f; a caller that needs to know
  // tests f.isDone() afterwards, as checkAvailabilityImpl does.
  rt::Future<void> settled;
  {
    rt::Completer<void> c;
    settled = c.future();
    f.onSettled([c]() mutable {
      if (!c.isCompleted()) c.complete();
    });
  }
  std::vector<rt::Future<void>> list{settled};
  co_await waitAny(std::move(list), ms);
}

QString cannotGetConfigText() { return currentAppLocalizations().cannotGetConfig(); }

void logInfo(const QString& text) { commonPrint().log(text, LogLevel::info); }

// A client that sends through the given function (the configuration client's interceptors).
class SendThrough : public files::HttpClient {
 public:
  explicit SendThrough(std::function<QCoro::Task<files::HttpReply>(files::HttpRequest)> send) : send_(std::move(send)) {}
  // Wraps the plain GET in a request so that both entry points pass through the same function.
  QCoro::Task<files::HttpReply> get(QUrl url, files::HttpHeaders headers) override {
    files::HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return send_(std::move(request));
  }
  QCoro::Task<files::HttpReply> send(files::HttpRequest request) override { return send_(std::move(request)); }

 private:
  std::function<QCoro::Task<files::HttpReply>(files::HttpRequest)> send_;
};

}  // namespace

QStringList splitRemoteConfigSources(const QString& text) {
  // White space and semicolons separate, commas do not: "a;b c" gives three sources. The order
  // matters, since a source's position is its priority in a fetch round.
  static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

QStringList remoteConfigSourcesSetting() {
  const QString fromEnv = QString::fromLocal8Bit(qgetenv("KESTROVA_REMOTE_CONFIG_SOURCES")).trimmed();
  // A blank environment value counts as unset, and the built-in list is used then.
  return splitRemoteConfigSources(fromEnv.isEmpty() ? QString::fromUtf8(KESTROVA_REMOTE_CONFIG_SOURCES) : fromEnv);
}

bool shouldForceOssNetworkEnsure(bool force, bool hasConfig, std::optional<rt::Millis> lastFetchAt, rt::Millis now) {
  // The limit is inclusive: after a fetch at 10000, a call at 69999 is still covered and one at
  // 70000 fetches again. A configuration restored from the cache does not set the fetch time, so
  // it alone does not hold back a fetch.
  return force || !hasConfig || !lastFetchAt || now - *lastFetchAt >= 60000;
}

std::optional<int> preferredOssSourceIndex(const QList<int>& withHost, const QList<int>& withoutHost) {
  // A reachable host outweighs source priority: with source 2 in the first list and source 0 in
  // the second, the answer is 2. The index matters just within one list.
  if (!withHost.isEmpty()) return *std::min_element(withHost.begin(), withHost.end());
  if (!withoutHost.isEmpty()) return *std::min_element(withoutHost.begin(), withoutHost.end());
  return std::nullopt;
}

QString cacheBustedOssUrl(const QString& url, qint64 nowMs) {
  QUrl u(url);
  const QUrlQuery old(u);
  QUrlQuery next;
  QSet<QString> seen;
  const QString stamp = QString::number(nowMs);
  // One value per key: the first one of a repeated key survives; an existing stamp keeps its place.
  for (const auto& [k, v] : old.queryItems(QUrl::FullyDecoded)) {
    if (seen.contains(k)) continue;
    seen.insert(k);
    // The items were read fully decoded, so they are encoded again here; an "&" or "=" inside a
    // value would otherwise split the query. As an example, "a=1&_oss=5&a=2" becomes "a=1"
    // followed by "_oss" with the new stamp.
    next.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)),
                      k == QLatin1String("_oss") ? stamp : QString::fromLatin1(QUrl::toPercentEncoding(v)));
  }
  if (!seen.contains(QStringLiteral("_oss"))) next.addQueryItem(QStringLiteral("_oss"), stamp);
  u.setQuery(next);
  return u.toString(QUrl::FullyEncoded);
}

QString sanitizeUserFacingError(const QString& text) {
  // Any white space is a blank (as a script pattern's \s), while word characters (and so word
  // boundaries) are ASCII only: a Chinese sentence before ".Word" is no host name.
  static const QRegularExpression urls(withEcmaScriptSpaces(u"https?://[^\\s，。；;]+"));
  static const QRegularExpression hosts(
      withEcmaScriptSpaces(u"(?:(?<![A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<=[A-Za-z0-9_])(?![A-Za-z0-9_]))"
                           u"[A-Za-z0-9_.-]+\\.[a-zA-Z]{2,}(?:/[^\\s]*)?"));
  static const QRegularExpression separators(withEcmaScriptSpaces(u"\\s*[→:：]\\s*"));
  static const QRegularExpression blanks(withEcmaScriptSpaces(u"\\s{2,}"));
  QString t = text.trimmed();
  if (t.isEmpty()) return QStringLiteral("未知错误");
  // Whole URLs go before bare host names, since the host pattern alone would leave the scheme
  // behind. The separators come next, so that "GET failed: " with its address removed ends as "GET
  // failed". A text that consisted of nothing but an address ends empty and gets the generic
  // wording.
  t.remove(urls);
  t.remove(hosts);
  t.replace(separators, QStringLiteral(" "));
  t.replace(blanks, QStringLiteral(" "));
  t = t.trimmed();
  return t.isEmpty() ? QStringLiteral("未知错误") : t;
}

// Most kinds map to a fixed text, so the transport's own message is not shown for them. The
// transform time-out and unknown kinds do use that message, and it is sanitized first because it
// may name a host. A bad response with status 0 has no number to show and gets the general HTTP
// text.
QString httpErrorMessage(const files::HttpError& error) {
  using K = files::HttpErrorKind;
  switch (error.kind()) {
    case K::connectionTimeout:
    case K::sendTimeout:
    case K::receiveTimeout:
      return QStringLiteral("连接超时");
    case K::badCertificate:
      return QStringLiteral("证书校验失败");
    case K::badResponse:
      return error.status() ? QStringLiteral("HTTP %1").arg(error.status()) : QStringLiteral("HTTP 错误");
    case K::cancelled:
      return QStringLiteral("请求已取消");
    case K::connectionError:
      return QStringLiteral("无法连接");
    case K::transformTimeout:
      return sanitizeUserFacingError(error.message().isEmpty() ? QStringLiteral("transformTimeout") : error.message());
    case K::unknown:
      break;
  }
  return sanitizeUserFacingError(error.message().isEmpty() ? QStringLiteral("unknown") : error.message());
}

bool sameOssHostList(const QList<QString>& a, const QList<QString>& b) { return a == b; }

bool ossDeclaresPpanel(const RemoteConfig& config) {
  return panelKindFromOssType(config.type) == PanelKind::ppanel;
}

// One fetch round's shared state; per-source tasks keep it alive after the round returned.
struct ConfigService::Round {
  int n = 0;
  int finished = 0;
  // Both maps are keyed by source index. A source is entered in withoutHost once its configuration
  // is read and moves to withHost when one of its hosts answers.
  std::map<int, std::pair<RemoteConfig, QString>> withHost;
  std::map<int, RemoteConfig> withoutHost;
  QStringList errors;
  Signal allFinished, anyWithHost, anyFetched, primaryWithHost, primaryFinished;
  // Set when the grace period is over or the round has stopped waiting; from then on a secondary
  // source may apply its configuration without waiting for source 0.
  bool settled = false;
  bool graceStarted = false;
  rt::Timer grace;
  // The lowest source index applied so far. It starts far above the real indexes, so that the
  // first result passes the comparison.
  int bestApplied = 1048576;
  // The configuration held when the round began. Subscription fields are compared with it and not
  // with what another source applied in the meantime.
  std::optional<RemoteConfig> baseline;
  bool raisedSyncFlag = false;
};

// DNS lookups run through sendConfig by way of the wrapper, which gives them the same user agent,
// cancel token and size limit as the other configuration requests.
ConfigService::ConfigService(files::HttpClient& configClient, files::HttpClient& probeClient, ApiService& api,
                             QList<QString> sources, ConfigServiceHooks hooks)
    : configClient_(configClient),
      dnsClient_(std::make_unique<SendThrough>(
          [this](files::HttpRequest request) { return sendConfig(std::move(request), false); })),
      probeClient_(probeClient), api_(api), sources_(std::move(sources)), hooks_(std::move(hooks)) {}

ConfigService::~ConfigService() = default;

QCoro::Task<> ConfigService::close() {
  // Raised before the cancellations so that a coroutine resumed by them cannot start another
  // request. The new generation makes late probe results count for nothing, and the wait that
  // follows is bounded, so close() returns even when a task hangs.
  closing_ = true;
  ++hostProbeGeneration_;
  requestCancel_.cancel(QStringLiteral("closed"));
  probeCancel_.cancel(QStringLiteral("closed"));
  co_await tasks_.drained(kCloseBoundMs);
  if (tasks_.running() > 0)
    logInfo(QStringLiteral("remote configuration closed with %1 tasks still running").arg(tasks_.running()));
}

int ConfigService::listenRemoteConfig(std::function<void()> fn) {
  const int id = nextListener_++;
  listeners_[id] = std::move(fn);
  return id;
}

int ConfigService::listenHostValidated(std::function<void()> fn) {
  const int id = nextListener_++;
  hostListeners_[id] = std::move(fn);
  return id;
}

void ConfigService::unlisten(int id) {
  // Both listener kinds draw their ids from one counter, so an id exists in at most one map and
  // erasing it from both is harmless.
  listeners_.erase(id);
  hostListeners_.erase(id);
}

void ConfigService::notifyRemoteConfig() {
  // A copy is walked because a listener may add or remove listeners while it runs. One that is
  // removed during the pass is still called this time.
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn();
}

void ConfigService::cacheCommConfig(Json config, bool isPpanel) {
  cachedCommConfig_ = std::move(config);
  cachedCommConfigIsPpanel_ = isPpanel;
}

void ConfigService::clearCachedCommConfig() {
  cachedCommConfig_.reset();
  cachedCommConfigIsPpanel_ = false;
}

// ---------------------------------------------------------------------------------------
// Remote configuration

QCoro::Task<RemoteConfig> ConfigService::fetchConfig(bool forceRefresh) {
  // The entry lives in the coroutine frame and counts the call as running across its awaits;
  // close() waits for this count to fall to zero. New coroutines that touch members need one too.
  const files::TaskCount::Entry busy(tasks_);
  if (!forceRefresh && remoteConfig_ && !configFetchInFlight_) {
    RemoteConfig held = *remoteConfig_;
    co_return held;
  }
  if (configFetchInFlight_) {
    rt::Future<RemoteConfig> running = *configFetchInFlight_;
    // A plain call joins whatever is running, and a forced call joins another forced one. A forced
    // call that meets a plain one waits for it to end, ignores how it ended and then starts its
    // own.
    if (!forceRefresh || configFetchInFlightForced_) co_return co_await running;
    try {
      co_await running;
    } catch (...) {
    }
  }
  configFetchInFlightForced_ = forceRefresh;
  rt::Future<RemoteConfig> mine = rt::toFuture(fetchConfigImpl());
  configFetchInFlight_ = mine;
  try {
    RemoteConfig result = co_await mine;
    lastFetchAt_ = rt::backend().now();
    // The slot is cleared only by the fetch that still owns it. resetApiUrl may have emptied it
    // during the wait and a later call may have filled it again, and clearing that one would let a
    // duplicate fetch start.
    if (configFetchInFlight_ && configFetchInFlight_->sameAs(mine)) {
      configFetchInFlight_.reset();
      configFetchInFlightForced_ = false;
    }
    co_return result;
  } catch (...) {
    if (configFetchInFlight_ && configFetchInFlight_->sameAs(mine)) {
      configFetchInFlight_.reset();
      configFetchInFlightForced_ = false;
    }
    throw;
  }
}

QCoro::Task<> ConfigService::ensureOssConfigLoaded(bool force) {
  const files::TaskCount::Entry busy(tasks_);
  try {
    // The cached copy comes first so that a slow network still leaves a configuration to work
    // with. The fetch is then awaited for at most kEnsureBoundMs and goes on by itself after that,
    // and failures are swallowed, so callers must check whether a configuration is there.
    if (!remoteConfig_) co_await loadCachedRemoteConfig();
    if (shouldForceOssNetworkEnsure(force, remoteConfig_.has_value(), lastFetchAt_, rt::backend().now())) {
      rt::Future<RemoteConfig> f = rt::toFuture(fetchConfig(true));
      co_await awaitWithin(f, kEnsureBoundMs);
    } else if (configFetchInFlight_) {
      rt::Future<RemoteConfig> running = *configFetchInFlight_;
      co_await awaitWithin(running, kEnsureBoundMs);
    }
  } catch (...) {
  }
}

QCoro::Task<> ConfigService::refreshRemoteConfigSilently() {
  const files::TaskCount::Entry busy(tasks_);
  if (silentRefreshInFlight_) {
    rt::Future<void> running = *silentRefreshInFlight_;
    co_await running;
    co_return;
  }
  // silentRefreshBody swallows its own failures, which is why the await below needs no try block
  // to be sure of reaching the line that frees the slot.
  rt::Future<void> mine = rt::toFuture(silentRefreshBody());
  silentRefreshInFlight_ = mine;
  co_await mine;
  if (silentRefreshInFlight_ && silentRefreshInFlight_->sameAs(mine)) silentRefreshInFlight_.reset();
}

QCoro::Task<> ConfigService::silentRefreshBody() {
  const files::TaskCount::Entry busy(tasks_);
  try {
    if (shouldForceOssNetworkEnsure(false, remoteConfig_.has_value(), lastFetchAt_, rt::backend().now()))
      co_await fetchConfig(true);
  } catch (...) {
  }
}

QCoro::Task<bool> ConfigService::loadCachedRemoteConfig() {
  const files::TaskCount::Entry busy(tasks_);
  if (remoteConfig_) co_return true;
  try {
    const std::optional<QString> text = hooks_.readSecure ? hooks_.readSecure(kCacheKey) : std::nullopt;
    if (!text || text->isEmpty()) co_return false;
    const Json decoded = parseJson(toStd(*text));
    if (!decoded.is_object()) co_return false;
    const RemoteConfig config = RemoteConfig::fromJson(storage::normalizeStringKeyMap(decoded));
    // Applied without persisting, so the copy is not written back and is not treated as news from
    // the network; no host search starts from here.
    applyRemoteConfig(config, std::nullopt, false, nullptr);
    co_return true;
  } catch (...) {
    logInfo(QStringLiteral("loadCachedRemoteConfig failed: ") + rt::errorText(std::current_exception()));
    co_return false;
  }
}

void ConfigService::applyIfBetter(Round& round, int index, const RemoteConfig& config) {
  // A higher index cannot replace a lower one already applied in this round, while the same index
  // may apply again. The next line also keeps a secondary source from displacing a configuration
  // whose validated host is still fresh.
  if (round.bestApplied < index) return;
  if (index > 0 && remoteConfig_ && hasFreshHostIn(*remoteConfig_)) return;
  round.bestApplied = index;
  applyRemoteConfig(config, std::nullopt, true, &round);
}

QCoro::Task<> ConfigService::runSource(std::shared_ptr<Round> round, int i) {
  const files::TaskCount::Entry busy(tasks_);
  std::optional<RemoteConfig> config;
  try {
    Outcome outcome = co_await fetchFromUrl(sources_.value(i));
    config = outcome.config;
    if (!outcome.error.isEmpty()) round->errors << outcome.error;
    // Fires after the fetch and before the host probe, so the round learns early that source 0 has
    // answered or failed and does not sit through its probes. The repeat near the end covers the
    // path through the catch block.
    if (i == 0) round->primaryFinished.fire();
    if (config) {
      round->withoutHost[i] = *config;
      // A secondary result that arrives while source 0 is still open is held back. It stays in
      // withoutHost, where fetchConfigImpl can pick it after the grace period. The timer holds a
      // weak pointer because the round owns the timer, and a shared one would keep the round alive
      // through itself.
      if (i == 0 || round->primaryFinished.fired() || round->settled) {
        applyIfBetter(*round, i, *config);
      } else if (!round->graceStarted) {
        round->graceStarted = true;
        std::weak_ptr<Round> weak = round;
        round->grace = rt::Timer::once(kGraceMs, [weak] {
          if (auto r = weak.lock()) r->settled = true;
        });
      }
      round->anyFetched.fire();
      RemoteConfig probed = *config;
      std::optional<QString> host = co_await firstAvailableHostUrl(probed);
      if (!host) {
        round->errors << QStringLiteral("配置已拉取，但 API 主机均不可用");
      } else {
        round->withHost[i] = {*config, *host};
        round->withoutHost.erase(i);
        // A late success must not push out a better source. If source 1 was applied and source 0
        // now finds a host, 1 >= 0 holds and source 0 takes over; in the opposite order 0 >= 1
        // fails and source 1 is merely recorded.
        if (round->bestApplied >= i) {
          round->bestApplied = i;
          applyRemoteConfig(*config, host, true, round.get());
        }
        round->anyWithHost.fire();
        if (i == 0) round->primaryWithHost.fire();
      }
    }
  } catch (...) {
    // A configuration that was read stays usable when the host check throws, so it is recorded and
    // the waiting round is released.
    if (config) {
      round->withoutHost[i] = *config;
      applyIfBetter(*round, i, *config);
      round->anyFetched.fire();
    }
    round->errors << QStringLiteral("校验主机失败");
  }
  if (i == 0) round->primaryFinished.fire();
  // Success and failure both arrive here, and the count must cover each source once; otherwise
  // allFinished would not fire and a round with no result would wait forever.
  if (++round->finished == round->n) round->allFinished.fire();
}

QCoro::Task<RemoteConfig> ConfigService::fetchConfigImpl() {
  const files::TaskCount::Entry busy(tasks_);
  auto round = std::make_shared<Round>();
  round->n = int(sources_.size());
  round->baseline = remoteConfig_;
  if (round->n == 0) throw MessageError(cannotGetConfigText());
  for (int i = 0; i < round->n; ++i) rt::spawn(runSource(round, i), QStringLiteral("remote config source"));

  // The first of these to fire shows that something was fetched or that nothing more will come.
  std::vector<rt::Future<void>> first{round->anyWithHost.future(), round->anyFetched.future(),
                                      round->allFinished.future()};
  co_await waitAny(std::move(first));
  // Something arrived, but not from source 0, so the preferred source gets up to kGraceMs more. If
  // it fails meanwhile, primaryFinished ends the wait at once and the secondary result is used.
  if (!round->allFinished.fired() && !round->withHost.count(0) && !round->withoutHost.count(0)) {
    std::vector<rt::Future<void>> primary{round->primaryWithHost.future(), round->primaryFinished.future(),
                                          round->allFinished.future()};
    co_await waitAny(std::move(primary), kGraceMs);
  }
  round->grace.cancel();
  // The round has decided. Sources still running keep the shared round alive and may apply a
  // better result by themselves later.
  round->settled = true;
  // With nothing usable and sources still open, the wait has no time limit, so failure is declared
  // only after the last source has ended. Callers that need a bound put it around the whole fetch.
  if (!round->allFinished.fired() && round->withHost.empty() && round->withoutHost.empty()) {
    rt::Future<void> all = round->allFinished.future();
    co_await all;
  }

  QList<int> withHostKeys, withoutHostKeys;
  for (const auto& [k, v] : round->withHost) withHostKeys << k;
  for (const auto& [k, v] : round->withoutHost) withoutHostKeys << k;
  const std::optional<int> p = preferredOssSourceIndex(withHostKeys, withoutHostKeys);
  if (p && round->withHost.count(*p)) {
    configErrorDetail_.reset();
    const auto [config, host] = round->withHost.at(*p);
    if (round->bestApplied >= *p) {
      round->bestApplied = *p;
      applyRemoteConfig(config, host, true, round.get());
    }
    persistRemoteConfigCache(config);
    co_return config;
  }
  if (p) {
    configErrorDetail_.reset();
    const RemoteConfig config = round->withoutHost.at(*p);
    // The chosen configuration would be a step back here: a better source was applied already, or
    // the current one still has a fresh host. The caller gets the current configuration, and
    // nothing is applied or saved.
    if (round->bestApplied < *p || (*p > 0 && remoteConfig_ && hasFreshHostIn(*remoteConfig_))) {
      RemoteConfig current = remoteConfig_ ? *remoteConfig_ : config;
      co_return current;
    }
    round->bestApplied = *p;
    applyRemoteConfig(config, std::nullopt, true, round.get());
    persistRemoteConfigCache(config);
    co_return config;
  }
  errorCode_ = QStringLiteral("CONFIG_ERROR");
  QStringList distinct;
  for (const QString& e : round->errors) {
    if (e.trimmed().isEmpty()) continue;
    // Texts are compared after sanitizing, so sources that failed for the same reason at different
    // addresses share one line. The exception carries the general text, while the details stay in
    // configErrorDetail_.
    const QString s = sanitizeUserFacingError(e);
    if (!s.isEmpty() && !distinct.contains(s)) distinct << s;
  }
  configErrorDetail_ = distinct.isEmpty() ? QStringLiteral("所有配置源都失败") : distinct.join(u'\n');
  throw MessageError(cannotGetConfigText());
}

QCoro::Task<files::HttpReply> ConfigService::sendConfig(files::HttpRequest request, bool hostProbe) {
  const files::TaskCount::Entry busy(tasks_);
  // The configuration client's interceptors: user agent, the service's cancel token, size cap.
  const QString ua = hooks_.browserUserAgent ? hooks_.browserUserAgent() : QString();
  files::HttpHeaders headers;
  // An existing user agent is dropped whatever its letter case, so that the one from the hook does
  // not become a second header.
  for (const auto& h : request.headers)
    if (h.first.compare("user-agent", Qt::CaseInsensitive) != 0) headers.append(h);
  if (!ua.isEmpty()) headers.append({QByteArrayLiteral("User-Agent"), ua.toUtf8()});
  request.headers = headers;
  // A token set by the caller is kept. Probes get a separate token because resetApiUrl cancels the
  // configuration requests alone; probes under way then run on and are discarded by their
  // generation.
  if (!request.cancel) request.cancel = hostProbe ? probeCancel_ : requestCancel_;
  if (closing_) throw files::HttpError(files::HttpErrorKind::cancelled, QStringLiteral("closed"));
  files::HttpReply reply = co_await configClient_.send(std::move(request));
  if (reply.body.size() > kMaxConfigBytes)
    throw files::HttpError(files::HttpErrorKind::unknown, currentAppLocalizations().configDataTooLarge());
  co_return reply;
}

QCoro::Task<ConfigService::Outcome> ConfigService::fetchFromUrl(QString source) {
  const files::TaskCount::Entry busy(tasks_);
  // The test is case-sensitive, and a source without one of these prefixes is looked up as a DNS
  // name.
  const bool isUrl = source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
  try {
    if (!isUrl) {
      std::optional<RemoteConfig> config = co_await fetchFromDnsTxtRecord(source);
      if (config) co_return Outcome{std::move(config), {}};
      co_return Outcome{std::nullopt, QStringLiteral("DNS TXT 无有效配置")};
    }
    files::HttpRequest request;
    // The changing query value and the no-cache headers work together to get past caches that
    // would hand back an old configuration.
    request.url = QUrl(cacheBustedOssUrl(source, QDateTime::currentMSecsSinceEpoch()));
    request.headers = {{"content-type", "application/json"},
                       {"accept", "*/*"},
                       {"Cache-Control", "no-cache"},
                       {"Pragma", "no-cache"}};
    request.connectTimeoutMs = 15000;
    request.receiveTimeoutMs = 20000;
    // Other statuses come back as replies, so they can be reported by number in the outcome.
    // Failures in this method become texts for the round to collect and are not thrown.
    request.acceptAnyStatus = true;
    const files::HttpReply reply = co_await sendConfig(std::move(request), false);
    if (reply.status != 200)
      co_return Outcome{std::nullopt, QStringLiteral("HTTP ") + (reply.status ? QString::number(reply.status) : "?")};
    const std::optional<Json> decoded = parseOssRemoteJson(Json(toStd(QString::fromUtf8(reply.body))));
    if (!decoded) {
      logInfo(QStringLiteral("OSS payload decode failed: ") + source);
      co_return Outcome{std::nullopt, QStringLiteral("配置解密或解析失败")};
    }
    try {
      co_return Outcome{RemoteConfig::fromJson(*decoded), {}};
    } catch (...) {
      logInfo(QStringLiteral("OSS RemoteConfig.fromJson failed: ") + source + QStringLiteral(" → ") +
              rt::errorText(std::current_exception()));
      co_return Outcome{std::nullopt, QStringLiteral("配置字段解析失败")};
    }
  } catch (const files::HttpError& e) {
    co_return Outcome{std::nullopt, httpErrorMessage(e)};
  } catch (...) {
    co_return Outcome{std::nullopt, sanitizeUserFacingError(rt::errorText(std::current_exception()))};
  }
}

QCoro::Task<std::optional<RemoteConfig>> ConfigService::fetchFromDnsTxtRecord(QString name) {
  const files::TaskCount::Entry busy(tasks_);
  // Handed to the lookup as the test for a payload: JSON that RemoteConfig cannot read is reported
  // as unreadable, so the exception does not escape from the lookup.
  const auto readable = [](const Json& payload) {
    try {
      RemoteConfig::fromJson(storage::normalizeStringKeyMap(payload));
      return true;
    } catch (...) {
      return false;
    }
  };
  std::optional<Json> payload = co_await remoteConfigTxtPayload(*dnsClient_, std::move(name), readable);
  if (!payload) co_return std::nullopt;
  co_return RemoteConfig::fromJson(storage::normalizeStringKeyMap(*payload));
}

void ConfigService::loadCachedOssPanelKind() {
  try {
    // The stored flag tells restoredApiBase which form a saved base needs before a configuration
    // has been loaded. A missing or unreadable flag means false.
    cachedApiUsesPpanelRoutes_ = hooks_.readPpanelRoutesFlag ? hooks_.readPpanelRoutesFlag().value_or(false) : false;
  } catch (...) {
    cachedApiUsesPpanelRoutes_ = false;
  }
}

std::optional<QString> ConfigService::restoredApiBase(const std::optional<QString>& saved) const {
  if (!saved || saved->trimmed().isEmpty()) return std::nullopt;
  return cachedApiUsesPpanelRoutes_ ? normalizePpanelApiBase(*saved) : *saved;
}

void ConfigService::applyRemoteConfig(const RemoteConfig& config, const std::optional<QString>& host,
                                      bool persistCache, Round* round) {
  // Saved before the overwrite, since the change check at the end needs the old value. Listeners
  // then run with the new configuration in place but before the route flag and host are updated,
  // so they should not rely on those two.
  const std::optional<RemoteConfig> previous = remoteConfig_;
  remoteConfig_ = config;
  notifyRemoteConfig();
  cachedApiUsesPpanelRoutes_ = ossDeclaresPpanel(config);
  if (hooks_.storePpanelRoutesFlag) hooks_.storePpanelRoutesFlag(cachedApiUsesPpanelRoutes_);
  // The host is marked before the change check below. That check can then find the validated host
  // in the new list and does not start a second search.
  if (host) {
    availableHostUrl_ = host;
    markHostValidated(canonicalApiBase(*host, config));
  }
  if (persistCache) {
    persistRemoteConfigCache(config);
    onRemoteConfigFetchedFromNetwork(previous, config, round);
  }
}

void ConfigService::persistRemoteConfigCache(const RemoteConfig& config) {
  try {
    if (hooks_.writeSecure) hooks_.writeSecure(kCacheKey, toQ(config.toOssCacheJson().dump()));
  } catch (...) {
  }
}

void ConfigService::onRemoteConfigFetchedFromNetwork(const std::optional<RemoteConfig>& previous,
                                                     const RemoteConfig& config, Round* round) {
  // Compared in the form written to the cache, so fetching the same content again leaves the
  // cached panel data and the host validation untouched.
  if (previous && previous->toOssCacheJson().dump() == config.toOssCacheJson().dump()) return;
  cachedCommConfig_.reset();
  cachedCommConfigIsPpanel_ = false;
  ppanelSiteData_.reset();
  const std::optional<RemoteConfig> baseline = round ? round->baseline : std::nullopt;
  // Several sources may apply in one round. If source 1 changes the subscription fields the flag
  // goes up, and if source 0 then brings back the baseline values it is taken down again.
  // raisedSyncFlag limits this to a flag raised by the same round, so one pending from earlier
  // survives.
  if (baseline && ossSubscriptionSyncFieldsChanged(baseline, config)) {
    if (!ossSubscriptionSyncPending_) {
      if (round) round->raisedSyncFlag = true;
      logInfo(QStringLiteral("[OSS] 订阅关键字段已更新，将在会话就绪后同步节点配置"));
    }
    ossSubscriptionSyncPending_ = true;
  } else if (round && round->raisedSyncFlag) {
    round->raisedSyncFlag = false;
    ossSubscriptionSyncPending_ = false;
  }
  // Validation is kept when the hosts and panel kind are the same, and also when the list changed
  // but still contains the validated host. Otherwise the old host must not be trusted any longer,
  // and a forced search starts in the background.
  if (previous && sameOssHostList(previous->hosts, config.hosts) && ossDeclaresPpanel(*previous) == ossDeclaresPpanel(config))
    return;
  if (validatedHostUrl_ && hostListContainsCanonical(config, *validatedHostUrl_)) {
    availableHostUrl_ = validatedHostUrl_;
    return;
  }
  clearHostValidation();
  availableHostUrl_.reset();
  rt::spawn(findAvailableHost(true), QStringLiteral("host discovery"));
}

// ---------------------------------------------------------------------------------------
// Hosts

QString ConfigService::canonicalApiBase(const QString& url, const std::optional<RemoteConfig>& config) const {
  // The given configuration decides the form, with the held one as a substitute. With neither, the
  // address is treated as not PPanel.
  const std::optional<RemoteConfig>& c = config ? config : remoteConfig_;
  return canonicalApiBaseUrl(url, c && ossDeclaresPpanel(*c));
}

QString ConfigService::preferredTestUrlForApiRoot(const QString& apiRoot, const RemoteConfig& config) const {
  const QString root = removeTrailingSlashes(apiRoot.trimmed());
  if (ossDeclaresPpanel(config)) return siteConfigUrl(root);
  return root + QStringLiteral("/guest/comm/config");
}

bool ConfigService::hostListContainsCanonical(const RemoteConfig& config, const QString& url) const {
  const bool pp = ossDeclaresPpanel(config);
  for (const QString& entry : config.hosts) {
    const QString t = entry.trimmed();
    if (t.isEmpty()) continue;
    // List entries may be written in different ways, so both sides are compared in canonical form;
    // url must already be in that form.
    if (canonicalApiBaseUrl(apiRootForHostEntry(removeTrailingSlashes(t), pp), pp) == url) return true;
  }
  return false;
}

bool ConfigService::isHostValidationFresh(const QString& url) const {
  // The address must match exactly, and an age equal to kValidationLifeMs is already stale.
  return validatedHostUrl_ && hostValidatedAt_ && *validatedHostUrl_ == url &&
         rt::backend().now() - *hostValidatedAt_ < kValidationLifeMs;
}

bool ConfigService::hasFreshHostIn(const RemoteConfig& config) const {
  return validatedHostUrl_ && isHostValidationFresh(*validatedHostUrl_) &&
         hostListContainsCanonical(config, *validatedHostUrl_);
}

void ConfigService::markHostValidated(const QString& url) {
  hostValidatedAt_ = rt::backend().now();
  // Pass the canonical form, because later freshness checks compare the text as it stands. Just
  // the host error is cleared here, so a configuration error survives a good probe. Listeners run
  // last, when the validation state is complete.
  validatedHostUrl_ = url;
  availableHostUrl_ = url;
  if (errorCode_ == QLatin1String("API_HOST_ERROR")) errorCode_.reset();
  apiHostErrorDetail_.reset();
  ++hostValidationVersion_;
  auto copy = hostListeners_;
  for (auto& [id, fn] : copy) fn();
}

void ConfigService::clearHostValidation() {
  validatedHostUrl_.reset();
  hostValidatedAt_.reset();
}

// A probe that brought no data leaves the earlier cached data in place.
void ConfigService::applyHostProbeResult(const HostProbeResult& result) {
  if (result.commConfig) {
    cachedCommConfig_ = result.commConfig;
    cachedCommConfigIsPpanel_ = result.isPpanel;
  }
  if (result.siteData) ppanelSiteData_ = result.siteData;
}

QCoro::Task<HostProbeResult> ConfigService::probeApiRoot(QString apiRoot, RemoteConfig config, bool quick, bool viaProxy) {
  const files::TaskCount::Entry busy(tasks_);
  const bool pp = ossDeclaresPpanel(config);
  const QString root = removeTrailingSlashes(apiRoot);
  files::HttpRequest request;
  request.url = QUrl(pp ? siteConfigUrl(root) : root + QStringLiteral("/guest/comm/config"));
  request.headers = {{"content-type", "application/json"}, {"accept", "application/json"}};
  request.connectTimeoutMs = quick ? 4000 : 8000;
  request.receiveTimeoutMs = quick ? 4000 : 8000;
  request.acceptAnyStatus = true;
  files::HttpReply reply;
  // The proxied probe uses the configuration client, whose sendConfig adds the user agent and
  // token. The direct one goes past that function to a client of its own and therefore has to
  // repeat those steps and the closing check.
  if (viaProxy) {
    reply = co_await sendConfig(std::move(request), true);
  } else {
    const QString ua = hooks_.browserUserAgent ? hooks_.browserUserAgent() : QString();
    if (!ua.isEmpty()) request.headers.append({QByteArrayLiteral("User-Agent"), ua.toUtf8()});
    request.cancel = probeCancel_;
    if (closing_) throw files::HttpError(files::HttpErrorKind::cancelled, QStringLiteral("closed"));
    reply = co_await probeClient_.send(std::move(request));
  }
  if (reply.status != 200)
    throw files::HttpError(files::HttpErrorKind::badResponse, QStringLiteral("HTTP %1").arg(reply.status), reply);
  const auto body = tryParseJson(std::string_view(reply.body.constData(), size_t(reply.body.size())));
  HostProbeResult result;
  result.apiRoot = root;
  result.isPpanel = pp;
  // For this panel kind status 200 is enough, and the settings are an extra that may be missing. A
  // PPanel host must also return an accepted envelope with an object in "data", so a web page
  // answering 200 does not pass there.
  if (!pp) {
    if (body && body->is_object() && body->contains("data") && (*body)["data"].is_object())
      result.commConfig = storage::normalizeStringKeyMap((*body)["data"]);
    co_return result;
  }
  const Json map = body && body->is_object() ? storage::normalizeStringKeyMap(*body) : Json();
  if (!map.is_object() || !map.contains("data") || !map["data"].is_object() || !isOkEnvelope(map))
    throw files::HttpError(files::HttpErrorKind::badResponse, QStringLiteral("site/config invalid"), reply);
  result.siteData = map["data"];
  result.commConfig = siteConfigDataToLegacyCommConfig(map["data"]);
  co_return result;
}

QCoro::Task<ConfigService::HostCheck> ConfigService::checkHost(QString entry, RemoteConfig config, int generation) {
  const files::TaskCount::Entry busy(tasks_);
  // An empty check, with neither result nor error, stands for a skipped or superseded probe. The
  // generation is tested again after the waits below so that outdated work does not move on to the
  // next route.
  if (entry.trimmed().isEmpty() || generation != hostProbeGeneration_) co_return HostCheck{};
  const QString root = apiRootForHostEntry(removeTrailingSlashes(entry.trimmed()), ossDeclaresPpanel(config));
  QString e1;
  try {
    HostProbeResult r = co_await probeApiRoot(root, config, false, false);
    co_return HostCheck{std::nullopt, r};
  } catch (const files::HttpError& e) {
    e1 = httpErrorMessage(e);
  } catch (...) {
    e1 = rt::errorText(std::current_exception());
  }
  if (generation != hostProbeGeneration_) co_return HostCheck{};
  // The routes are tried in order: direct, through the running app proxy, then through the
  // embedded proxy. The second is skipped when traffic is not routed through the mixed port.
  if (hooks_.isRoutingThroughMixedPort && hooks_.isRoutingThroughMixedPort()) {
    logInfo(QStringLiteral("[host-probe] direct failed (") + e1 + QStringLiteral("), retry via app proxy"));
    QString e2;
    try {
      HostProbeResult r = co_await probeApiRoot(root, config, false, true);
      co_return HostCheck{std::nullopt, r};
    } catch (const files::HttpError& e) {
      e2 = httpErrorMessage(e);
    } catch (...) {
      e2 = rt::errorText(std::current_exception());
    }
    logInfo(QStringLiteral("[host-probe] app proxy also failed (") + e2 + QStringLiteral("), try builtin"));
  }
  bool enabled = false;
  if (hooks_.enableEmbeddedProxy && !closing_) {
    const QString testUrl = preferredTestUrlForApiRoot(root, config);
    auto enabling = hooks_.enableEmbeddedProxy(testUrl, config);
    enabled = co_await std::move(enabling);
  }
  // When the embedded proxy does not start, the error of the direct attempt is reported, as it
  // says more about the host itself.
  if (!enabled) co_return HostCheck{e1, std::nullopt};
  if (generation != hostProbeGeneration_) co_return HostCheck{};
  try {
    HostProbeResult r = co_await probeApiRoot(root, config, false, true);
    co_return HostCheck{std::nullopt, r};
  } catch (const files::HttpError& e) {
    co_return HostCheck{httpErrorMessage(e), std::nullopt};
  } catch (...) {
    co_return HostCheck{rt::errorText(std::current_exception()), std::nullopt};
  }
}

QCoro::Task<> ConfigService::probeCandidate(QString entry, RemoteConfig config, int generation,
                                            std::function<void(std::optional<HostProbeResult>, std::optional<QString>)> handle) {
  const files::TaskCount::Entry busy(tasks_);
  HostCheck check;
  try {
    check = co_await checkHost(entry, config, generation);
  } catch (...) {
    // An exception still becomes a check, because the search counts answers and would not finish
    // if one candidate stayed silent.
    check = HostCheck{QStringLiteral("探测异常"), std::nullopt};
  }
  handle(check.result, check.error);
}

namespace {
struct Search {
  rt::Completer<std::optional<QString>> done;
  int count = 0;
  QStringList errors;
};
}  // namespace

QCoro::Task<std::optional<QString>> ConfigService::firstAvailableHostUrl(RemoteConfig config, QSet<QString> excludeUrls) {
  const files::TaskCount::Entry busy(tasks_);
  if (config.hosts.isEmpty()) co_return std::nullopt;
  const int g = hostProbeGeneration_;
  const bool pp = ossDeclaresPpanel(config);
  QSet<QString> excluded;
  // Excluded addresses and candidates are brought to the same form, so a different spelling of a
  // failed host is left out too.
  for (const QString& u : excludeUrls) excluded.insert(canonicalApiBaseUrl(u, pp));
  QStringList candidates;
  for (const QString& entry : config.hosts) {
    const QString t = entry.trimmed();
    if (t.isEmpty()) continue;
    const QString canonical = canonicalApiBaseUrl(apiRootForHostEntry(removeTrailingSlashes(t), pp), pp);
    if (!excluded.contains(canonical)) candidates << entry;
  }
  if (candidates.isEmpty()) co_return std::nullopt;
  auto search = std::make_shared<Search>();
  const int total = int(candidates.size());
  // Shared by the probes of one search. The first success completes it and later answers fall
  // through at the first test. A changed generation ends it with none, so that a reset cannot be
  // followed by an old host being validated.
  auto handle = [this, search, g, total, pp](std::optional<HostProbeResult> result, std::optional<QString> error) {
    if (search->done.isCompleted()) return;
    if (hostProbeGeneration_ != g) {
      search->done.complete(std::optional<QString>());
      return;
    }
    if (error) search->errors << *error;
    ++search->count;
    if (result) {
      applyHostProbeResult(*result);
      const QString url = canonicalApiBaseUrl(result->apiRoot, pp);
      markHostValidated(url);
      search->done.complete(std::optional<QString>(url));
      return;
    }
    // The last answer was a failure as well. With 3 candidates and at least two error texts, the
    // message names 3 addresses and the most recent reason. The detail is left alone while some
    // validated host is still fresh.
    if (search->count == total) {
      const bool fresh = validatedHostUrl_ && isHostValidationFresh(*validatedHostUrl_);
      if (!search->errors.isEmpty() && !fresh) {
        const QString last = sanitizeUserFacingError(search->errors.last());
        apiHostErrorDetail_ = search->errors.size() >= 2
                                  ? QStringLiteral("已尝试 %1 个地址均失败，最近：").arg(total) + last
                                  : last;
      }
      search->done.complete(std::optional<QString>());
    }
  };
  // The candidates are probed side by side, so the quickest working host wins and not the first in
  // the list.
  for (const QString& candidate : candidates)
    rt::spawn(probeCandidate(candidate, config, g, handle), QStringLiteral("host probe"));
  auto future = search->done.future();
  co_return co_await future;
}

QCoro::Task<std::optional<QString>> ConfigService::findAvailableHost(bool forceProbe, QSet<QString> excludeUrls) {
  const files::TaskCount::Entry busy(tasks_);
  try {
    co_return co_await findAvailableHostImpl(forceProbe, std::move(excludeUrls));
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> ConfigService::findAvailableHostImpl(bool forceProbe, QSet<QString> excludeUrls) {
  const files::TaskCount::Entry busy(tasks_);
  if (!remoteConfig_) co_await loadCachedRemoteConfig();
  if (!remoteConfig_) co_await fetchConfig(false);
  if (!remoteConfig_ || remoteConfig_->hosts.isEmpty()) co_return std::nullopt;
  // A copy is used because remoteConfig_ may be replaced or cleared during the waits below.
  const RemoteConfig config = *remoteConfig_;
  QSet<QString> excluded;
  for (const QString& u : excludeUrls) excluded.insert(canonicalApiBase(u, config));
  if (!forceProbe) {
    // The known host is tried before a full search: a fresh one is reused without any request, and
    // a stale one gets a quick probe. If that fails it joins the excluded set, so the search does
    // not spend time on it again.
    std::optional<QString> current = availableHostUrl_;
    if (!current && api_.baseUrl() && !api_.baseUrl()->trimmed().isEmpty()) current = api_.baseUrl();
    if (current) current = canonicalApiBase(*current, config);
    if (current && !excluded.contains(*current)) {
      if (isHostValidationFresh(*current)) {
        api_.updateBaseUrl(current);
        co_return current;
      }
      const int g = hostProbeGeneration_;
      bool failed = false;
      try {
        HostProbeResult r = co_await probeApiRoot(*current, config, true, false);
        // If the generation moved during the probe, the answer is ignored and the search below
        // runs; the host is not excluded then, because it did not fail.
        if (g == hostProbeGeneration_) {
          applyHostProbeResult(r);
          markHostValidated(*current);
          api_.updateBaseUrl(current);
          co_return current;
        }
      } catch (...) {
        failed = true;
      }
      if (failed) {
        availableHostUrl_.reset();
        clearHostValidation();
        excluded.insert(*current);
      }
    }
  }
  std::optional<QString> url = co_await firstAvailableHostUrl(config, excluded);
  if (url) api_.updateBaseUrl(url);
  co_return url;
}

QCoro::Task<std::optional<QString>> ConfigService::findNextAvailableHost(QString failedBase) {
  const files::TaskCount::Entry busy(tasks_);
  if (!remoteConfig_) co_await loadCachedRemoteConfig();
  if (!remoteConfig_) co_return std::nullopt;
  // The validation is dropped first, since the failed base may still count as fresh. It is then
  // excluded by name, and the forced search goes straight to the other hosts.
  availableHostUrl_.reset();
  clearHostValidation();
  QSet<QString> exclude{failedBase};
  co_return co_await findAvailableHost(true, exclude);
}

QCoro::Task<bool> ConfigService::checkAvailability(bool forceRefresh) {
  const files::TaskCount::Entry busy(tasks_);
  // A second caller gets the result of the running check, so its own forceRefresh has no effect.
  if (availabilityCheckInFlight_) {
    rt::Future<bool> running = *availabilityCheckInFlight_;
    co_return co_await running;
  }
  rt::Future<bool> mine = rt::toFuture(checkAvailabilityImpl(forceRefresh));
  availabilityCheckInFlight_ = mine;
  try {
    const bool ok = co_await mine;
    if (availabilityCheckInFlight_ && availabilityCheckInFlight_->sameAs(mine)) availabilityCheckInFlight_.reset();
    co_return ok;
  } catch (...) {
    if (availabilityCheckInFlight_ && availabilityCheckInFlight_->sameAs(mine)) availabilityCheckInFlight_.reset();
    throw;
  }
}

QCoro::Task<> ConfigService::awaitAvailabilityCheckIfInFlight() {
  const files::TaskCount::Entry busy(tasks_);
  if (!availabilityCheckInFlight_) co_return;
  rt::Future<bool> running = *availabilityCheckInFlight_;
  try {
    co_await running;
  } catch (...) {
  }
}

QCoro::Task<bool> ConfigService::checkAvailabilityImpl(bool forceRefresh) {
  const files::TaskCount::Entry busy(tasks_);
  try {
    if (!remoteConfig_) co_await loadCachedRemoteConfig();
    std::optional<QString> failure;
    try {
      if (forceRefresh || !remoteConfig_) {
        if (forceRefresh) {
          availableHostUrl_.reset();
          clearHostValidation();
        }
        rt::Future<RemoteConfig> f = rt::toFuture(fetchConfig(true));
        co_await awaitWithin(f, kEnsureBoundMs);
        // A time-out or failed fetch is just noted here. It becomes an error below only when there
        // is no configuration at all; with an older one the host search goes on.
        if (!f.isDone()) failure = QStringLiteral("timeout");
        else if (f.hasError()) failure = rt::errorText(f.error());
      } else {
        rt::spawn(refreshRemoteConfigSilently(), QStringLiteral("silent remote config refresh"));
      }
    } catch (...) {
      failure = rt::errorText(std::current_exception());
    }
    if (failure && !remoteConfig_) {
      errorCode_ = QStringLiteral("CONFIG_ERROR");
      if (!configErrorDetail_ || configErrorDetail_->isEmpty()) {
        const QString t = failure->trimmed();
        // The general failure text would tell the user nothing new as a detail, so it is replaced
        // like an empty one.
        configErrorDetail_ = t.isEmpty() || t == cannotGetConfigText() ? QStringLiteral("所有配置源都失败") : t;
      }
      co_return false;
    }
    const std::optional<QString> url = co_await findAvailableHost(forceRefresh);
    if (url) {
      errorCode_.reset();
      apiHostErrorDetail_.reset();
      configErrorDetail_.reset();
      co_return true;
    }
    errorCode_ = QStringLiteral("API_HOST_ERROR");
    co_return false;
  } catch (...) {
    errorCode_ = QStringLiteral("UNKNOWN_ERROR");
    configErrorDetail_ = rt::errorText(std::current_exception());
    co_return false;
  }
}

bool ConfigService::isHostReady() const {
  const auto& base = api_.baseUrl();
  // Having a base is not enough: a recorded error code blocks readiness, and the validation has to
  // be fresh for this same base when a configuration is held. Readiness therefore runs out with
  // time unless the host is validated again.
  if (!base || base->isEmpty() || errorCode_) return false;
  if (remoteConfig_) return isHostValidationFresh(canonicalApiBase(*base, remoteConfig_));
  return validatedHostUrl_ && isHostValidationFresh(*validatedHostUrl_);
}

void ConfigService::resetApiUrl() {
  // Comes first so that probes already running report nothing into the cleared state.
  ++hostProbeGeneration_;
  try {
    requestCancel_.cancel(QStringLiteral("resetApiUrl"));
  } catch (...) {
  }
  // A cancelled token stays cancelled, so later requests need a new one.
  requestCancel_ = files::CancelToken();
  api_.updateBaseUrl(std::nullopt);
  remoteConfig_.reset();
  availableHostUrl_.reset();
  clearHostValidation();
  silentRefreshInFlight_.reset();
  notifyRemoteConfig();
  try {
    if (hooks_.removeSecure) hooks_.removeSecure(kCacheKey);
  } catch (...) {
  }
  errorCode_.reset();
  apiHostErrorDetail_.reset();
  configErrorDetail_.reset();
  cachedCommConfig_.reset();
  cachedCommConfigIsPpanel_ = false;
  ppanelSiteData_.reset();
  cachedApiUsesPpanelRoutes_ = false;
  lastFetchAt_.reset();
  try {
    if (hooks_.storePpanelRoutesFlag) hooks_.storePpanelRoutesFlag(false);
  } catch (...) {
  }
  // The coroutines behind these futures may still be running. They compare the slot with their own
  // future before clearing it, so a fetch or check started after the reset keeps its place.
  configFetchInFlight_.reset();
  configFetchInFlightForced_ = false;
  availabilityCheckInFlight_.reset();
  if (hooks_.disableEmbeddedProxy) hooks_.disableEmbeddedProxy();
}

}  // namespace ks::panel
