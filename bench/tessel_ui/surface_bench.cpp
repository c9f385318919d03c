// The kit's surfaces at 1280 x 720 in software rendering, DPR 1 and 2: a page of glyph icons at
// fills that change every frame, and shape morphs built once and drawn every frame.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/goo.h"
#include "tessel_ui/icons/glyph_icon.h"
#include "tessel_ui/kit_scopes.h"
#include "tessel_ui/liquid_glass.h"
#include "tessel_ui/shapes/morph.h"
#include "tessel_ui/theme.h"

#include <benchmark/benchmark.h>

namespace {

tessel::GlyphPtr sampleGlyph() {
  using namespace tessel;
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect{3, 4, 21, 20}, 4, GlyphRole::body),
      std::make_shared<GlyphCircle>(12, 12, 2.5, GlyphRole::detail, true),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7, 16, 0}, {10, 13, 1}, {13, 15, 1}, {17, 10, 0}}, false),
      std::make_shared<GlyphPath>("M6 2 L18 2", GlyphRole::line),
  });
  return g;
}

// One frame of 600 glyph icons of 32 whose fill moves every frame.
void glyphPageFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  const auto theme = tessel::ThemeData::create();
  int frame = 0;
  for (auto _ : state) {
    tk::Views icons;
    const double fill = (frame % 20) / 19.0;
    for (int i = 0; i < 600; ++i) {
      auto icon = tk::mk<tessel::GlyphIcon>(sampleGlyph());
      icon->size = 32;
      icon->fill = fill;
      icon->color = tessel::Color::fromARGB32(i % 2 ? 0xFF204080u : 0x99208040u);
      icons.push_back(icon);
    }
    t.pumpView(tk::mk<tessel::Theme>(theme, tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Wrap>(icons))));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    ++frame;
  }
}
BENCHMARK(glyphPageFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Building the morphs between the presets, as the illustrations and badges do once per shape.
void morphBuild(benchmark::State& state) {
  using namespace tessel;
  const RoundedPolygonPtr shapes[] = {MaterialShapes::cookie9Sided(), MaterialShapes::cookie12Sided(),
                                      MaterialShapes::clover4Leaf(), MaterialShapes::rectangle()};
  for (auto _ : state)
    for (const auto& s : shapes) benchmark::DoNotOptimize(Morph(*MaterialShapes::circle(), *s).pairs().size());
}
BENCHMARK(morphBuild)->Unit(benchmark::kMicrosecond);

// Draws 48 morphing badges per frame, each at its own progress.
class MorphPainter : public tk::CustomPainter {
 public:
  MorphPainter(const tessel::Morph* morph, double t) : morph(morph), t(t) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    for (int i = 0; i < 48; ++i) {
      c.save();
      c.translate((i % 8) * 160.0, (i / 8) * 120.0);
      c.scale(110, 110);
      c.drawPath(morph->toPath(std::fmod(t + i / 48.0, 1.0)), tk::Paint::fill(tk::Color(1, 0.3, 0.4, 0.8)));
      c.restore();
    }
  }
  const tessel::Morph* morph;
  double t;
};

void morphFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  const tessel::Morph morph(*tessel::MaterialShapes::circle(), *tessel::MaterialShapes::cookie9Sided());
  int frame = 0;
  for (auto _ : state) {
    t.pumpView(tk::mk<tk::CustomPaint>(std::make_shared<MorphPainter>(&morph, (frame++ % 60) / 60.0), nullptr, tk::Size{1280, 720}));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
  }
}
BENCHMARK(morphFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The merged outline of a row of eight buttons, the neighbours 2 apart, as a pressed member's
// neck changes every frame (the cache never hits); and a drop bridged to a menu card.
void gooRowOutline(benchmark::State& state) {
  std::vector<tk::Rect> rects;
  for (int i = 0; i < 8; ++i) rects.push_back({i * 82.0, 0, i * 82.0 + 80, 36});
  int frame = 0;
  for (auto _ : state) {
    std::vector<double> necks(7, 8);
    necks[frame % 7] = 8 + (frame % 10);
    benchmark::DoNotOptimize(tessel::gooOutline(rects, necks).elementCount());
    ++frame;
  }
}
BENCHMARK(gooRowOutline)->Unit(benchmark::kMillisecond);

void gooPairBridge(benchmark::State& state) {
  int frame = 0;
  for (auto _ : state) {
    const double x = 204 + (frame++ % 20);
    benchmark::DoNotOptimize(tessel::gooPairOutline({0, 0, 200, 240}, {x, 40, x + 44, 84}, state.range(0) != 0, 16, 12).elementCount());
  }
}
BENCHMARK(gooPairBridge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One frame of eight glass panes over a list that moves every frame: the glass program (1) or the
// frost of the standard quality (0).
void glassPanesFrame(benchmark::State& state) {
  using namespace tessel;
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  const auto theme = ThemeData::create();
  const auto scheme = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  const LiquidGlassQuality quality = state.range(1) ? LiquidGlassQuality::ultra : LiquidGlassQuality::standard;
  int frame = 0;
  for (auto _ : state) {
    tk::Views rows;
    for (int i = 0; i < 40; ++i) {
      rows.push_back(tk::mk<tk::ColoredBox>(Color::fromARGB32(i % 2 ? 0xFF3060A0u : 0xFFE0C040u), tk::mk<tk::SizedBox>(1280, 20)));
    }
    tk::Views layers{tk::Positioned(tk::PositionedArgs{0, -double(frame % 40), std::nullopt, std::nullopt, 1280, 800}, tk::mk<tk::Column>(rows))};
    for (int i = 0; i < 8; ++i) {
      auto pane = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*scheme), tk::mk<tk::SizedBox>(280, 120));
      pane->borderRadius = tk::BorderRadius::circular(28);
      layers.push_back(tk::Positioned(tk::PositionedArgs{40 + (i % 4) * 300.0, 120 + (i / 4) * 260.0, std::nullopt, std::nullopt, 280, 120}, pane));
    }
    t.pumpView(tk::mk<Theme>(theme, tk::mk<LiquidGlassScope>(true, quality, tk::mk<tk::Stack>(layers))));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    ++frame;
  }
}
BENCHMARK(glassPanesFrame)->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})->Unit(benchmark::kMillisecond);

}  // namespace
