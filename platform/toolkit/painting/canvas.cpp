/*
 * Builds the canvas's composite drawings from its virtual primitives: circles, ovals and arcs
 * become paths handed to drawPath, and an elevation shadow becomes a box shadow, drawn as a
 * blurred path under a clip.
 */
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <Qt>
#include <cmath>

namespace tk {

void Canvas::drawCircle(Offset c, double radius, const Paint& paint) {
  QPainterPath p;
  p.addEllipse(c.qt(), radius, radius);
  drawPath(p, paint);
}

void Canvas::drawOval(const Rect& r, const Paint& paint) {
  QPainterPath p;
  p.addEllipse(r.qt());
  drawPath(p, paint);
}

void Canvas::drawArc(const Rect& r, double start, double sweep, bool useCenter, const Paint& paint) {
  QPainterPath p;
  // Qt takes degrees that run counter-clockwise, so the radians are converted and negated: a sweep
  // of pi/2 becomes -90.
  double s = -start * 180 / M_PI, sw = -sweep * 180 / M_PI;
  if (useCenter) {
    p.moveTo(r.center().qt());
    p.arcTo(r.qt(), s, sw);
    p.closeSubpath();
  } else {
    // Starts the subpath on the arc itself; arcTo alone would add a line from the origin.
    p.arcMoveTo(r.qt(), s);
    p.arcTo(r.qt(), s, sw);
  }
  drawPath(p, paint);
}

void Canvas::drawShadow(const QPainterPath& path, Color color, double elevation) {
  drawBoxShadow(path, color, Offset(0, elevation / 2), elevation, 0);
}

void Canvas::drawBoxShadow(const QPainterPath& path, Color color, Offset offset, double blurRadius, double spread) {
  QPainterPath shadow = path.translated(offset.qt());
  if (spread != 0) {
    QPainterPathStroker st;
    // The stroke straddles the outline, so a spread of 3 needs a width of 6 to reach 3 outward or
    // inward.
    st.setWidth(std::abs(spread) * 2);
    st.setJoinStyle(Qt::RoundJoin);
    QPainterPath ring = st.createStroke(shadow);
    shadow = spread > 0 ? shadow.united(ring) : shadow.subtracted(ring);
  }
  // Outside only: clip out the shape itself.
  QPainterPath outside;
  // Must enclose the path too: a part of it beyond this box would count once under the odd-even
  // rule and join the clip instead of being cut out.
  QRectF b = shadow.boundingRect().adjusted(-blurRadius * 3 - 2, -blurRadius * 3 - 2, blurRadius * 3 + 2, blurRadius * 3 + 2)
                 .united(path.boundingRect());
  outside.addRect(b);
  outside.addPath(path);
  outside.setFillRule(Qt::OddEvenFill);
  save();
  clipPath(outside, true);
  Paint p = Paint::fill(color);
  p.maskBlurSigma = Paint::radiusToSigma(blurRadius);
  drawPath(shadow, p);
  restore();
}

}  // namespace tk
