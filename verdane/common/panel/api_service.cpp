#include "verdane/common/panel/api_service.h"
#include "platform/base/logger.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/more_links.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"
#include <QUrl>

namespace ks::panel {

std::optional<QByteArray> ApiReply::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return std::nullopt;
}

ApiError::ApiError(HttpErrorKind kind, QString message, std::optional<ApiReply> reply, QString cause)
    : AppException(QStringLiteral("api_request"), std::move(message)), kind_(kind), reply_(std::move(reply)),
      cause_(std::move(cause)) {}

bool apiAllowsAutoReplay(const RequestExtras& extras, const QByteArray& method) {
  if (extras.noRetry) return false;
  if (extras.allowRetry) return true;
  const QByteArray m = method.toUpper();
  return m == "GET" || m == "HEAD";
}

namespace {

Json parseBody(const QByteArray& raw) {
  if (raw.isEmpty()) return nullptr;
  if (auto parsed = tryParseJson(std::string_view(raw.constData(), size_t(raw.size())))) return *parsed;
  return toStd(QString::fromUtf8(raw));
}

ApiReply toApiReply(const files::HttpReply& r) {
  ApiReply out;
  out.status = r.status;
  out.raw = r.body;
  out.headers = r.headers;
  out.body = parseBody(r.body);
  return out;
}

// A text of a JSON value for messages: texts as they are, other values as JSON.
QString valueText(const Json& v) {
  if (v.is_string()) return toQ(v.get_ref<const std::string&>());
  return jsonText(v);
}

}  // namespace

ApiService::ApiService(files::HttpClient& transport, ApiServiceHooks hooks)
    : transport_(transport), hooks_(std::move(hooks)) {
  applyBaseUrl();
}

ApiService::~ApiService() = default;

bool ApiService::isPpanel() const { return hooks_.isPpanel && hooks_.isPpanel(); }

PpanelHttp& ApiService::ppanel() {
  if (!ppanel_) ppanel_ = std::make_unique<PpanelHttp>(*this);
  return *ppanel_;
}

void ApiService::clearPpanelCaches() {
  if (ppanel_) ppanel_->clearCaches();
  for (const auto& fn : cacheClearers_) fn();
}

void ApiService::addCacheClearer(std::function<void()> fn) { cacheClearers_.push_back(std::move(fn)); }

void ApiService::cancelAll(const QString& reason) {
  files::CancelToken old = defaultCancel_;
  defaultCancel_ = files::CancelToken();
  old.cancel(reason);
}

void ApiService::updateBaseUrl(const std::optional<QString>& url) {
  const std::optional<QString> old = baseUrl_;
  std::optional<QString> next = url;
  if (next && !next->trimmed().isEmpty() && isPpanel() && hooks_.normalizePpanelBase)
    next = hooks_.normalizePpanelBase(*next);
  baseUrl_ = next;
  if (baseUrl_ != old) clearPpanelCaches();
  applyBaseUrl();
  if (next && !next->isEmpty() && hooks_.storeBaseUrl) hooks_.storeBaseUrl(*next);
}

void ApiService::restoreBaseUrl(const std::optional<QString>& url) {
  if (url != baseUrl_) clearPpanelCaches();
  baseUrl_ = url;
  applyBaseUrl();
}

void ApiService::applyBaseUrl() {
  QString base = baseUrl_.value_or(QString()).trimmed();
  if (!base.isEmpty() && !base.endsWith(u'/')) base += u'/';
  clientBase_ = base;
}

void ApiService::persistBaseUrl() {
  if (baseUrl_ && !baseUrl_->isEmpty() && hooks_.storeBaseUrl) hooks_.storeBaseUrl(*baseUrl_);
}

QUrl ApiService::requestUrl(const ApiRequest& request) const {
  QString text;
  if (request.path.startsWith(QLatin1String("http:")) || request.path.startsWith(QLatin1String("https:"))) {
    text = request.path;
  } else {
    QString base = request.baseUrl ? request.baseUrl->trimmed() : clientBase_;
    if (!base.isEmpty() && !base.endsWith(u'/')) base += u'/';
    text = base + request.path;
    const QStringList pieces = text.split(QStringLiteral(":/"));
    if (pieces.size() == 2) {
      QString rest = pieces[1];
      while (rest.contains(QLatin1String("//"))) rest.replace(QLatin1String("//"), QLatin1String("/"));
      text = pieces[0] + QStringLiteral(":/") + rest;
    }
  }
  if (!request.query.isEmpty()) {
    QByteArray q;
    for (const auto& [k, v] : request.query) {
      if (!q.isEmpty()) q += '&';
      q += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    text += (text.contains(u'?') ? u'&' : u'?') + QString::fromLatin1(q);
  }
  QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::TolerantMode);
  return url.adjusted(QUrl::NormalizePathSegments);
}

ApiRequest ApiService::withInteractiveTimeout(ApiRequest request) {
  request.connectTimeoutMs = 15000;
  request.sendTimeoutMs = 15000;
  request.receiveTimeoutMs = 20000;
  return request;
}

QCoro::Task<ApiReply> ApiService::send(ApiRequest request) {
  if (!request.cancel) request.cancel = defaultCancel_;
  co_return co_await dispatch(std::move(request));
}

QCoro::Task<ApiReply> ApiService::sendOnce(const ApiRequest& request) {
  files::HttpRequest http;
  http.method = request.method;
  http.url = requestUrl(request);
  const QString ua = hooks_.browserUserAgent ? hooks_.browserUserAgent() : QString();
  HttpHeaders headers{{"Content-Type", request.contentType.isEmpty() ? QByteArray("application/json") : request.contentType},
                      {"Accept", "application/json"}};
  if (!ua.isEmpty()) headers.append({"User-Agent", ua.toUtf8()});
  if (token_ && !request.extras->noToken) headers.append({"Authorization", token_->toUtf8()});
  for (const auto& h : request.headers) {
    headers.removeIf([&](const auto& d) { return d.first.compare(h.first, Qt::CaseInsensitive) == 0; });
    headers.append(h);
  }
  http.headers = std::move(headers);
  if (request.json) http.body = jsonBytes(*request.json);
  else http.body = request.rawBody;
  http.connectTimeoutMs = request.connectTimeoutMs;
  http.sendTimeoutMs = request.sendTimeoutMs;
  http.receiveTimeoutMs = request.receiveTimeoutMs;
  http.acceptAnyStatus = true;  // the status test is ours, below
  http.maxRedirects = request.maxRedirects;
  http.cancel = request.cancel;
  // What the replay policy never sends again, the HTTP stack must not either.
  http.atMostOnce = !apiAllowsAutoReplay(*request.extras, request.method);
  files::HttpReply raw;
  try {
    raw = co_await transport_.send(std::move(http));
  } catch (const files::HttpError& e) {
    std::optional<ApiReply> reply;
    if (e.reply()) reply = toApiReply(*e.reply());
    throw ApiError(e.kind(), e.message(), std::move(reply));
  }
  ApiReply reply = toApiReply(raw);
  // Size guard: a reply announcing more than 10 MiB fails and is never replayed.
  if (auto length = reply.header("content-length")) {
    bool ok = false;
    const qint64 n = length->trimmed().toLongLong(&ok);
    if (ok && n > kMaxReplyBytes) {
      const QString text = currentAppLocalizations().responseDataTooLarge();
      throw ApiError(HttpErrorKind::unknown, text, std::nullopt, text);
    }
  }
  // PPanel tells an expired or revoked session in the envelope of a status-200 reply.
  const bool ppanelCall = request.extras->ppanel || (isPpanel() && !request.extras->noToken && !request.extras->hostProbe);
  if (ppanelCall && reply.status == 200 && isSessionExpiredReply(reply)) {
    const QString message = failureMessage(reply.body).value_or(QStringLiteral("HTTP status %1").arg(reply.status));
    throw ApiError(HttpErrorKind::badResponse, message, std::move(reply));
  }
  if (!request.acceptAnyStatus && (reply.status < 200 || reply.status > 299)) {
    const QString message = QStringLiteral("HTTP status %1").arg(reply.status);
    throw ApiError(HttpErrorKind::badResponse, message, std::move(reply));
  }
  co_return reply;
}

bool ApiService::shouldAutoReplay(const ApiError& error, const ApiRequest& request) const {
  const bool transient = error.kind() == HttpErrorKind::connectionTimeout || error.kind() == HttpErrorKind::sendTimeout ||
                         error.kind() == HttpErrorKind::receiveTimeout || error.kind() == HttpErrorKind::connectionError;
  return transient && apiAllowsAutoReplay(*request.extras, request.method);
}

QCoro::Task<ApiReply> ApiService::dispatch(ApiRequest request) {
  std::exception_ptr failure;
  try {
    co_return co_await sendOnce(request);
  } catch (const ApiError& e) {
    if (e.kind() == HttpErrorKind::cancelled || !shouldAutoReplay(e, request)) throw;
    failure = std::current_exception();
  }
  co_return co_await retry(std::move(request), failure);
}

QCoro::Task<ApiReply> ApiService::retry(ApiRequest request, std::exception_ptr) {
  int count = request.extras->retryCount;
  while (count < 3) {
    const int n = count + 1;
    request.extras->retryCount = n;
    co_await rt::sleep(n * 1000);
    std::exception_ptr failure;
    bool again = false;
    try {
      co_return co_await dispatch(request);
    } catch (const ApiError& e) {
      again = shouldAutoReplay(e, request) && n < 3;
      failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!again) break;
    count = n;
  }
  co_return co_await failover(std::move(request));
}

QCoro::Task<ApiReply> ApiService::failover(ApiRequest request) {
  if (request.extras->embeddedProxyRetried) rejectAfterRetries();
  if (failoverInProgress_) co_return co_await tunnelOrFail(std::move(request));
  failoverInProgress_ = true;
  const QString oldBase = baseUrl_.value_or(QString());
  std::optional<ApiReply> reply;
  bool unexpected = false;
  try {
    if (hooks_.resetApiUrl) hooks_.resetApiUrl();
    bool ok = false;
    if (hooks_.checkAvailability) ok = co_await hooks_.checkAvailability(true);
    bool tunnel = !ok || !baseUrl_ || baseUrl_->isEmpty();
    if (!tunnel && !oldBase.isEmpty() && removeTrailingSlashes(*baseUrl_) == removeTrailingSlashes(oldBase)) {
      std::optional<QString> next;
      if (hooks_.findNextAvailableHost) next = co_await hooks_.findNextAvailableHost(oldBase);
      tunnel = !next || removeTrailingSlashes(*next) == removeTrailingSlashes(oldBase);
    }
    if (!tunnel) {
      applyBaseUrl();
      persistBaseUrl();
      ApiRequest moved = request;
      moved.baseUrl = clientBase_;
      try {
        reply = co_await dispatch(std::move(moved));
      } catch (...) {
      }
    }
  } catch (...) {
    unexpected = true;
  }
  if (reply) {
    failoverInProgress_ = false;
    ApiReply out = std::move(*reply);
    co_return out;
  }
  // The tunnel step belongs to this failover: requests failing meanwhile skip to their own
  // tunnel step instead of resetting the host again. After an unexpected failure the flag goes first.
  if (unexpected) {
    failoverInProgress_ = false;
    co_return co_await tunnelOrFail(std::move(request));
  }
  std::exception_ptr failure;
  try {
    reply = co_await tunnelOrFail(std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  failoverInProgress_ = false;
  if (failure) std::rethrow_exception(failure);
  ApiReply out = std::move(*reply);
  co_return out;
}

QCoro::Task<ApiReply> ApiService::tunnelOrFail(ApiRequest request) {
  if (request.extras->embeddedProxyRetried) rejectAfterRetries();
  const QString base = removeTrailingSlashes(baseUrl_.value_or(QString()).trimmed());
  QString probe;
  if (!base.isEmpty()) probe = isPpanel() ? siteConfigUrl(base) : base + QStringLiteral("/guest/comm/config");
  bool enabled = false;
  try {
    if (hooks_.enableEmbeddedProxy) {
      auto enabling = hooks_.enableEmbeddedProxy(probe);
      enabled = co_await std::move(enabling);
    }
  } catch (...) {
    enabled = false;  // a tunnel that does not start ends like one that was refused
  }
  if (!enabled) rejectAfterRetries();
  ApiRequest copy = request;
  copy.extras = std::make_shared<RequestExtras>(*request.extras);
  copy.extras->embeddedProxyRetried = true;
  try {
    co_return co_await dispatch(std::move(copy));
  } catch (...) {
  }
  rejectAfterRetries();
}

void ApiService::rejectAfterRetries() const {
  const QString text = currentAppLocalizations().requestFailedRetries(3);
  throw ApiError(HttpErrorKind::unknown, QString(), std::nullopt, text);
}

QCoro::Task<> ApiService::waitForGate() {
  if (hooks_.ensureConfigLoaded) co_await hooks_.ensureConfigLoaded();
  co_await waitForRequestSlot();
}

QCoro::Task<> ApiService::waitForRequestSlot() {
  while (activeRequests_ >= kMaxActiveRequests) {
    auto waiter = std::make_shared<rt::Completer<void>>();
    slotWaiters_.push_back(waiter);
    auto future = waiter->future();
    co_await future;
  }
  ++activeRequests_;
}

void ApiService::releaseRequestSlot() {
  activeRequests_ = std::max(0, activeRequests_ - 1);
  if (slotWaiters_.empty()) return;
  auto first = slotWaiters_.front();
  slotWaiters_.pop_front();
  if (!first->isCompleted()) first->complete();
}

std::optional<QString> ApiService::bodyTextAt(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  const QString text = it == body.end() || it->is_null() ? QString() : valueText(*it).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> ApiService::apiErrorFromBody(const Json& body) {
  if (auto message = bodyTextAt(body, "message")) return message;
  return bodyTextAt(body, "msg");
}

QString ApiService::handleError(const std::exception_ptr& error, const QString& fallback) {
  const AppLocalizations& l10n = currentAppLocalizations();
  try {
    std::rethrow_exception(error);
  } catch (const QString& text) {
    return text.trimmed().isEmpty() ? fallback : text.trimmed();
  } catch (const MessageError& e) {
    return e.message().trimmed().isEmpty() ? fallback : e.message().trimmed();
  } catch (const ApiError& e) {
    if (e.status() == 401 || e.status() == 403) return l10n.loginStatusExpired();
    if (e.reply() && e.reply()->body.is_object()) {
      const Json& body = e.reply()->body;
      auto it = body.find("message");
      if (it == body.end() || it->is_null()) it = body.find("msg");
      if (it != body.end() && !it->is_null()) {
        const QString text = valueText(*it);
        if (!text.trimmed().isEmpty()) return text;
      }
    }
    if (!e.message().trimmed().isEmpty()) return fallback + QStringLiteral(": ") + e.message();
    return fallback + QStringLiteral(": ") + l10n.unknownNetworkError();
  } catch (const AppException& e) {
    return e.message().trimmed().isEmpty() ? fallback : e.message();
  } catch (const std::exception& e) {
    return fallback + QStringLiteral(": ") + errorText(e);
  } catch (...) {
    return fallback + QStringLiteral(": ") + l10n.unknownNetworkError();
  }
}

QCoro::Task<std::optional<MoreLinkConfig>> ApiService::fetchMoreLinkConfig(QString source) {
  HttpClientFactory make = hooks_.makeHttpClient;
  if (!make) make = [] { return std::unique_ptr<files::HttpClient>(std::make_unique<files::NetworkHttpClient>()); };
  // Named, as everywhere: g++ 12 mishandles temporaries (the default resolvers) in a returned await.
  auto fetching = panel::fetchMoreLinkConfig(std::move(make), std::move(source), MoreLinkResolvers{});
  std::optional<MoreLinkConfig> config = co_await std::move(fetching);
  co_return config;
}

}  // namespace ks::panel
