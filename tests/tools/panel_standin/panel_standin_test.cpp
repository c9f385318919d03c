// The stand-in panel as a process: the reply shapes of each family, the payload forms and the
// test switches, seen from a plain HTTP client that trusts only the stand-in's CA.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/support/cipher_home.h"
#include "tests/support/qt_loop.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/models/app/remote_config.h"
#include <QTemporaryDir>

namespace {

using kstest::kForm;
using kstest::kJson;
using kstest::object;

class PanelStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(standin.ok());
  }
  kstest::PanelStandin standin{QStringLiteral(KS_PANEL_STANDIN_PATH)};
};

TEST_F(PanelStandinTest, V2BoardSignInSessionAndSubscriptionOverHttps) {
  const QString api = standin.httpsOrigin() + "/api/v1";
  // Blanks are part of the password; a short one gets the 422 validation shape.
  auto shortPw = standin.request("POST", api + "/passport/auth/login", "email=user%40example.com&password=short", kForm);
  EXPECT_EQ(shortPw.status, 422);
  EXPECT_TRUE(object(shortPw.body)["errors"].toObject().contains("password"));
  auto wrong = standin.request("POST", api + "/passport/auth/login", "email=user%40example.com&password=s3cret+pass", kForm);
  EXPECT_EQ(wrong.status, 500);
  EXPECT_FALSE(object(wrong.body)["message"].toString().isEmpty());
  auto ok = standin.request("POST", api + "/passport/auth/login", "email=user%40example.com&password=+s3cret+pass+", kForm);
  ASSERT_EQ(ok.status, 200);
  const QByteArray auth = object(ok.body)["data"].toObject()["auth_data"].toString().toUtf8();
  ASSERT_FALSE(auth.isEmpty());

  EXPECT_EQ(standin.request("GET", api + "/user/info").status, 403);
  auto sub = standin.request("GET", api + "/user/getSubscribe", {}, {{"Authorization", auth}});
  ASSERT_EQ(sub.status, 200);
  const QString url = object(sub.body)["data"].toObject()["subscribe_url"].toString();
  ASSERT_TRUE(url.startsWith(standin.httpsOrigin()));
  auto profile = standin.request("GET", url);
  EXPECT_EQ(profile.status, 200);
  EXPECT_TRUE(profile.body.contains("proxy-groups:"));
  EXPECT_TRUE(profile.header("subscription-userinfo").contains("total="));

  standin.control(R"({"expired":true})");
  EXPECT_EQ(standin.request("GET", api + "/user/info", {}, {{"Authorization", auth}}).status, 403);
  EXPECT_EQ(standin.request("GET", url).status, 403);
}

// With its switch the subscription comes sealed for the account whose uuid the user information
// gives: it opens with that id and the cipher settings' secret, for no other account, and its
// expiry lies ahead.
TEST_F(PanelStandinTest, TheSubscriptionSealedForTheAccount) {
  QTemporaryDir dir;
  ks::storage::CipherSecrets secrets;
  ASSERT_NO_FATAL_FAILURE(kstest::writeFreshCipherSecrets(dir.path(), &secrets));
  ks::storage::setCipherSecrets(secrets);
  standin.control(QStringLiteral(R"({"subscriptionForm":"sn2","cipherSettings":"%1"})").arg(dir.filePath("cipher.json")).toUtf8());
  const QString api = standin.httpsOrigin() + "/api/v1";
  auto ok = standin.request("POST", api + "/passport/auth/login", "email=user%40example.com&password=+s3cret+pass+", kForm);
  ASSERT_EQ(ok.status, 200);
  const QByteArray auth = object(ok.body)["data"].toObject()["auth_data"].toString().toUtf8();
  const QString uuid = object(standin.request("GET", api + "/user/info", {}, {{"Authorization", auth}}).body)["data"]
                           .toObject()["uuid"].toString();
  ASSERT_FALSE(uuid.isEmpty());
  const QString url = object(standin.request("GET", api + "/user/getSubscribe", {}, {{"Authorization", auth}}).body)["data"]
                          .toObject()["subscribe_url"].toString();
  const auto sealed = standin.request("GET", url);
  ASSERT_EQ(sealed.status, 200);
  const QList<QByteArray> parts = sealed.body.split('.');
  ASSERT_GE(parts.size(), 3);
  EXPECT_EQ(parts[0], "SN2");
  EXPECT_GT(parts[1].toLongLong(), QDateTime::currentSecsSinceEpoch());
  const QByteArray plain = ks::storage::decryptConfigBytes(sealed.body, uuid);
  EXPECT_TRUE(plain.startsWith("mixed-port:")) << plain.left(40).toStdString();
  EXPECT_TRUE(plain.contains("proxy-groups:"));
  EXPECT_TRUE(ks::storage::decryptConfigBytes(sealed.body, QStringLiteral("someone-else")).isEmpty());
  EXPECT_TRUE(ks::storage::decryptConfigBytes(sealed.body, std::nullopt).isEmpty());
}

TEST_F(PanelStandinTest, V2BoardRegistrationWithMailedCodeAndPasswordReset) {
  const QString api = standin.httpsOrigin() + "/api/v1";
  standin.control(R"({"emailVerify":true})");
  EXPECT_EQ(object(standin.request("GET", api + "/guest/comm/config").body)["data"].toObject()["is_email_verify"].toInt(), 1);
  auto post = [&](const char* path, const QByteArray& body) { return standin.request("POST", api + path, body, kForm).status; };
  auto mailed = [&] {
    return object(standin.request("GET", standin.httpOrigin() + "/_control/mail").body)["new@example.com"].toString().toUtf8();
  };
  // Without the mailed code, or with a wrong one, nothing is registered.
  EXPECT_EQ(post("/passport/auth/register", "email=new%40example.com&password=longenough1"), 500);
  ASSERT_EQ(post("/passport/comm/sendEmailVerify", "email=new%40example.com"), 200);
  const QByteArray code = mailed();
  ASSERT_EQ(code.size(), 6);
  EXPECT_EQ(post("/passport/auth/register", "email=new%40example.com&password=longenough1&email_code=000000"), 500);
  EXPECT_EQ(post("/passport/auth/register", "email=new%40example.com&password=longenough1&email_code=" + code), 200);
  EXPECT_EQ(post("/passport/auth/register", "email=new%40example.com&password=longenough1&email_code=" + code), 500);
  EXPECT_EQ(post("/passport/auth/login", "email=new%40example.com&password=longenough1"), 200);
  // The reset needs a fresh code and changes the password.
  EXPECT_EQ(post("/passport/auth/forget", "email=new%40example.com&password=+other+pass+&email_code=" + code), 500);
  ASSERT_EQ(post("/passport/comm/sendEmailVerify", "email=new%40example.com"), 200);
  EXPECT_EQ(post("/passport/auth/forget", "email=new%40example.com&password=+other+pass+&email_code=" + mailed()), 200);
  EXPECT_EQ(post("/passport/auth/login", "email=new%40example.com&password=longenough1"), 500);
  EXPECT_EQ(post("/passport/auth/login", "email=new%40example.com&password=+other+pass+"), 200);
}

TEST_F(PanelStandinTest, PpanelEnvelopesIntegerBodiesAndSessionCodes) {
  const QString api = standin.httpsOrigin() + "/v1/";
  auto login = standin.request("POST", api + "auth/login",
                               R"({"identifier":"user@example.com","email":"user@example.com","password":" s3cret pass "})", kJson);
  ASSERT_EQ(login.status, 200);
  const QByteArray token = object(login.body)["data"].toObject()["token"].toString().toUtf8();
  ASSERT_FALSE(token.isEmpty());
  const QList<std::pair<QByteArray, QByteArray>> authed{{"Authorization", token}, {"Content-Type", "application/json"}};

  auto site = object(standin.request("GET", api + "common/site/config").body)["data"].toObject();
  EXPECT_FALSE(site["verify"].toObject().contains("captcha_type"));
  EXPECT_EQ(site["subscribe"].toObject()["subscribe_domain"].toString(), QStringLiteral("127.0.0.1:%1").arg(standin.httpsPort()));

  // Ids and amounts as text are refused; integers are priced with the lowest tier discount at or
  // below the quantity, truncated.
  auto textIds = object(standin.request("POST", api + "public/order/pre", R"({"subscribe_id":"1","quantity":"6"})", authed).body);
  EXPECT_NE(textIds["code"].toInt(), 200);
  auto pre = object(standin.request("POST", api + "public/order/pre", R"({"subscribe_id":1,"quantity":6})", authed).body);
  EXPECT_EQ(pre["code"].toInt(), 200);
  EXPECT_EQ(pre["data"].toObject()["amount"].toInt(), 5400);

  struct Case {
    const char* control;
    int code;
  };
  for (const Case& c : {Case{R"({"expired":true})", 40004}, Case{R"({"expired":false,"revoked":true})", 40005}}) {
    standin.control(c.control);
    auto info = standin.request("GET", api + "public/user/info", {}, authed);
    EXPECT_EQ(info.status, 200) << c.control;
    EXPECT_EQ(object(info.body)["code"].toInt(), c.code) << c.control;
  }
}

// Accounts, the session and the orders live in the data folder: a restarted stand-in on the same
// folder signs a registered account in, keeps the session and lists the orders.
TEST(PanelStandinRestart, AccountsSessionsAndOrdersOutliveTheProcess) {
  kstest::app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = QStringLiteral(KS_PANEL_STANDIN_PATH);
  for (const char* flavor : {"v2board", "ppanel"}) {
    SCOPED_TRACE(flavor);
    const QString data = dir.filePath(QString::fromLatin1(flavor));
    const bool pp = QByteArray(flavor) == "ppanel";
    QByteArray auth;
    QString tradeNo;
    {
      kstest::PanelStandin first(program, {QStringLiteral("--flavor"), QString::fromLatin1(flavor)}, data);
      ASSERT_TRUE(first.ok());
      const QString api = first.httpsOrigin() + (pp ? "/v1/" : "/api/v1");
      if (pp) {
        ASSERT_EQ(object(first.request("POST", api + "auth/register", R"({"email":"new@example.com","password":" kept pass "})", kJson)
                             .body)["code"].toInt(), 200);
        auto login = first.request("POST", api + "auth/login", R"({"email":"new@example.com","password":" kept pass "})", kJson);
        auth = object(login.body)["data"].toObject()["token"].toString().toUtf8();
        auto order = first.request("POST", api + "public/order/purchase", R"({"subscribe_id":1,"quantity":3,"payment":1})",
                                   {{"Authorization", auth}, {"Content-Type", "application/json"}});
        tradeNo = object(order.body)["data"].toObject()["order_no"].toString();
      } else {
        ASSERT_EQ(first.request("POST", api + "/passport/auth/register", "email=new%40example.com&password=+kept+pass+", kForm).status, 200);
        auto login = first.request("POST", api + "/passport/auth/login", "email=new%40example.com&password=+kept+pass+", kForm);
        auth = object(login.body)["data"].toObject()["auth_data"].toString().toUtf8();
        auto order = first.request("POST", api + "/user/order/save", "plan_id=1&period=month_price", {{"Authorization", auth}, kForm[0]});
        tradeNo = object(order.body)["data"].toString();
      }
      ASSERT_FALSE(auth.isEmpty());
      ASSERT_FALSE(tradeNo.isEmpty());
    }
    kstest::PanelStandin second(program, {QStringLiteral("--flavor"), QString::fromLatin1(flavor)}, data);
    ASSERT_TRUE(second.ok());
    const QString api = second.httpsOrigin() + (pp ? "/v1/" : "/api/v1");
    const QList<std::pair<QByteArray, QByteArray>> authed{{"Authorization", auth}, {"Content-Type", "application/json"}};
    if (pp) {
      auto orders = object(second.request("GET", api + "public/order/list?page=1&size=10", {}, authed).body);
      EXPECT_EQ(orders["code"].toInt(), 200);
      EXPECT_EQ(orders["data"].toObject()["list"].toArray().first().toObject()["order_no"].toString(), tradeNo);
      auto login = second.request("POST", api + "auth/login", R"({"email":"new@example.com","password":" kept pass "})", kJson);
      EXPECT_EQ(object(login.body)["code"].toInt(), 200);
    } else {
      auto orders = second.request("GET", api + "/user/order/fetch", {}, authed);
      ASSERT_EQ(orders.status, 200);
      EXPECT_EQ(object(orders.body)["data"].toArray().first().toObject()["trade_no"].toString(), tradeNo);
      EXPECT_EQ(second.request("POST", api + "/passport/auth/login", "email=new%40example.com&password=+kept+pass+", kForm).status, 200);
    }
  }
}

TEST_F(PanelStandinTest, RemoteConfigurationInEachFormAndOverDnsJson) {
  const QByteArray plain = standin.request("GET", standin.httpOrigin() + "/oss/config.json").body;
  ASSERT_EQ(object(plain)["hosts"].toArray().first().toString(), standin.httpsOrigin());
  EXPECT_EQ(QByteArray::fromBase64(standin.request("GET", standin.httpOrigin() + "/oss/config.b64").body), plain);

  // AES-128-CBC with the default test key and IV, then the inner padding, then base64.
  const QByteArray cipher = QByteArray::fromBase64(standin.request("GET", standin.httpOrigin() + "/oss/config.aes").body);
  ASSERT_EQ(cipher.size() % 16, 0);
  QByteArray out(cipher.size() + 16, '\0');
  int n = 0, tail = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>("0123456789abcdef"),
                     reinterpret_cast<const unsigned char*>("fedcba9876543210"));
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size()));
  ASSERT_EQ(EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n + tail);
  const int inner = out.back();
  ASSERT_GE(inner, 1);
  EXPECT_EQ(QByteArray::fromBase64(out.left(out.size() - inner)), plain);

  auto dns = standin.request("GET", standin.httpOrigin() + "/dns-query?name=b64.config.test&type=TXT");
  EXPECT_EQ(dns.header("content-type"), "application/dns-json");
  const QJsonObject answer = object(dns.body)["Answer"].toArray().first().toObject();
  EXPECT_EQ(answer["type"].toInt(), 16);
  QString data = answer["data"].toString();
  EXPECT_TRUE(data.startsWith('"') && data.endsWith('"'));
  EXPECT_EQ(QByteArray::fromBase64(data.remove('"').remove(' ').toLatin1()), plain);
  EXPECT_EQ(object(standin.request("GET", standin.httpOrigin() + "/resolve?name=nothing.test&type=TXT").body)["Status"].toInt(), 3);
}

TEST_F(PanelStandinTest, TheRemoteConfigurationNamesTheLinksDocument) {
  const QString more = object(standin.request("GET", standin.httpOrigin() + "/oss/config.json").body)["More"].toString();
  ASSERT_EQ(more, standin.httpOrigin() + "/more/links.json");
  const QJsonArray groups = object(standin.request("GET", more).body)["groups"].toArray();
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].toObject()["list"].toArray().size(), 3);
}

// The account page's optional entries are off in the plain remote configuration and all on with
// --all-entries, as the app reads them; Xboard's gift card is its own kind, and a chat site named
// by the switch stays.
TEST(PanelStandinEntries, AllEntriesTurnsOnWhatTheAccountPageOffers) {
  kstest::app();
  const struct {
    QStringList args;
    bool on;
    int64_t exchange;
  } cases[] = {{{}, false, 0},
               {{"--all-entries"}, true, 1},
               {{"--all-entries", "--flavor", "xboard"}, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    kstest::PanelStandin standin{QStringLiteral(KS_PANEL_STANDIN_PATH), c.args};
    ASSERT_TRUE(standin.ok());
    const auto config = [&] {
      return ks::RemoteConfig::fromJson(ks::Json::parse(standin.request("GET", standin.httpOrigin() + "/oss/config.json").body.toStdString()));
    };
    const ks::RemoteConfig read = config();
    EXPECT_EQ(read.trafficDetails != 0, c.on);
    EXPECT_EQ(read.onlineTicket != 0, c.on);
    EXPECT_EQ(read.exchange, c.exchange);
    EXPECT_EQ(!read.crisp.trimmed().isEmpty(), c.on);
    standin.control(R"({"crisp":"site-1"})");
    EXPECT_EQ(config().crisp, QStringLiteral("site-1"));
  }
}

// The live-chat entry is empty until a switch names one; form and JSON bodies carry the same fields.
TEST_F(PanelStandinTest, TheLiveChatEntryFollowsItsSwitch) {
  const auto crisp = [&] { return object(standin.request("GET", standin.httpOrigin() + "/oss/config.json").body)["crisp"].toString(); };
  EXPECT_EQ(crisp(), QString());
  standin.control(R"({"crisp":"site-1"})");
  EXPECT_EQ(crisp(), QStringLiteral("site-1"));
  const QString api = standin.httpsOrigin() + "/api/v1";
  for (const auto& [body, headers] :
       {std::pair<QByteArray, QList<std::pair<QByteArray, QByteArray>>>{"email=user%40example.com&password=+s3cret+pass+", kForm},
        {R"({"email":"user@example.com","password":" s3cret pass "})", kJson}}) {
    SCOPED_TRACE(body.toStdString());
    EXPECT_EQ(standin.request("POST", api + "/passport/auth/login", body, headers).status, 200);
  }
}

TEST_F(PanelStandinTest, SwitchesFailRedirectHoldAndTrickle) {
  const QString info = standin.httpOrigin() + "/api/v1/guest/comm/config";
  standin.control(R"({"failNext":1,"failStatus":503})");
  EXPECT_EQ(standin.request("GET", info).status, 503);
  EXPECT_EQ(standin.request("GET", info).status, 200);

  standin.control(QStringLiteral(R"({"redirectNext":1,"redirectTo":"http://localhost:%1"})").arg(standin.httpPort()).toUtf8());
  auto moved = standin.request("GET", info + "?a=1");
  EXPECT_EQ(moved.status, 307);
  EXPECT_EQ(moved.header("location"), QStringLiteral("http://localhost:%1/api/v1/guest/comm/config?a=1").arg(standin.httpPort()).toUtf8());

  standin.control(R"({"holdNext":1})");
  EXPECT_EQ(standin.request("GET", info, {}, {}, 500).error, QNetworkReply::OperationCanceledError);

  standin.control(R"({"trickleMs":5})");
  EXPECT_EQ(object(standin.request("GET", info).body)["data"].toObject()["app_description"].toString(), "Stand-in");

  // The log shows what was sent, header by header.
  const QJsonArray log = standin.log();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last().toObject()["path"].toString(), "/api/v1/guest/comm/config");
}

}  // namespace

TEST_F(PanelStandinTest, CheckoutLinksAndOrdersPlacedOnThePanelsSite) {
  const QString api = standin.httpsOrigin() + "/api/v1";
  auto ok = standin.request("POST", api + "/passport/auth/login", "email=user%40example.com&password=+s3cret+pass+", kForm);
  const QByteArray auth = object(ok.body)["data"].toObject()["auth_data"].toString().toUtf8();
  const QList<std::pair<QByteArray, QByteArray>> form{{"Authorization", auth}, kForm.first()};
  // An order placed by the switch is unpaid, at the plan's price, listed and not counted as made.
  standin.control(R"({"addOrder":{"planId":1,"period":"month_price"}})");
  const QJsonObject orders = object(standin.request("GET", standin.httpOrigin() + "/_control/orders").body);
  EXPECT_EQ(orders["made"].toInt(), 0);
  ASSERT_EQ(orders["orders"].toArray().size(), 1);
  const QJsonObject placed = orders["orders"].toArray().first().toObject();
  EXPECT_EQ(placed["status"].toInt(), 0);
  EXPECT_EQ(placed["total"].toInt(), 1000);
  const QString no = placed["tradeNo"].toString();
  EXPECT_TRUE(no.startsWith("2024"));
  EXPECT_EQ(object(standin.request("GET", api + "/user/order/fetch", {}, {{"Authorization", auth}}).body)["data"].toArray().size(), 1);
  struct Case {
    const char* mode;
    QString link;
  };
  const QString page = "/pay/page?trade_no=" + no;
  for (const Case& c : {Case{"page", standin.httpsOrigin() + page}, Case{"pageUnpaid", standin.httpsOrigin() + page + "&unpaid=1"},
                        Case{"http", standin.httpOrigin() + page},
                        Case{"userinfo", QString("https://payer:secret@127.0.0.1:%1").arg(standin.httpsPort()) + page}}) {
    standin.control(QStringLiteral(R"({"checkout":"%1"})").arg(c.mode).toUtf8());
    auto answer = standin.request("POST", api + "/user/order/checkout", ("trade_no=" + no + "&method=2").toUtf8(), form);
    EXPECT_EQ(object(answer.body)["type"].toInt(), 1) << c.mode;
    EXPECT_EQ(object(answer.body)["data"].toString(), c.link) << c.mode;
  }
  auto status = [&] {
    return object(standin.request("GET", api + "/user/order/check?trade_no=" + no, {}, {{"Authorization", auth}}).body)["data"].toInt();
  };
  // The page moves on to its success address; the unpaid variant's leaves the order waiting.
  auto unpaid = standin.request("GET", standin.httpsOrigin() + page + "&unpaid=1");
  EXPECT_TRUE(unpaid.body.contains("url=/pay/success?trade_no=" + no.toUtf8() + "&amp;unpaid=1"));
  standin.request("GET", standin.httpsOrigin() + "/pay/success?trade_no=" + no + "&unpaid=1");
  EXPECT_EQ(status(), 0);
  EXPECT_TRUE(standin.request("GET", standin.httpsOrigin() + page).body.contains("url=/pay/success?trade_no=" + no.toUtf8() + "\""));
  standin.request("GET", standin.httpsOrigin() + "/pay/success?trade_no=" + no);
  EXPECT_EQ(status(), 3);
}
