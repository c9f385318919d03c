// The theme manager: every laid-out size reaches the view size (the view's own size while the
// constraints are still zero), the view scope publishes it, a tall top inset is corrected, and the
// kit's measure reaches the app-wide state.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/manager/app_color_schemes.h"
#include "verdane/manager/theme_manager.h"
#include "tessel_ui/theme/scheme_cache.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

// What the content below the manager saw on its last build.
struct Seen {
  tk::Size size;
  bool mobile = false;
  double topPadding = -1;
  int builds = 0;
};

class Probe : public tk::StatelessView {
 public:
  explicit Probe(Seen* seen) : seen(seen) {}
  Seen* seen;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    seen->size = tessel::ViewScope::sizeOf(ctx);
    seen->mobile = tessel::ViewScope::isMobileOf(ctx);
    seen->topPadding = tk::MediaQuery::of(ctx).padding.top;
    ++seen->builds;
    return tk::SizedBox::expand();
  }
};

class ThemeManagerTest : public ::testing::Test {
 protected:
  // `wrap` puts something between the manager and the window (tighter constraints, other metrics).
  void show(std::function<tk::ViewPtr(tk::ViewPtr)> wrap = {}) {
    tk::ViewPtr manager = tk::mk<ThemeManager>(tk::mk<Probe>(&seen));
    tester.pumpView(tk::mk<tk::ProviderScope>(wrap ? wrap(manager) : manager, &root));
    settle();
  }
  // The theme action stores the size after the frame; the next frame shows it.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      tester.pump();
      tester.loop().advance(0);
      tester.loop().runUntilIdle();
    }
  }
  ViewSize stored() { return root.read(viewSizeProvider); }

  GlobalState global;
  sc::Container root{std::vector<sc::Override>{sc::overrideWithValue(globalStateProvider, &global)}};
  Seen seen;
  Tester tester{{500, 400}};
};

tk::ViewPtr zeroConstraints(tk::ViewPtr child) {
  return tk::mk<tk::Center>(tk::mk<tk::SizedBox>(0, 0, std::move(child)));
}

tk::ViewPtr withMetrics(tk::Size size, double topPadding, tk::ViewPtr child) {
  tk::MediaQueryData data;
  data.size = size;
  data.padding.top = topPadding;
  return tk::mk<tk::MediaQuery>(data, std::move(child));
}

}  // namespace

TEST_F(ThemeManagerTest, EveryLaidOutSizeReachesTheViewScope) {
  show();
  EXPECT_EQ(stored(), (ViewSize{500, 400}));
  EXPECT_EQ(seen.size, (tk::Size{500, 400}));
  EXPECT_TRUE(seen.mobile);  // up to 600 wide

  tester.setSize({1000, 700});
  settle();
  EXPECT_EQ(stored(), (ViewSize{1000, 700}));
  EXPECT_EQ(seen.size, (tk::Size{1000, 700}));
  EXPECT_FALSE(seen.mobile);
}

TEST_F(ThemeManagerTest, ZeroConstraintsFallBackToTheViewsOwnSize) {
  struct Case {
    const char* name;
    tk::Size metrics;
    ViewSize want;  // the stored size; the seed {1, 1} stays when nothing is reported
  };
  const Case cases[] = {
      {"the view's size", {320, 240}, {320, 240}},
      {"no size at all", {0, 0}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root.notifier(viewSizeProvider)->setValue(ViewSize{1, 1});
    show([&](tk::ViewPtr m) { return withMetrics(c.metrics, 0, zeroConstraints(m)); });
    EXPECT_EQ(stored(), c.want);
    tester.pumpView(tk::SizedBox::shrink());
  }
}

TEST_F(ThemeManagerTest, ATopInsetAboveThirtyPercentOfTheHeightBecomesTwenty) {
  const struct {
    double top, want;
  } cases[] = {{0, 0}, {120, 120}, {121, 20}, {300, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    show([&](tk::ViewPtr m) { return withMetrics({500, 400}, c.top, m); });
    EXPECT_EQ(seen.topPadding, c.want);
  }
}

// The measure of the kit scope around the manager is handed to the app-wide state, and a new one
// replaces it when the scope changes.
TEST_F(ThemeManagerTest, TheKitsMeasureReachesTheGlobalState) {
  auto measureOf = [](double scale) {
    return std::make_shared<const tessel::Measure>(tk::TextScaler{scale}, nullptr, QLocale("en"),
                                                   [](const tessel::TextDescription&, const tk::TextScaler&,
                                                      const QLocale&) { return tk::Size(0, 0); });
  };
  const tessel::MeasurePtr first = measureOf(1.0);
  show([&](tk::ViewPtr manager) { return tk::mk<tessel::MeasureScope>(first, std::move(manager)); });
  EXPECT_EQ(global.measure, first);
  const tessel::MeasurePtr second = measureOf(1.2);
  tk::ViewPtr manager = tk::mk<ThemeManager>(tk::mk<Probe>(&seen));
  tester.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::MeasureScope>(second, manager), &root));
  settle();
  EXPECT_EQ(global.measure, second);
}

// The app theme's schemes and the blur tint come from the kit's one process-wide cache.
TEST(AppColorSchemes, TheAppThemeReadsTheProcessCache) {
  ColorSchemeKey key;
  key.seed = 0xFF6A1B9A;
  key.brightness = Brightness::light;
  key.style = ColorStyle::monochrome;
  const auto scheme = appColorScheme(key);
  EXPECT_EQ(scheme, tessel::cachedColorScheme({0xFF6A1B9A, tessel::Brightness::light, tessel::ColorStyle::monochrome, false}));
  EXPECT_EQ(appColorSchemes()->surfaceContainer(key), tessel::argbOf(scheme->surfaceContainer));
}
