#include <gtest/gtest.h>

#include "tests/helper/service/helper_fixture.h"

namespace ks::helper {
namespace {

using namespace test;
using http::verb;

std::string field(const Response& r, const char* name) {
  auto it = r.find(name);
  return it == r.end() ? "" : std::string(it->value());
}

TEST(HelperApi, RejectionsGetTheirStatusCodeMessageAndHeaders) {
  HelperFixture f;
  const std::string good = "/ping?coreSha256=" + f.digest;
  const std::string longBody(4097, ' ');
  struct Case {
    const char* name;
    Request req;
    unsigned status;
    std::string body;       // exact body, or empty to skip
    bool protocolHeader;
    bool closes;
  } cases[] = {
      {"any origin", request(verb::get, "/logs", "", {{"Origin", "http://localhost"}}), 403,
       R"({"code":"invalidRequest","message":"browser origins and non-local hosts are not allowed"})", false, true},
      {"empty origin", request(verb::get, "/logs", "", {{"Origin", ""}}), 403, "", false, true},
      {"foreign host", request(verb::get, "/logs", "", {{"-host", ""}, {"Host", "evil.example"}}), 403, "", false, true},
      {"ipv6 loopback host", request(verb::get, "/logs", "", {{"-host", ""}, {"Host", "[::1]:48480"}}), 403, "", false, true},
      {"empty host", request(verb::get, "/logs", "", {{"-host", ""}, {"Host", ""}}), 403, "", false, true},
      {"host with a bad port", request(verb::get, "/logs", "", {{"-host", ""}, {"Host", "localhost:x"}}), 403, "", false, true},
      {"host byte above 126", request(verb::get, "/logs", "", {{"-host", ""}, {"Host", "localh\xc3\xb6st"}}), 400,
       R"({"code":"invalidRequest","message":"invalid request header"})", false, false},
      {"unknown path", request(verb::get, "/"), 404, R"({"code":"notFound","message":"Helper endpoint not found"})",
       false, false},
      {"further segment", request(verb::get, "/ping/x?coreSha256=" + f.digest), 404, "", false, false},
      {"post to ping", request(verb::post, good), 405,
       R"({"code":"invalidRequest","message":"Helper endpoint does not accept this method"})", false, false},
      {"get to start", request(verb::get, "/start"), 405, "", false, false},
      {"head of logs", request(verb::head, "/logs"), 405, "", false, false},
      {"ping without query", request(verb::get, "/ping"), 400,
       R"({"code":"invalidRequest","message":"invalid ping query"})", true, false},
      {"ping key twice", request(verb::get, good + "&coreSha256=" + f.digest), 400, "", true, false},
      {"ping extra key", request(verb::get, good + "&x=1"), 400, "", true, false},
      {"ping upper-case digest", request(verb::get, "/ping?coreSha256=" + std::string(64, 'A')), 409,
       R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})", true, false},
      {"start without length", request(verb::post, "/start", f.startBody(), {}, false), 411,
       R"({"code":"invalidRequest","message":"request body length is required"})", false, false},
      {"start too large", request(verb::post, "/start", longBody), 413,
       R"({"code":"invalidRequest","message":"request body exceeds 4096 bytes"})", false, true},
      {"start as text", request(verb::post, "/start", f.startBody(), {{"Content-Type", "text/plain"}}), 500,
       R"({"code":"internalError","message":"unhandled Helper request rejection"})", false, false},
      {"extra member", request(verb::post, "/start", R"({"address":"a","sessionId":"b","x":"c"})"), 400,
       R"({"code":"invalidRequest","message":"invalid JSON request body"})", false, false},
      {"missing member", request(verb::post, "/stop", R"({})"), 400, "", false, false},
      {"number member", request(verb::post, "/stop", R"({"sessionId":1})"), 400, "", false, false},
      {"repeated member", request(verb::post, "/stop", std::string(R"({"sessionId":")") + kSession +
                                                           R"(","sessionId":")" + kSession + "\"}"),
       400, "", false, false},
      {"trailing bytes", request(verb::post, "/stop", std::string(R"({"sessionId":")") + kSession + "\"} x"), 400, "",
       false, false},
      {"array body", request(verb::post, "/stop", "[]"), 400, "", false, false},
      {"upper-case address",
       request(verb::post, "/start", R"({"address":"\\\\.\\pipe\\KestrovaCore_0123456789ABCDEF0123456789abcdef","sessionId":"0123456789abcdef0123456789abcdef"})"),
       400, R"({"code":"invalidRequest","message":"invalid Core address"})", false, false},
      {"31 digits",
       request(verb::post, "/start", R"({"address":"\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcde","sessionId":"0123456789abcdef0123456789abcdef"})"),
       400, R"({"code":"invalidRequest","message":"invalid Core address"})", false, false},
      {"other pipe",
       request(verb::post, "/start", R"({"address":"\\\\.\\pipe\\OtherCore_0123456789abcdef0123456789abcdef","sessionId":"0123456789abcdef0123456789abcdef"})"),
       400, R"({"code":"invalidRequest","message":"invalid Core address"})", false, false},
      {"path as address",
       request(verb::post, "/start", R"({"address":"\\\\.\\pipe\\KestrovaCore_0123456789abcdef0123456789abcdef --x","sessionId":"0123456789abcdef0123456789abcdef"})"),
       400, R"({"code":"invalidRequest","message":"invalid Core address"})", false, false},
      {"bad session", request(verb::post, "/start", f.startBody("XYZ")), 400,
       R"({"code":"invalidRequest","message":"invalid Core session ID"})", false, false},
      {"stop with nothing running", request(verb::post, "/stop", std::string(R"({"sessionId":")") + kSession + "\"}"),
       200, std::string(R"({"sessionId":")") + kSession + R"(","stopped":false,"reason":"notRunning"})", false, false},
  };
  for (auto& c : cases) {
    Response res = f.serve(c.req);
    EXPECT_EQ(res.result_int(), c.status) << c.name;
    if (!c.body.empty()) {
      EXPECT_EQ(res.body(), c.body) << c.name;
    }
    EXPECT_EQ(field(res, kProtocolHeader), c.protocolHeader ? "8" : "") << c.name;
    EXPECT_EQ(!res.keep_alive(), c.closes) << c.name;
    if (c.status != 200) {
      EXPECT_EQ(field(res, "Content-Type"), "application/json") << c.name;
    }
  }
  EXPECT_FALSE(f.cores->running()) << "no rejection reached the core";
}

TEST(HelperApi, HostsThatPassTheGuard) {
  for (const char* host : {"127.0.0.1", "127.0.0.1:1", "LOCALHOST:65000", "localhost", "VerdaneHelperService",
                           "verdanehelperservice:48480", "user:pw@localhost:1"}) {
    EXPECT_TRUE(hostIsAllowed(host)) << host;
  }
  for (const char* host : {"", "127.0.0.2", "[::1]", "localhost.evil", "evil@", "local host", "localhost:1:2",
                           "[::1", "127.0.0.1.nip.io"}) {
    EXPECT_FALSE(hostIsAllowed(host)) << host;
  }
  HelperFixture f;
  EXPECT_EQ(f.serve(request(verb::get, "/logs", "", {{"-host", ""}})).result_int(), 200u)
      << "a request without Host passes";
}

TEST(HelperApi, PingAnswersTheHelperPathAndLogsMismatches) {
  HelperFixture f;
  Response ok = f.serve(request(verb::get, "/ping?coreSha256=" + f.digest));
  EXPECT_EQ(ok.result_int(), 200u);
  EXPECT_EQ(ok.body(), "/opt/k/KestrovaHelperService");
  EXPECT_EQ(field(ok, "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(field(ok, kProtocolHeader), "8");
  EXPECT_TRUE(f.log->lines().empty());

  f.serve(request(verb::get, "/ping?coreSha256=" + std::string(64, '0')));
  EXPECT_EQ(f.log->lines(), std::vector<std::string>{"Helper ping rejected a Core SHA256 mismatch"});

  std::filesystem::remove(f.core);
  Response gone = f.serve(request(verb::get, "/ping?coreSha256=" + f.digest));
  EXPECT_EQ(gone.result_int(), 409u);
  EXPECT_EQ(gone.body(), "No such file or directory (os error 2)");
  EXPECT_EQ(field(gone, kProtocolHeader), "8");
  EXPECT_TRUE(f.logHas("Helper ping failed: No such file or directory (os error 2)"));
}

TEST(HelperApi, LogsAreJoinedWithLineFeeds) {
  HelperFixture f;
  EXPECT_EQ(f.serve(request(verb::get, "/logs")).body(), "");
  f.log->append("one");
  f.log->append("two");
  Response res = f.serve(request(verb::get, "/logs"));
  EXPECT_EQ(res.body(), "one\ntwo");
  EXPECT_EQ(field(res, "Cache-Control"), "no-store");
}

TEST(HelperApi, JsonRepliesEscapeControlCharacters) {
  auto values = parseStringObject(R"({"sessionId":"a\u0001\n\"b"})", {"sessionId"});
  ASSERT_TRUE(values);
  EXPECT_EQ((*values)[0], "a\x01\n\"b");
  HelperFixture f;
  Response res = f.serve(request(verb::post, "/stop", R"({"sessionId":"a\u0001"})"));
  EXPECT_EQ(res.body(), R"({"code":"invalidRequest","message":"invalid Core session ID"})");
  EXPECT_TRUE(isJsonMediaType("application/json; charset=utf-8"));
  EXPECT_TRUE(isJsonMediaType("Application/JSON"));
  EXPECT_FALSE(isJsonMediaType("application/jsonx"));
  EXPECT_FALSE(isJsonMediaType("application/json; charset"));
}

}  // namespace
}  // namespace ks::helper
