// The purchase road in the product's real window on a private X server, against the panel
// stand-in (V2Board-style): sign in, the plans tab, a plan's detail, Buy now pressed twice (one
// order on the panel, with the coupon taken off by the panel), the payment page, a QR checkout,
// "I have paid" while unpaid (the dialog waits), the panel marking the order paid, and "I have
// paid" again once its countdown has run out: the window stays up, lands on the dashboard and the
// subscription reloads. Pointer and keys through xdotool; pictures land in the gallery.
#include "tests/support/product_road.h"
#include "tests/support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using kstest::click;
using kstest::key;
using kstest::seen;
using kstest::typeText;
using kstest::waitFor;
using kstest::xdo;
using Product = kstest::RoadProduct;

class ShopOnXvfb : public kstest::ProductRoad {
 protected:
  void SetUp() override { openRoad("shop-xvfb-test"); }
  QJsonObject orders() const {
    return QJsonDocument::fromJson(panel->request("GET", panel->httpOrigin() + "/_control/orders").body).object();
  }
  void pause(int ms) {
    waitFor([] { return false; }, ms);
  }
  std::unique_ptr<Product> product;
};

TEST_F(ShopOnXvfb, BuyAPlanPayByQrAndThePanelMarksItPaid) {
  product = std::make_unique<Product>(*panel);
  ASSERT_TRUE(product->process.waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, 30000)) << "no window";
  window = WId(find());
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/oss/config.json") > 0; }, 30000));
  pause(2500);
  click(560, 266);  // the e-mail field
  typeText("user@example.com");
  click(560, 353);  // the password field
  typeText(" s3cret pass ");
  key("Return");
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/passport/auth/login") > 0; }, 20000)) << "no sign-in";
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > 0; }, 30000));
  pause(2000);
  shot("shop_e2e_home");
  click(24, 163);  // the plans tab: the rail's card glyph
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/plan/fetch") > 0; }, 20000)) << "no plans";
  pause(1500);
  shot("shop_e2e_plans");
  const int fetched = seen(*panel, "GET", "/api/v1/user/plan/fetch");
  click(240, 543);  // Pro's Buy
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/plan/fetch") > fetched; }, 20000)) << "no plan detail";
  pause(1500);
  shot("shop_e2e_detail");
  click(370, 459);  // the coupon field
  typeText("TENOFF");
  click(718, 451);  // Check
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/coupon/check") > 0; }, 20000)) << "no coupon check";
  pause(1200);
  shot("shop_e2e_coupon");
  // Two presses before the panel answers: one order.
  xdo({"mousemove", QString::number(400 + 424), QString::number(150 + 564)});
  xdo({"click", "--repeat", "2", "--delay", "40", "1"});
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/save") > 0; }, 20000)) << "no order";
  pause(2000);
  EXPECT_EQ(orders()["made"].toInt(), 1);
  shot("shop_e2e_payment");
  const QJsonObject order = orders()["orders"].toArray().first().toObject();
  const QString tradeNo = order["tradeNo"].toString();
  // The panel took the coupon's ten per cent off.
  EXPECT_EQ(order["total"].toInt(), 900);
  panel->control(R"({"checkout":"qr"})");
  pause(1000);
  click(157, 485);  // Card, below the coupon's deduction
  pause(800);
  shot("shop_e2e_method");
  click(424, 562);  // Pay now
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "POST", "/api/v1/user/order/checkout") > 0; }, 20000)) << "no checkout";
  pause(1500);
  shot("shop_e2e_qr");
  // Not paid yet: the panel is asked, and the dialog waits.
  const int checks = seen(*panel, "GET", "/api/v1/user/order/check");
  click(505, 488);  // I have paid
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/order/check") > checks; }, 20000)) << "no status check";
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
  ASSERT_TRUE(waitFor([&] { return seen(*panel, "GET", "/api/v1/user/getSubscribe") > subscribes; }, 20000))
      << "the subscription was not reloaded";
  pause(2500);
  shot("shop_e2e_dashboard");
  EXPECT_EQ(product->process.state(), QProcess::Running);
  EXPECT_EQ(orders()["made"].toInt(), 1);
}

}  // namespace
