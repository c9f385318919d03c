#include "platform/toolkit/painting/fragment_program.h"

#include "platform/base/errors.h"
#include "platform/toolkit/painting/canvas.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>

namespace tk {

ImageSampler::ImageSampler(const QImage* image) {
  if (!image || image->isNull() || image->format() != QImage::Format_RGBA8888_Premultiplied) return;
  bits_ = reinterpret_cast<const uint32_t*>(image->constBits());
  w_ = image->width();
  h_ = image->height();
  stride_ = int(image->bytesPerLine() / 4);
}

namespace {

struct Entry {
  std::function<FragmentProgramPtr()> make;
  FragmentProgramPtr program;
  std::exception_ptr failure;
  bool made = false;
};

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<QString, Entry>& registry() {
  static std::map<QString, Entry> r;
  return r;
}

}  // namespace

namespace FragmentPrograms {

void define(const QString& asset, std::function<FragmentProgramPtr()> make) {
  std::lock_guard lock(registryMutex());
  registry()[asset] = Entry{std::move(make), nullptr, nullptr, false};
}

FragmentProgramPtr load(const QString& asset) {
  std::lock_guard lock(registryMutex());
  auto it = registry().find(asset);
  if (it == registry().end() || !it->second.make)
    throw ks::ArgumentError(QStringLiteral("No fragment program is registered for this asset."), {{"asset", asset.toStdString()}});
  Entry& e = it->second;
  if (!e.made) {
    e.made = true;
    try {
      e.program = e.make();
      if (!e.program) throw ks::StateError(QStringLiteral("The fragment program could not be made."), {{"asset", asset.toStdString()}});
    } catch (...) {
      e.failure = std::current_exception();
    }
  }
  if (e.failure) std::rethrow_exception(e.failure);
  return e.program;
}

bool supported() { return true; }

void resetForTesting() {
  std::lock_guard lock(registryMutex());
  for (auto& [k, e] : registry()) {
    e.program = nullptr;
    e.failure = nullptr;
    e.made = false;
  }
}

}  // namespace FragmentPrograms

QImage shadeImage(const FragmentProgram& program, const FragmentInputs& in, QSize pixels, double pixelsPerUnit, Offset origin) {
  QImage img(pixels, QImage::Format_RGBA8888_Premultiplied);
  if (img.isNull()) return img;
  img.fill(Qt::transparent);
  const int w = pixels.width(), h = pixels.height();
  const float unit = float(1.0 / pixelsPerUnit);
  // Tiles of a few thousand pixels keep the hand-off cost small beside the per-pixel work and
  // spread even a wide, low pane over every thread; a small image is shaded here at once.
  constexpr int kTileRows = 16, kTileColumns = 256, kInline = 4096;
  const int across = (w + kTileColumns - 1) / kTileColumns, down = (h + kTileRows - 1) / kTileRows;
  std::vector<int> tiles(size_t(across) * size_t(down));
  std::iota(tiles.begin(), tiles.end(), 0);
  auto shadeTile = [&](int tile) {
    const int x0 = (tile % across) * kTileColumns, y0 = (tile / across) * kTileRows;
    const int n = std::min(kTileColumns, w - x0);
    float row[4 * kTileColumns];
    for (int y = y0; y < std::min(h, y0 + kTileRows); ++y) {
      program.shadeRow(in, (float(y) + 0.5f) * unit + float(origin.dy), (float(x0) + 0.5f) * unit + float(origin.dx), unit, n, row);
      uint8_t* out = img.scanLine(y) + size_t(x0) * 4;
      for (int i = 0; i < n * 4; i += 4) {
        const float a = std::clamp(row[i + 3], 0.f, 1.f);
        out[i + 3] = uint8_t(a * 255.f + 0.5f);
        for (int k = 0; k < 3; ++k) out[i + k] = uint8_t(std::clamp(row[i + k], 0.f, a) * 255.f + 0.5f);
      }
    }
  };
  if (tiles.size() <= 1 || w * h <= kInline) {
    for (int t : tiles) shadeTile(t);
  } else {
    img.bits();  // detached here, so the tiles' scanLine() calls never detach at once
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), tiles, shadeTile);
  }
  return img;
}

void drawFragmentProgram(Canvas& canvas, const Rect& rect, const FragmentProgram& program, const FragmentInputs& in,
                         double devicePixelRatio) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const QSize px(std::max(1, int(std::ceil(rect.width() * devicePixelRatio))),
                 std::max(1, int(std::ceil(rect.height() * devicePixelRatio))));
  const QImage img = shadeImage(program, in, px, devicePixelRatio);
  Paint p;
  p.filterQuality = FilterQuality::medium;
  canvas.drawImageRect(img, Rect{0, 0, double(px.width()), double(px.height())}, rect, p);
}

}  // namespace tk
