#pragma once
// Gaussian blur of images.
#include <QImage>

namespace tk {

// Separable Gaussian blur of a premultiplied image, clamp-to-edge, radius ceil(3 sigma).
void gaussianBlur(QImage& img, double sigmaX, double sigmaY);

}  // namespace tk
