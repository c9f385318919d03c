#pragma once
// Rasterises a frame's display list into the frame's pixels in horizontal bands, one pool thread each.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include <QImage>
#include <QRect>
#include <QRegion>
#include <vector>

namespace tk {

// Draws `scene` into `frame` (device pixels, `dpr` per logical one) inside `damage`, over
// `background`. The damage is cut into bands of about equal area that pool threads rasterise at
// once, each through its own painter; the caller waits. A seam never crosses what a backdrop reads,
// so every band draws the pixels one painter would. The picture and what it holds are only read.
class BandRaster {
 public:
  // Bands a frame uses at most (1: one thread, as a reference); 0 lets the pool and the damage
  // decide: no band under 64 K pixels, so a small repaint is drawn by one thread.
  static int maxBands;
  // Returns the number of bands drawn.
  static int raster(QImage& frame, const QRegion& damage, const Picture& scene, double dpr, Color background);
  // The device rectangles the backdrops in `scene` read within `clip` (each its area grown by its reach).
  static std::vector<QRect> backdropReads(const Picture& scene, double dpr, const QRect& clip);
  // Rows at which to cut `damage` into up to `bands` bands of about equal area, none inside `whole`.
  static std::vector<int> cuts(const QRegion& damage, int bands, const std::vector<QRect>& whole);
};

}  // namespace tk
