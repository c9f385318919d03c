#include <gtest/gtest.h>

#include <functional>

#include "tests/helper/service/h2_client.h"
#include "tests/helper/service/server_harness.h"

namespace ks::helper {
namespace {

using namespace test;

// What a request over HTTP/2 gets, from the guard to the routes: the same as over HTTP/1.1,
// and a reply that closes an HTTP/1.1 connection ends this one too.
TEST(HelperHttp2, RefusesOverHttp2WhatItRefusesOverHttp1) {
  ServerHarness h;
  h.options.endLinger = std::chrono::milliseconds(100);
  h.start();
  struct Case {
    const char* name;
    std::string method, path;
    H2Headers headers;
    std::string body;
    unsigned status;  // 0: the stream is reset, nothing is answered
    std::string bodyHas;
    bool closes;
  };
  const std::string ping = "/ping?coreSha256=" + h.f.digest;
  const std::string stop = std::string(R"({"sessionId":")") + kSession + "\"}";
  const Case cases[] = {
      {"logs", "GET", "/logs", {}, "", 200, "", false},
      {"ping with the core's digest", "GET", ping, {}, "", 200, "KestrovaHelperService", false},
      {"ping with another digest", "GET", "/ping?coreSha256=" + std::string(64, 'a'), {}, "", 409,
       "coreSha256Mismatch", false},
      {"a browser's origin", "GET", "/logs", {{"origin", "http://a.example"}}, "", 403, "browser origins", true},
      {"a foreign authority", "GET", "/logs", {{":authority", "evil.example"}}, "", 403, "non-local hosts", true},
      {"loopback spelled otherwise", "GET", "/logs", {{":authority", "127.1"}}, "", 403, "non-local hosts", true},
      {"a foreign Host beside a local authority", "GET", "/logs", {{"host", "evil.example"}}, "", 403,
       "non-local hosts", true},
      // nghttp2 itself resets a stream whose authority or Host holds such bytes.
      {"a Host byte above 126", "GET", "/logs", {{"host", "local\xc3\xa9"}}, "", 0, "", false},
      {"an authority byte above 126", "GET", "/logs", {{":authority", "local\xc3\xa9"}}, "", 0, "", false},
      {"a body declared too large", "POST", "/start",
       {{"content-type", "application/json"}, {"content-length", "4097"}}, std::string(4097, ' '), 413, "exceeds 4096", true},
      {"a body without a length", "POST", "/stop", {}, R"({"sessionId":"x"})", 411, "length is required", false},
      {"an unknown path", "GET", "/nope", {}, "", 404, "notFound", false},
      {"a wrong method", "GET", "/start", {}, "", 405, "does not accept", false},
      {"a stop with no core", "POST", "/stop", {{"content-length", std::to_string(stop.size())}}, stop, 200,
       "notRunning", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2Client client(h.port);
    auto reply = client.request(c.method, c.path, c.headers, c.body);
    if (c.status == 0) {
      EXPECT_FALSE(reply) << "no reply";
      auto next = client.request("GET", "/logs");
      ASSERT_TRUE(next) << "the connection stays usable";
      continue;
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body;
    EXPECT_NE(reply->body.find(c.bodyHas), std::string::npos) << reply->body;
    EXPECT_EQ(reply->headers.count("connection"), 0u) << "no HTTP/1.1 connection header over HTTP/2";
    if (c.closes) {
      EXPECT_TRUE(client.ends());
      EXPECT_TRUE(client.goaway());
    } else {
      auto next = client.request("GET", "/logs");
      ASSERT_TRUE(next) << "the connection stays usable";
      EXPECT_EQ(next->status, 200u);
    }
  }
}

// A refusal that ends the connection is sent at once, and the body behind it is never taken:
// the client can send no more than the window it had, then GOAWAY and the connection's end.
TEST(HelperHttp2, ARefusalThatEndsTheConnectionTakesNoMoreOfTheBody) {
  ServerHarness h;
  h.start();
  struct Case {
    const char* name;
    std::string method, path;
    H2Headers headers;
    unsigned status;
  } cases[] = {
      {"a body declared too large", "POST", "/start",
       {{"content-type", "application/json"}, {"content-length", "1000000000"}}, 413},
      {"a browser's origin", "POST", "/stop", {{"origin", "http://a.example"}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2Client client(h.port);
    auto reply = client.pour(c.method, c.path, c.headers, std::chrono::seconds(5));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body;
    EXPECT_TRUE(client.goaway());
    EXPECT_TRUE(client.ended()) << "the connection ends while the client still has a body to send";
    EXPECT_LE(client.poured(), 65535u) << "no window was opened beyond the first";
  }
}

// Over HTTP/1.1 a GET whose body is longer than any route takes is answered without it and the
// connection closes; so it is over HTTP/2, however the body comes.
TEST(HelperHttp2, AGetWithABodyItDoesNotTakeIsAnsweredAtOnce) {
  ServerHarness h;
  h.options.readLimit = std::chrono::minutes(1);
  h.options.endLinger = std::chrono::milliseconds(100);
  h.start();
  struct Case {
    const char* name;
    H2Headers headers;
    std::string body;
    bool ends;  // the client ends its request
  } cases[] = {
      {"a declared gigabyte that never comes", {{"content-length", "1000000000"}}, "", false},
      {"more than 4096 bytes without a length", {}, std::string(5000, 'x'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H2Client client(h.port);
    auto reply = client.request("GET", "/logs", c.headers, c.body, c.ends);
    ASSERT_TRUE(reply) << "answered within the client's wait, long before the read limit";
    EXPECT_EQ(reply->status, 200u);
    EXPECT_TRUE(client.ends());
    EXPECT_TRUE(client.goaway());
  }
  H2Client fresh(h.port);
  EXPECT_TRUE(fresh.request("GET", "/logs")) << "the service is still answering";
}

// A connection that carries no request forward is cut by its limits, whatever else it sends:
// the read limit runs from a request's (or the preface's) first byte, the write limit from a
// reply's start, and frames without a request never count as activity.
TEST(HelperHttp2, TheTimeLimitsHoldWhateverFramesKeepComing) {
  ServerHarness h;
  h.options.idleLimit = h.options.readLimit = h.options.writeLimit = std::chrono::milliseconds(300);
  h.start();
  const std::string opened = std::string(kClientPreface) + h2Settings({});
  const std::string ping = h2Frame(kPing, 0, 0, "12345678");
  struct Case {
    const char* name;
    std::function<std::string(int tick)> next;  // what the client sends at each tick
  } cases[] = {
      {"a preface one byte at a time",
       [](int i) { return i < int(kClientPreface.size()) ? std::string(1, kClientPreface[i]) : ""; }},
      {"PING after the preface", [&](int i) { return i == 0 ? opened : ping; }},
      {"frames of an unknown type", [&](int i) { return i == 0 ? opened : h2Frame(0xfa, 0, 0, "x"); }},
      {"a window never opened, and PING",
       [&](int i) {
         // The reply to this request has a body that the client's window of 0 never lets out.
         const std::string get = h2Frame(kHeaders, kEndStream | kEndHeaders, 1,
                                         hpackLiterals({{":method", "GET"}, {":scheme", "http"}, {":path", "/nope"},
                                                        {":authority", "127.0.0.1"}}));
         return i == 0 ? std::string(kClientPreface) + h2Settings({{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0}}) + get
                       : ping;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loopback client(h.port);
    // Long past any of the limits, and short of the preface's end at a byte a tick.
    EXPECT_TRUE(client.closedWhileSending(c.next, std::chrono::milliseconds(100), 20));
  }
  H2Client fresh(h.port);
  EXPECT_TRUE(fresh.request("GET", "/logs")) << "the service is still answering";
}

TEST(HelperHttp2, StartsAndStopsTheCoreAndRefusesASwappedOne) {
  ServerHarness h;
  h.start();
  H2Client client(h.port);
  const std::string start = h.f.startBody();
  const H2Headers json{{"content-type", "application/json"}, {"content-length", std::to_string(start.size())}};
  auto started = client.request("POST", "/start", json, start);
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200u) << started->body;
  EXPECT_TRUE(h.f.cores->running());
  const std::string stop = std::string(R"({"sessionId":")") + kSession + "\"}";
  auto stopped = client.request("POST", "/stop", {{"content-length", std::to_string(stop.size())}}, stop);
  ASSERT_TRUE(stopped);
  EXPECT_NE(stopped->body.find(R"("stopped":true)"), std::string::npos) << stopped->body;

  ks::test::writeText(h.f.core, ks::test::readText(h.f.core) + "x");  // the core swapped for another file
  auto swapped = client.request("POST", "/start", json, start);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->status, 409u);
  EXPECT_NE(swapped->body.find("coreVerificationFailed"), std::string::npos) << swapped->body;
  EXPECT_FALSE(h.f.cores->running());
  EXPECT_EQ(h.admits, 1) << "one owner check for the whole connection";
}

TEST(HelperHttp2, AForeignCallerIsClosedBeforeAnyByte) {
  ServerHarness h;
  h.hooks.admit = [&h](const std::optional<Ipv4Endpoint>&, const std::optional<Ipv4Endpoint>&) {
    ++h.admits;
    return Admission{};
  };
  h.start();
  H2Client client(h.port);
  EXPECT_TRUE(client.closedWithoutAByte());
  EXPECT_EQ(h.admits, 1);
}

TEST(HelperHttp2, IdleAndSlowConnectionsAreClosed) {
  ServerHarness h;
  h.options.idleLimit = std::chrono::milliseconds(150);
  h.options.readLimit = std::chrono::milliseconds(300);
  h.start();
  H2Client idle(h.port);
  ASSERT_TRUE(idle.request("GET", "/logs")) << "served before it goes idle";
  H2Client slowBody(h.port);
  const std::string start = h.f.startBody();
  // The header promises a body that never comes.
  EXPECT_FALSE(slowBody.request("POST", "/start", {{"content-length", std::to_string(start.size())}}, "", false));
  EXPECT_TRUE(idle.ends());
  EXPECT_TRUE(slowBody.endsWithoutReply());
  H2Client fresh(h.port);
  EXPECT_TRUE(fresh.request("GET", "/logs")) << "the service is still answering";
}

TEST(HelperHttp2, AStopAnswersTheRequestInProgressAndClosesIdleConnections) {
  ServerHarness h;
  std::atomic<bool> entered{false}, release{false};
  *h.f.onCorePath = [&] {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  h.start();
  H2Client idle(h.port);
  ASSERT_TRUE(idle.request("GET", "/logs"));
  std::optional<H2Reply> reply;
  std::thread busy([&] {
    H2Client client(h.port);
    reply = client.request("GET", "/ping?coreSha256=" + h.f.digest);
  });
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  std::thread stopper([&] { h.stop(); });
  EXPECT_TRUE(idle.ends()) << "an idle connection is closed at once";
  release = true;
  stopper.join();
  busy.join();
  ASSERT_TRUE(reply) << "the request in progress is still answered";
  EXPECT_EQ(reply->status, 200u);
  ASSERT_TRUE(h.result && h.result->ok());
  EXPECT_EQ(h.eventsSoFar().back(), "delete key");
}

}  // namespace
}  // namespace ks::helper
