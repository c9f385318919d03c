// The stand-in's plain-HTTP record, its own DNS lookups and its connection failures, over the
// real pipe: requests through the mixed listener to a loopback server come back from "mitm.query"
// page by page (version, oldest, unmatched), "mitm.exchange" and "mitm.body" give what passed,
// lookups are pushed as DNS records that connections list, and a refused or unresolvable server
// makes a connection that arrives closed with its failure.
#include "tests/support/core_home.h"
#include "tests/tools/canned_server.h"
#include "tests/tools/core_standin/http_fixture.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_method.h"
#include "verdane/core/events.h"
#include "tools/core_standin/http_capture.h"
#include <QtEndian>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

// Collects what the core pushes, in order of arrival, so last() is the newest. It registers itself
// with the shared event manager for as long as it lives. The tests declare it after the Rig, so it
// is removed before the Rig closes the core and must not be moved above it.
struct Pushes : CoreEventListener {
  QList<TrackerInfo> requests;
  QList<DnsQuery> dns;
  QList<Json> traffic;
  Pushes() { coreEventManager().addListener(this); }
  ~Pushes() override { coreEventManager().removeListener(this); }
  void onRequest(const TrackerInfo& t) override { requests << t; }
  void onDns(const DnsQuery& q) override { dns << q; }
  void onRequestTraffic(const Json& items) override { traffic << items; }
  // Returns the first match to have arrived, or nullopt while none has come, which lets callers
  // poll it with pumpUntil. The port is compared as text because the metadata holds it as a
  // string.
  std::optional<TrackerInfo> request(const QString& host, quint16 port) const {
    for (const auto& r : requests)
      if (r.metadata.host == host && r.metadata.destinationPort == QString::number(port)) return r;
    return std::nullopt;
  }
};

// The home and the native library come first: a server listening before the library was loaded
// is never told of its connections.
struct Home {
  // Members are initialised in declaration order, so the application exists before the temporary
  // directory, and both exist before the constructor body prepares the home.
  QCoreApplication& app = kstest::app();
  QTemporaryDir home;
  Home() { kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH); }
};

// One running core, its home, a profile file and a loopback web server. Home is a base and not a
// member so that it is complete before any member here is built, above all before `web` starts to
// listen.
struct Rig : Home {
  std::unique_ptr<kstest::StandinCoreProcess> core;
  quint16 mixed = kstest::freePort();
  QString profile;
  kstest::HttpServer web;

  Rig() {
    profile = storage::appPath().getProfilePathForId(1);
    start();
  }
  // The destructor body runs while all members are still alive, so the core is shut down before
  // the web server and the home directory go.
  ~Rig() { kstest::syncWait(rt::toTask(core->service->close())); }
  // Also used to restart: the caller closes the old service first, and the new process then takes
  // over the same home, profile path and mixed port.
  void start() {
    core = std::make_unique<kstest::StandinCoreProcess>(home.path());
    kstest::syncWait(rt::toTask(core->service->start()));
    kstest::syncWait(core->controller->init(11));
  }
  // The profile is written first because the setup names only its path. Calling this again on a
  // running core applies a new host list or entry limit, which the version test uses to make held
  // exchanges drop out.
  void setup(const QStringList& hosts, int entries = 100) {
    storage::writeEncryptedConfigFile(profile, kstest::captureProfile(mixed, hosts, entries));
    SetupParams setup;
    setup.base = SetupBase{profile, QString()};
    kstest::syncWait(core->controller->setupConfig(setup));
    kstest::syncWait(core->service->startListener());
  }
  QString url(const QString& host, const char* path) const { return QStringLiteral("http://%1:%2%3").arg(host).arg(web.port()).arg(QLatin1String(path)); }
  CoreHandlerInterface& handler() { return core->controller->handler(); }
  // `before` is the cursor taken from an earlier page's `next`, and `since` a version taken from
  // an earlier answer. Leaving both empty reads from the newest exchange.
  MitmQueryPage page(std::optional<int64_t> before, std::optional<int64_t> since, int64_t limit) {
    return kstest::syncWait(handler().queryMitmExchanges(before, since, limit));
  }
  // Every summary a full pass reads, by following "next".
  QList<MitmExchangeSummary> all(int64_t limit, std::optional<int64_t> since = std::nullopt, int* pages = nullptr) {
    QList<MitmExchangeSummary> out;
    std::optional<int64_t> before;
    int n = 0;
    // The first page has no cursor yet, so the loop tests `next` only after a page has been read.
    // `since` stays the same for the whole pass; only the cursor moves.
    do {
      const MitmQueryPage p = page(before, since, limit);
      out += p.exchanges;
      before = p.next;
      ++n;
    } while (before);
    if (pages) *pages = n;
    return out;
  }
};

// Returns a pointer into the caller's list, valid only while that list lives unchanged, or null if
// the path is absent. With newest-first lists a repeated path gives its newest exchange.
const MitmExchangeSummary* byPath(const QList<MitmExchangeSummary>& list, const QString& path) {
  for (const auto& s : list)
    if (s.path == path) return &s;
  return nullptr;
}

QByteArray bodyOf(Rig& rig, int64_t id, bool response, bool* truncated = nullptr, QString* encoding = nullptr) {
  const std::optional<MitmBody> b = kstest::syncWait(rig.handler().getMitmBody(id, response));
  if (!b) return "<none>";
  if (truncated) *truncated = b->truncated;
  if (encoding) *encoding = b->encoding;
  return QByteArray::fromBase64(b->data.toLatin1());
}

TEST(StandinHttpCapture, RecordsThePlainHttpOfListedHostsAsItPassed) {
  Rig rig;
  Pushes pushes;
  rig.setup({QStringLiteral("localhost")});
  // One keep-alive connection with four exchanges, then an echo, a gzip body and an end by close.
  const QByteArray reply = kstest::throughListener(
      rig.mixed, kstest::proxyRequest(rig.url("localhost", "/text"), false) + kstest::proxyRequest(rig.url("localhost", "/chunked"), false) +
                     kstest::proxyRequest(rig.url("localhost", "/big"), false) + kstest::proxyRequest(rig.url("localhost", "/missing")));
  // The count of status lines shows that all four answers came back over the one connection.
  EXPECT_EQ(reply.count("HTTP/1.1 "), 4) << reply.left(400).toStdString();
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/echo"), true, "POST", "name=value&x=1",
                                                          "Content-Type: application/x-www-form-urlencoded\r\n"));
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/gzip")));
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/close"), false));
  // Not on the list: passes, is not recorded.
  const QByteArray unlisted = kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("127.0.0.1", "/text")));
  EXPECT_TRUE(unlisted.startsWith("HTTP/1.1 200 OK")) << unlisted.toStdString();
  // Four requests on the shared connection, then echo, gzip, close and the unlisted one make 8 at
  // the server. The record below must hold 7, so the difference is exactly the host that is not
  // listed.
  ASSERT_EQ(rig.web.requests, 8);

  int pages = 0;
  // A limit of 2 splits the seven exchanges into pages of 2, 2, 2 and 1, which makes four pages
  // and exercises the cursor.
  const QList<MitmExchangeSummary> all = rig.all(2, std::nullopt, &pages);
  ASSERT_EQ(all.size(), 7);
  EXPECT_EQ(pages, 4);
  for (qsizetype i = 1; i < all.size(); ++i) EXPECT_GT(all[i - 1].id, all[i].id) << "newest first";

  struct Row {
    const char* path;
    const char* method;
    int64_t status;
    int64_t requestSize;
    int64_t responseSize;
    const char* contentType;
    const char* kind;
    const char* statusClass;
  };
  // Sizes count body bytes without the transfer framing: the chunked reply is 13, the length of
  // its JSON text. /big counts all 5000 bytes that passed although only the first 1024 are kept.
  const Row rows[] = {
      {"/text", "GET", 200, 0, 21, "text/plain", "text", "2xx"},
      {"/chunked", "GET", 200, 0, 13, "application/json", "json", "2xx"},
      {"/big", "GET", 200, 0, 5000, "application/octet-stream", "binary", "2xx"},
      {"/missing", "GET", 404, 0, 7, "text/plain", "text", "4xx"},
      {"/echo", "POST", 201, 14, 14, "application/x-www-form-urlencoded", "form", "2xx"},
      {"/gzip", "GET", 200, 0, 16, "text/plain", "text", "2xx"},
      {"/close", "GET", 200, 0, 18, "text/html", "html", "2xx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const MitmExchangeSummary* s = byPath(all, QString::fromLatin1(row.path));
    // Fatal, because the lines after it dereference the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->pending);
    EXPECT_EQ(s->method, QLatin1String(row.method));
    EXPECT_EQ(s->status, row.status);
    EXPECT_EQ(s->requestSize, row.requestSize);
    EXPECT_EQ(s->responseSize, row.responseSize);
    EXPECT_EQ(s->contentType, QLatin1String(row.contentType));
    EXPECT_EQ(s->kind, QLatin1String(row.kind));
    EXPECT_EQ(s->statusClass, QLatin1String(row.statusClass));
    EXPECT_EQ(s->host, QStringLiteral("localhost"));
    EXPECT_EQ(s->url, rig.url("localhost", row.path));
    EXPECT_TRUE(s->error.isEmpty()) << s->error.toStdString();
    // Times vary from run to run, so only bounds are checked: no negative duration, and a start
    // within a minute of now.
    EXPECT_GE(s->duration, 0);
    EXPECT_LE(std::abs(s->start.msecsTo(QDateTime::currentDateTimeUtc())), 60000);
  }

  // The exchange: headers as sent and received, repeated ones in order, the connection it took.
  const MitmExchangeSummary* text = byPath(all, QStringLiteral("/text"));
  const std::optional<MitmExchange> x = kstest::syncWait(rig.handler().getMitmExchange(text->id));
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->status, 200);
  EXPECT_EQ(x->reason, QStringLiteral("OK"));
  EXPECT_EQ(x->proto, QStringLiteral("HTTP/1.1"));
  EXPECT_EQ(x->responseHeader.value(QStringLiteral("X-Multi")), (QStringList{"one", "two"}));
  EXPECT_EQ(x->requestHeader.value(QStringLiteral("User-Agent")), QStringList{"curl/8.5.0"});
  EXPECT_GE(x->ttfb, 0);
  EXPECT_LE(x->ttfb, x->duration);
  // Connection pushes arrive on their own, apart from the answers to queries, so the event loop
  // has to run until this one is in.
  ASSERT_TRUE(kstest::pumpUntil([&] { return pushes.request(QStringLiteral("localhost"), rig.web.port()).has_value(); }));
  const QStringList connections = [&] {
    QStringList ids;
    for (const auto& r : pushes.requests) ids << r.id;
    return ids;
  }();
  // Joins the two sources: the connection id stored with an exchange must be one that was pushed
  // as a request.
  EXPECT_TRUE(connections.contains(x->connection)) << x->connection.toStdString();
  EXPECT_EQ(text->connectionId, x->connection);
  EXPECT_EQ(byPath(all, QStringLiteral("/big"))->connectionId, x->connection) << "the same keep-alive connection";
  // The flag follows the host list and not the server: both names lead to the same port, and only
  // the listed one is marked.
  EXPECT_TRUE(pushes.request(QStringLiteral("localhost"), rig.web.port())->metadata.mitm);
  EXPECT_FALSE(pushes.request(QStringLiteral("127.0.0.1"), rig.web.port())->metadata.mitm);

  // Bodies: the bytes that passed, de-chunked, cut at the per-body cap, content coding kept.
  bool truncated = true;
  // "?" and the true above are values the check does not expect, so they show that bodyOf really
  // wrote both results.
  QString encoding = QStringLiteral("?");
  EXPECT_EQ(bodyOf(rig, text->id, true, &truncated, &encoding), QByteArray("hello from the server"));
  EXPECT_FALSE(truncated);
  EXPECT_TRUE(encoding.isEmpty());
  EXPECT_EQ(bodyOf(rig, byPath(all, QStringLiteral("/chunked"))->id, true), QByteArray("{\"a\":1,\"b\":2}"));
  // The body is cut at 1024 bytes and flagged as truncated, while the summary above still reports
  // the full 5000.
  EXPECT_EQ(bodyOf(rig, byPath(all, QStringLiteral("/big"))->id, true, &truncated), kstest::bigBody().left(1024));
  EXPECT_TRUE(truncated);
  const int64_t echo = byPath(all, QStringLiteral("/echo"))->id;
  EXPECT_EQ(bodyOf(rig, echo, false), QByteArray("name=value&x=1"));
  EXPECT_EQ(bodyOf(rig, echo, true), QByteArray("name=value&x=1"));
  EXPECT_EQ(bodyOf(rig, byPath(all, QStringLiteral("/gzip"))->id, true, &truncated, &encoding), kstest::gzipBody());
  EXPECT_EQ(encoding, QStringLiteral("gzip"));
  EXPECT_EQ(bodyOf(rig, byPath(all, QStringLiteral("/close"))->id, true), QByteArray("<p>until close</p>"));
  EXPECT_EQ(bodyOf(rig, text->id, false, &truncated), QByteArray());
  EXPECT_FALSE(truncated);
  // An id the core never had.
  EXPECT_FALSE(kstest::syncWait(rig.handler().getMitmExchange(9999)).has_value());
  EXPECT_FALSE(kstest::syncWait(rig.handler().getMitmBody(9999, true)).has_value());
}

// Follows one polling client: it remembers the version of its last answer and asks for what
// changed since. The steps build on each other, because ids and versions keep counting until the
// core is restarted.
TEST(StandinHttpCapture, PagesAreVersionedAndTellOldestAndUnmatchedAndARestartLowersTheVersion) {
  Rig rig;
  // The 4 limits the exchanges held, so the six requests below already push out the oldest two.
  rig.setup({QStringLiteral("localhost"), QStringLiteral("*.localhost")}, 4);
  for (const char* path : {"/text", "/missing", "/text", "/missing", "/text", "/chunked"})
    kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", path)));
  MitmQueryPage first = rig.page(std::nullopt, std::nullopt, 64);
  EXPECT_TRUE(first.capturing);
  ASSERT_EQ(first.exchanges.size(), 4) << "capture-entries keeps the newest four";
  EXPECT_EQ(first.held, 4);
  // Ids count from 1: of the six exchanges, 1 and 2 have been evicted and 3 to 6 remain. The page
  // limit of 64 is above that, so there is no next page.
  EXPECT_EQ(first.oldest, 3);
  EXPECT_EQ(first.exchanges.first().id, 6);
  EXPECT_FALSE(first.next.has_value());
  const int64_t v1 = first.version;
  EXPECT_GT(v1, 0);

  // Nothing changed: nothing comes.
  MitmQueryPage same = rig.page(std::nullopt, v1, 64);
  EXPECT_EQ(same.version, v1);
  EXPECT_TRUE(same.exchanges.isEmpty());
  EXPECT_TRUE(same.unmatched.isEmpty());

  // One more: only it comes since v1, and the oldest moved on.
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/text")));
  MitmQueryPage later = rig.page(std::nullopt, v1, 64);
  ASSERT_EQ(later.exchanges.size(), 1);
  EXPECT_EQ(later.exchanges[0].id, 7);
  // The seventh exchange pushes out id 3, which leaves 4 to 7. A client can drop its own copies
  // below `oldest`.
  EXPECT_EQ(later.oldest, 4);
  EXPECT_GT(later.version, v1);

  // A list without localhost: its exchanges go, and a client asking since before learns their ids.
  const int64_t v2 = later.version;
  rig.setup({QStringLiteral("example.org")}, 4);
  MitmQueryPage dropped = rig.page(std::nullopt, v2, 64);
  EXPECT_GT(dropped.version, v2);
  QList<int64_t> gone = dropped.unmatched;
  // Sorted first, so that the comparison does not depend on the order in which the core lists the
  // ids.
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (QList<int64_t>{4, 5, 6, 7}));
  EXPECT_EQ(dropped.held, 0);
  EXPECT_EQ(dropped.oldest, 8) << "nothing below the next id is held";
  // Asked from the newest version, the dropped ids are not reported again; a client that is up to
  // date gets them once.
  EXPECT_TRUE(rig.page(std::nullopt, dropped.version, 64).unmatched.isEmpty());

  // A restarted core counts from the beginning: its version is below the old one.
  rig.setup({QStringLiteral("localhost")}, 4);
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/text")));
  // Read before the core closes. It has grown over the whole test, so the single exchange after
  // the restart cannot bring the new core up to it.
  const int64_t before = rig.page(std::nullopt, std::nullopt, 64).version;
  // The close is awaited before the next start, since both processes use the same home and the
  // same mixed port.
  kstest::syncWait(rt::toTask(rig.core->service->close()));
  rig.start();
  rig.setup({QStringLiteral("localhost")}, 4);
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/text")));
  const MitmQueryPage restarted = rig.page(std::nullopt, before, 64);
  // A version lower than the one sent is how a client can tell that the core began anew and that
  // its stored ids no longer apply.
  EXPECT_LT(restarted.version, before);
  ASSERT_EQ(rig.page(std::nullopt, std::nullopt, 64).exchanges.size(), 1);
  // Ids restart at 1 as well, so an id identifies an exchange only within one run of the core.
  EXPECT_EQ(rig.page(std::nullopt, std::nullopt, 64).exchanges[0].id, 1);
}

TEST(StandinHttpCapture, HostPatternsDecideInListOrder) {
  struct Case {
    const char* pattern;
    const char* host;
    quint16 port;
    bool matches;
  };
  // Case does not matter, `*` also spans dots, and `?` stands for exactly one character, so ifac12
  // fails. "*.example.com" needs something before the dot, which leaves out the bare domain. A
  // port in the pattern must be equal; an IPv6 address takes brackets when a port follows. A
  // leading "-" still counts as a match here, since what the match means is decided by records().
  // An empty pattern matches nothing.
  const Case cases[] = {
      {"example.com", "EXAMPLE.com", 80, true},      {"*.example.com", "a.b.example.com", 80, true},
      {"*.example.com", "example.com", 80, false},   {"api.example.com:8080", "api.example.com", 8080, true},
      {"api.example.com:8080", "api.example.com", 80, false}, {"*jttv*", "m.jttv.live", 80, true},
      {"ifac?.iqiyi.com", "ifac1.iqiyi.com", 80, true}, {"ifac?.iqiyi.com", "ifac12.iqiyi.com", 80, false},
      {"-ads.example.com", "ads.example.com", 80, true}, {"[::1]:80", "::1", 80, true},
      {"::1", "::1", 443, true},                     {"", "example.com", 80, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(standin::HttpCapture::hostMatches(QString::fromLatin1(c.pattern), QString::fromLatin1(c.host), c.port), c.matches)
        << c.pattern << " " << c.host;
  // The first entry that holds decides; a switched-off MITM records nothing.
  auto capture = [](const char* yaml) {
    auto c = std::make_unique<standin::HttpCapture>();
    c->configure(Json::parse(yaml));
    return c;
  };
  // Both lists hold the same two entries in opposite order. For ads.example.com the exclusion
  // decides when it stands first; in the other list the wildcard is met before it and the host is
  // recorded.
  auto excludedFirst = capture(R"({"enable": true, "hostname": ["-ads.example.com", "*.example.com"]})");
  EXPECT_FALSE(excludedFirst->records(QStringLiteral("ads.example.com"), 80));
  EXPECT_TRUE(excludedFirst->records(QStringLiteral("www.example.com"), 80));
  auto includedFirst = capture(R"({"enable": true, "hostname": ["*.example.com", "-ads.example.com"]})");
  EXPECT_TRUE(includedFirst->records(QStringLiteral("ads.example.com"), 80));
  EXPECT_FALSE(capture(R"({"enable": false, "hostname": ["*.example.com"]})")->records(QStringLiteral("www.example.com"), 80));
  // Being enabled is not enough: with no host listed there is nothing to capture.
  EXPECT_FALSE(capture(R"({"enable": true, "hostname": []})")->capturing());
}

// A keep-alive stream read in pieces of any size gives the same record as read at once: framing
// by length, chunks with extensions and trailers, an interim 100, a HEAD without body, a 304.
TEST(StandinHttpCapture, AStreamInAnyPiecesGivesTheSameRecord) {
  // Five requests in a row on one connection, which become ids 1 to 5. Responses carry no id, so
  // the recorder has to pair them with the requests by order.
  const QByteArray up =
      "POST /upload HTTP/1.1\r\nHost: h.example\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\nhello"
      "GET /c HTTP/1.1\r\nHost: h.example\r\n\r\n"
      "HEAD /h HTTP/1.1\r\nHost: h.example\r\n\r\n"
      "GET /n HTTP/1.1\r\nHost: h.example\r\nIf-None-Match: x\r\n\r\n"
      "PUT /t HTTP/1.1\r\nHost: h.example\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
  // Each reply ends in a different way. The 100 is interim and must not use up the POST's place.
  // The chunks "abcd" and "ef" join to "abcdef", with the extension and the trailer left out. The
  // HEAD reply announces 1000 bytes but has none; a reader that waited for them would swallow the
  // 304 and the 204.
  const QByteArray down =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nabcd\r\n2\r\nef\r\n0\r\nT: 1\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"
      "HTTP/1.1 304 Not Modified\r\n\r\n"
      "HTTP/1.1 204 No Content\r\n\r\n";
  // Each run has its own capture, so ids start at 1 and no state passes from one piece size to the
  // next.
  auto record = [&](qsizetype piece) {
    standin::HttpCapture capture;
    capture.configure(Json::parse(R"({"enable": true, "hostname": ["h.example"]})"));
    standin::HttpRecorder recorder(capture, QStringLiteral("c1"), QStringLiteral("h.example"), 80);
    // The client's bytes always run ahead of the server's answer to them.
    for (qsizetype at = 0; at < up.size(); at += piece) recorder.up(up.mid(at, piece));
    // mid() stops at the end of the data, so the last piece may be shorter than the others.
    for (qsizetype at = 0; at < down.size(); at += piece) recorder.down(down.mid(at, piece));
    Json out = Json::array();
    for (int64_t id = 1; id <= 5; ++id) {
      Json x = capture.exchange(id);
      // A string in place of the array makes the result differ from a complete record and names
      // the first id that was not there.
      if (x.is_null()) return Json("missing " + std::to_string(id));
      // These depend on the clock and would make two equal records differ.
      for (const char* key : {"start", "duration", "ttfb"}) x.erase(key);
      out.push_back(Json{{"x", x}, {"request", capture.body(id, false)}, {"response", capture.body(id, true)}});
    }
    return out;
  };
  // A piece as long as both streams together feeds each of them in a single call; this is the
  // reference for the split runs.
  const Json whole = record(up.size() + down.size());
  ASSERT_TRUE(whole.is_array()) << whole.dump();
  struct Expect {
    const char* method;
    int status;
    const char* request;
    const char* response;
  };
  const Expect expect[] = {{"POST", 200, "hello", "ok"}, {"GET", 200, "", "abcdef"}, {"HEAD", 200, "", ""},
                           {"GET", 304, "", ""},         {"PUT", 204, "abc", ""}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Json& e = whole[size_t(i)];
    EXPECT_EQ(e["x"]["method"], expect[i].method);
    EXPECT_EQ(e["x"]["status"], expect[i].status);
    EXPECT_EQ(e["x"]["pending"], false);
    EXPECT_EQ(e["x"]["error"], "");
    EXPECT_EQ(e["x"]["connection"], "c1");
    // rfind with position 0 looks only at the start of the string, so this is a prefix test.
    EXPECT_EQ(e["x"]["url"].get<std::string>().rfind("http://h.example/", 0), 0u) << e["x"]["url"];
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(e["request"]["data"].get<std::string>())), QByteArray(expect[i].request));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(e["response"]["data"].get<std::string>())), QByteArray(expect[i].response));
  }
  // Size 1 puts a break between any two bytes, also inside line ends, chunk sizes and header
  // names; the other sizes move the breaks to different places.
  for (qsizetype piece : {1, 2, 3, 7, 64}) EXPECT_EQ(record(piece), whole) << "pieces of " << piece;

  // A stream that ends in the middle of a body fails what was running; a non-HTTP one is not kept.
  standin::HttpCapture capture;
  capture.configure(Json::parse(R"({"enable": true, "hostname": ["*"]})"));
  {
    standin::HttpRecorder recorder(capture, QStringLiteral("c2"), QStringLiteral("h.example"), 80);
    // Two requests are sent, but only the first gets an answer, and that stops after 3 of 10
    // bytes. This gives the two ways of ending early: inside a response and before one.
    recorder.up("GET /cut HTTP/1.1\r\nHost: h.example\r\n\r\nGET /never HTTP/1.1\r\nHost: h.example\r\n\r\n");
    recorder.down("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    recorder.ended(QString());
  }
  EXPECT_EQ(capture.exchange(1)["error"], "the connection closed before the response ended");
  EXPECT_EQ(capture.exchange(1)["response-size"], 3);
  EXPECT_EQ(capture.exchange(2)["error"], "the connection closed before a response came");
  // The end of the connection settles waiting exchanges too, so none stays pending for good.
  EXPECT_EQ(capture.exchange(2)["pending"], false);
  {
    standin::HttpRecorder recorder(capture, QStringLiteral("c3"), QStringLiteral("h.example"), 443);
    // A TLS hello is given up at its first byte, not buffered.
    recorder.up(QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
    // A well-formed request after the hello changes nothing: once given up, the stream is not
    // looked at again. Ids 1 and 2 come from the block above, so a recorded one would have been 3.
    recorder.up("GET / HTTP/1.1\r\nHost: h.example\r\n\r\n");
  }
  EXPECT_TRUE(capture.exchange(3).is_null());
}

// The bodies of all exchanges together stay under "capture-bytes": the oldest give up theirs,
// which then read as truncated with no bytes.
TEST(StandinHttpCapture, BodiesStayUnderTheTotalCapOldestFirst) {
  standin::HttpCapture capture;
  // Each 900-byte body is under the 1000-byte cap for one body, so only the total can remove any.
  // Four make 3600; three are still 2700, above 2500, so no more than two whole bodies fit.
  capture.configure(Json::parse(R"({"enable": true, "hostname": ["*"], "limits": {"capture-bytes": 2500, "max-body-size": 1000}})"));
  for (int i = 0; i < 4; ++i) {
    standin::HttpRecorder recorder(capture, QStringLiteral("c"), QStringLiteral("h"), 80);
    recorder.up("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    // Each body is filled with its own letter, from 'a' for id 1 to 'd' for id 4, so a body that
    // was mixed up would show.
    recorder.down("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + QByteArray(900, char('a' + i)));
    recorder.ended(QString());
  }
  EXPECT_LE(capture.keptBodyBytes(), 2500);
  // Giving up a body does not remove its exchange: all four are still held, and only the bytes of
  // old ones are gone.
  EXPECT_EQ(capture.held(), 4);
  EXPECT_EQ(capture.body(1, true)["data"], "");
  EXPECT_EQ(capture.body(1, true)["truncated"], true);
  EXPECT_EQ(capture.exchange(1)["response-size"], 900) << "the size counts what passed";
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(capture.body(4, true)["data"].get<std::string>())), QByteArray(900, 'd'));
  EXPECT_EQ(capture.body(4, true)["truncated"], false);
}

TEST(StandinLookups, LookupsArePushedAsDnsRecordsThatTheConnectionLists) {
  Rig rig;
  Pushes pushes;
  // No host is listed, which shows that lookups and connections are pushed without any HTTP being
  // recorded.
  rig.setup({});
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", "/text")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return pushes.request(QStringLiteral("localhost"), rig.web.port()).has_value(); }));
  // There is no separate wait for the lookup: the test counts on its push arriving no later than
  // that of the connection that used it.
  ASSERT_FALSE(pushes.dns.isEmpty());
  const DnsQuery a = pushes.dns.first();
  EXPECT_EQ(a.domain, QStringLiteral("localhost"));
  EXPECT_EQ(a.type, QStringLiteral("A"));
  EXPECT_EQ(a.rcode, QStringLiteral("NOERROR"));
  EXPECT_EQ(a.upstream, QStringLiteral("system://"));
  EXPECT_EQ(a.initiator, DnsQueryInitiator::direct);
  EXPECT_FALSE(a.cached);
  EXPECT_TRUE(a.answers.contains(QStringLiteral("127.0.0.1"))) << a.answers.join(",").toStdString();
  const TrackerInfo first = *pushes.request(QStringLiteral("localhost"), rig.web.port());
  // The id is optional and is dereferenced in the next line, so a missing one has to stop the test
  // here.
  ASSERT_TRUE(a.id.has_value());
  EXPECT_TRUE(first.dnsQueries.contains(*a.id));
  // Milestones in order, each after the one before.
  ASSERT_TRUE(first.timing.has_value());
  const ConnectionTiming& t = *first.timing;
  // All five milestones must be set before they are dereferenced and compared.
  ASSERT_TRUE(t.routed && t.dnsStart && t.dnsEnd && t.dialStart && t.connected);
  EXPECT_LE(*t.routed, *t.dnsStart);
  EXPECT_LE(*t.dnsStart, *t.dnsEnd);
  EXPECT_LE(*t.dnsEnd, *t.dialStart);
  EXPECT_LE(*t.dialStart, *t.connected);
  EXPECT_EQ(t.accepted, first.start);

  // The second lookup comes from the cache; after "dns.clearCache" the resolver is asked again.
  auto lookupsOf = [&](const char* path) {
    // The counts are taken before the request, so mid() later returns only the lookups this
    // request caused. The wait is for a higher number of requests, because looking for host and
    // port would find the earlier connection at once.
    const qsizetype before = pushes.dns.size();
    const qsizetype requests = pushes.requests.size();
    kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("localhost", path)));
    EXPECT_TRUE(kstest::pumpUntil([&] { return pushes.requests.size() > requests; }));
    return pushes.dns.mid(before);
  };
  const QList<DnsQuery> cached = lookupsOf("/missing");
  ASSERT_FALSE(cached.isEmpty());
  EXPECT_TRUE(cached.first().cached);
  // An answer from the cache is a record of its own with a higher id, and the connection lists
  // that id and not the one of the original lookup.
  EXPECT_GT(*cached.first().id, *a.id);
  EXPECT_TRUE(pushes.requests.last().dnsQueries.contains(*cached.first().id));
  kstest::syncWait(rig.handler().clearDnsCache());
  const QList<DnsQuery> fresh = lookupsOf("/text");
  ASSERT_FALSE(fresh.isEmpty());
  EXPECT_FALSE(fresh.first().cached);

  // An address needs no lookup.
  const qsizetype before = pushes.dns.size();
  kstest::throughListener(rig.mixed, kstest::proxyRequest(rig.url("127.0.0.1", "/text")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return pushes.request(QStringLiteral("127.0.0.1"), rig.web.port()).has_value(); }));
  // The count is compared only after the connection has been pushed, when a lookup made for it
  // would already have arrived.
  EXPECT_EQ(pushes.dns.size(), before);
  EXPECT_TRUE(pushes.request(QStringLiteral("127.0.0.1"), rig.web.port())->dnsQueries.isEmpty());
}

TEST(StandinConnections, AServerThatCannotBeReachedMakesAClosedConnectionWithItsFailure) {
  Rig rig;
  Pushes pushes;
  rig.setup({QStringLiteral("localhost")});
  const quint16 closed = kstest::freePort();
  struct Case {
    const char* name;
    QByteArray request;
    QByteArray reply;  // what the client is told
  };
  // The length is given because the data contains zero bytes, at which a plain C string would end.
  // The last two of the 13 bytes, at offset 11, are placeholders that the next line fills with the
  // port in network byte order.
  QByteArray socks("\x05\x01\x00\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x00", 13);
  qToBigEndian<quint16>(closed, socks.data() + 11);
  const Case cases[] = {
      {"HTTP", kstest::proxyRequest(QStringLiteral("http://127.0.0.1:%1/").arg(closed)), "HTTP/1.1 502 Bad Gateway"},
      {"SOCKS5", socks, QByteArray("\x05\x00\x05\x05", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken for each case, so the wait below ends with this case's connection and not with the one
    // before.
    const qsizetype before = pushes.requests.size();
    const QDateTime sent = QDateTime::currentDateTimeUtc();
    const QByteArray reply = kstest::throughListener(rig.mixed, c.request);
    EXPECT_TRUE(reply.startsWith(c.reply)) << reply.toHex().toStdString();
    ASSERT_TRUE(kstest::pumpUntil([&] { return pushes.requests.size() > before; }));
    const TrackerInfo r = pushes.requests.last();
    EXPECT_EQ(r.metadata.destinationPort, QString::number(closed));
    // Fatal like the other has_value() checks here, since the lines after it read through the
    // optional.
    ASSERT_TRUE(r.failure.has_value());
    EXPECT_EQ(r.failure->kind, ConnectionFailureKind::refused);
    EXPECT_EQ(r.failure->message, QStringLiteral("Connection refused"));
    ASSERT_TRUE(r.closedAt.has_value());
    ASSERT_TRUE(r.end.has_value());
    EXPECT_EQ(r.end->reason, ConnectionEndReason::failed);
    EXPECT_EQ(r.end->message, QStringLiteral("Connection refused"));
    // The failure, the closing time and the end record describe one event, so their messages and
    // times have to agree.
    EXPECT_EQ(r.end->endedAt, *r.closedAt);
    EXPECT_GE(r.closedAt->msecsTo(QDateTime::currentDateTimeUtc()), 0);
    // Allows five seconds between sending the request and the reported end, in either direction.
    EXPECT_LE(std::abs(sent.msecsTo(*r.closedAt)), 5000);
    ASSERT_TRUE(r.timing.has_value());
    EXPECT_TRUE(r.timing->dialStart.has_value());
    // Dialling began but never led to a connection, so the later milestone stays empty and is not
    // filled with the time of the failure.
    EXPECT_FALSE(r.timing->connected.has_value());
    EXPECT_EQ(r.upload, 0);
  }
  // Nothing of them was recorded, and no traffic was pushed for them.
  EXPECT_TRUE(rig.page(std::nullopt, std::nullopt, 64).exchanges.isEmpty());
  for (const Json& items : pushes.traffic)
    for (const auto& item : items) EXPECT_NE(toQ(item["id"].get<std::string>()), pushes.requests.last().id);
}

}  // namespace
