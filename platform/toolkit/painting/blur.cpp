#include "platform/toolkit/painting/blur.h"
#include <QImage>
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
// not grow with the radius. Weights are 8.24 fixed point; they sum to at most 1, so a channel
// sum never passes 255 << 24 and stays in 32 bits.
struct Box {
  int r = 0;
  uint32_t inner = 0, outer = 0;
};

constexpr int kPasses = 3;
constexpr int kShift = 24;
constexpr uint32_t kHalf = 1u << (kShift - 1);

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
  const double total = n + 2 * alpha, scale = double(1u << kShift);
  return {r, uint32_t(std::floor(scale / total)), uint32_t(std::floor(scale * alpha / total))};
}

// Lines are padded on both ends with copies of their edge pixel, wider than all passes reach
// (r + 1 each) plus one more reach. Together the passes then clamp to the original edge, as one
// Gaussian would, and each pass leaves the outermost reach untouched, where it only ever sees
// the edge value, so the loops need no bounds checks.
int marginFor(const Box& b) { return (kPasses + 1) * (b.r + 1); }

// One box pass over pixels [r + 1, len - r - 1) of a padded line, C byte channels each.
template <int C>
void boxLine(const uint8_t* src, uint8_t* dst, int len, const Box& b) {
  const int r = b.r;
  uint32_t s[C] = {};
  for (int j = 1; j <= 2 * r + 1; ++j)
    for (int c = 0; c < C; ++c) s[c] += src[size_t(j) * C + size_t(c)];
  for (int i = r + 1; i < len - r - 1; ++i) {
    const uint8_t* before = src + size_t(i - r - 1) * C;
    const uint8_t* after = src + size_t(i + r + 1) * C;
    const uint8_t* leaving = src + size_t(i - r) * C;
    uint8_t* out = dst + size_t(i) * C;
    for (int c = 0; c < C; ++c) {
      out[c] = uint8_t((s[c] * b.inner + (uint32_t(before[c]) + after[c]) * b.outer + kHalf) >> kShift);
      s[c] += uint32_t(after[c]) - leaving[c];
    }
  }
}

// One box pass over rows [r + 1, h - r - 1) of a padded tight plane, all columns at once: running
// sums per byte keep the memory access linear.
void boxColumns(const uint8_t* src, uint8_t* dst, size_t rowBytes, int h, const Box& b, std::vector<uint32_t>& sums) {
  const int r = b.r;
  const size_t n = rowBytes;
  auto row = [&](int y) { return src + size_t(y) * rowBytes; };
  sums.assign(n, 0);
  uint32_t* s = sums.data();
  for (int y = 1; y <= 2 * r + 1; ++y) {
    const uint8_t* p = row(y);
    for (size_t x = 0; x < n; ++x) s[x] += p[x];
  }
  const uint32_t inner = b.inner, outer = b.outer;
  for (int y = r + 1; y < h - r - 1; ++y) {
    const uint8_t* before = row(y - r - 1);
    const uint8_t* after = row(y + r + 1);
    const uint8_t* leaving = row(y - r);
    uint8_t* out = dst + size_t(y) * rowBytes;
    for (size_t x = 0; x < n; ++x) {
      out[x] = uint8_t((s[x] * inner + (uint32_t(before[x]) + after[x]) * outer + kHalf) >> kShift);
      s[x] += uint32_t(after[x]) - leaving[x];
    }
  }
}

// Runs `fn` over [0, n) in chunks on the thread pool when the work is large enough to pay for it.
void forChunks(int n, size_t workPerItem, const std::function<void(int, int)>& fn) {
  constexpr size_t kMinWork = 1 << 16;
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

template <int C>
void blurRows(QImage& img, const Box& b) {
  const int w = img.width(), m = marginFor(b), len = w + 2 * m;
  forChunks(img.height(), size_t(len) * C, [&](int y0, int y1) {
    std::vector<uint8_t> t0(size_t(len) * C), t1(size_t(len) * C);
    for (int y = y0; y < y1; ++y) {
      uint8_t* line = img.scanLine(y);
      for (int i = 0; i < m; ++i) {
        std::memcpy(&t0[size_t(i) * C], line, C);
        std::memcpy(&t0[size_t(m + w + i) * C], line + size_t(w - 1) * C, C);
      }
      std::memcpy(&t0[size_t(m) * C], line, size_t(w) * C);
      std::memcpy(t1.data(), t0.data(), t0.size());
      for (int p = 0; p < kPasses; ++p) {
        boxLine<C>(t0.data(), t1.data(), len, b);
        t0.swap(t1);
      }
      std::memcpy(line, &t0[size_t(m) * C], size_t(w) * C);
    }
  });
}

// Columns in strips of their own, each a tight padded plane, so strips blur at once.
void blurColumns(QImage& img, const Box& b, int channels) {
  const int h = img.height(), m = marginFor(b), rows = h + 2 * m;
  forChunks(img.width(), size_t(rows) * size_t(channels), [&](int x0, int x1) {
    const size_t rowBytes = size_t(x1 - x0) * size_t(channels), skip = size_t(x0) * size_t(channels);
    std::vector<uint8_t> t0(rowBytes * size_t(rows));
    std::vector<uint32_t> sums;
    for (int y = 0; y < rows; ++y) std::memcpy(&t0[size_t(y) * rowBytes], img.constScanLine(std::clamp(y - m, 0, h - 1)) + skip, rowBytes);
    std::vector<uint8_t> t1 = t0;
    for (int p = 0; p < kPasses; ++p) {
      boxColumns(t0.data(), t1.data(), rowBytes, rows, b, sums);
      t0.swap(t1);
    }
    for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y) + skip, &t0[size_t(y + m) * rowBytes], rowBytes);
  });
}

}  // namespace

void gaussianBlur(QImage& img, double sx, double sy) {
  if (img.isNull()) return;
  const bool single = img.format() == QImage::Format_Alpha8 || img.format() == QImage::Format_Grayscale8;
  if (!single && img.format() != QImage::Format_ARGB32_Premultiplied) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Far beyond the image's size more sigma changes next to nothing, but would cost margins.
  img.bits();  // detached once here, so the strips' scanLine() calls never detach at once
  sx = std::min(sx, 8.0 * img.width());
  sy = std::min(sy, 8.0 * img.height());
  if (sx > 0.01) single ? blurRows<1>(img, boxFor(sx)) : blurRows<4>(img, boxFor(sx));
  if (sy > 0.01) blurColumns(img, boxFor(sy), single ? 1 : 4);
}

}  // namespace tk
