// The purchase road against the stand-in panel as a process, through the app's shop client: the
// plans tab, a plan's detail, Buy now pressed twice (one order on the panel), the payment page, a
// QR checkout, the panel marking the order paid, "I have paid", and the payment success.
#include "verdane/models/app/files/http_fetch.h"
#include "platform/toolkit/state/state_binding.h"
#include "tests/support/real_time_screen.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/ui/app_harness.h"
#include "verdane/common/account/session.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/widgets/dialogs.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using tk::test::byText;

struct RoadRig {
  kstest::PanelStandin standin{QStringLiteral(KS_PANEL_STANDIN_PATH), {QStringLiteral("--flavor"), QStringLiteral("v2board")}};
  files::NetworkHttpClient transport;
  std::unique_ptr<AccountServices> services;
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  QStringList banners;
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t{tk::Size{1100, 760}};

  RoadRig() {
    commonPrint().setSink([this](LogLevel, const QString& line) {
      // The prefix is 8 characters long, so a line "x banner: Saved" has it at 2 and yields
      // mid(10), "Saved".
      const qsizetype at = line.indexOf(QStringLiteral("banner: "));
      if (at >= 0) banners << line.mid(at + 8);
    });
    transport.addTrustedRoots(standin.ca());
    AccountServices::Parts parts;
    parts.transport = &transport;
    parts.hooks.isPpanel = [] { return false; };
    services = std::make_unique<AccountServices>(std::move(parts));
    services->api().restoreBaseUrl(standin.httpsOrigin() + QStringLiteral("/api/v1"));
    services->api().applyBaseUrl();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(services.get())),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
  }
  // The sink captures this rig, so it is cleared before the banner list it writes to is gone.
  ~RoadRig() { commonPrint().setSink({}); }

  // Real time for the panel, the tester's clock for the screen.
  bool runUntil(const std::function<bool()>& done, int ms = 20000) { return kstest::runInRealTime(t, done, ms); }
  bool shows(const QString& text, bool substring = false) { return t.exists(byText(text, substring)); }
  // A body that is not a JSON object gives an empty object here, so "made" then reads as 0.
  QJsonObject orders() const {
    return QJsonDocument::fromJson(standin.request("GET", standin.httpOrigin() + "/_control/orders").body).object();
  }
};

TEST(ShopRoad, SignInBuyAPlanPayAndThePanelMarksItPaid) {
  RoadRig rig;
  ASSERT_TRUE(rig.standin.ok());
  auto login = rt::toFuture(rig.services->session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
  ASSERT_TRUE(rig.runUntil([&] { return login.isDone(); }));
  ASSERT_FALSE(login.hasError()) << rt::errorText(login.error()).toStdString();
  const AppLocalizations& l = currentAppLocalizations();

  // Given the tester's own size, so that code reading the provider and the drawn surface agree.
  rig.container->notifier(viewSizeProvider)->setValue(ViewSize{1100, 760});
  rig.t.pumpView(tk::mk<tk::ProviderScope>(
      ks::testing::kitRoot(tk::mk<PlansFragment>(), rig.nav, tessel::Brightness::light, {},
                           [](tk::ViewPtr child) { return ks::testing::viewScoped(std::move(child)); }),
      rig.container.get()));
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows("Pro") && rig.shows("Max"); }))
      << rig.shows(l.gettingPlanInfoFailed());
  EXPECT_TRUE(rig.shows(l.planSoldOut()));
  // Pro's card comes first.
  tk::Element* first = rig.t.elements(byText(l.buy())).front();
  // Several cards carry the same label, so the element is matched by identity; nothing is pumped
  // between finding and tapping it, which keeps the pointer valid.
  rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([first](tk::Element* e) { return e == first; })).center());
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(l.planDetail()); }));
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(l.buyNow()); }));
  // The condition is never met, so this simply lets a full second pass; the result is ignored on
  // purpose.
  rig.runUntil([] { return false; }, 1000);  // the page's arrival
  // Two presses before the panel answers: one order.
  rig.t.tap(byText(l.buyNow()));
  rig.t.tap(byText(l.buyNow()));
  // On failure the message tells the cases apart: banners raised, whether the payment page came
  // up, and how many orders the panel made.
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(l.orderPayment()) && rig.shows("Card"); }))
      << rig.banners.join("|").toStdString() << rig.shows(l.orderPayment()) << rig.orders()["made"].toInt();
  EXPECT_EQ(rig.orders()["made"].toInt(), 1);
  const QString tradeNo = rig.orders()["orders"].toArray().first().toObject()["tradeNo"].toString();
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(tradeNo); }));
  rig.runUntil([] { return false; }, 1000);

  // The checkout kind is set before the pay button is pressed, since the panel's answer to that
  // press decides what opens.
  rig.standin.control(R"({"checkout":"qr"})");
  rig.t.tap(byText("Card"));
  rig.runUntil([] { return false; }, 300);
  rig.t.tap(byText(l.immediatelyPay(), true));
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(l.scanCodeToPay()); }));
  // Not paid yet: the dialog says so and stays.
  rig.t.tap(byText(l.iHavePaid()));
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(l.orderPaidWaiting()); }));
  // The trade number read from the panel earlier picks out the order to mark.
  rig.standin.control(QStringLiteral(R"({"markOrder":"%1","status":3})").arg(tradeNo).toUtf8());
  ASSERT_TRUE(rig.runUntil([&] { return rig.shows(l.iHavePaid()); }, 15000));
  rig.t.tap(byText(l.iHavePaid()));
  ASSERT_TRUE(rig.runUntil([&] { return !rig.shows(l.scanCodeToPay()) && !rig.shows(l.orderPayment()); }));
  EXPECT_TRUE(rig.runUntil([&] { return rig.banners.contains(l.buySuccess()); }, 3000));
  EXPECT_EQ(rig.container->read(panelRefreshSignalProvider).kind, PanelRefreshKind::payment);
  EXPECT_EQ(rig.orders()["made"].toInt(), 1);
  EXPECT_EQ(rig.orders()["orders"].toArray().first().toObject()["status"].toInt(), 3);
}

}  // namespace
}  // namespace ks::pages
