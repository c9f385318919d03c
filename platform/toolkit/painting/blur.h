#pragma once
// Gaussian blur of images.
#include <QImage>
#include <QRect>
#include <vector>

namespace tk {

// Gaussian blur, clamp-to-edge, at a cost per pixel that does not grow with sigma; large images are
// blurred in strips on the thread pool. An Alpha8 or Grayscale8 image is blurred as its one
// channel, a premultiplied RGBA8888 one as its four; any other is made premultiplied ARGB32 first.
void gaussianBlur(QImage& img, double sigmaX, double sigmaY);
// The same over `region` only, clamped to its own edges; the pixels around it stay as they are.
void gaussianBlur(QImage& img, const QRect& region, double sigmaX, double sigmaY);
// The same over each of `regions` (apart from one another) at once, on the thread pool together.
void gaussianBlur(QImage& img, const std::vector<QRect>& regions, double sigmaX, double sigmaY);

}  // namespace tk
