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

void ImageSampler::sample(float x, float y, float out[4]) const {
  if (!bits_) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const float fx = std::clamp(x - 0.5f, 0.f, float(w_ - 1)), fy = std::clamp(y - 0.5f, 0.f, float(h_ - 1));
  const int x0 = int(fx), y0 = int(fy);
  const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
  const float tx = fx - x0, ty = fy - y0;
  const uint8_t* p00 = reinterpret_cast<const uint8_t*>(bits_ + y0 * stride_ + x0);
  const uint8_t* p10 = reinterpret_cast<const uint8_t*>(bits_ + y0 * stride_ + x1);
  const uint8_t* p01 = reinterpret_cast<const uint8_t*>(bits_ + y1 * stride_ + x0);
  const uint8_t* p11 = reinterpret_cast<const uint8_t*>(bits_ + y1 * stride_ + x1);
  for (int k = 0; k < 4; ++k) {
    const float top = p00[k] + (p10[k] - p00[k]) * tx, bottom = p01[k] + (p11[k] - p01[k]) * tx;
    out[k] = (top + (bottom - top) * ty) * (1.f / 255.f);
  }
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
  // Bands of rows keep the hand-off cost small beside the per-pixel work.
  constexpr int kBand = 16;
  std::vector<int> bands((h + kBand - 1) / kBand);
  std::iota(bands.begin(), bands.end(), 0);
  auto shadeBand = [&](int band) {
    std::vector<float> row(size_t(w) * 4);
    for (int y = band * kBand; y < std::min(h, (band + 1) * kBand); ++y) {
      program.shadeRow(in, (y + 0.5f) * unit + float(origin.dy), 0.5f * unit + float(origin.dx), unit, w, row.data());
      uint8_t* out = img.scanLine(y);
      for (int i = 0; i < w * 4; i += 4) {
        const float a = std::clamp(row[i + 3], 0.f, 1.f);
        out[i + 3] = uint8_t(a * 255.f + 0.5f);
        for (int k = 0; k < 3; ++k) out[i + k] = uint8_t(std::clamp(row[i + k], 0.f, a) * 255.f + 0.5f);
      }
    }
  };
  if (bands.size() <= 1) {
    for (int b : bands) shadeBand(b);
  } else {
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), bands, shadeBand);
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
