/*
 * Asks the sources tier by tier and settles one future with the first answer that states a network
 * type. A Lookup's launch() spawns an ask() per source of the tier; each awaits query() and
 * reports to onAnswer() or onError(). The next launch() comes from the stagger timer, or from
 * advance() if nothing is pending before that. After the last tier, settle() uses the held
 * fallback or fails with the collected statuses. The counters have no lock, so these callbacks
 * must run one at a time.
 */
#include "verdane/features/inspector/ip_quality_lookup.h"
#include "verdane/common/panel/user_agent.h"
#include <algorithm>
#include <array>

namespace ks::features {

namespace {

using S = IpQualitySource;

// If nothing replies, the tiers start at 0, 1, 2 and 3 s, and the last request is cut at about 11
// s. A source missing here would not be asked.
const std::array<QList<IpQualitySource>, 4>& tiers() {
  static const std::array<QList<IpQualitySource>, 4> t{{
      {S::addressEcho, S::geoLookup, S::riskLookup},
      {S::privacyLookup},
      {S::companyLookup},
      {S::proxyDetection},
  }};
  return t;
}

IpQualitySourceStatus statusOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const IpQualitySourceFailure& f) {
    return f.status();
  } catch (const files::HttpError& h) {
    switch (h.kind()) {
      case files::HttpErrorKind::connectionTimeout:
      case files::HttpErrorKind::sendTimeout:
      case files::HttpErrorKind::receiveTimeout: return IpQualitySourceStatus::timeout;
      default: return IpQualitySourceStatus::failed;
    }
  } catch (...) {
    return IpQualitySourceStatus::failed;
  }
}

// Hands the reply (or the failure) to `done` unless the time bound already settled it.
QCoro::Task<> sendInto(files::HttpClient* client, files::HttpRequest request, rt::Completer<files::HttpReply> done) {
  try {
    auto sending = client->send(std::move(request));
    files::HttpReply reply = co_await std::move(sending);
    if (!done.isCompleted()) done.complete(std::move(reply));
  } catch (...) {
    if (!done.isCompleted()) done.completeError(std::current_exception());
  }
}

// One service: a GET bounded to 8 s that accepts every status, read by the source's reader.
QCoro::Task<IpQualityAnswer> query(files::HttpClient* client, IpQualitySource source, QString ip,
                                   files::CancelToken shared, QUrl url) {
  // Replies decide what the user is told about their address: only the one service that serves
  // nothing else is read from the clear, and its reply is only shown.
  if (!ipQualityAllowsScheme(source, url.scheme()) || url.host().isEmpty())
    throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
  // Its own token, so that the time bound aborts this request alone.
  files::CancelToken own;
  // Passes a cancel of the whole lookup on to this request, until forget() drops the link below.
  const quint64 link = shared.onCancel([own]() mutable { own.cancel(); });
  files::HttpRequest request;
  request.url = std::move(url);
  request.headers.append({QByteArrayLiteral("User-Agent"), panel::browserUserAgentBase().toUtf8()});
  // Lets a 429 arrive as a reply, so that it can be reported as rateLimited below and not as a
  // general failure.
  request.acceptAnyStatus = true;
  request.connectTimeoutMs = kIpQualityRequestBoundMs;
  request.receiveTimeoutMs = kIpQualityRequestBoundMs;
  request.cancel = own;
  rt::Completer<files::HttpReply> done;
  // Bounds the request as a whole: 5 s to connect and 5 s to receive would pass both limits above,
  // yet end here at 8 s.
  rt::Timer bound = rt::Timer::once(kIpQualityRequestBoundMs, [done, own]() mutable {
    if (done.isCompleted()) return;
    // Settled before the cancel: the aborted send can report an error of its own through
    // sendInto(), and if that came first the timeout status would be lost.
    done.completeError(std::make_exception_ptr(IpQualitySourceFailure(IpQualitySourceStatus::timeout)));
    own.cancel();
  });
  rt::spawn(sendInto(client, std::move(request), done), QStringLiteral("ip quality request"));
  // Held until the timer and the cancel link are released, so that both are dropped on success and
  // on failure.
  std::exception_ptr error;
  files::HttpReply reply;
  try {
    rt::Future<files::HttpReply> replied = done.future();
    reply = co_await replied;
  } catch (...) {
    error = std::current_exception();
  }
  bound.cancel();
  shared.forget(link);
  if (error) std::rethrow_exception(error);

  if (reply.status == 429) throw IpQualitySourceFailure(IpQualitySourceStatus::rateLimited);
  if (reply.status != 200) throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
  const std::optional<Json> body = tryParseJson(reply.body.toStdString());
  if (!body || !body->is_object()) throw IpQualitySourceFailure(IpQualitySourceStatus::failed);
  std::optional<IpQualityAnswer> answer = readIpQualityReply(source, ip, *body);
  if (!answer) throw IpQualitySourceFailure(IpQualitySourceStatus::noType);
  co_return std::move(*answer);
}

// The state of one running lookup; used once. Kept alive by its running queries and timer.
class Lookup : public std::enable_shared_from_this<Lookup> {
 public:
  Lookup(files::HttpClient& client, QString ip, files::CancelToken cancel, IpQualityHosts hosts)
      : client_(&client), ip_(std::move(ip)), cancel_(std::move(cancel)), hosts_(std::move(hosts)) {}

  rt::Future<IpQuality> run() {
    launch();
    return result_.future();
  }

 private:
  bool settled() const { return result_.isCompleted(); }

  void launch() {
    // Entered from the timer or from advance(); after an early launch the old timer must not start
    // a further tier too soon.
    stagger_.cancel();
    if (settled()) return;
    if (nextTier_ >= int(tiers().size())) {
      settle();
      return;
    }
    const QList<IpQualitySource>& tier = tiers()[size_t(nextTier_++)];
    // Counts the whole tier before any query starts. Raised one by one, it could fall to 0 when
    // the first query fails at once, and the next tier would launch before the siblings were
    // asked.
    pending_ += int(tier.size());
    // The timer is set before the queries start: one that fails at once may launch the next
    // tier from inside this call, and that launch must find the timer to cancel.
    if (nextTier_ < int(tiers().size())) {
      // The timer is a member, so a strong pointer in its callback would make the Lookup hold
      // itself.
      std::weak_ptr<Lookup> weak = weak_from_this();
      stagger_ = rt::Timer::once(kIpQualityStaggerMs, [weak] {
        if (auto self = weak.lock()) self->launch();
      });
    }
    for (IpQualitySource source : tier) rt::spawn(ask(shared_from_this(), source), QStringLiteral("ip quality query"));
  }

  static QCoro::Task<> ask(std::shared_ptr<Lookup> self, IpQualitySource source) {
    std::optional<IpQualityAnswer> answer;
    std::exception_ptr error;
    try {
      auto asking = query(self->client_, source, self->ip_, self->cancel_, self->hosts_.urlOf(source, self->ip_));
      answer = co_await std::move(asking);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) self->onError(source, error);
    else self->onAnswer(std::move(*answer));
  }

  void onAnswer(IpQualityAnswer answer) {
    --pending_;
    if (settled()) return;
    if (answer.inferred) {
      // The first assumed answer is kept but not used yet: if geoLookup assumes residential and
      // privacyLookup later states hosting, the result is hosting.
      if (!fallback_) fallback_ = std::move(answer.quality);
      advance();
      return;
    }
    stagger_.cancel();
    // Completed before the cancel, because aborted queries come back through onError(), which
    // ignores them once settled() is true. Copies of the token share one state, so the caller's
    // token ends up cancelled as well.
    result_.complete(std::move(answer.quality));
    cancel_.cancel(QStringLiteral("answered"));
  }

  void onError(IpQualitySource source, const std::exception_ptr& error) {
    --pending_;
    if (settled()) return;
    failures_.append({source, statusOf(error)});
    advance();
  }

  void advance() {
    // While one of three queries is still open nothing happens here, and the timer decides when
    // the next tier starts.
    if (pending_ == 0) launch();
  }

  void settle() {
    if (pending_ > 0) return;
    if (fallback_) {
      result_.complete(*fallback_);
      return;
    }
    QList<IpQualitySourceResult> sorted = failures_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const IpQualitySourceResult& a, const IpQualitySourceResult& b) { return a.source < b.source; });
    result_.completeError(std::make_exception_ptr(IpQualityLookupException(std::move(sorted))));
  }

  files::HttpClient* client_;
  QString ip_;
  files::CancelToken cancel_;
  IpQualityHosts hosts_;
  rt::Completer<IpQuality> result_;
  QList<IpQualitySourceResult> failures_;
  std::optional<IpQuality> fallback_;
  int nextTier_ = 0;
  int pending_ = 0;
  rt::Timer stagger_;
};

}  // namespace

namespace {
QString summaryOf(const QList<IpQualitySourceResult>& statuses) {
  QStringList parts;
  for (const auto& s : statuses) parts << ipQualitySourceLabel(s.source) + QLatin1Char(' ') + enumName(s.status);
  return parts.join(QStringLiteral(", "));
}
}  // namespace

// Base classes are initialized before members, so summaryOf() reads the list before it is moved
// into statuses_.
IpQualityLookupException::IpQualityLookupException(QList<IpQualitySourceResult> sourceStatuses)
    : AppException(QStringLiteral("ipQualityLookup"), QStringLiteral("no IP-information service answered: ") +
                                                         summaryOf(sourceStatuses)),
      statuses_(std::move(sourceStatuses)) {}

QString IpQualityLookupException::summary() const { return summaryOf(statuses_); }

rt::Future<IpQuality> lookupIpQuality(files::HttpClient& client, QString ip, files::CancelToken cancel,
                                      IpQualityHosts hosts) {
  if (!isIpLiteral(ip)) {
    // Nothing is sent for a text that is not an address: every service counts as failed.
    QList<IpQualitySourceResult> all;
    for (IpQualitySource source : enumValues<IpQualitySource>()) all.append({source, IpQualitySourceStatus::failed});
    rt::Completer<IpQuality> refused;
    refused.completeError(std::make_exception_ptr(IpQualityLookupException(std::move(all))));
    return refused.future();
  }
  // A shared_ptr is required because launch() calls shared_from_this(). After the return, the
  // running queries keep the object alive.
  auto lookup = std::make_shared<Lookup>(client, std::move(ip), std::move(cancel), std::move(hosts));
  return lookup->run();
}

}  // namespace ks::features
