// The stand-in's web services as a process: captcha tokens count only for the panel's site key
// (v3 only for "register") and once, the image captcha checks its code, and the chat pages keep
// conversations and fail on the switch.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "tests/support/qt_loop.h"
#include "tests/tools/panel_standin/standin_process.h"

namespace {

using kstest::kForm;
using kstest::kJson;
using kstest::object;

class WebServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(standin.ok());
  }
  QString token(const QString& kind, const QString& key, const QString& action = {}) {
    auto r = standin.request("GET", standin.httpOrigin() + "/_captcha/issue?kind=" + kind + "&sitekey=" + key + "&action=" + action);
    return object(r.body)["token"].toString();
  }
  kstest::PanelStandin standin{QStringLiteral(KS_PANEL_STANDIN_PATH)};
};

TEST_F(WebServicesTest, TheWidgetScriptsAreServedForAnyPage) {
  for (const char* path : {"/recaptcha/api.js", "/turnstile/v0/api.js"}) {
    auto r = standin.request("GET", standin.httpOrigin() + path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*") << path;
    EXPECT_TRUE(r.body.contains("/_captcha/issue")) << path;
  }
}

TEST_F(WebServicesTest, TokensCountOnlyForTheSiteKeyAndOnce) {
  const QString login = standin.httpsOrigin() + "/api/v1/passport/auth/login";
  auto attempt = [&](const QString& t) {
    return standin.request("POST", login, "email=user%40example.com&password=%20s3cret%20pass%20&recaptcha_data=" + t.toUtf8(), kForm).status;
  };
  struct Case { const char* name; QString token; int status; } cases[] = {
      {"never issued", "tok-forged", 500},
      {"another site key", token("recaptcha_v2", "other-key"), 500},
      {"v3 for another action", token("recaptcha_v3", "site-key", "login"), 500},
  };
  for (const auto& k : cases) EXPECT_EQ(attempt(k.token), k.status) << k.name;
  const QString good = token("turnstile", "site-key");
  EXPECT_EQ(attempt(good), 200);
  EXPECT_EQ(attempt(good), 500);  // used up
  EXPECT_EQ(attempt(token("recaptcha_v3", "site-key", "register")), 200);
  // PPanel: the Turnstile token of registration.
  auto reg = standin.request("POST", standin.httpsOrigin() + "/v1/auth/register",
                             R"({"email":"new@example.com","password":"longenough","cf_token":"tok-forged"})", kJson);
  EXPECT_EQ(object(reg.body)["code"].toInt(), 400);
}

TEST_F(WebServicesTest, TheImageCaptchaChecksItsCode) {
  auto made = object(standin.request("POST", standin.httpsOrigin() + "/v1/auth/captcha/generate", "{}", kJson).body)["data"].toObject();
  const QString id = made["id"].toString();
  const QByteArray svg = QByteArray::fromBase64(made["image"].toString().section(',', 1).toLatin1());
  ASSERT_TRUE(svg.startsWith("<svg"));
  const QString code = QString::fromUtf8(svg).section('>', -3, -3).section('<', 0, 0);
  ASSERT_EQ(code.size(), 4);
  auto reset = [&](const QString& c) {
    return object(standin.request("POST", standin.httpsOrigin() + "/v1/auth/reset",
                                  QString(R"({"email":"user@example.com","password":"longenough","captcha_id":"%1","captcha":"%2"})").arg(id, c).toUtf8(),
                                  kJson).body)["code"].toInt();
  };
  EXPECT_EQ(reset("0000" == code ? "1111" : "0000"), 400);
  EXPECT_EQ(reset(code), 200);
  EXPECT_EQ(reset(code), 400);  // used up
}

TEST_F(WebServicesTest, ChatPagesKeepConversationsAndFailOnTheSwitch) {
  const QString conv = object(standin.request("GET", standin.httpOrigin() + "/_chat/new").body)["conversation"].toString();
  standin.request("GET", standin.httpOrigin() + "/_chat/send?conversation=" + conv + "&text=hi");
  auto list = object(standin.request("GET", standin.httpOrigin() + "/_chat/messages?conversation=" + conv).body)["messages"].toArray();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1].toString(), "me:hi");
  EXPECT_EQ(list[2].toString(), "agent:Echo: hi");
  standin.request("GET", standin.httpOrigin() + "/_web?chatFail=2");
  for (const char* path : {"/chat/embed/", "/widget?website_token=t"}) EXPECT_EQ(standin.request("GET", standin.httpOrigin() + path).status, 503) << path;
  EXPECT_EQ(standin.request("GET", standin.httpOrigin() + "/sales/").status, 200);
}

}  // namespace
