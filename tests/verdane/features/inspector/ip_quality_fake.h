/*
 * Answers HTTP requests from per-source scripts, with delays measured on the virtual clock. A
 * request's source is read from the digit in its host, the request is logged, and it then waits on
 * one gate that either the delay timer or the cancel token opens. Whichever comes first decides
 * between the scripted outcome and a cancelled error. A script is read once, when its request
 * arrives, so tests set it before starting a lookup.
 */
#pragma once
// The six IP-information services as a scripted HTTP client on the virtual clock: each source has
// its own host ("s0.test" .. "s5.test"); a reply comes after its delay, a hanging one only ends
// when its request is cancelled.
#include "platform/runtime/runtime.h"
#include "verdane/features/inspector/ip_quality.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QHash>
#include <QList>

namespace kstest {

// A hanging script ignores the delay, the error and the reply; an error takes precedence over
// status and body.
struct IpqScript {
  int status = 200;
  QByteArray body;
  rt::Millis delayMs = 0;
  bool hang = false;
  std::optional<ks::files::HttpErrorKind> error;  // fails with this instead of replying

  static IpqScript reply(QByteArray body, rt::Millis delay = 0) { return {200, std::move(body), delay, false, {}}; }
  static IpqScript code(int status, rt::Millis delay = 0) { return {status, "{}", delay, false, {}}; }
  static IpqScript hanging() { return {200, {}, 0, true, {}}; }
  static IpqScript failing(ks::files::HttpErrorKind kind, rt::Millis delay = 0) { return {0, {}, delay, false, kind}; }
};

class IpqFakeServices : public ks::files::HttpClient {
 public:
  struct Sent {
    ks::IpQualitySource source;
    QUrl url;
    rt::Millis at;
    bool cancelled = false;
    bool answered = false;
  };

  // Every source fails with HTTP 500 unless scripted.
  QHash<int, IpqScript> scripts;
  // In order of arrival and only appended to, so a request can keep its index while others join.
  QList<Sent> sent;

  static ks::features::IpQualityHosts hosts() {
    ks::features::IpQualityHosts h;
    for (int i = 0; i < 6; ++i) h.bases[size_t(i)] = QStringLiteral("https://s%1.test").arg(i);
    return h;
  }
  void script(ks::IpQualitySource s, IpqScript sc) { scripts[int(s)] = std::move(sc); }
  QList<ks::IpQualitySource> sources() const {
    QList<ks::IpQualitySource> out;
    for (const auto& s : sent) out << s.source;
    return out;
  }
  // Gives the first request to that source, or null if it was not asked. The pointer goes into the
  // list, so take it again after more requests were sent.
  const Sent* of(ks::IpQualitySource s) const {
    for (const auto& x : sent)
      if (x.source == s) return &x;
    return nullptr;
  }

  // Sets no cancel token, so a hanging script reached this way has nothing to end it.
  QCoro::Task<ks::files::HttpReply> get(QUrl url, ks::files::HttpHeaders) override {
    ks::files::HttpRequest r;
    r.url = std::move(url);
    auto t = send(std::move(r));
    co_return co_await std::move(t);
  }

  QCoro::Task<ks::files::HttpReply> send(ks::files::HttpRequest request) override {
    // "s4.test" gives 4; a character that is not a digit gives 0, the first source.
    const int index = request.url.host().mid(1, 1).toInt();
    const IpqScript sc = scripts.value(index, IpqScript::code(500));
    const qsizetype at = sent.size();
    sent.append({ks::IpQualitySource(index), request.url, rt::Clock::now()});
    // A request on a cancelled token is logged before it is refused, so tests can still count it.
    if (request.cancel && request.cancel->isCancelled()) {
      sent[at].cancelled = true;
      throw ks::files::HttpError(ks::files::HttpErrorKind::cancelled, QStringLiteral("cancelled"));
    }
    // The timer and the token may both fire, so each callback checks that the gate is still open
    // before completing it.
    rt::Completer<bool> gate;  // true: cancelled
    rt::Timer timer;
    if (!sc.hang)
      timer = rt::Timer::once(sc.delayMs, [gate]() mutable {
        if (!gate.isCompleted()) gate.complete(false);
      });
    quint64 id = 0;
    if (request.cancel)
      id = request.cancel->onCancel([gate]() mutable {
        if (!gate.isCompleted()) gate.complete(true);
      });
    rt::Future<bool> waiting = gate.future();
    const bool cancelled = co_await waiting;
    if (request.cancel) request.cancel->forget(id);
    if (cancelled) {
      sent[at].cancelled = true;
      throw ks::files::HttpError(ks::files::HttpErrorKind::cancelled, QStringLiteral("cancelled"));
    }
    // Set before the error is thrown: a scripted failure counts as answered too.
    sent[at].answered = true;
    if (sc.error) throw ks::files::HttpError(*sc.error, QStringLiteral("scripted failure"));
    ks::files::HttpReply reply;
    reply.status = sc.status;
    reply.body = sc.body;
    co_return reply;
  }
};

}  // namespace kstest
