// The theme and navigation actions: state changes land after the next frame, or at once.
#include "tests/verdane/providers/action_test_support.h"
#include "verdane/providers/action_view.h"

using namespace ks;

namespace {

struct LightPlatform : BrightnessSource {
  Brightness current() const override { return Brightness::light; }
};

class ViewActionTest : public kstest::ActionTest {};

TEST_F(ViewActionTest, ThemeCopiesBrightnessAndSizeAfterTheFrameAndNavigationAtOnce) {
  LightPlatform light;
  start({sc::overrideWithValue(brightnessSourceProvider, static_cast<const BrightnessSource*>(&light))});
  auto theme = container->notifier(themeActionProvider);
  theme->updateBrightness();
  theme->updateViewSize(ViewSize{1280, 720});
  EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::dark);  // not before the frame
  loop->advance(0);  // without frames, the next turn
  settle();
  EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::light);
  EXPECT_EQ(container->read(viewSizeProvider), (ViewSize{1280, 720}));
  container->notifier(navigationActionProvider)->toPage(PageLabel::proxies);
  EXPECT_EQ(container->read(currentPageLabelProvider), PageLabel::proxies);
}

}  // namespace
