// The theme cross-fade in the window host: minimised or hidden, the window reports so to the
// toolkit, and a theme change then shows the new theme at once; shown again, a change fades.
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_cross_fade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace tessel {
namespace {

// The page colour of the theme above it.
class PageFill : public tk::StatelessView {
 public:
  // Theme::of takes the theme above at build time, so the same view yields the light or the dark
  // page.
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    return tk::mk<tk::ColoredBox>(Theme::of(ctx)->scaffoldBackgroundColor(), tk::SizedBox::expand());
  }
};

// Gives the last match in the tree, or null if there is no render view yet or no cross-fade in it;
// the test asserts on that before it uses the pointer.
RenderThemeCrossFade* fadeBox(tk::Binding& b) {
  RenderThemeCrossFade* found = nullptr;
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    if (auto* f = dynamic_cast<RenderThemeCrossFade*>(r)) found = f;
    r->visitChildren(walk);
  };
  if (b.renderView()) walk(b.renderView());
  return found;
}

// Runs the event loop for the full time even when the queue is empty, since the window system
// reports show, hide and minimise at its own pace.
void settle(int ms = 200) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(CrossFadeInTheWindow, NoFadeWhileTheWindowIsMinimisedOrHidden) {
  tk::Scheduler::instance().animationsDisabled = false;
  ThemeDataOptions dark;
  dark.brightness = Brightness::dark;
  const ThemeDataPtr light = ThemeData::create(), darkTheme = ThemeData::create(dark);
  auto app = [](const ThemeDataPtr& theme) { return tk::mk<Theme>(theme, tk::mk<ThemeCrossFade>(tk::ms(200), tk::mk<PageFill>())); };
  struct Case {
    const char* name;
    std::function<void(QWindow&)> leave, come;
  };
  const Case cases[] = {
      {"minimised", [](QWindow& w) { w.showMinimized(); }, [](QWindow& w) { w.showNormal(); }},
      {"hidden", [](QWindow& w) { w.hide(); }, [](QWindow& w) { w.show(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the window that refers to it, so it is destroyed after it. Each case gets a
    // new pair and inherits no window state.
    tk::Binding binding;
    binding.attachRootView(app(light));
    tk::HostWindow w(binding);
    w.resize(320, 200);
    w.start();
    settle();
    // Draws the light theme once, so that the dark one later counts as a change and not as the
    // first theme.
    binding.drawFrame();
    ASSERT_TRUE(fadeBox(binding));
    const auto shown = binding.platform().lifecycleState();
    // Whether a shown window also gets the focus is up to the window system, so both states are
    // accepted.
    ASSERT_TRUE(shown == tk::AppLifecycleState::resumed || shown == tk::AppLifecycleState::inactive);

    c.leave(w);
    settle();
    EXPECT_EQ(binding.platform().lifecycleState(), tk::AppLifecycleState::hidden);
    binding.attachRootView(app(darkTheme));
    // Called by hand, so the theme change is processed although the window is out of sight.
    binding.drawFrame();
    EXPECT_FALSE(fadeBox(binding)->snapshot()) << "a fade ran for a window no one sees";

    c.come(w);
    settle();
    EXPECT_NE(binding.platform().lifecycleState(), tk::AppLifecycleState::hidden);
    // The dark theme was taken on while hidden, so going back to light is a real change again.
    binding.attachRootView(app(light));
    binding.drawFrame();
    EXPECT_TRUE(fadeBox(binding)->snapshot()) << "no fade once the window shows again";
  }
}

}  // namespace
}  // namespace tessel
