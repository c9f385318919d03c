// The Gaussian blur of a glass band and of a whole frame, and the colour matrix over a band.
#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/paint.h"

#include <QImage>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

QImage stripes(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, (x / 7 + y / 5) % 2 ? 0xFF3060A0u : 0xFFE0C040u);
  return img;
}

// range(0) x range(1) at sigma range(2) / 10; range(3) 1 runs on one thread.
void blurImage(benchmark::State& state) {
  const QImage src = stripes(int(state.range(0)), int(state.range(1)));
  const int threads = QThreadPool::globalInstance()->maxThreadCount();
  if (state.range(3)) QThreadPool::globalInstance()->setMaxThreadCount(1);
  for (auto _ : state) {
    QImage img = src;
    tk::gaussianBlur(img, state.range(2) / 10.0, state.range(2) / 10.0);
    benchmark::DoNotOptimize(img.constBits());
  }
  QThreadPool::globalInstance()->setMaxThreadCount(threads);
}
BENCHMARK(blurImage)->Args({1299, 83, 25, 1})->Args({1299, 83, 25, 0})->Args({1280, 416, 25, 1})->Args({1280, 720, 80, 0})->Unit(benchmark::kMillisecond);

void colorMatrix(benchmark::State& state) {
  const QImage src = stripes(1299, 83);
  const tk::ColorFilter f = tk::ColorFilter::saturation(1.8);
  for (auto _ : state) {
    QImage img = src;
    f.apply(img);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(colorMatrix)->Unit(benchmark::kMillisecond);

}  // namespace
