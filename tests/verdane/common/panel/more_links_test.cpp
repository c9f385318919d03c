// The "More" link groups over loopback: the URL form with its payload forms and failures, and the
// DNS form racing two resolvers, each lookup on a client of its own.
#include "panel_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/more_links.h"
#include "verdane/common/panel/oss_config_codec.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;
using kstest::Answer;
using kstest::PanelTestServer;

namespace {

const QByteArray kDocument =
    R"({"groups":[{"name":"Help","list":[{"text":"Guide","icon":"book","link":"https://g.example"},)"
    R"({"text":"Chat","icon":"chat","link":"https://c.example","needConnected":true}]}]})";

class MoreLinksTest : public ::testing::Test {
 protected:
  void SetUp() override { kstest::app(); }
  // Every client trusts the test CA; counts the clients made and those let go.
  HttpClientFactory factory() {
    struct Counted : files::NetworkHttpClient {
      explicit Counted(int* closed) : closed(closed) {}
      ~Counted() override { ++*closed; }
      int* closed;
    };
    return [this] {
      ++clientsMade;
      auto client = std::make_unique<Counted>(&clientsClosed);
      client->addTrustedRoots(kstest::testCa());
      return std::unique_ptr<files::HttpClient>(std::move(client));
    };
  }
  std::optional<MoreLinkConfig> fetch(const QString& source, MoreLinkResolvers resolvers = {}) {
    auto done = kstest::finishOnLoop(fetchMoreLinkConfig(factory(), source, std::move(resolvers)));
    EXPECT_TRUE(done.isDone());
    return done.isDone() ? done.get() : std::nullopt;
  }
  int clientsMade = 0;
  int clientsClosed = 0;
};

// A DNS JSON reply whose one TXT record carries text in 255-byte quoted strings.
QByteArray txtReply(const QByteArray& text) {
  QByteArray data;
  for (int i = 0; i < text.size(); i += 255) data += (i ? " \"" : "\"") + text.mid(i, 255) + "\"";
  Json reply = {{"Status", 0}, {"Answer", Json::array({{{"type", 16}, {"data", data.toStdString()}}})}};
  return QByteArray::fromStdString(reply.dump());
}

}  // namespace

TEST_F(MoreLinksTest, UrlFormReadsEveryPayloadFormAndGivesNoneOnEveryFailure) {
  const QByteArray b64 = kDocument.toBase64();
  const QByteArray aes = encodeOssAesPayload(QString::fromUtf8(kDocument)).toUtf8();
  struct Case {
    const char* name;
    Answer answer;
    bool links;
    const char* logged;  // part of the information line, or none
  } cases[] = {
      {"plain JSON", Answer{200, {}, kDocument}, true, nullptr},
      {"base64", Answer{200, {}, b64}, true, nullptr},
      {"AES form", Answer{200, {}, aes}, true, nullptr},
      {"not found", Answer{404, {}, kDocument}, false, "获取更多链接配置失败: Server returned error: 404"},
      {"undecodable", Answer{200, {}, "<html>nope</html>"}, false,
       "获取更多链接配置失败: Config parse failed: unable to decode data"},
      {"no groups", Answer{200, {}, R"({"group":[]})"}, false, "获取更多链接配置失败: "},
      {"text is a number", Answer{200, {}, R"({"groups":[{"name":"a","list":[{"text":1,"icon":"i","link":"l"}]}]})"},
       false, "获取更多链接配置失败: "},
      {"dropped", Answer{200, {}, {}, false, true}, false, "获取更多链接配置失败: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelTestServer server;
    server.setHandler([&](const kstest::SeenRequest&) { return c.answer; });
    kstest::LogCapture log(LogLevel::info);
    const auto got = fetch(server.url("/more.json"));
    ASSERT_EQ(got.has_value(), c.links);
    if (c.links) {
      ASSERT_EQ(got->groups.size(), 1);
      EXPECT_EQ(got->groups[0].name, "Help");
      ASSERT_EQ(got->groups[0].list.size(), 2);
      EXPECT_FALSE(got->groups[0].list[0].needConnected);  // absent reads as false
      EXPECT_TRUE(got->groups[0].list[1].needConnected);
      EXPECT_FALSE(log.has(QStringLiteral("获取更多链接配置失败")));
    } else {
      EXPECT_EQ(log.count(QString::fromUtf8(c.logged)), 1) << log.lines.join('\n').toStdString();
    }
    ASSERT_GE(server.requests().size(), 1);
    const kstest::SeenRequest& seen = server.requests().front();
    EXPECT_EQ(seen.target, "/more.json");
    EXPECT_FALSE(seen.hasHeader("authorization"));
    EXPECT_FALSE(seen.hasHeader("accept"));  // the GET adds no header of its own
  }
}

TEST_F(MoreLinksTest, AnEmptySourceAsksNobody) {
  EXPECT_FALSE(fetch(QString()).has_value());
  EXPECT_EQ(clientsMade, 0);
}

TEST_F(MoreLinksTest, DnsFormRacesBothResolversAndTakesTheFirstReadableDocument) {
  struct Case {
    const char* name;
    QByteArray first, second;  // the TXT texts of each resolver; empty: a failed reply
    bool links;
  } cases[] = {
      {"base64 record at the first", kDocument.toBase64(), {}, true},
      {"unreadable first, readable second", QByteArray(R"({"groups":1})").toBase64(), kDocument.toBase64(), true},
      {"neither", {}, "not a payload", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelTestServer server(true);
    server.setHandler([&](const kstest::SeenRequest& r) {
      const QByteArray text = r.target.startsWith("/resolve") ? c.first : c.second;
      return text.isEmpty() ? Answer::json(503, "{}") : Answer::json(200, txtReply(text));
    });
    const QString host = server.origin().mid(QStringLiteral("https://").size());
    clientsMade = clientsClosed = 0;
    const auto got = fetch(QStringLiteral("more.links.test"),
                           MoreLinkResolvers{{host, QStringLiteral("/resolve")}, {host, QStringLiteral("/dns-query")}});
    // The losing lookup runs on after the answer: let it end before its server goes.
    kstest::pumpUntil([&] { return server.requests().size() == 2 && clientsClosed == 2; }, 5000);
    ASSERT_EQ(got.has_value(), c.links);
    if (c.links) {
      EXPECT_EQ(got->groups.value(0).list.value(1).text, "Chat");
    }
    EXPECT_EQ(clientsMade, 2);
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& seen : server.requests()) {
      EXPECT_TRUE(seen.target.contains("name=more.links.test&type=TXT")) << seen.target.toStdString();
      // Only the second resolver is sent the DNS JSON "accept" header.
      EXPECT_EQ(seen.hasHeader("accept"), seen.target.startsWith("/dns-query")) << seen.target.toStdString();
    }
  }
}

TEST_F(MoreLinksTest, TheAccountClientUsesItsOwnFactoryAndNeverTheAccountTransport) {
  PanelTestServer server;
  server.setHandler([](const kstest::SeenRequest&) { return Answer{200, {}, kDocument}; });
  struct Refusing : files::HttpClient {
    int calls = 0;
    QCoro::Task<files::HttpReply> get(QUrl, files::HttpHeaders) override {
      ++calls;
      throw StateError(QStringLiteral("the account transport must not be used"));
    }
  } transport;
  ApiServiceHooks hooks;
  hooks.makeHttpClient = factory();
  ApiService api(transport, std::move(hooks));
  api.setToken(QStringLiteral("secret-token"));
  auto done = kstest::finishOnLoop(api.fetchMoreLinkConfig(server.url("/m")));
  ASSERT_TRUE(done.isDone());
  ASSERT_TRUE(done.get().has_value());
  EXPECT_EQ(transport.calls, 0);
  EXPECT_EQ(clientsMade, 1);
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_FALSE(server.requests()[0].hasHeader("authorization"));
}
