// The theme cross-fade frame at 1280 x 720 in software rendering: the new content, then the old
// frame faded over it (destination-out of the content, the old picture added), at DPR 1 and 2.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/testing/tester.h"
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace tk;

namespace {
constexpr double kWidth = 1280, kHeight = 720;

// A screenful of cards: rounded boxes, a gradient header and rules.
PicturePtr content(uint32_t tint) {
  PictureRecorder rec(Rect(0, 0, kWidth, kHeight));
  rec.drawColor(Color::fromARGB32(0xFF000000 | tint), BlendMode::src);
  Paint header;
  header.shader = Gradient::linear({0, 0}, {kWidth, 0}, {Color::fromARGB32(0xFF3050A0), Color::fromARGB32(0xFF60A0E0)});
  rec.drawRect(Rect(0, 0, kWidth, 64), header);
  for (int i = 0; i < 60; ++i) {
    double x = 16 + (i % 6) * 210, y = 80 + (i / 6) * 62;
    rec.drawRRect(RRect::fromRectRadius(Rect::fromLTWH(x, y, 200, 54), 12), Paint::fill(Color::fromARGB32(0xFFF0F0F4 ^ tint)));
    rec.drawLine({x + 12, y + 40}, {x + 188, y + 40}, Paint::stroke(Color::fromARGB32(0xFF8080A0), 1));
  }
  return rec.endRecording();
}

void crossFadeFrame(benchmark::State& state) {
  test::ensureApplication();
  double dpr = double(state.range(0));
  QImage target(int(kWidth * dpr), int(kHeight * dpr), QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(dpr);
  PicturePtr now = content(0x101010);
  QImage old = content(0xE0E0E0)->toImageSync(int(kWidth * dpr), int(kHeight * dpr), dpr);
  Rect box(0, 0, kWidth, kHeight);
  double t = 0.3;
  for (auto _ : state) {
    QPainter p(&target);
    PainterCanvas c(p, dpr);
    now->playback(c);
    Paint out;
    out.color = Color(1 - t, 0, 0, 0);
    out.blendMode = BlendMode::dstOut;
    c.drawRect(box, out);
    Paint add;
    add.color = Color(1 - t, 0, 0, 0);
    add.blendMode = BlendMode::plus;
    add.filterQuality = FilterQuality::low;
    c.drawImageRect(old, Rect(0, 0, old.width(), old.height()), box, add);
    c.finish();
    p.end();
    benchmark::DoNotOptimize(target.constBits());
    t = t > 0.9 ? 0.1 : t + 0.01;
  }
}
BENCHMARK(crossFadeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}  // namespace

