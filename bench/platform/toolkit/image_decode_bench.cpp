// Fifty 1920 x 1080 JPEG images decoded for display at 384 pixels wide through the network image
// loader's worker step, while a 1 ms UI-thread timer records the longest time the UI thread was
// kept from running.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/network_image.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <vector>

using namespace tk;

namespace {

std::vector<QByteArray> photos() {
  std::vector<QByteArray> out;
  for (int i = 0; i < 50; ++i) {
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 230));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 160, 90));
    p.fillRect(img.rect(), g);
    for (int k = 0; k < 200; ++k)
      p.fillRect((k * 97 + i * 13) % 1900, (k * 53) % 1060, 20 + k % 40, 20, QColor::fromHsv((k * 11) % 360, 255, 255));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(85);
    w.write(img);
    out.push_back(bytes);
  }
  return out;
}

// The same loop with nothing to decode for 90 ms: the gaps this machine shows on its own.
void idleReference(benchmark::State& state) {
  test::ensureApplication();
  double worstGapMs = 0;
  for (auto _ : state) {
    QElapsedTimer gap, total;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      worst = std::max(worst, gap.nsecsElapsed() / 1e6);
      gap.restart();
    });
    tick.start(1);
    gap.start();
    total.start();
    while (total.elapsed() < 90) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    worstGapMs = std::max(worstGapMs, worst);
  }
  state.counters["worst_ui_gap_ms"] = worstGapMs;
}
BENCHMARK(idleReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void fiftyImagesDecoded(benchmark::State& state) {
  test::ensureApplication();
  static const std::vector<QByteArray> images = photos();
  double worstGapMs = 0;
  for (auto _ : state) {
    std::vector<rt::Future<QImage>> decoding;
    QElapsedTimer gap;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      worst = std::max(worst, gap.nsecsElapsed() / 1e6);
      gap.restart();
    });
    tick.start(1);
    gap.start();
    for (const QByteArray& b : images) decoding.push_back(NetworkImageLoader::decodeInBackground(b, 384, std::nullopt));
    auto allDone = [&] {
      for (auto& f : decoding)
        if (!f.isDone()) return false;
      return true;
    };
    while (!allDone()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      rt::drainMicrotasks();
    }
    tick.stop();
    for (auto& f : decoding) benchmark::DoNotOptimize(f.get().width());
    worstGapMs = std::max(worstGapMs, worst);
  }
  state.counters["images"] = double(images.size());
  state.counters["worst_ui_gap_ms"] = worstGapMs;
}
BENCHMARK(fiftyImagesDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
