#include "platform/toolkit/painting/fragment_program.h"

#include "platform/base/errors.h"
#include "platform/toolkit/painting/canvas.h"

#include <QSysInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>

namespace tk {

ImageSampler::ImageSampler(const QImage* image) {
  if (!image || image->isNull()) return;
  if (image->format() != QImage::Format_RGBA8888_Premultiplied && image->format() != QImage::Format_ARGB32_Premultiplied) return;
  bgra_ = image->format() == QImage::Format_ARGB32_Premultiplied && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  bits_ = reinterpret_cast<const uint32_t*>(image->constBits());
  w_ = image->width();
  h_ = image->height();
  stride_ = int(image->bytesPerLine() / 4);
}

namespace {

// The longest row of samples and the widest reach of texels the buffers below hold.
constexpr int kRow = 256, kLine = 512;

// Blends `count` texels of two lines by `wy` once (channels interleaved as in the image, one
// texel past the end repeated), then each sample at texel position fx[i] of that blend from its
// two neighbours into the channel planes. By value and without calls, so that the loops vectorise.
void blendAndGather(const uint8_t* top, const uint8_t* bottom, float wy, int count, const float* fx, int n, bool bgra,
                    float* r, float* g, float* b, float* a) {
  float line[4 * (kLine + 1)];
  const float wTop = (1 - wy) * (1.f / 255.f), wBottom = wy * (1.f / 255.f);
  for (int x = 0; x < 4 * count; ++x) line[x] = float(top[x]) * wTop + float(bottom[x]) * wBottom;
  for (int k = 0; k < 4; ++k) line[4 * count + k] = line[4 * (count - 1) + k];
  int at[kRow];
  float weight[kRow];
  for (int i = 0; i < n; ++i) {
    at[i] = int(fx[i]);
    weight[i] = fx[i] - float(at[i]);
  }
  float* planes[4] = {bgra ? b : r, g, bgra ? r : b, a};
  for (int k = 0; k < 4; ++k) {
    const float* v = line + k;
    float* out = planes[k];
    for (int i = 0; i < n; ++i) {
      const float left = v[4 * at[i]], right = v[4 * at[i] + 4];
      out[i] = left + (right - left) * weight[i];
    }
  }
}

}  // namespace

void ImageSampler::sampleRow(float tx0, float dtx, float lo, float hi, float ty, int n, float* r, float* g, float* b, float* a) const {
  if (!bits_) {
    std::fill(r, r + n, 0.f);
    std::fill(g, g + n, 0.f);
    std::fill(b, b + n, 0.f);
    std::fill(a, a + n, 0.f);
    return;
  }
  // The two source lines and their weights hold for the whole row: the lines are blended once
  // per texel the row reaches, then each sample blends two neighbours of that blend.
  const float fy = std::clamp(ty - 0.5f, 0.f, float(h_ - 1));
  const int y0 = int(fy), y1 = std::min(y0 + 1, h_ - 1);
  const float wy = fy - float(y0);
  const uint8_t* top = reinterpret_cast<const uint8_t*>(bits_ + y0 * stride_);
  const uint8_t* bottom = reinterpret_cast<const uint8_t*>(bits_ + y1 * stride_);
  const float maxX = float(w_ - 1);
  // By value, so that the loops below stay in registers and vectorise.
  auto lower = [](float v, float bound) { return v < bound ? v : bound; };
  auto upper = [](float v, float bound) { return v > bound ? v : bound; };
  auto texel = [&](int i) { return lower(upper(lower(upper(tx0 + float(i) * dtx, lo), hi) - 0.5f, 0.f), maxX); };
  // Samples move right along the row, so the first and last bound the texels read.
  const int first = int(lower(texel(0), texel(n - 1))), last = std::min(int(upper(texel(0), texel(n - 1))) + 1, w_ - 1);
  const int count = last - first + 1;
  if (count > kLine || n > kRow) {
    // Too wide a reach for the buffers: each sample on its own.
    for (int i = 0; i < n; ++i) {
      float px[4];
      sample(texel(i) + 0.5f, ty, px);
      r[i] = px[0], g[i] = px[1], b[i] = px[2], a[i] = px[3];
    }
    return;
  }
  float fx[kRow];
  for (int i = 0; i < n; ++i) fx[i] = texel(i) - float(first);
  blendAndGather(top + 4 * first, bottom + 4 * first, wy, count, fx, n, bgra_, r, g, b, a);
}

void ImageSampler::sampleRow(const float* tx, float ty, int n, float* r, float* g, float* b, float* a) const {
  if (n > kRow) {
    for (int c = 0; c < n; c += kRow) sampleRow(tx + c, ty, std::min(kRow, n - c), r + c, g + c, b + c, a + c);
    return;
  }
  if (!bits_ || n <= 0) {
    std::fill(r, r + n, 0.f), std::fill(g, g + n, 0.f), std::fill(b, b + n, 0.f), std::fill(a, a + n, 0.f);
    return;
  }
  // As the evenly spaced row: the two lines blended once over the texels the positions reach.
  auto lower = [](float v, float bound) { return v < bound ? v : bound; };
  auto upper = [](float v, float bound) { return v > bound ? v : bound; };
  const float maxX = float(w_ - 1);
  auto texel = [&](float x) { return lower(upper(x - 0.5f, 0.f), maxX); };
  float lo = tx[0], hi = tx[0];
  for (int i = 1; i < n; ++i) lo = lower(lo, tx[i]), hi = upper(hi, tx[i]);
  const int first = int(texel(lo)), last = std::min(int(texel(hi)) + 1, w_ - 1), count = last - first + 1;
  if (count > kLine) {
    for (int i = 0; i < n; ++i) {
      float px[4];
      sample(tx[i], ty, px);
      r[i] = px[0], g[i] = px[1], b[i] = px[2], a[i] = px[3];
    }
    return;
  }
  const float fy = std::clamp(ty - 0.5f, 0.f, float(h_ - 1));
  const int y0 = int(fy), y1 = std::min(y0 + 1, h_ - 1);
  const float wy = fy - float(y0);
  const uint8_t* t = reinterpret_cast<const uint8_t*>(bits_ + y0 * stride_) + 4 * first;
  const uint8_t* u = reinterpret_cast<const uint8_t*>(bits_ + y1 * stride_) + 4 * first;
  float fx[kRow];
  for (int i = 0; i < n; ++i) fx[i] = texel(tx[i]) - float(first);
  blendAndGather(t, u, wy, count, fx, n, bgra_, r, g, b, a);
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
  return shadeImages({ShadeJob{&program, &in, pixels, pixelsPerUnit, origin}}).front();
}

std::vector<QImage> shadeImages(const std::vector<ShadeJob>& jobs) {
  // Tiles of a few thousand pixels keep the hand-off cost small beside the per-pixel work and
  // spread even a wide, low pane over every thread; a little work is shaded here at once.
  constexpr int kTileRows = 16, kTileColumns = 256, kInline = 4096;
  struct Tile {
    size_t job;
    int x0, y0;
  };
  std::vector<QImage> images;
  images.reserve(jobs.size());
  std::vector<Tile> tiles;
  int64_t area = 0;
  for (size_t j = 0; j < jobs.size(); ++j) {
    QImage img(jobs[j].pixels, QImage::Format_RGBA8888_Premultiplied);
    if (!img.isNull()) {
      img.fill(Qt::transparent);  // detached here, so the tiles' scanLine() calls never detach at once
      const int w = img.width(), h = img.height();
      area += int64_t(w) * h;
      for (int y = 0; y < h; y += kTileRows)
        for (int x = 0; x < w; x += kTileColumns) tiles.push_back({j, x, y});
    }
    images.push_back(std::move(img));
  }
  auto shadeTile = [&](const Tile& tile) {
    const ShadeJob& job = jobs[tile.job];
    QImage& img = images[tile.job];
    const int w = img.width(), h = img.height(), n = std::min(kTileColumns, w - tile.x0);
    const float unit = float(1.0 / job.pixelsPerUnit);
    float row[4 * kTileColumns];
    for (int y = tile.y0; y < std::min(h, tile.y0 + kTileRows); ++y) {
      job.program->shadeRow(*job.inputs, (float(y) + 0.5f) * unit + float(job.origin.dy), (float(tile.x0) + 0.5f) * unit + float(job.origin.dx),
                            unit, n, row);
      uint8_t* out = img.scanLine(y) + size_t(tile.x0) * 4;
      for (int i = 0; i < n * 4; i += 4) {
        const float a = std::clamp(row[i + 3], 0.f, 1.f);
        out[i + 3] = uint8_t(a * 255.f + 0.5f);
        for (int k = 0; k < 3; ++k) out[i + k] = uint8_t(std::clamp(row[i + k], 0.f, a) * 255.f + 0.5f);
      }
    }
  };
  if (tiles.size() <= 1 || area <= kInline) {
    for (const Tile& t : tiles) shadeTile(t);
  } else {
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), tiles, shadeTile);
  }
  return images;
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
