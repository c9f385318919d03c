/*
 * Sends probes over HTTP and turns each outcome into JSON stamped with the route the caller passed
 * in. Both kinds of probe go through fetch, which reduces a reply to a plain Fetch value.
 * outboundIp asks its sources in turn and stops at the first usable answer, whereas services
 * starts all its checks together and collects them by position. The route is copied into the
 * callbacks, so an answer carries the route as it was when the probe began.
 */
#include "tools/core_standin/route_probes.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace standin {

using ks::Json;

namespace {
QString textOf(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}
// Entries that are not text are dropped, so the result can be shorter than the list that was sent.
QStringList textsOf(const Json& j, const char* key) {
  QStringList out;
  if (j.is_object() && j.contains(key) && j[key].is_array())
    for (const auto& e : j[key])
      if (e.is_string()) out << QString::fromStdString(e.get<std::string>());
  return out;
}
Json chainJson(const QStringList& chain) {
  Json out = Json::array();
  for (const auto& name : chain) out.push_back(name.toStdString());
  return out;
}
}  // namespace

// A missing, zero, negative or fractional timeout gives the fallback. Larger requests are capped,
// so 90000 becomes 60000; the fallback itself is not capped.
int probeTimeoutOf(const Json& args, int fallbackMs) {
  const Json t = args.is_object() ? args.value("timeout", Json()) : Json();
  const int64_t asked = t.is_number_integer() ? t.get<int64_t>() : 0;
  return asked > 0 ? int(std::min<int64_t>(asked, 60000)) : fallbackMs;
}

RouteProbes::RouteProbes(QObject* parent) : QObject(parent) {
  const QString base = QString::fromLocal8Bit(qgetenv("KESTROVA_STANDIN_PROBE_BASE"));
  // Without the variable base_ stays an empty URL, and its isValid() being false is what the
  // probes test.
  if (!base.isEmpty()) base_ = QUrl(base);
  // Redirects are followed unless they lead from HTTPS to HTTP.
  net_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void RouteProbes::fetch(const QUrl& url, int timeoutMs, std::function<void(Fetch)> done) {
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QNetworkReply* reply = net_.get(request);
  // With this object as the context, a reply that finishes after the object is destroyed calls
  // nothing.
  connect(reply, &QNetworkReply::finished, this, [reply, clock, done = std::move(done)] {
    Fetch f;
    // Raised to at least 1, so a reply within the same millisecond differs from the 0 that answers
    // without a result carry.
    f.elapsedMs = std::max<qint64>(1, clock->elapsed());
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A transfer timeout aborts the request, which Qt reports as a cancelled operation, so both
    // codes count as a timeout.
    f.timedOut = reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
    if (reply->error() != QNetworkReply::NoError) f.error = reply->errorString();
    f.body = reply->readAll();
    reply->deleteLater();
    done(std::move(f));
  });
}

// The exit is the first name of the chain, or an empty text when the chain is empty.
Json RouteProbes::hitsOf(const QString& host, const ProbeRoute& route) {
  return Json::array({Json{{"host", host.toStdString()}, {"proxy", route.proxy.toStdString()},
                           {"exit", route.chain.value(0).toStdString()}}});
}

void RouteProbes::outboundIp(const Json& args, const ProbeRoute& route, std::function<void(Json)> done) {
  const QStringList urls = textsOf(args, "urls");
  const int timeoutMs = probeTimeoutOf(args, 6000);
  auto answer = [route](const QString& url, const QByteArray& body, qint64 delay, const Json& error) {
    Json r{{"url", url.toStdString()}, {"body", body.toStdString()}, {"delay", delay}, {"chains", chainJson(route.chain)},
           {"error", error}, {"core-epoch", route.epoch}, {"route-version", route.version}};
    // An answer without a URL means no source succeeded, so it lists no hits. An empty chain
    // leaves only the node hits empty.
    r["hits"] = url.isEmpty() ? Json::array() : hitsOf(QUrl(url).host(), route);
    r["node-hits"] = url.isEmpty() || route.chain.isEmpty() ? Json::array() : r["hits"];
    return r;
  };
  if (urls.isEmpty()) return done(answer(QString(), {}, 0, "no source to ask"));
  // Sources are asked one after another; the first answer with a body wins.
  auto next = std::make_shared<std::function<void(int, bool)>>();
  *next = [this, urls, timeoutMs, answer, done, next](int i, bool anyTimedOut) {
    // The sources are used up. One timeout among them is enough to report "timeout", even if the
    // others failed differently.
    if (i >= urls.size()) {
      done(answer(QString(), {}, 0, anyTimedOut ? Json("timeout") : Json("every source failed")));
      *next = nullptr;  // breaks the cycle the closure holds on itself
      return;
    }
    const QUrl source(urls[i]);
    QUrl target = source;
    if (base_.isValid()) {
      target = base_;
      // The source's host becomes part of the path: with base path "/t", host "a.test" and path
      // "/json" give "/t/ip/a.test/json". The answer still names the source, not this target.
      target.setPath(base_.path() + QStringLiteral("/ip/") + source.host() + source.path());
      if (source.hasQuery()) target.setQuery(source.query());
    }
    fetch(target, timeoutMs, [i, urls, anyTimedOut, answer, done, next](Fetch f) {
      // A success status with an empty body does not count as an answer, and the next source is
      // asked.
      if (f.error.isEmpty() && f.status >= 200 && f.status < 300 && !f.body.isEmpty()) {
        // The chain ends here as well, so the closure has to be cleared as at the end of the list;
        // otherwise it would keep itself alive.
        done(answer(urls[i], f.body, f.elapsedMs, Json()));
        *next = nullptr;
        return;
      }
      (*next)(i + 1, anyTimedOut || f.timedOut);
    });
  };
  (*next)(0, false);
}

void RouteProbes::services(const Json& args, const ProbeRoute& route, std::function<void(Json)> done) {
  const QStringList names = textsOf(args, "names");
  const int timeoutMs = probeTimeoutOf(args, 10000);
  // Each name has its own slot, so the output keeps the asked order however the replies arrive.
  auto results = std::make_shared<std::vector<Json>>(names.size());
  // Each name lowers this count once, whatever its outcome, and the one that brings it to 0
  // delivers the list. A path that skipped this would leave the caller waiting.
  auto left = std::make_shared<int>(names.size());
  // Moves the results out, so it must run only once.
  auto finish = [results, done] {
    Json out = Json::array();
    for (auto& r : *results) out.push_back(std::move(r));
    done(std::move(out));
  };
  // With no names nothing would ever lower the count, so the empty list is delivered at once.
  if (names.isEmpty()) return finish();
  for (int i = 0; i < names.size(); ++i) {
    const QString name = names[i];
    auto item = [route, name](const QString& status, const QString& region, const QString& ip, qint64 delay) {
      return Json{{"name", name.toStdString()}, {"status", status.toStdString()}, {"region", region.toStdString()},
                  {"ip", ip.toStdString()}, {"delay", delay}, {"chains", chainJson(route.chain)},
                  {"checked-at", QDateTime::currentMSecsSinceEpoch()}, {"core-epoch", route.epoch},
                  {"route-version", route.version}, {"hits", hitsOf(name, route)}};
    };
    // Without a base address no request is sent: every service is marked failed, and done runs
    // before this method returns.
    if (!base_.isValid()) {
      (*results)[i] = item(QStringLiteral("failed"), {}, {}, 0);
      if (--*left == 0) finish();
      continue;
    }
    QUrl target = base_;
    target.setPath(base_.path() + QStringLiteral("/services/") + name);
    fetch(target, timeoutMs, [i, item, results, left, finish](Fetch f) {
      if (f.timedOut) {
        (*results)[i] = item(QStringLiteral("timeout"), {}, {}, 0);
      } else if (!f.error.isEmpty() || f.status < 200 || f.status >= 300) {
        (*results)[i] = item(QStringLiteral("failed"), {}, {}, 0);
      } else {
        // A body that does not parse leaves this null, textOf then returns empty texts, and the
        // service is reported as failed with its measured delay.
        Json body;
        try {
          body = ks::parseJson(f.body);
        } catch (...) {
        }
        const QString status = textOf(body, "status");
        (*results)[i] = item(status.isEmpty() ? QStringLiteral("failed") : status, textOf(body, "region"), textOf(body, "ip"),
                             f.elapsedMs);
      }
      if (--*left == 0) finish();
    });
  }
}

}  // namespace standin
