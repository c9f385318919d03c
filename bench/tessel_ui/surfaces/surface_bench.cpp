// The kit's surfaces at 1280 x 720 in software rendering, DPR 1 and 2: a page of glyph icons at
// fills that change every frame, and shape morphs built once and drawn every frame.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/surfaces/goo.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/surfaces/shapes/morph.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"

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

// One frame of range(1) glyph icons of 32 whose fill moves every frame, or stays at 0.5 (range(2)
// 1); their colours swap every frame, so every frame draws them again.
void glyphPageFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  const auto theme = tessel::ThemeData::create();
  int frame = 0;
  for (auto _ : state) {
    tk::Views icons;
    const double fill = state.range(2) ? 0.5 : (frame % 20) / 19.0;
    for (int i = 0; i < state.range(1); ++i) {
      auto icon = tk::mk<tessel::GlyphIcon>(sampleGlyph());
      icon->size = 32;
      icon->fill = fill;
      icon->color = tessel::Color::fromARGB32((i + frame) % 2 ? 0xFF204080u : 0x99208040u);
      icons.push_back(icon);
    }
    t.pumpView(tk::mk<tessel::Theme>(theme, tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Wrap>(icons))));
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    ++frame;
  }
  // Device pixels rasterised per frame: the page is one picture, so all of it.
  state.counters["rasterMpx"] = t.binding().lastFrameStats().rasterArea / 1e6;
}
BENCHMARK(glyphPageFrame)->Args({1, 600, 0})->Args({2, 600, 0})->Args({1, 200, 1})->Args({2, 200, 1})->Unit(benchmark::kMillisecond);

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

// One frame of eight glass panes (a bar, a menu, four buttons, a switch lens and a banner) under
// the glass host over a list: range(1) 0 is the frost of the standard quality, 1 the capture and the
// glass program over a list that scrolls every frame, 2 the same over a list that stays put (the
// capture is reused).
void glassPanesFrame(benchmark::State& state) {
  using namespace tessel;
  tk::test::Tester t({1280, 720}, double(state.range(0)));
  const auto theme = ThemeData::create();
  const auto scheme = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  const int mode = int(state.range(1));
  const LiquidGlassQuality quality = mode ? LiquidGlassQuality::ultra : LiquidGlassQuality::standard;
  struct Pane {
    tk::Rect rect;
    double radius;
    bool menu;
  };
  const Pane panes[] = {{{0, 0, 1280, 64}, 0, false},      {{900, 90, 1140, 390}, 20, true},   {{40, 620, 88, 668}, 24, false},
                        {{100, 620, 148, 668}, 24, false}, {{160, 620, 208, 668}, 24, false}, {{220, 620, 268, 668}, 24, false},
                        {{400, 630, 440, 658}, 14, false}, {{340, 90, 940, 162}, 24, false}};
  // The page at a scroll offset; a small box in a repaint boundary of its own, away from every
  // pane, gives the frames over a list that stays put something to draw.
  auto page = [&](double scroll, Color corner) {
    tk::Views rows;
    for (int i = 0; i < 40; ++i) {
      rows.push_back(tk::mk<tk::ColoredBox>(Color::fromARGB32(i % 2 ? 0xFF3060A0u : 0xFFE0C040u), tk::mk<tk::SizedBox>(1280, 20)));
    }
    tk::Views layers{tk::Positioned(tk::PositionedArgs{0, scroll, std::nullopt, std::nullopt, 1280, 800}, tk::mk<tk::Column>(rows)),
                     tk::Positioned(tk::PositionedArgs{1200, 660, std::nullopt, std::nullopt, 40, 40},
                                    tk::mk<tk::RepaintBoundary>(tk::mk<tk::ColoredBox>(corner, tk::mk<tk::SizedBox>(40, 40))))};
    for (const Pane& p : panes) {
      auto pane = tk::mk<LiquidGlass>(p.menu ? LiquidGlassStyle::menu(*scheme) : LiquidGlassStyle::regular(*scheme),
                                      tk::mk<tk::SizedBox>(p.rect.width(), p.rect.height()));
      pane->borderRadius = tk::BorderRadius::circular(p.radius);
      layers.push_back(tk::Positioned(tk::PositionedArgs{p.rect.left, p.rect.top, std::nullopt, std::nullopt, p.rect.width(), p.rect.height()}, pane));
    }
    return tk::mk<Theme>(theme, tk::mk<LiquidGlassScope>(true, quality, tk::mk<LiquidGlassHost>(true, tk::mk<tk::Stack>(layers))));
  };
  if (mode == 2) t.pumpView(page(0, tk::colors::white));
  int frame = 0;
  for (auto _ : state) {
    if (mode == 2) {
      t.renderBox(tk::test::descendant(tk::test::byType<tk::RepaintBoundary>(), tk::test::byType<tk::ColoredBox>()))->markNeedsPaint();
      t.pump();
    } else {
      t.pumpView(page(-double(frame % 40), tk::colors::white));
    }
    benchmark::DoNotOptimize(t.renderToImage().constBits());
    ++frame;
  }
}
BENCHMARK(glassPanesFrame)->Args({1, 1})->Args({2, 1})->Args({1, 2})->Args({2, 2})->Args({1, 0})->Args({2, 0})->Unit(benchmark::kMillisecond);

// The glass program alone over a pane of range(0) x range(1) with corners of range(2), on this
// thread, over a flat grey capture.
void glassProgramPane(benchmark::State& state) {
  using namespace tessel;
  const auto scheme = seededColorScheme(Brightness::light, Color::fromARGB32(0xFF3366CC));
  const tk::Size size{double(state.range(0)), double(state.range(1))};
  QImage atlas(int(size.width) + 20, int(size.height) + 20, QImage::Format_RGBA8888_Premultiplied);
  atlas.fill(QColor(120, 130, 140));
  glass::Capture capture;
  capture.image = {double(atlas.width()), double(atlas.height())};
  capture.main.origin = {-10, -10};
  capture.main.clamp = tk::Rect::fromLTWH(0, 0, atlas.width(), atlas.height());
  tk::FragmentInputs in;
  in.floats = glass::inputs(capture, glass::look(size, tk::BorderRadius::circular(double(state.range(2))), LiquidGlassStyle::regular(*scheme), {}, std::nullopt));
  in.samplers.emplace_back(&atlas);
  glass::defineProgram();
  const auto program = tk::FragmentPrograms::load(glass::kProgramAsset);
  std::vector<float> row(size_t(size.width) * 4);
  for (auto _ : state) {
    for (int y = 0; y < int(size.height); ++y) program->shadeRow(in, y + 0.5f, 0.5f, 1, int(size.width), row.data());
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(size.width * size.height));
}
BENCHMARK(glassProgramPane)->Args({48, 48, 24})->Args({1280, 64, 0})->Args({240, 300, 20})->Unit(benchmark::kMicrosecond);

// The merged outline of four members whose necks move every frame.
void gooFourMembers(benchmark::State& state) {
  const std::vector<tk::Rect> rects = {{0, 0, 48, 48}, {52, 0, 100, 48}, {104, 0, 152, 48}, {156, 0, 204, 48}};
  int frame = 0;
  for (auto _ : state) {
    std::vector<double> necks(3, 8);
    necks[frame % 3] = 8 + (frame % 10);
    benchmark::DoNotOptimize(tessel::gooOutline(rects, necks).elementCount());
    ++frame;
  }
}
BENCHMARK(gooFourMembers)->Unit(benchmark::kMillisecond);

// One morph outline at a progress that changes every frame.
void morphPath(benchmark::State& state) {
  const tessel::Morph morph(*tessel::MaterialShapes::circle(), *tessel::MaterialShapes::cookie9Sided());
  int frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(morph.toPath((frame++ % 60) / 60.0).elementCount());
}
BENCHMARK(morphPath)->Unit(benchmark::kMicrosecond);

}  // namespace
