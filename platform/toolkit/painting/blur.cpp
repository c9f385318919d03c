#include "platform/toolkit/painting/blur.h"
#include <QImage>
#include <QRgb>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tk {

static void blurPass(QImage& img, const std::vector<float>& k, int radius, bool horizontal) {
  int w = img.width(), h = img.height();
  int outer = horizontal ? h : w, len = horizontal ? w : h;

  std::vector<QRgb> src(static_cast<size_t>(len));
  for (int o = 0; o < outer; ++o) {
    for (int i = 0; i < len; ++i)
      src[size_t(i)] = horizontal ? reinterpret_cast<const QRgb*>(img.constScanLine(o))[i]
                                  : reinterpret_cast<const QRgb*>(img.constScanLine(i))[o];
    for (int i = 0; i < len; ++i) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int j = -radius; j <= radius; ++j) {
        int idx = std::clamp(i + j, 0, len - 1);  // clamp to edge
        QRgb px = src[size_t(idx)];
        float wgt = k[size_t(j + radius)];
        a += wgt * qAlpha(px); r += wgt * qRed(px); g += wgt * qGreen(px); b += wgt * qBlue(px);
      }
      QRgb out = qRgba(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f), int(a + 0.5f));
      if (horizontal) reinterpret_cast<QRgb*>(img.scanLine(o))[i] = out;
      else reinterpret_cast<QRgb*>(img.scanLine(i))[o] = out;
    }
  }
}

void gaussianBlur(QImage& img, double sx, double sy) {
  if (img.isNull()) return;
  if (img.format() != QImage::Format_ARGB32_Premultiplied) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto kernel = [](double sigma, int& radius) {
    radius = int(std::ceil(3 * sigma));
    std::vector<float> k(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (auto& v : k) v = float(v / sum);
    return k;
  };
  int r = 0;
  if (sx > 0.01) {
    auto k = kernel(sx, r);
    blurPass(img, k, r, true);
  }
  if (sy > 0.01) {
    auto k = kernel(sy, r);
    blurPass(img, k, r, false);
  }
}

}  // namespace tk
