/*
 * Records plain HTTP/1.x traffic passing through connections and serves it as JSON. HttpRecorder
 * follows one connection: up and down feed it raw bytes, it splits them into requests and
 * responses and reports each step to the shared HttpCapture under the id that open returned.
 * HttpCapture keeps the exchanges in a map ordered by id, within limits on their number, on one
 * body and on all bodies together. Changes raise version_, which lets query return only what is
 * new since a client last asked. Responses are paired with requests purely by order, through
 * awaiting_.
 */
#include "tools/core_standin/http_capture.h"
#include "platform/base/errors.h"
#include <QDateTime>
#include <QUrl>
#include <algorithm>

namespace standin {

using ks::Json;
using ks::toQ;
using ks::toStd;

namespace {

// "*" any run, "?" one character; both texts already lower-cased.
bool globMatch(QStringView pattern, QStringView text) {
  // star is the last "*" met and mark the text position its run ends at. On a mismatch the run
  // grows by one character and the rest is tried again. With "*.com" on "a.com.com" the first
  // ".com" leaves text over, so the run grows until it covers "a.com" and the second one fits.
  qsizetype p = 0, t = 0, star = -1, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

QString headerValue(const ks::MitmHeaders& headers, const char* name) {
  for (const auto& [key, values] : headers)
    if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && !values.isEmpty()) return values.first();
  return {};
}

// A header may list several tokens, and may itself be repeated: "gzip, chunked" has the token
// "chunked".
bool hasToken(const ks::MitmHeaders& headers, const char* name, const char* token) {
  for (const auto& [key, values] : headers) {
    if (key.compare(QLatin1String(name), Qt::CaseInsensitive) != 0) continue;
    for (const QString& v : values)
      for (const QString& part : v.split(QLatin1Char(',')))
        if (part.trimmed().compare(QLatin1String(token), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The header lines of a head (without its request or status line); false when one is malformed.
bool readHeaders(const QList<QByteArray>& lines, ks::MitmHeaders* out) {
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    const QString name = QString::fromUtf8(line.left(colon).trimmed());
    QStringList values = out->value(name);
    values << QString::fromUtf8(line.mid(colon + 1).trimmed());
    out->insert(name, values);
  }
  return true;
}

// The media type without parameters, lower-cased.
QString mediaTypeOf(const QString& contentType) { return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower(); }

// The first hit wins, so the order matters: "image/svg+xml" is an image and not xml,
// "application/xhtml+xml" is html, and "text/css" is css because the general "text/" comes last.
QString kindOf(const QString& type) {
  if (type.isEmpty()) return {};
  if (type.contains(u"json")) return QStringLiteral("json");
  if (type.contains(u"html")) return QStringLiteral("html");
  if (type.contains(u"javascript") || type.contains(u"ecmascript")) return QStringLiteral("script");
  if (type.contains(u"css")) return QStringLiteral("css");
  if (type.startsWith(u"image/")) return QStringLiteral("image");
  if (type.startsWith(u"font/") || type.contains(u"woff")) return QStringLiteral("font");
  if (type.startsWith(u"video/") || type.startsWith(u"audio/")) return QStringLiteral("media");
  if (type.contains(u"xml")) return QStringLiteral("xml");
  if (type.contains(u"protobuf") || type.contains(u"grpc")) return QStringLiteral("protobuf");
  if (type.contains(u"x-www-form-urlencoded") || type.contains(u"form-data")) return QStringLiteral("form");
  if (type.startsWith(u"text/")) return QStringLiteral("text");
  return QStringLiteral("binary");
}

std::optional<int64_t> optInteger(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  // An explicit null counts as absent. A fraction is cut off below, so 12.9 becomes 12.
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw ks::AppException("invalid_arguments", QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
  return it->is_number_integer() ? it->get<int64_t>() : int64_t(it->get<double>());
}

}  // namespace

HttpCapture::HttpCapture() { clock_.start(); }

bool HttpCapture::hostMatches(const QString& entry, const QString& host, quint16 port) {
  QString p = entry.trimmed().toLower();
  // The leading hyphen marks an exclusion. It is dropped for matching, and records looks at it
  // again to decide what a match means.
  if (p.startsWith(QLatin1Char('-'))) p = p.mid(1);
  std::optional<quint16> only;
  const qsizetype colon = p.lastIndexOf(QLatin1Char(':'));
  // "host:port", "[v6]:port"; a bare IPv6 address has more than one colon and no brackets.
  if (colon > 0 && (p.startsWith(QLatin1Char('[')) || p.indexOf(QLatin1Char(':')) == colon)) {
    bool ok = false;
    const uint n = p.mid(colon + 1).toUInt(&ok);
    // An unusable port leaves the colon in the pattern. That also carries "[::1]" through: the
    // text after its last colon is "1]", no number, and the brackets come off below.
    if (ok && n <= 65535) {
      only = quint16(n);
      p = p.left(colon);
    }
  }
  if (p.startsWith(QLatin1Char('[')) && p.endsWith(QLatin1Char(']'))) p = p.mid(1, p.size() - 2);
  if (p.isEmpty() || (only && *only != port)) return false;
  return globMatch(p, host.toLower());
}

// The first matching entry decides, so an exclusion has to stand before a wider pattern:
// "-ads.example.com" after "*.example.com" would have no effect. A host that no entry matches is
// not recorded.
bool HttpCapture::records(const QString& host, quint16 port) const {
  if (!enabled_) return false;
  for (const QString& entry : hosts_)
    if (hostMatches(entry, host, port)) return !entry.trimmed().startsWith(QLatin1Char('-'));
  return false;
}

// Applies new settings to what is already held. Parts that are missing or of the wrong type fall
// back to disabled, no hosts or the default limits.
void HttpCapture::configure(const Json& mitm) {
  const bool enabled = mitm.is_object() && mitm.value("enable", false) == true;
  QStringList hosts;
  if (mitm.is_object() && mitm.contains("hostname") && mitm["hostname"].is_array())
    for (const auto& h : mitm["hostname"])
      if (h.is_string() && !toQ(h.get<std::string>()).trimmed().isEmpty()) hosts << toQ(h.get<std::string>()).trimmed();
  Limits limits;
  if (mitm.is_object() && mitm.contains("limits") && mitm["limits"].is_object()) {
    const Json& l = mitm["limits"];
    // A value below 1 is ignored, which leaves the default in the slot.
    auto take = [&l](const char* key, qint64& slot) {
      if (l.contains(key) && l[key].is_number() && l[key].get<double>() >= 1) slot = qint64(l[key].get<double>());
    };
    take("capture-entries", limits.entries);
    take("capture-bytes", limits.bytes);
    take("max-body-size", limits.bodyBytes);
  }
  enabled_ = enabled;
  limits_ = limits;
  if (hosts != hosts_) {
    hosts_ = hosts;
    // What the new list would not record goes; clients asking since before learn its ids.
    const bool was = enabled_;
    // records refuses everything while capturing is off, which would empty the list here; it is
    // switched on for the loop to ask about the hosts alone.
    enabled_ = true;
    bool removed = false;
    for (auto it = exchanges_.begin(); it != exchanges_.end();) {
      if (records(it->second.host, it->second.port)) {
        ++it;
        continue;
      }
      // All exchanges dropped by one change share a single new version.
      if (!removed) ++version_;
      removed = true;
      unmatched_.emplace_back(version_, it->first);
      // The iterator steps on first, because erasing invalidates the one that is erased.
      auto gone = it++;
      erase(gone);
    }
    enabled_ = was;
  }
  while (qint64(exchanges_.size()) > limits_.entries) erase(exchanges_.begin());
  // Lowered byte limits cost the oldest exchanges their bodies, not their entries.
  for (auto it = exchanges_.begin(); keptBytes_ > limits_.bytes && it != exchanges_.end(); ++it)
    for (Body* b : {&it->second.request, &it->second.response}) {
      keptBytes_ -= b->data.size();
      // A body that was empty anyway is not marked as cut.
      b->truncated = b->truncated || !b->data.isEmpty();
      b->data = QByteArray();
    }
  while (unmatched_.size() > kUnmatchedKept) unmatched_.pop_front();
}

// One page of summaries, newest first. Without "limit" it holds 64, and other values are brought
// into 1 to 512.
Json HttpCapture::query(const Json& args) const {
  const int64_t limit = std::clamp<int64_t>(optInteger(args, "limit").value_or(64), 1, 512);
  const std::optional<int64_t> before = optInteger(args, "before");
  const std::optional<int64_t> since = optInteger(args, "since");
  ks::MitmQueryPage page;
  page.capturing = capturing();
  page.version = version_;
  page.oldest = oldest();
  page.held = int64_t(exchanges_.size());
  // Newest first: ids below `before` changed after `since`.
  auto it = before ? exchanges_.lower_bound(*before) : exchanges_.end();
  // lower_bound gives the first id not below `before`, and reversing starts just under it: with
  // ids 3, 5 and 8 and a `before` of 5 the page begins at 3.
  for (auto r = std::make_reverse_iterator(it); r != exchanges_.rend(); ++r) {
    if (since && r->second.version <= *since) continue;
    // Counted past the end of the page as well, so that matched tells how many there are in all.
    ++page.matched;
    if (page.exchanges.size() < limit) page.exchanges.append(summaryOf(r->second));
  }
  // More matched than fitted: the last id returned is the `before` of the next page. The limit is
  // at least 1, so the list is not empty here.
  if (page.matched > int64_t(page.exchanges.size())) page.next = page.exchanges.last().id;
  // The dropped ids go with the first page only; later pages, which pass `before`, would repeat
  // them.
  if (since && !before)
    for (const auto& [version, id] : unmatched_)
      if (version > *since) page.unmatched.append(id);
  return page.ksWriteJson();
}

Json HttpCapture::exchange(int64_t id) const {
  auto it = exchanges_.find(id);
  return it == exchanges_.end() ? Json(nullptr) : it->second.x.ksWriteJson();
}

// JSON null for an unknown id. The bytes go out as base64, since JSON text cannot hold arbitrary
// bytes.
Json HttpCapture::body(int64_t id, bool response) const {
  auto it = exchanges_.find(id);
  if (it == exchanges_.end()) return nullptr;
  const Entry& e = it->second;
  const Body& b = response ? e.response : e.request;
  QString coding = headerValue(response ? e.x.responseHeader : e.x.requestHeader, "Content-Encoding").trimmed().toLower();
  if (coding == QLatin1String("identity")) coding.clear();
  // This core undoes no content coding: the bytes are as they passed.
  ks::MitmBody body{QString::fromLatin1(b.data.toBase64()), b.truncated, coding};
  return body.ksWriteJson();
}

HttpCapture::Entry* HttpCapture::find(int64_t id) {
  auto it = exchanges_.find(id);
  return it == exchanges_.end() ? nullptr : &it->second;
}

bool HttpCapture::headOnly(int64_t id) const {
  auto it = exchanges_.find(id);
  return it != exchanges_.end() && it->second.headOnly;
}

// To be called after a change that query should show: a client polling with `since` sees only
// entries whose version has risen.
void HttpCapture::touch(Entry& e) {
  e.version = ++version_;
  e.x.duration = std::max<qint64>(0, clock() - e.startMs);
}

// Entries must leave through here, or keptBytes_ would go on counting their bodies.
void HttpCapture::erase(std::map<int64_t, Entry>::iterator it) {
  keptBytes_ -= it->second.request.data.size() + it->second.response.data.size();
  exchanges_.erase(it);
}

// Starts an exchange and returns its id, or 0 when the host is not recorded. The later calls look
// the id up and do nothing if it is not held, so the recorder need not know whether an exchange
// was refused or has been dropped since.
int64_t HttpCapture::open(Opened r) {
  if (!records(r.host, r.port)) return 0;
  while (!exchanges_.empty() && qint64(exchanges_.size()) >= limits_.entries) erase(exchanges_.begin());
  const int64_t id = nextId_++;
  Entry& e = exchanges_[id];
  e.startMs = r.startMs;
  e.headOnly = r.headOnly;
  e.host = r.host.toLower();
  e.port = r.port;
  e.path = r.path;
  e.x.id = id;
  // The request began earlier than this call, so its wall-clock time is counted back: begun at
  // 1000 ms and opened at 1250 ms, it started 250 ms ago.
  e.x.start = QDateTime::currentDateTimeUtc().addMSecs(-std::max<qint64>(0, clock() - r.startMs));
  e.x.pending = true;
  e.x.method = r.method;
  e.x.url = r.url;
  e.x.proto = r.proto;
  e.x.connection = r.connection;
  e.x.requestHeader = std::move(r.header);
  e.x.route = ks::MitmRoute{QStringLiteral("Match"), QString(), {QStringLiteral("DIRECT")}};
  touch(e);
  return id;
}

// Stores as much of bytes as the limits allow. With a body limit of 1000 and 900 held, a piece of
// 300 keeps 100 and marks the body truncated. The lower bound of 0 matters when configure has
// lowered the limit below what the body already holds.
void HttpCapture::keep(Entry& e, Body& body, const QByteArray& bytes) {
  qsizetype n = std::clamp<qsizetype>(qsizetype(limits_.bodyBytes - body.data.size()), 0, bytes.size());
  if (n < bytes.size()) body.truncated = true;
  if (n == 0) return;
  // Room in the total: the oldest other exchanges give up their bodies first.
  for (auto it = exchanges_.begin(); keptBytes_ + n > limits_.bytes && it != exchanges_.end(); ++it) {
    // The exchange being written is passed over, since body belongs to it.
    if (&it->second == &e) continue;
    for (Body* b : {&it->second.request, &it->second.response}) {
      if (b->data.isEmpty()) continue;
      keptBytes_ -= b->data.size();
      b->data = QByteArray();
      b->truncated = true;
    }
  }
  // Still no room after the others gave up theirs, so the piece is cut to what is left of the
  // total.
  if (keptBytes_ + n > limits_.bytes) {
    n = qsizetype(std::max<qint64>(0, limits_.bytes - keptBytes_));
    body.truncated = true;
  }
  body.data.append(bytes.constData(), n);
  keptBytes_ += n;
}

void HttpCapture::requestBody(int64_t id, const QByteArray& bytes) {
  Entry* e = find(id);
  if (!e || bytes.isEmpty()) return;
  // The size counts all bytes that passed, also those keep does not store.
  e->x.requestSize += bytes.size();
  keep(*e, e->request, bytes);
  touch(*e);
}

void HttpCapture::responseStarted(int64_t id) {
  // No touch here: summaries do not carry this time, so there is nothing new for query to show.
  if (Entry* e = find(id)) e->x.ttfb = std::max<qint64>(0, clock() - e->startMs);
}

void HttpCapture::responseHead(int64_t id, int status, const QString& reason, const QString& proto, ks::MitmHeaders header) {
  Entry* e = find(id);
  if (!e) return;
  e->x.status = status;
  e->x.reason = reason;
  if (!proto.isEmpty()) e->x.proto = proto;
  e->x.responseHeader = std::move(header);
  touch(*e);
}

void HttpCapture::responseBody(int64_t id, const QByteArray& bytes) {
  Entry* e = find(id);
  if (!e || bytes.isEmpty()) return;
  e->x.responseSize += bytes.size();
  keep(*e, e->response, bytes);
  touch(*e);
}

void HttpCapture::finish(int64_t id, const QString& error) {
  Entry* e = find(id);
  // The first outcome stands. ended may finish ids that stop has finished already, and must not
  // replace their error.
  if (!e || !e->x.pending) return;
  e->x.pending = false;
  e->x.error = error;
  touch(*e);
}

ks::MitmExchangeSummary HttpCapture::summaryOf(const Entry& e) const {
  ks::MitmExchangeSummary s;
  s.id = e.x.id;
  s.start = e.x.start;
  s.pending = e.x.pending;
  s.duration = e.x.duration;
  s.method = e.x.method;
  s.url = e.x.url;
  s.status = e.x.status;
  s.requestSize = e.x.requestSize;
  s.responseSize = e.x.responseSize;
  s.error = e.x.error;
  s.host = e.host;
  s.path = e.path;
  QString type = mediaTypeOf(headerValue(e.x.responseHeader, "Content-Type"));
  // Until a response has come, the request's own type is shown.
  if (type.isEmpty() && e.x.status == 0) type = mediaTypeOf(headerValue(e.x.requestHeader, "Content-Type"));
  s.contentType = type;
  s.kind = kindOf(type);
  if (!e.x.pending)
    s.statusClass = !e.x.error.isEmpty() || e.x.status == 0 ? QStringLiteral("failed") : QStringLiteral("%1xx").arg(e.x.status / 100);
  if (!e.x.connection.isEmpty()) s.connectionId = e.x.connection;
  return s;
}

// ---- the stream of one connection ----

HttpRecorder::HttpRecorder(HttpCapture& capture, QString connectionId, QString host, quint16 port)
    : capture_(capture), connection_(std::move(connectionId)), host_(std::move(host)), port_(port) {}

// Takes bytes sent by the client. The start time is taken with the first byte of a head, not once
// the head is complete.
void HttpRecorder::up(const QByteArray& bytes) {
  if (off_ || upgrading_ || bytes.isEmpty()) return;
  if (request_.stage == Side::Stage::head && request_.buffer.isEmpty()) requestStart_ = capture_.clock();
  request_.buffer += bytes;
  readRequests();
}

void HttpRecorder::down(const QByteArray& bytes) {
  if (off_ || bytes.isEmpty()) return;
  response_.buffer += bytes;
  readResponses();
}

// Loops because one piece of data may hold several requests, or the end of a body and the next
// head.
void HttpRecorder::readRequests() {
  while (!off_ && !upgrading_) {
    if (request_.stage != Side::Stage::head) {
      if (!readBody(request_, false)) return;
      request_.stage = Side::Stage::head;
      if (!request_.buffer.isEmpty()) requestStart_ = capture_.clock();
      continue;
    }
    // A method is a short upper-case word: anything else (a TLS hello) is given up at once.
    const qsizetype space = request_.buffer.indexOf(' ');
    // While no space has come, up to 17 bytes are looked at: "GE" is a word of 2 and may still
    // become a method, while 17 letters exceed the 16 allowed and stop the recording.
    const qsizetype word = space < 0 ? std::min<qsizetype>(request_.buffer.size(), 17) : space;
    if (word > 16 || (word == 0 && space == 0) ||
        !std::all_of(request_.buffer.begin(), request_.buffer.begin() + word, [](char c) { return c >= 'A' && c <= 'Z'; }))
      return stop(QStringLiteral("the connection stopped speaking HTTP/1.x"));
    const qsizetype end = request_.buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (request_.buffer.size() > kMaxHead) stop(QStringLiteral("the request head is too large to record"));
      return;
    }
    const QList<QByteArray> lines = request_.buffer.left(end).split('\n');
    QList<QByteArray> trimmed;
    for (const QByteArray& l : lines) trimmed << (l.endsWith('\r') ? l.chopped(1) : l);
    const QList<QByteArray> parts = trimmed.value(0).split(' ');
    ks::MitmHeaders header;
    const bool http = parts.size() == 3 && !parts[0].isEmpty() && parts[2].startsWith("HTTP/1.") &&
                      std::all_of(parts[0].begin(), parts[0].end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!http || !readHeaders(trimmed, &header)) return stop(QStringLiteral("the connection stopped speaking HTTP/1.x"));
    // The four bytes are the blank line ending the head; what follows is body or the next request.
    request_.buffer.remove(0, end + 4);
    HttpCapture::Opened r;
    r.connection = connection_;
    r.method = QString::fromLatin1(parts[0]);
    r.proto = QString::fromLatin1(parts[2]);
    r.startMs = requestStart_;
    r.headOnly = r.method == QLatin1String("HEAD");
    const QString target = QString::fromUtf8(parts[1]);
    // A request in the form sent to a proxy names its target in full, so host and port come from
    // the URL and not from the connection.
    if (target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
      const QUrl url(target);
      r.url = target;
      r.host = url.host();
      r.port = quint16(url.port(80));
      r.path = url.path(QUrl::FullyEncoded) + (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyEncoded) : QString());
    } else {
      QString authority = headerValue(header, "Host");
      if (authority.isEmpty()) authority = port_ == 80 ? host_ : QStringLiteral("%1:%2").arg(host_).arg(port_);
      r.url = QStringLiteral("http://") + authority + target;
      r.host = host_;
      r.port = port_;
      r.path = target;
    }
    if (r.path.isEmpty()) r.path = QStringLiteral("/");
    const bool chunked = hasToken(header, "Transfer-Encoding", "chunked");
    const QString length = headerValue(header, "Content-Length");
    // After CONNECT or an upgrade the client may go on in another protocol, so no further request
    // is parsed.
    upgrading_ = r.method == QLatin1String("CONNECT") || !headerValue(header, "Upgrade").isEmpty();
    r.header = std::move(header);
    // Read before r is moved from; chunked and length were likewise taken before header was moved.
    const bool headOnly = r.headOnly;
    request_.id = capture_.open(std::move(r));
    // Queued even when open returned 0. Leaving it out would shift the pairing, and later
    // responses would go to the wrong requests.
    awaiting_.push_back({request_.id, headOnly});
    // Chunked coding takes precedence over a length. A request with neither has no body, and the
    // stage stays at head.
    if (chunked) {
      request_.stage = Side::Stage::chunkSize;
    } else if (!length.isEmpty()) {
      bool ok = false;
      request_.left = length.toLongLong(&ok);
      if (!ok || request_.left < 0) return stop(QStringLiteral("the request has an unreadable length"));
      request_.stage = request_.left > 0 ? Side::Stage::fixed : Side::Stage::head;
    }
  }
}

void HttpRecorder::readResponses() {
  while (!off_) {
    if (response_.stage != Side::Stage::head) {
      // False means that more bytes are needed or that the recording stopped.
      if (!readBody(response_, true)) return;
      capture_.finish(response_.id);
      response_.stage = Side::Stage::head;
      continue;
    }
    if (response_.buffer.isEmpty()) return;
    // An answer to nothing asked: not a stream this recorder can follow.
    if (awaiting_.empty()) return stop({});
    const Awaiting front = awaiting_.front();
    // Only the first byte of an answer is timed; a head arriving in pieces passes here repeatedly.
    if (!response_.started) {
      response_.started = true;
      capture_.responseStarted(front.id);
    }
    const qsizetype end = response_.buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (response_.buffer.size() > kMaxHead) stop(QStringLiteral("the response head is too large to record"));
      return;
    }
    QList<QByteArray> lines;
    for (const QByteArray& l : response_.buffer.left(end).split('\n')) lines << (l.endsWith('\r') ? l.chopped(1) : l);
    const QByteArray status = lines.value(0);
    const qsizetype sp1 = status.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : status.indexOf(' ', sp1 + 1);
    bool ok = false;
    // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so 3 characters from 9 give 404.
    // Without a reason the rest of the line is taken.
    const int code = status.mid(sp1 + 1, sp2 < 0 ? -1 : sp2 - sp1 - 1).toInt(&ok);
    ks::MitmHeaders header;
    if (!status.startsWith("HTTP/1.") || sp1 < 0 || !ok || code < 100 || code > 999 || !readHeaders(lines, &header))
      return stop(QStringLiteral("the response is not HTTP/1.x"));
    response_.buffer.remove(0, end + 4);
    // The request stays at the front of awaiting_, since its final answer is still to come.
    if (code >= 100 && code < 200 && code != 101) continue;  // interim; the final answer follows
    awaiting_.pop_front();
    response_.started = false;
    response_.id = front.id;
    const QString reason = sp2 < 0 ? QString() : QString::fromUtf8(status.mid(sp2 + 1));
    const bool chunked = hasToken(header, "Transfer-Encoding", "chunked");
    const QString length = headerValue(header, "Content-Length");
    capture_.responseHead(front.id, code, reason, QString::fromLatin1(status.left(sp1)), std::move(header));
    // From here on the connection speaks another protocol. The exchange is complete, and the empty
    // reason marks nothing as failed.
    if (code == 101) {
      capture_.finish(front.id);
      return stop({});
    }
    // These answers have no body even when they state a length; waiting for one would swallow the
    // next response.
    if (front.headOnly || code == 204 || code == 304) {
      capture_.finish(front.id);
      continue;
    }
    if (chunked) {
      response_.stage = Side::Stage::chunkSize;
    } else if (!length.isEmpty()) {
      response_.left = length.toLongLong(&ok);
      if (!ok || response_.left < 0) return stop(QStringLiteral("the response has an unreadable length"));
      // With nothing to read the exchange ends now, and the stage stays at head for the next
      // answer.
      if (response_.left == 0) capture_.finish(front.id);
      else response_.stage = Side::Stage::fixed;
    } else {
      // Neither chunked nor a length: the body runs until the connection closes, and ended
      // finishes it.
      response_.stage = Side::Stage::untilClose;
    }
  }
}

// Consumes body bytes from side.buffer and hands them to the capture without the chunk framing.
// True means the body is complete and the stage is back at head, with any bytes left over
// belonging to the next message. False means waiting for more, or stopped.
bool HttpRecorder::readBody(Side& side, bool response) {
  auto deliver = [&](const QByteArray& bytes) {
    if (response) capture_.responseBody(side.id, bytes);
    else capture_.requestBody(side.id, bytes);
  };
  QByteArray& b = side.buffer;
  while (!off_) {
    switch (side.stage) {
      case Side::Stage::head:
        return true;
      case Side::Stage::untilClose:
        deliver(b);
        b.clear();
        return false;
      case Side::Stage::fixed:
      case Side::Stage::chunkData: {
        if (b.isEmpty()) return false;
        // With 6 bytes left and 8 in the buffer, 6 are delivered and 2 stay. With 4 in the buffer
        // all are delivered and 2 are still awaited.
        const qsizetype n = qsizetype(std::min<qint64>(side.left, b.size()));
        deliver(b.left(n));
        b.remove(0, n);
        side.left -= n;
        if (side.left > 0) return false;
        if (side.stage == Side::Stage::fixed) {
          side.stage = Side::Stage::head;
          return true;
        }
        side.stage = Side::Stage::chunkEnd;
        break;
      }
      case Side::Stage::chunkEnd:
        // The line break after a chunk may itself be split between two pieces.
        if (b.size() < 2) return false;
        if (!b.startsWith("\r\n")) {
          stop(QStringLiteral("the chunked body is malformed"));
          return false;
        }
        b.remove(0, 2);
        side.stage = Side::Stage::chunkSize;
        break;
      case Side::Stage::chunkSize: {
        const qsizetype eol = b.indexOf("\r\n");
        if (eol < 0) {
          if (b.size() > 4096) stop(QStringLiteral("the chunked body is malformed"));
          return false;
        }
        bool ok = false;
        // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=y" means 26
        // bytes.
        const qint64 size = b.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
          stop(QStringLiteral("the chunked body is malformed"));
          return false;
        }
        b.remove(0, eol + 2);
        side.left = size;
        // A chunk of size zero ends the data; trailer lines may follow up to an empty one.
        side.stage = size == 0 ? Side::Stage::trailers : Side::Stage::chunkData;
        break;
      }
      case Side::Stage::trailers: {
        const qsizetype eol = b.indexOf("\r\n");
        if (eol < 0) {
          if (b.size() > kMaxHead) stop(QStringLiteral("the chunked body is malformed"));
          return false;
        }
        b.remove(0, eol + 2);
        // An empty line closes the trailers. Other trailer lines are dropped unrecorded.
        if (eol == 0) {
          side.stage = Side::Stage::head;
          return true;
        }
        break;
      }
    }
  }
  return false;
}

// Gives up both directions for good: up and down return at once when off_ is set. awaiting_ is
// left as it is, so that after a stop without a reason ended still finishes the exchanges waiting
// there.
void HttpRecorder::stop(const QString& why) {
  // What was running stays as far as it got; a reason marks it failed.
  if (!why.isEmpty()) {
    if (response_.stage != Side::Stage::head) capture_.finish(response_.id, why);
    for (const Awaiting& a : awaiting_) capture_.finish(a.id, why);
  }
  off_ = true;
  request_.buffer.clear();
  response_.buffer.clear();
}

void HttpRecorder::ended(const QString& error) {
  if (!off_) {
    // Closing is the regular end of such a body, so it fails only if an error is given. A body of
    // known extent that is still open was cut short.
    if (response_.stage == Side::Stage::untilClose) capture_.finish(response_.id, error);
    else if (response_.stage != Side::Stage::head)
      capture_.finish(response_.id, error.isEmpty() ? QStringLiteral("the connection closed before the response ended") : error);
  }
  for (const Awaiting& a : awaiting_)
    capture_.finish(a.id, error.isEmpty() ? QStringLiteral("the connection closed before a response came") : error);
  awaiting_.clear();
  off_ = true;
}

}  // namespace standin
