// The user subscription card: its figures and header actions, and each state on screen.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme/theme.h"
#include "tests/verdane/views/dashboard/fake_panel.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/user_subscription.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/plan_detail_fetch.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::Tester;
using K = SubscriptionActionKind;

// Seconds, to match expiredAt, which holds epoch seconds.
constexpr int64_t kDay = 86'400;
// Binary gigabytes, 2^30 bytes. The card's "85 GB" text is expected for 85 of these units.
constexpr int64_t kGB = int64_t(1) << 30;

// Builds a subscription relative to the current clock. An expiresIn of 0 is stored as a literal 0,
// which the cases treat as a plan that never expires, while a negative one puts the expiry in the
// past. An id of 0 leaves the name empty and stands for an account without a plan, whatever the
// quota and expiry say.
SubscribeInfo plan(std::optional<int64_t> expiresIn, int64_t usedGB, int64_t totalGB, int64_t id = 3) {
  SubscribeInfo s;
  s.plan.id = id;
  s.plan.name = id ? QStringLiteral("Pro") : QString();
  if (expiresIn) s.expiredAt = *expiresIn == 0 ? 0 : QDateTime::currentSecsSinceEpoch() + *expiresIn;
  // Usage is split unevenly, a quarter up and the remainder down, so a figure that reads only one
  // of the two fields comes out wrong. For 100 GB used, u is 25 GB and d is 75 GB; taking d as the
  // remainder keeps the sum exact.
  s.u = usedGB * kGB / 4;
  s.d = usedGB * kGB - s.u;
  s.transferEnable = totalGB * kGB;
  return s;
}

// Runs one table through the figures and both tone functions, then checks the three conditions of
// the reset line one by one.
TEST(SubscriptionFigures, DaysToneAndResetLine) {
  struct Case {
    const char* name;
    std::optional<SubscribeInfo> info;
    int64_t days;
    bool soon, expired;
    SubscriptionTone traffic, expiry;
  };
  // The extra 600 seconds keep the day count stable, since a little time passes between building a
  // plan and measuring it. The expected days cut toward zero: 12 hours ago is -0.5 days and gives
  // 0, so it still counts as expiring soon, and only -2 days and 600 seconds gives -2 and expired.
  // The traffic tones change between 70 and 80 percent and again between 80 and 95.
  const std::vector<Case> cases{
      {"none", std::nullopt, 0, false, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"no plan", plan(30 * kDay, 50, 100, 0), 0, false, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"infinite", plan(0, 10, 100), 0, false, false, SubscriptionTone::normal, SubscriptionTone::normal},
      {"70 %", plan(30 * kDay + 600, 70, 100), 30, false, false, SubscriptionTone::normal, SubscriptionTone::normal},
      {"80 %", plan(30 * kDay + 600, 80, 100), 30, false, false, SubscriptionTone::warning, SubscriptionTone::normal},
      {"95 %", plan(30 * kDay + 600, 95, 100), 30, false, false, SubscriptionTone::error, SubscriptionTone::normal},
      {"no quota", plan(30 * kDay + 600, 0, 0), 30, false, false, SubscriptionTone::normal, SubscriptionTone::normal},
      {"3 days", plan(3 * kDay + 600, 1, 100), 3, true, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"12 h ago", plan(-12 * 3600, 1, 100), 0, true, false, SubscriptionTone::normal, SubscriptionTone::error},
      {"2 days ago", plan(-2 * kDay - 600, 1, 100), -2, false, true, SubscriptionTone::normal, SubscriptionTone::error},
  };
  // One instant serves all the cases, taken after the table is built, so each expiry lies at most
  // its stated offset ahead.
  const QDateTime now = QDateTime::currentDateTime();
  for (const auto& c : cases) {
    const SubscriptionFigures f = subscriptionFiguresOf(c.info, now);
    EXPECT_EQ(f.days, c.days) << c.name;
    EXPECT_EQ(f.expiringSoon, c.soon) << c.name;
    EXPECT_EQ(f.expired, c.expired) << c.name;
    // The "no quota" row has 0 used of 0 total, so the ratio must come out as a number that reads
    // as normal rather than as an exhausted quota.
    EXPECT_EQ(subscriptionTrafficTone(f.ratio), c.traffic) << c.name;
    EXPECT_EQ(subscriptionExpiryTone(f), c.expiry) << c.name;
    // Without a plan the figures are zeroed even when the input carries numbers: the "no plan" row
    // holds 50 of 100 GB and must still report 0 for both.
    if (!f.hasPlan) { EXPECT_EQ(f.total + f.used, 0) << c.name; }
  }
  // The reset line: mobile only, with an expiry and a reset day, not while expiring soon.
  SubscribeInfo month = plan(30 * kDay, 10, 100);
  // A reset day is set on all three plans below, so the density, the near expiry and the missing
  // expiry are each the only reason for the line to be hidden.
  month.resetDay = 12;
  const auto fm = subscriptionFiguresOf(month, now);
  EXPECT_TRUE(subscriptionResetLineShown(fm, month, DashboardDensity::mobile));
  EXPECT_FALSE(subscriptionResetLineShown(fm, month, DashboardDensity::standard));
  SubscribeInfo soon = plan(3 * kDay, 10, 100);
  soon.resetDay = 12;
  EXPECT_FALSE(subscriptionResetLineShown(subscriptionFiguresOf(soon, now), soon, DashboardDensity::mobile));
  // An expiry of 0 means no end date, and the line needs one even though the reset day is known.
  SubscribeInfo unlimited = plan(0, 10, 100);
  unlimited.resetDay = 12;
  EXPECT_FALSE(subscriptionResetLineShown(subscriptionFiguresOf(unlimited, now), unlimited, DashboardDensity::mobile));
}

// Checks which actions are offered and in what order. The order matters because the card puts the
// first action in its header and the rest in the "More" menu.
TEST(SubscriptionActions, OfferWhatSuitsTheAccount) {
  // Near its expiry, at 95 percent used and allowed a new period, so this plan meets the
  // conditions of renew, reset and next period at once.
  SubscribeInfo low = plan(3 * kDay, 95, 100);
  low.allowNewPeriod = true;
  // The same traffic with a month left, which takes renew out and leaves the two traffic actions.
  SubscribeInfo lowLater = plan(30 * kDay, 95, 100);
  lowLater.allowNewPeriod = true;
  struct Case {
    const char* name;
    std::optional<SubscribeInfo> info;
    bool store;
    std::vector<SubscriptionAction> want;
  };
  // Some rows show what outweighs what. An unlimited plan at 95 percent offers nothing, not even a
  // reset. Without the store, buying and the next period go but the traffic reset stays. An
  // expired plan with 1 percent used offers renew alone.
  const std::vector<Case> cases{
      {"no plan", plan(30 * kDay, 0, 0, 0), true, {{K::buy, false}}},
      {"no plan, no store", plan(30 * kDay, 0, 0, 0), false, {}},
      {"no information", std::nullopt, true, {{K::buy, false}}},
      {"infinite", plan(0, 95, 100), true, {}},
      {"3 days", plan(3 * kDay, 1, 100), true, {{K::renew, true}}},
      {"expired", plan(-2 * kDay - 600, 1, 100), true, {{K::renew, true}}},
      {"month left", plan(30 * kDay, 1, 100), true, {}},
      {"low traffic, no store", lowLater, false, {{K::resetTraffic, false}}},
      {"low traffic", lowLater, true, {{K::resetTraffic, false}, {K::nextPeriod, false}}},
      {"three", low, true, {{K::renew, true}, {K::resetTraffic, false}, {K::nextPeriod, false}}},
  };
  for (const auto& c : cases) {
    // The vectors are compared whole, so a changed order or a changed flag fails as much as a
    // missing action.
    EXPECT_EQ(subscriptionActionsOf(subscriptionFiguresOf(c.info, QDateTime::currentDateTime()), c.info, c.store), c.want)
        << c.name;
  }
}

using testing::FakePanel;

// Members are destroyed in reverse order, so the tester and its view tree go before the container
// they read from. Keep root declared ahead of t. The tests likewise declare their FakePanel before
// Shown, because the container holds a raw pointer to it.
struct Shown {
  std::unique_ptr<sc::Container> root;
  std::unique_ptr<Tester> t;
  QImage img;
};

// Mounts the section over a fake panel, lets it settle, and keeps a picture of the result in
// s.img. The panel has to be configured before this call for the first load to see it; a test that
// wants the loading state sets the panel's gate first.
void show(Shown& s, FakePanel& panel, const QString& name, tessel::Brightness b, DashboardDensity d = DashboardDensity::standard,
          std::optional<RemoteConfig> remote = std::nullopt, std::vector<sc::Override> more = {},
          std::shared_ptr<tk::GlobalKeyBase> navigatorKey = nullptr) {
  std::vector<sc::Override> overrides{sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel)),
                                      sc::overrideWithValue(profilesProvider, QList<Profile>{}),
                                      sc::overrideWithValue(remoteConfigProvider, remote)};
  // The caller's overrides are moved in behind the three basic ones, and all must be in place
  // before the container is built on the next line.
  for (auto& m : more) overrides.push_back(std::move(m));
  s.root = std::make_unique<sc::Container>(std::move(overrides));
  testing::HostOptions o;
  o.navigatorKey = navigatorKey;
  o.brightness = b;
  o.density = d;
  s.t = std::make_unique<Tester>(tk::Size{440, 240});
  // Lookups by semantics label, such as the "More" button, need the semantics tree switched on.
  s.t->binding().enableSemantics(true);
  // The surface is 440 wide and the padding takes 20 on each side, which leaves exactly the 400 of
  // the box.
  s.t->pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(400, -1, mk<UserSubscriptionSection>())),
                              s.root.get(), o));
  for (int i = 0; i < 6; ++i) s.t->pump(tk::ms(100));
  // The picture is taken once, here. Later taps and pumps change the view tree but not s.img.
  s.img = s.t->renderToImage();
  testing::saveToGallery(s.img, QStringLiteral("subscription-%1-%2").arg(name, b == tessel::Brightness::dark ? "dark" : "light"));
  // An error raised while mounting fails the test by name, even when the expected texts are on
  // screen.
  for (auto& e : s.t->takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
}

// Whether the text is drawn at least partly in `color`.
bool drawnIn(Shown& s, const QString& text, const tk::Color& color) {
  // The rectangle comes from the live tree but the pixels from the picture made in show(), so this
  // only gives a true answer while nothing has moved since then.
  const tk::Rect r = s.t->globalRect(tk::test::byText(text));
  // Glyphs cover a small part of their box and have softened edges, hence a colour tolerance of
  // 0.08 and a share of just over 3 percent.
  return tk::test::fractionMatching(s.img, r, color, 0.08) > 0.03;
}

// Each state gets its own block, and so a fresh panel, container and tester; nothing loaded for
// one state can leak into the next. The colours are read from the pinned scheme of the same
// brightness.
TEST(UserSubscriptionCard, ShowsEachStateInItsTextsAndColours) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const auto scheme = testing::pinnedTheme(b)->colorScheme();
    {
      FakePanel panel;
      panel.signedInNow = false;
      Shown s;
      show(s, panel, "signed-out", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Unknown plan")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("No subscription")));
      EXPECT_TRUE(drawnIn(s, "No subscription", scheme->error));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Buy a plan")));
    }
    {
      FakePanel panel;
      // The set gate holds the panel's answer back, which keeps the card in its loading state
      // until complete() is called.
      panel.gate.emplace();
      Shown s;
      show(s, panel, "loading", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Loading…")));
      EXPECT_FALSE(s.t->exists(tk::test::byText("Used traffic")));
      // The answer is filled in before the gate opens, so the waiting request picks up this plan.
      panel.answer = plan(30 * kDay, 10, 100);
      panel.gate->complete();
      for (int i = 0; i < 4; ++i) s.t->pump(tk::ms(100));
      EXPECT_FALSE(s.t->exists(tk::test::byText("Loading…")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Pro")));
    }
    {
      FakePanel panel;
      panel.answer = plan(40 * kDay, 85, 100);
      Shown s;
      show(s, panel, "active", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Pro")));
      // The section is named for what it holds, not by the plan it shows.
      EXPECT_TRUE(s.t->exists(tk::test::bySemanticsLabel("Subscription info")));
      EXPECT_EQ(static_cast<const DashboardCard&>(s.t->element(tk::test::byType<DashboardCard>())->view()).semanticLabel,
                QString("Subscription info"));
      EXPECT_TRUE(s.t->exists(tk::test::byText("85 GB")));
      EXPECT_TRUE(s.t->exists(tk::test::byText(" / 100 GB")));
      // 85 percent falls in the warning band: the figures test has 80 as a warning and 95 as an
      // error.
      const tk::Color warning = DashboardColors::fromScheme(*scheme).warning;
      EXPECT_TRUE(drawnIn(s, "85 GB", warning));
      // The expected date is formatted from the very expiry the panel serves, so the check holds
      // on any day and in any time zone.
      const QString date = QDateTime::fromSecsSinceEpoch(*panel.answer.expiredAt).toString("yyyy-MM-dd");
      EXPECT_TRUE(s.t->exists(tk::test::byText(date)));
      EXPECT_FALSE(drawnIn(s, date, scheme->error));
      EXPECT_FALSE(s.t->exists(tk::test::byText("Renew Plan")));
      EXPECT_EQ(s.root->read(subscriptionStatusProvider).active, true);
    }
    {
      FakePanel panel;
      panel.answer = plan(-2 * kDay - 600, 10, 100);
      Shown s;
      show(s, panel, "expired", b);
      EXPECT_TRUE(drawnIn(s, "Expired", scheme->error));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Renew Plan")));
      EXPECT_TRUE(drawnIn(s, "Renew Plan", scheme->onErrorContainer));
      // The status provider must agree with the card: past its expiry the subscription is not
      // active, although most of its traffic is left.
      EXPECT_EQ(s.root->read(subscriptionStatusProvider).active, false);
    }
    {
      FakePanel panel;
      // The id of 0 makes this "no plan" despite an expiry 30 days ahead, so the card must show
      // the missing subscription and not the date.
      panel.answer = plan(30 * kDay, 0, 0, 0);
      Shown s;
      show(s, panel, "no-plan", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Unknown plan")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("0 B")));
      EXPECT_TRUE(drawnIn(s, "No subscription", scheme->error));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Buy a plan")));
    }
    {
      FakePanel panel;
      panel.userFails = true;
      Shown s;
      show(s, panel, "error", b);
      EXPECT_TRUE(s.t->exists(tk::test::byText("Failed to load user info")));
      EXPECT_TRUE(s.t->exists(tk::test::byText("Retry")));
    }
  }
}

// In the desktop grid the section fills its cell: the card keeps to the top of the room above
// the proxy selector, its loading row as well as its content.
TEST(UserSubscriptionSection, TheGridCardKeepsToTheTopOfItsCell) {
  FakePanel panel;
  panel.gate.emplace();
  // Built by hand rather than through show(), because the section needs a cell of fixed height
  // here. The container is declared before the tester so that it outlives the views.
  sc::Container root({sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel)),
                      sc::overrideWithValue(profilesProvider, QList<Profile>{}),
                      sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>())});
  testing::HostOptions o;
  o.density = DashboardDensity::standard;
  // 440 by 340 less 20 of padding on each side gives the 400 by 300 cell, higher than the loading
  // row, so centring would show up as an offset.
  Tester t({440, 340});
  t.pumpView(testing::host(
      mk<tk::Padding>(tk::EdgeInsets::all(20), mk<tk::SizedBox>(400, 300, mk<UserSubscriptionSection>(mk<UserSubscriptionCard>(true), true))), &root, o));
  for (int i = 0; i < 6; ++i) t.pump(tk::ms(100));
  const tk::Rect card = t.globalRect(tk::test::byType<DashboardCard>());
  const double top = card.top + dashboardCardPadding(DashboardDensity::standard).top;
  ASSERT_TRUE(t.exists(tk::test::byText("Loading…")));
  // The loading row is 52 high, right under the card's padding, not centred in the cell.
  EXPECT_NEAR(t.globalRect(tk::test::byText("Loading…")).center().dy, top + 26, 2);
  panel.answer = plan(30 * kDay, 10, 100);
  panel.gate->complete();
  for (int i = 0; i < 4; ++i) t.pump(tk::ms(100));
  ASSERT_TRUE(t.exists(tk::test::byText("Pro")));
  EXPECT_LT(t.globalRect(tk::test::byType<DashboardCardHeader>()).top - top, 1);
  testing::saveToGallery(t.renderToImage(), QStringLiteral("subscription-grid-cell"));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

// Only the subscription request fails here, after the user information has arrived. The card then
// shows its normal layout, neither the full error state with "Retry" nor an endless loading row.
TEST(UserSubscriptionCard, AFailureAfterTheUserInformationShowsTheHeldContent) {
  FakePanel panel;
  panel.subscribeFails = true;
  Shown s;
  show(s, panel, "held", tessel::Brightness::light);
  EXPECT_FALSE(s.t->exists(tk::test::byText("Failed to load user info")));
  EXPECT_FALSE(s.t->exists(tk::test::byText("Loading…")));
  EXPECT_TRUE(s.t->exists(tk::test::byText("Used traffic")));
}

TEST(UserSubscriptionCard, TheResetLineShowsOnlyOnTheMobileDensity) {
  for (auto d : {DashboardDensity::mobile, DashboardDensity::standard}) {
    FakePanel panel;
    panel.answer = plan(30 * kDay, 10, 100);
    panel.answer.resetDay = 12;
    Shown s;
    show(s, panel, d == DashboardDensity::mobile ? "reset-mobile" : "reset-standard", tessel::Brightness::light, d);
    // One comparison covers both directions: the line must be present on mobile and absent on
    // standard, with the same plan behind both.
    EXPECT_EQ(s.t->exists(tk::test::byText("Traffic will reset in 12 days")), d == DashboardDensity::mobile);
  }
}

TEST(UserSubscriptionCard, TheHeaderShowsTheFirstActionAndTheRestInTheMoreMenu) {
  {
    FakePanel panel;
    // The same conditions as the "three" row of the actions table, so renew takes the header and
    // the other two go to the menu.
    panel.answer = plan(3 * kDay, 95, 100);
    panel.answer.allowNewPeriod = true;
    Shown s;
    show(s, panel, "three-actions", tessel::Brightness::light);
    EXPECT_TRUE(s.t->exists(tk::test::byText("Renew Plan")));
    EXPECT_FALSE(s.t->exists(tk::test::byText("Reset traffic")));
    s.t->tap(tk::test::bySemanticsLabel("More"));
    for (int i = 0; i < 6; ++i) s.t->pump(tk::ms(100));
    testing::saveToGallery(s.t->renderToImage(), "subscription-more-menu-light");
    EXPECT_TRUE(s.t->exists(tk::test::byText("Reset traffic")));
    EXPECT_TRUE(s.t->exists(tk::test::byText("Start next period early")));
  }
  {
    // One action: no "more" button; a tap on "Buy a plan" switches to the plans page.
    FakePanel panel;
    panel.answer = plan(30 * kDay, 0, 0, 0);
    Shown s;
    show(s, panel, "buy", tessel::Brightness::light);
    EXPECT_FALSE(s.t->exists(tk::test::bySemanticsLabel("More")));
    s.t->tap(tk::test::byText("Buy a plan"));
    s.t->pump(tk::ms(100));
    // The tap is checked through the provider that holds the current page, since no plans page is
    // mounted here.
    EXPECT_EQ(s.root->read(currentPageLabelProvider), PageLabel::plans);
  }
  {
    // The store switched off: no buy action.
    FakePanel panel;
    panel.answer = plan(30 * kDay, 0, 0, 0);
    // A store value of 0 switches buying off. With no remote config at all, as in the block above,
    // the buy action is still offered.
    RemoteConfig noStore;
    noStore.store = 0;
    Shown s;
    show(s, panel, "no-store", tessel::Brightness::light, DashboardDensity::standard, noStore);
    EXPECT_FALSE(s.t->exists(tk::test::byText("Buy a plan")));
  }
}

TEST(SubscriptionActions, TheNextPeriodStartsAfterAConfirmationAndZeroesTheUsedTraffic) {
  const AppLocalizations& l = lookupAppLocalizations(AppLocale("en"));
  // The exception prefix and the generic sentence are cut away, leaving the server's own reason.
  // Timeouts and socket errors are replaced by localized network texts instead.
  EXPECT_EQ(nextPeriodFailureText(l, "Exception: Operation failed, please try again later.: quota locked"), "quota locked");
  EXPECT_EQ(nextPeriodFailureText(l, "Exception: TimeoutException after 30s"), l.networkConnectionTimeout());
  EXPECT_EQ(nextPeriodFailureText(l, "SocketException: refused"), l.networkConnectionFailed());

  FakePanel panel;
  panel.answer = plan(30 * kDay, 95, 100);
  panel.answer.allowNewPeriod = true;
  auto nav = tk::globalKey<tk::NavigatorState>("root");
  // The dialogs reach the screen through the navigator key, so the same key has to be passed to
  // show() below. The object is also declared before Shown, because the container keeps a raw
  // pointer to it.
  widgets::Dialogs dialogs(nav, {});
  int starts = 0;
  auto ports = std::make_shared<SubscriptionPorts>();
  // Counts the calls and finishes at once. The captures are by reference, and the closure stays
  // alive through ports until the test ends.
  ports->startNextPeriod = [&](sc::Container&) -> QCoro::Task<void> {
    ++starts;
    co_return;
  };
  Shown s;
  show(s, panel, "next-period", tessel::Brightness::light, DashboardDensity::standard, std::nullopt,
       {sc::overrideWithValue(subscriptionPortsProvider, SubscriptionPortsPtr(ports)),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))},
       nav);
  s.t->tap(tk::test::bySemanticsLabel("More"));
  for (int i = 0; i < 4; ++i) s.t->pump(tk::ms(100));
  s.t->tap(tk::test::byText("Start next period early"));
  // The menu grows back into its button first; the chosen row runs once it has closed.
  for (int i = 0; i < 10; ++i) s.t->pump(tk::ms(100));
  ASSERT_TRUE(s.t->exists(tk::test::byText("Start the next traffic period?")));
  // Choosing the menu row only asks the question; nothing is started before "Confirm".
  EXPECT_EQ(starts, 0);
  // The panel's data changes before the confirmation, as the server's would with the new period.
  // The zeros can reach the provider only if the card loads the subscription again after the
  // start.
  panel.answer.u = 0;
  panel.answer.d = 0;
  panel.answer.allowNewPeriod = false;
  s.t->tap(tk::test::byText("Confirm"));
  // Each round runs the event loop's pending work and then draws a frame, so the coroutine chain
  // of start, reload and notice can advance step by step.
  for (int i = 0; i < 6; ++i) {
    s.t->loop().checkpoint();
    s.t->pump(tk::ms(100));
  }
  EXPECT_EQ(starts, 1);
  const std::optional<SubscribeInfo> now = s.root->read(subscribeInfoProvider);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->u + now->d, 0);
  EXPECT_FALSE(now->allowNewPeriod);
  EXPECT_TRUE(s.t->exists(tk::test::byText("New period started; traffic updated")));
  testing::saveToGallery(s.t->renderToImage(), "subscription-next-period-done");
  s.t->takeErrors();
}

// Every banner is the same prefix plus a readable reason. The plan-gone check accepts both the
// Chinese server message and the localized text, and these two pass into the banner unchanged,
// while the expired-login message is translated.
TEST(SubscriptionActions, PlanDetailFailuresReadAsTheirBanner) {
  const AppLocalizations& l = lookupAppLocalizations(AppLocale("en"));
  const QString failed = l.gettingPlanInfoFailed() + ": ";
  struct Case {
    QString error, banner;
    bool planGone;
  } cases[] = {
      {"Exception: quota locked", failed + "quota locked", false},
      {"Exception: TimeoutException after 30s", failed + l.networkConnectionTimeout(), false},
      {"SocketException: refused", failed + l.networkConnectionFailed(), false},
      {"未登录或登陆已过期", failed + l.loginStatusExpired(), false},
      {"订阅计划不存在", failed + "订阅计划不存在", true},
      {l.subscriptionPlanNotExist(), failed + l.subscriptionPlanNotExist(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widgets::planDetailFailureText(l, c.error), c.banner) << c.error.toStdString();
    EXPECT_EQ(widgets::isPlanNotExistError(l, c.error), c.planGone) << c.error.toStdString();
  }
}

// Renew and reset traffic open what the shop's page family hands in: a fetched plan's detail page
// and the reset purchase, each through its own entry.
TEST(SubscriptionActions, RenewAndResetTrafficOpenThroughTheirPageEntries) {
  // The three ways a detail request can end: with a plan, with a plan-not-found error, or not at
  // all within the test.
  enum class Answer { plan, gone, never };
  struct Case {
    const char* name;
    Answer answer;
    QString shown;  // a text on screen afterwards
    std::optional<PageLabel> page;
  } cases[] = {
      {"renew-detail", Answer::plan, "Plan 3 detail", std::nullopt},
      {"renew-gone", Answer::gone, "Subscription plan does not exist, redirected to plans page", PageLabel::plans},
      {"renew-timeout", Answer::never,
       "Failed to get plan info: Request timeout, please check your network connection and try again", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePanel panel;
    // plan() defaults to id 3, which is where the 3 in the expected fetch, detail and reset lists
    // comes from. At 95 percent used the traffic reset is offered as well, and the last part of
    // the test relies on it.
    panel.answer = plan(3 * kDay, 95, 100);
    auto nav = tk::globalKey<tk::NavigatorState>("root");
    widgets::Dialogs dialogs(nav, {});
    std::vector<int64_t> fetched, detailed, resets;
    auto ports = std::make_shared<SubscriptionPorts>();
    ports->fetchPlanDetail = [&](sc::Container&, int64_t id) -> QCoro::Task<PlanDetail> {
      // Recorded before the branches, so the single fetch is checked for the failing and hanging
      // cases too.
      fetched.push_back(id);
      if (c.answer == Answer::gone) throw AppException(QStringLiteral("message"), QStringLiteral("订阅计划不存在"));
      // Sleeps beyond the time this case pumps, so the timeout message has to come from the caller
      // giving up and not from the request.
      if (c.answer == Answer::never) co_await rt::sleep(120000);
      PlanDetail d;
      d.id = id;
      co_return d;
    };
    auto pages = std::make_shared<DashboardPages>();
    pages->planDetail = [&](const PlanDetail& d) -> tk::ViewPtr {
      detailed.push_back(d.id);
      return mk<tk::Text>(QStringLiteral("Plan %1 detail").arg(d.id));
    };
    pages->resetTrafficPurchase = [&](tk::BuildContext&, int64_t id) -> QCoro::Task<void> {
      resets.push_back(id);
      co_return;
    };
    Shown s;
    show(s, panel, c.name, tessel::Brightness::light, DashboardDensity::standard, std::nullopt,
         {sc::overrideWithValue(subscriptionPortsProvider, SubscriptionPortsPtr(ports)),
          sc::overrideWithValue(dashboardPagesProvider, DashboardPagesPtr(pages)),
          sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))},
         nav);
    s.t->tap(tk::test::byText("Renew Plan"));
    for (int i = 0; i < 3; ++i) {
      s.t->loop().checkpoint();
      s.t->pump(tk::ms(100));
    }
    EXPECT_EQ(fetched, std::vector<int64_t>{3});
    if (c.answer == Answer::never) {
      EXPECT_TRUE(s.t->exists(tk::test::byText("Getting plan info...")));
      testing::saveToGallery(s.t->renderToImage(), "subscription-renew-loading");
      // Steps 31 seconds of test time so that the request's time limit runs out. The frame comes
      // first in each round, and the checkpoint then runs whatever that second has made due.
      for (int i = 0; i < 31; ++i) {
        s.t->pump(tk::ms(1000));
        s.t->loop().checkpoint();
      }
      s.t->pump(tk::ms(400));
    }
    for (int i = 0; i < 6; ++i) s.t->pump(tk::ms(100));
    testing::saveToGallery(s.t->renderToImage(), QStringLiteral("subscription-%1").arg(c.name));
    // The loading notice has to be gone in all three outcomes, errors and timeout included.
    EXPECT_FALSE(s.t->exists(tk::test::byText("Getting plan info...")));
    EXPECT_TRUE(s.t->exists(tk::test::byText(c.shown)));
    // The detail entry is called exactly once for a fetched plan and never after a failure.
    EXPECT_EQ(detailed, c.answer == Answer::plan ? std::vector<int64_t>{3} : std::vector<int64_t>{});
    if (c.page) { EXPECT_EQ(s.root->read(currentPageLabelProvider), *c.page); }
    if (c.answer == Answer::plan) {
      // Back on the card: the reset in the "more" menu starts the purchase for the plan.
      tk::NavigatorState* state = nav->currentState();
      ASSERT_NE(state, nullptr);
      // Pops the detail page so that the card and its "More" button can be tapped again.
      state->pop();
      for (int i = 0; i < 6; ++i) s.t->pump(tk::ms(100));
      s.t->tap(tk::test::bySemanticsLabel("More"));
      for (int i = 0; i < 4; ++i) s.t->pump(tk::ms(100));
      s.t->tap(tk::test::byText("Reset traffic"));
      // The menu closes before its chosen row runs, so these rounds must cover both the closing
      // animation and the purchase coroutine.
      for (int i = 0; i < 10; ++i) {
        s.t->loop().checkpoint();
        s.t->pump(tk::ms(100));
      }
      EXPECT_EQ(resets, std::vector<int64_t>{3});
    }
    s.t->takeErrors();
  }
}

}  // namespace
}  // namespace ks::views
