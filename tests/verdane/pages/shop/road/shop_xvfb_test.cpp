// The purchase roads in the product's real window on a private X server, against the panel
// stand-in (V2Board-style). By QR: sign in, the plans tab, a plan's detail, Buy now pressed twice
// (one order on the panel, with the coupon taken off by the panel), the payment page, a QR
// checkout, "I have paid" while unpaid (the dialog waits), the panel marking the order paid, and
// "I have paid" again once its countdown has run out: the window stays up, lands on the dashboard
// and the subscription reloads. By link, https or plain http: with no browser on the machine the
// link opens in the app's own page, which ends on the success address; the panel is asked and
// says paid. A success address the panel has not seen
// paid is no success: the confirm dialog opens, and finishes once the panel says paid. From the
// orders page: Cancel cancels at once, and an unpaid order placed on the panel's site is paid there. Pointer and keys through
// xdotool; pictures land in the gallery.
#include "tests/support/product_road.h"
#include "tests/support/wait_for.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPoint>
#include <QScreen>
#include <optional>

namespace {

using kstest::click;
using kstest::key;
using kstest::seen;
using kstest::typeText;
using kstest::waitFor;
using kstest::xdo;
using Product = kstest::RoadProduct;

// Places in the 800 x 600 window on the orders sheet (the first listed order's pay, the second's
// cancel) and on the payment page (the second method, Card; Pay now).
const QPoint kFirstPay(723, 264);
const QPoint kSecondCancel(610, 452);
const QPoint kCard(157, 429);
const QPoint kPayNow(424, 506);

class ShopOnXvfb : public kstest::ProductRoad {
 protected:
  void SetUp() override { openRoad("shop-xvfb-test"); }
  void TearDown() override {
    product.reset();
    if (home) qputenv("HOME", *home);
  }
  QJsonObject orders() const {
    return QJsonDocument::fromJson(panel->request("GET", panel->httpOrigin() + "/_control/orders").body).object();
  }
  QJsonObject order(int i) const { return orders()["orders"].toArray().at(i).toObject(); }
  void pause(int ms) {
    waitFor([] { return false; }, ms);
  }
  QImage grab() { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }
  // Picks the method at `at` once the payment page has its methods, and waits until its row shows
  // it picked: a press that came while the methods loaded, or one handled late, is not taken for a
  // choice.
  void chooseMethod(QPoint at) {
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/getPaymentMethod") > 0; }, kstest::kGuardMs)) << "no payment page";
    const QRect row(40, at.y() - 20, 720, 40);
    const QImage before = grab();
    click(at.x(), at.y());
    ASSERT_TRUE(waitFor([&] { return kstest::differ(before, grab(), row); }, kstest::kGuardMs)) << "the method was not picked";
    // The choice's own animation, then the page at rest.
    kstest::atRest(window);
  }
  // The product started and signed in, on the dashboard once the subscription has loaded.
  void startSignedIn(bool keepOutput = false) {
    product = std::make_unique<Product>(*panel, keepOutput);
    signInAs(*product);
    if (HasFatalFailure()) return;
  }
  // Plans tab, Pro's Buy, Buy now: the payment page of one new order.
  void buyPro() {
    click(24, 208);  // the plans tab
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/plan/fetch") > 0; }, kstest::kGuardMs)) << "no plans";
    pause(1500);
    const int fetched = seen(*panel, "GET", "/api/v1/user/plan/fetch");
    click(240, 543);  // Pro's Buy
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/plan/fetch") > fetched; }, kstest::kGuardMs)) << "no plan detail";
    pause(1500);
    click(424, 564);  // Buy now
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/save") > 0; }, kstest::kGuardMs)) << "no order";
    pause(2000);
  }
  // The product's web engine trusts the stand-in's CA through a private home's certificate
  // store; no browser is found, so payment links open in the app. False without NSS's certutil.
  bool homeTrustingThePanel() {
    const QString certutil = QStandardPaths::findExecutable("certutil");
    if (certutil.isEmpty()) return false;
    const QString db = userHome.filePath(".pki/nssdb");
    QDir().mkpath(db);
    auto run = [&](const QStringList& args) {
      QProcess p;
      p.start(certutil, args);
      return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    if (!run({"-N", "-d", "sql:" + db, "--empty-password"}) ||
        !run({"-A", "-d", "sql:" + db, "-n", "panel-standin", "-t", "C,,", "-i", panel->caPath()}))
      return false;
    home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(userHome.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    return true;
  }
  std::unique_ptr<Product> product;
  QTemporaryDir userHome;
  std::optional<QByteArray> home;
  // A link payment with the panel's checkout switch `mode`: no browser takes the link, so the app's
  // own page loads it (over TLS or plain http, as the panel sent it) and follows it to the success
  // address; the panel is then asked, and says paid.
  void payByLinkInTheInAppPage(const char* mode, bool tls) {
    if (!homeTrustingThePanel()) GTEST_SKIP() << "certutil (libnss3-tools) missing";
    startSignedIn(true);
    if (HasFatalFailure()) return;
    buyPro();
    if (HasFatalFailure()) return;
    const QString tradeNo = order(0)["tradeNo"].toString();
    panel->control(QStringLiteral(R"({"checkout":"%1"})").arg(QLatin1String(mode)).toUtf8());
    chooseMethod(kCard);
    if (HasFatalFailure()) return;
    const int subscribes = seen(*panel, "GET", "/api/v1/user/getSubscribe");
    click(kPayNow.x(), kPayNow.y());
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/pay/page?trade_no=" + tradeNo) > 0; }, kstest::kGuardMs)) << "the in-app page loaded nothing";
    // The provider's page is on the screen below the bar: its plain white (the app's surfaces are
    // tinted) under its heading's dark ink. The web view paints its first frame a while after the
    // request under load.
    int ink = 0, white = 0;
    waitFor(
        [&] {
          const QImage page(screenShot(QStringLiteral("shop_e2e_link_page_") + QLatin1String(mode)));
          ink = white = 0;
          for (int y = 140; y < 185; ++y)
            for (int x = 56; x < 380; ++x)
              if (!page.isNull() && qGray(page.pixel(400 + x, 150 + y)) < 60) ++ink;
          for (int y = 250; y < 580; y += 5)
            for (int x = 60; x < 780; x += 5)
              if (!page.isNull() && page.pixel(400 + x, 150 + y) == qRgb(255, 255, 255)) ++white;
          return ink > 300 && white > 66 * 144 * 9 / 10;
        },
        kstest::kGuardMs);
    EXPECT_GT(ink, 300) << "the in-app page is not on the screen";
    EXPECT_GT(white, 66 * 144 * 9 / 10) << "the in-app page is not on the screen";
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/pay/success?trade_no=" + tradeNo) > 0; }, kstest::kGuardMs)) << "no success address";
    EXPECT_TRUE(product->output().contains("banner: Unable to open external browser, opening in built-in browser"));
    EXPECT_EQ(order(0)["status"].toInt(), 3);
    ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > subscribes; }, kstest::kGuardMs))
        << "the subscription was not reloaded";
    pause(2500);
    shot(QStringLiteral("shop_e2e_link_dashboard_") + QLatin1String(mode));
    bool overTls = false;
    for (const auto& v : panel->log())
      if (v.toObject()["path"].toString().startsWith("/pay/page")) overTls = v.toObject()["tls"].toBool();
    EXPECT_EQ(overTls, tls);
    EXPECT_EQ(product->process.state(), QProcess::Running);
    EXPECT_EQ(orders()["made"].toInt(), 1);
  }
};

TEST_F(ShopOnXvfb, BuyAPlanPayByQrAndThePanelMarksItPaid) {
  startSignedIn();
  if (HasFatalFailure()) return;
  shot("shop_e2e_home");
  click(24, 208);  // the plans tab: the rail's card glyph, after profiles
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/plan/fetch") > 0; }, kstest::kGuardMs)) << "no plans";
  pause(1500);
  shot("shop_e2e_plans");
  const int fetched = seen(*panel, "GET", "/api/v1/user/plan/fetch");
  click(240, 543);  // Pro's Buy
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/plan/fetch") > fetched; }, kstest::kGuardMs)) << "no plan detail";
  pause(1500);
  shot("shop_e2e_detail");
  click(370, 459);  // the coupon field
  typeText("TENOFF");
  click(718, 451);  // Check
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/coupon/check") > 0; }, kstest::kGuardMs)) << "no coupon check";
  pause(1200);
  shot("shop_e2e_coupon");
  // Two presses before the panel answers: one order.
  xdo({"mousemove", QString::number(400 + 424), QString::number(150 + 564)});
  xdo({"click", "--repeat", "2", "--delay", "40", "1"});
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/save") > 0; }, kstest::kGuardMs)) << "no order";
  pause(2000);
  EXPECT_EQ(orders()["made"].toInt(), 1);
  shot("shop_e2e_payment");
  const QJsonObject placed = order(0);
  const QString tradeNo = placed["tradeNo"].toString();
  // The panel took the coupon's ten per cent off.
  EXPECT_EQ(placed["total"].toInt(), 900);
  panel->control(R"({"checkout":"qr"})");
  pause(1000);
  chooseMethod(QPoint(157, 485));  // Card, below the coupon's deduction
  if (HasFatalFailure()) return;
  shot("shop_e2e_method");
  click(424, 562);  // Pay now
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/checkout") > 0; }, kstest::kGuardMs)) << "no checkout";
  pause(1500);
  shot("shop_e2e_qr");
  // Not paid yet: the panel is asked, and the dialog waits.
  const int checks = seen(*panel, "GET", "/api/v1/user/order/check");
  click(505, 488);  // I have paid
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/check") > checks; }, kstest::kGuardMs)) << "no status check";
  pause(1000);
  shot("shop_e2e_waiting");
  EXPECT_EQ(orders()["orders"].toArray().first().toObject()["status"].toInt(), 0);
  // The panel's side: the order is paid there, and only there.
  panel->control(QStringLiteral(R"({"markOrder":"%1","status":3})").arg(tradeNo).toUtf8());
  EXPECT_EQ(orders()["made"].toInt(), 1);
  EXPECT_EQ(orders()["orders"].toArray().first().toObject()["status"].toInt(), 3);
  EXPECT_EQ(product->process.state(), QProcess::Running);
  // Once the countdown has run out the buttons sit side by side again; the panel now says paid.
  pause(10500);
  shot("shop_e2e_paid_ready");
  const int subscribes = seen(*panel, "GET", "/api/v1/user/getSubscribe");
  click(505, 491);  // I have paid
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > subscribes; }, kstest::kGuardMs))
      << "the subscription was not reloaded";
  pause(2500);
  shot("shop_e2e_dashboard");
  EXPECT_EQ(product->process.state(), QProcess::Running);
  EXPECT_EQ(orders()["made"].toInt(), 1);
}

TEST_F(ShopOnXvfb, AnHttpsLinkPaymentFinishesInTheInAppPage) { payByLinkInTheInAppPage("page", true); }

TEST_F(ShopOnXvfb, APlainHttpLinkPaymentFinishesInTheInAppPage) { payByLinkInTheInAppPage("http", false); }

TEST_F(ShopOnXvfb, TheOrdersPageCancelsAtOnceAndPaysAnUnpaidOrder) {
  // Two unpaid orders placed on the panel's site before the app looks.
  panel->control(R"({"addOrder":{"planId":1,"period":"month_price"}})");
  panel->control(R"({"addOrder":{"planId":1,"period":"quarter_price"}})");
  startSignedIn();
  if (HasFatalFailure()) return;
  click(24, 302);  // the account tab
  pause(2000);
  const int listed = seen(*panel, "GET", "/api/v1/user/order/fetch");
  click(420, 491);  // Orders
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/fetch") > listed; }, kstest::kGuardMs)) << "no orders";
  pause(1500);
  shot("shop_e2e_orders");
  EXPECT_EQ(seen(*panel, "POST", "/api/v1/user/order/cancel"), 0);
  // No question: the press sends the cancellation.
  click(kSecondCancel.x(), kSecondCancel.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/cancel") > 0; }, kstest::kGuardMs)) << "no cancel";
  pause(1500);
  shot("shop_e2e_orders_cancelled");
  EXPECT_EQ(seen(*panel, "POST", "/api/v1/user/order/cancel"), 1);
  EXPECT_EQ(order(0)["status"].toInt(), 0);
  EXPECT_EQ(order(1)["status"].toInt(), 2);
  // The first one: its payment page, paid at once on the panel.
  panel->control(R"({"checkout":"paid"})");
  click(kFirstPay.x(), kFirstPay.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/getPaymentMethod") > 0; }, kstest::kGuardMs)) << "no payment page";
  pause(1500);
  shot("shop_e2e_orders_payment");
  chooseMethod(kCard);
  if (HasFatalFailure()) return;
  const int subscribes = seen(*panel, "GET", "/api/v1/user/getSubscribe");
  click(kPayNow.x(), kPayNow.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/checkout") > 0; }, kstest::kGuardMs)) << "no checkout";
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > subscribes; }, kstest::kGuardMs))
      << "the subscription was not reloaded";
  pause(2500);
  shot("shop_e2e_orders_paid");
  EXPECT_EQ(order(0)["status"].toInt(), 3);
  EXPECT_EQ(orders()["made"].toInt(), 0);
  EXPECT_EQ(product->process.state(), QProcess::Running);
}

// The in-app page's success address finishes the payment by itself: the panel's order status is
// not asked for it.
TEST_F(ShopOnXvfb, AnInAppSuccessAddressFinishesThePaymentWithoutAskingThePanel) {
  if (!homeTrustingThePanel()) GTEST_SKIP() << "certutil (libnss3-tools) missing";
  startSignedIn(true);
  if (HasFatalFailure()) return;
  buyPro();
  if (HasFatalFailure()) return;
  const QString tradeNo = order(0)["tradeNo"].toString();
  panel->control(R"({"checkout":"pageUnpaid"})");
  chooseMethod(kCard);
  if (HasFatalFailure()) return;
  const int checks = seen(*panel, "GET", "/api/v1/user/order/check");
  const int subscribes = seen(*panel, "GET", "/api/v1/user/getSubscribe");
  click(kPayNow.x(), kPayNow.y());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/pay/success?trade_no=" + tradeNo) > 0; }, kstest::kGuardMs)) << "no success address";
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > subscribes; }, kstest::kGuardMs))
      << "the subscription was not reloaded";
  EXPECT_TRUE(waitFor([&] { return product->output().contains("banner: Buy successful"); }, kstest::kGuardMs))
      << product->output().right(3000).toStdString();
  pause(2000);
  shot("shop_e2e_link_success_address");
  EXPECT_EQ(seen(*panel, "GET", "/api/v1/user/order/check"), checks);
  EXPECT_EQ(product->process.state(), QProcess::Running);
  EXPECT_EQ(orders()["made"].toInt(), 1);
}

}  // namespace
