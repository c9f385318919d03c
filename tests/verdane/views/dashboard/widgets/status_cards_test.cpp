// The toolbar's core status button, the service status card with its sheet and management page,
// and the memory card with its detail sheet.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/dashboard/widgets/applied_counts.h"
#include "verdane/views/dashboard/widgets/profile_detail.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/views/dashboard/widgets/checkin.h"
#include "verdane/views/dashboard/widgets/core_status_button.h"
#include "verdane/views/dashboard/widgets/memory_info.h"
#include "verdane/views/dashboard/widgets/service_status.h"
#include "verdane/views/dashboard/widgets/service_status_sheet.h"
#include "verdane/widgets/dialogs.h"

#include "platform/toolkit/widgets/text.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::byKey;
using tk::test::byText;
using tk::test::Tester;

// The button gives its icon for each status a key with this same text, so the tests can tell which
// icon is mounted without comparing pixels. The number is the enum's value: two statuses can't
// share a key.
tk::KeyPtr coreKey(CoreStatus s) { return tk::valueKey(QStringLiteral("core %1").arg(int(s))); }

// The dialogs service over the host's navigator.
struct DialogHost {
  // Must stay above dialogs: members are initialised in declaration order, and dialogs is built
  // from this key.
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, {}};
  // Hands the same key to the host, so that the navigator the host mounts is the one dialogs
  // pushes onto. A host built with other options would leave the key without a state, and no
  // dialog would open.
  testing::HostOptions options() {
    testing::HostOptions o;
    o.navigatorKey = nav;
    return o;
  }
};

TEST(CoreStatusButton, HoldsTheSpinnerAtLeast600MsAndADisconnectEndsTheHold) {
  sc::Container root;
  Tester t({200, 100});
  t.pumpView(testing::host(mk<tk::SizedBox>(48, 48, mk<CoreStatusButton>()), &root));
  EXPECT_TRUE(t.exists(byKey(coreKey(CoreStatus::disconnected))));
  root.notifier(coreStatusProvider)->setValue(CoreStatus::connecting);
  t.pump(tk::ms(100));
  root.notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  // The core is connected after only 100 ms, so without the hold the connected icon would already
  // be here.
  t.pump(tk::ms(400));  // 500 ms after connecting began: still held
  EXPECT_TRUE(t.exists(tk::test::byType<tessel::ActivityIndicator>()));
  EXPECT_FALSE(t.exists(byKey(coreKey(CoreStatus::connected))));
  // This pump reaches 600 ms after connecting began (100 + 400 + 100), the earliest end of the
  // hold. The next 400 ms and one more frame give the change of icon time to run, so that the
  // spinner is really gone when it is looked for.
  t.pump(tk::ms(100));
  t.pump(tk::ms(400));
  t.pump(tk::ms(16));
  EXPECT_TRUE(t.exists(byKey(coreKey(CoreStatus::connected))));
  EXPECT_FALSE(t.exists(tk::test::byType<tessel::ActivityIndicator>()));
  const QImage connected = t.renderToImage();
  testing::saveToGallery(connected, "core-status-connected");
  const auto scheme = testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  // More than half a percent of the pixels in the icon's rect must match the theme's success
  // colour. The bar is low because a thin icon covers little of its rect; it proves that the
  // colour is painted, not how much of it.
  EXPECT_GT(tk::test::fractionMatching(connected, t.globalRect(byKey(coreKey(CoreStatus::connected))),
                                       tessel::ColorSchemeExtension::success(*scheme), 0.08),
            0.005);
  // A disconnect while held shows the arrow at once.
  root.notifier(coreStatusProvider)->setValue(CoreStatus::connecting);
  // Only 100 ms into the new hold. The arrow expected one frame later, at 116 ms, can therefore
  // come only from the hold being cut short, not from its running out.
  t.pump(tk::ms(100));
  root.notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
  t.pump(tk::ms(16));
  EXPECT_TRUE(t.exists(byKey(coreKey(CoreStatus::disconnected))));
  // Together these reach 816 ms after the second connecting began, past the time of a full hold,
  // so a timer left over from it would have fired by now and would show itself as a spinner.
  t.pump(tk::ms(350));
  t.pump(tk::ms(350));
  EXPECT_FALSE(t.exists(tk::test::byType<tessel::ActivityIndicator>()));
  testing::saveToGallery(t.renderToImage(), "core-status-disconnected");
  // Turns each error the toolkit collected into a failure of its own and goes on, so all of them
  // are reported.
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(CoreStatusButton, ATapAsksByStatusAndOnlyAConfirmationRestarts) {
  // The three rows cover a question that is confirmed, one that is cancelled, and a status in
  // which the tap asks nothing. The restarts column holds the whole count, not a difference.
  struct Case {
    const char* name;
    CoreStatus status;
    const char* question;  // none: no dialog
    bool confirm;
    int restarts;
  } cases[] = {
      {"connected-confirm", CoreStatus::connected, "Are you sure you want to force restart the core?", true, 1},
      {"disconnected-cancel", CoreStatus::disconnected, "Are you sure you want to restart the core?", false, 0},
      {"connecting", CoreStatus::connecting, nullptr, false, 0},
  };
  // Each case builds its own dialogs, container and tester. The restart counter lives in the
  // container, so the cancelled case can expect exactly 0 although the case before it restarted
  // once.
  for (const Case& c : cases) {
    DialogHost d;
    // The provider holds a bare pointer to the base type, hence the cast. The container doesn't
    // own the dialogs, so d has to be declared first and thereby destroyed last.
    sc::Container root({sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&d.dialogs)),
                        sc::overrideWithValue(coreStatusProvider, c.status)});
    Tester t({480, 360});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(mk<tk::SizedBox>(48, 48, mk<CoreStatusButton>()), &root, d.options()));
    // Longer than the 600 ms hold of the spinner, so the tap meets a button that has settled.
    t.pump(tk::ms(700));
    t.tap(tk::test::byType<CoreStatusButton>());
    t.pump(tk::ms(400));
    // With connecting there is no question to answer, so the case ends here, before the lines that
    // need a dialog.
    if (!c.question) {
      EXPECT_FALSE(t.exists(byText("Confirm"))) << c.name;
      continue;
    }
    testing::saveToGallery(t.renderToImage(), QStringLiteral("core-status-ask-%1").arg(c.name));
    // An ASSERT, since without the question there is nothing to tap. It leaves the whole test, so
    // the later cases don't run.
    ASSERT_TRUE(t.exists(byText(c.question))) << c.name;
    t.tap(byText(c.confirm ? "Confirm" : "Cancel"));
    t.pump(tk::ms(400));
    // Runs the work that the closing dialog has queued. The restart is asked for there, after the
    // answer comes back, so reading the counter sooner could still give 0.
    t.loop().checkpoint();
    EXPECT_EQ(root.notifier(coreActionProvider)->restartRequests(), c.restarts) << c.name;
    t.takeErrors();
  }
}

// The service probe without a core: a fixed state, probes recorded.
class FixedServices final : public ServiceStatus {
 public:
  explicit FixedServices(State s) : fixed(std::move(s)) {}
  // What build returns at each call. It is set once by the constructor, so what a test sees on the
  // card is exactly what it passed in.
  State fixed;
  // The targets in the order they were asked for, with repeats kept.
  std::vector<ServiceTarget> probed;
  State build(sc::Ref) override { return fixed; }

 protected:
  // Notes the target and finishes at once with empty answers, so a card that starts a probe
  // reaches no network and waits for nothing.
  QCoro::Task<Answers> probe(ServiceTarget target, RouteState) override {
    probed.push_back(target);
    co_return Answers{};
  }
  // Left empty so that no other provider can restart the probes or change the fixed state during a
  // test.
  void wireInputs(sc::Ref) override {}
  RouteTracker* tracker() override { return nullptr; }
};

// Without a delay the result still counts as checked, but its text becomes a word instead of a
// time: "Available" rather than "183 ms".
ServiceCheck check(ServiceProbeStatus s, std::optional<int64_t> delay = {}) {
  ServiceCheck c;
  c.status = s;
  c.delay = delay;
  return c;
}

// Gives four targets a state that each shows differently: a measured time, a restriction, a
// failure and a probe under way. The others have no entry at all. Several tests count on this mix:
// the restriction and the failure make the "2 issues", and the running probe turns the check-all
// button into a spinner.
RoutedProbeState<ServiceTarget, ServiceCheck> sampleServices() {
  RoutedProbeState<ServiceTarget, ServiceCheck> st;
  // Leaves the entry's route stamp at its default, as the fixed service has no route to compare it
  // with.
  auto put = [&](ServiceTarget t, ProbePhase p, std::optional<ServiceCheck> v) {
    ProbeEntry<ServiceCheck, RouteStamp> e;
    e.phase = p;
    e.value = std::move(v);
    st.entries.insert(t, e);
  };
  put(ServiceTarget::google, ProbePhase::fresh, check(ServiceProbeStatus::available, 183));
  put(ServiceTarget::github, ProbePhase::fresh, check(ServiceProbeStatus::restricted));
  put(ServiceTarget::youtube, ProbePhase::failed, std::nullopt);
  put(ServiceTarget::chatgpt, ProbePhase::probing, std::nullopt);
  return st;
}

TEST(ServiceStatusTexts, StatusDotSummaryAndGridFollowTheTables) {
  // The language is pinned to en_US because the expected texts below are English literals.
  const auto& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale("en_US")));
  const auto scheme = testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  // The text follows the phase first and then the result: a fresh entry with a delay shows the
  // time, without one the name of its status. A fresh entry with no result reads "Not checked",
  // the same as an empty one. The dot appears only when there is an outcome, so a failure has one
  // while loading and unchecked entries don't.
  struct Case {
    ProbePhase phase;
    std::optional<ServiceCheck> result;
    const char* text;
    bool dot;
  } cases[] = {
      {ProbePhase::fresh, check(ServiceProbeStatus::available, 183), "183 ms", true},
      {ProbePhase::fresh, check(ServiceProbeStatus::available), "Available", true},
      {ProbePhase::fresh, check(ServiceProbeStatus::unsupportedRegion), "Region not supported", true},
      {ProbePhase::probing, std::nullopt, "Loading…", false},
      {ProbePhase::failed, std::nullopt, "Check failed", true},
      {ProbePhase::empty, std::nullopt, "Not checked", false},
      {ProbePhase::fresh, std::nullopt, "Not checked", false},
  };
  for (const Case& c : cases) {
    const ServiceView v{ServiceTarget::google, c.phase, c.result};
    EXPECT_EQ(serviceStatusOf(l, *scheme, v).text, QString::fromUtf8(c.text));
    EXPECT_EQ(serviceDotOf(*scheme, v).has_value(), c.dot) << c.text;
  }
  // A timeout takes the error colour and a block the warning colour, so the two must not be merged
  // into one bad state.
  EXPECT_TRUE(serviceStatusColor(*scheme, ServiceProbeStatus::timeout) == scheme->error);
  EXPECT_TRUE(serviceStatusColor(*scheme, ServiceProbeStatus::blocked) == tessel::ColorSchemeExtension::warning(*scheme));
  using V = std::vector<ServiceView>;
  // Three views to combine into a summary: a good result, a failure and a target not yet checked.
  const ServiceView ok{ServiceTarget::google, ProbePhase::fresh, check(ServiceProbeStatus::available)};
  const ServiceView bad{ServiceTarget::github, ProbePhase::failed, std::nullopt};
  const ServiceView pending{ServiceTarget::github, ProbePhase::empty, std::nullopt};
  EXPECT_EQ(serviceSummaryOf(V{ok, ok}), ServiceSummary{0});
  EXPECT_EQ(serviceSummaryOf(V{ok, bad}), ServiceSummary{1});
  // With no issue found but one target unchecked there is no summary at all, because a count of 0
  // would claim that everything is available.
  EXPECT_EQ(serviceSummaryOf(V{ok, pending}), std::nullopt);
  // Two columns by two rows give 4 places. With the second argument true there is a single row, so
  // one column gives 1. The card test meets the same rule as 4 targets on the standard card and 2
  // on the mobile one.
  EXPECT_EQ(serviceShownCount(2, false), 4);
  EXPECT_EQ(serviceShownCount(1, true), 1);
  // One target in two columns needs only one of the two rows, so its cell takes the height of
  // both.
  EXPECT_TRUE(serviceGridRowsOf(1, 2, false).tall);
  // Rows fill from the left and the last one takes what remains: 3 targets in 2 columns become 2
  // and 1.
  EXPECT_EQ(serviceGridRowsOf(3, 2, false).rowSizes, (std::vector<int>{2, 1}));
  // The single-row layout has no second row to take over, so its cells stay flat.
  EXPECT_FALSE(serviceGridRowsOf(2, 2, true).tall);
  // The dot doesn't grow in step with the badge: 32 gives 4, an eighth, but an eighth of 60 would
  // be 7.5 where 6 is expected.
  EXPECT_EQ(ServiceBadgeGeometry::of(32).dotRadius, 4);
  EXPECT_EQ(ServiceBadgeGeometry::of(60).dotRadius, 6);
}

TEST(ServiceStatusCard, ShowsTheFirstEnabledTargetsWatchesThemAndPublishesItsCount) {
  // Four passes, one for each pair of brightness and density, each with its own picture. The
  // services and the container are made anew inside, so the count published by one look can't
  // satisfy the check of the next.
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (auto density : {DashboardDensity::standard, DashboardDensity::mobile}) {
      auto services = std::make_shared<FixedServices>(sampleServices());
      // The closure copies the shared pointer, which keeps the service alive for as long as the
      // container may ask for it.
      sc::Container root({sc::overrideWith(serviceStatusProvider, [services] { return services; })});
      testing::HostOptions o;
      o.brightness = b;
      o.density = density;
      Tester t({520, 320});
      t.binding().enableSemantics(true);
      const bool mobile = density == DashboardDensity::mobile;
      // The standard card is held to a height of 220, as in a dashboard cell. The mobile card is
      // passed -1, meaning no fixed height, and takes the height its content needs.
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(440, mobile ? -1 : 220, mk<ServiceStatusCard>(2))),
                               &root, o));
      // Two pumps with a checkpoint between them: the card is laid out first, then the work it has
      // queued runs, and the last frame shows the result. The published count and the texts are
      // read only after that.
      t.pump(tk::ms(500));
      t.loop().checkpoint();
      t.pump(tk::ms(100));
      const QString name = QStringLiteral("service-card-%1-%2").arg(mobile ? "mobile" : "standard", b == tessel::Brightness::dark ? "dark" : "light");
      testing::saveToGallery(t.renderToImage(), name);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
      // Two columns times two rows on the standard card, times one row on the mobile card.
      EXPECT_EQ(root.read(shownServiceCountProvider), mobile ? 2 : 4) << name.toStdString();
      EXPECT_TRUE(t.exists(byText("183 ms")));
      EXPECT_TRUE(t.exists(byText("Access restricted")));
      // The failed target is third in order, beyond the two that the mobile card shows.
      EXPECT_EQ(t.exists(byText("Check failed")), !mobile);
      // The restricted and the failed target are counted even while another is still probing: an
      // open probe holds back the claim that all is well, not the issues already known. The mobile
      // card has no place for this chip.
      EXPECT_EQ(t.exists(byText("2 issues")), !mobile);
      // ChatGPT is probing: the check-all is a spinner on the desktop; mobile shows neither.
      EXPECT_FALSE(t.exists(tk::test::bySemanticsLabel("Check all")));
      EXPECT_EQ(t.exists(tk::test::byType<tessel::ActivityIndicator>()), !mobile);
      tk::SemanticsNode* google = t.binding().semantics()->findByLabel("Google");
      ASSERT_TRUE(google);
      // The cell's label stays the service's name and the status goes into the value. With the
      // live region, a screen reader can announce a new status without the name changing under it.
      EXPECT_EQ(google->config.value, QStringLiteral("183 ms"));
      EXPECT_TRUE(google->config.isLiveRegion);
      // Checks the cut-off from the other side: the first target past the limit must have no node,
      // which is the third on mobile and a later one on the standard card.
      EXPECT_FALSE(t.binding().semantics()->findByLabel(mobile ? "YouTube" : "Claude"));
    }
  }
}

TEST(ServiceStatusCard, ANarrowCardHasNoChipNorCheckAllAndOneEnabledTargetFillsTheGrid) {
  auto services = std::make_shared<FixedServices>(sampleServices());
  AppSettingProps app;
  // Passing an empty order yields every target in its default order. Disabling all but one this
  // way keeps the test right when a target is added.
  for (ServiceTarget t : orderServiceTargets({})) if (t != ServiceTarget::google) app.disabledServices << serviceTargetId(t);
  sc::Container root({sc::overrideWith(serviceStatusProvider, [services] { return services; }),
                      sc::overrideWithValue(appSettingProvider, app)});
  // Both passes share the container and its settings; only the width and the columns differ. At
  // 220 the header has no room for its extras, at 380 it has.
  for (int columns : {1, 2}) {
    Tester t({420, 300});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(columns == 1 ? 220 : 380, 200, mk<ServiceStatusCard>(columns))), &root));
    t.pump(tk::ms(400));
    testing::saveToGallery(t.renderToImage(), QStringLiteral("service-card-one-target-%1col").arg(columns));
    // This can fail only in the one-column pass. With two columns the right side is false, so
    // nothing is asked of the button there.
    EXPECT_FALSE(t.exists(tk::test::bySemanticsLabel("Check all")) && columns == 1);
    // The only enabled target is available, so the summary counts no issues. The entries of
    // disabled targets, among them a failure, must not reach it.
    EXPECT_EQ(t.exists(byText("All available")), columns == 2);
    // One tall cell: the block fills the grid's two rows.
    const tk::Rect cell = t.globalRect(tk::test::byText("183 ms"));
    // 16 is the padding above the card and 60 a stretch within it. The status sits lower in a tall
    // cell than in a flat one of the first row, which is what the bound tells apart.
    EXPECT_GT(cell.top, 16 + 60) << columns;
    t.takeErrors();
  }
}

// A status too long for its flat cell wraps onto a second line at the caption size, not shrunk,
// and stays whole in the block, in every look.
TEST(ServiceStatusCard, ALongStatusTakesTwoCaptionLinesInANarrowCell) {
  auto services = std::make_shared<FixedServices>(sampleServices());
  sc::Container root({sc::overrideWith(serviceStatusProvider, [services] { return services; })});
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (const bool glass : {false, true}) {
      const QString name = QStringLiteral("service-card-narrow-%1%2").arg(b == tessel::Brightness::dark ? "dark" : "light",
                                                                            glass ? "-glass" : "");
      SCOPED_TRACE(name.toStdString());
      testing::HostOptions o;
      o.brightness = b;
      o.density = DashboardDensity::mobile;
      if (glass) o.glass = tessel::LiquidGlassQuality::standard;
      // 332 is the card's 300 plus 16 of padding on both sides. Two columns in 300 leave each cell
      // less than 150, too narrow for the status on one line.
      Tester t({332, 200});
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(300, -1, mk<ServiceStatusCard>(2))), &root, o));
      t.pump(tk::ms(500));
      testing::saveToGallery(t.renderToImage(), name);
      t.takeErrors();
      const tk::Rect text = t.globalRect(byText("Access restricted"));
      EXPECT_GT(text.height(), 28) << "two lines of caption1";
      EXPECT_LT(text.height(), 36);
      // The height says only how the text was laid out. This also catches a line that the edge of
      // the block cuts off.
      EXPECT_EQ(ks::testing::clippedTexts(t), QStringList{});
    }
  }
}

TEST(ServiceManage, ToggleAndMoveRewriteOnlyTheirSettings) {
  // One target is already disabled and an unrelated setting is switched on, so that a helper which
  // rebuilt the settings from defaults would be caught by losing either.
  AppSettingProps base;
  base.disabledServices = {"github"};
  base.hideIp = true;
  const AppSettingProps on = withServiceEnabled(base, ServiceTarget::github, true);
  EXPECT_TRUE(on.disabledServices.isEmpty());
  EXPECT_TRUE(on.hideIp);
  // Starts from base again, which works because the helpers return changed copies. The new id goes
  // after the one already there.
  const AppSettingProps off = withServiceEnabled(base, ServiceTarget::claude, false);
  EXPECT_EQ(off.disabledServices, (QStringList{"github", "claude"}));
  const QList<ServiceTarget> all = orderServiceTargets({});
  // The second index is the place where the target ends up, counted after it has been taken out:
  // the first three become the second, the third and then the first.
  const AppSettingProps moved = withServiceMoved(base, all, 0, 2);
  // The base had no stored order. A move writes out the full list, not just the targets it
  // touched, so the order no longer depends on the default.
  ASSERT_EQ(moved.serviceOrder.size(), 13);
  EXPECT_EQ(moved.serviceOrder.mid(0, 3), (QStringList{"github", "youtube", "google"}));
}

TEST(ServiceStatusSheet, ListsEveryEnabledTargetAndTheManagePageKeepsOneEnabled) {
  auto services = std::make_shared<FixedServices>(sampleServices());
  AppSettingProps app;
  app.disabledServices = {"bilibili"};
  sc::Container root({sc::overrideWith(serviceStatusProvider, [services] { return services; }),
                      sc::overrideWithValue(appSettingProvider, app)});
  // The sheet and the management page are shown against the same settings, with one target
  // disabled, so the difference between them comes from the pages alone.
  for (bool manage : {false, true}) {
    Tester t({420, 900});
    t.binding().enableSemantics(true);
    // Both branches are converted to the common pointer type, since ?: can't choose between two
    // unrelated view types.
    tk::ViewPtr page = manage ? tk::ViewPtr(mk<ServiceManageView>()) : tk::ViewPtr(mk<ServiceStatusSheet>());
    testing::HostOptions o;
    // These pages aren't cards: they get no dashboard density, and without alignment they fill the
    // window as a sheet's content does.
    o.density.reset();
    o.align = false;
    t.pumpView(testing::host(page, &root, o));
    t.pump(tk::ms(500));
    testing::saveToGallery(t.renderToImage(), manage ? "service-manage" : "service-sheet");
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    EXPECT_TRUE(t.exists(byText(manage ? "Manage services" : "Service status")));
    EXPECT_TRUE(t.exists(byText("GitHub")));
    EXPECT_EQ(t.exists(byText("Bilibili")), manage);  // hidden ones only on the manage page
    if (!manage) {
      EXPECT_TRUE(t.exists(byText("183 ms")));
      EXPECT_TRUE(t.exists(byText("—")));
    } else {
      EXPECT_TRUE(t.exists(byText("Shown on the dashboard")));
    }
  }
}

// The centre of the control whose tooltip or label is `tip`.
tk::Offset controlAt(Tester& t, const QString& tip) {
  // A std::function, so that the lambda can call itself by name. The search goes depth first and
  // tests a node before its children, so if several nodes carry the text, the outermost on the
  // first branch wins.
  std::function<tk::SemanticsNode*(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
    if (!n) return nullptr;
    if (n->config.tooltip == tip || n->config.label == tip) return n;
    for (auto& c : n->children)
      if (auto* f = find(c.get())) return f;
    return nullptr;
  };
  // The tree exists only after enableSemantics(true) and a pumped frame; without them the search
  // finds nothing.
  tk::SemanticsNode* n = find(t.binding().semantics()->root());
  // ASSERT can't be used in a function that returns a value. A failed search is recorded here and
  // the caller goes on with the origin, so a later failure in the same test may only be a result
  // of this one.
  EXPECT_TRUE(n) << tip.toStdString();
  return n ? n->rect.center() : tk::Offset{};
}

// On a phone the sheet is a bottom sheet at its first detent, whose pages stay inside it.
TEST(ServiceStatusSheet, OpensAsANestedSheetWhosePagesStayInside) {
  auto services = std::make_shared<FixedServices>(sampleServices());
  DialogHost d;
  sc::Container root({sc::overrideWith(serviceStatusProvider, [services] { return services; }),
                      sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&d.dialogs))});
  testing::HostOptions o = d.options();
  o.density.reset();
  o.align = false;
  // The sheet is pushed as a route of its own. The container's scope has to lie above the routes,
  // or the sheet wouldn't see the overridden services.
  o.scopeOverRoutes = true;
  // Filled in when the opener is built and valid only while it stays mounted. It is declared
  // before the tester because the builder refers to it at each rebuild.
  tk::BuildContext* where = nullptr;
  auto opener = mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    where = &ctx;
    return tk::SizedBox::expand();
  });
  Tester t({420, 900});
  t.binding().enableSemantics(true);
  t.pumpView(testing::host(opener, &root, o));
  ASSERT_TRUE(where);
  showServiceStatusSheet(*where);
  // 640 ms in steps of one frame, so that the slide runs through and the positions below are those
  // at rest.
  for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
  testing::saveToGallery(t.renderToImage(), "service-sheet-phone");
  ASSERT_TRUE(t.exists(byText("GitHub")));
  const double top = t.globalRect(byText("Service status")).top;
  // A sheet covering 0.5625 of the window's 900 begins at 393.75, and 40 of tolerance makes the
  // bound 353.75. The title of a page filling the window would be near the top, far above that.
  EXPECT_GT(top, 900 * (1 - 0.5625) - 40) << "not a bottom sheet at its first detent";
  t.tapAt(controlAt(t, "Manage services"));
  for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
  ASSERT_TRUE(t.exists(byText("Manage services")));
  // The same reckoning for a sheet grown to 0.9 of the height: it begins at 90, and the bound is
  // 50. A page pushed over the whole window would put its title higher.
  EXPECT_GT(t.globalRect(byText("Manage services")).top, 900 * (1 - 0.9) - 40) << "the page left the sheet";
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

class FakeMemory {
 public:
  // Handed out by each read as it stands at that moment. A test may therefore change it while a
  // card or sheet is polling, and the next poll delivers the new figures.
  MemorySnapshot next;
  int reads = 0, collects = 0;
  bool failCollect = false;
  // The closures hold a pointer to this object, so it must outlive each container that uses them.
  // The tests declare it before the container for that reason.
  MemoryOpsPtr ops() {
    auto o = std::make_shared<MemoryOps>();
    o->read = [this](sc::Container&) -> QCoro::Task<MemorySnapshot> {
      ++reads;
      co_return next;
    };
    o->collect = [this](sc::Container&) -> QCoro::Task<void> {
      // Counted before the possible failure, so the counter tells how often a release was asked
      // for, not how often it worked.
      ++collects;
      if (failCollect) throw AppException("core", "gc refused");
      co_return;
    };
    return o;
  }
};

// All figures are bytes. The first is the core's total and the rest are parts of it; what the
// parts leave over is reported as "Other".
core::CoreMemoryStats stats(int64_t rss, int64_t heap, int64_t idle, int64_t stack, int64_t runtime) {
  core::CoreMemoryStats s;
  s.rss = rss, s.heapInuse = heap, s.heapIdle = idle, s.stackInuse = stack, s.runtimeOther = runtime;
  return s;
}

TEST(MemoryInfo, SnapshotRowsAndPercentagesFollowTheCoreBreakdown) {
  const auto& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale("en_US")));
  const int64_t MB = 1024 * 1024;
  // With no figures from the core its total is 0 and the breakdown is empty, rather than a list of
  // zero rows.
  const MemorySnapshot none = MemorySnapshot::resolve(std::nullopt, 40 * MB);
  EXPECT_EQ(none.coreRss, 0);
  EXPECT_TRUE(memoryCoreRows(l, none).empty());
  // The parts add up to 110 MB, more than the total of 100 MB. The remainder would be -10 MB but
  // is held at 0, and its row is left out, so four rows remain.
  const MemorySnapshot over = MemorySnapshot::resolve(stats(100 * MB, 60 * MB, 30 * MB, 10 * MB, 10 * MB), 40 * MB);
  EXPECT_EQ(over.coreOther(), 0);
  EXPECT_EQ(memoryCoreRows(l, over).size(), 4u);
  // Here the parts add up to 280 MB of 300 MB. The 20 MB left over become a fifth row, and 20 /
  // 300 is 6.67, shown as "6.7%".
  const MemorySnapshot some = MemorySnapshot::resolve(stats(300 * MB, 200 * MB, 50 * MB, 20 * MB, 10 * MB), 40 * MB);
  const auto rows = memoryCoreRows(l, some);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.back().first, QStringLiteral("Other"));
  EXPECT_EQ(memoryPercent(rows.back().second, some.coreRss), QStringLiteral("6.7%"));
  // A total of 0, as when the core isn't running, gives 0% instead of a division by zero.
  EXPECT_EQ(memoryPercent(5, 0), QStringLiteral("0%"));
  // A whole percentage is written without a decimal.
  EXPECT_EQ(memoryPercent(50, 100), QStringLiteral("50%"));
}

TEST(MemoryInfo, TheCardPollsShowsTheTotalAndTheSheetReleases) {
  const int64_t MB = 1024 * 1024;
  FakeMemory fake;
  fake.next = MemorySnapshot::resolve(stats(300 * MB, 200 * MB, 50 * MB, 20 * MB, 10 * MB), 100 * MB);
  DialogHost d;
  sc::Container root({sc::overrideWithValue(memoryOpsProvider, fake.ops()),
                      sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&d.dialogs))});
  // The container and the fake are shared by the four looks, so the number of reads keeps growing
  // across them.
  for (auto density : {DashboardDensity::standard, DashboardDensity::mobile}) {
    for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      testing::HostOptions o = d.options();
      o.density = density;
      o.brightness = b;
      Tester t({480, 300});
      t.binding().enableSemantics(true);
      const bool mobile = density == DashboardDensity::mobile;
      t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(360, mobile ? -1 : 200, mk<MemoryInfo>())), &root, o));
      // The first poll is started by mounting the card. The checkpoint lets its result arrive and
      // the frame after it shows the total.
      t.pump(tk::ms(100));
      t.loop().checkpoint();
      t.pump(tk::ms(100));
      const QString name = QStringLiteral("memory-card-%1-%2").arg(mobile ? "mobile" : "standard", b == tessel::Brightness::dark ? "dark" : "light");
      testing::saveToGallery(t.renderToImage(), name);
      for (auto& e : t.takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
      EXPECT_TRUE(t.exists(byText("400"))) << name.toStdString();  // 100 MB + 300 MB
      EXPECT_TRUE(t.exists(byText("100 MB")));
      EXPECT_TRUE(t.exists(byText("300 MB")));
      // Only the increase counts, as earlier looks have already added reads.
      const int before = fake.reads;
      // Just over one polling interval, so one more read is due.
      t.pump(tk::ms(2100));
      t.loop().checkpoint();
      EXPECT_GT(fake.reads, before) << "polls every 2 s";
    }
  }
  // The sheet: rows, then a release that frees 50 MB.
  Tester t({480, 900});
  t.binding().enableSemantics(true);
  testing::HostOptions o = d.options();
  o.density.reset();
  o.align = false;
  // The sheet is mounted directly and given the snapshot it starts from, so its rows are there
  // before any poll.
  t.pumpView(testing::host(mk<MemoryDetailSheet>(fake.next), &root, o));
  t.pump(tk::ms(400));
  EXPECT_TRUE(t.exists(byText("Heap in use")));
  EXPECT_TRUE(t.exists(byText("Other")));
  EXPECT_TRUE(t.exists(byText("100%")));  // the app's one row
  // A section's total joins value and unit with nothing between, unlike the card's legend.
  EXPECT_TRUE(t.exists(byText("100MB")));
  EXPECT_TRUE(t.exists(byText("300MB")));
  EXPECT_FALSE(t.exists(byText("300 MB")));
  testing::saveToGallery(t.renderToImage(), "memory-sheet");
  // Set before the tap, so that the read after the release finds it. The core's total falls from
  // 300 to 250 MB and the app's stays at 100, which makes the difference of 50 MB expected below.
  fake.next = MemorySnapshot::resolve(stats(250 * MB, 200 * MB, 20 * MB, 20 * MB, 10 * MB), 100 * MB);
  // Found once and used for both taps, as the button may be labelled otherwise while it is busy.
  const tk::Offset release = controlAt(t, "Release memory");
  t.tapAt(release);
  t.pump(tk::ms(100));
  t.tapAt(release);  // busy: ignored
  t.pump(tk::ms(600));
  t.loop().checkpoint();
  t.pump(tk::ms(300));
  // Two taps but one collection: the second came 100 ms after the first, while the release was
  // still running.
  EXPECT_EQ(fake.collects, 1);
  EXPECT_TRUE(t.exists(byText("Released 50MB")));
  testing::saveToGallery(t.renderToImage(), "memory-sheet-released");
  t.takeErrors();
}

// When the core starts, the sheet's core section grows from "Core is not running" to its rows on
// the standard easing: most of the way at half its 300 ms (a linear growth would be halfway).
TEST(MemoryInfo, TheCoreSectionGrowsOnTheStandardEasing) {
  const int64_t MB = 1024 * 1024;
  FakeMemory fake;
  fake.next = MemorySnapshot::resolve(stats(300 * MB, 200 * MB, 50 * MB, 20 * MB, 10 * MB), 100 * MB);
  DialogHost d;
  sc::Container root({sc::overrideWithValue(memoryOpsProvider, fake.ops()),
                      sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&d.dialogs))});
  Tester t({480, 900});
  testing::HostOptions o = d.options();
  o.density.reset();
  o.align = false;
  // The sheet starts from a snapshot without a core although the fake already reports one. The
  // first poll is thus what starts the growth.
  t.pumpView(testing::host(mk<MemoryDetailSheet>(MemorySnapshot::resolve(std::nullopt, 100 * MB)), &root, o));
  // The sheet has one AnimatedSize per section, the app's first and the core's second. Any other
  // number gives -1, which the check on the starting height turns into a failure instead of
  // measuring the wrong section.
  auto coreSection = [&t]() -> double {
    auto sizes = t.elements(tk::test::byType<tk::AnimatedSize>());
    if (sizes.size() != 2) return -1;
    tk::Element* e = sizes[1];
    // Finds the rect of this very element by comparing pointers, since both sections match by
    // type.
    return t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).height();
  };
  ASSERT_TRUE(t.exists(byText("Core is not running")));
  const double from = coreSection();
  ASSERT_GT(from, 0);
  // The first poll lands; then the section's height frame by frame.
  std::vector<double> heights;
  // The checkpoint comes before each frame, so the poll's result is picked up by the frame that
  // follows. 640 ms leave room for the poll and the whole 300 ms of growth.
  for (int i = 0; i < 40; ++i) {
    t.loop().checkpoint();
    t.pump(tk::ms(16));
    heights.push_back(coreSection());
  }
  ASSERT_TRUE(t.exists(byText("Heap in use")));
  // The last frame stands for the final height. The growth has to be over by then, or the fraction
  // worked out below would come out too large.
  const double to = heights.back();
  ASSERT_GT(to, from + 100) << "four rows are taller than one";
  // Becomes the index of the first frame that is visibly taller than at the start; half a pixel of
  // slack keeps rounding from counting as growth.
  size_t start = 0;
  while (start < heights.size() && heights[start] <= from + 0.5) ++start;
  // Guards the index used next, and also fails if the height never grew, in which case start runs
  // to the end of the list.
  ASSERT_LT(start + 9, heights.size());
  // The frame at start is already about 16 ms into the growth, so eight more make 144 ms of 300. A
  // linear curve would have covered 0.48 of the way by then.
  const double midway = (heights[start + 8] - from) / (to - from);  // about 150 ms in
  EXPECT_GT(midway, 0.75) << "the section grows on a linear curve";
  // The section must still be moving, so a jump straight to the final height fails too.
  EXPECT_LT(midway, 1.0);
  testing::saveToGallery(t.renderToImage(), "memory-sheet-core-started");
  t.takeErrors();
}

// The account panel of the entry prompts: preferences in a map, a scripted check-in.
struct FakeEntry {
  QHash<QString, QString> prefs;
  int checkIns = 0;
  std::optional<QString> failWith;
  // The functions work on this object through a pointer, so it has to outlive the container they
  // are given to.
  DashboardEntryPortsPtr ports() {
    auto p = std::make_shared<DashboardEntryPorts>();
    // Completes at once; the configuration that the prompt sees comes from the provider override
    // in each test.
    p->ensureRemoteConfig = [](sc::Container&) -> QCoro::Task<void> { co_return; };
    // Fails on request with the scripted text. The call is counted in both cases.
    p->checkIn = [this](sc::Container&) -> QCoro::Task<QString> {
      ++checkIns;
      if (failWith) throw AppException("panel", *failWith);
      co_return QStringLiteral("You got 512 MB");
    };
    // A key that was never written gives no value, which the prompt can tell from a stored one.
    p->readPreference = [this](sc::Container&, const QString& k) -> std::optional<QString> {
      return prefs.contains(k) ? std::optional<QString>(prefs.value(k)) : std::nullopt;
    };
    p->writePreference = [this](sc::Container&, const QString& k, const QString& v) { prefs.insert(k, v); };
    return p;
  }
};

TEST(CheckinPrompt, OffersOnlyAnUnexpiredAccountOnceADayAndSettlesTheSession) {
  const QString today = localDateText(QDateTime::currentDateTime());
  // Seconds, one day ahead; the expired case lies a minute back.
  const int64_t future = QDateTime::currentSecsSinceEpoch() + 86400;
  const int64_t past = QDateTime::currentSecsSinceEpoch() - 60;
  // Each row after the first two changes one thing that stops the offer. flagged tells whether the
  // session is marked as checked: only an absent configuration leaves it unmarked. An expiry is
  // accepted in seconds or milliseconds, and an expiry of 0 counts as no valid account.
  struct Case {
    const char* name;
    bool config;
    int64_t checkIn;
    std::optional<int64_t> expiry;
    bool shownToday;
    bool offered, flagged;
  } cases[] = {
      {"offered", true, 1, future, false, true, true},
      {"offered-ms", true, 1, future * 1000, false, true, true},
      {"no-config", false, 1, future, false, false, false},
      {"switch-off", true, 0, future, false, false, true},
      {"expired", true, 1, past, false, false, true},
      {"no-expiry", true, 1, 0, false, false, true},
      {"shown-today", true, 1, future, true, false, true},
  };
  for (const Case& c : cases) {
    FakeEntry fake;
    // The day is stored per account, with the address at the end of the key. Only the date of
    // today holds the prompt back.
    if (c.shownToday) fake.prefs.insert("checkin_last_shown_date_a@b.c", today);
    RemoteConfig config;
    config.checkIn = c.checkIn;
    SubscribeInfo info;
    info.expiredAt = c.expiry;
    UserInfo user;
    user.email = "a@b.c";
    rt::TestLoop loop;
    sc::Container root({sc::overrideWithValue(dashboardEntryPortsProvider, fake.ports()),
                        sc::overrideWithValue(remoteConfigProvider, c.config ? std::optional<RemoteConfig>(config) : std::nullopt)});
    // The user and the subscription are both set before the decision starts, so it has nothing to
    // wait for and one checkpoint is enough to finish it.
    root.notifier(userInfoProvider)->setValue(user);
    root.notifier(subscribeInfoProvider)->setValue(info);
    auto decide = checkinPromptKey(root, [] { return true; });
    auto result = rt::toFuture(std::move(decide));
    loop.checkpoint();
    // The result may be read only once it is there, hence the ASSERT before the first get().
    ASSERT_TRUE(result.isDone()) << c.name;
    EXPECT_EQ(result.get().has_value(), c.offered) << c.name;
    // An offer is returned as the preference key under which the day is to be stored, so the
    // dialog needs no knowledge of the account.
    if (c.offered) { EXPECT_EQ(*result.get(), QStringLiteral("checkin_last_shown_date_a@b.c")); }
    EXPECT_EQ(root.read(dashboardSessionChecksProvider).checkinChecked, c.flagged) << c.name;
  }
  // Without subscription information the wait ends after 5 s and settles the session.
  FakeEntry fake;
  RemoteConfig config;
  config.checkIn = 1;
  rt::TestLoop loop;
  sc::Container root({sc::overrideWithValue(dashboardEntryPortsProvider, fake.ports()),
                      sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(config))});
  auto result = rt::toFuture(checkinPromptKey(root, [] { return true; }));
  // No subscription is ever set here. One millisecond before the limit the decision is still open,
  // and the next one, at 5000, closes it with no offer.
  loop.advance(4999);
  EXPECT_FALSE(result.isDone());
  loop.advance(1);
  ASSERT_TRUE(result.isDone());
  EXPECT_FALSE(result.get().has_value());
  EXPECT_TRUE(root.read(dashboardSessionChecksProvider).checkinChecked);
  EXPECT_EQ(checkinPreferenceKey(""), QStringLiteral("checkin_last_shown_date"));
}

TEST(CheckinDialog, SucceedsOnceStoresTheDayAndAFailureLeavesTheButton) {
  for (bool fail : {true, false}) {
    FakeEntry fake;
    // Carries the prefix of a thrown exception, so that the dialog has to strip it before showing
    // the text.
    if (fail) fake.failWith = QStringLiteral("Exception: Already checked in today");
    DialogHost d;
    sc::Container root({sc::overrideWithValue(dashboardEntryPortsProvider, fake.ports()),
                        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&d.dialogs))});
    Tester t({480, 480});
    t.binding().enableSemantics(true);
    tk::BuildContext* where = nullptr;
    t.pumpView(testing::host(mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
                               where = &ctx;
                               return mk<tk::SizedBox>(10, 10);
                             }),
                             &root, d.options()));
    // The key passed here is the one under which success must store the day.
    showCheckinDialog(root, *where, "checkin_last_shown_date_x");
    t.pump(tk::ms(400));
    EXPECT_TRUE(t.exists(byText("Daily Check-in")));
    EXPECT_TRUE(t.exists(byText("Check In Now")));
    testing::saveToGallery(t.renderToImage(), "checkin-idle");
    t.tap(byText("Check In Now"));
    t.pump(tk::ms(50));
    // The check-in finishes in queued work, so the checkpoint has to run before the frames that
    // show its outcome.
    t.loop().checkpoint();
    t.pump(tk::ms(300));
    EXPECT_EQ(fake.checkIns, 1);
    if (fail) {
      EXPECT_TRUE(t.exists(byText("Already checked in today")));  // without its "Exception: "
      EXPECT_TRUE(t.exists(byText("Check In Now")));
      // Nothing is stored after a failure. The prompt reads the same preference to decide, so it
      // could be offered again on the same day.
      EXPECT_TRUE(fake.prefs.isEmpty());
      testing::saveToGallery(t.renderToImage(), "checkin-failed");
    } else {
      EXPECT_TRUE(t.exists(byText("You got 512 MB")));
      EXPECT_FALSE(t.exists(byText("Check In Now")));
      EXPECT_TRUE(t.exists(byText("Close")));
      EXPECT_EQ(fake.prefs.value("checkin_last_shown_date_x"), localDateText(QDateTime::currentDateTime()));
      testing::saveToGallery(t.renderToImage(), "checkin-done");
      t.tap(byText("Close"));
      // One pump for the closing animation and another for taking the dialog out of the tree.
      t.pump(tk::ms(400));
      t.pump(tk::ms(400));
      EXPECT_FALSE(t.exists(byText("Daily Check-in")));
    }
    t.takeErrors();
  }
}


// No text is cut or ellipsised in the side sheets the dashboard's cards open, at the default
// window and a wider one, in every language: the service status sheet and its management page,
// the memory detail and the current profile's detail.
TEST(DashboardSheets, NoTextIsCutAtTheWindowSizesUsersMeetInEveryLanguage) {
  const int64_t MB = 1024 * 1024, GB = 1024 * MB;
  // The parts add up to 558 MB, so 54 MB remain and the "Other" row is among the texts checked.
  const MemorySnapshot memory = MemorySnapshot::resolve(stats(612 * MB, 420 * MB, 96 * MB, 24 * MB, 18 * MB), 180 * MB);
  SubscriptionInfo used;
  used.upload = 12 * GB;
  used.download = 230 * GB;
  used.total = 500 * GB;
  used.expire = QDateTime::currentSecsSinceEpoch() + 40 * 86400;
  Profile profile;
  profile.id = 7;
  profile.label = QStringLiteral("Airport subscription");
  profile.type = ProfileType::url;
  profile.url = QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=abcdef");
  profile.subscriptionInfo = used;
  profile.lastUpdateDate = QDateTime::currentDateTime().addSecs(-3 * 3600);
  core::ExternalProvider airport;
  airport.name = QStringLiteral("airport-nodes");
  airport.type = QStringLiteral("Proxy");
  airport.count = 128;
  // tip is a function of the localizations because the control's label changes with the language.
  // Left empty, nothing is pressed after the sheet has opened.
  struct Case {
    const char* name;
    std::function<void(tk::BuildContext&)> open;
    std::function<QString(const AppLocalizations&)> tip;  // then pressed in the sheet
  };
  // The memory case copies the snapshot into its builder, so a rebuild of the sheet doesn't depend
  // on a variable of the caller. The management page is reached through the status sheet, as a
  // user would.
  const std::vector<Case> cases{
      {"service-status", [](tk::BuildContext& c) { showServiceStatusSheet(c); }, {}},
      {"service-manage", [](tk::BuildContext& c) { showServiceStatusSheet(c); },
       [](const AppLocalizations& l) { return l.serviceManage(); }},
      {"memory", [memory](tk::BuildContext& c) { (void)ui::showNestedSheet(c, [memory](tk::BuildContext&) -> tk::ViewPtr { return mk<MemoryDetailSheet>(memory); }); }, {}},
      {"profile", [](tk::BuildContext& c) { showProfileDetailSheet(c); }, {}},
  };
  // Nine languages, two window sizes and four sheets make 72 passes, each with its own host and
  // container.
  const char* locales[] = {"en_US", "es_ES", "fr_FR", "ja_JP", "ko_KR", "ru_RU", "vi_VN", "zh_CN", "zh_TW"};
  const tk::Size sizes[] = {{800, 600}, {1280, 800}};
  FakeMemory fake;
  fake.next = memory;
  for (const char* locale : locales) {
    // The same locale is given to the host below. If the two differed, the control to press and
    // the labels excused later wouldn't match what is on screen.
    const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(locale)));
    for (const tk::Size size : sizes) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << locale << " " << size.width << "x" << size.height);
        DialogHost d;
        // The provider is given the address of this local, so it is declared before the container
        // and outlives it.
        GlobalState g;
        // Numbers of two to four digits, so that the counts take up different widths.
        g.appliedConfigCounts = AppliedConfigCounts{14, 128, 5678};
        auto services = std::make_shared<FixedServices>(sampleServices());
        sc::Container root({sc::overrideWith(serviceStatusProvider, [services] { return services; }),
                            sc::overrideWithValue(memoryOpsProvider, fake.ops()),
                            sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&d.dialogs)),
                            sc::overrideWithValue(globalStateProvider, &g),
                            sc::overrideWithValue(appliedConfigPathProvider, QStringLiteral("/nonexistent/config.yaml")),
                            sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(profile)),
                            sc::overrideWithValue(profilesProvider, QList<Profile>{profile}),
                            sc::overrideWithValue(providersProvider, QList<core::ExternalProvider>{airport}),
                            sc::overrideWithValue(scriptsProvider, QList<Script>{})});
        testing::HostOptions o = d.options();
        o.density.reset();
        o.align = false;
        o.scopeOverRoutes = true;
        o.locale = QLocale(locale);
        tk::BuildContext* where = nullptr;
        auto opener = mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
          where = &ctx;
          return tk::SizedBox::expand();
        });
        Tester t(size);
        t.binding().enableSemantics(true);
        t.pumpView(testing::host(opener, &root, o));
        ASSERT_TRUE(where);
        // Frame by frame, so that the sheet's slide ends (the probing row's shimmer never settles).
        const auto frames = [&t] {
          // 640 ms of frames, then the queued work, then one frame more to show what that work
          // changed.
          for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
          t.loop().checkpoint();
          t.pump();
        };
        c.open(*where);
        frames();
        if (c.tip) {
          t.tapAt(controlAt(t, c.tip(l)));
          frames();
        }
        // Collects all cut texts first; the exceptions are then removed by their exact wording. A
        // text that happens to equal an excused one would be excused with it, so the exceptions
        // are kept narrow.
        QStringList cut = ks::testing::cutTexts(t);
        // The side sheet's bar cuts a long title beside its buttons.
        for (const QString& title : ks::testing::barTitles(t)) cut.removeAll(title);
        // The profile's stat tiles cut a long label on its one line.
        if (QLatin1String(c.name) == QLatin1String("profile"))
          for (const QString& label : {l.proxyGroup(), l.proxies(), l.rules(), l.providers()}) cut.removeAll(label);
        // Saved before the check, so a failing pass leaves a picture too.
        testing::saveToGallery(t.renderToImage(), QStringLiteral("text-sheet-%1-%2-%3").arg(c.name, locale).arg(int(size.width)));
        // The message lists the texts that were cut, and the trace set above adds the sheet,
        // language and size.
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace ks::views
