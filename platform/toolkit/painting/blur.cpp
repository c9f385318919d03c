#include "platform/toolkit/painting/blur.h"
#include <QImage>
#include <QRect>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tk {

namespace {

// Three passes of an extended box (a box of radius r whose two outer taps weigh alpha) have
// exactly the Gaussian's variance, so the result is close to it for any sigma at a cost that does
// not grow with the radius. Running sums are floats: whole numbers far below 2^24, so exact, and
// float products vectorise on every x86-64 (32-bit integer products do not before SSE4.1).
struct Box {
  int r = 0;
  float inner = 0, outer = 0;
};

constexpr int kPasses = 3;

// Variance of the sampled Gaussian: well below sigma squared for a sigma under one pixel.
double sampledVariance(double sigma) {
  if (sigma > 4) return sigma * sigma;
  const int r = int(std::ceil(6 * sigma));
  double sum = 1, moment = 0;
  for (int i = 1; i <= r; ++i) {
    const double w = std::exp(-(i * i) / (2 * sigma * sigma));
    sum += 2 * w;
    moment += 2 * w * i * i;
  }
  return moment / sum;
}

Box boxFor(double sigma) {
  const double v = sampledVariance(sigma) / kPasses;  // variance of each pass
  // The widest plain box whose variance r(r+1)/3 does not pass v.
  int r = int(std::floor((std::sqrt(1 + 12 * v) - 1) / 2));
  while (double(r + 1) * (r + 2) / 3 <= v) ++r;
  while (r > 0 && double(r) * (r + 1) / 3 > v) --r;
  const double rr = r, n = 2 * rr + 1;
  const double alpha = std::clamp((v * n - rr * (rr + 1) * n / 3) / (2 * ((rr + 1) * (rr + 1) - v)), 0.0, 1.0);
  const double total = n + 2 * alpha;
  return {r, float(1 / total), float(alpha / total)};
}

// Lines are padded on both ends with copies of their edge pixel, wider than all passes reach
// (r + 1 each) plus one more reach. Together the passes then clamp to the original edge, as one
// Gaussian would, and each pass leaves the outermost reach untouched, where it only ever sees
// the edge value, so the loops need no bounds checks.
int marginFor(const Box& b) { return (kPasses + 1) * (b.r + 1); }

// One box pass over rows [r + 1, h - r - 1) of a padded tight plane, all columns at once: running
// sums per byte keep the memory access linear.
void boxColumns(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t rowBytes, int h, const Box& b, std::vector<float>& sums) {
  const int r = b.r;
  const size_t n = rowBytes;
  auto row = [&](int y) { return src + size_t(y) * rowBytes; };
  sums.assign(n, 0);
  float* __restrict s = sums.data();
  for (int y = 1; y <= 2 * r + 1; ++y) {
    const uint8_t* __restrict p = row(y);
    for (size_t x = 0; x < n; ++x) s[x] += float(p[x]);
  }
  const float inner = b.inner, outer = b.outer;
  for (int y = r + 1; y < h - r - 1; ++y) {
    const uint8_t* __restrict before = row(y - r - 1);
    const uint8_t* __restrict after = row(y + r + 1);
    const uint8_t* __restrict leaving = row(y - r);
    uint8_t* __restrict out = dst + size_t(y) * rowBytes;
    for (size_t x = 0; x < n; ++x) {
      out[x] = uint8_t(int(std::min(s[x] * inner + float(int(before[x]) + int(after[x])) * outer + 0.5f, 255.f)));
      s[x] += float(int(after[x]) - int(leaving[x]));
    }
  }
}

// Runs `fn` over [0, n) in chunks on the thread pool when the work is large enough to pay for it.
void forChunks(int n, size_t workPerItem, const std::function<void(int, int)>& fn) {
  constexpr size_t kMinWork = 1 << 14;
  const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
  int chunks = int(std::min<size_t>(size_t(threads) * 2, size_t(n) * workPerItem / kMinWork));
  chunks = std::clamp(chunks, 1, std::max(1, n));
  if (chunks == 1) {
    fn(0, n);
    return;
  }
  std::vector<std::pair<int, int>> ranges;
  for (int i = 0; i < chunks; ++i) ranges.emplace_back(int(int64_t(n) * i / chunks), int(int64_t(n) * (i + 1) / chunks));
  QtConcurrent::blockingMap(QThreadPool::globalInstance(), ranges, [&](const std::pair<int, int>& r) { fn(r.first, r.second); });
}

// Rows in bands of their own: each band is turned into a tight padded plane with one line per
// column, so the same vectorised column pass blurs the rows; then it is turned back.
template <typename P>
void blurRowBand(QImage& img, const QRect& area, const Box& b, int y0, int rows, std::vector<P>& t0, std::vector<P>& t1,
                 std::vector<float>& sums) {
  constexpr int C = int(sizeof(P));
  const int w = area.width(), m = marginFor(b), len = w + 2 * m, x0 = area.left();
  t0.resize(size_t(len) * size_t(rows));
  for (int j = 0; j < rows; ++j) {
    const P* line = reinterpret_cast<const P*>(img.constScanLine(y0 + j)) + x0;
    P* col = t0.data() + j;
    for (int i = 0; i < m; ++i) col[size_t(i) * size_t(rows)] = line[0];
    for (int x = 0; x < w; ++x) col[size_t(m + x) * size_t(rows)] = line[x];
    for (int i = 0; i < m; ++i) col[size_t(m + w + i) * size_t(rows)] = line[w - 1];
  }
  t1 = t0;
  for (int p = 0; p < kPasses; ++p) {
    boxColumns(reinterpret_cast<const uint8_t*>(t0.data()), reinterpret_cast<uint8_t*>(t1.data()), size_t(rows) * C, len, b, sums);
    t0.swap(t1);
  }
  for (int j = 0; j < rows; ++j) {
    P* line = reinterpret_cast<P*>(img.scanLine(y0 + j)) + x0;
    const P* col = t0.data() + j;
    for (int x = 0; x < w; ++x) line[x] = col[size_t(m + x) * size_t(rows)];
  }
}

// Columns [x0, x1) of an area as a tight padded plane of their own, so strips blur at once.
void blurColumnStrip(QImage& img, const QRect& area, const Box& b, int channels, int x0, int x1, std::vector<uint8_t>& t0,
                     std::vector<uint8_t>& t1, std::vector<float>& sums) {
  const int h = area.height(), m = marginFor(b), rows = h + 2 * m, top = area.top();
  const size_t rowBytes = size_t(x1 - x0) * size_t(channels), skip = size_t(area.left() + x0) * size_t(channels);
  t0.resize(rowBytes * size_t(rows));
  for (int y = 0; y < rows; ++y)
    std::memcpy(&t0[size_t(y) * rowBytes], img.constScanLine(top + std::clamp(y - m, 0, h - 1)) + skip, rowBytes);
  t1 = t0;
  for (int p = 0; p < kPasses; ++p) {
    boxColumns(t0.data(), t1.data(), rowBytes, rows, b, sums);
    t0.swap(t1);
  }
  for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(top + y) + skip, &t0[size_t(y + m) * rowBytes], rowBytes);
}

// One piece of a pass: a band of rows or a strip of columns of one area.
struct Piece {
  size_t area;
  int from, count;
};

// Every area's rows, then every area's columns, each pass cut into pieces enough to keep the
// whole pool busy even when the areas are small and few.
template <typename P>
void blurAreas(QImage& img, const std::vector<QRect>& areas, double sx, double sy, int channels) {
  const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
  std::vector<Box> across(areas.size()), down(areas.size());
  std::vector<Piece> rows, columns;
  int64_t height = 0, width = 0;
  for (const QRect& a : areas) height += a.height(), width += a.width();
  const int band = int(std::clamp<int64_t>(height / (2 * threads), 4, 32));
  const int strip = int(std::clamp<int64_t>(width / (2 * threads), 16, 1 << 20));
  size_t rowWork = 0, columnWork = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    const QRect& a = areas[i];
    // Far beyond the area's size more sigma changes next to nothing, but would cost margins.
    const double x = std::min(sx, 8.0 * a.width()), y = std::min(sy, 8.0 * a.height());
    if (x > 0.01) {
      across[i] = boxFor(x);
      for (int y0 = 0; y0 < a.height(); y0 += band) rows.push_back({i, a.top() + y0, std::min(band, a.height() - y0)});
      rowWork += size_t(a.width() + 2 * marginFor(across[i])) * size_t(a.height()) * sizeof(P);
    }
    if (y > 0.01) {
      down[i] = boxFor(y);
      for (int x0 = 0; x0 < a.width(); x0 += strip) columns.push_back({i, x0, std::min(strip, a.width() - x0)});
      columnWork += size_t(a.height() + 2 * marginFor(down[i])) * size_t(a.width()) * size_t(channels);
    }
  }
  if (!rows.empty())
    forChunks(int(rows.size()), rowWork / rows.size() + 1, [&](int p0, int p1) {
      std::vector<P> t0, t1;
      std::vector<float> sums;
      for (int p = p0; p < p1; ++p) blurRowBand<P>(img, areas[rows[size_t(p)].area], across[rows[size_t(p)].area], rows[size_t(p)].from, rows[size_t(p)].count, t0, t1, sums);
    });
  if (!columns.empty())
    forChunks(int(columns.size()), columnWork / columns.size() + 1, [&](int p0, int p1) {
      std::vector<uint8_t> t0, t1;
      std::vector<float> sums;
      for (int p = p0; p < p1; ++p) {
        const Piece& c = columns[size_t(p)];
        blurColumnStrip(img, areas[c.area], down[c.area], channels, c.from, c.from + c.count, t0, t1, sums);
      }
    });
}

}  // namespace

void gaussianBlur(QImage& img, double sx, double sy) { gaussianBlur(img, img.rect(), sx, sy); }

void gaussianBlur(QImage& img, const QRect& region, double sx, double sy) { gaussianBlur(img, std::vector<QRect>{region}, sx, sy); }

void gaussianBlur(QImage& img, const std::vector<QRect>& regions, double sx, double sy) {
  if (img.isNull()) return;
  const bool single = img.format() == QImage::Format_Alpha8 || img.format() == QImage::Format_Grayscale8;
  if (!single && img.format() != QImage::Format_ARGB32_Premultiplied && img.format() != QImage::Format_RGBA8888_Premultiplied)
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<QRect> areas;
  for (const QRect& r : regions)
    if (const QRect a = r.intersected(img.rect()); !a.isEmpty()) areas.push_back(a);
  if (areas.empty()) return;
  img.bits();  // detached once here, so the pieces' scanLine() calls never detach at once
  if (single) blurAreas<uint8_t>(img, areas, sx, sy, 1);
  else blurAreas<uint32_t>(img, areas, sx, sy, 4);
}

}  // namespace tk
