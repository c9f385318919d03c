/*
 * Runs the app's HTTP requests and interprets what comes back. NetworkHttpClient has two paths:
 * get() is a plain GET under one transfer timeout, and send() adds methods, bodies, phase
 * timeouts, cancelling and streaming to a device. Both follow redirects themselves, one loop turn
 * per hop, and enforce a size limit while data arrives. CancelToken carries a stop signal into
 * running requests, and TaskCount lets close() wait for them. The download functions build
 * requests on top of send(), and the helpers at the end read file names and unpack compressed
 * bodies.
 */
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/files/proxy_factory.h"
#include "platform/base/text_utils.h"
#include "verdane/models/app/files/http_error_text.h"
#include "platform/base/logger.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>
#include <zlib.h>

namespace ks::files {

// Names match without regard to case; when a header occurs more than once, the first one is
// returned.
std::optional<QByteArray> HttpReply::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return std::nullopt;
}

// The timeout governs get(); send() goes by the timeouts in its request.
NetworkHttpClient::NetworkHttpClient(std::chrono::milliseconds timeout, DownloadLimits limits)
    : nam_(std::make_unique<QNetworkAccessManager>()), timeout_(timeout), limits_(limits) {}
// Defined here, where QNetworkAccessManager is a complete type, as the unique_ptr needs it to be
// for deleting.
NetworkHttpClient::~NetworkHttpClient() = default;

// What a token and its copies share. `next` is the last id handed out, so ids start at 1 and 0 is
// free to mean "not registered".
struct CancelToken::State {
  bool cancelled = false;
  QString reason;
  quint64 next = 0;
  std::vector<std::pair<quint64, std::function<void()>>> listeners;
};

// The last entry to go wakes a waiting drained(). The completer may already be completed by the
// time bound, hence the test before completing it.
TaskCount::Entry::~Entry() {
  if (--c_.running_ == 0 && c_.idle_ && !c_.idle_->isCompleted()) c_.idle_->complete();
}

// Ends when the count reaches zero or the bound runs out, whichever comes first, and does not tell
// the caller which. The timer is a local so that it lasts as long as the wait.
QCoro::Task<> TaskCount::drained(rt::Millis bound) {
  if (running_ == 0) co_return;
  idle_.emplace();
  rt::Completer<void> idle = *idle_;
  rt::Timer timer = rt::Timer::once(bound, [idle]() mutable {
    if (!idle.isCompleted()) idle.complete();
  });
  co_await idle.future();
}

CancelToken::CancelToken() : s_(std::make_shared<State>()) {}
bool CancelToken::isCancelled() const { return s_->cancelled; }
QString CancelToken::reason() const { return s_->reason; }
// Only the first call counts: later ones neither change the reason nor run the listeners again.
void CancelToken::cancel(const QString& reason) {
  if (s_->cancelled) return;
  s_->cancelled = true;
  s_->reason = reason;
  // The list is moved out before the calls, because a listener may call forget() or onCancel() and
  // would change the vector being walked. As `cancelled` is already set, a listener registered
  // meanwhile runs at once instead of being stored.
  auto listeners = std::move(s_->listeners);
  s_->listeners.clear();
  for (auto& [id, fn] : listeners) fn();
}
// On a token already cancelled, the function runs inside this call and the id is 0, which forget()
// accepts without effect. A caller must therefore have everything the function uses ready before
// registering it.
quint64 CancelToken::onCancel(std::function<void()> fn) {
  if (s_->cancelled) {
    fn();
    return 0;
  }
  s_->listeners.emplace_back(++s_->next, std::move(fn));
  return s_->next;
}
void CancelToken::forget(quint64 id) {
  std::erase_if(s_->listeners, [id](const auto& l) { return l.first == id; });
}

// The default for clients that only implement get(): it passes on just the address and the
// headers, and refuses requests whose method, body or status rule get() has no way to express.
QCoro::Task<HttpReply> HttpClient::send(HttpRequest request) {
  if (request.method != "GET" || request.acceptAnyStatus || !request.body.isEmpty())
    throw StateError(QStringLiteral("this HTTP client serves plain GET requests only"));
  co_return co_await get(request.url, request.headers);
}

namespace {

// Failures that may pass when tried again. get() stores the answer in its HttpError, and a
// certificate failure is not among them.
bool isTransient(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
      return true;
    default:
      return false;
  }
}

// Timeouts and cancelling have to be named before the default branch: isTransient() is true for
// them too, and would turn them into connectionError.
HttpErrorKind kindOf(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::SslHandshakeFailedError:
      return HttpErrorKind::badCertificate;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return HttpErrorKind::receiveTimeout;
    case QNetworkReply::OperationCanceledError:
      return HttpErrorKind::cancelled;
    // The other socket and proxy failures, and a broken HTTP exchange, are failures to connect.
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolFailure:
      return HttpErrorKind::connectionError;
    default:
      return isTransient(e) ? HttpErrorKind::connectionError : HttpErrorKind::unknown;
  }
}

// Whole mebibytes are shown as such: 10485760 gives "10 MiB", while 1500000 gives "1500000 bytes".
QString sizeText(qint64 bytes) {
  constexpr qint64 mib = 1024 * 1024;
  return bytes % mib == 0 ? QStringLiteral("%1 MiB").arg(bytes / mib) : QStringLiteral("%1 bytes").arg(bytes);
}

// For get() alone: 20 redirects are followed and the 21st throws. send() takes its maximum from
// the request.
constexpr int kMaxRedirects = 20;

// Other 3xx statuses, such as 304, are not followed and end in the status check.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool isWebScheme(const QString& scheme) { return scheme == QLatin1String("http") || scheme == QLatin1String("https"); }

// Fills in the default port before comparing, so an https address without a port equals the same
// one with port 443. The same host under http and https counts as two origins.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
  return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

}  // namespace

// One loop turn is one request. It ends by returning a 2xx reply, by throwing, or by setting `url`
// to the redirect target and going round again.
QCoro::Task<HttpReply> NetworkHttpClient::get(QUrl url, HttpHeaders headers) {
  // Each redirect target is compared with this address, not with the previous hop. Once the
  // authorization header has been dropped it stays dropped, even if a later hop leads back here.
  const QUrl first = url;
  const qint64 limit = limits_.body;
  for (int redirects = 0;; ++redirects) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    // Redirects are followed below, where the next request's headers can be chosen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Defaults go first, as setRawHeader replaces an earlier value of the same name and the
    // caller's header must win.
    for (const auto& [k, v] : defaults_) request.setRawHeader(k, v);
    for (const auto& [k, v] : headers) request.setRawHeader(k, v);
    trustRoots(request, extraRoots_);
    QNetworkReply* reply = nam_->get(request);
    // The handlers below hold references into this frame, and the reply can still signal (a late
    // requestSent, an abort) after the frame is gone: cut them before letting it go.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
      r->disconnect();
      // Deleted later rather than at once, since this can run while the reply is still emitting a
      // signal.
      r->deleteLater();
    });
    QByteArray body;
    bool overLimit = false;
    // Reads as the data arrives and stops once the announced or received size is over the
    // limit. abort() may resume (and end) this coroutine, so nothing runs after it.
    auto take = [&, reply] {
      body += reply->readAll();
      // Both sizes are needed: the announced one stops a large download before its body arrives,
      // the received one covers a reply that announces nothing.
      const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
      if (body.size() <= limit && !(announced.isValid() && announced.toLongLong() > limit)) return;
      overLimit = true;
      reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    co_await reply;
    // Tested before the reply's error, because our own abort shows up as OperationCanceledError,
    // which isTransient() would report as worth another try.
    if (overLimit) throw HttpError(QStringLiteral("The download is larger than %1").arg(sizeText(limit)), false);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Relies on Qt numbering its proxy errors as one range between these two.
    const bool proxyFailure = reply->error() >= QNetworkReply::ProxyConnectionRefusedError &&
                              reply->error() <= QNetworkReply::UnknownProxyError;
    // Qt also sets an error for statuses like 404. With a status present and no proxy at fault,
    // that is an answer, and the status check further down reports it.
    if (reply->error() != QNetworkReply::NoError && (status == 0 || proxyFailure))
      throw HttpError(reply->errorString(),
                      isTransient(reply->error()) || kindOf(reply->error()) == HttpErrorKind::connectionError);
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (isRedirect(status) && !location.isEmpty()) {
      // Location may be relative, so it is resolved against the address of this hop.
      const QUrl target = url.resolved(location);
      if (redirects == kMaxRedirects) throw HttpError(QStringLiteral("Too many redirects"), false, status);
      // A step from http to https is allowed, the step back is not, and a target with any other
      // scheme is refused.
      if (!isWebScheme(target.scheme()) || (url.scheme() == QLatin1String("https") && target.scheme() != url.scheme()))
        throw HttpError(QStringLiteral("Refused a redirect to a less safe address"), false, status);
      // Credentials stay with the origin they were given for.
      if (!sameOrigin(first, target))
        headers.removeIf([](const auto& h) { return h.first.compare("authorization", Qt::CaseInsensitive) == 0; });
      url = target;
      continue;
    }
    if (status < 200 || status > 299)
      throw HttpError(QStringLiteral("HTTP status %1").arg(status), false, status);
    // Picks up what was still buffered when the reply finished; `take` has not measured these
    // bytes, so the limit is checked once more.
    body += reply->readAll();
    if (body.size() > limit) throw HttpError(QStringLiteral("The download is larger than %1").arg(sizeText(limit)), false);
    HttpReply out;
    out.status = status;
    out.body = std::move(body);
    for (const auto& pair : reply->rawHeaderPairs()) out.headers.append(pair);
    co_return out;
  }
}

namespace {

// Turns the chooser's directive into the proxy of one connection.
class ChooserProxyFactory : public QNetworkProxyFactory {
 public:
  explicit ChooserProxyFactory(std::shared_ptr<NetworkHttpClient::ProxyChooser> chooser) : chooser_(std::move(chooser)) {}
  // Only a directive that begins with "PROXY " selects a proxy; an empty one, an unset chooser or
  // any other text means a direct connection. "PROXY u:x:y@gate:8080" gives host gate, port 8080,
  // user u and password x:y. Without a port, 80 is used.
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const QString directive = (*chooser_) ? (*chooser_)(query.url()).trimmed() : QString();
    if (!directive.startsWith(QLatin1String("PROXY "))) return {QNetworkProxy(QNetworkProxy::NoProxy)};
    QString rest = directive.mid(6).trimmed();
    QString user, password;
    // The last "@" ends the credentials, so a password may contain one itself.
    const int at = rest.lastIndexOf(u'@');
    if (at >= 0) {
      const QString credential = rest.left(at);
      rest = rest.mid(at + 1);
      // The first colon separates user from password, so further colons belong to the password.
      const int colon = credential.indexOf(u':');
      user = colon < 0 ? credential : credential.left(colon);
      password = colon < 0 ? QString() : credential.mid(colon + 1);
    }
    const int colon = rest.lastIndexOf(u':');
    const QString host = colon < 0 ? rest : rest.left(colon);
    const int port = colon < 0 ? 80 : rest.mid(colon + 1).toInt();
    return {QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port), user, password)};
  }

 private:
  std::shared_ptr<NetworkHttpClient::ProxyChooser> chooser_;
};

// A request body the HTTP stack can read but never rewind. Qt sends a request again on its own
// when its connection closes before the answer (stale keep-alive or not), after rewinding the body;
// with this body that rewind fails and the request ends with ContentReSendError instead.
class OnceBody : public QIODevice {
 public:
  // Keeps its own copy of the data and opens itself, as a QIODevice has to be open before it can
  // be read.
  explicit OnceBody(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
  // Declared random access so that size() stands for the full length of the body. The refusal to
  // rewind lies in reset() alone.
  bool isSequential() const override { return false; }
  qint64 size() const override { return data_.size(); }
  bool reset() override { return false; }
  // Moves at_ together with QIODevice's own position; if they drifted apart, readData() would
  // deliver the wrong bytes.
  bool seek(qint64 to) override {
    if (to < 0 || to > data_.size()) return false;
    at_ = to;
    return QIODevice::seek(to);
  }

 protected:
  qint64 readData(char* out, qint64 max) override {
    // Never reads past the end: with 10 bytes, at_ at 8 and max 4, it copies 2, and the next call
    // returns 0.
    const qint64 n = std::min<qint64>(max, data_.size() - at_);
    if (n <= 0) return 0;
    std::memcpy(out, data_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 at_ = 0;
};

}  // namespace

// The caller owns the new factory until it passes it to something that takes ownership, as
// QNetworkAccessManager::setProxyFactory does.
QNetworkProxyFactory* chooserProxyFactory(std::function<QString(const QUrl&)> chooser) {
  return new ChooserProxyFactory(std::make_shared<NetworkHttpClient::ProxyChooser>(std::move(chooser)));
}

// Adds the roots to the system's default ones instead of replacing them. The setting belongs to a
// single request, so both loops call this again for every hop.
void trustRoots(QNetworkRequest& request, const QList<QSslCertificate>& roots) {
  if (roots.isEmpty()) return;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(roots);
  request.setSslConfiguration(tls);
}

// Applies to nam_ only; requests marked `direct` run on directNam_ and never ask the chooser.
void NetworkHttpClient::setProxyChooser(ProxyChooser chooser) {
  chooser_ = std::make_shared<ProxyChooser>(std::move(chooser));
  nam_->setProxyFactory(new ChooserProxyFactory(chooser_));  // the manager owns it
}

void NetworkHttpClient::setBadCertificateRule(BadCertificateRule rule) { badCertificate_ = std::move(rule); }

// Adds to the roots given before. A request already under way uses them from its next hop on.
void NetworkHttpClient::addTrustedRoots(const QList<QSslCertificate>& roots) { extraRoots_ += roots; }

// Cancelling comes first: it makes each running send() abort its reply, and the wait then gives
// them up to five seconds to leave. closing_ stays cancelled, so a later send() is refused.
QCoro::Task<> NetworkHttpClient::close() {
  closing_.cancel(QStringLiteral("closed"));
  co_await requests_.drained(5000);
}

// Each hop goes through the same steps: build the request, start it, arm timers and listeners,
// wait, take them down again, then sort the outcome into a failure, a redirect or a reply.
// Failures carry the HttpErrorKind that caused them; a sink that cannot be written gives an
// AppException instead.
QCoro::Task<HttpReply> NetworkHttpClient::send(HttpRequest request) {
  if (closing_.isCancelled()) throw HttpError(HttpErrorKind::cancelled, QStringLiteral("The client is closed"));
  // Lives in the coroutine frame, so the request is counted until it returns or throws, and
  // close() can wait for it.
  const TaskCount::Entry counted(requests_);
  const QUrl first = request.url;
  // A bodyLimit of 0 or less means the client's own limit.
  const qint64 limit = request.bodyLimit > 0 ? request.bodyLimit : limits_.body;
  QUrl url = request.url;
  QByteArray method = request.method.toUpper();
  QByteArray payload = request.body;
  HttpHeaders headers = request.headers;
  for (int redirects = 0;; ++redirects) {
    // Checked on every hop, as the cancel listener below exists only while a reply is awaited.
    if (request.cancel && request.cancel->isCancelled())
      throw HttpError(HttpErrorKind::cancelled, QStringLiteral("The request was cancelled"));
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    trustRoots(req, extraRoots_);
    for (const auto& [k, v] : defaults_) req.setRawHeader(k, v);
    for (const auto& [k, v] : headers) req.setRawHeader(k, v);
    QNetworkAccessManager* nam = nam_.get();
    if (request.direct) {
      // Created on first use and then kept. Its proxy is set to NoProxy explicitly, since a
      // manager left alone would follow the application's proxy.
      if (!directNam_) {
        directNam_ = std::make_unique<QNetworkAccessManager>();
        directNam_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      }
      nam = directNam_.get();
    }
    QNetworkReply* reply = nullptr;
    // Qt 6.4 reports neither the sent head nor any upload of an empty body on a device, so an
    // empty body goes without one; only an empty once-only body cannot.
    const bool headReported = !payload.isEmpty() || !request.atMostOnce;
    if (payload.isEmpty() && !request.atMostOnce) {
      if (method != "GET" && method != "HEAD") req.setHeader(QNetworkRequest::ContentLengthHeader, 0);
      reply = nam->sendCustomRequest(req, method);
    } else if (request.atMostOnce) {
      auto* once = new OnceBody(payload);
      reply = nam->sendCustomRequest(req, method, once);
      once->setParent(reply);  // read until the reply finishes, gone with it
    } else {
      reply = nam->sendCustomRequest(req, method, payload);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    QByteArray body;
    bool overLimit = false;
    bool tlsRefused = false;
    std::optional<HttpErrorKind> stopped;  // why we aborted, when we did
    // Aborting resumes this coroutine, so it is queued rather than done inside a callback
    // that the coroutine's end would destroy.
    QPointer<QNetworkReply> guard(reply);
    // The first reason wins: if a receive timeout has queued the abort and the user cancels before
    // it runs, the request still ends as receiveTimeout.
    auto stop = [&stopped, guard](HttpErrorKind why) {
      if (stopped || !guard) return;
      stopped = why;
      QMetaObject::invokeMethod(guard.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // Three phases, one timer each: connecting (until the request's head went out, TLS
    // included), sending the body (the longest pause between pieces handed to the socket) and
    // receiving (the longest silence once the whole request is out).
    rt::Timer connectTimer = rt::Timer::once(request.connectTimeoutMs, [&] { stop(HttpErrorKind::connectionTimeout); });
    rt::Timer sendTimer;
    rt::Timer receiveTimer;
    bool connected = false;
    // With an empty body there is no sending phase, and onConnected goes straight to receiving.
    bool bodySent = payload.isEmpty();
    // Each call puts a new timer in place of the old, so the time counts from the latest piece of
    // data and not from the start of the reply.
    auto armReceive = [&] {
      receiveTimer = rt::Timer::once(request.receiveTimeoutMs, [&] { stop(HttpErrorKind::receiveTimeout); });
    };
    auto armSend = [&] { sendTimer = rt::Timer::once(request.sendTimeoutMs, [&] { stop(HttpErrorKind::sendTimeout); }); };
    // Several signals lead here, and which comes first depends on the request; only the first one
    // ends the connecting phase.
    auto onConnected = [&] {
      if (connected) return;
      connected = true;
      connectTimer.cancel();
      if (bodySent) armReceive();
      else armSend();
    };
    // Unreported head: connecting lasts until the answer, and the silence counts from the start.
    if (!headReported) armReceive();
    // Every piece sent restarts the send timer: 300 of 1000 bytes arms it again, 1000 of 1000 ends
    // sending and starts the wait for the answer. With an unknown total, the answer itself ends
    // this phase, in `take`.
    auto onUploaded = [&](qint64 sent, qint64 total) {
      onConnected();
      if (bodySent) return;
      if (total > 0 && sent >= total) {
        bodySent = true;
        sendTimer.cancel();
        armReceive();
        return;
      }
      armSend();
    };
    qint64 streamed = 0;
    bool sinkFailed = false;
    // A 2xx body goes to the sink when there is one; anything else (a redirect's, an error's) is
    // held as usual. Answers false once the write failed.
    auto absorb = [&, reply](const QByteArray& piece) {
      const int st = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (!request.sink || st < 200 || st > 299) {
        body += piece;
        return true;
      }
      if (piece.isEmpty()) return true;
      // A write of fewer bytes than given counts as failed, because the rest would be missing from
      // the output.
      if (request.sink->write(piece) != piece.size()) {
        sinkFailed = true;
        return false;
      }
      streamed += piece.size();
      if (request.progress) {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // The total is -1 when the server announced no length.
        request.progress(streamed, announced.isValid() ? announced.toLongLong() : -1);
      }
      return true;
    };
    auto take = [&, reply] {
      // An answer ends the connecting and sending, whatever of the body is still out.
      connected = bodySent = true;
      connectTimer.cancel();
      sendTimer.cancel();
      armReceive();
      if (!absorb(reply->readAll())) {
        stop(HttpErrorKind::unknown);
        return;
      }
      const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
      // A body is either held or streamed, so the sum measures it in both cases. Without
      // `streamed`, a download to a sink would pass the limit unnoticed.
      if (body.size() + streamed <= limit && !(announced.isValid() && announced.toLongLong() > limit)) return;
      overLimit = true;
      stop(HttpErrorKind::unknown);
    };
    // The handlers below reach into this frame: they go with it (the reply lives on until its
    // deferred delete and may still signal, and a late `take` would arm a timer on a dead frame).
    QObject scope;
    // `scope` is declared after the timers, flags and lambdas the handlers use, so it is destroyed
    // before them and disconnects while they still exist.
    QObject::connect(reply, &QNetworkReply::encrypted, &scope, onConnected);
    QObject::connect(reply, &QNetworkReply::requestSent, &scope, onConnected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &scope, onUploaded);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, take);
    QObject::connect(reply, &QNetworkReply::readyRead, &scope, take);
    QObject::connect(reply, &QNetworkReply::sslErrors, &scope, [&, reply](const QList<QSslError>& errors) {
      const QSslCertificate certificate = errors.isEmpty() ? QSslCertificate() : errors.first().certificate();
      const QUrl at = reply->url();
      // The rule sees the certificate of the first error, but accepting it ignores all errors of
      // this connection. Without a rule, or when it says no, Qt fails the handshake and tlsRefused
      // makes that a badCertificate failure.
      if (badCertificate_ && badCertificate_(certificate, at.host(), at.port(at.scheme() == QLatin1String("https") ? 443 : 80))) {
        reply->ignoreSslErrors();
        return;
      }
      tlsRefused = true;
    });
    // On a token already cancelled this calls `stop` at once, which is fine because the abort is
    // only queued and the wait below has yet to begin.
    const quint64 cancelId =
        request.cancel ? request.cancel->onCancel([&] { stop(HttpErrorKind::cancelled); }) : 0;
    const quint64 closeId = closing_.onCancel([&] { stop(HttpErrorKind::cancelled); });
    co_await reply;
    // Both tokens can outlive this frame, and their listeners refer to `stop` inside it, so they
    // are removed as soon as the wait is over.
    closing_.forget(closeId);
    if (request.cancel) request.cancel->forget(cancelId);
    connectTimer.cancel();
    sendTimer.cancel();
    receiveTimer.cancel();
    // Our own reasons for stopping come before the reply's error, which after an abort would only
    // say that the operation was cancelled.
    if (sinkFailed)
      throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write the download: ") + request.sink->errorString());
    if (overLimit) throw HttpError(HttpErrorKind::unknown, QStringLiteral("The reply is larger than %1").arg(sizeText(limit)));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A proxy's own refusal (its 407 among them) is no reply of the server asked.
    const bool proxyFailure = reply->error() >= QNetworkReply::ProxyConnectionRefusedError &&
                              reply->error() <= QNetworkReply::UnknownProxyError;
    // `stopped` counts even when a status arrived: a 200 whose body broke off on a timeout is not
    // a complete reply. A 404 that ran to its end passes on as an answer.
    if (reply->error() != QNetworkReply::NoError && (status == 0 || stopped || proxyFailure)) {
      if (stopped == HttpErrorKind::connectionTimeout)
        throw HttpError(*stopped, QStringLiteral("Connecting timed out after %1 ms").arg(request.connectTimeoutMs));
      if (stopped == HttpErrorKind::sendTimeout)
        throw HttpError(*stopped, QStringLiteral("Sending timed out after %1 ms").arg(request.sendTimeoutMs));
      if (stopped == HttpErrorKind::receiveTimeout)
        throw HttpError(*stopped, QStringLiteral("Receiving timed out after %1 ms").arg(request.receiveTimeoutMs));
      if (stopped == HttpErrorKind::cancelled)
        throw HttpError(*stopped, QStringLiteral("The request was cancelled"));
      if (tlsRefused) throw HttpError(HttpErrorKind::badCertificate, reply->errorString());
      if (reply->error() == QNetworkReply::ContentReSendError)
        throw HttpError(HttpErrorKind::connectionError,
                        QStringLiteral("The connection closed before the answer; the request is not sent twice"));
      if (reply->error() == QNetworkReply::HostNotFoundError)
        throw HttpError(HttpErrorKind::connectionError, QStringLiteral("Failed host lookup: ") + url.host());
      throw HttpError(kindOf(reply->error()), reply->errorString());
    }
    // Takes in what was left in the buffer at the end, to the sink or to `body`, and is followed
    // by a last check of the limit.
    if (!absorb(reply->readAll()))
      throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write the download: ") + request.sink->errorString());
    if (body.size() + streamed > limit)
      throw HttpError(HttpErrorKind::unknown, QStringLiteral("The reply is larger than %1").arg(sizeText(limit)));
    HttpReply out;
    out.status = status;
    out.body = std::move(body);
    for (const auto& pair : reply->rawHeaderPairs()) out.headers.append(pair);
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (isRedirect(status) && !location.isEmpty()) {
      const QUrl target = url.resolved(location);
      // With maxRedirects 0 the first redirect throws. The exception takes the reply along, so the
      // caller can still look at its status and headers.
      if (redirects >= request.maxRedirects)
        throw HttpError(HttpErrorKind::badResponse, QStringLiteral("Too many redirects"), std::move(out));
      if (!isWebScheme(target.scheme()) || (url.scheme() == QLatin1String("https") && target.scheme() != url.scheme()))
        throw HttpError(HttpErrorKind::badResponse, QStringLiteral("Refused a redirect to a less safe address"), std::move(out));
      // Credentials stay with the origin they were given for.
      if (!sameOrigin(first, target))
        headers.removeIf([](const auto& h) {
          return h.first.compare("authorization", Qt::CaseInsensitive) == 0 || h.first.compare("cookie", Qt::CaseInsensitive) == 0;
        });
      // A POST answered with 302 goes on as a GET without body or content-type. After 307 or 308,
      // method, payload and headers stay, and the body is sent to the new address.
      if (status == 303 || ((status == 301 || status == 302) && method != "GET" && method != "HEAD")) {
        method = QByteArrayLiteral("GET");
        payload.clear();
        headers.removeIf([](const auto& h) { return h.first.compare("content-type", Qt::CaseInsensitive) == 0; });
      }
      url = target;
      continue;
    }
    if (!request.acceptAnyStatus && (status < 200 || status > 299))
      throw HttpError(HttpErrorKind::badResponse, QStringLiteral("HTTP status %1").arg(status), std::move(out));
    co_return out;
  }
}

namespace {

// Percent-decoding that refuses a "%" without two hexadecimal digits.
std::optional<QByteArray> strictPercentDecode(const QString& piece) {
  // Works on bytes, since one character may be spread over several escapes; the caller decides how
  // to read the result.
  const QByteArray in = piece.toUtf8();
  QByteArray out;
  for (int i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Near the end mid() returns fewer than two characters, which the size test catches: "a%2Fb"
    // gives "a/b", while "a%2" and "%zz" give nullopt.
    const QByteArray hex = in.mid(i + 1, 2);
    if (hex.size() != 2 || !isxdigit(uchar(hex[0])) || !isxdigit(uchar(hex[1]))) return std::nullopt;
    out += char(hex.toInt(nullptr, 16));
    i += 2;
  }
  return out;
}

void warn(const QString& text) { commonPrint().log(text, LogLevel::warning); }

}  // namespace

// Separates an address from the credentials written into it. The returned url has no user info any
// more; it travels as a Basic authorization header instead, where the redirect rules can drop it.
DownloadTarget downloadTarget(const QString& url) {
  QUrl parsed;
  if (const auto web = webUri(url)) {
    parsed = *web;
  } else {
    parsed = QUrl(url, QUrl::StrictMode);
    if (!parsed.isValid()) throw FormatError(QStringLiteral("Invalid URL: %1").arg(parsed.errorString()));
  }
  // Read before the next line clears it, and fully encoded, so that a colon inside the password,
  // written as %3A, is not taken for the separator.
  const QString rawUserInfo = parsed.userInfo(QUrl::FullyEncoded);
  parsed.setUserInfo(QString());
  DownloadTarget out{{}, parsed};
  if (rawUserInfo.isEmpty()) return out;
  QByteArrayList pieces;
  // "me:a%3Ab" becomes the pieces "me" and "a:b", joined again as "me:a:b" before the Base64 step.
  // A piece with a broken escape is used as written.
  for (const QString& piece : rawUserInfo.split(u':')) {
    const auto decoded = strictPercentDecode(piece);
    pieces << (decoded ? *decoded : piece.toUtf8());
  }
  out.headers.append({QByteArrayLiteral("authorization"), QByteArrayLiteral("Basic ") + pieces.join(':').toBase64()});
  return out;
}

// Tries at most twice: a second time only when the first failure is transient. Failures are logged
// before they are thrown on, and errors other than HttpError are not retried.
QCoro::Task<HttpReply> getFileResponseForUrl(HttpClient& client, const QString& url, const QString& userAgent) {
  DownloadTarget target;
  try {
    target = downloadTarget(url);
  } catch (const std::exception& e) {
    warn(QStringLiteral("getFileResponseForUrl error ") + errorText(e));
    throw;
  }
  target.headers.append({QByteArrayLiteral("User-Agent"), userAgent.toUtf8()});
  for (int attempt = 0;; ++attempt) {
    std::optional<HttpError> failure;
    // Built anew for each attempt, because send() is given the request by move.
    HttpRequest request;
    request.url = target.url;
    request.headers = target.headers;
    request.connectTimeoutMs = kFileConnectTimeoutMs;
    request.receiveTimeoutMs = kFileReceiveTimeoutMs;
    // Subscriptions never go through the user's proxy, also while it runs.
    request.direct = true;
    try {
      co_return co_await client.send(std::move(request));
    } catch (const HttpError& e) {
      failure = e;
    } catch (const std::exception& e) {
      warn(QStringLiteral("getFileResponseForUrl error ") + errorText(e));
      throw;
    }
    if (failure->transient() && attempt == 0) {
      warn(QStringLiteral("订阅下载瞬时失败，重试一次: ") + compactHttpFailure(*failure));
      continue;
    }
    warn(QStringLiteral("getFileResponseForUrl error ") + compactHttpFailure(*failure));
    throw *failure;
  }
}

QCoro::Task<QString> getTextResponseForUrl(HttpClient& client, const QString& url, const QString& userAgent) {
  try {
    DownloadTarget target = downloadTarget(url);
    HttpRequest request;
    request.url = target.url;
    request.headers = target.headers;
    if (!userAgent.isEmpty()) request.headers.append({QByteArrayLiteral("User-Agent"), userAgent.toUtf8()});
    request.receiveTimeoutMs = kTextLimitMs;
    CancelToken cancel;
    // A copy that shares its state with `cancel`, so the timer below can end the request after it
    // has been moved into send().
    request.cancel = cancel;
    // The limit is for the whole download, not for a silence: a trickling server ends here too.
    auto timedOut = std::make_shared<bool>(false);
    rt::Timer limit = rt::Timer::once(kTextLimitMs, [cancel, timedOut]() mutable {
      *timedOut = true;
      cancel.cancel(QStringLiteral("timeout"));
    });
    HttpReply reply;
    try {
      reply = co_await client.send(std::move(request));
    } catch (const HttpError& e) {
      // The timer acts by cancelling, so a cancelled request is reported to the caller as the
      // timeout it stands for.
      if (*timedOut || e.kind() == HttpErrorKind::cancelled)
        throw HttpError(HttpErrorKind::receiveTimeout, QStringLiteral("No reply within %1 ms").arg(kTextLimitMs));
      throw;
    }
    // Bytes that are not valid UTF-8 become replacement characters instead of an error.
    co_return QString::fromUtf8(reply.body);
  } catch (const HttpError& e) {
    warn(QStringLiteral("getTextResponseForUrl error ") + compactHttpFailure(e));
    throw;
  } catch (const std::exception& e) {
    warn(QStringLiteral("getTextResponseForUrl error ") + errorText(e));
    throw;
  }
}

// Parameters are taken by value because the coroutine uses them after it has been suspended, when
// a caller's temporaries could be gone. On any throw the QSaveFile is destroyed uncommitted, and a
// file already at filePath keeps its content.
QCoro::Task<QString> downloadToFile(HttpClient& client, CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                    QString filePath, QString url, QString userAgent, qint64 limit) {
  const QUrl target(url.trimmed());
  if (!isWebScheme(target.scheme()) || target.host().isEmpty())
    throw HttpError(HttpErrorKind::badResponse, QStringLiteral("Downloads must be http or https links"));
  // The result is not looked at: if the folder cannot be created, open() fails and reports it.
  QDir().mkpath(QFileInfo(filePath).absolutePath());
  // Installers are far larger than what a reply may hold: the body goes straight to disk, and
  // the file appears only once it is complete.
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly))
    throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(filePath, file.errorString()));
  HttpRequest request;
  request.url = target;
  if (!userAgent.isEmpty()) request.headers.append({QByteArrayLiteral("User-Agent"), userAgent.toUtf8()});
  request.cancel = cancel;
  request.receiveTimeoutMs = 120000;
  // `file` lives in this frame, which stays alive throughout the wait, so the plain pointer holds
  // for the whole request.
  request.sink = &file;
  request.bodyLimit = limit;
  // Reduces a total of 0 or less to -1, so the caller has a single value for "unknown".
  if (progress) request.progress = [progress](qint64 received, qint64 total) { progress(received, total > 0 ? total : -1); };
  co_await client.send(std::move(request));
  // Catches a cancel that came after the last byte, when send() no longer fails: the file must not
  // appear in that case either.
  if (cancel.isCancelled()) throw HttpError(HttpErrorKind::cancelled, QStringLiteral("Download cancelled"));
  if (!file.commit())
    throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(filePath, file.errorString()));
  co_return filePath;
}

namespace {

// The value of one parameter of a header such as content-disposition (quotes removed).
std::optional<QString> dispositionParameter(const QString& header, const QString& name) {
  int i = 0;
  const int n = header.size();
  while (i < n) {
    int semi = i;
    // A semicolon inside quotes does not end the parameter: filename="a;b.txt" is read as one part
    // and gives a;b.txt.
    bool quoted = false;
    while (semi < n && (quoted || header[semi] != u';')) {
      if (header[semi] == u'"') quoted = !quoted;
      ++semi;
    }
    const QString part = header.mid(i, semi - i).trimmed();
    // Moved on before the `continue` below; otherwise a part that does not match would be read
    // forever.
    i = semi + 1;
    const int eq = part.indexOf(u'=');
    if (eq < 0 || part.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0) continue;
    QString value = part.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

// Unpacks into memory in pieces of 64 KiB. Damaged or truncated data gives nullopt, while output
// beyond maxSize throws.
std::optional<QByteArray> inflate(const QByteArray& in, int windowBits, qint64 maxSize) {
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) return std::nullopt;
  // Frees zlib's state on every way out, the throw in the loop included.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&zs, &inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = static_cast<uInt>(in.size());
  QByteArray out;
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const auto produced = static_cast<qsizetype>(sizeof buf - zs.avail_out);
    // Compared before appending, so the collected output never grows past maxSize, however
    // strongly the input was compressed.
    if (out.size() + produced > maxSize)
      throw HttpError(QStringLiteral("The download inflates to more than %1").arg(sizeText(maxSize)), false);
    out.append(buf, produced);
  }
  // Input that stops early ends the loop with an error code and never reaches Z_STREAM_END, so no
  // partial result gets out.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

namespace {

// Strict percent-decoding to UTF-8: a "%" without two hex digits, or bytes that are no UTF-8, fail.
QString percentDecodedUtf8(const QString& text) {
  const std::optional<QByteArray> bytes = strictPercentDecode(text);
  if (!bytes) throw FormatError(QStringLiteral("Invalid percent-encoding in the file name: ") + text);
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The decoding happens in this conversion to QString, so hasError() means something only
  // afterwards.
  QString out = decoder(*bytes);
  if (decoder.hasError()) throw FormatError(QStringLiteral("Invalid UTF-8 in the file name: ") + text);
  return out;
}

}  // namespace

// "filename*" is preferred wherever it stands in the header: UTF-8''a%20b.txt gives "a b.txt".
// Without the two quotes it is passed over in favour of the plain "filename". A malformed escape
// throws rather than falling back.
std::optional<QString> getFileNameForDisposition(const std::optional<QByteArray>& header) {
  if (!header) return std::nullopt;
  const QString text = QString::fromUtf8(*header);
  if (auto star = dispositionParameter(text, QStringLiteral("filename*"))) {
    // charset''name: the piece after the first "''" and before any further one.
    const QStringList pieces = star->split(QStringLiteral("''"));
    if (pieces.size() >= 2) return percentDecodedUtf8(pieces[1]);
  }
  return dispositionParameter(text, QStringLiteral("filename"));
}

// Recognizes the format by its first bytes: 1f 8b is gzip, for which zlib wants 16 added to the
// window bits. A zlib stream starts with 78, and its first two bytes form a multiple of 31: 78 9c
// is 30876, or 31 times 996. A text starting with "xm" gives 30829, remainder 15, and is left
// alone. Bytes that look compressed but do not unpack are returned unchanged.
QByteArray decompressUnlabeled(const QByteArray& bytes, qint64 maxSize) {
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x1f && static_cast<uchar>(bytes[1]) == 0x8b)
    return inflate(bytes, 16 + MAX_WBITS, maxSize).value_or(bytes);
  if (bytes.size() >= 2 && static_cast<uchar>(bytes[0]) == 0x78 &&
      ((static_cast<uchar>(bytes[0]) << 8) | static_cast<uchar>(bytes[1])) % 31 == 0)
    return inflate(bytes, MAX_WBITS, maxSize).value_or(bytes);
  return bytes;
}

QString compactHttpFailure(const char* className, HttpErrorKind kind, int status) {
  // Indexed by the value of HttpErrorKind. The assertion checks only how many names there are, so
  // reordering the enumeration means reordering this list by hand.
  static const char* const names[] = {"connectionTimeout", "sendTimeout", "receiveTimeout", "transformTimeout",
                                      "badCertificate",    "badResponse", "cancelled",      "connectionError",
                                      "unknown"};
  static_assert(size_t(HttpErrorKind::unknown) + 1 == std::size(names), "one name per kind, in order");
  const auto index = size_t(kind);
  QString out = QLatin1String(className) + u'(' + QLatin1String(index < std::size(names) ? names[index] : "unknown");
  if (status > 0) out += QStringLiteral(", HTTP ") + QString::number(status);
  return out + u')';
}

}  // namespace ks::files
