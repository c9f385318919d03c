// The shop pages over a scripted panel on the kit root: one order however fast Buy and Pay are
// pressed, a PPanel order created once, the panel deciding whether an order is paid, payment
// links used only as https, the in-app payment page's guards, the SSPanel link kept off the
// screen, the checkout dialog's countdown and answers, and pictures of every state.
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/testing/pictures.h"
#include "tests/verdane/widgets/harness.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/pages/shop/shop_views.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "verdane/widgets/payment_checkout_dialog.h"
#include "verdane/widgets/payment_method_icon.h"
#include "verdane/widgets/qr_code_view.h"
#include "verdane/widgets/small_shared.h"

#include "shop_fake.h"
#include "tests/verdane/ui/fake_panel.h"

#include <QBuffer>
#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::FakeShop;
using testing::ShopRig;
using testing::method;
using testing::quarterTier;
using testing::plan;
using tk::test::byText;

const AppLocalizations& en() { return currentAppLocalizations(); }

PaymentRequest ppanelPurchase() {
  PaymentRequest r;
  r.planId = 1;
  r.period = "ppanel_q_3";
  r.quantity = 3;
  r.listAmount = 3000;
  r.payAmount = 2700;
  return r;
}

PaymentRequest v2Order(QString tradeNo = "T1") {
  PaymentRequest r;
  r.tradeNo = std::move(tradeNo);
  r.planId = 1;
  r.period = "month_price";
  r.listAmount = 2000;
  r.payAmount = 1500;
  return r;
}

// A monthly order of the plan "Pro" in a status.
Order monthlyOrder(QString tradeNo, int status) {
  Order o;
  o.tradeNo = std::move(tradeNo);
  o.period = "month_price";
  o.totalAmount = 1000;
  o.status = status;
  o.createdAt = 1700000000;
  o.plan = plan(1, "Pro", 1000);
  return o;
}

void preparePayment(ShopRig& rig) {
  rig.shop.methods = {method(1, "Alipay", QString("2.5"), QString("100")), method(2, "Card")};
  rig.shop.order.totalAmount = 1500;
  rig.shop.order.status = 0;
}

TEST(PaymentPage, TwoPressesInOneFrameMakeOneOrder) {
  ShopRig rig({1100, 760}, "ppanel");
  preparePayment(rig);
  rig.showPage(tk::mk<PaymentPage>(ppanelPurchase()));
  rig.t.tap(byText("Card"));
  rig.settle();
  rig.shop.held = true;
  rig.t.tap(byText(en().immediatelyPay(), true));
  rig.t.tap(byText(en().immediatelyPay(), true));
  rig.settle();
  rig.shop.release();
  rig.settle();
  rig.shop.release();
  rig.settle();
  EXPECT_EQ(rig.shop.purchaseCalls, 1);
  EXPECT_EQ(rig.shop.submitCalls, 1);
}

// Each submission of a PPanel purchase makes its own order, so paying again after a failure
// creates another one with the method chosen then.
TEST(PaymentPage, APpanelPurchaseOrdersWithEverySubmission) {
  ShopRig rig({1100, 760}, "ppanel");
  preparePayment(rig);
  rig.shop.submitError = "declined";
  rig.showPage(tk::mk<PaymentPage>(ppanelPurchase()));
  // Before any order exists the placeholder waits for payment.
  EXPECT_TRUE(rig.hasText(en().waitingPayment()));
  rig.t.tap(byText("Card"));
  rig.settle();
  rig.t.tap(byText(en().immediatelyPay(), true));
  rig.settle();
  EXPECT_TRUE(rig.banners.join("|").contains("declined"));
  rig.shop.submitError.reset();
  rig.t.tap(byText(en().immediatelyPay(), true));
  rig.settle();
  EXPECT_EQ(rig.shop.purchaseCalls, 2);
  EXPECT_EQ(rig.shop.submitted, QStringList({"PP1", "PP2"}));
  EXPECT_TRUE(rig.hasText("PP2"));
}

// The panel's "paid" answer is the success itself, whatever its status call would say.
TEST(PaymentPage, APaidAnswerIsADirectSuccess) {
  for (const int status : {-1, 0, 3}) {
    ShopRig rig;
    preparePayment(rig);
    rig.shop.checkout = {account::CheckoutResult::Kind::paid, {}};
    rig.shop.status = status;
    rig.showPage(tk::mk<PaymentPage>(v2Order()));
    rig.t.tap(byText("Card"));
    rig.settle();
    rig.t.tap(byText(en().immediatelyPay(), true));
    rig.settle();
    EXPECT_EQ(rig.shop.statusCalls, 0);
    EXPECT_TRUE(rig.banners.contains(en().paymentSuccess())) << status;
    EXPECT_FALSE(rig.t.exists(tk::test::byType<widgets::PaymentCheckoutDialog>()));
    EXPECT_FALSE(rig.hasText(en().paymentConfirmTitle()));
  }
}

// A direct success goes back to the first route a second later and tells "bought" half a second
// after that, but only while the page is still shown then: a page left meanwhile tells no more.
TEST(PaymentPage, ADirectSuccessGoesBackAndTellsOnlyWhileThePageIsShown) {
  for (const bool leaves : {false, true}) {
    ShopRig rig;
    preparePayment(rig);
    rig.shop.checkout = {account::CheckoutResult::Kind::paid, {}};
    rig.showPage(tk::mk<tk::SizedBox>(10, 10));
    auto route = std::make_shared<tessel::CardPageRoute>([](tk::BuildContext&) { return tk::mk<PaymentPage>(v2Order()); });
    auto pushed = rig.nav->currentState()->push(route);
    rig.settle();
    rig.t.tap(byText("Card"));
    rig.settle();
    rig.t.tap(byText(en().immediatelyPay(), true));
    rig.settle();
    ASSERT_TRUE(rig.banners.contains(en().paymentSuccess())) << leaves;
    EXPECT_TRUE(rig.t.exists(tk::test::byType<PaymentPage>())) << "still shown at first: " << leaves;
    if (leaves) {
      // Well inside the second: the taps above took under half of it.
      rig.nav->currentState()->removeRoute(route.get());
      rig.advance(50);
      ASSERT_FALSE(rig.t.exists(tk::test::byType<PaymentPage>()));
    }
    rig.advance(1000);
    rig.settle();
    rig.advance(600);
    EXPECT_FALSE(rig.t.exists(tk::test::byType<PaymentPage>())) << leaves;
    EXPECT_EQ(rig.banners.contains(en().buySuccess()), !leaves) << rig.banners.join(" | ").toStdString();
  }
}

// A plan change asks first; the page counts as submitting only once it is confirmed, so the pay
// button keeps its amount behind the question, and a declined change sends nothing.
TEST(PaymentPage, APlanChangeIsConfirmedBeforeThePageSubmits) {
  struct Case {
    std::optional<int64_t> surplus;
    QString question;
    bool confirm;
    tessel::Brightness look;
  };
  for (const Case& c : {Case{500, en().changePlanConfirm(), false, tessel::Brightness::light},
                        Case{std::nullopt, en().changePlanConfirmDesc(), true, tessel::Brightness::dark},
                        Case{0, en().changePlanConfirmDesc(), true, tessel::Brightness::light}}) {
    ShopRig rig;
    preparePayment(rig);
    rig.shop.order.type = 3;
    rig.shop.order.surplusAmount = c.surplus;
    rig.shop.checkout = {account::CheckoutResult::Kind::paid, {}};
    rig.showPage(tk::mk<PaymentPage>(v2Order()), c.look);
    rig.t.tap(byText("Card"));
    rig.settle();
    rig.t.tap(byText(en().immediatelyPay(), true));
    rig.settle();
    ASSERT_TRUE(rig.hasText(en().changePlanConfirmTitle())) << c.question.toStdString();
    EXPECT_TRUE(rig.hasText(c.question)) << c.question.toStdString();
    EXPECT_TRUE(rig.hasText(en().immediatelyPay(), true)) << "the pay button keeps its label";
    EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()));
    EXPECT_EQ(rig.shop.submitCalls, 0);
    if (c.surplus != 0)
      rig.shot(QString("payment-plan-change-question-") + (c.look == tessel::Brightness::dark ? "dark" : "light"));
    rig.t.tap(byText(c.confirm ? en().confirmChangePlan() : en().cancel()));
    rig.settle();
    EXPECT_FALSE(rig.hasText(en().changePlanConfirmTitle()));
    EXPECT_EQ(rig.shop.submitCalls, c.confirm ? 1 : 0) << c.question.toStdString();
  }
}

// A method's icon given as a "data:" address is drawn from its bytes, not as the fallback card.
TEST(PaymentPage, ADataAddressIconIsDrawn) {
  QImage dot(4, 4, QImage::Format_ARGB32);
  dot.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(dot.save(&buffer, "PNG"));
  PaymentMethod m = method(2, "Card");
  m.icon = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  ShopRig rig;
  rig.showPage(tk::mk<tk::Center>(tk::mk<widgets::PaymentMethodIcon>(m, 40, std::nullopt)));
  EXPECT_TRUE(rig.t.exists(tk::test::byType<tk::RawImage>()));
}

// An amount below zero is written as its absolute value, without a sign.
TEST(PaymentPage, ANegativeAmountIsWrittenWithoutItsSign) {
  ShopRig rig;
  preparePayment(rig);
  rig.shop.order.totalAmount = -150;
  PaymentRequest r = v2Order();
  r.listAmount = -150;
  r.payAmount = -150;
  rig.showPage(tk::mk<PaymentPage>(r));
  EXPECT_TRUE(rig.hasText("¥1.50"));
  EXPECT_FALSE(rig.hasText("-¥1.50"));
  EXPECT_FALSE(rig.hasText("¥-1.50"));
}

// Web payment links open at once; an app's link once the user saw it and said go; a text that is
// no link is named in its banner.
TEST(PaymentPage, PaymentLinksOpenByTheirScheme) {
  struct Case { const char* link; bool asks; bool opens; };
  for (const Case c : {Case{"https://pay.example/checkout/T1", false, true}, Case{"http://pay.example/checkout/T1", false, true},
                       Case{"https://user:pw@pay.example/", false, true}, Case{"alipays://platformapi/startapp?T1", true, true},
                       Case{"pay at the desk", false, false}}) {
    SCOPED_TRACE(c.link);
    ShopRig rig;
    preparePayment(rig);
    rig.shop.checkout = {account::CheckoutResult::Kind::url, c.link};
    rig.showPage(tk::mk<PaymentPage>(v2Order()));
    rig.t.tap(byText("Card"));
    rig.settle();
    rig.t.tap(byText(en().immediatelyPay(), true));
    rig.settle();
    ASSERT_EQ(rig.hasText(en().externalLink()), c.asks);
    if (c.asks) {
      EXPECT_TRUE(rig.hasText(c.link));
      EXPECT_TRUE(rig.opened.isEmpty());
      rig.t.tap(byText(en().go()));
      rig.settle();
    }
    ASSERT_EQ(rig.opened.size(), c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_EQ(rig.opened[0], QUrl(c.link));
    }
    const QString refused = en().openPaymentPageFailed() + QLatin1Char(' ') + QString::fromUtf8(c.link);
    EXPECT_EQ(rig.banners.contains(refused), !c.opens);
    EXPECT_EQ(rig.hasText(en().paymentConfirmTitle()), c.opens);
  }
}

// The in-app page's success (its success address, or the user's "payment completed") finishes the
// payment at once, whatever the panel's order status.
TEST(PaymentPage, ALinkNoBrowserTakesOpensInTheAppAndItsSuccessFinishes) {
  for (const int status : {0, 3}) {
    ShopRig rig;
    preparePayment(rig);
    rig.browserOpens = false;
    rig.shop.checkout = {account::CheckoutResult::Kind::url, "https://pay.example/checkout/T1"};
    rig.shop.status = status;
    rig.showPage(tk::mk<PaymentPage>(v2Order()));
    rig.t.tap(byText("Card"));
    rig.settle();
    rig.t.tap(byText(en().immediatelyPay(), true));
    rig.settle();
    // The browser was asked and refused: the page opens in the app, and no checkout dialog yet.
    EXPECT_EQ(rig.opened.size(), 1);
    EXPECT_TRUE(rig.banners.contains(en().openInAppBrowser()));
    EXPECT_FALSE(rig.banners.contains(en().redirectingToPayment()));
    ASSERT_TRUE(rig.t.exists(tk::test::byType<PaymentWebViewPage>())) << status;
    EXPECT_FALSE(rig.hasText(en().paymentConfirmTitle()));
    auto surface = rig.web.last();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->config.url, QUrl("https://pay.example/checkout/T1"));
    surface->events.onLoadStop(QUrl("https://pay.example/pay/success?trade_no=T1"));
    rig.settle();
    EXPECT_EQ(rig.shop.statusCalls, 0);
    EXPECT_FALSE(rig.t.exists(tk::test::byType<PaymentWebViewPage>()));
    rig.advance(600);
    EXPECT_TRUE(rig.banners.contains(en().buySuccess())) << status;
    EXPECT_FALSE(rig.hasText(en().paymentConfirmTitle())) << status;
  }
}

TEST(OrdersPage, CancelSendsAtOnceOnlyOnceAndPayOpensThePaymentPage) {
  ShopRig rig;
  preparePayment(rig);
  rig.shop.orders = {monthlyOrder("2024000009", 0)};
  rig.showPage(tk::mk<OrdersSheet>());
  rig.shop.held = true;
  rig.t.tap(byText(en().cancel()));
  rig.settle();
  // No question first; a second press while the first runs sends nothing more.
  EXPECT_FALSE(rig.hasText(en().cancelOrderConfirm()));
  rig.t.tap(byText(en().cancel()));
  rig.settle();
  EXPECT_EQ(rig.shop.cancelled, QStringList({"2024000009"}));
  rig.shop.release();
  rig.settle();
  EXPECT_EQ(rig.shop.cancelled, QStringList({"2024000009"}));
  EXPECT_TRUE(rig.banners.contains(en().orderCancelSuccess()));
  rig.t.tap(byText(en().pay()));
  rig.settle();
  EXPECT_TRUE(rig.t.exists(tk::test::byType<PaymentPage>()));
  EXPECT_TRUE(rig.hasText("2024000009"));
}

// The account page's orders entry shows its refresh as busy until the reload has ended and
// 300 ms more; the plain orders sheet never does.
TEST(OrdersPage, TheAccountEntrysRefreshIsBusyUntilTheReloadEnds) {
  for (const bool shows : {true, false}) {
    ShopRig rig;
    preparePayment(rig);
    rig.shop.orders = {monthlyOrder("2024000009", 3)};
    rig.showPage(tk::mk<OrdersSheet>(shows));
    ASSERT_TRUE(rig.hasText(en().completed()));
    ASSERT_FALSE(rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()));
    rig.shop.held = true;
    rig.t.tap(testing::byTooltip(en().refresh()));
    rig.advance(16);
    // The list stays on screen while it reloads.
    EXPECT_TRUE(rig.hasText(en().completed()));
    EXPECT_EQ(rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()), shows);
    rig.shop.release();
    rig.advance(100);
    EXPECT_EQ(rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()), shows);
    rig.advance(400);
    EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()));
  }
}

TEST(PaymentPage, LeavingThePpanelPlaceholderSendsNoCancel) {
  ShopRig rig({1100, 760}, "ppanel");
  preparePayment(rig);
  rig.showPage(tk::mk<tk::SizedBox>(10, 10));
  auto route = std::make_shared<tessel::CardPageRoute>([](tk::BuildContext&) { return tk::mk<PaymentPage>(ppanelPurchase()); });
  auto pushed = rig.nav->currentState()->push(route);
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().orderInfo()));
  auto popped = rig.nav->currentState()->maybePop();
  rig.settle();
  EXPECT_TRUE(rig.shop.cancelled.isEmpty());
  EXPECT_FALSE(rig.hasText(en().orderInfo()));
}

// The checkout dialog outlives a page that went meanwhile: its buttons then reach no page.
TEST(PaymentPage, TheCheckoutDialogAfterItsPageWentAsksAndCancelsNothing) {
  ShopRig rig;
  preparePayment(rig);
  rig.shop.checkout = {account::CheckoutResult::Kind::qrCode, QString("https://qr.example/T1")};
  rig.showPage(tk::mk<tk::SizedBox>(10, 10));
  auto route = std::make_shared<tessel::CardPageRoute>([](tk::BuildContext&) { return tk::mk<PaymentPage>(v2Order()); });
  auto pushed = rig.nav->currentState()->push(route);
  rig.settle();
  rig.t.tap(byText("Card"));
  rig.settle();
  rig.t.tap(byText(en().immediatelyPay(), true));
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().scanCodeToPay()));
  rig.nav->currentState()->removeRoute(route.get());
  rig.settle();
  ASSERT_FALSE(rig.t.exists(tk::test::byType<PaymentPage>()));
  const int asked = rig.shop.statusCalls;
  rig.t.tap(byText(en().thinkAgain()));
  rig.settle();
  ASSERT_TRUE(rig.hasText(en().continueCancel()));
  rig.t.tap(byText(en().continueCancel()));
  rig.settle();
  EXPECT_TRUE(rig.shop.cancelled.isEmpty());
  if (rig.hasText(en().iHavePaid())) {
    rig.t.tap(byText(en().iHavePaid()));
    rig.settle();
  }
  EXPECT_EQ(rig.shop.statusCalls, asked);
}

// The chosen method's check mark keeps the rows' 12 px from the name, however long the name runs.
TEST(PaymentPage, TheCheckMarkKeepsItsGapFromALongMethodName) {
  const QString name = QStringLiteral("International credit and debit cards through the operator's gateway");
  for (const bool dark : {false, true}) {
    ShopRig rig({420, 820});
    preparePayment(rig);
    rig.shop.methods = {method(1, name), method(2, "Card")};
    rig.showPage(tk::mk<PaymentPage>(v2Order()), dark ? tessel::Brightness::dark : tessel::Brightness::light);
    rig.t.tap(byText(name));
    rig.settle();
    const tk::Rect text = rig.t.globalRect(byText(name));
    std::optional<tk::Rect> mark;
    for (tk::Element* e : rig.t.elements(tk::test::byType<tessel::GlyphIcon>())) {
      const auto& icon = static_cast<const tessel::GlyphIcon&>(e->view());
      if (icon.glyph == ShopGlyphs::check())
        mark = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
    }
    ASSERT_TRUE(mark.has_value());
    EXPECT_GE(mark->left - text.right, 12.0 - 0.5) << dark;
    rig.shot(QStringLiteral("payment-long-method-%1").arg(dark ? "dark" : "light"));
  }
}

// The order section's spacing above its deduction rows: the PPanel discount keeps a gap of its own
// over the row's, so it stands 16 px under the price; the order's own deductions follow 8 px apart.
TEST(PaymentPage, DeductionRowsKeepTheirGapsUnderThePrice) {
  struct Case {
    const char* panel;
    bool ppanel;
    QString above, below;
    double gap;
  };
  const QString price = en().originalPrice();
  const QString surplus = en().oldPlanDeduction() + ":";
  const std::vector<Case> cases{
      {"ppanel", true, price, en().discountAmount(), 16},
      {"v2board", false, price, surplus, 8},
      {"v2board", false, surplus, en().couponDeduction(), 8},
  };
  for (const Case& c : cases)
    for (const bool dark : {false, true}) {
      ShopRig rig({1100, 760}, c.panel);
      preparePayment(rig);
      rig.shop.order.surplusAmount = 200;
      rig.shop.order.discountAmount = 300;
      rig.showPage(tk::mk<PaymentPage>(c.ppanel ? ppanelPurchase() : v2Order()), dark ? tessel::Brightness::dark : tessel::Brightness::light);
      const tk::Rect upper = rig.t.globalRect(byText(c.above));
      const tk::Rect lower = rig.t.globalRect(byText(c.below));
      EXPECT_NEAR(lower.top - upper.bottom, c.gap, 0.5) << c.panel << " " << c.below.toStdString() << " " << dark;
      if (c.ppanel) rig.shot(QStringLiteral("payment-ppanel-discount-%1").arg(dark ? "dark" : "light"));
    }
}

// The pay button's label reads against its fill whether the button can be pressed or not (before
// a method is chosen it cannot), light and dark.
TEST(PaymentPage, ThePayButtonsLabelReadsWhenDisabledToo) {
  for (const bool dark : {false, true})
    for (const bool chosen : {false, true}) {
      ShopRig rig({1100, 760});
      preparePayment(rig);
      rig.showPage(tk::mk<PaymentPage>(v2Order()), dark ? tessel::Brightness::dark : tessel::Brightness::light);
      if (chosen) {
        rig.t.tap(byText("Card"));
        rig.settle();
      }
      const tk::Rect label = rig.t.globalRect(byText(en().immediatelyPay(), true));
      const QImage img = rig.t.renderToImage();
      // The fill beside the label, inside the 50 px button.
      const tk::Color fill = tk::test::pixelAt(img, {label.left - 40, (label.top + label.bottom) / 2});
      double strongest = 0;
      for (double y = label.top; y < label.bottom; y += 1)
        for (double x = label.left; x < label.right; x += 1) {
          const tk::Color c = tk::test::pixelAt(img, {x, y});
          strongest = std::max(strongest, std::max({std::abs(c.r - fill.r), std::abs(c.g - fill.g), std::abs(c.b - fill.b)}));
        }
      EXPECT_GT(strongest, 0.25) << "dark " << dark << " chosen " << chosen;
      rig.shot(QStringLiteral("payment-pay-button-%1-%2").arg(chosen ? "enabled" : "disabled", dark ? "dark" : "light"));
    }
}

TEST(PaymentPage, RefreshWaitsAreWholeSecondsTruncated) {
  ShopRig rig;
  preparePayment(rig);
  rig.showPage(tk::mk<PaymentPage>(v2Order()));
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  // 1.2 s after the last refresh: 0.3 s are left, which reads as 0 seconds.
  rig.advance(1200 - 480 - 16);
  rig.t.tap(testing::byTooltip(en().refresh()));
  rig.settle();
  EXPECT_TRUE(rig.banners.contains(en().pleaseWaitSeconds(0)));
}

PlanDetail monthlyPlan() {
  PlanDetail d;
  d.id = 1;
  d.name = "Pro";
  d.transferEnable = 100;
  d.deviceLimit = 3;
  d.monthPrice = 900;
  d.quarterPrice = 2500;
  d.unitPrice = 1000;
  return d;
}

// The default period is chosen once the subscription is known: a signed-in user's page asks for
// it first, so a requested reset option the user may not buy does not leave nothing selected.
TEST(PlanDetail, TheDefaultWaitsForTheSubscriptionOfASignedInUser) {
  struct Case {
    const char* name;
    bool signedIn;
    bool known;  // a subscription of another plan held before the page opens
    const char* selected;
  } cases[] = {
      {"signed in, not known", true, false, "month"},
      {"signed in, known", true, true, "month"},
      {"nobody signed in", false, false, "reset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::testing::FakePanel account;
    account.signedInNow = c.signedIn;
    ShopRig rig({1100, 760}, QStringLiteral("v2board"), &account);
    if (c.known) rig.container->notifier(subscribeInfoStateProvider)->updateSubscribeInfo(SubscribeInfo{});
    PlanDetail d = monthlyPlan();
    d.resetPrice = 500;
    rig.showPage(tk::mk<PlanDetailScaffold>(d, QString("reset_price")));
    rig.settle();
    const QString label = QString(c.selected) == "month" ? en().month() : en().resetPrice();
    tk::SemanticsNode* node = rig.node(label);
    ASSERT_NE(node, nullptr) << label.toStdString();
    EXPECT_TRUE(node->config.isSelected);
  }
}

TEST(PlanDetail, TwoBuyPressesInOneFrameMakeOneOrder) {
  ShopRig rig;
  rig.showPage(tk::mk<PlanDetailScaffold>(monthlyPlan(), QString("quarter_price")));
  rig.shop.held = true;
  rig.t.tap(byText(en().buyNow()));
  rig.t.tap(byText(en().buyNow()));
  rig.settle();
  rig.shop.release();
  rig.settle();
  EXPECT_EQ(rig.shop.createCalls, 1);
  EXPECT_TRUE(rig.hasText(en().orderInfo()));
}

// The remote-control activate key of the buy button orders like a press.
TEST(PlanDetail, TheBuyButtonsActivateKeyOrdersLikeAPress) {
  ShopRig rig;
  rig.showPage(tk::mk<PlanDetailScaffold>(monthlyPlan(), QString("quarter_price")));
  const auto wrapperOf = [&rig]() -> const widgets::TvActivateWrapper* {
    auto found = rig.t.elements(tk::test::ancestor(byText(en().buyNow()), tk::test::byType<widgets::TvActivateWrapper>()));
    return found.empty() ? nullptr : dynamic_cast<const widgets::TvActivateWrapper*>(&found.front()->view());
  };
  const widgets::TvActivateWrapper* wrapper = wrapperOf();
  ASSERT_NE(wrapper, nullptr);
  rig.shop.held = true;
  wrapper->onActivate();
  rig.settle();
  rig.shop.release();
  rig.settle();
  EXPECT_EQ(rig.shop.createCalls, 1);
  EXPECT_TRUE(rig.hasText(en().orderInfo()));
}

// Buy goes on while the chosen tier is still being priced (the button stays enabled); once priced,
// the payment page asks for the pre-priced amount. PPanel orders on the payment page.
TEST(PlanDetail, BuyGoesOnWhileTheChosenTierIsPricedAndPaysThePrePrice) {
  for (const bool priced : {false, true}) {
    SCOPED_TRACE(priced ? "priced" : "pricing");
    ShopRig rig({1100, 760}, "ppanel");
    PlanDetail d = monthlyPlan();
    d.billingOptions = QList<PlanBillingOption>{quarterTier()};
    rig.shop.pre[3] = PpanelOrderPre{3000, 2400, 600, 0, 0};
    rig.shop.methods = {method(2, "Card")};
    if (!priced) rig.shop.heldPre = 1;
    rig.showPage(tk::mk<PlanDetailScaffold>(d));
    rig.settle();
    auto found = rig.t.elements(tk::test::ancestor(byText(en().buyNow()), tk::test::byType<tessel::FilledButton>()));
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(bool(static_cast<const tessel::FilledButton&>(found.front()->view()).onPressed));
    EXPECT_EQ(rig.hasText("¥24.00"), priced);
    rig.t.tap(byText(en().buyNow()));
    rig.settle();
    EXPECT_EQ(rig.shop.createCalls, 0);
    EXPECT_TRUE(rig.hasText(en().orderInfo()));
    if (priced) {
      EXPECT_TRUE(rig.hasText(en().immediatelyPay() + " ¥24.00", true));
    } else {
      rig.shop.releasePre();
    }
    rig.settle();
  }
}

// Every PPanel tier is priced at once: all previews are out before the first answer comes.
TEST(PlanDetail, EveryTierIsPricedAtOnce) {
  ShopRig rig({1100, 760}, "ppanel");
  PlanDetail d = monthlyPlan();
  QList<PlanBillingOption> tiers;
  for (int q : {1, 3, 12}) {
    PlanBillingOption t;
    t.quantity = q;
    t.price = 1000 * q;
    t.type = QString("ppanel_q_%1").arg(q);
    t.months = q;
    tiers << t;
    rig.shop.pre[q] = PpanelOrderPre{1000 * q, 900 * q, 100 * q, 0, 0};
  }
  d.billingOptions = tiers;
  rig.shop.pre.erase(3);  // that tier's preview fails and keeps the plan price
  rig.shop.heldPre = 3;
  rig.showPage(tk::mk<PlanDetailScaffold>(d));
  EXPECT_EQ(rig.shop.preCalls, 3);
  rig.shop.releasePre();
  rig.settle();
  EXPECT_TRUE(rig.hasText("¥9.00"));
  EXPECT_TRUE(rig.hasText("¥30.00"));
  EXPECT_TRUE(rig.hasText("¥108.00"));
}

// The applied coupon's box reads the sale label, a colon and the discount with no space between.
TEST(PlanDetail, ACouponShowsInTheSummary) {
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    ShopRig rig;
    rig.shop.coupon = Json{{"id", 2}, {"name", "Five off"}, {"code", "FIVE"}, {"type", 1}, {"value", 100}};
    rig.showPage(tk::mk<PlanDetailScaffold>(monthlyPlan(), QString("month_price")), b);
    rig.t.tap(tk::test::byType<tessel::TextField>());
    rig.t.enterText(tk::test::byType<tessel::TextField>(), "FIVE");
    rig.settle();
    rig.t.tap(byText(en().check()));
    rig.settle();
    EXPECT_TRUE(rig.hasText("Five off"));
    EXPECT_TRUE(rig.hasText("¥8.00"));
    EXPECT_TRUE(rig.hasText("-¥1.00"));
    EXPECT_TRUE(rig.hasText(en().sale() + ":", true));
    EXPECT_FALSE(rig.hasText(en().sale() + ": ", true));
    rig.shot(b == tessel::Brightness::dark ? "plan-detail-coupon-dark" : "plan-detail-coupon-light");
  }
}

// A panel call that finds the session ended hands it to the app, which shows the sign-in; the
// page shows nothing of the failure, neither as its error view nor as a banner.
TEST(ShopPages, AnEndedSessionLeadsToTheSignInAndShowsNoFailure) {
  struct Case {
    const char* name;
    std::function<void(ShopRig&)> run;
    const char* panel = "v2board";
  } cases[] = {
      {"orders load",
       [](ShopRig& rig) {
         rig.shop.sessionOver = true;
         rig.showPage(tk::mk<OrdersSheet>());
       }},
      {"order cancel",
       [](ShopRig& rig) {
         rig.shop.orders = {monthlyOrder("2024000009", 0)};
         rig.showPage(tk::mk<OrdersSheet>());
         rig.shop.sessionOver = true;
         rig.t.tap(byText(en().cancel()));
       }},
      {"payment page load",
       [](ShopRig& rig) {
         rig.shop.sessionOver = true;
         rig.showPage(tk::mk<PaymentPage>(v2Order()));
       }},
      {"leaving cancels the unpaid order",
       [](ShopRig& rig) {
         rig.showPage(tk::mk<tk::SizedBox>(10, 10));
         auto route = std::make_shared<tessel::CardPageRoute>([](tk::BuildContext&) { return tk::mk<PaymentPage>(v2Order()); });
         auto pushed = rig.nav->currentState()->push(route);
         rig.settle();
         rig.shop.sessionOver = true;
         auto popped = rig.nav->currentState()->maybePop();
         rig.settle();
         rig.t.tap(byText(en().continueCancel()));
       }},
      {"coupon check",
       [](ShopRig& rig) {
         rig.showPage(tk::mk<PlanDetailScaffold>(monthlyPlan(), QString("month_price")));
         rig.t.tap(tk::test::byType<tessel::TextField>());
         rig.t.enterText(tk::test::byType<tessel::TextField>(), "FIVE");
         rig.settle();
         rig.shop.sessionOver = true;
         rig.t.tap(byText(en().check()));
       }},
      {"payment page refresh",
       [](ShopRig& rig) {
         rig.showPage(tk::mk<PaymentPage>(v2Order()));
         rig.shop.sessionOver = true;
         rig.t.tap(testing::byTooltip(en().refresh()));
       }},
      {"plan detail refresh",
       [](ShopRig& rig) {
         PlanDetail d = monthlyPlan();
         d.billingOptions = QList<PlanBillingOption>{quarterTier()};
         rig.shop.pre[3] = PpanelOrderPre{3000, 2400, 600, 0, 0};
         rig.showPage(tk::mk<PlanDetailScaffold>(d));
         rig.shop.sessionOver = true;
         rig.t.tap(testing::byTooltip(en().refresh()));
       },
       "ppanel"},
      {"tier price previews",
       [](ShopRig& rig) {
         PlanDetail d = monthlyPlan();
         d.billingOptions = QList<PlanBillingOption>{quarterTier()};
         rig.shop.pre[3] = PpanelOrderPre{3000, 2400, 600, 0, 0};
         rig.shop.sessionOver = true;
         rig.showPage(tk::mk<PlanDetailScaffold>(d));
       },
       "ppanel"},
  };
  for (const Case& c : cases) {
    ShopRig rig({1100, 760}, QString::fromLatin1(c.panel));
    preparePayment(rig);
    c.run(rig);
    rig.settle();
    EXPECT_GE(rig.shop.sessionEnds, 1) << c.name;
    EXPECT_FALSE(rig.hasText(FakeShop::kEnded, true)) << c.name;
    EXPECT_FALSE(rig.hasText(en().checkCouponFailed())) << c.name;
    EXPECT_TRUE(rig.banners.isEmpty()) << c.name << ": " << rig.banners.join(" | ").toStdString();
  }
}

TEST(PaymentWebView, StaysOnHttpsWithoutMixedContentOrPermissionsAndClosesOnSuccess) {
  ShopRig rig;
  rig.showPage(tk::mk<tk::SizedBox>(10, 10));
  auto result = std::make_shared<std::optional<bool>>();
  auto route = std::make_shared<tessel::CardPageRoute>(
      [](tk::BuildContext&) { return tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1"); });
  auto pushed = rig.nav->currentState()->push(route);
  pushed.onSettled([result, pushed] {
    const std::any a = pushed.get();
    *result = a.has_value() && a.type() == typeid(bool) && std::any_cast<bool>(a);
  });
  rig.settle();
  auto surface = rig.web.last();
  ASSERT_TRUE(surface);
  EXPECT_TRUE(surface->config.settings.blockMixedContent);
  ASSERT_TRUE(surface->events.onPermission);
  EXPECT_FALSE(surface->events.onPermission(QUrl("https://pay.example"), tk::WebPermission::camera));
  surface->events.onLoadStart(QUrl("https://pay.example/checkout/T1?step=2"));
  rig.settle();
  EXPECT_FALSE(result->has_value());
  // A provider's gateway on another origin: the navigation goes on inside the page.
  ASSERT_TRUE(surface->events.onNavigation);
  EXPECT_EQ(surface->events.onNavigation(QUrl("https://gateway.example/cashier?o=T1")), std::optional<bool>(true));
  rig.settle();
  EXPECT_FALSE(result->has_value());
  // Its success page on yet another origin counts, and goes on too.
  EXPECT_EQ(surface->events.onNavigation(QUrl("https://panel.example/Order/Success?trade_no=T1")), std::optional<bool>(true));
  rig.settle();
  EXPECT_EQ(*result, std::optional<bool>(true));
}

// The bar follows every progress report by itself; whether the spinner shows (progress below a
// tenth) is read only when the page itself is built, such as on a theme change or at load start.
TEST(PaymentWebView, TheSpinnerShowsBelowATenthAsThePageBuilds) {
  ShopRig rig({420, 820});
  auto page = [] { return tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1"); };
  rig.showPage(page());
  auto surface = rig.web.last();
  ASSERT_TRUE(surface);
  auto barValue = [&]() -> std::optional<double> {
    const std::vector<tk::Element*> bars = rig.t.elements(tk::test::byType<tessel::LinearProgressIndicator>());
    if (bars.empty()) return -1.0;
    return static_cast<const tessel::LinearProgressIndicator&>(bars.front()->view()).value;
  };
  auto spinner = [&] { return rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()); };
  struct Step {
    const char* name;
    std::function<void()> act;
    std::optional<double> bar;  // -1: no bar
    bool spinner;
  } steps[] = {
      {"load start", [&] { surface->events.onLoadStart(QUrl("https://pay.example/checkout/T1")); }, std::nullopt, true},
      {"5 %", [&] { surface->events.onProgress(5); }, 0.05, true},
      {"60 %, the page not built", [&] { surface->events.onProgress(60); }, 0.6, true},
      {"a theme change builds the page", [&] { rig.showPage(page(), tessel::Brightness::dark); }, 0.6, false},
      {"90 %", [&] { surface->events.onProgress(90); }, 0.9, false},
      {"a new load starts at 0", [&] { surface->events.onLoadStart(QUrl("https://pay.example/checkout/T1?step=2")); }, std::nullopt, true},
      {"8 %, then a build", [&] { surface->events.onProgress(8); rig.showPage(page()); }, 0.08, true},
      {"load stop", [&] { surface->events.onLoadStop(QUrl("https://pay.example/checkout/T1?step=2")); }, -1, false},
  };
  for (const Step& step : steps) {
    step.act();
    rig.settle();
    EXPECT_EQ(barValue(), step.bar) << step.name;
    EXPECT_EQ(spinner(), step.spinner) << step.name;
    EXPECT_EQ(rig.web.last(), surface) << step.name;
  }
}

TEST(PaymentWebView, ThePageLiesBelowTheAppBarSoItIsShown) {
  for (const tk::Size size : {tk::Size{1100, 760}, tk::Size{420, 820}}) {
    ShopRig rig(size);
    rig.showPage(tk::mk<tk::SizedBox>(10, 10));
    auto route = std::make_shared<tessel::CardPageRoute>(
        [](tk::BuildContext&) { return tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1"); });
    auto pushed = rig.nav->currentState()->push(route);
    rig.settle();
    auto surface = rig.web.last();
    ASSERT_TRUE(surface);
    surface->finishLoad();
    rig.settle();
    rig.t.renderToImage();
    // Nothing of the page's frame paints over it, so the surface is on the screen.
    ASSERT_TRUE(surface->placement.has_value()) << size.width;
    EXPECT_FALSE(surface->placement->covered) << size.width;
    EXPECT_FALSE(surface->placement->visible.isEmpty()) << size.width;
  }
}

// An address that cannot be reached: the page's surface is kept, hidden (it would cover the error
// view), with its page; the error view is the glyph, the failure and Retry, which reloads that
// page; leaving goes through the frame's back, which asks first.
TEST(PaymentWebView, AnUnreachableAddressShowsTheErrorViewAndRetryReloadsIt) {
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    ShopRig rig({420, 820});
    rig.showPage(tk::mk<tk::SizedBox>(10, 10), b);
    auto route = std::make_shared<tessel::CardPageRoute>(
        [](tk::BuildContext&) { return tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1?sign=secret"); });
    auto pushed = rig.nav->currentState()->push(route);
    rig.settle();
    std::shared_ptr<tk::FakeWebSurface> first = rig.web.last();
    ASSERT_TRUE(first);
    first->failLoad("network", "net::ERR_CONNECTION_REFUSED");
    rig.settle();
    rig.t.renderToImage();
    EXPECT_FALSE(*first->gone);
    EXPECT_EQ(rig.web.alive(), 1);
    EXPECT_TRUE(!first->placement || first->placement->covered || first->placement->visible.isEmpty()) << "hidden in error";
    EXPECT_TRUE(rig.hasText("network: net::ERR_CONNECTION_REFUSED"));
    EXPECT_FALSE(rig.hasText("pay.example", true));
    EXPECT_EQ(rig.t.elements(tk::test::byType<tessel::FilledButton>()).size(), 1u);
    EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::OutlinedButton>()));
    EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::ActivityIndicator>()));
    EXPECT_FALSE(rig.t.exists(tk::test::byType<tessel::LinearProgressIndicator>()));
    // Glyph, text and button stand in one centred column, in that order, 16 and 24 px apart.
    const tk::Rect button = rig.t.globalRect(tk::test::byType<tessel::FilledButton>());
    const tk::Rect text = rig.t.globalRect(byText("network: net::ERR_CONNECTION_REFUSED"));
    EXPECT_NEAR(button.center().dx, 210, 1);
    EXPECT_NEAR(text.center().dx, 210, 1);
    EXPECT_NEAR(button.top - text.bottom, 24, 1);
    rig.shot(b == tessel::Brightness::dark ? "payment-web-unreachable-dark" : "payment-web-unreachable-light");

    rig.t.tap(byText(en().retry()));
    rig.settle();
    EXPECT_EQ(rig.web.last(), first) << "the same page, reloaded";
    EXPECT_EQ(first->reloads, 1);
    EXPECT_FALSE(rig.hasText("network: net::ERR_CONNECTION_REFUSED"));
    first->failLoad("network", "net::ERR_CONNECTION_REFUSED");
    rig.settle();
    rig.t.tap(testing::byTooltip(en().back()));
    rig.settle();
    EXPECT_TRUE(rig.hasText(en().paymentConfirmTitle()));
  }
}

// The error view lies on the page's own background, as the rest of the page does: no lighter
// block under the bar in light, the same in dark.
TEST(PaymentWebView, TheErrorViewLiesOnThePagesBackground) {
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    ShopRig rig({420, 820});
    rig.showPage(tk::mk<tk::SizedBox>(10, 10), b);
    auto route = std::make_shared<tessel::CardPageRoute>(
        [](tk::BuildContext&) { return tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1"); });
    auto pushed = rig.nav->currentState()->push(route);
    rig.settle();
    ASSERT_TRUE(rig.web.last());
    rig.web.last()->failLoad("network", "net::ERR_CONNECTION_REFUSED");
    rig.settle();
    const std::vector<tk::Element*> pages = rig.t.elements(tk::test::byType<PaymentWebViewPage>());
    ASSERT_FALSE(pages.empty());
    const QColor page = tessel::Theme::of(*pages.front())->scaffoldBackgroundColor().qt();
    const QImage shot = rig.t.renderToImage();
    ks::testing::saveToGallery(shot, QString("payment_web_error_") + (b == tessel::Brightness::dark ? "dark" : "light"));
    const double ratio = shot.width() / 420.0;
    // Low on the page, clear of the centred glyph, texts and buttons.
    const QColor at = shot.pixelColor(int(12 * ratio), int(760 * ratio));
    const int off = std::abs(at.red() - page.red()) + std::abs(at.green() - page.green()) + std::abs(at.blue() - page.blue());
    EXPECT_LE(off, 6) << (b == tessel::Brightness::dark ? "dark " : "light ") << at.name().toStdString() << " on "
                      << page.name().toStdString();
  }
}

// Leaving the in-app payment page: back first walks the web page's own history; then the leave
// question decides (completed: true, cancel payment: false, continue or dismissed: the page
// stays).
TEST(PaymentWebView, BackWalksTheHistoryThenTheQuestionDecides) {
  struct Case {
    const char* name;
    int history;
    std::optional<QString> answer;  // the question's button; none: dismissed
    int backs;               // back presses
    std::optional<bool> result;  // none: the page stays
    bool asked;
  };
  const Case cases[] = {
      {"history first", 2, std::nullopt, 2, std::nullopt, false},
      {"completed", 0, en().paymentCompleted(), 1, true, true},
      {"cancel payment", 1, en().cancelPayment(), 2, false, true},
      {"continue", 0, en().continuePayment(), 1, std::nullopt, true},
      {"dismissed", 0, std::nullopt, 1, std::nullopt, true},
  };
  for (const Case& c : cases) {
    ShopRig rig;
    rig.showPage(tk::mk<tk::SizedBox>(10, 10));
    auto result = std::make_shared<std::optional<std::any>>();
    auto route = std::make_shared<tessel::CardPageRoute>(
        [](tk::BuildContext&) { return tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1"); });
    auto pushed = rig.nav->currentState()->push(route);
    pushed.onSettled([result, pushed] { *result = pushed.get(); });
    rig.settle();
    auto surface = rig.web.last();
    ASSERT_TRUE(surface) << c.name;
    surface->history = c.history;
    surface->finishLoad();
    rig.settle();
    for (int i = 0; i < c.backs; ++i) {
      rig.t.tap(testing::byTooltip(en().back()));
      rig.settle();
    }
    EXPECT_EQ(surface->backs, std::min(c.backs, c.history)) << c.name;
    EXPECT_EQ(rig.hasText(en().paymentConfirmTitle()), c.asked) << c.name;
    if (c.asked) {
      // The answers continue, cancel, completed, stacked by the kit's alert: the second and the
      // last from the top, the first at the bottom.
      const double a = rig.t.globalRect(byText(en().continuePayment())).top;
      const double b = rig.t.globalRect(byText(en().cancelPayment())).top;
      const double d = rig.t.globalRect(byText(en().paymentCompleted())).top;
      EXPECT_TRUE(b < d && d < a) << c.name << ": " << b << ", " << d << ", " << a;
      if (c.answer) rig.t.tap(byText(*c.answer));
      else rig.t.tapAt({8, 700});  // outside the question: it may be dismissed
      rig.settle();
    }
    if (!c.result) {
      EXPECT_FALSE(result->has_value()) << c.name;
      EXPECT_TRUE(rig.t.exists(tk::test::byType<PaymentWebViewPage>())) << c.name;
      EXPECT_FALSE(rig.hasText(en().paymentConfirmTitle())) << c.name;
      continue;
    }
    ASSERT_TRUE(result->has_value() && (*result)->type() == typeid(bool)) << c.name;
    EXPECT_EQ(std::any_cast<bool>(**result), *c.result) << c.name;
  }
}

// Only the main frame's failure shows the error view; a frame inside the page fails quietly.
TEST(PaymentWebView, OnlyAMainFrameFailureShowsTheErrorView) {
  for (const bool mainFrame : {true, false}) {
    ShopRig rig;
    rig.showPage(tk::mk<PaymentWebViewPage>("https://pay.example/checkout/T1"));
    auto surface = rig.web.last();
    ASSERT_TRUE(surface);
    surface->failLoad("http", "HTTP 500", mainFrame);
    rig.settle();
    EXPECT_EQ(rig.hasText("http: HTTP 500"), mainFrame) << mainFrame;
    EXPECT_EQ(rig.t.exists(byText(en().retry())), mainFrame) << mainFrame;
  }
}

TEST(PaymentWebView, WebPagesLoadAndOtherLinksShowTheError) {
  struct Case { const char* link; bool loads; };
  for (const Case c : {Case{"http://pay.example/checkout/T1", true}, Case{"https://pay.example/checkout/T1", true},
                       Case{"javascript:alert(1)", false}, Case{"file:///tmp/pay.html", false}}) {
    ShopRig rig;
    rig.showPage(tk::mk<PaymentWebViewPage>(c.link));
    ASSERT_EQ(bool(rig.web.last()), c.loads) << c.link;
    if (c.loads) {
      EXPECT_EQ(rig.web.last()->config.url, QUrl(c.link)) << c.link;
    }
    EXPECT_EQ(rig.hasText(QStringLiteral("Failed to open payment page")), !c.loads) << c.link;
    EXPECT_FALSE(rig.hasText(en().openPaymentPageFailed())) << "no colon left hanging: " << c.link;
  }
}

TEST(CheckoutDialog, CountsDownAfterTheFirstPressAndFollowsThePanel) {
  ShopRig rig;
  rig.showPage(tk::mk<tk::SizedBox>(10, 10));
  auto paid = std::make_shared<int>(0);
  auto status = std::make_shared<int>(0);
  auto dialog = tk::mk<widgets::PaymentCheckoutDialog>();
  dialog->tradeNo = "T1";
  dialog->qrKind = true;
  dialog->data = "https://qr.example/T1";
  dialog->onPaid = [paid] { ++*paid; };
  auto asked = std::make_shared<QStringList>();
  dialog->checkStatus = [status, asked](QString no, bool fromDialog) -> QCoro::Task<int> {
    *asked << no + (fromDialog ? " from the dialog" : "");
    co_return *status;
  };
  auto shown = rig.dialogs.showCommonDialog(dialog, nullptr, false);
  rig.settle();
  EXPECT_TRUE(rig.hasText(en().scanCodeToPay()));
  rig.t.tap(byText(en().iHavePaid()));
  rig.settle();
  EXPECT_TRUE(rig.hasText(en().orderPaidWaiting()));
  EXPECT_TRUE(rig.hasText(en().iHavePaidCountdown(10)));
  rig.advance(3000);
  EXPECT_TRUE(rig.hasText(en().iHavePaidCountdown(7)));
  rig.advance(8000);
  *status = 3;
  rig.t.tap(byText(en().iHavePaid()));
  rig.settle();
  EXPECT_EQ(*paid, 1);
  ASSERT_FALSE(asked->isEmpty());
  for (const QString& call : *asked) EXPECT_EQ(call, "T1 from the dialog");
  EXPECT_FALSE(rig.hasText(en().scanCodeToPay()));
}

// What each button makes of the panel's answer: the dialog closes only for a paid order, for an
// order the panel cancelled (no cancel callback) or for a cancellation the user confirmed (then
// the callback); otherwise it stays with a banner or the waiting text, both buttons usable again.
TEST(CheckoutDialog, EachAnswerClosesOrKeepsTheDialog) {
  struct Case {
    const char* name;
    bool thinkAgain;          // which button
    std::optional<int> status;  // none: the check fails
    std::optional<bool> confirmCancel;  // the cancellation question's answer, when it is asked
    bool closed;
    int paid, cancels;
    QString banner;           // empty: none
    QString text;             // shown in the dialog afterwards (when it stays)
  };
  const Case cases[] = {
      {"paid: completed", false, 3, std::nullopt, true, 1, 0, {}, {}},
      {"paid: opening", false, 1, std::nullopt, true, 1, 0, {}, {}},
      {"waiting", false, 0, std::nullopt, false, 0, 0, {}, en().orderPaidWaiting()},
      {"cancelled by the panel", false, 2, std::nullopt, true, 0, 0, en().orderCanceled(), {}},
      {"deducted", false, 4, std::nullopt, false, 0, 0, en().orderDeduction(), {}},
      {"no status", false, -1, std::nullopt, false, 0, 0, en().orderStatusUpdated(), {}},
      {"think again: paid after all", true, 3, std::nullopt, true, 1, 0, {}, {}},
      {"think again: declined", true, 0, false, false, 0, 0, {}, {}},
      {"think again: confirmed", true, 0, true, true, 0, 1, {}, {}},
      {"think again: the check fails", true, std::nullopt, true, true, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    ShopRig rig;
    rig.showPage(tk::mk<tk::SizedBox>(10, 10));
    auto paid = std::make_shared<int>(0);
    auto cancels = std::make_shared<int>(0);
    auto dialog = tk::mk<widgets::PaymentCheckoutDialog>();
    dialog->tradeNo = "T1";
    dialog->qrKind = false;
    dialog->onPaid = [paid] { ++*paid; };
    dialog->onCancel = [cancels]() -> QCoro::Task<bool> {
      ++*cancels;
      co_return true;
    };
    const std::optional<int> status = c.status;
    dialog->checkStatus = [status](QString, bool) -> QCoro::Task<int> {
      if (!status) throw AppException("test", "offline");
      co_return *status;
    };
    auto shown = rig.dialogs.showCommonDialog(dialog, nullptr, false);
    rig.settle();
    ASSERT_TRUE(rig.hasText(en().paymentConfirmTitle())) << c.name;
    rig.t.tap(byText(c.thinkAgain ? en().thinkAgain() : en().iHavePaid()));
    rig.settle();
    EXPECT_EQ(rig.hasText(en().cancelOrderConfirm()), c.confirmCancel.has_value()) << c.name;
    if (c.confirmCancel) {
      rig.t.tap(byText(*c.confirmCancel ? en().continueCancel() : en().confirmReturn()));
      rig.settle();
    }
    EXPECT_EQ(!rig.hasText(en().paymentConfirmTitle()), c.closed) << c.name;
    EXPECT_EQ(*paid, c.paid) << c.name;
    EXPECT_EQ(*cancels, c.cancels) << c.name;
    EXPECT_EQ(rig.banners, c.banner.isEmpty() ? QStringList{} : QStringList{c.banner}) << c.name;
    if (!c.text.isEmpty()) {
      EXPECT_TRUE(rig.hasText(c.text)) << c.name;
    }
    if (!c.closed) {
      // Idle again: no check runs, and the confirm button is back once its wait has run out.
      EXPECT_FALSE(rig.hasText(en().checkpaymentstatus())) << c.name;
      rig.advance(10000);
      rig.advance(100);
      EXPECT_TRUE(rig.hasText(en().iHavePaid())) << c.name;
    }
  }
}

// A QR-kind dialog without its code keeps the QR title and hint and shows the payment hint in
// place of the code.
TEST(CheckoutDialog, AQrDialogWithoutItsCodeShowsThePaymentHint) {
  for (const std::optional<QString>& data : {std::optional<QString>("https://qr.example/T1"), std::optional<QString>()}) {
    ShopRig rig;
    rig.showPage(tk::mk<tk::SizedBox>(10, 10));
    auto dialog = tk::mk<widgets::PaymentCheckoutDialog>();
    dialog->tradeNo = "T1";
    dialog->qrKind = true;
    dialog->data = data;
    dialog->checkStatus = [](QString, bool) -> QCoro::Task<int> { co_return 0; };
    auto shown = rig.dialogs.showCommonDialog(dialog, nullptr, false);
    rig.settle();
    EXPECT_TRUE(rig.hasText(en().scanCodeToPay()));
    EXPECT_TRUE(rig.hasText(en().scancodetopay()));
    EXPECT_EQ(rig.t.exists(tk::test::byType<widgets::QrCodeView>()), data.has_value());
    EXPECT_EQ(rig.hasText(en().paymentConfirmDescription()), !data.has_value());
  }
}

// A status check that fails names its failure after the label in its full text form: unlike the
// shop screens, the dialog keeps a leading "Exception: ".
TEST(CheckoutDialog, AFailedStatusCheckNamesItsFailure) {
  ShopRig rig;
  rig.showPage(tk::mk<tk::SizedBox>(10, 10));
  auto dialog = tk::mk<widgets::PaymentCheckoutDialog>();
  dialog->tradeNo = "T1";
  dialog->qrKind = false;
  dialog->checkStatus = [](QString, bool) -> QCoro::Task<int> {
    throw AppException("test", "Exception: the panel is offline");
    co_return 0;
  };
  auto shown = rig.dialogs.showCommonDialog(dialog, nullptr, false);
  rig.settle();
  rig.t.tap(byText(en().iHavePaid()));
  rig.settle();
  EXPECT_EQ(rig.banners, QStringList{en().checkOrderStatusFailed() + ": Exception: the panel is offline"}) << rig.banners.join(" | ").toStdString();
  EXPECT_TRUE(rig.hasText(en().paymentConfirmTitle()));
}

TEST(SspanelShop, UsesWebLinksAndKeepsTheSignedInPartOffTheScreen) {
  ShopRig rig;
  rig.shop.link = account::ShopLink{QDateTime::currentDateTimeUtc().addSecs(300), "https://panel.example/user/shop?session=secret"};
  FakeShop* shop = &rig.shop;
  auto loader = [shop]() { return shop->fetchSspanelShopLink(); };
  rig.showPage(tk::mk<SspanelShopFragment>(loader));
  EXPECT_TRUE(rig.hasText("Buy a plan"));
  EXPECT_TRUE(rig.hasText("Shop link"));
  EXPECT_TRUE(rig.hasText("https://panel.example/…"));
  EXPECT_FALSE(rig.t.exists(byText("secret", true)));
  rig.t.tap(byText(en().copyLink()));
  rig.settle();
  EXPECT_EQ(rig.clipboard->contents, QString("https://panel.example/user/shop?session=secret"));
  EXPECT_FALSE(rig.banners.join("|").contains("secret"));
  rig.t.tap(byText(en().sspanelShopOpenBrowser()));
  rig.settle();
  ASSERT_EQ(rig.opened.size(), 1);
  EXPECT_EQ(rig.opened[0].toString(), "https://panel.example/user/shop?session=secret");
  EXPECT_EQ(rig.shop.linkCalls, 1);

  // An http panel's link is used as well; one carrying user information is not a shop link.
  struct Other { const char* link; const char* shown; };
  for (const Other o : {Other{"http://panel.example/user/shop?session=s", "http://panel.example/…"},
                        Other{"https://me:pw@panel.example/user/shop", nullptr}}) {
    ShopRig other;
    other.shop.link = account::ShopLink{QDateTime::currentDateTimeUtc().addSecs(300), o.link};
    FakeShop* fake = &other.shop;
    other.showPage(tk::mk<SspanelShopFragment>([fake]() { return fake->fetchSspanelShopLink(); }));
    EXPECT_EQ(other.hasText(en().sspanelShopLinkLoadFailed()), !o.shown) << o.link;
    if (!o.shown) continue;
    EXPECT_TRUE(other.hasText(o.shown)) << o.link;
    other.t.tap(byText(en().sspanelShopOpenBrowser()));
    other.settle();
    ASSERT_EQ(other.opened.size(), 1) << o.link;
    EXPECT_EQ(other.opened[0].toString(), o.link);
  }
}

// The content stands centred between the bar and the bottom of the page, the same free room
// above and below it.
TEST(SspanelShop, TheContentIsCentredInThePage) {
  for (const tk::Size size : {tk::Size{1100, 760}, tk::Size{420, 820}}) {
    ShopRig rig(size);
    rig.shop.link = account::ShopLink{QDateTime::currentDateTimeUtc().addSecs(300), "https://panel.example/user/shop?session=s"};
    FakeShop* shop = &rig.shop;
    rig.showPage(tk::mk<SspanelShopFragment>([shop]() { return shop->fetchSspanelShopLink(); }));
    const auto switchers = rig.t.elements(tk::test::byType<tessel::NullStatusSwitcher>());
    ASSERT_EQ(switchers.size(), 1u);
    tk::BuildContext& body = *switchers.front();
    const double top = tessel::BuildContextExtension::contentTopPadding(body) + 24;
    const double bottom = tessel::BuildContextExtension::bottomInset(body) + 24;
    const tk::Rect page = rig.t.globalRect(tk::test::byType<tessel::NullStatusSwitcher>());
    // The bag glyph (56) and its gap (16) stand above the heading; the buttons end the column.
    const double contentTop = rig.t.globalRect(byText(en().buyPlan())).top - 56 - 16;
    const double contentBottom =
        rig.t.globalRect(tk::test::ancestor(byText(en().copyLink()), tk::test::byType<tessel::OutlinedButton>())).bottom;
    EXPECT_NEAR(contentTop - (page.top + top), page.bottom - bottom - contentBottom, 2) << size.width;
  }
}

// The body goes through the null-status switcher: its loading view while the page is not the
// visible one (nothing is asked then) and while the first link loads, then the content.
TEST(SspanelShop, ShowsTheSwitchersLoadingViewUntilTheFirstLinkIsThere) {
  ShopRig rig;
  rig.shop.link = account::ShopLink{QDateTime::currentDateTimeUtc().addSecs(300), "https://panel.example/user/shop?session=s"};
  rig.shop.held = true;
  FakeShop* shop = &rig.shop;
  // The page's activity as its page manager would give it, switched from the test.
  tk::ValueNotifier<bool> active(false);
  auto fragment = tk::mk<SspanelShopFragment>([shop]() { return shop->fetchSspanelShopLink(); });
  auto page = tk::ValueListenableBuilder<bool>(&active, [fragment](tk::BuildContext&, const bool& on, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tessel::PageActivityScope>(on, fragment);
  });
  auto switcher = [&rig]() -> const tessel::NullStatusSwitcher* {
    auto found = rig.t.elements(tk::test::byType<tessel::NullStatusSwitcher>());
    return found.size() == 1 ? static_cast<const tessel::NullStatusSwitcher*>(&found[0]->view()) : nullptr;
  };
  rig.showPage(page);
  ASSERT_NE(switcher(), nullptr);
  EXPECT_TRUE(switcher()->loading);
  EXPECT_FALSE(rig.hasText(en().buyPlan()));
  EXPECT_EQ(rig.shop.linkCalls, 0) << "a page never shown asks for no link";
  active.setValue(true);
  rig.settle();
  EXPECT_EQ(rig.shop.linkCalls, 1);
  ASSERT_NE(switcher(), nullptr);
  EXPECT_TRUE(switcher()->loading);
  EXPECT_FALSE(rig.hasText(en().buyPlan()));
  rig.shop.release();
  rig.settle();
  ASSERT_NE(switcher(), nullptr);
  EXPECT_FALSE(switcher()->loading);
  EXPECT_TRUE(rig.hasText(en().buyPlan()));
  EXPECT_TRUE(rig.hasText("https://panel.example/…"));
}

// A card whose content runs past its height fades it out at the bottom until the user scrolls
// to the end; a short content shows no band.
TEST(PlanCard, LongContentFadesOutUntilScrolledToItsEnd) {
  const auto band = tk::test::byPredicate(
      [](tk::Element* e) {
        const auto* box = dynamic_cast<const tk::DecoratedBox*>(&e->view());
        return box && box->decoration.gradient;
      },
      "fade band");
  QString longText;
  for (int i = 0; i < 40; ++i) longText += QStringLiteral("<p>Line %1 of the plan</p>").arg(i);
  for (const bool isLong : {true, false}) {
    ShopRig rig({1100, 760});
    rig.shop.plans = {plan(1, "Pro", 1000, std::nullopt, std::nullopt, isLong ? longText : QString("<p>Short</p>")),
                      plan(2, "Lite", 500)};
    rig.showPage(tk::mk<PlansFragment>());
    rig.settle();
    rig.shot(isLong ? "plan-card-fade" : "plan-card-short");
    ASSERT_TRUE(rig.hasText(isLong ? "Pro" : "Lite"));
    EXPECT_EQ(rig.t.exists(band), isLong);
    if (!isLong) continue;
    // The wheel over the content, just above the band.
    const tk::Offset over = rig.t.center(band) - tk::Offset{0, 40};
    for (int i = 0; i < 20; ++i) rig.t.scroll(over, {0, 400});
    rig.settle();
    EXPECT_FALSE(rig.t.exists(band));
  }
}

// A failed load names itself in the error colour above Retry.
TEST(PlansPage, ALoadFailureShowsItsTextInTheErrorColour) {
  ShopRig rig;
  rig.shop.plansError = "offline";
  rig.showPage(tk::mk<PlansFragment>());
  const tk::Text* text = nullptr;
  tk::Element* at = nullptr;
  for (tk::Element* e : rig.t.elements(tk::test::ancestor(byText(en().gettingPlanInfoFailed()), tk::test::byType<tk::Text>())))
    if (const auto* t = dynamic_cast<const tk::Text*>(&e->view())) {
      text = t;
      at = e;
    }
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->style.color.has_value());
  EXPECT_EQ(*text->style.color, tessel::Theme::of(*at)->colorScheme()->error);
  EXPECT_TRUE(rig.hasText(en().retry()));
}

// A failed detail load: the label, ": " and the failure's text as it is, without "Exception: ".
TEST(PlansPage, AFailedDetailLoadNamesItsFailure) {
  ShopRig rig;
  rig.shop.plans = {plan(1, "Pro", 1000)};
  rig.shop.detailError = "Exception: plan gone ";
  rig.showPage(tk::mk<PlansFragment>());
  rig.tapFirst(byText(en().buy()));
  rig.settle();
  EXPECT_TRUE(rig.banners.contains(en().gettingPlanInfoFailed() + ": plan gone ")) << rig.banners.join(" | ").toStdString();
}

// Tabs that do not fit the width scroll sideways: the last one can be brought into view whole.
TEST(PlansPage, FilterTabsScrollSidewaysWhenTheyDoNotFit) {
  ShopRig rig({200, 700});
  rig.shop.plans = {plan(1, "Pro", 1000)};
  rig.showPage(tk::mk<PlansFragment>());
  rig.shot("plans-tabs-too-narrow");
  const tk::Rect before = rig.t.globalRect(byText(en().oneTimePrice()));
  EXPECT_GT(before.right, 200);
  rig.t.drag(byText(en().all()), {-300, 0});
  rig.settle();
  const tk::Rect after = rig.t.globalRect(byText(en().oneTimePrice()));
  EXPECT_LE(after.right, 200);
  EXPECT_GE(after.left, 0);
}

// The periods are named as the plans load: a language switch shows in them after the next load.
TEST(PlanCard, PeriodLabelsFollowALanguageSwitchAtTheNextLoad) {
  ShopRig rig({1100, 760});
  auto pro = std::make_shared<Plan>(*plan(1, "Pro", 1000));
  pro->quarterPrice = 2700;
  rig.shop.plans = {pro};
  tk::ValueNotifier<QLocale> language(QLocale(QLocale::English));
  const std::vector<tk::DelegatePtr> delegates = ks::testing::kitSettings(rig.nav).localizationsDelegates;
  ShopApi* api = &rig.shop;
  tk::WebPlatform* web = &rig.web;
  auto around = [&language, delegates, api, web](tk::ViewPtr child) -> tk::ViewPtr {
    tk::ViewPtr scoped = ks::testing::viewScoped(tk::mk<ShopApiScope>(api, tk::mk<tk::WebPlatformScope>(web, std::move(child))));
    return tk::ValueListenableBuilder<QLocale>(
        &language, [delegates, scoped](tk::BuildContext&, const QLocale& l, const tk::ViewPtr&) -> tk::ViewPtr {
          return tk::mk<tk::Localizations>(l, delegates, scoped);
        });
  };
  rig.t.pumpView(tk::mk<tk::ProviderScope>(
      ks::testing::kitRoot(tk::mk<PlansFragment>(), rig.nav, tessel::Brightness::light, {}, around), rig.container.get()));
  rig.settle();
  ASSERT_TRUE(rig.hasText("Monthly"));
  ASSERT_TRUE(rig.hasText("Quarterly"));
  // French shows the English period names, so the switch goes to Russian.
  language.setValue(QLocale(QLocale::Russian, QLocale::Russia));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Monthly"));
  EXPECT_FALSE(rig.hasText("Ежемесячно"));
  const AppLocalizations& ru = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::Russian, QLocale::Russia)));
  rig.t.tap(testing::byTooltip(ru.refresh()));
  rig.settle();
  EXPECT_TRUE(rig.hasText("Ежемесячно"));
  EXPECT_TRUE(rig.hasText("Ежеквартально"));
  EXPECT_FALSE(rig.hasText("Monthly"));
  rig.shot("plan-card-russian");
}

// Every period chip shows its whole label inside the chip, the selected one (bold, with its check
// mark) too, on a narrow window and a wide one.
TEST(PlanCard, TheSelectedPeriodChipKeepsItsWholeLabel) {
  for (const double width : {1100.0, 360.0}) {
    SCOPED_TRACE(width);
    ShopRig rig({width, 820});
    auto pro = std::make_shared<Plan>(*plan(1, "Pro", 1000));
    pro->quarterPrice = 2700;
    pro->halfYearPrice = 5000;
    pro->yearPrice = 9600;
    pro->twoYearPrice = 18000;
    pro->threeYearPrice = 25000;
    rig.shop.plans = {pro};
    rig.showPage(tk::mk<PlansFragment>());
    for (const QString& label : {en().halfYear(), en().threeYear()}) {
      rig.tapFirst(byText(label));
      rig.settle();
      const auto texts = rig.t.elements(byText(label));
      ASSERT_FALSE(texts.empty()) << label.toStdString();
      const tk::Rect text = rig.t.globalRect(tk::test::byPredicate([e = texts.front()](tk::Element* x) { return x == e; }));
      const tk::Rect box = rig.t.globalRect(tk::test::bySemanticsLabel(label));
      EXPECT_GE(text.left, box.left - 0.5) << label.toStdString();
      EXPECT_LE(text.right, box.right + 0.5) << label.toStdString();
    }
    rig.shot(width > 600 ? "plan-card-chips-wide" : "plan-card-chips-narrow");
  }
}

// The order number is what its row is for: shown whole where it fits, else cut in its middle so
// that both ends stay readable, never cut off behind the label.
TEST(OrdersPage, TheOrderNumberIsShownAndCutInItsMiddleWhenNarrow) {
  const QString number = QStringLiteral("2024123123595900012345678901234567890ABC");
  for (const double width : {1100.0, 360.0}) {
    SCOPED_TRACE(width);
    ShopRig rig({width, 760});
    rig.shop.orders = {monthlyOrder(number, 3)};
    rig.showPage(tk::mk<OrdersSheet>());
    if (width > 600) {
      EXPECT_TRUE(rig.hasText(en().tradeNo() + ": " + number));
    } else {
      EXPECT_FALSE(rig.hasText(en().tradeNo() + ": " + number));
      EXPECT_TRUE(rig.hasText(en().tradeNo() + ": 2024123", true));
      EXPECT_TRUE(rig.hasText(QStringLiteral("…"), true));
      EXPECT_TRUE(rig.hasText(QStringLiteral("890ABC"), true));
    }
    if (width < 600) rig.shot("orders-long-number-narrow");
  }
}

// The order number's row joins the label and the number with ": " in every language, also where
// the catalogue's own label-and-value form puts a space before the colon or a full-width colon.
TEST(OrdersPage, TheOrderNumberRowJoinsWithAColonAndASpaceInEveryLanguage) {
  const QString number = QStringLiteral("2024000001");
  for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Chinese, QLocale::China),
                                QLocale(QLocale::Japanese, QLocale::Japan), QLocale(QLocale::English)}) {
    SCOPED_TRACE(locale.name().toStdString());
    ShopRig rig({1100, 760});
    rig.shop.orders = {monthlyOrder(number, 3)};
    ShopApi* api = &rig.shop;
    tk::WebPlatform* web = &rig.web;
    auto around = [api, web](tk::ViewPtr child) -> tk::ViewPtr {
      return ks::testing::viewScoped(tk::mk<ShopApiScope>(api, tk::mk<tk::WebPlatformScope>(web, std::move(child))));
    };
    const bool chinese = locale.language() == QLocale::Chinese;
    for (const auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      if (b == tessel::Brightness::dark && !chinese) continue;
      rig.t.pumpView(tk::mk<tk::ProviderScope>(ks::testing::kitRoot(tk::mk<OrdersSheet>(), rig.nav, b, {}, around, locale),
                                               rig.container.get()));
      rig.settle();
      const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(locale));
      EXPECT_TRUE(rig.hasText(l.tradeNo() + ": " + number));
      if (l.labelValue(l.tradeNo(), number) != l.tradeNo() + ": " + number) {
        EXPECT_FALSE(rig.hasText(l.labelValue(l.tradeNo(), number)));
      }
      if (chinese) rig.shot(b == tessel::Brightness::dark ? "orders-number-chinese-dark" : "orders-number-chinese-light");
    }
  }
}

TEST(ShopPictures, EveryScreen) {
  const QString features = R"([{"feature":"All regions","support":true},{"feature":"Streaming","support":1},{"feature":"Dedicated IP","support":false}])";
  auto fill = [&](FakeShop& s) {
    auto pro = plan(1, "Pro", 1000, std::nullopt, std::nullopt, "<p>Fast lines in <strong>every</strong> region</p>");
    auto p = std::const_pointer_cast<Plan>(pro);
    p->quarterPrice = 2700;
    p->yearPrice = 9600;
    s.plans = {pro, plan(2, "Lite", 500, std::nullopt, 0), plan(3, "Max", std::nullopt, 19900, 5, features)};
    s.methods = {method(1, "Alipay", QString("2.5"), QString("100")), method(2, "Card")};
    s.order.totalAmount = 1500;
    s.order.discountAmount = 500;
    s.order.status = 0;
    Order o1;
    o1.tradeNo = "2024000001";
    o1.period = "month_price";
    o1.totalAmount = 1000;
    o1.status = 0;
    o1.createdAt = 1700000000;
    o1.plan = plan(1, "Pro", 1000);
    Order o2 = o1;
    o2.tradeNo = "2024000002";
    o2.status = 3;
    o2.paidAt = 1700000500;
    Order o3 = o1;
    o3.tradeNo = "2024000003";
    o3.status = 2;
    s.orders = {o1, o2, o3};
  };
  for (const tk::Size size : {tk::Size{1100, 760}, tk::Size{420, 820}}) {
    const QString w = size.width > 600 ? "wide" : "narrow";
    {
      ShopRig rig(size);
      fill(rig.shop);
      rig.shots("plans-" + w, [] { return tk::mk<PlansFragment>(); });
      EXPECT_TRUE(rig.hasText(en().planSoldOut()));
      EXPECT_TRUE(rig.hasText(en().planStockRemaining(5)));
    }
    {
      ShopRig rig(size);
      rig.shots("plans-empty-" + w, [] { return tk::mk<PlansFragment>(); });
      EXPECT_TRUE(rig.hasText(en().noPlanUse()));
    }
    {
      ShopRig rig(size);
      rig.shop.plansError = "offline";
      rig.shots("plans-error-" + w, [] { return tk::mk<PlansFragment>(); });
      EXPECT_TRUE(rig.hasText(en().gettingPlanInfoFailed()));
      EXPECT_FALSE(rig.hasText("offline"));
    }
    {
      ShopRig rig(size);
      PlanDetail d = monthlyPlan();
      d.resetPrice = 300;
      rig.shots("plan-detail-" + w, [d] { return tk::mk<PlanDetailScaffold>(d, QString("month_price")); });
      EXPECT_TRUE(rig.hasText(en().paymentTotal()));
    }
    {
      ShopRig rig(size);
      fill(rig.shop);
      rig.shots("payment-" + w, [] { return tk::mk<PaymentPage>(v2Order("2024000001")); }, [&] {
        rig.t.tap(byText("Alipay"));
        rig.settle();
      });
      EXPECT_TRUE(rig.hasText(en().paymentInstructions()));
      // The chosen method is marked by a plain check mark, not a check in a circle.
      int marks = 0;
      for (const auto& e : rig.t.elements(tk::test::byType<tessel::GlyphIcon>())) {
        const auto& icon = static_cast<const tessel::GlyphIcon&>(e->view());
        if (icon.size != 22.0) continue;
        EXPECT_NE(icon.glyph, ShopGlyphs::checkCircle());
        marks += icon.glyph == ShopGlyphs::check();
      }
      EXPECT_EQ(marks, 1);
    }
    {
      ShopRig rig(size);
      fill(rig.shop);
      rig.shots("orders-" + w, [] { return tk::mk<OrdersSheet>(); });
      EXPECT_TRUE(rig.hasText(en().waitingPayment()));
    }
    {
      ShopRig rig(size);
      rig.shop.link = account::ShopLink{QDateTime::currentDateTimeUtc().addSecs(300), "https://panel.example/user/shop?session=s"};
      FakeShop* shop = &rig.shop;
      rig.shots("sspanel-" + w, [shop] { return tk::mk<SspanelShopFragment>([shop]() { return shop->fetchSspanelShopLink(); }); });
    }
    {
      ShopRig rig(size);
      rig.shots("checkout-qr-" + w, [] { return tk::mk<tk::SizedBox>(10, 10); }, [&] {
        rig.nav->currentState()->popUntil([](tk::Route& r) { return r.isFirst(); });
        rig.settle();
        auto dialog = tk::mk<widgets::PaymentCheckoutDialog>();
        dialog->tradeNo = "T1";
        dialog->qrKind = true;
        dialog->data = "https://qr.example/T1";
        dialog->checkStatus = [](QString, bool) -> QCoro::Task<int> { co_return 0; };
        auto shown = rig.dialogs.showCommonDialog(dialog, nullptr, false);
        rig.settle();
        rig.t.tap(byText(en().iHavePaid()));
        rig.settle();
      });
      rig.shots("checkout-link-" + w, [] { return tk::mk<tk::SizedBox>(10, 10); }, [&] {
        rig.nav->currentState()->popUntil([](tk::Route& r) { return r.isFirst(); });
        rig.settle();
        auto dialog = tk::mk<widgets::PaymentCheckoutDialog>();
        dialog->tradeNo = "T1";
        dialog->checkStatus = [](QString, bool) -> QCoro::Task<int> { co_return 0; };
        auto shown = rig.dialogs.showCommonDialog(dialog, nullptr, false);
        rig.settle();
      });
    }
    {
      ShopRig rig(size);
      rig.shots("payment-web-error-" + w, [] { return tk::mk<PaymentWebViewPage>("javascript:pay()"); });
    }
  }
}

}  // namespace
}  // namespace ks::pages
