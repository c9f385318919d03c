// The union of four neighbouring pills (superellipse rounded rectangles, as the kit's merging
// surfaces draw them): the geometry alone, and filled into a 1280 x 720 frame at DPR 1 and 2.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/path_ops.h"
#include "platform/toolkit/painting/shapes.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <Qt>
#include <benchmark/benchmark.h>

using namespace tk;

namespace {

QPainterPath fourPills() {
  QPainterPath u;
  for (int i = 0; i < 4; ++i) {
    Rect r = Rect::fromLTWH(200 + i * 180, 320, 200, 56);
    QPainterPath p = superellipsePath(RSuperellipse::fromRectRadius(r, 28));
    u = i == 0 ? p : combinePaths(PathOperation::union_, u, p);
  }
  return u;
}

void unionOfFourPills(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fourPills());
}

void unionOfFourPillsPainted(benchmark::State& state) {
  double dpr = double(state.range(0));
  QImage img(int(1280 * dpr), int(720 * dpr), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    PainterCanvas c(p, dpr);
    c.drawPath(fourPills(), Paint::fill(Color::fromARGB32(0xFF3050A0)));
    c.finish();
  }
}

}  // namespace

BENCHMARK(unionOfFourPills)->Unit(benchmark::kMicrosecond);
BENCHMARK(unionOfFourPillsPainted)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
