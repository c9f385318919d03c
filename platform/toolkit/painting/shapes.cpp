/*
 * Builds painter paths for rectangles, rounded rectangles and superellipses, reads SVG path data
 * into a path, and splits a path into measured contours. The shape builders walk clockwise on a
 * y-down canvas and fit the corner radii to the rectangle before placing a point. The SVG reader
 * is one loop over the text whose small lambdas share the read position, and it carries the
 * current point, subpath start and last control point from command to command. Malformed numbers
 * and unknown commands end it with a FormatError, so the caller gets no partial path.
 */
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/base/errors.h"
#include <QChar>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tk {

QPainterPath rectPath(const Rect& r) {
  QPainterPath p;
  p.addRect(r.qt());
  return p;
}

QPainterPath rrectPath(const RRect& rr) {
  QPainterPath p;
  const Rect& r = rr.rect;
  const auto& rad = rr.radius;
  if (rad.isZero()) {
    p.addRect(r.qt());
    return p;
  }
  // Each arc box below is twice its radius wide and high, so the code must use the fitted radii,
  // not the raw ones.
  const BorderRadius fitted = rr.fittedRadius();
  Radius tl = fitted.topLeft, tr = fitted.topRight, br = fitted.bottomRight, bl = fitted.bottomLeft;
  p.moveTo(r.left + tl.x, r.top);
  p.lineTo(r.right - tr.x, r.top);
  // Qt measures angles counterclockwise from three o'clock, so 90 with a span of -90 runs
  // clockwise from the top to the right. For a 100 by 40 box at the origin with radius 8, the line
  // stops at (92, 0), the arc box is (84, 0, 16, 16) and the arc ends at (100, 8).
  p.arcTo(QRectF(r.right - 2 * tr.x, r.top, 2 * tr.x, 2 * tr.y), 90, -90);
  p.lineTo(r.right, r.bottom - br.y);
  p.arcTo(QRectF(r.right - 2 * br.x, r.bottom - 2 * br.y, 2 * br.x, 2 * br.y), 0, -90);
  p.lineTo(r.left + bl.x, r.bottom);
  p.arcTo(QRectF(r.left, r.bottom - 2 * bl.y, 2 * bl.x, 2 * bl.y), 270, -90);
  p.lineTo(r.left, r.top + tl.y);
  p.arcTo(QRectF(r.left, r.top, 2 * tl.x, 2 * tl.y), 180, -90);
  p.closeSubpath();
  return p;
}

QPainterPath superellipsePath(const RSuperellipse& se) {
  // Each corner is a quarter of the superellipse |x|^n + |y|^n = 1 (n = 4) scaled to the corner
  // radius, so the curvature rises continuously from the straight edges.
  const Rect& r = se.rect;
  QPainterPath p;
  if (se.radius.isZero()) {
    p.addRect(r.qt());
    return p;
  }
  // Each corner is drawn as 12 straight segments through 13 points.
  constexpr int kSteps = 12;
  // Radii too large for the rectangle shrink together, so that the shape keeps its straight
  // edges (a pill stays a pill rather than turning into an ellipse).
  double scale = 1.0;
  // One factor serves all four corners, set by the tightest side. Radii of 80 and 80 on a width of
  // 100 give 100 / 160 = 0.625, so each becomes 50. All four calls must come before the radii are
  // scaled below.
  auto fit = [&](double length, double a, double b) {
    if (a + b > length && a + b > 0) scale = std::min(scale, length / (a + b));
  };
  fit(r.width(), se.radius.topLeft.x, se.radius.topRight.x);
  fit(r.width(), se.radius.bottomLeft.x, se.radius.bottomRight.x);
  fit(r.height(), se.radius.topLeft.y, se.radius.bottomLeft.y);
  fit(r.height(), se.radius.topRight.y, se.radius.bottomRight.y);
  auto corner = [&](Radius rad, double cx, double cy, double startAngle) {
    // A corner that spans half a side is a round end: drawn as a circular arc, since four
    // superellipse quarters would meet as a rounded square.
    const double eps = 1e-6;
    // The radius here is already scaled, and the tolerance absorbs the rounding of that division.
    // In the example above 50 * 2 reaches the width of 100, so the corner is circular.
    const bool roundEnd = rad.x * 2 >= r.width() - eps || rad.y * 2 >= r.height() - eps;
    const double n = roundEnd ? 2.0 : 4.0;
    for (int i = 0; i <= kSteps; ++i) {
      double t = startAngle + (M_PI / 2) * i / kSteps;
      double c = std::cos(t), s = std::sin(t);
      // The power is taken of the absolute value, as a negative base with a fractional exponent
      // gives NaN, and copysign then restores the quadrant. At 45 degrees the cosine 0.707 becomes
      // 0.841 for n = 4, which pushes the corner outward, and stays 0.707 for n = 2.
      double x = std::copysign(std::pow(std::abs(c), 2.0 / n), c) * rad.x;
      double y = std::copysign(std::pow(std::abs(s), 2.0 / n), s) * rad.y;
      QPointF pt(cx + x, cy + y);
      // Only the very first point moves. The first point of each later corner is joined by a line,
      // and that line is the straight edge between the two.
      if (p.elementCount() == 0) p.moveTo(pt);
      else p.lineTo(pt);
    }
  };
  auto R = [&](Radius x) { return Radius(x.x * scale, x.y * scale); };
  Radius tl = R(se.radius.topLeft), tr = R(se.radius.topRight), br = R(se.radius.bottomRight), bl = R(se.radius.bottomLeft);
  // The corners must follow in this clockwise order, each starting where the edge from the
  // previous one arrives; closeSubpath adds the left edge's counterpart at the top.
  corner(tr, r.right - tr.x, r.top + tr.y, -M_PI / 2);
  corner(br, r.right - br.x, r.bottom - br.y, 0);
  corner(bl, r.left + bl.x, r.bottom - bl.y, M_PI / 2);
  corner(tl, r.left + tl.x, r.top + tl.y, M_PI);
  p.closeSubpath();
  return p;
}

QPainterPath parseSvgPath(const QString& d) {
  QPainterPath p;
  int i = 0, n = int(d.size());
  auto skip = [&] {
    while (i < n && (d[i].isSpace() || d[i] == ',')) ++i;
  };
  auto number = [&]() -> double {
    skip();
    int start = i;
    if (i < n && (d[i] == '-' || d[i] == '+')) ++i;
    bool dot = false, digits = false;
    // A second dot or a sign ends the number, so "1.5.5" reads as 1.5 and .5, and "10-5" as 10 and
    // -5.
    while (i < n && (d[i].isDigit() || (d[i] == '.' && !dot))) {
      if (d[i] == '.') dot = true;
      else digits = true;
      ++i;
    }
    if (i < n && (d[i] == 'e' || d[i] == 'E')) {
      ++i;
      if (i < n && (d[i] == '-' || d[i] == '+')) ++i;
      while (i < n && d[i].isDigit()) ++i;
    }
    // A lone sign or dot, a letter or the end of the text lands here, so a command with too few
    // arguments throws.
    if (!digits) throw ks::FormatError("Bad number in path data at " + QString::number(start));
    return d.mid(start, i - start).toDouble();
  };
  auto hasNumber = [&] {
    skip();
    return i < n && (d[i].isDigit() || d[i] == '-' || d[i] == '+' || d[i] == '.');
  };
  QChar cmd;
  QPointF cur, start, lastCtrl;
  QChar lastCmd;
  while (true) {
    skip();
    if (i >= n) break;
    // Without a letter the previous command stays in force.
    if (d[i].isLetter()) cmd = d[i++];
    else if (cmd.isNull()) throw ks::FormatError("Path data must start with a command");
    bool rel = cmd.isLower();
    QChar c = cmd.toUpper();
    QPointF base = rel ? cur : QPointF(0, 0);
    auto pt = [&] {
      // The two reads are separate declarators, so x is read before y.
      double x = number(), y = number();
      return base + QPointF(x, y);
    };
    if (c == 'Z') {
      p.closeSubpath();
      // Closing returns the current point to the subpath's start, which a relative command after
      // it builds on.
      cur = start;
      lastCmd = c;
      continue;
    }
    do {
      // Each repeated argument group is relative to the point where the previous group ended; `pt`
      // sees the new value by reference.
      base = rel ? cur : QPointF(0, 0);
      if (c == 'M') {
        cur = start = pt();
        p.moveTo(cur);
        // Further pairs after a move are lines of the same case: "m10,10 5,0" moves to (10, 10)
        // and draws to (15, 10).
        c = 'L';
        cmd = rel ? 'l' : 'L';
      } else if (c == 'L') {
        cur = pt();
        p.lineTo(cur);
      } else if (c == 'H') {
        double x = number();
        cur = QPointF(rel ? cur.x() + x : x, cur.y());
        p.lineTo(cur);
      } else if (c == 'V') {
        double y = number();
        cur = QPointF(cur.x(), rel ? cur.y() + y : y);
        p.lineTo(cur);
      } else if (c == 'C') {
        // All three points are offsets from the segment's start, because `base` does not change
        // within a group.
        QPointF c1 = pt(), c2 = pt(), e = pt();
        p.cubicTo(c1, c2, e);
        lastCtrl = c2;
        cur = e;
      } else if (c == 'S') {
        // Mirrors the last control point about the current point for a smooth join: at (10, 0)
        // with control (8, 4) it gives (12, -4). `lastCtrl` is shared with the quadratic commands,
        // so `lastCmd` tells whether it belongs to a cubic.
        QPointF c1 = (lastCmd == 'C' || lastCmd == 'S') ? 2 * cur - lastCtrl : cur;
        QPointF c2 = pt(), e = pt();
        p.cubicTo(c1, c2, e);
        lastCtrl = c2;
        cur = e;
      } else if (c == 'Q') {
        QPointF c1 = pt(), e = pt();
        p.quadTo(c1, e);
        lastCtrl = c1;
        cur = e;
      } else if (c == 'T') {
        QPointF c1 = (lastCmd == 'Q' || lastCmd == 'T') ? 2 * cur - lastCtrl : cur;
        QPointF e = pt();
        p.quadTo(c1, e);
        lastCtrl = c1;
        cur = e;
      } else if (c == 'A') {
        double rx = std::abs(number()), ry = std::abs(number());
        number();  // x-axis rotation: ellipses are drawn unrotated
        bool large = number() != 0, sweep = number() != 0;
        QPointF e = pt();
        if (rx < 1e-9 || ry < 1e-9) {
          p.lineTo(e);
        } else {
          // Endpoint to centre parameterisation (SVG implementation notes, F.6.5) without rotation.
          double x1p = (cur.x() - e.x()) / 2, y1p = (cur.y() - e.y()) / 2;
          double lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
          // Above 1 the radii cannot span the two ends, so both grow just enough. Ends 10 apart
          // with radii 3 give 25/9, a factor of 5/3 and radii of 5.
          if (lam > 1) { rx *= std::sqrt(lam); ry *= std::sqrt(lam); }
          double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
          double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
          // Rounding can push `num` slightly below zero, hence the max. The sign picks one of the
          // two possible centres from the flags.
          double co = (den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0) * (large == sweep ? -1 : 1);
          double cxp = co * rx * y1p / ry, cyp = -co * ry * x1p / rx;
          double cx = cxp + (cur.x() + e.x()) / 2, cy = cyp + (cur.y() + e.y()) / 2;
          auto ang = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
          };
          double th1 = ang(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
          double dth = ang((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
          // The angle comes back between -pi and pi, so a full turn is added or taken off when its
          // sign disagrees with the sweep flag.
          if (!sweep && dth > 0) dth -= 2 * M_PI;
          if (sweep && dth < 0) dth += 2 * M_PI;
          // Both angles are negated since Qt counts counterclockwise. From (0, 0) to (10, 0) with
          // radii 5 and only sweep set, the centre is (5, 0), both angles are 180 and the arc
          // passes over the top.
          p.arcTo(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry), -th1 * 180 / M_PI, -dth * 180 / M_PI);
        }
        // Takes the end point as written, so arc rounding does not carry into the next command.
        cur = e;
      } else {
        throw ks::FormatError(QString("Unknown path command '%1'").arg(cmd));
      }
      // Set inside the loop so that a repeated S or T group mirrors the control point of the group
      // just drawn.
      lastCmd = c;
    } while (hasNumber());
  }
  return p;
}

std::vector<ContourMetric> contourMetrics(const QPainterPath& path) {
  std::vector<ContourMetric> out;
  QPainterPath cur;
  bool open = false;
  auto flush = [&](bool closed) {
    // Makes the first move element, or an empty path, add no contour.
    if (!open) return;
    ContourMetric m;
    m.path = cur;
    m.length = cur.length();
    m.closed = closed;
    out.push_back(m);
    cur = QPainterPath();
    open = false;
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    auto e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement: {
        // Closed means that the first and last points match exactly. closeSubpath leaves a contour
        // so, but one drawn back to its start by hand counts as well.
        bool closed = open && cur.elementCount() > 1 &&
                      cur.elementAt(0).x == cur.elementAt(cur.elementCount() - 1).x &&
                      cur.elementAt(0).y == cur.elementAt(cur.elementCount() - 1).y;
        flush(closed);
        cur.moveTo(e.x, e.y);
        open = true;
        break;
      }
      case QPainterPath::LineToElement: cur.lineTo(e.x, e.y); break;
      case QPainterPath::CurveToElement: {
        // Qt stores a cubic as three elements, the first control point here and two data elements
        // after it, so the index skips those two.
        auto c2 = path.elementAt(i + 1), en = path.elementAt(i + 2);
        cur.cubicTo(e.x, e.y, c2.x, c2.y, en.x, en.y);
        i += 2;
        break;
      }
      default: break;
    }
  }
  // No move element follows the last contour, so it is tested and flushed here.
  bool closed = open && cur.elementCount() > 1 && cur.elementAt(0).x == cur.elementAt(cur.elementCount() - 1).x &&
                cur.elementAt(0).y == cur.elementAt(cur.elementCount() - 1).y;
  flush(closed);
  return out;
}

}  // namespace tk
