// The account operations against the stand-in panel process, family by family, and the
// money, link and URL rules beside them.
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "platform/base/redact.h"
#include "tests/verdane/common/account/account_rig.h"
#include "tests/support/qt_loop.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/common/account/display.h"
#include "verdane/common/account/session.h"
#include "verdane/common/account/shop.h"
#include "verdane/common/account/checkout_runner.h"
#include "verdane/models/app/orders.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/account/subscription_sync.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/account/support_client.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"

using namespace ks;
using namespace ks::account;
using namespace kstest::account;

namespace {

class AccountFamilies : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    kstest::app();
    rig = std::make_unique<Rig>(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(rig->standin.ok());
  }
  std::unique_ptr<Rig> rig;
};

TEST_P(AccountFamilies, SignInSendsThePasswordAsTypedAndShowsThePanelsText) {
  kstest::LogCapture logs;
  const AppLocalizations& l10n = currentAppLocalizations();
  // Under 6 UTF-16 units, blanks counted: refused before any request. A character outside the
  // basic plane counts twice, so three of them make six.
  const QString astral = QString::fromUtf8("\xF0\x9F\x94\x91");
  for (const QString& shortOne : {QStringLiteral("12345"), QStringLiteral(" 123 "), astral + astral}) {
    EXPECT_EQ(failureText(rig->session->login(kEmail, shortOne)), l10n.passwordTooShort()) << shortOne.toStdString();
    EXPECT_TRUE(rig->lastRequest("login").isEmpty());
  }
  // Six units pass the client and reach the panel, whose own refusal comes back.
  for (const QString& six : {QStringLiteral(" 1234 "), astral + astral + astral}) {
    const QString text = failureText(rig->session->login(kEmail, six));
    EXPECT_NE(text, l10n.passwordTooShort()) << six.toStdString();
    EXPECT_NE(text, QStringLiteral("<no failure>")) << six.toStdString();
    EXPECT_FALSE(rig->lastRequest("login").isEmpty()) << six.toStdString();
  }
  // A wrong password: the panel's own text, not a transport failure.
  EXPECT_EQ(failureText(rig->session->login(kEmail, QStringLiteral("s3cret pass"))), QStringLiteral("Incorrect email or password"));

  Json data = wait(rig->session->login(QStringLiteral("  ") + kEmail, kPassword));
  EXPECT_FALSE(tokenFromLoginData(data).isEmpty());
  ASSERT_TRUE(rig->api->token());
  const QString body = rig->lastRequest("login")["body"].toString();
  EXPECT_TRUE(body.contains(rig->ppanel ? QStringLiteral("\" s3cret pass \"") : QStringLiteral("password=%20s3cret%20pass%20")))
      << body.toStdString();

  // Signed-in reads work and are sent with the token.
  UserInfoResponse user = wait(rig->subscribe->fetchUserInfo());
  EXPECT_EQ(user.data.email, kEmail);
  EXPECT_EQ(user.data.balance, 1234);
  EXPECT_EQ(rig->lastRequest("info")["authorization"].toString(), *rig->api->token());

  // PPanel: a token in "data" signs in, whatever code the envelope carries.
  if (rig->ppanel) {
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"code\":500,\"msg\":\"odd\",\"data\":{\"token\":\"tok-odd\"}}"})");
    EXPECT_EQ(tokenFromLoginData(wait(rig->session->login(kEmail, kPassword))), "tok-odd");
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"code\":500,\"msg\":\"odd\",\"data\":{}}"})");
    EXPECT_EQ(failureText(rig->session->login(kEmail, kPassword)), "odd");
    wait(rig->session->login(kEmail, kPassword));
  }

  // Neither the token nor the password reaches the log.
  for (const QString& line : logs.lines) {
    EXPECT_FALSE(line.contains(*rig->api->token())) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
  }
}

// The dialect is the loaded configuration's: a sign-in before it has arrived waits for it.
TEST(AccountSignIn, WaitsForTheRemoteConfigurationToNameTheDialect) {
  kstest::app();
  Rig rig(QStringLiteral("ppanel"));
  ASSERT_TRUE(rig.standin.ok());
  bool loaded = false;
  panel::ApiServiceHooks hooks;
  hooks.isPpanel = [&loaded] { return loaded; };
  panel::ApiService api(rig.client, hooks);
  api.restoreBaseUrl(rig.standin.httpsOrigin() + QStringLiteral("/v1/"));
  AccountSession session(api, nullptr);
  AccountSession::RenewalParts parts;
  parts.ensureConfigLoaded = [&loaded]() -> QCoro::Task<> {
    loaded = true;
    co_return;
  };
  session.setRenewalParts(std::move(parts));
  wait(session.login(kEmail, kPassword));
  EXPECT_EQ(rig.lastRequest("auth/login")["path"].toString(), QStringLiteral("/v1/auth/login"));
  EXPECT_TRUE(api.token());
}

TEST_P(AccountFamilies, SubscriptionUrlAndExpiredSession) {
  wait(rig->session->login(kEmail, kPassword));
  SubscribeResponse sub = wait(rig->subscribe->fetchSubscribeInfo());
  ASSERT_TRUE(sub.data.subscribeUrl);
  // The URL is on the stand-in's https port in both families (PPanel: its subscribe domain).
  EXPECT_TRUE(sub.data.subscribeUrl->startsWith(rig->standin.httpsOrigin() + "/")) << sub.data.subscribeUrl->toStdString();
  EXPECT_EQ(sub.data.plan.id, 1);
  EXPECT_GT(sub.data.transferEnable, 0);
  ASSERT_TRUE(sub.data.expiredAt);
  EXPECT_LT(*sub.data.expiredAt, 99'999'999'999);  // seconds, also from PPanel's milliseconds
  // The card's "resets in N days": PPanel's "reset_time" (the next reset, in milliseconds) gives
  // the days left, as V2Board's "reset_day" does.
  EXPECT_EQ(sub.data.resetDay, 10);
  auto got = rig->standin.request("GET", *sub.data.subscribeUrl);
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(got.body.contains("proxy-groups"));

  // An ended session reads as such on every call: from the status, or (PPanel, which answers with
  // HTTP 200) from the envelope codes 40004 expired and 40005 revoked ("Token invalid").
  ShopClient shop(*rig->api);
  SupportClient support(*rig->api);
  struct Call {
    const char* name;
    std::function<QString(std::exception_ptr*)> run;
  };
  const Call calls[] = {
      {"user info", [&](std::exception_ptr* e) { return failureText(rig->subscribe->fetchUserInfo(), e); }},
      {"subscription", [&](std::exception_ptr* e) { return failureText(rig->subscribe->fetchSubscribeInfo(), e); }},
      {"plans", [&](std::exception_ptr* e) { return failureText(shop.fetchPlans(), e); }},
      {"orders", [&](std::exception_ptr* e) { return failureText(shop.fetchOrders(), e); }},
      {"invite codes", [&](std::exception_ptr* e) { return failureText(shop.fetchInviteCodes(), e); }},
      {"tickets", [&](std::exception_ptr* e) { return failureText(support.fetchTickets(), e); }},
  };
  for (const char* control : {R"({"expired":true})", R"({"expired":false,"revoked":true})"}) {
    rig->standin.control(control);
    for (const Call& call : calls) {
      std::exception_ptr error;
      EXPECT_EQ(call.run(&error), currentAppLocalizations().loginStatusExpired()) << control << " " << call.name;
      EXPECT_TRUE(isSessionInvalidApiError(error)) << control << " " << call.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, AccountFamilies, ::testing::Values("v2board", "xboard", "ppanel"));

int requestsTo(const kstest::PanelStandin& standin, const QString& pathPart) {
  int n = 0;
  for (const auto& entry : standin.log()) n += entry.toObject()["path"].toString().contains(pathPart) ? 1 : 0;
  return n;
}

// Unforced callers share the request in flight; a forced one asks again once that one is done.
TEST(SubscribeInfo, AForcedFetchAsksAgainAfterTheOneInFlight) {
  kstest::app();
  Rig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  wait(rig.session->login(kEmail, kPassword));
  rig.standin.control(R"({"clearLog":true})");
  auto shared = [](Rig* r) -> QCoro::Task<int> {
    auto a = rt::toFuture(r->subscribe->fetchSubscribeInfo());
    auto b = rt::toFuture(r->subscribe->fetchSubscribeInfo());
    co_await a;
    co_await b;
    co_return 0;
  };
  wait(shared(&rig));
  EXPECT_EQ(requestsTo(rig.standin, "getSubscribe"), 1);
  auto forced = [](Rig* r) -> QCoro::Task<int> {
    auto a = rt::toFuture(r->subscribe->fetchSubscribeInfo());
    auto b = rt::toFuture(r->subscribe->fetchSubscribeInfo(true));
    SubscribeResponse first = co_await a;
    SubscribeResponse second = co_await b;
    co_return first.data.subscribeUrl == second.data.subscribeUrl ? 0 : 1;
  };
  EXPECT_EQ(wait(forced(&rig)), 0);
  EXPECT_EQ(requestsTo(rig.standin, "getSubscribe"), 3);
}

// Downloads write profiles under the app's home with its cipher secrets: a folder of the test's.
void useHomeForDownloads(const QString& home) {
  storage::appPath().setHomeDirOverride(home);
  storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x3c'), "disk-label1", "xor-label1"));
}

// A synchronisation over the rig's client whose downloads every configuration passes.
SyncParts downloadParts(Rig& rig) {
  SyncParts parts;
  parts.api = rig.api.get();
  parts.download.client = &rig.client;
  parts.validate = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  return parts;
}

// A V2Board-style subscription on another host than the API's that fails is fetched once more
// from the API host with the same path and query.
TEST(SubscriptionDownload, AFailedLinkIsTriedOnTheApiHost) {
  kstest::app();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  useHomeForDownloads(home.path());
  Rig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  // The API by name, the subscription link by address: two hosts of one server.
  rig.api->restoreBaseUrl(QStringLiteral("https://localhost:%1/api/v1").arg(rig.standin.httpsPort()));
  rig.api->applyBaseUrl();
  wait(rig.session->login(kEmail, kPassword));
  const QString link = wait(rig.subscribe->fetchSubscribeInfo()).data.subscribeUrl.value_or(QString());
  ASSERT_TRUE(link.startsWith(rig.standin.httpsOrigin())) << link.toStdString();

  SubscriptionSync sync(downloadParts(rig));
  EXPECT_TRUE(sync.shouldTryApiDomainFallback(link));
  rig.standin.control(R"({"clearLog":true,"failNext":1})");
  std::optional<Profile> downloaded = wait(sync.fetchProfile(link, SubscriptionSync::defaultSubscriptionProfile(), std::nullopt));
  ASSERT_TRUE(downloaded);
  const QString moved = QStringLiteral("https://localhost:%1").arg(rig.standin.httpsPort()) + QUrl(link).path() + "?" + QUrl(link).query();
  EXPECT_EQ(downloaded->url, moved);
  const QJsonArray log = rig.standin.log();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].toObject()["host"].toString(), QStringLiteral("127.0.0.1:%1").arg(rig.standin.httpsPort()));
  EXPECT_EQ(log[1].toObject()["host"].toString(), QStringLiteral("localhost:%1").arg(rig.standin.httpsPort()));
  EXPECT_EQ(log[0].toObject()["path"], log[1].toObject()["path"]);

  // The API host itself is no reason to move.
  EXPECT_FALSE(sync.shouldTryApiDomainFallback(moved));
  EXPECT_EQ(sync.replaceSubscribeUrlDomain(moved), moved);
  // A link that does not parse stays as it is, and the log says why.
  {
    kstest::LogCapture logs;
    const QString broken = QStringLiteral("https://exa mple.com/sub");
    EXPECT_EQ(sync.replaceSubscribeUrlDomain(broken), broken);
    EXPECT_TRUE(logs.has(QStringLiteral("URL解析失败: "))) << logs.lines.join('\n').toStdString();
  }
  storage::appPath().setHomeDirOverride({});
}

// When every candidate fails, the failure passed on is the last candidate's: a sealed subscription
// that does not open with this account's secrets, or a candidate that reached nobody.
TEST(SubscriptionDownload, AllCandidatesFailingPassOnTheLastFailure) {
  kstest::app();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  useHomeForDownloads(home.path());
  // The panel seals with another secret than this app holds.
  const QString foreign = QDir(home.path()).filePath("foreign-cipher.json");
  {
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x11'), "disk-label2", "xor-label2").toJson());
  }
  Rig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  wait(rig.session->login(kEmail, kPassword));
  const QString sealed = wait(rig.subscribe->fetchSubscribeInfo()).data.subscribeUrl.value_or(QString());
  ASSERT_FALSE(sealed.isEmpty());
  rig.standin.control(QStringLiteral(R"({"subscriptionForm":"sn2","cipherSettings":"%1"})").arg(foreign).toUtf8());
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString nobody = QStringLiteral("https://127.0.0.1:%1/sub?token=x").arg(closed.serverPort());
  closed.close();

  SubscriptionSync sync(downloadParts(rig));
  // Each failed candidate is logged with its URL, which the log's redaction keeps from the file.
  kstest::LogCapture logs(LogLevel::warning);
  installLogRedaction();
  struct Case {
    QString subscribeUrl, savedUrl;
    bool decryptLast;
  } cases[] = {{sealed, nobody, false}, {nobody, sealed, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subscribeUrl.toStdString());
    const QString text = failureText(sync.fetchProfile(c.subscribeUrl, SubscriptionSync::defaultSubscriptionProfile(), c.savedUrl));
    EXPECT_EQ(text.contains(QStringLiteral("subscription decrypt failed")), c.decryptLast) << text.toStdString();
  }
  commonPrint().setRedactor({});
  const QString token = QUrlQuery(QUrl(sealed)).queryItemValue(QStringLiteral("token"));
  ASSERT_FALSE(token.isEmpty());
  EXPECT_EQ(logs.count(QStringLiteral("[订阅] 拉取节点配置失败 url=****")), 4) << logs.lines.join('\n').toStdString();
  for (const QString& line : logs.lines)
    if (line.contains(QStringLiteral("拉取节点配置失败"))) {
      EXPECT_TRUE(kstest::isTextThenTrace(line)) << line.toStdString();
    }
  for (const QString& line : logs.lines) EXPECT_FALSE(line.contains(token)) << line.toStdString();
  storage::appPath().setHomeDirOverride({});
}

// The PPanel alternates are formed over the site settings the configuration service keeps (a
// host probe fills those, not the client's own copy): the custom path and subscribe domains first.
TEST(SubscriptionDownload, PpanelAlternatesFollowTheKeptSiteSettings) {
  kstest::app();
  Rig rig(QStringLiteral("ppanel"));
  ASSERT_TRUE(rig.standin.ok());
  wait(rig.session->login(kEmail, kPassword));
  const QString link = wait(rig.subscribe->fetchSubscribeInfo()).data.subscribeUrl.value_or(QString());
  ASSERT_FALSE(link.isEmpty());
  const Json token = (*rig.api->ppanel().ppanelUserSubscribeRow)["token"];
  const QString plain = QString::fromStdString(token.is_string() ? token.get<std::string>() : token.dump());
  const QString t = QString::fromLatin1(QUrl::toPercentEncoding(plain));
  const Json kept{{"subscribe",
                   {{"subscribe_path", "s/custom"}, {"subscribe_domain", "sub.example\nhttps://alt.example/x"}}}};
  struct Case {
    std::optional<Json> site;
    QString first;
  } cases[] = {
      {kept, "https://sub.example/s/custom?token=" + t},
      {Json{{"subscribe", {{"pan_domain", true}, {"subscribe_domain", "sub.example"}}}}, "https://" + t + ".sub.example"},
  };
  for (const Case& c : cases) {
    SyncParts parts;
    parts.api = rig.api.get();
    parts.siteData = [&c] { return c.site; };
    SubscriptionSync sync(parts);
    const QStringList alternates = sync.ppanelSubscribeUrlAlternates(link);
    ASSERT_FALSE(alternates.isEmpty());
    EXPECT_EQ(alternates.first(), c.first) << alternates.join(" ").toStdString();
  }
  SyncParts parts;
  parts.api = rig.api.get();
  parts.siteData = [&kept] { return std::optional<Json>(kept); };
  EXPECT_TRUE(SubscriptionSync(parts).ppanelSubscribeUrlAlternates(link).contains("https://alt.example/s/custom?token=" + t));
}

TEST(AccountRules, SessionExpiryComesFromStatusCodesAndWords) {
  // A failure whose text names an ended session is one, whatever its kind; the client's own
  // not-signed-in texts count too.
  const AppLocalizations& l10n = currentAppLocalizations();
  struct Words {
    QString text;
    bool invalid;
  } words[] = {
      {"Unauthorized: token expired", true}, {QString::fromUtf8("未登录或登陆已过期"), true}, {"Token   IS expired", true},
      {"token_expired", false},               {"HTTP 403", true},                          {"status: 404", false},
      // A no-break or ideographic space between the words is white space too.
      {QString::fromUtf8("Token\u00a0expired"), true}, {QString::fromUtf8("token\u3000is\u3000expired"), true},
      // A byte-order mark is white space to a script pattern; a next-line control is not.
      {QString::fromUtf8("token\ufeffexpired"), true}, {QString::fromUtf8("token\u0085expired"), false},
      {l10n.notLoggedInCannotGetUserInfo(), true}, {l10n.notLoggedInCannotGetSubscribe(), true},
      {l10n.notLoggedInCannotGetAuth(), true}, {l10n.loginStatusExpired(), true},           {"Plan sold out", false},
  };
  for (const Words& w : words) {
    EXPECT_EQ(isSessionInvalidApiError(std::make_exception_ptr(panel::MessageError(w.text))), w.invalid) << w.text.toStdString();
    EXPECT_EQ(isSessionInvalidApiError(std::make_exception_ptr(panel::ApiError(files::HttpErrorKind::unknown, w.text))), w.invalid)
        << w.text.toStdString();
  }
  EXPECT_TRUE(isSessionInvalidApiError(std::make_exception_ptr(SessionExpiredError())));
  panel::ApiReply refused;
  refused.status = 403;
  EXPECT_TRUE(isSessionInvalidApiError(std::make_exception_ptr(panel::ApiError(files::HttpErrorKind::badResponse, "x", refused))));
  refused.status = 404;
  EXPECT_FALSE(isSessionInvalidApiError(std::make_exception_ptr(panel::ApiError(files::HttpErrorKind::badResponse, "x", refused))));
}

// The notice filters read "show", "tags" and "created_at" in their own types only: another type
// fails the filter.
TEST(AccountRules, NoticeFiltersFailOnValuesOfAnotherType) {
  const Json client = Json::array({"OpenClash"});
  struct Case {
    Json notice;
    int kept;  // -1: the filter fails
  } cases[] = {
      {Json{{"show", true}, {"tags", client}, {"created_at", 5}}, 1},
      {Json{{"show", 1}, {"tags", client}}, 1},
      {Json{{"show", 2}, {"tags", client}}, 0},
      {Json{{"show", nullptr}, {"tags", client}}, 0},
      {Json{{"show", "1"}, {"tags", client}}, -1},
      {Json{{"show", true}, {"tags", "OpenClash"}}, -1},
      {Json{{"show", true}, {"tags", client}, {"created_at", "5"}}, -1},
      {Json{{"show", true}, {"tags", Json::array({"other"})}, {"created_at", "5"}}, 0},
  };
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(int(filterNoticesForCurrentClient(Json::array({c.notice})).size()), c.kept) << c.notice.dump();
    } catch (const FormatError&) {
      EXPECT_EQ(c.kept, -1) << c.notice.dump();
    }
  }
}

// The once-a-day notice mark: today's local date under the key of the trimmed e-mail (the bare
// key without one); another day, another e-mail or no store reads as not read.
TEST(AccountRules, NoticePopupIsReadTodayOnlyUnderItsOwnMark) {
  QTemporaryDir dir;
  storage::Preferences prefs(dir.filePath("shared_preferences.json"));
  EXPECT_EQ(noticePopupLastReadPrefsKey(" a@example.com "), "notice_popup_last_read_date_a@example.com");
  EXPECT_EQ(noticePopupLastReadPrefsKey("  "), "notice_popup_last_read_date");
  EXPECT_EQ(noticePopupTodayDateString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  EXPECT_FALSE(hasReadNoticePopupToday(&prefs, "a@example.com"));
  prefs.setString("notice_popup_last_read_date_a@example.com", "2001-01-01");
  EXPECT_FALSE(hasReadNoticePopupToday(&prefs, "a@example.com")) << "read on another day";
  EXPECT_TRUE(markNoticePopupReadToday(&prefs, " a@example.com").result());
  EXPECT_EQ(prefs.getString("notice_popup_last_read_date_a@example.com"), noticePopupTodayDateString());
  EXPECT_TRUE(hasReadNoticePopupToday(&prefs, "a@example.com "));
  EXPECT_FALSE(hasReadNoticePopupToday(&prefs, "b@example.com"));
  EXPECT_FALSE(hasReadNoticePopupToday(&prefs, ""));
  EXPECT_FALSE(hasReadNoticePopupToday(nullptr, "a@example.com"));
  EXPECT_FALSE(markNoticePopupReadToday(nullptr, "a@example.com").result());
}

TEST(AccountRules, SubscribeUrlCandidatesEncodeValuesAndKeepOrder) {
  const Json row{{"token", "a&b+c/d"}};
  const Json site{{"subscribe", {{"subscribe_domain", "sub.example:8443, https://two.example/path\nsub.example:8443"}}}};
  const QStringList urls = resolveSubscribeUrlCandidates("https://api.example:9000/v1/", {"extra.example"}, row, site, "clash");
  EXPECT_EQ(urls, (QStringList{"https://sub.example:8443/v1/client/subscribe?token=a%26b%2Bc%2Fd&type=clash",
                               "https://two.example/v1/client/subscribe?token=a%26b%2Bc%2Fd&type=clash",
                               "https://api.example/v1/client/subscribe?token=a%26b%2Bc%2Fd&type=clash",
                               "https://extra.example/v1/client/subscribe?token=a%26b%2Bc%2Fd&type=clash"}));
  EXPECT_TRUE(resolveSubscribeUrlCandidates("https://api.example/v1/", {}, Json{{"token", "  "}}, nullptr).isEmpty());
  // An API host never carries its port, nor any user part.
  struct Host {
    QString entry, host;
  } hosts[] = {{"https://api.example:9000/v1/", "api.example"}, {" Panel.Example:8443 ", "panel.example"},
               {"http://u:p@api.example/api/v1", "api.example"}, {"https://[::1]:8443/", "[::1]"}, {"  ", ""},
               {"https://", ""}};
  for (const Host& h : hosts) EXPECT_EQ(apiHostOfLooseUrl(h.entry), h.host) << h.entry.toStdString();
  EXPECT_EQ(candidateSubscribeUrls({" https://b ", "https://a"}, "https://a ", std::optional<QString>("https://a")),
            (QStringList{"https://a", "https://b"}));
  // Without a site path the subscribe path follows the API's own prefix; a bare origin's is "/v1",
  // also for a base written without a scheme.
  struct DefaultPath {
    QString base, url;
  } paths[] = {{"https://api.example", "https://api.example/v1/client/subscribe?token=t"},
               {"https://api.example/api/v1/", "https://api.example/api/v1/client/subscribe?token=t"},
               {"api.example/panel/v1", "https://api.example/panel/v1/client/subscribe?token=t"},
               {"api.example", "https://api.example/v1/client/subscribe?token=t"}};
  for (const DefaultPath& d : paths)
    EXPECT_EQ(resolveSubscribeUrlCandidates(d.base, {}, Json{{"token", "t"}}, nullptr), QStringList{d.url})
        << d.base.toStdString();
}

TEST(AccountRules, PricesTiersAndFees) {
  struct Price {
    Json value;
    std::optional<int64_t> cents;
  };
  for (const Price& p : {Price{1998.9999999999998, 1999}, Price{499.99999999999994, 500}, Price{1000, 1000},
                         Price{"1500", 1500}, Price{"Sold out", std::nullopt}, Price{nullptr, std::nullopt}})
    EXPECT_EQ(priceCents(p.value), p.cents) << p.value.dump();

  const Json tiers = Json::array({Json{{"quantity", 3}, {"discount", 90}}, Json{{"quantity", 12}, {"discount", "80"}}});
  struct Tier {
    int64_t quantity;
    int64_t price;
  };
  // A quantity takes only a tier of its own; without one it costs the full price.
  for (const Tier& t : {Tier{1, 1000}, Tier{3, 2700}, Tier{6, 6000}, Tier{12, 9600}, Tier{24, 24000}})
    EXPECT_EQ(ppanelTierPrice(1000, t.quantity, tiers), t.price) << t.quantity;
  // Rounded to the nearest cent; the first tier of a quantity decides.
  const Json uneven = Json::array({Json{{"quantity", 3}, {"discount", 80}}, Json{{"quantity", 12}, {"discount", 90}},
                                   Json{{"quantity", 12}, {"discount", 50}}});
  for (const Tier& t : {Tier{2, 2002}, Tier{3, 2402}, Tier{12, 10811}})
    EXPECT_EQ(ppanelTierPrice(1001, t.quantity, uneven), t.price) << t.quantity;

  struct Fee {
    Json method;
    int64_t fee;
  };
  for (const Fee& f : {Fee{Json{{"fee_mode", 0}, {"fee_percent", 2}, {"fee_amount", 100}}, 0},
                       Fee{Json{{"fee_mode", 1}, {"fee_percent", 2}, {"fee_amount", 100}}, 20},
                       Fee{Json{{"fee_mode", 2}, {"fee_percent", 2}, {"fee_amount", 100}}, 100},
                       Fee{Json{{"fee_mode", 3}, {"fee_percent", 2}, {"fee_amount", 100}}, 120},
                       Fee{Json{{"fee_percent", 2}, {"fee_amount", 100}}, 120},
                       Fee{Json{{"fee_mode", 1}, {"fee_percent", 2}, {"handling_fee_percent", "2.50"}}, 25},
                       Fee{Json{{"handling_fee_percent", "2.50"}, {"handling_fee_fixed", 100}}, 125},
                       Fee{Json{{"handling_fee_percent", nullptr}, {"handling_fee_fixed", nullptr}}, 0}}) {
    // The row as the shop client reads it, then the fee the checkout adds.
    Json row = f.method;
    fillPpanelFeeFields(row);
    const PaymentMethod m = PaymentMethod::ksReadJson(row);
    EXPECT_EQ(calculateHandlingFeeCents(1000, m.handlingFeePercent, m.handlingFeeFixed), f.fee) << f.method.dump();
  }
}

TEST(AccountRules, CheckoutLinksTicketsAndLanguages) {
  EXPECT_EQ(readCheckout(Json{{"code", 200}, {"data", {{"type", "balance"}}}}, true).kind, CheckoutResult::Kind::paid);
  EXPECT_EQ(readCheckout(Json{{"code", 200}, {"data", {{"type", "url"}, {"checkout_url", "https://pay"}}}}, true).kind,
            CheckoutResult::Kind::url);
  EXPECT_EQ(readCheckout(Json{{"code", 400}, {"msg", "no"}}, true).kind, CheckoutResult::Kind::failed);
  EXPECT_EQ(readCheckout(Json{{"type", -1}, {"data", true}}, false).kind, CheckoutResult::Kind::paid);
  EXPECT_EQ(readCheckout(Json{{"type", 0}, {"data", "weixin://x"}}, false).kind, CheckoutResult::Kind::qrCode);
  // A text type: "qrcode"/"qr" is a code, "link"/"url" a page (exact case), else its integer.
  struct Type {
    Json type;
    CheckoutResult::Kind kind;
  };
  for (const Type& t : {Type{"qrcode", CheckoutResult::Kind::qrCode}, Type{"qr", CheckoutResult::Kind::qrCode},
                        Type{"QR", CheckoutResult::Kind::url}, Type{"link", CheckoutResult::Kind::url},
                        Type{"url", CheckoutResult::Kind::url}, Type{"0", CheckoutResult::Kind::qrCode},
                        Type{"1", CheckoutResult::Kind::url}, Type{"other", CheckoutResult::Kind::url}})
    EXPECT_EQ(readCheckout(Json{{"type", t.type}, {"data", "https://pay.example/q"}}, false).kind, t.kind) << t.type.dump();

  struct Link {
    const char* url;
    bool ok;
  };
  for (const Link& l : {Link{"https://pay.example/x", true}, Link{"HTTP://pay.example", true}, Link{"javascript:alert(1)", false},
                        Link{"file:///etc/passwd", false}, Link{"weixin://pay", false}, Link{"", false}})
    EXPECT_EQ(isOpenableLink(QString::fromLatin1(l.url)), l.ok) << l.url;

  EXPECT_EQ(ppanelTicketState(1), TicketState::pending);
  EXPECT_EQ(ppanelTicketState(2), TicketState::waitingForUser);
  EXPECT_EQ(ppanelTicketState(4), TicketState::closed);
  EXPECT_EQ(v2boardTicketState(0, 1), TicketState::waitingForUser);
  EXPECT_EQ(v2boardTicketState(0, 0), TicketState::pending);
  EXPECT_EQ(v2boardTicketState(0, SupportClient::kReplyStatusUnknown), TicketState::pending);
  EXPECT_EQ(v2boardTicketState(1, 1), TicketState::closed);
  EXPECT_EQ(knowledgeLanguageTag("en"), "en-US");
  EXPECT_EQ(knowledgeLanguageTag("zh_TW"), "zh-TW");
}

// PPanel's "reset_time" is the next reset in milliseconds: the card's "resets in N days" gets the
// local days left, not the day of the month.
TEST(AccountRules, PpanelResetTimeGivesTheDaysLeft) {
  const QDateTime now(QDate(2030, 1, 28), QTime(22, 0));
  const int64_t next = QDateTime(QDate(2030, 2, 7), QTime(1, 0)).toMSecsSinceEpoch();
  struct Case {
    Json row;
    Json days;
  };
  for (const Case& c : {Case{Json{{"reset_time", next}}, 10}, Case{Json{{"reset_time", next / 1000}}, 10},
                        Case{Json{{"reset_day", 3}, {"reset_time", next}}, 3},
                        Case{Json{{"reset_day", "soon"}, {"reset_time", next}}, nullptr},
                        Case{Json{{"reset_day", nullptr}, {"reset_time", next}}, 10},
                        Case{Json{{"reset_time", now.addDays(-2).toMSecsSinceEpoch()}}, 0}, Case{Json::object(), nullptr}})
    EXPECT_EQ(subscribeEnvelopeFromRow(c.row, {}, nullptr, now)["data"]["reset_day"], c.days) << c.row.dump();
}

TEST(AccountRules, DisplayHelpers) {
  const AppLocalizations& l10n = currentAppLocalizations();
  SubscribeInfo info;
  info.plan.id = 0;
  info.plan.name = "Pro";
  EXPECT_EQ(subscriptionPlanTitle(info, l10n), l10n.unknownPlan());
  EXPECT_EQ(subscriptionExpiryLabel(info, l10n), l10n.noSubscription());
  info.plan.id = 1;
  info.plan.name = "   ";
  EXPECT_EQ(subscriptionPlanTitle(info, l10n), l10n.subscriptionInfo());
  const QDateTime at(QDate(2030, 3, 5), QTime(12, 0));
  info.expiredAt = at.toSecsSinceEpoch();
  EXPECT_EQ(subscriptionExpiryLabel(info, l10n, at), "2030-03-05");
  info.expiredAt = at.toMSecsSinceEpoch();
  EXPECT_EQ(subscriptionExpiryLabel(info, l10n, at), "2030-03-05");
  EXPECT_EQ(subscriptionExpiryLabel(info, l10n, at.addSecs(1)), l10n.expired());
  info.expiredAt = std::nullopt;
  EXPECT_EQ(subscriptionExpiryLabel(info, l10n), l10n.noExpired());
}

TEST(AccountRedirects, CredentialsNeverGoToAnotherHost) {
  kstest::app();
  Rig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  wait(rig.session->login(kEmail, kPassword));
  rig.standin.control(QStringLiteral(R"({"redirectNext":1,"redirectTo":"https://localhost:%1"})")
                          .arg(rig.standin.httpsPort())
                          .toUtf8());
  try {
    wait(rig.subscribe->fetchUserInfo());
  } catch (...) {
  }
  for (const auto& entry : rig.standin.log()) {
    const QJsonObject e = entry.toObject();
    if (e["host"].toString().startsWith(QLatin1String("localhost"))) {
      EXPECT_TRUE(e["authorization"].isNull()) << e["path"].toString().toStdString();
    }
  }
}

}  // namespace
