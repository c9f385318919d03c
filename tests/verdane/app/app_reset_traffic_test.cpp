// The traffic-reset purchase as the dashboard's pages hand it to the subscription card, against
// the stand-in panel: the notice, the plan's detail under a loading dialog, the reset order (on
// PPanel left to the payment page, which orders with its method) and the failure banner.
#include "platform/base/logger.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/support/real_time_screen.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/app/app_pages.h"
#include "verdane/common/account/session.h"
#include "verdane/providers/account_services.h"
#include "verdane/widgets/dialogs.h"

#include "../ui/app_harness.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace ks {
namespace {
using tk::test::byText;

struct ResetRig {
  kstest::PanelStandin standin;
  bool ppanel;
  files::NetworkHttpClient transport;
  std::unique_ptr<AccountServices> services;
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t{tk::Size{900, 640}};
  QStringList logLines;

  explicit ResetRig(const QString& flavor)
      : standin(QStringLiteral(KS_PANEL_STANDIN_PATH), {QStringLiteral("--flavor"), flavor}),
        ppanel(flavor == QLatin1String("ppanel")) {
    commonPrint().setSink([this](LogLevel, const QString& line) { logLines << line; });
    transport.addTrustedRoots(standin.ca());
    AccountServices::Parts parts;
    parts.transport = &transport;
    parts.hooks.isPpanel = [p = ppanel] { return p; };
    services = std::make_unique<AccountServices>(std::move(parts));
    services->api().restoreBaseUrl(standin.httpsOrigin() + (ppanel ? QStringLiteral("/v1/") : QStringLiteral("/api/v1")));
    services->api().applyBaseUrl();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(services.get())),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideBuild(views::dashboardPagesProvider, &appDashboardPages)});
    // Pages under the navigator read the view scope that start-up's view-size manager puts around it.
    auto around = [](tk::ViewPtr c) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{900, 640}, false, tk::Size{0, 0}, c);
    };
    t.pumpView(tk::mk<tk::ProviderScope>(testing::kitRoot(tk::SizedBox::expand(), nav, tessel::Brightness::light, {}, around),
                                         container.get()));
    t.pumpAndSettle();
  }
  ~ResetRig() { commonPrint().setSink({}); }

  // The panel answers in real time; the dialogs and the clients' time-outs run on the tester's clock.
  bool runUntil(const std::function<bool()>& done, int ms = 20000) { return kstest::runInRealTime(t, done, ms); }
  bool logged(const QString& part) const {
    for (const QString& l : logLines)
      if (l.contains(part)) return true;
    return false;
  }
  int requests(const QString& part) const {
    int n = 0;
    for (const auto& e : standin.log()) n += e.toObject()["path"].toString().contains(part) ? 1 : 0;
    return n;
  }
  QString lastBody(const QString& part) const {
    const QJsonArray log = standin.log();
    for (qsizetype i = log.size() - 1; i >= 0; --i)
      if (log[i].toObject()["path"].toString().contains(part)) return log[i].toObject()["body"].toString();
    return {};
  }
  void signIn() {
    auto f = rt::toFuture(services->session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
    ASSERT_TRUE(runUntil([&] { return f.isDone(); }));
    ASSERT_FALSE(f.hasError()) << rt::errorText(f.error()).toStdString();
  }
  // The card's action: the purchase the dashboard's pages hand in.
  std::shared_ptr<bool> start(int64_t planId) {
    views::DashboardPagesPtr pages = container->read(views::dashboardPagesProvider);
    EXPECT_TRUE(pages->resetTrafficPurchase);
    return testing::startedVoid(pages->resetTrafficPurchase(nav->currentState()->context(), planId));
  }
};

TEST(ResetTrafficPurchase, TheNoticeThenTheResetOrderReachesThePaymentPage) {
  for (const char* flavor : {"v2board", "ppanel"}) {
    SCOPED_TRACE(flavor);
    ResetRig rig(QString::fromLatin1(flavor));
    ASSERT_TRUE(rig.standin.ok());
    rig.signIn();
    auto done = rig.start(1);
    ASSERT_TRUE(rig.runUntil([&] { return rig.t.exists(byText("Reset traffic")); }));
    EXPECT_TRUE(rig.t.exists(byText(currentAppLocalizations().resetPackageNotice())));
    rig.t.tap(byText("Confirm"));
    // The loading dialog closed before the payment page, which the run waits for.
    const QString paymentTitle = currentAppLocalizations().orderPayment();
    ASSERT_TRUE(rig.runUntil([&] { return rig.t.exists(byText(paymentTitle)) && !rig.t.exists(byText("Loading…")); }));
    EXPECT_FALSE(*done);
    if (rig.ppanel) {
      // No order yet: the panel takes it only with the payment method the payment page picks.
      EXPECT_EQ(rig.requests("order/reset"), 0);
    } else {
      EXPECT_EQ(rig.requests("/user/order/save"), 1);
      EXPECT_TRUE(rig.lastBody("/user/order/save").contains("period=reset_price")) << rig.lastBody("/user/order/save").toStdString();
      EXPECT_TRUE(rig.runUntil([&] { return rig.t.exists(byText("2024", true)); }, 5000));
    }
    rig.nav->currentState()->pop();
    ASSERT_TRUE(rig.runUntil([&] { return *done; }));
  }
}

TEST(ResetTrafficPurchase, CancellingTheNoticeOrdersNothingAndAFailureEndsInABanner) {
  ResetRig rig(QStringLiteral("v2board"));
  ASSERT_TRUE(rig.standin.ok());
  rig.signIn();
  auto cancelled = rig.start(1);
  ASSERT_TRUE(rig.runUntil([&] { return rig.t.exists(byText("Reset traffic")); }));
  rig.t.tap(byText("Cancel"));
  ASSERT_TRUE(rig.runUntil([&] { return *cancelled; }));
  EXPECT_EQ(rig.requests("/user/plan/fetch"), 0);

  // A plan the panel does not know (V2Board answers it with status 500): the loading dialog goes
  // and the banner says why, in the panel's words.
  auto failed = rig.start(99);
  ASSERT_TRUE(rig.runUntil([&] { return rig.t.exists(byText("Reset traffic")); }));
  rig.t.tap(byText("Confirm"));
  ASSERT_TRUE(rig.runUntil([&] { return *failed; }));
  EXPECT_EQ(rig.requests("/user/order/save"), 0);
  EXPECT_TRUE(rig.runUntil([&] { return !rig.t.exists(byText("Loading…")); }, 3000));
  EXPECT_TRUE(rig.logged(QStringLiteral("banner: ") + QString::fromUtf8("订阅计划不存在"))) << rig.logLines.join("\n").toStdString();
}

}  // namespace
}  // namespace ks
