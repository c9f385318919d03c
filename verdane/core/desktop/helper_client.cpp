/*
 * Talks to the helper service over loopback HTTP: finds out whether the expected helper is there,
 * and has it start or stop a core session. Each exchange goes through request(), which reports
 * network trouble as a failed Reply; readiness() turns that into a state, whereas start() and
 * stop() throw HelperException. A success answer counts only when its fields fit what was asked.
 * The manifest digest is kept after the first good read, but the port is looked up again for each
 * request.
 */
#include "verdane/core/desktop/helper_client.h"
#include "hostlink/platform.h"
#include "platform/runtime/runtime.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

namespace ks::core {

namespace {
const QString kRuntimeKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\KestrovaHelperService\\Runtime");
const QByteArray kProtocolHeader = "x-kestrova-helper-protocol";

// Windows path rules: either slash, no letter case, "." and ".." resolved.
QString windowsPathKey(const QString& p) {
  QString s = p.trimmed();
  s.replace('\\', '/');
  // For example, "C:\App\.\Helper.exe" and "c:/app/helper.exe" both give "c:/app/helper.exe". The
  // key is for comparing only, not for opening a file.
  return QDir::cleanPath(s).toLower();
}

// Valid JSON that is not an object, such as [1], also gives nullopt, so callers can look up keys
// without checking the type again.
std::optional<Json> mapFrom(const QByteArray& body) {
  try {
    Json j = parseJson(body);
    if (j.is_object()) return j;
  } catch (const FormatError&) {
    // a body that is not JSON is answered like an empty one
  }
  return std::nullopt;
}

// Bytes that are not valid UTF-8 become replacement characters, so any body can be carried as a
// JSON string in the error details.
Json rawBody(const QByteArray& body) { return toStd(QString::fromUtf8(body)); }
}  // namespace

// A missing file, a body that is not an object, a missing key and a malformed digest all give
// nullopt. Upper-case hex digits are refused too, as the pattern takes lower case only.
std::optional<QString> CoreManifest::readCoreSha256(const QString& dir) {
  QFile f(QDir(dir).filePath("manifest.json"));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  auto m = mapFrom(f.readAll());
  if (!m) return std::nullopt;
  auto it = m->find("coreSha256");
  if (it == m->end() || !it->is_string()) return std::nullopt;
  QString v = toQ(it->get_ref<const std::string&>());
  // Anchored at the very end: "$" would also let a final line feed through.
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
  if (!re.match(v).hasMatch()) return std::nullopt;
  return v;
}

HelperClient::HelperClient() : HelperClient(Options{}) {}

HelperClient::HelperClient(Options options) : options_(std::move(options)) {
  // Hooks the caller left empty get the production lookups. They run when a value is needed, so
  // building a client reads neither the registry nor the application paths.
  if (!options_.port) options_.port = &HelperClient::readHelperPort;
  if (!options_.helperPath) options_.helperPath = [] { return storage::appPath().helperPath(); };
  if (!options_.manifestDir) options_.manifestDir = [] { return storage::appPath().executableDirPath(); };
  nam_ = std::make_unique<QNetworkAccessManager>();
  // The helper is on loopback: never through a proxy.
  nam_->setProxy(QNetworkProxy::NoProxy);
}

std::shared_ptr<HelperClient> HelperClient::shared() {
  // Lives as long as the process: its network manager must not go after the application object
  // at exit.
  static auto* client = new std::shared_ptr<HelperClient>(std::make_shared<HelperClient>());
  return *client;
}

quint16 HelperClient::readHelperPort() {
  try {
    // Port 0 and values above 65535 are passed over before the narrowing to 16 bits, which would
    // otherwise turn 65537 into 1.
    if (auto v = hostlink::readLocalMachineDword(kRuntimeKey, QStringLiteral("Port")); v && *v > 0 && *v <= 65535)
      return quint16(*v);
  } catch (const std::exception&) {
    // no readable port in the registry: the default port is used
  }
  return 48480;
}

QString HelperClient::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(options_.port()); }

QString HelperClient::digest() {
  // Only a good digest is kept. After a failed read the next call tries the manifest again, so a
  // file that appears later is picked up without a new client.
  if (cachedDigest_) return *cachedDigest_;
  auto d = CoreManifest::readCoreSha256(options_.manifestDir());
  if (d && !d->isEmpty()) cachedDigest_ = d;
  return d.value_or(QString());
}

// start() and stop() call this before anything is sent, so a bad ID never reaches the helper. They
// are coroutines, so the caller sees the error on awaiting the task.
void HelperClient::validateSessionId(const QString& id) {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
  if (!re.match(id).hasMatch())
    throw HelperException(QStringLiteral("invalidSessionId"), QStringLiteral("Core session ID must be 128-bit lowercase hexadecimal"));
}

// A Reply is marked failed only when no HTTP status came back; a 409 or 500 is an ordinary Reply
// that the caller has to judge. The arguments are taken by value because the coroutine goes on
// using them after the caller's expression has ended.
QCoro::Task<HelperClient::Reply> HelperClient::request(QByteArray method, QString path, QByteArray body,
                                                       std::chrono::milliseconds receiveTimeout,
                                                       std::shared_ptr<Deadline> deadline) {
  QNetworkRequest req{QUrl(baseUrl() + path)};
  // The ping's 2 s become 2300 ms here. Qt aborts the reply when no data moves for that long.
  req.setTransferTimeout(int(receiveTimeout.count()) + 300);
  if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // No body, no upload: Qt reports an empty upload's request as never sent.
  QNetworkReply* reply = body.isEmpty() ? nam_->sendCustomRequest(req, method, static_cast<QIODevice*>(nullptr))
                                        : nam_->sendCustomRequest(req, method, body);
  // The reply is deleted when this coroutine ends. Both the connect timer and the deadline hook
  // hold the bare pointer, so they must be disarmed before that, as is done right after the wait.
  std::unique_ptr<QNetworkReply> owner(reply);
  if (deadline) deadline->abort = [reply] { reply->abort(); };
  // The helper is on loopback: a connection that is not made at once is a helper that is not
  // there (a dead port can hold a connect for seconds).
  auto connectTimedOut = std::make_shared<bool>(false);
  auto connectLimit = std::make_shared<rt::Timer>(rt::Timer::once(kConnectTimeout.count(), [reply, connectTimedOut] {
    *connectTimedOut = true;
    reply->abort();
  }));
  // Once the request has gone out the connection exists, so the short connect limit is dropped and
  // a slow answer is left to the transfer timeout.
  QObject::connect(reply, &QNetworkReply::requestSent, reply, [connectLimit] { connectLimit->cancel(); });
  co_await qCoro(reply).waitForFinished();
  connectLimit->cancel();
  if (deadline) deadline->abort = nullptr;
  Reply r;
  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without an HTTP answer the attribute is invalid; 0 stands for that, as no real status has this
  // value.
  r.status = status.isValid() ? status.toInt() : 0;
  r.body = reply->readAll();
  r.hasProtocol = reply->hasRawHeader(kProtocolHeader);
  r.protocol = reply->rawHeader(kProtocolHeader);
  if (r.status == 0) {
    r.failed = true;
    // Both timers end the request through abort(), for which Qt's own error text tells only of a
    // cancelled operation. The flags are therefore looked at first, to name the limit that ran
    // out.
    r.errorText = deadline && deadline->passed ? QStringLiteral("helper ping deadline exceeded")
                  : *connectTimedOut ? QStringLiteral("connecting to the helper timed out after %1 ms").arg(kConnectTimeout.count())
                                     : reply->errorString();
  }
  co_return r;
}

// `logFailure` changes only what is logged, not the result. `timeout` bounds the whole ping, on
// top of the limits inside request().
QCoro::Task<HelperReadiness> HelperClient::readiness(bool logFailure, std::optional<std::chrono::milliseconds> timeout) {
  auto report = [logFailure](const QString& text) {
    if (logFailure) commonPrint().log(text, LogLevel::warning);
  };
  // A caller with no time left gets its answer at once, with no log entry and no manifest read.
  if (timeout && timeout->count() <= 0) co_return HelperReadiness::notReady;
  auto deadline = std::make_shared<Deadline>();
  rt::Timer deadlineTimer;
  if (timeout)
    deadlineTimer = rt::Timer::once(timeout->count(), [deadline] {
      // Set before the abort, since request() may resume during it and reads this flag to choose
      // its error text.
      deadline->passed = true;
      // Moved out first: the abort may end the request, which clears the hook.
      if (auto abort = std::exchange(deadline->abort, nullptr)) abort();
    });
  QString sha = digest();
  // A result of its own, because without a digest there is nothing to ask the helper about; no
  // request is sent.
  if (sha.isEmpty()) {
    report(QStringLiteral("Core manifest is missing or invalid"));
    co_return HelperReadiness::manifestMissing;
  }
  Reply r = co_await request("GET", QStringLiteral("/ping?coreSha256=") + sha, {}, std::chrono::seconds(2), deadline);
  if (r.failed) {
    report(QStringLiteral("helper ping failed: ") + r.errorText);
    co_return HelperReadiness::notReady;
  }
  // A missing header is shown as "null" in the log texts, which keeps it apart from a header that
  // is present but empty.
  QString protocol = r.hasProtocol ? QString::fromUtf8(r.protocol) : QStringLiteral("null");
  if (r.status == 200) {
    // The reply names the helper's own path: a body that is not UTF-8 text names nothing.
    if (!QByteArrayView(r.body).isValidUtf8()) {
      report(QStringLiteral("helper ping returned invalid response"));
      co_return HelperReadiness::notReady;
    }
    if (protocol != QLatin1String("8")) {
      report(QStringLiteral("helper protocol mismatch: ") + protocol);
      co_return HelperReadiness::notReady;
    }
    // A helper installed in another directory could answer on the same port, so the path it names
    // must match ours. Comparing keys lets slashes and letter case differ.
    if (windowsPathKey(QString::fromUtf8(r.body)) == windowsPathKey(options_.helperPath())) co_return HelperReadiness::ready;
    report(QStringLiteral("helper executable path mismatch"));
    co_return HelperReadiness::notReady;
  }
  // The branches from here on differ only in the log text; each of them ends as notReady.
  if (r.status == 409) {
    auto m = mapFrom(r.body);
    if (m && m->value("code", Json()) == Json("coreSha256Mismatch")) report(QStringLiteral("Helper Core SHA256 mismatch"));
    else if (protocol == QLatin1String("8")) report(QStringLiteral("helper could not access the Core executable"));
    else report(QStringLiteral("helper returned an unrecognized conflict (protocol ") + protocol + ")");
  } else {
    report(QStringLiteral("helper ping returned HTTP %1 (protocol %2)").arg(r.status).arg(protocol));
  }
  co_return HelperReadiness::notReady;
}

namespace {
// A failed request (no answer, or a status outside 200..299): the helper's own error when the
// body carries one, else a transport error.
HelperException mapRequestFailure(const QString& word, const QByteArray& body, const QString& failureText) {
  if (auto m = mapFrom(body)) {
    auto code = m->find("code");
    auto message = m->find("message");
    // Both fields must be strings for the helper's own error to be used. With
    // {"code":"busy","message":"wait"} the exception gets code "busy" and null details; with the
    // message left out it becomes a transportError.
    if (code != m->end() && code->is_string() && message != m->end() && message->is_string()) {
      auto d = m->find("details");
      return HelperException(toQ(code->get_ref<const std::string&>()), toQ(message->get_ref<const std::string&>()),
                             d == m->end() ? Json(nullptr) : *d);
    }
  }
  return HelperException(QStringLiteral("transportError"), QStringLiteral("Helper ") + word + QStringLiteral(" request failed"),
                         toStd(failureText));
}

// Any other failure of a start or stop (a body that cannot be decoded) counts as a helper not reached.
HelperException otherFailure(const QString& word, const std::exception& e) {
  return HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to %1 Core through Helper").arg(word),
                         toStd(errorText(e)));
}

// Callers have already turned away statuses outside 200..299, so the last throw is for the other
// success codes: a 204, for instance, ends as unexpectedStatus.
Json responseMap(const QString& word, int status, const QByteArray& body) {
  if (status == 200) {
    if (auto m = mapFrom(body)) return *m;
    throw HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid ") + word + " response",
                          rawBody(body));
  }
  throw HelperException(QStringLiteral("unexpectedStatus"), QStringLiteral("Helper %1 returned HTTP %2").arg(word).arg(status),
                        rawBody(body));
}
}  // namespace

QCoro::Task<HelperStartResponse> HelperClient::start(QString address, QString sessionId) {
  validateSessionId(sessionId);
  try {
    Json body{{"address", toStd(address)}, {"sessionId", toStd(sessionId)}};
    Reply r = co_await request("POST", QStringLiteral("/start"), jsonBytes(body), std::chrono::seconds(15));
    if (r.failed || r.status < 200 || r.status > 299)
      throw mapRequestFailure(QStringLiteral("start"), r.body, r.failed ? r.errorText : QStringLiteral("HTTP %1").arg(r.status));
    Json m = responseMap(QStringLiteral("start"), r.status, r.body);
    auto sid = m.find("sessionId");
    auto pid = m.find("pid");
    // The helper must echo the session ID that was sent and give a positive integer process ID. A
    // pid of 0, "12" or 12.5 is refused, as is an answer for another session.
    if (sid != m.end() && sid->is_string() && toQ(sid->get_ref<const std::string&>()) == sessionId && pid != m.end() &&
        pid->is_number_integer() && pid->get<int64_t>() > 0)
      co_return HelperStartResponse{sessionId, pid->get<int64_t>()};
    throw HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid start response"));
  } catch (const HelperException&) {
    // Helper errors already carry their code and details, so they pass unchanged; the handler
    // below wraps only the rest.
    throw;
  } catch (const std::exception& e) {
    throw otherFailure(QStringLiteral("start"), e);
  }
}

QCoro::Task<HelperStopResponse> HelperClient::stop(QString sessionId) {
  validateSessionId(sessionId);
  try {
    Json body{{"sessionId", toStd(sessionId)}};
    Reply r = co_await request("POST", QStringLiteral("/stop"), jsonBytes(body), std::chrono::seconds(6));
    if (r.failed || r.status < 200 || r.status > 299) {
      // A 409 with a text reason is a refusal: the reason becomes the error code and the whole
      // body its details. Without such a reason the conflict is mapped like any other failed
      // request.
      if (r.status == 409)
        if (auto m = mapFrom(r.body)) {
          auto reason = m->find("reason");
          if (reason != m->end() && reason->is_string())
            throw HelperException(toQ(reason->get_ref<const std::string&>()),
                                  QStringLiteral("Helper refused to stop the requested Core session"), *m);
        }
      throw mapRequestFailure(QStringLiteral("stop"), r.body, r.failed ? r.errorText : QStringLiteral("HTTP %1").arg(r.status));
    }
    Json m = responseMap(QStringLiteral("stop"), r.status, r.body);
    auto sid = m.find("sessionId");
    auto stopped = m.find("stopped");
    auto reason = m.find("reason");
    // An explicit null counts the same as no reason at all.
    bool hasReason = reason != m.end() && !reason->is_null();
    bool valid = sid != m.end() && sid->is_string() && toQ(sid->get_ref<const std::string&>()) == sessionId &&
                 stopped != m.end() && stopped->is_boolean();
    if (valid) {
      bool s = stopped->get<bool>();
      // Just two answers are consistent: stopped true without a reason, or stopped false with
      // "notRunning", which is a normal result and not an error. A mix such as stopped true with a
      // reason falls through to invalidResponse.
      if (s && !hasReason) co_return HelperStopResponse{true};
      if (!s && hasReason && *reason == Json("notRunning")) co_return HelperStopResponse{false};
    }
    throw HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid stop response"));
  } catch (const HelperException&) {
    throw;
  } catch (const std::exception& e) {
    throw otherFailure(QStringLiteral("stop"), e);
  }
}

}  // namespace ks::core
