#pragma once
// The configuration tests' rig: a transport scripted by host and path on virtual time, and a
// fixture with the account client and the configuration service over it.
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include <QUrl>
#include <map>

namespace kstest {

using namespace ks;
using namespace ks::panel;
using files::HttpError;
using files::HttpErrorKind;
using files::HttpReply;
using files::HttpRequest;

// One scripted answer: after delayMs, a reply or a failure of that kind. A hanging target never
// answers: the request fails when its connect time-out has passed.
struct Step {
  rt::Millis delayMs = 0;
  int status = 200;
  QByteArray body;
  std::optional<HttpErrorKind> failure{};
  bool hang = false;
};

// Answers by "host + path" of the request; unknown targets are refused. Keeps what it was sent.
class TimedTransport : public files::HttpClient {
 public:
  std::map<QString, Step> routes;
  QList<HttpRequest> sent;
  int hanging = 0;  // requests waiting on a hanging target
  QCoro::Task<HttpReply> get(QUrl, files::HttpHeaders) override { throw StateError(QStringLiteral("unused")); }
  QCoro::Task<HttpReply> send(HttpRequest request) override {
    sent.append(request);
    const QString key = request.url.host() + request.url.path();
    const auto it = routes.find(key);
    const Step step = it == routes.end() ? Step{0, 0, {}, HttpErrorKind::connectionError} : it->second;
    if (step.hang) {
      // As the network client: a cancel ends the wait at once.
      rt::Completer<void> ended;
      rt::Timer timeout = rt::Timer::once(request.connectTimeoutMs, [ended]() mutable {
        if (!ended.isCompleted()) ended.complete();
      });
      if (request.cancel)
        request.cancel->onCancel([ended]() mutable {
          if (!ended.isCompleted()) ended.complete();
        });
      ++hanging;
      co_await ended.future();
      --hanging;
      if (request.cancel && request.cancel->isCancelled()) throw HttpError(HttpErrorKind::cancelled, "cancelled");
      throw HttpError(HttpErrorKind::connectionTimeout, QStringLiteral("timed out at https://") + key);
    }
    if (step.delayMs > 0) co_await rt::sleep(step.delayMs);
    if (request.cancel && request.cancel->isCancelled()) throw HttpError(HttpErrorKind::cancelled, "cancelled");
    if (step.failure) throw HttpError(*step.failure, QStringLiteral("failed at https://") + key);
    co_return HttpReply{step.status, step.body, {}};
  }
  int count(const QString& key) const {
    int n = 0;
    for (const auto& r : sent) n += (r.url.host() + r.url.path()) == key;
    return n;
  }
};

inline QByteArray configJson(const QStringList& hosts, const QString& extra = {}) {
  QString h;
  for (const QString& s : hosts) h += (h.isEmpty() ? "" : ",") + ("\"" + s + "\"");
  return ("{\"hosts\":[" + h + "]" + extra + "}").toUtf8();
}
// A DNS JSON answer whose one TXT record carries payload (as a resolver prints it).
inline QByteArray dohAnswer(const QByteArray& payload, int status = 0) {
  std::string data = "\"";
  for (char c : payload) {
    if (c == '"' || c == '\\') data += '\\';
    data += c;
  }
  data += '"';
  return QByteArray::fromStdString(
      Json{{"Status", status}, {"Answer", Json::array({Json{{"name", "n."}, {"type", 16}, {"data", data}}})}}.dump());
}
// The targets of the standard resolvers (host + path).
inline const QString kAliDns = QStringLiteral("dns.alidns.com/resolve");
inline const QString kDohPub = QStringLiteral("doh.pub/dns-query");
inline const QString kCloudflare = QStringLiteral("cloudflare-dns.com/dns-query");
inline const QByteArray kCommOk = "{\"data\":{\"is_email_verify\":1}}";

class ConfigServiceTest : public StateTest {
 protected:
  TimedTransport proxied, direct;
  std::map<QString, QString> secure;
  std::unique_ptr<ApiService> api;
  std::unique_ptr<ConfigService> svc;
  QStringList sources{"https://s0.example/c.json", "https://s1.example/c.json", "txt.example"};
  int notified = 0;
  int tunnelEnables = 0;
  bool tunnelWorks = false;

  void make() {
    ApiServiceHooks ah;
    api = std::make_unique<ApiService>(proxied, ah);
    ConfigServiceHooks h;
    h.readSecure = [this](const QString& k) -> std::optional<QString> {
      auto it = secure.find(k);
      return it == secure.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    h.writeSecure = [this](const QString& k, const QString& v) { secure[k] = v; };
    h.removeSecure = [this](const QString& k) { secure.erase(k); };
    h.browserUserAgent = [] { return QStringLiteral("UA/2"); };
    h.enableEmbeddedProxy = [this](QString, RemoteConfig) -> QCoro::Task<bool> {
      ++tunnelEnables;
      bool works = tunnelWorks;
      co_return works;
    };
    svc = std::make_unique<ConfigService>(proxied, direct, *api, sources, h);
    svc->listenRemoteConfig([this] { ++notified; });
  }
  void TearDown() override {
    loop->advance(60000);
    loop->runUntilIdle();
    svc.reset();
    api.reset();
    StateTest::TearDown();
  }
  template <class T>
  rt::Future<T> start(QCoro::Task<T> task) {
    auto f = rt::toFuture(std::move(task));
    loop->runUntilIdle();
    return f;
  }
  void source(int i, Step s) { proxied.routes[QUrl(sources[i]).host() + QUrl(sources[i]).path()] = s; }
  void host(const QString& h, Step s) { direct.routes[h + "/api/v1/guest/comm/config"] = s; }
  QStringList currentHosts() const { return svc->remoteConfig() ? svc->remoteConfig()->hosts : QStringList(); }
};

}  // namespace kstest
