// Precaching the icons of 300 groups whose files are already on disk: read, remember, decode.
#include "verdane/widgets/target_icon.h"

#include "platform/toolkit/painting/image_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// The setup writes 300 small PNGs, one for each URL, and the timed part then asks for those URLs.
static void PrecacheThreeHundredIcons(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  static QGuiApplication* app = qGuiApp ? qGuiApp : new QGuiApplication(argc, argv);
  (void)app;
  rt::TestLoop loop;
  QTemporaryDir dir;
  QStringList urls;
  for (int i = 0; i < 300; ++i) {
    QImage img(128, 128, QImage::Format_ARGB32);
    img.fill(QColor::fromHsv(i % 360, 200, 220));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    const QString url = QString("https://icons.example.com/group/%1.png").arg(i);
    // The name comes from the cache's own fileNameFor, so a lookup by URL finds this file. A name
    // made any other way would miss it.
    QFile f(QDir(dir.path()).filePath(ks::widgets::IconFileCache::fileNameFor(url)));
    f.open(QIODevice::WriteOnly);
    f.write(png);
    urls << url;
  }
  for (auto _ : state) {
    state.PauseTiming();
    ks::widgets::IconFileCache::Options o;
    o.folder = dir.path();
    ks::widgets::TargetIcons icons(o);
    // The image cache is shared by the whole process. Without the clear, later iterations would
    // find images already decoded and skip the work being measured.
    tk::ImageCache::instance().clear();
    state.ResumeTiming();
    auto done = ks::widgets::precacheTargetIcons(icons, urls);
    loop.runUntilIdle();
    // A run that left icons pending would report too short a time, so it is marked as an error
    // instead.
    if (!done.isDone()) state.SkipWithError("precache did not finish");
  }
}
BENCHMARK(PrecacheThreeHundredIcons)->Unit(benchmark::kMillisecond);
