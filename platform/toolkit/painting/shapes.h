#pragma once
// Shapes as Qt paths: rounded rectangles, superellipses, SVG path data and contour metrics.
#include <QPainterPath>
#include <QString>
#include <vector>

namespace tk {

struct RRect;
struct RSuperellipse;
struct Rect;

// Shapes as Qt paths.
QPainterPath rectPath(const Rect& r);

QPainterPath rrectPath(const RRect& r);
QPainterPath superellipsePath(const RSuperellipse& r);
QPainterPath parseSvgPath(const QString& d);  // SVG path data; throws ks::FormatError on bad input
// Splits a path into its contours (subpaths), each with its length.
struct ContourMetric {
  QPainterPath path;
  double length = 0;
  bool closed = false;
};

// The contours of a path with their lengths.
std::vector<ContourMetric> contourMetrics(const QPainterPath& p);

}  // namespace tk
