#pragma once
// The account panel's HTTP client: one base URL, the token header, time-outs, the reply size
// limit, the request gate, replays of transient failures, host failover and the last try
// through the embedded tunnel, and the texts a failure shows.
//
// Usage (feature code):
//   ApiRequest r;                       // GET by default
//   r.path = "/user/info";              // V2Board-style: leading "/"; PPanel: "public/user/info"
//   r.query = {{"id", id}};             // values are percent-encoded here
//   ApiReply reply = co_await api.send(std::move(r));
//   ... reply.body is the parsed JSON (a text when the body is not JSON, null when empty)
// A status outside 200..299 throws ApiError (kind badResponse, with the reply) unless
// r.acceptAnyStatus. Catch and show: `throw MessageError(api.handleError(std::current_exception(),
// l10n.getUserInfoFailed()))`. Gated operations go through executeRequest().
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/remote_config.h"
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::panel {

class PpanelHttp;

using files::HttpErrorKind;
using files::HttpHeaders;

// Named values that travel with one request and its replays (shared by the replays).
struct RequestExtras {
  bool noRetry = false;               // never replay, never fail over
  bool allowRetry = false;            // replay even when the method is not GET or HEAD
  int retryCount = 0;                 // replays made so far
  bool embeddedProxyRetried = false;  // the copy sent through the embedded tunnel
  bool hostProbe = false;             // a host probe: never cancelled by a host reset
  bool noToken = false;               // goes to another host than the panel: no token
  bool ppanel = false;                // a PPanel call: its session codes end the session
};

// One account request. Owned by the caller; the client copies what it sends.
struct ApiRequest {
  QByteArray method = QByteArrayLiteral("GET");
  QString path;                                 // joined to the base; "http(s):..." used as is
  QList<std::pair<QString, QString>> query;     // percent-encoded when sent
  std::optional<Json> json;                     // body, sent as JSON
  QByteArray rawBody;                           // other bodies, with contentType
  QByteArray contentType;                       // empty: "application/json"
  HttpHeaders headers;                          // added after the defaults, replacing same names
  bool acceptAnyStatus = false;                 // false: a status outside 200..299 fails
  int maxRedirects = 3;                         // 0: a redirect fails as a bad response
  qint64 connectTimeoutMs = 30000;
  qint64 sendTimeoutMs = 30000;
  qint64 receiveTimeoutMs = 35000;
  std::optional<QString> baseUrl;               // another base for this request only
  std::shared_ptr<RequestExtras> extras = std::make_shared<RequestExtras>();
  std::optional<files::CancelToken> cancel;     // none: the service's default token
};

// A reply as the callers read it.
struct ApiReply {
  int status = 0;
  Json body;           // parsed JSON; the text when it is not JSON; null when empty
  QByteArray raw;
  HttpHeaders headers;
  std::optional<QByteArray> header(const QByteArray& name) const;
};

// A failed account request: the kind, the reply when one arrived, the cause (a text the
// client put there, e.g. "Request failed, retried 3 times") and the transport's message.
class ApiError : public AppException {
 public:
  ApiError(HttpErrorKind kind, QString message, std::optional<ApiReply> reply = std::nullopt, QString cause = {});
  HttpErrorKind kind() const { return kind_; }
  const std::optional<ApiReply>& reply() const { return reply_; }
  const QString& cause() const { return cause_; }
  int status() const { return reply_ ? reply_->status : 0; }

 private:
  HttpErrorKind kind_;
  std::optional<ApiReply> reply_;
  QString cause_;
};

// A failure whose text is for the user as it stands (the panel's message or a localized text).
class MessageError : public AppException {
 public:
  explicit MessageError(QString message) : AppException(QStringLiteral("message"), std::move(message)) {}
};

// What the client asks of the host discovery, the tunnel and the settings; each may be empty
// (then that step is skipped or gives none/false). Owned by the service.
struct ApiServiceHooks {
  std::function<QCoro::Task<>()> ensureConfigLoaded;  // before a gated request
  std::function<bool()> isPpanel;                     // the remote configuration declares PPanel
  std::function<QString()> browserUserAgent;
  std::function<void(const QString&)> storeBaseUrl;   // secure preference "api_base_url"
  std::function<void()> resetApiUrl;
  std::function<QCoro::Task<bool>(bool force)> checkAvailability;
  std::function<QCoro::Task<std::optional<QString>>(QString failedBase)> findNextAvailableHost;
  std::function<QCoro::Task<bool>(QString probeUrl)> enableEmbeddedProxy;
  // PPanel base form of a base (trimmed, "/v1/" added when no API path).
  std::function<QString(const QString&)> normalizePpanelBase;
  // A new short-lived client with the app's proxy rule (the "More" links); none: a plain one.
  std::function<std::unique_ptr<files::HttpClient>()> makeHttpClient;
};

// Replay policy of one request: "noRetry" forbids, "allowRetry" allows, else GET and HEAD.
bool apiAllowsAutoReplay(const RequestExtras& extras, const QByteArray& method);

// The account client. Owns its hooks, PPanel frame and request gate; the transport is the
// caller's and must outlive the service.
class ApiService {
 public:
  static constexpr int kMaxActiveRequests = 10;
  static constexpr qint64 kMaxReplyBytes = 10 * 1024 * 1024;

  ApiService(files::HttpClient& transport, ApiServiceHooks hooks);
  ~ApiService();
  ApiService(const ApiService&) = delete;
  ApiService& operator=(const ApiService&) = delete;

  // The current API base as stored (none until discovery or the saved base sets it).
  const std::optional<QString>& baseUrl() const { return baseUrl_; }
  // The base the requests use: trimmed, "/" at the end; empty when none.
  QString clientBaseUrl() const { return clientBase_; }
  // Makes url the base (PPanel form when PPanel is declared), clears the PPanel caches when it
  // changed, applies it and stores a non-empty one.
  void updateBaseUrl(const std::optional<QString>& url);
  // Applies baseUrl() to the client (trailing "/"; default headers).
  void applyBaseUrl();
  // Sets the base without storing it (the start-up restore of the saved base).
  void restoreBaseUrl(const std::optional<QString>& url);
  // Stores the current base as the "api_base_url" preference.
  void persistBaseUrl();

  // The account token, sent verbatim as "Authorization"; none sends no header.
  void setToken(std::optional<QString> token) { token_ = std::move(token); }
  const std::optional<QString>& token() const { return token_; }

  bool isPpanel() const;
  PpanelHttp& ppanel();
  // Drops the PPanel caches and every registered cache (notices...).
  void clearPpanelCaches();
  // Runs fn whenever the PPanel caches are cleared; for caches of the feature code.
  void addCacheClearer(std::function<void()> fn);

  // The service's token: attached to every request that carries none; cancelAll replaces it.
  files::CancelToken defaultCancelToken() const { return defaultCancel_; }
  void cancelAll(const QString& reason);

  // Sends through the interceptors, replays and failover. Throws ApiError.
  QCoro::Task<ApiReply> send(ApiRequest request);
  // The URL a request goes to (base joined, doubled slashes collapsed, query encoded).
  QUrl requestUrl(const ApiRequest& request) const;
  // Connect 15 s, send 15 s, receive 20 s: sign-in and the other interactive requests.
  static ApiRequest withInteractiveTimeout(ApiRequest request);

  // The request gate: waits for the configuration, takes one of 10 slots (first come, first
  // served) and runs body with the service's cancel token.
  template <class T>
  QCoro::Task<T> executeRequest(std::function<QCoro::Task<T>(files::CancelToken)> body) {
    co_await waitForGate();
    std::exception_ptr failure;
    std::optional<T> value;
    try {
      auto task = body(defaultCancel_);
      value.emplace(co_await std::move(task));
    } catch (...) {
      failure = std::current_exception();
    }
    releaseRequestSlot();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
  }
  int activeRequests() const { return activeRequests_; }
  int waitingRequests() const { return int(slotWaiters_.size()); }

  // The panel's message in a V2Board-style body: "message", else "msg" (trimmed), else none.
  static std::optional<QString> apiErrorFromBody(const Json& body);
  // The trimmed text of the body's `key` when the body is an object and that text is not empty.
  static std::optional<QString> bodyTextAt(const Json& body, const char* key);
  // The text a caught failure shows (fallback: the operation's localized failure text).
  static QString handleError(const std::exception_ptr& error, const QString& fallback);

  bool failoverInProgress() const { return failoverInProgress_; }

  // The operator's "More" link groups named by the remote configuration's "More" text (a URL or
  // a DNS name); none when empty or on any failure. Uses its own clients, never the account's.
  QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(QString source);

 private:
  QCoro::Task<ApiReply> dispatch(ApiRequest request);
  QCoro::Task<ApiReply> sendOnce(const ApiRequest& request);
  QCoro::Task<ApiReply> retry(ApiRequest request, std::exception_ptr error);
  QCoro::Task<ApiReply> failover(ApiRequest request);
  QCoro::Task<ApiReply> tunnelOrFail(ApiRequest request);
  [[noreturn]] void rejectAfterRetries() const;
  bool shouldAutoReplay(const ApiError& error, const ApiRequest& request) const;
  QCoro::Task<> waitForGate();
  QCoro::Task<> waitForRequestSlot();
  void releaseRequestSlot();

  files::HttpClient& transport_;
  ApiServiceHooks hooks_;
  std::optional<QString> baseUrl_;
  QString clientBase_;
  std::optional<QString> token_;
  std::unique_ptr<PpanelHttp> ppanel_;
  std::vector<std::function<void()>> cacheClearers_;
  files::CancelToken defaultCancel_;
  int activeRequests_ = 0;
  std::deque<std::shared_ptr<rt::Completer<void>>> slotWaiters_;
  bool failoverInProgress_ = false;
};

}  // namespace ks::panel
