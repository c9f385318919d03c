// Frames of the floating navigation dock at 1280 x 720 in software rendering, DPR 1 and 2: a
// press swelling the bar and lifting the lens, a slide carrying the lens along the bar, and a
// fling released at the end of a slide.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "tessel_ui/shell/navigation_dock.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/theme.h"

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<tessel::NavigationDock> dock() {
  auto glyph = std::make_shared<tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphCircle>(12, 12, 8, tessel::GlyphRole::body, true)});
  std::vector<tessel::NavigationDockDestination> ds;
  for (const char* name : {"Home", "Proxies", "Requests", "Logs", "Settings"}) ds.push_back({glyph, name});
  return tk::mk<tessel::NavigationDock>(ds, 0, tk::Fn<void(int)>([](int) {}));
}

tk::Rect mount(tk::test::Tester& t) {
  tessel::ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  t.pumpView(tk::mk<tessel::Theme>(tessel::ThemeData::create(o),
                                   tk::mk<tk::ColoredBox>(tessel::Color(1, 0.95, 0.95, 0.97),
                                                          tk::mk<tk::Align>(tk::Alignment::bottomCenter(), dock()))));
  return t.globalRect(tk::test::byType<tessel::FloatingNavigationBar>());
}

enum class Motion { press, slide, fling };

// One frame (build, layout, paint, raster) of the chosen motion; a round is one gesture.
void dockFrame(benchmark::State& state, Motion motion) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  const tk::Rect bar = mount(t);
  const double y = bar.center().dy;
  int frame = 0;
  std::optional<tk::test::TestGesture> g;
  for (auto _ : state) {
    if (frame == 0) {
      state.PauseTiming();
      if (g) g->up();
      t.pumpAndSettle();
      g.emplace(t.startGesture({bar.left + 40, y}, tk::PointerDeviceKind::touch));
      state.ResumeTiming();
    }
    if (motion != Motion::press) {
      // Across the bar in 20 frames; the fling lets go fast after 10.
      const int steps = motion == Motion::fling ? 10 : 20;
      if (frame < steps) g->moveTo({bar.left + 40 + (bar.width() - 80) * (frame + 1) / steps, y});
      if (motion == Motion::fling && frame == steps) {
        g->up();
        g.reset();
      }
    }
    t.pump(tk::ms(16));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    frame = (frame + 1) % 30;
  }
  if (g) g->up();
}
void dockPressFrame(benchmark::State& s) { dockFrame(s, Motion::press); }
void dockSlideFrame(benchmark::State& s) { dockFrame(s, Motion::slide); }
void dockFlingFrame(benchmark::State& s) { dockFrame(s, Motion::fling); }
BENCHMARK(dockPressFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(dockSlideFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(dockFlingFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

