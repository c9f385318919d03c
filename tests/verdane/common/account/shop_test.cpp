// The passport, shop, payment, invite and support calls against the stand-in panel of each
// family, and the conversion rules beside them.
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/common/account/account_rig.h"
#include "verdane/common/account/checkout_runner.h"
#include "verdane/common/account/passport.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/account/support_client.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/preferences.h"
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include "verdane/l10n/app_localizations.h"

using namespace ks;
using namespace ks::account;
using namespace kstest::account;

namespace {

class ShopFamilies : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    kstest::app();
    rig = std::make_unique<Rig>(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(rig->standin.ok());
    shop = std::make_unique<ShopClient>(*rig->api);
  }
  void signIn() { wait(rig->session->login(kEmail, kPassword)); }
  QString family() const { return QString::fromLatin1(GetParam()); }
  std::unique_ptr<Rig> rig;
  std::unique_ptr<ShopClient> shop;
};

TEST_P(ShopFamilies, PasswordsCaptchasAndCodes) {
  PassportClient passport(*rig->api);
  const AppLocalizations& l10n = currentAppLocalizations();
  // The panel rules the length of a new password: a short one is sent; only none is refused.
  EXPECT_EQ(failureText(passport.registerAccount("new@example.com", "", {})), l10n.pleaseInputPassword());
  EXPECT_EQ(requestCount(*rig, "register"), 0);
  EXPECT_NE(failureText(passport.registerAccount("short@example.com", "abc", {})), l10n.pleaseInputPassword());
  EXPECT_EQ(requestCount(*rig, "register"), 1);
  auto reset = [&passport]() -> QCoro::Task<bool> {
    co_await passport.resetPassword(kEmail, "abc", "000000", {});
    co_return true;
  };
  EXPECT_NE(failureText(reset()), l10n.pleaseInputPassword());
  EXPECT_EQ(requestCount(*rig, "forget") + requestCount(*rig, "reset"), 1);
  if (family() != "ppanel") {
    // A refused reset is logged with the reset text before it is shown.
    kstest::LogCapture log(LogLevel::info);
    auto unknown = [&passport]() -> QCoro::Task<bool> {
      co_await passport.resetPassword("nobody@example.com", "long enough 1", "000000", {});
      co_return true;
    };
    EXPECT_EQ(failureText(unknown()), "This email is not registered");
    EXPECT_TRUE(log.has(l10n.resetPasswordFailed() + ": This email is not registered")) << log.lines.join('\n').toStdString();
  }
  if (family() != "ppanel") {
    // Without a captcha the V2Board-style request still names the field, empty.
    waitDone(passport.sendEmailVerify(kEmail, false, {}));
    EXPECT_TRUE(rig->lastRequest("sendEmailVerify")["body"].toString().contains("recaptcha_data=")) << "no empty field";
  }

  // The e-mail, invitation code and e-mail code reach the panel as the pages give them, blanks kept.
  {
    const bool pp = family() == "ppanel";
    auto blanks = [pp](const char* text) {
      return pp ? QString::fromLatin1(text) : QString::fromLatin1(text).replace(QLatin1Char(' '), QStringLiteral("%20"));
    };
    struct Sent {
      const char* what;
      std::function<void()> send;
      QString path;
      QStringList parts;
    };
    const Sent sent[] = {
        {"registration",
         [&] { failureText(passport.registerAccount("blanks@example.com", "long enough 1", " INV 1 ", " 123 ")); },
         "register", {blanks(" INV 1 "), blanks(" 123 ")}},
        {"reset",
         [&] {
           failureText([&]() -> QCoro::Task<bool> {
             co_await passport.resetPassword(" user@example.com ", "long enough 1", " 000000 ", {});
             co_return true;
           }());
         },
         pp ? "reset" : "forget", {blanks(" user@example.com ").replace("@", pp ? "@" : "%40"), blanks(" 000000 ")}},
        {"e-mail code",
         [&] {
           failureText([&]() -> QCoro::Task<bool> {
             co_await passport.sendEmailVerify(" user@example.com ", true, {});
             co_return true;
           }());
         },
         pp ? "send_code" : "sendEmailVerify", {blanks(" user@example.com ").replace("@", pp ? "@" : "%40")}},
    };
    for (const Sent& c : sent) {
      c.send();
      const QString body = rig->lastRequest(c.path)["body"].toString();
      for (const QString& part : c.parts) EXPECT_TRUE(body.contains(part)) << c.what << ": " << body.toStdString();
    }
  }

  // With a captcha switched on, the token (one the stand-in's widget issued for its site key)
  // must arrive under the name the family reads.
  rig->standin.control(R"({"captcha":"turnstile"})");
  EXPECT_NE(failureText(passport.registerAccount("new@example.com", " new pass 1 ", {})), "<no failure>");
  auto issued = [&] {
    auto r = rig->standin.request("GET", rig->standin.httpOrigin() + "/_captcha/issue?kind=turnstile&sitekey=site-key");
    return QJsonDocument::fromJson(r.body).object().value("token").toString();
  };
  const QString token = issued();
  ASSERT_FALSE(token.isEmpty());
  CaptchaAnswer answer{RegisterCaptchaProvider::turnstile, token, {}, {}};
  Json reply = wait(passport.registerAccount("new@example.com", " new pass 1 ", {}, {}, answer));
  EXPECT_TRUE(reply.is_object());
  const QString body = rig->lastRequest("register")["body"].toString();
  if (family() == "xboard") { EXPECT_TRUE(body.contains("turnstile_token=" + token)) << body.toStdString(); }
  if (family() == "ppanel") { EXPECT_TRUE(body.contains(R"("cf_token":")" + token + "\"")) << body.toStdString(); }
  EXPECT_TRUE(body.contains(family() == "ppanel" ? QStringLiteral("\" new pass 1 \"") : QStringLiteral("%20new%20pass%201%20")));
  answer.token = issued();  // each token counts once
  waitDone(passport.sendEmailVerify(kEmail, true, answer));
  if (family() == "ppanel") { EXPECT_TRUE(rig->lastRequest("send_code")["body"].toString().contains(R"("type":2)")); }

  // The change needs a session; afterwards the new password (blanks kept) signs in.
  EXPECT_EQ(failureText(passport.changePassword(kPassword, " brand new ")), l10n.notLoggedInCannotChangePassword());
  signIn();
  EXPECT_TRUE(wait(passport.changePassword(kPassword, " brand new ")));
  if (family() != "ppanel") {
    wait(rig->session->login(kEmail, " brand new "));
    EXPECT_EQ(failureText(passport.changePassword("wrong old pw", "another one")), "The old password is wrong");
  }
}

// The account, order, payment, invite, ticket, notice and knowledge calls show a V2Board-style
// refusal's "message"; a reply with only "msg" gets the operation's own text.
TEST_P(ShopFamilies, RefusalsShowTheirMessageAndNotTheirMsg) {
  if (family() == "ppanel") GTEST_SKIP() << "PPanel envelopes say it in their failure message";
  PassportClient passport(*rig->api);
  SupportClient support(*rig->api);
  const AppLocalizations& l10n = currentAppLocalizations();
  signIn();
  struct Case {
    const char* what;
    std::function<QString()> run;
    std::optional<QString> withoutMessage;  // none: the reply's own reading fails, never with "msg"
    int status = 200;
    Json extra = Json::object();  // more members of the refusal's body
    std::optional<QString> withMessage = std::nullopt;  // none: the message itself
  };
  const Case cases[] = {
      {"registration", [&] { return failureText(passport.registerAccount("new@example.com", "long enough 1", {})); },
       l10n.registerFailedRetryLater()},
      {"reset",
       [&] {
         return failureText([&]() -> QCoro::Task<bool> {
           co_await passport.resetPassword(kEmail, "long enough 1", "000000", {});
           co_return true;
         }());
       },
       l10n.resetPasswordFailedRetryLater()},
      {"e-mail code",
       [&] {
         return failureText([&]() -> QCoro::Task<bool> {
           co_await passport.sendEmailVerify(kEmail, false, {});
           co_return true;
         }());
       },
       l10n.sendEmailCodeFailed()},
      {"password change", [&] { return failureText(passport.changePassword(kPassword, "another one")); },
       l10n.changePasswordFailed()},
      {"new order", [&] { return failureText(shop->createOrder(1, "month_price")); }, l10n.createOrderFailedServerError()},
      {"orders", [&] { return failureText(shop->fetchOrders()); }, l10n.getOrderDataFailedServerError()},
      {"orders, another success status with data", [&] { return failureText(shop->fetchOrders()); },
       l10n.getOrderDataFailedServerError(), 201, {{"data", Json::array()}}, l10n.getOrderDataFailedServerError()},
      {"order detail", [&] { return failureText(shop->fetchOrderDetail("T1")); }, l10n.getOrderDetailFailedServerError()},
      {"order detail, refused status", [&] { return failureText(shop->fetchOrderDetail("T1")); },
       l10n.getOrderDetailFailedServerError(), 422, {{"data", Json::object()}}},
      {"cancel order", [&] { return failureText(shop->cancelOrder("T1")); }, l10n.cancelOrderFailed()},
      {"coupon", [&] { return failureText(shop->checkCoupon("SAVE", 1)); }, l10n.checkCouponFailedServerError()},
      // A message beside data is no refusal, whatever the status: the status only decides on data.
      {"coupon, refused status with data", [&] { return failureText(shop->checkCoupon("SAVE", 1)); },
       l10n.checkCouponFailedServerError(), 422, {{"data", Json::object()}}, l10n.checkCouponFailedServerError()},
      {"next period", [&] { return voidFailureText(shop->startNextSubscriptionPeriod()); }, l10n.advanceNextPeriodFailed()},
      {"next period, refused status", [&] { return voidFailureText(shop->startNextSubscriptionPeriod()); },
       l10n.advanceNextPeriodFailed(), 422, {{"data", true}}},
      {"payment methods", [&] { return failureText(shop->fetchPaymentMethods()); }, l10n.getPaymentMethodFailedServerError()},
      {"checkout", [&] { return failureText(shop->submitPayment("T1", 1)); }, l10n.submitPaymentFailedServerError()},
      {"balance top-up", [&] { return failureText(shop->createBalanceRechargeOrder(100, 1)); },
       l10n.createOrderFailedServerError()},
      {"order status", [&] { return failureText(shop->checkOrderStatus("T1")); }, l10n.checkOrderStatusFailedServerError()},
      {"invite codes", [&] { return failureText(shop->fetchInviteCodes()); }, l10n.getInviteCodeFailedEmptyData()},
      {"create code", [&] { return voidFailureText(shop->createInviteCode()); }, l10n.createInviteCodeFailedInvalidResponse()},
      {"create code, refused status", [&] { return voidFailureText(shop->createInviteCode()); },
       l10n.serverErrorWithStatus(422), 422},
      {"create code, refused", [&] { return voidFailureText(shop->createInviteCode()); }, l10n.createInviteCodeFailed(), 200,
       {{"data", false}}},
      {"commission", [&] { return failureText(shop->fetchCommissionDetails()); }, std::nullopt},
      {"withdraw", [&] { return failureText(shop->submitWithdraw("acct", "alipay")); }, l10n.submitWithdrawFailedServerError()},
      {"transfer", [&] { return failureText(shop->transferCommission(100)); }, l10n.transferCommissionFailedServerError()},
      {"withdrawal settings", [&] { return failureText(shop->fetchWithdrawConfig()); }, l10n.getWithdrawConfigFailedServerError()},
      {"new ticket", [&] { return failureText(support.createTicket("s", 0, "m")); }, l10n.createTicketFailedServerError()},
      {"new ticket, refused status", [&] { return failureText(support.createTicket("s", 0, "m")); },
       l10n.createTicketFailedServerError(), 422, {{"data", true}}},
      {"ticket reply", [&] { return failureText(support.replyTicket(1, "m")); }, l10n.replyTicketFailedServerError()},
      {"ticket close", [&] { return failureText(support.closeTicket(1)); }, l10n.closeTicketFailedServerError()},
      {"notices", [&] { return failureText(support.fetchNotices(true)); }, l10n.getNoticeFailedServerError()},
      {"knowledge list", [&] { return failureText(support.fetchKnowledgeList("en")); }, l10n.getKnowledgeListFailedEmptyData()},
      {"knowledge detail", [&] { return failureText(support.fetchKnowledgeDetail(1, "en")); },
       l10n.getKnowledgeDetailFailedEmptyData()},
  };
  for (const Case& c : cases) {
    Json msgOnly{{"msg", "panel msg"}};
    msgOnly.update(c.extra);
    Json withMessage = msgOnly;
    withMessage["message"] = "panel words";
    for (const auto& [body, shown] :
         {std::pair{msgOnly, c.withoutMessage}, std::pair{withMessage, std::optional<QString>(c.withMessage.value_or(QStringLiteral("panel words")))}}) {
      rig->standin.control(QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", c.status}, {"failBody", body.dump()}}.dump()));
      const QString got = c.run();
      if (shown) EXPECT_EQ(got, *shown) << c.what << " " << body.dump();
      else EXPECT_TRUE(got != "panel msg" && got != "<no failure>") << c.what << " " << body.dump() << ": " << got.toStdString();
    }
  }
}

TEST_P(ShopFamilies, PlansInCentsAndHiddenPlansLeftOut) {
  const AppLocalizations& l10n = currentAppLocalizations();
  EXPECT_EQ(failureText(shop->fetchPlans()), l10n.notLoggedInCannotGetData());
  EXPECT_EQ(requestCount(*rig, "plan"), 0);
  signIn();
  PlanResponse plans = wait(shop->fetchPlans());
  ASSERT_FALSE(plans.data.isEmpty());
  const Plan& pro = *plans.data.first();
  EXPECT_EQ(pro.name, "Pro");
  if (family() == "ppanel") {
    ASSERT_EQ(plans.data.size(), 1);  // "Staff" is hidden
    EXPECT_EQ(pro.monthPrice, 1000);
    EXPECT_EQ(pro.quarterPrice, 2700);
    EXPECT_EQ(pro.yearPrice, 9600);
    EXPECT_EQ(pro.resetPrice, 500);
    PlanDetail detail = wait(shop->fetchPlanDetail(2));  // hidden plans open by id
    EXPECT_EQ(detail.name, "Staff");
    ASSERT_TRUE(detail.billingOptions);
    EXPECT_EQ(detail.billingOptions->size(), 3);
  } else {
    // Xboard sends 1998.9999999999998: the nearest cent, not a truncation.
    EXPECT_EQ(pro.monthPrice, family() == "xboard" ? 1999 : 1000);
    EXPECT_EQ(plans.data[1]->capacityLimit, family() == "xboard" ? std::optional<int64_t>(0) : std::optional<int64_t>(0));
    EXPECT_EQ(wait(shop->fetchPlanDetail(1)).monthPrice, family() == "xboard" ? 1999 : 1000);
    // The panel says a plan is missing with status 500, which is a server failure of the request
    // that still carries the panel's words.
    std::exception_ptr missing;
    EXPECT_EQ(failureText(shop->fetchPlanDetail(99), &missing), QString::fromUtf8("订阅计划不存在"));
    ASSERT_TRUE(missing);
    try {
      std::rethrow_exception(missing);
    } catch (const panel::ApiError& e) {
      EXPECT_EQ(e.status(), 500);
    } catch (...) {
      ADD_FAILURE() << "not the request's own error";
    }
  }
}

// Plan failures keep the texts of their own: the panel's message never stands in for them, a
// missing plan is told by the panel's exact words after the status, and a transport failure
// reaches the caller as the request's own error.
TEST_P(ShopFamilies, PlanFailuresKeepTheirOwnTexts) {
  const AppLocalizations& l10n = currentAppLocalizations();
  signIn();
  rig->api->clearPpanelCaches();
  auto failNext = [&](int status, const std::string& body, int count = 1) {
    rig->standin.control(QByteArray::fromStdString(Json{{"failNext", count}, {"failStatus", status}, {"failBody", body}}.dump()));
  };
  const std::string panelWords = R"({"message":"panel words","msg":"panel words"})";
  const std::string notExist = R"({"message":"订阅计划不存在"})";
  if (family() == "ppanel") {
    failNext(400, panelWords);
    EXPECT_EQ(failureText(shop->fetchPlans()), l10n.gettingPlanInfoFailed());
    failNext(200, panelWords);
    EXPECT_EQ(failureText(shop->fetchPlanDetail(1)), l10n.getPlanDetailFailedFormatError());
    failNext(404, panelWords);
    EXPECT_EQ(failureText(shop->fetchPlanDetail(1)), l10n.getPlanDetailFailed() + ": 404");
    return;
  }
  struct Case {
    int status;
    std::string body;
    QString expected;
  } cases[] = {
      {404, notExist, l10n.subscriptionPlanNotExist()},
      {404, R"({"message":" 订阅计划不存在 "})", l10n.getPlanDetailFailed() + ": 404"},
      {410, panelWords, l10n.getPlanDetailFailed() + ": 410"},
      {200, R"({"message":"订阅计划不存在 "})", l10n.getPlanDetailFailedFormatError()},
      {200, notExist, l10n.subscriptionPlanNotExist()},
      {200, "[1]", l10n.getPlanDetailFailedFormatError()},
  };
  for (const Case& c : cases) {
    failNext(c.status, c.body);
    EXPECT_EQ(failureText(shop->fetchPlanDetail(1)), c.expected) << c.status << " " << c.body;
  }
  // A "data" that is no plan reads as the empty detail, without prices.
  for (const char* body : {R"({"data":5})", R"({"data":{"name":"no id"}})"}) {
    failNext(200, body);
    const PlanDetail empty = wait(shop->fetchPlanDetail(1));
    EXPECT_EQ(empty.id, 0) << body;
    EXPECT_FALSE(empty.monthPrice.has_value()) << body;
  }
  failNext(200, "[1]");
  EXPECT_EQ(failureText(shop->fetchPlans()), l10n.gettingPlanInfoFailed());
  failNext(400, panelWords);
  EXPECT_NE(failureText(shop->fetchPlans()), "panel words");
  // A server failure, even one with the missing-plan words, is the request's error.
  auto transport = [&](auto task) {
    std::exception_ptr error;
    failureText(std::move(task), &error);
    try {
      if (error) std::rethrow_exception(error);
    } catch (const panel::ApiError& e) {
      return e.status();
    } catch (...) {
    }
    return 0;
  };
  failNext(503, notExist, 10);
  EXPECT_EQ(transport(shop->fetchPlanDetail(1)), 503);
  EXPECT_EQ(transport(shop->fetchPlans()), 503);
  EXPECT_EQ(failureText(shop->fetchPlanDetail(1)), QString::fromUtf8("订阅计划不存在"));
  failNext(502, "{}", 10);
  EXPECT_EQ(failureText(shop->fetchPlanDetail(1)), "HTTP status 502");
  rig->standin.control(R"({"failNext":0})");
  EXPECT_EQ(wait(shop->fetchPlanDetail(1)).id, 1);
}

// The price preview is PPanel's alone: elsewhere it is refused as a misuse, before any request.
TEST_P(ShopFamilies, ThePricePreviewIsRefusedOffPpanel) {
  if (family() == "ppanel") GTEST_SKIP() << "PPanel answers previews";
  rig->standin.control(R"({"clearLog":true})");
  std::exception_ptr error;
  EXPECT_EQ(failureText(shop->previewPpanelOrder("", 1, 1), &error), "previewPpanelOrder is only for PPanel");
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), StateError);
  EXPECT_EQ(rig->standin.log().size(), 0);
}

// The plan list and detail wait in the request gate: with its ten slots taken nothing reaches the
// panel, and a freed slot lets them through.
TEST_P(ShopFamilies, PlansWaitInTheRequestGate) {
  signIn();
  rig->api->clearPpanelCaches();
  std::vector<rt::Completer<int>> held(10);
  std::vector<rt::Future<int>> holders;
  for (auto& c : held)
    holders.push_back(rt::toFuture(rig->api->executeRequest<int>([&c](files::CancelToken) -> QCoro::Task<int> { co_return co_await c.future(); })));
  ASSERT_EQ(rig->api->activeRequests(), 10);
  rig->standin.control(R"({"clearLog":true})");
  rt::Future<PlanResponse> plans = rt::toFuture(shop->fetchPlans());
  rt::Future<PlanDetail> detail = rt::toFuture(shop->fetchPlanDetail(1));
  kstest::pump(300);
  EXPECT_EQ(requestCount(*rig, "plan") + requestCount(*rig, "subscribe/list"), 0);
  EXPECT_EQ(rig->api->waitingRequests(), 2);
  held[0].complete(0);
  held[1].complete(1);
  EXPECT_TRUE(kstest::pumpUntil([&] { return plans.isDone() && detail.isDone(); }, kstest::kGuardMs));
  EXPECT_FALSE(plans.hasError());
  EXPECT_FALSE(detail.hasError());
  for (size_t i = 2; i < held.size(); ++i) held[i].complete(int(i));
  EXPECT_TRUE(kstest::pumpUntil([&] { return rig->api->activeRequests() == 0; }, kstest::kGuardMs));
}

TEST_P(ShopFamilies, OrderCheckoutCancelAndStatus) {
  signIn();
  const bool pp = family() == "ppanel";
  const QString period = pp ? QStringLiteral("ppanel_q_3") : QStringLiteral("quarter_price");
  const QString tradeNo = wait(shop->createOrder(1, period));
  ASSERT_FALSE(tradeNo.isEmpty());
  OrderResponse orders = wait(shop->fetchOrders());
  ASSERT_EQ(orders.data.size(), 1);
  EXPECT_EQ(orders.data.first().tradeNo, tradeNo);
  EXPECT_EQ(orders.data.first().status, 0);
  EXPECT_EQ(wait(shop->fetchOrderDetail(tradeNo)).totalAmount, pp ? 2700 : family() == "xboard" ? 5397 : 2700);

  // More than the balance: a payment page, and only an http(s) one.
  CheckoutResult checkout = wait(shop->submitPayment(tradeNo, 2));
  EXPECT_EQ(checkout.kind, CheckoutResult::Kind::url);
  EXPECT_TRUE(isOpenableLink(checkout.data)) << checkout.data.toStdString();
  EXPECT_TRUE(wait(shop->cancelOrder(tradeNo)));
  EXPECT_EQ(wait(shop->checkOrderStatus(tradeNo)), 2);

  if (pp) {
    // Paid from the balance: no URL, and a success.
    OrderWithCheckout cheap = wait(shop->purchasePlanWithPayment({}, 1, QStringLiteral("month_price"), 1, std::nullopt));
    EXPECT_EQ(wait(shop->submitPayment(cheap.orderNo, 1)).kind, CheckoutResult::Kind::paid);
    // Ids and amounts travel as integers (the stand-in refuses texts).
    EXPECT_TRUE(rig->lastRequest("order/purchase")["body"].toString().contains(R"("subscribe_id":1,"quantity":1,"payment":1)"));
    // A traffic reset needs the subscription read first.
    EXPECT_EQ(failureText(shop->purchasePlanWithPayment({}, 2, "reset_price", 1, std::nullopt)),
              currentAppLocalizations().createOrderFailed());
    wait(rig->subscribe->fetchSubscribeInfo());
    // The panel refuses a reset order without its payment method: an order without one is
    // refused here, before it is sent; the one the payment page places carries the method
    // chosen there.
    EXPECT_TRUE(shop->ordersWithPayment());
    const int resets = requestCount(*rig, "order/reset");
    EXPECT_EQ(failureText(shop->createOrder(1, "reset_price")), ShopClient::kResetNeedsPayment);
    EXPECT_EQ(requestCount(*rig, "order/reset"), resets);
    const OrderWithCheckout reset = wait(shop->purchasePlanWithPayment({}, 2, "reset_price", 1, std::nullopt));
    EXPECT_FALSE(reset.orderNo.isEmpty());
    EXPECT_TRUE(rig->lastRequest("order/reset")["body"].toString().contains(R"("user_subscribe_id":11,"payment":2)"));
    EXPECT_EQ(wait(shop->fetchOrderDetail(reset.orderNo)).totalAmount, 500);
  } else {
    EXPECT_FALSE(shop->ordersWithPayment());
  }
  OrderWithCheckout topUp = wait(shop->createBalanceRechargeOrder(800, 1));
  EXPECT_FALSE(topUp.orderNo.isEmpty());
  // An amount the panel refuses is the panel's to refuse: the request goes out and its words come back.
  const QString path = pp ? "order/recharge" : "order/save";
  const int sent = requestCount(*rig, path);
  EXPECT_EQ(failureText(shop->createBalanceRechargeOrder(0, 1)),
            pp ? "Param Error: amount must be positive" : "The deposit amount must be greater than 0");
  EXPECT_EQ(requestCount(*rig, path), sent + 1);
}

// The runner hands every absolute payment link to the screen as the panel sent it (the screen asks
// before another scheme than http or https leaves the app); a text that is no link is named in its
// banner.
TEST_P(ShopFamilies, CheckoutRunnerOpensWebPaymentLinksAndNamesOthers) {
  signIn();
  struct Case {
    const char* url;
    bool opened;
  };
  for (const Case& c : {Case{"https://pay.example/o/1?token=abc", true}, Case{"http://pay.example/o/1?token=abc", true},
                        Case{"https://user:pw@pay.example/o/1", true}, Case{"alipays://platformapi/startapp?x=1", true},
                        Case{"/relative/pay", false}, Case{"pay at the desk", false}}) {
    QStringList opened, banners;
    bool dialogShown = false;
    CheckoutScreen screen;
    screen.mounted = [] { return true; };
    screen.banner = [&](const QString& text, BannerTone) { banners << text; };
    screen.openExternal = [&](QString url) -> QCoro::Task<bool> {
      opened << url;
      co_return true;
    };
    screen.showCheckoutDialog = [&](CheckoutScreen::Dialog) -> QCoro::Task<bool> {
      dialogShown = true;
      co_return false;
    };
    PaymentCheckoutRunner runner(*shop);
    const bool paid = wait(runner.run(screen, CheckoutResult{CheckoutResult::Kind::url, c.url}, 1, "T1"));
    EXPECT_FALSE(paid) << c.url;
    ASSERT_EQ(opened.size(), c.opened ? 1 : 0) << c.url;
    if (c.opened) {
      EXPECT_EQ(opened[0], QString::fromUtf8(c.url));
    }
    // An opened page leaves the confirm-or-cancel dialog; an unused text ends with its banner,
    // which names it as the panel sent it.
    EXPECT_EQ(dialogShown, c.opened) << c.url;
    const QString refused = currentAppLocalizations().openPaymentPageFailed() + QLatin1Char(' ') + QString::fromUtf8(c.url);
    EXPECT_EQ(banners.contains(refused), !c.opened) << c.url;
  }
}

// A cancellation from the checkout dialog says how it went: a cancelled order on a success banner,
// a refusal or a failure on an error banner.
TEST_P(ShopFamilies, CheckoutDialogCancellationBannersTellSuccessFromFailure) {
  signIn();
  const bool pp = family() == "ppanel";
  const AppLocalizations& l10n = currentAppLocalizations();
  struct Case {
    const char* name;
    const char* failure;  // the stand-in's answer to the cancellation, none: the panel's own
    bool cancelled;
    BannerTone tone;
    bool v2boardOnly;
  } cases[] = {
      {"cancelled", nullptr, true, BannerTone::success, false},
      {"refused", R"({"failNext":1,"failStatus":200,"failBody":"{\"data\":false}"})", false, BannerTone::error, true},
      {"failed", R"({"failNext":1,"failStatus":422,"failBody":"{\"message\":\"later\"}"})", false, BannerTone::error, false},
  };
  for (const Case& c : cases) {
    if (c.v2boardOnly && pp) continue;
    const QString tradeNo = wait(shop->createOrder(1, pp ? QStringLiteral("ppanel_q_3") : QStringLiteral("quarter_price")));
    ASSERT_FALSE(tradeNo.isEmpty()) << c.name;
    QList<std::pair<QString, BannerTone>> banners;
    std::optional<bool> cancelled;
    CheckoutScreen screen;
    screen.mounted = [] { return true; };
    screen.banner = [&](const QString& text, BannerTone tone) { banners.append({text, tone}); };
    screen.openExternal = [](QString) -> QCoro::Task<bool> { co_return false; };
    screen.showCheckoutDialog = [&](CheckoutScreen::Dialog d) -> QCoro::Task<bool> {
      if (c.failure) rig->standin.control(QByteArray(c.failure));
      auto cancel = d.cancelOrder();
      cancelled = co_await std::move(cancel);
      co_return false;
    };
    PaymentCheckoutRunner runner(*shop);
    EXPECT_FALSE(wait(runner.run(screen, CheckoutResult{CheckoutResult::Kind::qrCode, "qr-content"}, 1, tradeNo))) << c.name;
    EXPECT_EQ(cancelled, c.cancelled) << c.name;
    ASSERT_EQ(banners.size(), 1) << c.name;
    EXPECT_EQ(banners[0].second, c.tone) << c.name << ": " << banners[0].first.toStdString();
    if (c.cancelled) EXPECT_EQ(banners[0].first, l10n.orderCanceled());
    else EXPECT_NE(banners[0].first, l10n.orderCanceled()) << c.name;
  }
}

TEST_P(ShopFamilies, CouponsMethodsInvitesAndCommission) {
  signIn();
  const bool pp = family() == "ppanel";
  EXPECT_EQ(wait(shop->checkCoupon("TENOFF", 1))["code"].get<std::string>(), "TENOFF");
  EXPECT_NE(failureText(shop->checkCoupon("NOPE", 1)), "<no failure>");
  if (pp) {
    // An accepted envelope says "success" in its "msg": without data that is the server's error,
    // a "message" is the panel's refusal, and another status with data is no coupon either.
    const AppLocalizations& l10n = currentAppLocalizations();
    const struct {
      int status;
      Json body;
      QString shown;
    } replies[] = {{200, {{"code", 200}, {"msg", "success"}, {"data", nullptr}}, l10n.checkCouponFailedServerError()},
                   {200, {{"code", 200}, {"msg", "success"}, {"message", "coupon used up"}}, QStringLiteral("coupon used up")},
                   {400, {{"code", 200}, {"msg", "success"}, {"data", Json::object()}}, l10n.checkCouponFailedServerError()}};
    for (const auto& r : replies) {
      rig->standin.control(
          QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", r.status}, {"failBody", r.body.dump()}}.dump()));
      EXPECT_EQ(failureText(shop->checkCoupon("SAVE", 1)), r.shown) << r.body.dump();
    }
  }

  QList<PaymentMethod> methods = wait(shop->fetchPaymentMethods());
  ASSERT_EQ(methods.size(), 2);
  if (pp) {
    // The portal's list refused: the user's own list answers.
    EXPECT_EQ(requestCount(*rig, "public/user/order/getPaymentMethod"), 0);
    rig->standin.control(R"({"failNext":1,"failStatus":400})");
    EXPECT_EQ(wait(shop->fetchPaymentMethods()).size(), 2);
    EXPECT_EQ(requestCount(*rig, "public/user/order/getPaymentMethod"), 1);
    // Both lists accepted without data: the envelope's "success" is no failure text.
    rig->standin.control(R"({"failNext":2,"failStatus":200,"failBody":"{\"code\":200,\"msg\":\"success\",\"data\":null}"})");
    EXPECT_EQ(failureText(shop->fetchPaymentMethods()), currentAppLocalizations().getPaymentMethodFailedServerError());
  }
  const PaymentMethod& feeMethod = pp ? methods[1] : methods[0];
  EXPECT_EQ(calculateHandlingFeeCents(1000, feeMethod.handlingFeePercent, feeMethod.handlingFeeFixed), pp ? 120 : 125);
  EXPECT_FALSE(paymentMethodHasHandlingFee(methods[pp ? 0 : 1].handlingFeePercent, methods[pp ? 0 : 1].handlingFeeFixed));

  InviteCodeResponse invites = wait(shop->fetchInviteCodes());
  ASSERT_FALSE(invites.codes.isEmpty());
  EXPECT_EQ(invites.codes.first().code, "ABCD1234");
  waitDone(shop->createInviteCode());
  EXPECT_EQ(wait(shop->fetchCommissionDetails()).data.size(), 1);
  Json config = wait(shop->fetchWithdrawConfig());
  EXPECT_EQ(config["currency_symbol"].get<std::string>(), "$");
  EXPECT_TRUE(wait(shop->transferCommission(100)));
  // Nothing to move: PPanel is not asked; a V2Board-style panel answers for itself.
  const int transfers = requestCount(*rig, pp ? "commission_withdraw" : "user/transfer");
  if (pp) {
    EXPECT_FALSE(wait(shop->transferCommission(0)));
    EXPECT_EQ(requestCount(*rig, "commission_withdraw"), transfers);
  } else {
    EXPECT_EQ(failureText(shop->transferCommission(0)), "The transfer amount field is required.");
    EXPECT_EQ(requestCount(*rig, "user/transfer"), transfers + 1);
  }
  if (!pp) { EXPECT_TRUE(wait(shop->submitWithdraw("acct", "alipay"))); }

  const AppLocalizations& l10n = currentAppLocalizations();
  if (pp) {
    // The user's data unreadable: the user-info failure, whatever the panel says beside it.
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"code\":500,\"msg\":\"nope\"}"})");
    EXPECT_EQ(failureText(shop->fetchInviteCodes()), l10n.getUserInfoFailedServerError());
    // A refused next period tells the envelope's words, not the generic text.
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"code\":500,\"msg\":\"nope\"}"})");
    EXPECT_EQ(voidFailureText(shop->startNextSubscriptionPeriod()), "nope");
  } else {
    // Every status is the payment methods' reply: without a message, the server-error text; one
    // entry that is no object spoils the list.
    rig->standin.control(R"({"failNext":1,"failStatus":500,"failBody":"{}"})");
    EXPECT_EQ(failureText(shop->fetchPaymentMethods()), l10n.getPaymentMethodFailedServerError());
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"data\":[{\"id\":1,\"name\":\"A\"},5]}"})");
    EXPECT_EQ(failureText(shop->fetchPaymentMethods()),
              l10n.getPaymentMethodFailed() + ": a payment method entry is not an object");
    // A validation refusal (422) shows the panel's "message", not its field texts.
    const char* refused = R"({"failNext":1,"failStatus":422,"failBody":"{\"message\":\"Exception: 订阅计划不存在\",\"errors\":{\"plan_id\":[\"bad plan\"]}}"})";
    rig->standin.control(refused);
    EXPECT_EQ(failureText(shop->createOrder(1, "month_price")), l10n.subscriptionPlanNotExist());
    rig->standin.control(refused);
    EXPECT_EQ(failureText(shop->transferCommission(100)), "Exception: 订阅计划不存在");
    // The order status keeps the client's own status test.
    rig->standin.control(R"({"failNext":1,"failStatus":404,"failBody":"{}"})");
    EXPECT_EQ(failureText(shop->checkOrderStatus("T1")), l10n.checkOrderStatusFailed() + ": HTTP status 404");
    // The order list takes only a 2xx status as its reply: a 404 is the request's failure.
    rig->standin.control(R"({"failNext":1,"failStatus":404,"failBody":"{}"})");
    EXPECT_EQ(failureText(shop->fetchOrders()), l10n.getOrderDataFailed() + ": HTTP status 404");
    // Data that is no list fails in the orders reader: the operation's text, then the reader's.
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"data\":\"none\"}"})");
    const QString unread = failureText(shop->fetchOrders());
    EXPECT_TRUE(unread.startsWith(l10n.getOrderDataFailed() + ": ")) << unread.toStdString();
    EXPECT_TRUE(unread.contains(QStringLiteral("expected a list"))) << unread.toStdString();
    // The order detail takes every status as its reply: a 500 says what the panel said, else the
    // server-error text.
    rig->standin.control(R"({"failNext":1,"failStatus":500,"failBody":"{}"})");
    EXPECT_EQ(failureText(shop->fetchOrderDetail("T1")), l10n.getOrderDetailFailedServerError());
    rig->standin.control(R"({"failNext":1,"failStatus":500,"failBody":"{\"message\":\"busy\"}"})");
    EXPECT_EQ(failureText(shop->fetchOrderDetail("T1")), "busy");
  }
  // A withdrawal whose request got no answer: the balance is worth a look.
  const std::optional<QString> base = rig->api->baseUrl();
  rig->api->restoreBaseUrl(QStringLiteral("https://127.0.0.1:1/") + (pp ? "v1/" : "api/v1"));
  rig->api->applyBaseUrl();
  EXPECT_EQ(failureText(shop->submitWithdraw("acct", "alipay")), l10n.getApiRequestFailed());
  // So is an order whose request got no answer: the network is worth a look.
  EXPECT_EQ(failureText(shop->createOrder(1, "month_price")), l10n.createOrderFailedNetwork());
  rig->api->restoreBaseUrl(base);
  rig->api->applyBaseUrl();

  // An ended session reads as such, not as the operation's failure.
  rig->standin.control(R"({"expired":true})");
  std::exception_ptr error;
  failureText(shop->fetchOrders(), &error);
  EXPECT_TRUE(isSessionInvalidApiError(error));
}

TEST_P(ShopFamilies, TheShopLinkOpensThePanelsWebShopSignedIn) {
  if (family() == "ppanel") GTEST_SKIP() << "an SSPanel (V2Board-style) request";
  EXPECT_EQ(failureText(shop->fetchSspanelShopLink()), currentAppLocalizations().notLoggedInCannotGetAuth());
  EXPECT_EQ(requestCount(*rig, "tovrel_fork_session"), 0);
  signIn();
  const QDateTime before = QDateTime::currentDateTime();
  const ShopLink link = wait(shop->fetchSspanelShopLink());
  const QDateTime after = QDateTime::currentDateTime();
  // The panel's path lands on the panel's own host, not under the API root.
  const QUrl url(link.url);
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "127.0.0.1");
  EXPECT_EQ(url.path(), "/user/shop") << link.url.toStdString();
  EXPECT_TRUE(url.query().startsWith("session=")) << link.url.toStdString();
  EXPECT_GE(link.expiresAt, before.addSecs(300));
  EXPECT_LE(link.expiresAt, after.addSecs(300));
  // A refusal that is not about the login is the shop's refusal, whatever the panel's words.
  rig->standin.control(R"({"failNext":1,"failStatus":403})");
  EXPECT_EQ(failureText(shop->fetchSspanelShopLink()), "Shop session request was rejected");
  rig->standin.control(R"({"failNext":1,"failStatus":403,"failBody":"{}"})");
  EXPECT_EQ(failureText(shop->fetchSspanelShopLink()), "Shop session request was rejected");
  // An ended session reads as such, and nothing is replayed.
  rig->standin.control(R"({"expired":true})");
  EXPECT_EQ(failureText(shop->fetchSspanelShopLink()), currentAppLocalizations().loginStatusExpired());
  EXPECT_EQ(requestCount(*rig, "tovrel_fork_session"), 4);
}

TEST_P(ShopFamilies, TicketsNoticesAndKnowledge) {
  SupportClient support(*rig->api);
  EXPECT_EQ(failureText(support.fetchTickets()), currentAppLocalizations().notLoggedInCannotGetTicketList());
  signIn();
  QList<Ticket> tickets = wait(support.fetchTickets());
  ASSERT_FALSE(tickets.isEmpty());
  // Ticket 1: staff answered last, so it waits for the user, however the family writes
  // "reply_status" (upstream V2Board 0 for a staff answer, its fork and Xboard 1).
  auto state = [](const Ticket& t) { return v2boardTicketState(t.status, t.replyStatus); };
  EXPECT_EQ(tickets.first().status, 0);
  EXPECT_EQ(state(tickets.first()), TicketState::waitingForUser);
  Ticket detail = wait(support.fetchTicketDetail(1));
  ASSERT_TRUE(detail.messages);
  EXPECT_FALSE(detail.messages->isEmpty());
  EXPECT_FALSE(detail.messages->last().isMe);
  EXPECT_EQ(state(detail), TicketState::waitingForUser);
  if (family() == "ppanel") { EXPECT_EQ(tickets[1].status, 1); }  // PPanel 4: closed
  EXPECT_TRUE(wait(support.createTicket("Slow", 1, "Evenings are slow")));
  EXPECT_TRUE(wait(support.replyTicket(1, "Still slow")));
  if (family() != "ppanel") {
    // The user wrote last on both: they wait for staff.
    tickets = wait(support.fetchTickets());
    ASSERT_EQ(tickets.size(), 2);
    EXPECT_EQ(state(tickets[0]), TicketState::pending);
    EXPECT_EQ(state(tickets[1]), TicketState::pending);
    EXPECT_EQ(state(wait(support.fetchTicketDetail(1))), TicketState::pending);
    // Nothing is kept between list reads: every read asks for each open ticket's detail again;
    // one whose detail fails stays in the list with its reply unknown, and the next read that
    // succeeds tells it again.
    const int details = requestCount(*rig, "ticket/fetch?id=");
    ASSERT_EQ(wait(support.fetchTickets()).size(), 2);
    EXPECT_EQ(requestCount(*rig, "ticket/fetch?id="), details + 2);
    rig->standin.control(R"({"failTicketDetail":2})");
    tickets = wait(support.fetchTickets());
    ASSERT_EQ(tickets.size(), 2);
    EXPECT_EQ(state(tickets[0]), TicketState::pending);
    EXPECT_EQ(tickets[1].replyStatus, SupportClient::kReplyStatusUnknown);
    EXPECT_EQ(requestCount(*rig, "ticket/fetch?id="), details + 4);
    rig->standin.control(R"({"failTicketDetail":0})");
    tickets = wait(support.fetchTickets());
    ASSERT_EQ(tickets.size(), 2);
    EXPECT_EQ(state(tickets[1]), TicketState::pending);
  }
  EXPECT_TRUE(wait(support.closeTicket(1)));
  if (family() == "ppanel") {
    // A failed read tells the envelope's text only while it carries no data.
    const AppLocalizations& l10n = currentAppLocalizations();
    rig->standin.control(R"({"failNext":1,"failStatus":500,"failBody":"{\"code\":500,\"msg\":\"busy\",\"data\":{}}"})");
    EXPECT_EQ(failureText(support.fetchTickets()), l10n.getTicketListFailedServerError());
    rig->standin.control(R"({"failNext":1,"failStatus":500,"failBody":"{\"code\":500,\"msg\":\"busy\"}"})");
    EXPECT_EQ(failureText(support.fetchTicketDetail(1)), "busy");
  }
  if (family() != "ppanel") {
    const AppLocalizations& l10n = currentAppLocalizations();
    // A refusal with data: the panel's message for a new ticket, the server's error for a close.
    rig->standin.control(R"({"failNext":1,"failStatus":422,"failBody":"{\"message\":\"too many\",\"data\":true}"})");
    EXPECT_EQ(failureText(support.createTicket("Slow", 1, "Again")), "too many");
    rig->standin.control(R"({"failNext":1,"failStatus":422,"failBody":"{\"message\":\"too many\",\"data\":true}"})");
    EXPECT_EQ(failureText(support.closeTicket(1)), l10n.closeTicketFailedServerError());
    // The reads keep the client's own status test.
    rig->standin.control(R"({"failNext":1,"failStatus":404,"failBody":"{}"})");
    EXPECT_EQ(failureText(support.fetchTickets()), l10n.getTicketListFailed() + ": HTTP status 404");
    // One article that is no object spoils the list.
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"data\":{\"A\":[{\"id\":1,\"title\":\"t\"},5]}}"})");
    EXPECT_EQ(failureText(support.fetchKnowledgeList("en")), l10n.getKnowledgeListFailed() + ": a knowledge article is not an object");
    // A list in "data", empty or not, is an empty knowledge base.
    for (const char* body : {R"({"data":[]})", R"({"data":[{"id":1}]})"}) {
      rig->standin.control(QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", 200}, {"failBody", body}}.dump()));
      EXPECT_TRUE(wait(support.fetchKnowledgeList("en")).data.isEmpty()) << body;
    }
  }

  // Every page is read (V2Board and Xboard send five a page), so this client's newest notice
  // arrives even when the panel puts it on a later page.
  rig->standin.control(R"({"clientNotices":true})");
  const int perFetch = family() == "ppanel" ? 1 : 2;
  Json notices = wait(support.fetchNotices());
  const Json mine = filterNoticesForCurrentClient(notices);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine[0]["title"], "Welcome");
  // Cached for a minute, and whole at every read (a page opened again reads it again).
  for (int read = 0; read < 2; ++read) EXPECT_EQ(wait(support.fetchNotices()), notices) << "cached read " << read;
  EXPECT_EQ(requestCount(*rig, "notice") + requestCount(*rig, "announcement"), perFetch);
  if (family() == "ppanel") {
    // The site settings the commission pages read are kept the same way.
    const Json site = wait(rig->api->ppanel().loadSiteConfigForWithdraw());
    EXPECT_TRUE(site.is_object());
    for (int read = 0; read < 2; ++read) EXPECT_EQ(wait(rig->api->ppanel().loadSiteConfigForWithdraw()), site) << "cached read " << read;
  }
  wait(support.fetchNotices(true));
  EXPECT_EQ(requestCount(*rig, "notice") + requestCount(*rig, "announcement"), 2 * perFetch);
  {
    // What a notice reply that is not a plain list of notices gives.
    const AppLocalizations& l10n = currentAppLocalizations();
    const QString serverError = l10n.getNoticeFailedServerError();
    struct Case {
      const char* family;  // "" for the V2Board-style ones
      int status;
      const char* body;
      QString expected;  // "" for an empty list
    } cases[] = {
        {"ppanel", 200, R"({"code":500,"msg":"no"})", ""},
        // A 404 is an empty list before any message or status test.
        {"", 404, R"({"message":"gone"})", ""},
        {"", 404, "[]", ""},
        {"", 422, R"({"message":"later","data":[]})", serverError},
        {"", 422, R"({"message":"later"})", "later"},
        {"", 200, R"({"data":[5]})", l10n.getNoticeFailed() + ": a notice is not an object"},
    };
    for (const Case& c : cases) {
      if ((family() == "ppanel") != (QByteArray(c.family) == "ppanel")) continue;
      rig->standin.control(QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", c.status}, {"failBody", c.body}}.dump()));
      if (c.expected.isEmpty()) EXPECT_TRUE(wait(support.fetchNotices(true)).empty()) << c.body;
      else EXPECT_EQ(failureText(support.fetchNotices(true)), c.expected) << c.body;
    }
    rig->standin.control(R"({"failNext":0})");
  }

  // PPanel's list rows all say "show": false (its detail says true): they are listed.
  KnowledgeListResponse list = wait(support.fetchKnowledgeList("en"));
  ASSERT_EQ(list.data.size(), 1) << "V2Board answers an empty list to a bare language";
  EXPECT_EQ(list.data.entries().front().second.size(), 1);
  if (family() != "ppanel") {
    EXPECT_TRUE(rig->lastRequest("knowledge")["path"].toString().contains("language=en-US"));
  }
  EXPECT_EQ(wait(support.fetchKnowledgeDetail(1, "en")).data.title, "Getting started");
  if (family() == "ppanel") {
    // A document without an id reads as id 0, not as the one asked for.
    rig->standin.control(R"({"failNext":1,"failStatus":200,"failBody":"{\"code\":200,\"data\":{\"title\":\"T\",\"content\":\"C\"}}"})");
    const KnowledgeDetailResponse bare = wait(support.fetchKnowledgeDetail(5, "en"));
    EXPECT_EQ(bare.data.id, 0);
    EXPECT_EQ(bare.data.title, "T");
    // "show" goes on as a boolean (absent: false), which the article's integer reading leaves absent.
    for (const char* row : {R"({"id":3,"show":true})", R"({"id":3,"show":1})", R"({"id":3})"}) {
      const Json reply{{"code", 200}, {"data", Json::parse(row)}};
      rig->standin.control(QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", 200}, {"failBody", reply.dump()}}.dump()));
      const KnowledgeDetailResponse shown = wait(support.fetchKnowledgeDetail(3, "en"));
      EXPECT_EQ(shown.data.id, 3) << row;
      EXPECT_FALSE(shown.data.show.has_value()) << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, ShopFamilies, ::testing::Values("v2board", "xboard", "ppanel"));

TEST(ShopRules, PpanelRowToPlanAndBillingOptions) {
  const Json row{{"id", 7}, {"name", "Pro"}, {"unit_price", 1000}, {"unit_time", "Month"}, {"show", true}, {"replacement", 0},
                 {"inventory", -1},
                 {"discount", Json::array({Json{{"quantity", 3}, {"discount", 90}}, Json{{"quantity", 12}, {"discount", "80"}}})}};
  const Json plan = subscribeRowToLegacyPlanJson(row);
  EXPECT_EQ(plan["month_price"], 1000);
  EXPECT_EQ(plan["quarter_price"], 2700);
  // Six months have no tier of their own: no discount.
  EXPECT_EQ(plan["half_year_price"], 6000);
  EXPECT_EQ(plan["two_year_price"], 24000);
  EXPECT_EQ(plan["year_price"], 9600);
  EXPECT_TRUE(plan["reset_price"].is_null());
  EXPECT_TRUE(plan["capacity_limit"].is_null());
  const Json& options = plan["billing_options"];
  ASSERT_EQ(options.size(), 3u);
  struct Option {
    int64_t quantity, price;
    std::optional<int64_t> listPrice;
    std::optional<double> off;
  };
  const Option expected[] = {{1, 1000, std::nullopt, std::nullopt}, {3, 2700, 3000, 10.0}, {12, 9600, 12000, 20.0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(options[i]["quantity"], expected[i].quantity);
    EXPECT_EQ(options[i]["price"], expected[i].price);
    EXPECT_EQ(options[i].contains("list_price") ? std::optional<int64_t>(options[i]["list_price"]) : std::nullopt, expected[i].listPrice);
    EXPECT_EQ(options[i].contains("tier_discount_off_percent") ? std::optional<double>(options[i]["tier_discount_off_percent"])
                                                                : std::nullopt,
              expected[i].off);
    EXPECT_EQ(options[i]["type"], "ppanel_q_" + std::to_string(expected[i].quantity));
  }
  // Each quantity takes its own tier only, and cents round to the nearest (halves away from 0).
  Json uneven = row;
  uneven["unit_price"] = 1001;
  uneven["discount"] = Json::array({Json{{"quantity", 3}, {"discount", 80}}, Json{{"quantity", 12}, {"discount", 90}},
                                    Json{{"quantity", 5}, {"discount", 50.01}}});
  const Json unevenPlan = subscribeRowToLegacyPlanJson(uneven);
  EXPECT_EQ(unevenPlan["quarter_price"], 2402);    // 2402.4
  EXPECT_EQ(unevenPlan["half_year_price"], 6006);  // no tier of six months
  EXPECT_EQ(unevenPlan["year_price"], 10811);      // 12012 x 0.9 = 10810.8
  const Json& unevenOptions = unevenPlan["billing_options"];
  ASSERT_EQ(unevenOptions.size(), 4u);
  EXPECT_EQ(unevenOptions[2]["quantity"], 5);
  EXPECT_EQ(unevenOptions[2]["price"], 2503);      // 5005 x 0.5001 = 2503.0005
  EXPECT_EQ(unevenOptions[3]["price"], 10811);
  EXPECT_EQ(unevenOptions[3]["discount_percent"], 90.0);
  EXPECT_EQ(unevenOptions[3]["tier_discount_off_percent"], 10.0);

  // A tier of quantity 1 beside the single unit is not offered and prices nothing.
  Json single = row;
  single["discount"] = Json::array({Json{{"quantity", 1}, {"discount", 95}}});
  const Json singlePlan = subscribeRowToLegacyPlanJson(single);
  const Json singleOptions = singlePlan["billing_options"];
  ASSERT_EQ(singleOptions.size(), 1u);
  EXPECT_EQ(singleOptions[0]["price"], 1000);
  EXPECT_FALSE(singleOptions[0].contains("list_price"));
  EXPECT_FALSE(singleOptions[0].contains("tier_discount_off_percent"));

  Json yearly = row;
  yearly["unit_time"] = "Year";
  EXPECT_EQ(subscribeRowToLegacyPlanJson(yearly)["three_year_price"], 32400);
  EXPECT_EQ(tierDiscountOffPercentFromPrices(3000, 2000), 33.33);
  EXPECT_EQ(periodTypeToQuantity("two_year_price"), 24);
  EXPECT_EQ(periodTypeToQuantity("ppanel_q_0"), std::nullopt);
  EXPECT_EQ(normalizeLegacyPlanJson(Json{{"month_price", 499.99999999999994}, {"capacity_limit", "Sold out"}}),
            (Json{{"month_price", 500}, {"capacity_limit", 0}}));
}

TEST(ShopRules, OrdersMessagesAndCheckoutReplies) {
  const Json order = orderRowToLegacyOrderJson(
      Json{{"order_no", "A1"}, {"trade_no", ""}, {"type", 1}, {"quantity", 6}, {"status", 5}, {"subscribe_id", 8},
           {"payment", Json{{"id", 3}, {"platform", "P"}}}});
  EXPECT_EQ(order["trade_no"], "A1");
  EXPECT_TRUE(order["callback_no"].is_null());
  EXPECT_EQ(order["period"], "ppanel_q_6");
  EXPECT_EQ(order["status"], 3);
  EXPECT_EQ(order["plan"]["id"], 8);
  EXPECT_EQ(order["payment_id"], 3);
  EXPECT_EQ(order["payment_method"], "P");
  // The payment's first key present names the method, an empty name too; "method" only without both.
  struct MethodCase {
    Json row;
    Json method;
  };
  for (const MethodCase& c : {MethodCase{Json{{"payment", Json{{"name", ""}, {"platform", "P"}}}}, ""},
                              MethodCase{Json{{"payment", Json{{"name", nullptr}, {"platform", "P"}}}}, "P"},
                              MethodCase{Json{{"payment", Json{{"id", 1}}}, {"method", "M"}}, "M"},
                              MethodCase{Json{{"payment", "x"}, {"method", "M"}}, "M"},
                              MethodCase{Json::object(), nullptr}})
    EXPECT_EQ(orderRowToLegacyOrderJson(c.row)["payment_method"], c.method) << c.row.dump();
  // The first key present decides, an unreadable value included; the discount alone falls back
  // whenever its first key gives no integer.
  const Json odd = orderRowToLegacyOrderJson(Json{{"amount", "n/a"},
                                                  {"total_amount", 900},
                                                  {"subscribe_id", nullptr},
                                                  {"plan_id", 4},
                                                  {"coupon_discount", "x"},
                                                  {"discount_amount", 5}});
  EXPECT_EQ(odd["total_amount"], 0);
  EXPECT_EQ(odd["plan_id"], 4);
  EXPECT_EQ(odd["discount_amount"], 5);

  const AppLocalizations& l10n = currentAppLocalizations();
  EXPECT_EQ(localizePanelOrderMessage(QString::fromUtf8("Exception: 该订阅无法续费，请更换其它订阅")), l10n.planCannotRenewBlocked());
  EXPECT_EQ(localizePanelOrderMessage("THIS SUBSCRIPTION HAS BEEN SOLD OUT, PLEASE CHOOSE ANOTHER SUBSCRIPTION"),
            l10n.planSoldOutBlocked());
  EXPECT_EQ(localizePanelOrderMessage(l10n.planSoldOutBlocked()), l10n.planSoldOutBlocked());
  EXPECT_EQ(localizePanelOrderMessage("  Exception:   odd  "), "odd");
  EXPECT_EQ(localizePanelOrderMessage(QString::fromUtf8("Exception:\u00a0odd")), "odd");
  EXPECT_EQ(localizePanelOrderMessage(QString::fromUtf8("Exception:\u3000odd")), "odd");

  struct Reply {
    Json body;
    CheckoutResult::Kind kind;
  };
  for (const Reply& r : {Reply{Json{{"code", 200}, {"data", {{"type", "QR"}, {"checkout_url", "weixin://x"}}}}, CheckoutResult::Kind::qrCode},
                         Reply{Json{{"code", 200}, {"data", {{"type", 2}, {"url", "https://pay"}}}}, CheckoutResult::Kind::url},
                         Reply{Json{{"code", 200}, {"data", {{"stripe", {{"url", "https://stripe"}}}}}}, CheckoutResult::Kind::url},
                         Reply{Json{{"code", 200}, {"data", "null"}}, CheckoutResult::Kind::failed},
                         Reply{Json{{"code", 200}, {"data", {{"type", "balance"}}}}, CheckoutResult::Kind::paid},
                         Reply{Json{{"code", 200}, {"data", "TRUE"}}, CheckoutResult::Kind::paid}})
    EXPECT_EQ(readCheckout(r.body, true).kind, r.kind) << r.body.dump();
  // V2Board: "qr"/"qrcode" is a QR code; another type that is no integer, or none, is a payment page; a paid marker is paid.
  struct V2 {
    Json body;
    CheckoutResult::Kind kind;
    const char* data;
  };
  for (const V2& r : {V2{Json{{"data", "https://pay.example/1"}}, CheckoutResult::Kind::url, "https://pay.example/1"},
                      V2{Json{{"type", nullptr}, {"data", "https://pay.example/2"}}, CheckoutResult::Kind::url, "https://pay.example/2"},
                      V2{Json{{"type", "abc"}, {"data", "https://pay.example/3"}}, CheckoutResult::Kind::url, "https://pay.example/3"},
                      V2{Json{{"type", "0"}, {"data", "weixin://x"}}, CheckoutResult::Kind::qrCode, "weixin://x"},
                      V2{Json{{"type", "qr"}, {"data", "weixin://q"}}, CheckoutResult::Kind::qrCode, "weixin://q"},
                      V2{Json{{"type", "qrcode"}, {"data", "weixin://r"}}, CheckoutResult::Kind::qrCode, "weixin://r"},
                      V2{Json{{"type", "url"}, {"data", "https://pay.example/u"}}, CheckoutResult::Kind::url, "https://pay.example/u"},
                      V2{Json{{"type", 5}, {"data", "https://pay.example/5"}}, CheckoutResult::Kind::url, "https://pay.example/5"},
                      V2{Json{{"type", 0}, {"data", true}}, CheckoutResult::Kind::paid, ""},
                      V2{Json{{"type", -1}, {"data", true}}, CheckoutResult::Kind::paid, ""},
                      V2{Json{{"type", -1}, {"data", "https://pay.example/6"}}, CheckoutResult::Kind::url, "https://pay.example/6"},
                      V2{Json{{"type", false}, {"data", "weixin://y"}}, CheckoutResult::Kind::url, "weixin://y"},
                      V2{Json{{"type", 0}, {"data", "TRUE"}}, CheckoutResult::Kind::qrCode, "TRUE"},
                      V2{Json{{"type", 1}, {"data", ""}}, CheckoutResult::Kind::failed, ""}}) {
    const CheckoutResult c = readCheckout(r.body, false);
    EXPECT_EQ(c.kind, r.kind) << r.body.dump();
    EXPECT_EQ(c.data, r.data) << r.body.dump();
  }
}

// A PPanel document's category is its first tag; of a tag object the first key present names it,
// so a blank "name" leaves the default even beside a "title".
TEST(ShopRules, PpanelDocumentCategories) {
  const QString fallback = QString::fromUtf8("默认");
  struct Case {
    Json tags;
    QString category;
  } cases[] = {{Json::array({"Setup", "Other"}), "Setup"},
               {Json::array({Json{{"name", " Linux "}}}), "Linux"},
               {Json::array({Json{{"title", "Guide"}}}), "Guide"},
               {Json::array({Json{{"name", "  "}, {"title", "Guide"}}}), fallback},
               {Json::array({Json{{"name", nullptr}, {"label", "Mac"}}}), "Mac"},
               {Json::array({7}), "7"},
               {Json::array({nullptr}), fallback},
               {Json::array(), fallback},
               {nullptr, fallback}};
  for (const Case& c : cases) EXPECT_EQ(documentCategory(Json{{"tags", c.tags}}), c.category) << c.tags.dump();
  // Newest first within a category; an article without a time counts as time 0.
  const Json grouped = documentsToLegacyKnowledgeData(Json::array(
      {Json{{"id", 1}, {"updated_at", -5}}, Json{{"id", 2}}, Json{{"id", 3}, {"updated_at", 9}}}));
  QList<int64_t> ids;
  for (const Json& item : grouped[fallback.toStdString()]) ids.append(item["id"].get<int64_t>());
  EXPECT_EQ(ids, (QList<int64_t>{3, 2, 1}));
}

// A relative panel picture lies on the API's origin (its path left out, a default port written as
// none); an address of its own stays as it is.
TEST(ShopRules, PanelAssetsResolveOnTheApiOrigin) {
  struct Case {
    std::optional<QString> path;
    QString base;
    std::optional<QString> url;
  } cases[] = {{" HTTPS://cdn.example/a.png ", "https://panel.example/api/v1", "HTTPS://cdn.example/a.png"},
               {"Data:image/png;base64,AA", "", "Data:image/png;base64,AA"},
               {"icons/a.png", "https://panel.example/api/v1", "https://panel.example/icons/a.png"},
               {"/icons/a.png", "https://panel.example:8443/api/v1", "https://panel.example:8443/icons/a.png"},
               {"/icons/a.png", "https://panel.example:443/v1/", "https://panel.example/icons/a.png"},
               {"/icons/a.png", "http://panel.example:80/v1/", "http://panel.example/icons/a.png"},
               // an IPv6 literal keeps its brackets
               {"/icons/a.png", "http://[2001:db8::1]:8080/api/v1", "http://[2001:db8::1]:8080/icons/a.png"},
               {"/icons/a.png", "", std::nullopt},
               {"  ", "https://panel.example", std::nullopt},
               {std::nullopt, "https://panel.example", std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(resolvePanelStaticAssetUrl(c.path, c.base), c.url) << c.path.value_or("-").toStdString() << " " << c.base.toStdString();
}

// The page a PPanel payment returns to lies on the API's origin; a default port is written as none.
TEST(ShopRules, PpanelReturnUrlsLieOnTheApiOrigin) {
  struct Case {
    QString base, url;
  } cases[] = {{"https://panel.example:443/v1/", "https://panel.example/#/payment?order_no=%22N1%22"},
               {"http://panel.example:80/v1/", "http://panel.example/#/payment?order_no=%22N1%22"},
               {"https://panel.example:8443/api/v1/", "https://panel.example:8443/#/payment?order_no=%22N1%22"},
               {"panel.example", "https://panel.example/#/payment?order_no=%22N1%22"}};
  for (const Case& c : cases) EXPECT_EQ(checkoutReturnUrl(c.base, " N1 "), c.url) << c.base.toStdString();
  EXPECT_EQ(checkoutReturnUrl("https://panel.example/v1/", "  "), QString());
  EXPECT_EQ(checkoutReturnUrl("  ", "N1"), QString());
}

TEST(ShopRules, FeesCaptchasChatsAndTicketRows) {
  // The fee charged, whether the method shows one and its label's parts (none: not available): a
  // named percentage alone decides whether a fee shows, and the label carries it as written.
  struct Fee {
    int64_t amount;
    const char* percent;
    const char* fixed;
    int64_t fee;
    bool shown;
    const char* label;
  };
  const AppLocalizations& l10n = currentAppLocalizations();
  for (const Fee& f : {Fee{1999, "2.5", "30", 80, true, "2.5% + 30c"}, Fee{1, "50", nullptr, 1, true, "50%"},
                       Fee{1000, nullptr, "1.5", 0, false, nullptr}, Fee{1000, "abc", nullptr, 0, false, "abc%"},
                       Fee{1000, "0.00", "100", 100, false, "0.00% + 100c"}, Fee{1000, "0", "100", 100, true, "100c"},
                       Fee{1000, nullptr, "-50", -50, false, nullptr}}) {
    auto opt = [](const char* t) { return t ? std::optional<QString>(t) : std::nullopt; };
    EXPECT_EQ(calculateHandlingFeeCents(f.amount, opt(f.percent), opt(f.fixed)), f.fee) << f.percent << f.fixed;
    EXPECT_EQ(paymentMethodHasHandlingFee(opt(f.percent), opt(f.fixed)), f.shown) << f.percent << f.fixed;
    EXPECT_EQ(formatPaymentHandlingFeeLabel(opt(f.percent), opt(f.fixed), [](int64_t c) { return QString::number(c) + 'c'; }),
              l10n.handlingAmount() + ":" + (f.label ? QString::fromUtf8(f.label) : l10n.noAvailable()))
        << f.percent << f.fixed;
  }

  using P = RegisterCaptchaProvider;
  struct Site {
    Json site;
    RegisterCaptchaConfig config;
  };
  for (const Site& c : {Site{Json{{"is_recaptcha", 1}, {"recaptcha_site_key", "k"}}, {P::recaptchaV2, "k", 0.5}},
                        Site{Json{{"is_recaptcha", "1"}, {"captcha_type", " GOOGLE_V3 "}, {"recaptcha_site_key", "k"},
                                  {"recaptcha_v3_score_threshold", "1.5"}},
                             {P::recaptchaV3, "k", 1.0}},
                        Site{Json{{"is_captcha", " Enabled "}, {"captcha_type", "hcaptcha"}, {"recaptcha_site_key", "k"}}, {}},
                        // Only the flat settings count: raw PPanel site data decides nothing.
                        Site{Json{{"verify", {{"turnstile_site_key", "t"}, {"enable_register_verify", true}}}}, {}},
                        // A type the panel sent, even empty, is not replaced by the converted PPanel one.
                        Site{Json{{"is_captcha", 1}, {"captcha_type", ""}, {"ppanel_captcha_type", "turnstile"},
                                  {"turnstile_site_key", "t"}, {"recaptcha_site_key", "r"}},
                             {P::recaptchaV2, "r", 0.5}},
                        Site{Json{{"is_captcha", 1}, {"ppanel_captcha_type", "turnstile"}, {"turnstile_site_key", "t"},
                                  {"recaptcha_site_key", "r"}},
                             {P::turnstile, "t", 0.5}},
                        Site{Json{{"enable_register_local_captcha", 2}}, {P::localImage, "", 0.5}}})
    EXPECT_EQ(resolveRegisterCaptcha(c.site), c.config) << c.site.dump();
  // The settings map the screens get carries the decision; processing it twice changes nothing.
  Json site{{"is_recaptcha", "yes"}, {"is_captcha", false}, {"captcha_type", "recaptcha-v3"}, {"recaptcha_v3_site_key", "v3"},
            {"recaptcha_v3_score_threshold", "0.7"}};
  addRegisterCaptchaKeys(site);
  addRegisterCaptchaKeys(site);
  EXPECT_EQ(site["is_recaptcha"], 1);
  EXPECT_EQ(site["is_captcha"], 0);
  EXPECT_EQ(site["register_captcha_provider"], "recaptchaV3");
  EXPECT_EQ(site["register_captcha_site_key"], "v3");
  EXPECT_DOUBLE_EQ(site["register_captcha_score_threshold"].get<double>(), 0.7);
  Json bare{{"enable_register_local_captcha", 0}};
  addRegisterCaptchaKeys(bare);
  EXPECT_FALSE(bare.contains("is_recaptcha"));
  EXPECT_EQ(bare["register_captcha_provider"], "none");
  EXPECT_EQ(decodeCaptchaImage("data:image/png;base64,iVBORw0KGgo="), QByteArray::fromBase64("iVBORw0KGgo="));
  EXPECT_EQ(parseCaptchaGenerateData(Json{{"key", "k1"}, {"image", {{"b64", "iVBORw0KGgo="}}}}).imageBytes,
            QByteArray::fromBase64("iVBORw0KGgo="));

  using K = CustomerServiceTarget::Kind;
  struct Chat {
    const char* setting;
    K kind;
    const char* base;
    const char* token;
  };
  for (const Chat& c : {Chat{"CHATWOOT://chat.example/abc/def", K::chatwoot, "https://chat.example", "abc/def"},
                        Chat{"chatwoot://chat.example", K::badChatwoot, "", ""}, Chat{"salesmartly://", K::badSalesmartly, "", ""},
                        Chat{"salesmartly:///", K::salesmartly, "", "/"},
                        Chat{"salesmartly:///x", K::salesmartly, "", "/x"}, Chat{"SaleSmartly://chat.example/x", K::salesmartly, "", "chat.example/x"},
                        Chat{"   ", K::none, "", ""}, Chat{"site-id", K::crisp, "", ""}}) {
    const CustomerServiceTarget t = customerServiceTarget(c.setting);
    EXPECT_EQ(t.kind, c.kind) << c.setting;
    EXPECT_EQ(t.baseUrl, c.base) << c.setting;
    EXPECT_EQ(t.token, c.token) << c.setting;
  }

  // reply_status 1: staff answered last on an open ticket; the user last, no follow-up or a closed
  // ticket give 0.
  const Json staffLast{{"id", 1}, {"status", 1}, {"description", "help"},
                       {"follow", Json::array({Json{{"from", "admin"}, {"type", 2}, {"content", "done?"}}, 5})}};
  EXPECT_EQ(ticketRowToLegacyJson(staffLast)["reply_status"], 1);
  Json userLast = staffLast;
  userLast["follow"] = Json::array({Json{{"from", "User "}, {"content", "no"}}, 5});
  EXPECT_EQ(ticketRowToLegacyJson(userLast)["reply_status"], 0);
  Json closed = staffLast;
  closed["status"] = 4;
  EXPECT_EQ(ticketRowToLegacyJson(closed)["reply_status"], 0);
  EXPECT_EQ(ticketRowToLegacyJson(Json{{"id", 2}, {"status", 1}})["reply_status"], 0);
  EXPECT_EQ(ticketRowToLegacyJson(Json{{"id", 3}, {"status", 2}})["reply_status"], 1);  // PPanel: waiting for the user
  EXPECT_EQ(ticketRowToLegacyJson(Json{{"status", 4}})["status"], 1);
  EXPECT_EQ(ticketRowToLegacyJson(staffLast)["message"][0]["is_me"], true);
  // A named writer decides; PPanel's "type" tells text from picture, not who wrote it.
  struct Follow {
    Json row;
    bool mine;
  };
  for (const Follow& f : {Follow{Json{{"from", "Admin"}, {"type", 1}}, false}, Follow{Json{{"from", "CLIENT"}, {"type", 2}}, true},
                          Follow{Json{{"type", 0}}, true}, Follow{Json{{"type", 2}}, false}})
    EXPECT_EQ(followIsFromUser(f.row), f.mine) << f.row.dump();
}

}  // namespace

namespace {

TEST(AccountSessionRenewal, OneSharedRenewalThrottledAndBounded) {
  kstest::app();
  storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x5a'), "disk-label1", "xor-label1"));
  Rig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  QTemporaryDir dir;
  storage::Preferences prefs(dir.filePath("shared_preferences.json"));
  storage::SecurePreferences secure(prefs);
  qint64 now = 1'800'000'000'000;
  AccountSession session(*rig.api, &secure);
  session.setRenewalParts({&prefs, {}, [&] { return now; }});
  // Nothing stored: no renewal.
  EXPECT_FALSE(wait(session.refreshTokenOnAppStartup(true)));
  wait(session.login(kEmail, kPassword));
  secure.setString("email", kEmail);
  secure.setString("password", kPassword);

  // Within the 90 s after an explicit sign-in an unforced renewal is skipped.
  EXPECT_TRUE(wait(session.refreshTokenOnAppStartup(false)));
  EXPECT_EQ(requestCount(rig, "login"), 1);
  // Two callers at once share one sign-in; the stored password keeps its blanks.
  auto a = session.refreshTokenOnAppStartup(true);
  auto b = session.refreshTokenOnAppStartup(true);
  EXPECT_TRUE(wait(std::move(a)));
  EXPECT_TRUE(wait(std::move(b)));
  EXPECT_EQ(requestCount(rig, "login"), 2);
  now += 29 * 60'000;  // within 30 min of that renewal
  EXPECT_TRUE(wait(session.refreshTokenOnAppStartup(false)));
  EXPECT_EQ(requestCount(rig, "login"), 2);

  // A renewal that hangs: waiters give up after their bound, the renewal keeps running.
  rig.standin.control(R"({"holdNext":1})");
  auto hanging = session.refreshTokenOnAppStartup(true);
  std::optional<bool> result;
  [](QCoro::Task<bool> t, std::optional<bool>* r) -> QCoro::Task<> { *r = co_await std::move(t); }(std::move(hanging), &result);
  ASSERT_TRUE(session.renewalRunning());
  waitDone(session.awaitStartupSessionReady(50));
  EXPECT_TRUE(session.renewalRunning());
  EXPECT_FALSE(result);
  rig.api->cancelAll("test over");
  kstest::pumpUntil([&] { return result.has_value(); }, kstest::kGuardMs);
  EXPECT_EQ(result, false);
}

TEST(AccountSessionReset, ConcurrentEndedSessionsResetOnceAndOnlyInFront) {
  kstest::app();
  int cleared = 0, logins = 0;
  bool front = false;
  SessionReset reset({[&] { return front; },
                      [&]() -> QCoro::Task<> {
                        ++cleared;
                        co_await rt::nextTurn();
                      },
                      []() -> QCoro::Task<> { co_return; }, [&] { ++logins; }});
  const auto ended = std::make_exception_ptr(SessionExpiredError());
  EXPECT_FALSE(wait(reset.handle(ended)));  // in the background: nothing cleared
  EXPECT_EQ(cleared, 0);
  front = true;
  EXPECT_FALSE(wait(reset.handle(std::make_exception_ptr(panel::MessageError("Plan sold out")))));
  auto first = reset.handle(ended);
  auto second = reset.handle(ended);
  auto third = reset.handle(ended);
  EXPECT_TRUE(wait(std::move(first)));
  EXPECT_FALSE(wait(std::move(second)));
  EXPECT_FALSE(wait(std::move(third)));
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(logins, 1);
}

// The PPanel order list: a "message" without data is the panel's word, and so is a refused
// envelope's; another status, or no list, is the server-error text, whatever the body says.
TEST(PpanelShop, TheOrderListFailsInThePanelsWordsOnlyForAMessageWithoutDataOrARefusal) {
  kstest::app();
  Rig rig(QStringLiteral("ppanel"));
  ASSERT_TRUE(rig.standin.ok());
  ShopClient shop(*rig.api);
  wait(rig.session->login(kEmail, kPassword));
  const QString serverError = currentAppLocalizations().getOrderDataFailedServerError();
  struct Case {
    int status;
    const char* body;
    QString shown;
  } cases[] = {
      {200, R"({"message":"later","data":null})", "later"},
      {404, R"({"message":"gone"})", "gone"},
      {404, R"({"code":0,"message":"gone","data":{"list":[]}})", serverError},
      {500, R"({"msg":"busy"})", serverError},
      {200, R"({"code":0,"msg":"no list"})", serverError},
      {200, R"({"code":50001,"msg":"refused","data":{"list":[]}})", "refused"},
  };
  for (const Case& c : cases) {
    rig.standin.control(QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", c.status}, {"failBody", c.body}}.dump()));
    EXPECT_EQ(failureText(shop.fetchOrders()), c.shown) << c.status << " " << c.body;
  }
  EXPECT_NO_THROW(wait(shop.fetchOrders()));
}

// A PPanel order's status is its detail's: both fail alike, with a refused envelope's message or
// the order-detail server-error text, never an accepted envelope's "msg".
TEST(PpanelShop, TheOrderStatusFailsAsTheOrderDetailDoes) {
  kstest::app();
  Rig rig(QStringLiteral("ppanel"));
  ASSERT_TRUE(rig.standin.ok());
  ShopClient shop(*rig.api);
  wait(rig.session->login(kEmail, kPassword));
  const QString serverError = currentAppLocalizations().getOrderDetailFailedServerError();
  struct Case {
    int status;
    const char* body;
    QString shown;
  } cases[] = {
      {200, R"({"code":0,"msg":"ok"})", serverError},
      {200, R"({"code":0,"msg":"ok","data":[]})", serverError},
      {404, R"({"code":0,"msg":"ok","data":{"order_no":"T1","status":1}})", serverError},
      {200, R"({"code":50001,"msg":"refused"})", "refused"},
  };
  for (const Case& c : cases) {
    for (int call = 0; call < 2; ++call) {
      rig.standin.control(QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", c.status}, {"failBody", c.body}}.dump()));
      const QString text = call == 0 ? failureText(shop.checkOrderStatus("T1")) : failureText(shop.fetchOrderDetail("T1"));
      EXPECT_EQ(text, c.shown) << (call == 0 ? "status " : "detail ") << c.status << " " << c.body;
    }
  }
}

// The PPanel top-up and plan purchase let their call's failure through: a panel that cannot be
// reached says so in the request's own words, not behind the create-order text.
TEST(PpanelShop, TopUpAndPurchaseFailuresReachTheCallerUnchanged) {
  kstest::app();
  Rig rig(QStringLiteral("ppanel"));
  ASSERT_TRUE(rig.standin.ok());
  ShopClient shop(*rig.api);
  wait(rig.session->login(kEmail, kPassword));
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  rig.api->restoreBaseUrl(QStringLiteral("https://127.0.0.1:%1/v1/").arg(closed.serverPort()));
  rig.api->applyBaseUrl();
  closed.close();
  const QString mapped = currentAppLocalizations().createOrderFailed() + QStringLiteral(":");
  for (int call = 0; call < 2; ++call) {
    std::exception_ptr error;
    const QString text = call == 0 ? failureText(shop.createBalanceRechargeOrder(500, 1), &error)
                                   : failureText(shop.purchasePlanWithPayment({}, 1, "month_price", 1, std::nullopt), &error);
    EXPECT_FALSE(text.startsWith(mapped)) << call << ": " << text.toStdString();
    bool transport = false;
    try {
      std::rethrow_exception(error);
    } catch (const panel::ApiError&) {
      transport = true;
    } catch (...) {
    }
    EXPECT_TRUE(transport) << call << ": " << text.toStdString();
  }
}

// A V2Board-style order status: an integer as sent, a text read as an integer, anything else 0.
TEST(V2boardShop, TheOrderStatusIsAnIntegerOrItsTextElseZero) {
  kstest::app();
  Rig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  ShopClient shop(*rig.api);
  wait(rig.session->login(kEmail, kPassword));
  struct Case {
    Json data;
    int status;
  } cases[] = {{3, 3}, {Json(" 2 "), 2}, {true, 0}, {false, 0}, {2.7, 0}, {Json("x"), 0}, {Json("-1"), -1}};
  for (const Case& c : cases) {
    rig.standin.control(
        QByteArray::fromStdString(Json{{"failNext", 1}, {"failStatus", 200}, {"failBody", Json{{"data", c.data}}.dump()}}.dump()));
    EXPECT_EQ(wait(shop.checkOrderStatus("T1")), c.status) << c.data.dump();
  }
}

}  // namespace
