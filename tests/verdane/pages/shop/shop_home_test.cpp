// The shop inside the real home shell, as the product holds it: the plans tab's own navigator
// beside the side rail, the plan detail and payment pages pushed there and the checkout dialog
// over them. "I have paid" on a paid order switches to the dashboard and pops the tab back to its
// root while the dialog is still leaving.
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/pages/shop/shop_views.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/ui/home_shell.h"
#include "verdane/widgets/payment_checkout_dialog.h"

#include "../../ui/fake_panel.h"
#include "shop_fake.h"

#include <gtest/gtest.h>

namespace ks::pages {
namespace {

using testing::method;
using tk::test::byText;

const AppLocalizations& en() { return currentAppLocalizations(); }

PlanDetail proPlan() {
  PlanDetail d;
  d.id = 1;
  d.name = "Pro";
  d.transferEnable = 100;
  d.deviceLimit = 3;
  d.monthPrice = 900;
  return d;
}

tessel::GlyphPtr dot() {
  static const auto g = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{std::make_shared<tessel::GlyphCircle>(12, 12, 7)});
  return g;
}

// The dashboard is a plain page; the plans tab opens the plan detail on its own navigator.
class ShopTable final : public NavigationTable {
 public:
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override {
    ui::PageBuilder b = [label](tk::BuildContext&) -> tk::ViewPtr {
      if (label != PageLabel::plans) return tk::mk<tk::Text>(QStringLiteral("page ") + enumName(label));
      return tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
        tk::BuildContext* at = &ctx;
        return tk::mk<tk::Center>(tk::mk<tessel::FilledButton>(tk::mk<tk::Text>(QStringLiteral("open plan")), tk::Fn<void()>([at] {
          auto shown = pushShopPage(*at, tk::mk<PlanDetailScaffold>(proPlan(), QString("month_price")));
          (void)shown;
        })));
      });
    };
    NavigationItem out = ui::makeNavigationItem(label, {}, dot(), b);
    out.modes = modes;
    return out;
  }
};

struct HomeShopRig : testing::PageRig {
  testing::FakeShop shop;
  testing::FixedRemote remote;
  ShopTable table;
  ks::testing::FakePanel account;

  explicit HomeShopRig(tk::Size size)
      : PageRig(size, {sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&remote)),
                       sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table)),
                       sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&account))}) {
    account.signedInNow = true;
    RemoteConfig c;
    c.type = QStringLiteral("v2board");
    remote.config = c;
    AppSettingProps app;
    app.tabAnimation = TabAnimation::slide;
    container->notifier(appSettingProvider)->setValue(app);
    shop.methods = {method(1, "Alipay"), method(2, "Card")};
    shop.order.planId = 1;
    shop.order.period = "month_price";
    shop.order.totalAmount = 900;
    ShopApi* api = &shop;
    t.pumpView(tk::mk<tk::ProviderScope>(
        ks::testing::kitRoot(tk::mk<ui::HomePage>(), nav, tessel::Brightness::light, {},
                             [api](tk::ViewPtr child) { return ks::testing::viewScoped(tk::mk<ShopApiScope>(api, std::move(child))); }),
        container.get()));
    settle();
  }
};

TEST(ShopInTheHomeShell, PayingByQrReturnsToTheDashboardAndFreesEveryPageOnce) {
  // Desktop and laptop widths keep the sub-pages beside the rail; mobile covers the window.
  for (const tk::Size size : {tk::Size{800, 600}, tk::Size{1280, 720}, tk::Size{400, 720}}) {
    SCOPED_TRACE(size.width);
    HomeShopRig rig(size);
    rig.container->notifier(currentPageLabelProvider)->setValue(PageLabel::plans);
    rig.settle();
    rig.t.tap(byText("open plan"));
    rig.settle();
    ASSERT_TRUE(rig.hasText(en().buyNow()));
    rig.t.tap(byText(en().buyNow()));
    rig.settle();
    ASSERT_TRUE(rig.hasText(en().orderPayment())) << rig.banners.join("|").toStdString();
    rig.t.tap(byText("Card"));
    rig.settle();
    rig.t.tap(byText(en().immediatelyPay(), true));
    rig.settle();
    ASSERT_TRUE(rig.hasText(en().scanCodeToPay()));
    rig.shop.status = 3;
    rig.t.tap(byText(en().iHavePaid()));
    // Every frame of the way back, then long enough for the banner after it.
    for (int i = 0; i < 200; ++i) rig.advance(16);
    rig.advance(1500);
    EXPECT_EQ(rig.container->read(currentPageLabelProvider), PageLabel::dashboard);
    EXPECT_EQ(rig.container->read(panelRefreshSignalProvider).kind, PanelRefreshKind::payment);
    EXPECT_TRUE(rig.banners.contains(en().buySuccess()));
    // Back on the plans tab (whose motion paused while hidden), only its root page is left.
    rig.container->notifier(currentPageLabelProvider)->setValue(PageLabel::plans);
    rig.settle();
    rig.advance(1000);
    EXPECT_TRUE(rig.hasText("open plan"));
    EXPECT_FALSE(rig.hasText(en().scanCodeToPay()));
    EXPECT_FALSE(rig.hasText(en().orderPayment()));
    EXPECT_FALSE(rig.hasText(en().buyNow()));
    EXPECT_EQ(rig.shop.createCalls, 1);
  }
}

}  // namespace
}  // namespace ks::pages
