/*
 * Turns the toolkit's drawing vocabulary into QPainter work. Colour filters, gradients, path
 * builders and the blur are helpers; PictureRecorder stores drawing calls as closures that a
 * Picture replays onto another Canvas; PainterCanvas carries them out. PainterCanvas keeps a stack
 * of levels, each either a plain painter save or an offscreen image with its own painter, and cur_
 * is the painter that receives drawing. Popping an offscreen level masks, blurs, filters and
 * blends it into its parent, so levels must close in reverse order, and finish() closes what is
 * left before restoring the caller's painter.
 */
#include "platform/toolkit/painting.h"
#include "verdane/common/base/errors.h"
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>

namespace tk {

QPainter::CompositionMode toQt(BlendMode m) {
  using C = QPainter::CompositionMode;
  switch (m) {
    case BlendMode::srcOver: return C::CompositionMode_SourceOver;
    case BlendMode::src: return C::CompositionMode_Source;
    case BlendMode::dst: return C::CompositionMode_Destination;
    case BlendMode::dstOver: return C::CompositionMode_DestinationOver;
    case BlendMode::srcIn: return C::CompositionMode_SourceIn;
    case BlendMode::dstIn: return C::CompositionMode_DestinationIn;
    case BlendMode::srcOut: return C::CompositionMode_SourceOut;
    case BlendMode::dstOut: return C::CompositionMode_DestinationOut;
    case BlendMode::srcATop: return C::CompositionMode_SourceAtop;
    case BlendMode::dstATop: return C::CompositionMode_DestinationAtop;
    case BlendMode::xor_: return C::CompositionMode_Xor;
    case BlendMode::plus: return C::CompositionMode_Plus;
    case BlendMode::clear: return C::CompositionMode_Clear;
    case BlendMode::multiply: return C::CompositionMode_Multiply;
    case BlendMode::screen: return C::CompositionMode_Screen;
    case BlendMode::overlay: return C::CompositionMode_Overlay;
    case BlendMode::darken: return C::CompositionMode_Darken;
    case BlendMode::lighten: return C::CompositionMode_Lighten;
  }
  // Reached only by a value outside the enumerators listed above, which then draws as plain
  // source-over.
  return C::CompositionMode_SourceOver;
}

// ---------------------------------------------------------------- colour filter

ColorFilter ColorFilter::saturation(double s) {
  // Blends between grey and the identity. At s = 1 the three terms are 0 and the matrix changes
  // nothing; at s = 0 the three colour rows are equal, so red, green and blue come out as the same
  // weighted sum. Alpha has its own row and is kept.
  double ir = (1 - s) * kLumaR, ig = (1 - s) * kLumaG, ib = (1 - s) * kLumaB;
  return fromMatrix({ir + s, ig, ib, 0, 0, ir, ig + s, ib, 0, 0, ir, ig, ib + s, 0, 0, 0, 0, 0, 1, 0});
}

void ColorFilter::apply(QImage& img) const {
  // Both branches need this format: the pixel loop reads QRgb words directly and divides by alpha,
  // which is right only for premultiplied 32-bit data.
  if (img.format() != QImage::Format_ARGB32_Premultiplied) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (kind == Kind::mode) {
    QPainter p(&img);
    p.setCompositionMode(toQt(mode));
    // The image is the destination and the flat colour the source of the blend, so for example
    // srcIn recolours the image's shape and dstIn scales it by the colour's alpha.
    p.fillRect(img.rect(), color.qt());
    return;
  }
  const auto& m = matrix;
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      QRgb px = line[x];
      double a = qAlpha(px) / 255.0;
      double r = 0, g = 0, b = 0;
      // The matrix works on straight colour, so the premultiplication is undone first: red 64 at
      // alpha 128 becomes 0.5. A fully transparent pixel would divide by zero and is taken as
      // black, though an alpha offset in the matrix can still make it visible.
      if (a > 0) {
        r = qRed(px) / 255.0 / a;
        g = qGreen(px) / 255.0 / a;
        b = qBlue(px) / 255.0 / a;
      }
      auto ch = [&](int row) {
        // The matrix is row-major, five values to a row. The fifth is an offset on the 0 to 255
        // scale, hence its division, while the channels are 0 to 1. Clamping keeps the later
        // rounding to a byte in range.
        return std::clamp(m[row * 5] * r + m[row * 5 + 1] * g + m[row * 5 + 2] * b + m[row * 5 + 3] * a + m[row * 5 + 4] / 255.0, 0.0, 1.0);
      };
      double nr = ch(0), ng = ch(1), nb = ch(2), na = ch(3);
      // Colours are multiplied by the new alpha, not the old one, so the stored pixel is validly
      // premultiplied even when the matrix changes alpha.
      line[x] = qRgba(int(std::lround(nr * na * 255)), int(std::lround(ng * na * 255)), int(std::lround(nb * na * 255)),
                      int(std::lround(na * 255)));
    }
  }
}

// ---------------------------------------------------------------- gradients

static void setStops(QGradient& g, const Gradient& s) {
  size_t n = s.colors.size();
  for (size_t i = 0; i < n; ++i) {
    // Stops count only when there is one per colour; otherwise the colours are spread evenly,
    // three of them landing at 0, 0.5 and 1. A single colour sits at 0, which avoids dividing by n
    // - 1 = 0.
    double t = s.stops.size() == n ? s.stops[i] : (n > 1 ? double(i) / double(n - 1) : 0);
    g.setColorAt(std::clamp(t, 0.0, 1.0), s.colors[i].qt());
  }
  g.setSpread(s.tile == TileMode::repeated ? QGradient::RepeatSpread
              : s.tile == TileMode::mirror ? QGradient::ReflectSpread
                                           : QGradient::PadSpread);
}

// The stops may be empty, in which case toBrush spaces the colours evenly.
std::shared_ptr<const Gradient> Gradient::linear(Offset a, Offset b, std::vector<Color> c, std::vector<double> s) {
  auto g = std::make_shared<Gradient>();
  g->kind = Kind::linear; g->from = a; g->to = b; g->colors = std::move(c); g->stops = std::move(s);
  return g;
}
std::shared_ptr<const Gradient> Gradient::radial(Offset centre, double radius, std::vector<Color> c, std::vector<double> s) {
  auto g = std::make_shared<Gradient>();
  // The radius travels in the dx of `to`, where toBrush picks it up again; dy is unused.
  g->kind = Kind::radial; g->from = centre; g->to = {radius, 0}; g->colors = std::move(c); g->stops = std::move(s);
  return g;
}
std::shared_ptr<const Gradient> Gradient::sweep(Offset centre, std::vector<Color> c, std::vector<double> s, double start,
                                                double end) {
  auto g = std::make_shared<Gradient>();
  g->kind = Kind::sweep; g->from = centre; g->colors = std::move(c); g->stops = std::move(s);
  g->startAngle = start; g->endAngle = end;
  return g;
}

QBrush Gradient::toBrush() const {
  switch (kind) {
    case Kind::linear: {
      QLinearGradient g(from.qt(), to.qt());
      setStops(g, *this);
      return QBrush(g);
    }
    case Kind::radial: {
      QRadialGradient g(from.qt(), to.dx);
      setStops(g, *this);
      return QBrush(g);
    }
    case Kind::sweep: {
      // Qt's conical gradient runs counter-clockwise from its angle; ours runs clockwise.
      Gradient mirrored = *this;
      size_t n = colors.size();
      // Turning the direction round reverses the order of positions, so colours and stops are both
      // walked backwards to keep the stops rising.
      mirrored.colors.assign(colors.rbegin(), colors.rend());
      mirrored.stops.clear();
      double span = endAngle - startAngle;
      for (size_t i = 0; i < n; ++i) {
        size_t j = n - 1 - i;
        double t = stops.size() == n ? stops[j] : (n > 1 ? double(j) / double(n - 1) : 0);
        double angle = startAngle + t * span;
        // A full turn is 1.0. With start 0 and end 2π, the stop at t = 0.25 has angle π/2 and
        // lands at 0.75: three quarters of a turn counter-clockwise is the same direction as one
        // quarter clockwise.
        mirrored.stops.push_back(1.0 - angle / (2 * M_PI));
      }
      // The gradient's own angle stays 0 because startAngle is already worked into the stops.
      QConicalGradient g(from.qt(), 0);
      setStops(g, mirrored);
      return QBrush(g);
    }
  }
  return {};
}

// ---------------------------------------------------------------- shapes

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
  auto clampR = [&](Radius x) {
    // Each radius is limited to half the side, so neighbouring corners can meet in the middle but
    // not overlap. A radius of 15 on a 40 by 20 rectangle becomes 15 across and 10 down.
    return Radius(std::min(x.x, r.width() / 2), std::min(x.y, r.height() / 2));
  };
  Radius tl = clampR(rad.topLeft), tr = clampR(rad.topRight), br = clampR(rad.bottomRight), bl = clampR(rad.bottomLeft);
  // Walks clockwise from the end of the top-left corner. Qt measures arc angles counter-clockwise
  // from three o'clock, so the -90 sweeps turn clockwise, and each arc starts where the line
  // before it ended. The arc boxes are two radii wide because arcTo takes the box of the whole
  // ellipse.
  p.moveTo(r.left + tl.x, r.top);
  p.lineTo(r.right - tr.x, r.top);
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
  constexpr int kSteps = 12;
  constexpr double n = 4.0;
  // Appends 13 points for one corner around the centre (cx, cy). With y pointing down, growing
  // angles run clockwise, which matches the order of the four calls below.
  auto corner = [&](Radius rad, double cx, double cy, double startAngle) {
    double rx = std::min(rad.x, r.width() / 2), ry = std::min(rad.y, r.height() / 2);
    for (int i = 0; i <= kSteps; ++i) {
      double t = startAngle + (M_PI / 2) * i / kSteps;
      double c = std::cos(t), s = std::sin(t);
      // With n = 4 the exponent is 0.5. Halfway round, the cosine 0.707 becomes 0.841, so the
      // curve reaches further into the corner than a circle would. The power needs a non-negative
      // base, so the sign is taken off and then put back by copysign.
      double x = std::copysign(std::pow(std::abs(c), 2.0 / n), c) * rx;
      double y = std::copysign(std::pow(std::abs(s), 2.0 / n), s) * ry;
      QPointF pt(cx + x, cy + y);
      // Only the first point of the first corner starts the path. Later corners join with lineTo,
      // and that is what draws the straight sides.
      if (p.elementCount() == 0) p.moveTo(pt);
      else p.lineTo(pt);
    }
  };
  auto R = [&](Radius x) { return Radius(std::min(x.x, r.width() / 2), std::min(x.y, r.height() / 2)); };
  Radius tl = R(se.radius.topLeft), tr = R(se.radius.topRight), br = R(se.radius.bottomRight), bl = R(se.radius.bottomLeft);
  corner(tr, r.right - tr.x, r.top + tr.y, -M_PI / 2);
  corner(br, r.right - br.x, r.bottom - br.y, 0);
  corner(bl, r.left + bl.x, r.bottom - bl.y, M_PI / 2);
  corner(tl, r.left + tl.x, r.top + tl.y, M_PI);
  p.closeSubpath();
  return p;
}

// Parses one command letter at a time and repeats it while numbers follow. Malformed numbers,
// unknown letters and data that does not start with a command raise ks::FormatError; an empty
// string gives an empty path.
QPainterPath parseSvgPath(const QString& d) {
  QPainterPath p;
  int i = 0, n = int(d.size());
  auto skip = [&] {
    while (i < n && (d[i].isSpace() || d[i] == ',')) ++i;
  };
  // Reads the longest number at the cursor. A second dot or a new sign ends it, so "1.5.5" gives
  // 1.5 and then 0.5, and "3-4" gives 3 and then -4, as compact path data requires.
  auto number = [&]() -> double {
    skip();
    int start = i;
    if (i < n && (d[i] == '-' || d[i] == '+')) ++i;
    bool dot = false, digits = false;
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
    if (d[i].isLetter()) cmd = d[i++];
    else if (cmd.isNull()) throw ks::FormatError("Path data must start with a command");
    bool rel = cmd.isLower();
    QChar c = cmd.toUpper();
    QPointF base = rel ? cur : QPointF(0, 0);
    auto pt = [&] {
      // Two declarators in one statement are evaluated in order, so x is read before y. As
      // arguments of one function call, the two reads would have no fixed order.
      double x = number(), y = number();
      return base + QPointF(x, y);
    };
    if (c == 'Z') {
      p.closeSubpath();
      // Closing moves the pen back to where the subpath began, which is where a following relative
      // command has to start from.
      cur = start;
      lastCmd = c;
      continue;
    }
    do {
      // Worked out afresh for each repeat, because a relative command counts from the end of the
      // segment before it: "l 10 0 10 0" from the origin ends at x = 20. Within one curve cur is
      // not changed until the end, so its points share one base.
      base = rel ? cur : QPointF(0, 0);
      if (c == 'M') {
        cur = start = pt();
        p.moveTo(cur);
        // Further pairs after a move are lines. cmd changes along with c so that the implied line
        // keeps the move's relative or absolute form.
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
        QPointF c1 = pt(), c2 = pt(), e = pt();
        p.cubicTo(c1, c2, e);
        lastCtrl = c2;
        cur = e;
      } else if (c == 'S') {
        // The smooth form mirrors the previous control point through the current point: at (10, 0)
        // with the last control at (8, 3), the new one is (12, -3). After anything other than a
        // cubic there is nothing to mirror, and the current point is used.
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
        // A flat ellipse would divide by zero below, so it becomes a straight line.
        if (rx < 1e-9 || ry < 1e-9) {
          p.lineTo(e);
        } else {
          // Endpoint to centre parameterisation (SVG implementation notes, F.6.5) without rotation.
          double x1p = (cur.x() - e.x()) / 2, y1p = (cur.y() - e.y()) / 2;
          double lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
          // Radii too small to span the endpoints are enlarged until they just do. From (0, 0) to
          // (10, 0) with radius 2, lam is 25 / 4 = 6.25, so the radius grows by 2.5 to 5.
          if (lam > 1) { rx *= std::sqrt(lam); ry *= std::sqrt(lam); }
          double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
          double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
          // Rounding can push num slightly below zero when the radii only just fit, hence the max.
          // den is 0 when both ends coincide. The sign picks one of the two possible centres from
          // the flags.
          double co = (den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0) * (large == sweep ? -1 : 1);
          double cxp = co * rx * y1p / ry, cyp = -co * ry * x1p / rx;
          double cx = cxp + (cur.x() + e.x()) / 2, cy = cyp + (cur.y() + e.y()) / 2;
          auto ang = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
          };
          double th1 = ang(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
          double dth = ang((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
          // atan2 answers between -π and π, so a full turn is added or taken away when its sign
          // disagrees with the requested direction.
          if (!sweep && dth > 0) dth -= 2 * M_PI;
          if (sweep && dth < 0) dth += 2 * M_PI;
          // The angles are negated because Qt counts counter-clockwise while path data, with y
          // pointing down, counts clockwise.
          p.arcTo(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry), -th1 * 180 / M_PI, -dth * 180 / M_PI);
        }
        cur = e;
      } else {
        throw ks::FormatError(QString("Unknown path command '%1'").arg(cmd));
      }
      lastCmd = c;
    } while (hasNumber());
  }
  return p;
}

// Splits a path at its move elements and measures each piece. A contour counts as closed when its
// last point equals its first exactly, which holds after closeSubpath because that returns to the
// stored start point. An empty path gives an empty list.
std::vector<ContourMetric> contourMetrics(const QPainterPath& path) {
  std::vector<ContourMetric> out;
  QPainterPath cur;
  bool open = false;
  // Does nothing while no contour is open, so the first move element does not produce an empty
  // entry. Resetting cur afterwards keeps one contour's elements out of the next.
  auto flush = [&](bool closed) {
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
        // Qt stores a cubic as one CurveTo element followed by two data elements, so all three are
        // read here and the index then skips the two extra ones.
        auto c2 = path.elementAt(i + 1), en = path.elementAt(i + 2);
        cur.cubicTo(e.x, e.y, c2.x, c2.y, en.x, en.y);
        i += 2;
        break;
      }
      default: break;
    }
  }
  // The last contour has no move element after it, so it is checked and flushed here.
  bool closed = open && cur.elementCount() > 1 && cur.elementAt(0).x == cur.elementAt(cur.elementCount() - 1).x &&
                cur.elementAt(0).y == cur.elementAt(cur.elementCount() - 1).y;
  flush(closed);
  return out;
}

// ---------------------------------------------------------------- blur

static void blurPass(QImage& img, const std::vector<float>& k, int radius, bool horizontal) {
  int w = img.width(), h = img.height();
  int outer = horizontal ? h : w, len = horizontal ? w : h;

  // Holds an untouched copy of the current row or column. Results are written back into the image
  // itself, and reading neighbours from there would mix in pixels that are already blurred.
  std::vector<QRgb> src(static_cast<size_t>(len));
  for (int o = 0; o < outer; ++o) {
    for (int i = 0; i < len; ++i)
      src[size_t(i)] = horizontal ? reinterpret_cast<const QRgb*>(img.constScanLine(o))[i]
                                  : reinterpret_cast<const QRgb*>(img.constScanLine(i))[o];
    for (int i = 0; i < len; ++i) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int j = -radius; j <= radius; ++j) {
        // At the border the edge pixel is repeated, so the kernel keeps its full weight and an
        // opaque image does not fade out at its edges.
        int idx = std::clamp(i + j, 0, len - 1);  // clamp to edge
        QRgb px = src[size_t(idx)];
        float wgt = k[size_t(j + radius)];
        // Summing premultiplied channels gives transparent pixels no colour weight, which avoids
        // dark fringes around shapes.
        a += wgt * qAlpha(px); r += wgt * qRed(px); g += wgt * qGreen(px); b += wgt * qBlue(px);
      }
      QRgb out = qRgba(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f), int(a + 0.5f));
      if (horizontal) reinterpret_cast<QRgb*>(img.scanLine(o))[i] = out;
      else reinterpret_cast<QRgb*>(img.scanLine(i))[o] = out;
    }
  }
}

// Blurs in place, one pass along rows and one along columns. A Gaussian separates this way, so a
// pixel costs two short sums instead of a full square of samples. Sigmas are in image pixels, and
// a direction at or below 0.01 is skipped.
void gaussianBlur(QImage& img, double sx, double sy) {
  if (img.isNull()) return;
  if (img.format() != QImage::Format_ARGB32_Premultiplied) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto kernel = [](double sigma, int& radius) {
    // Three sigmas hold nearly all of the curve: sigma 2 gives radius 6 and 13 weights. Dividing
    // by their sum makes up for the cut tails, so overall brightness does not drop.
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

// ---------------------------------------------------------------- Canvas helpers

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
  // Angles come in as clockwise radians and Qt wants counter-clockwise degrees: start 0 with sweep
  // π/2 becomes 0 and -90, running from three o'clock down to six o'clock.
  double s = -start * 180 / M_PI, sw = -sweep * 180 / M_PI;
  if (useCenter) {
    p.moveTo(r.center().qt());
    p.arcTo(r.qt(), s, sw);
    p.closeSubpath();
  } else {
    // arcTo alone would first draw a line from the path's current point to the start of the arc.
    p.arcMoveTo(r.qt(), s);
    p.arcTo(r.qt(), s, sw);
  }
  drawPath(p, paint);
}
void Canvas::drawShadow(const QPainterPath& path, Color color, double elevation) {
  // Elevation sets both drop and softness: 8 gives a shadow 4 lower, with blur radius 8 and no
  // spread.
  drawBoxShadow(path, color, Offset(0, elevation / 2), elevation, 0);
}
void Canvas::drawBoxShadow(const QPainterPath& path, Color color, Offset offset, double blurRadius, double spread) {
  QPainterPath shadow = path.translated(offset.qt());
  if (spread != 0) {
    QPainterPathStroker st;
    // A stroke straddles the outline, so a width of twice the spread reaches exactly the spread to
    // each side. Uniting grows the shape by that much and subtracting shrinks it.
    st.setWidth(std::abs(spread) * 2);
    st.setJoinStyle(Qt::RoundJoin);
    QPainterPath ring = st.createStroke(shadow);
    shadow = spread > 0 ? shadow.united(ring) : shadow.subtracted(ring);
  }
  // Outside only: clip out the shape itself.
  QPainterPath outside;
  // The margin leaves room for the blur's tail. The shape's own bounds are united in because the
  // odd-even rule below cuts out only those parts of the shape that lie inside this rectangle.
  QRectF b = shadow.boundingRect().adjusted(-blurRadius * 3 - 2, -blurRadius * 3 - 2, blurRadius * 3 + 2, blurRadius * 3 + 2)
                 .united(path.boundingRect());
  outside.addRect(b);
  outside.addPath(path);
  // Points inside the shape are enclosed twice, by the rectangle and by the path, and so count as
  // outside the clip.
  outside.setFillRule(Qt::OddEvenFill);
  save();
  clipPath(outside, true);
  Paint p = Paint::fill(color);
  p.maskBlurSigma = Paint::radiusToSigma(blurRadius);
  drawPath(shadow, p);
  restore();
}

// ---------------------------------------------------------------- Picture

void Picture::playback(Canvas& c) const {
  if (disposed_) return;
  int n = c.saveCount();
  for (auto& op : ops_) op(c);
  // A recording may hold more saves than restores. Returning to the count taken at the start keeps
  // such leftovers from affecting what the caller draws next.
  c.restoreToCount(n);
}
QImage Picture::toImageSync(int width, int height, double dpr) const {
  // Rounded up so a partly covered last pixel is kept: 101 units at ratio 1.5 need 152 pixels.
  QImage img(int(std::ceil(width * dpr)), int(std::ceil(height * dpr)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PainterCanvas c(p, dpr);
    playback(c);
    // Offscreen levels reach the image only when popped, so this must run while the painter is
    // still alive.
    c.finish();
  }
  // Set after painting. During playback the image still has ratio 1, so PainterCanvas applies dpr
  // itself through its scale.
  img.setDevicePixelRatio(dpr);
  return img;
}
void Picture::dispose() {
  disposed_ = true;
  // Frees the images, paths and paragraphs that the closures captured; later playback returns at
  // once.
  ops_.clear();
}

PicturePtr PictureRecorder::endRecording() {
  auto p = std::make_shared<Picture>(std::move(ops_), bounds_);
  ops_.clear();
  return p;
}
// Each recording method stores a closure that holds copies of its arguments, so the caller may
// change or destroy them before playback. Qt's paths and images are implicitly shared, which keeps
// the copies cheap.
void PictureRecorder::save() { ++depth_; ops_.push_back([](Canvas& c) { c.save(); }); }
void PictureRecorder::saveLayer(std::optional<Rect> b, const Paint& paint) {
  ++depth_;
  ops_.push_back([b, paint](Canvas& c) { c.saveLayer(b, paint); });
}
void PictureRecorder::restore() {
  // A restore without a matching save in this recording is dropped; replayed, it would pop a level
  // that belongs to the canvas's owner.
  if (depth_ <= 1) return;
  --depth_;
  ops_.push_back([](Canvas& c) { c.restore(); });
}
void PictureRecorder::translate(double dx, double dy) { ops_.push_back([=](Canvas& c) { c.translate(dx, dy); }); }
void PictureRecorder::scale(double sx, double sy) { ops_.push_back([=](Canvas& c) { c.scale(sx, sy); }); }
void PictureRecorder::rotate(double r) { ops_.push_back([=](Canvas& c) { c.rotate(r); }); }
void PictureRecorder::transform(const QTransform& t) { ops_.push_back([=](Canvas& c) { c.transform(t); }); }
void PictureRecorder::clipRect(const Rect& r, bool aa) { ops_.push_back([=](Canvas& c) { c.clipRect(r, aa); }); }
void PictureRecorder::clipPath(const QPainterPath& p, bool aa) { ops_.push_back([=](Canvas& c) { c.clipPath(p, aa); }); }
void PictureRecorder::drawPath(const QPainterPath& p, const Paint& paint) {
  ops_.push_back([=](Canvas& c) { c.drawPath(p, paint); });
}
void PictureRecorder::drawRect(const Rect& r, const Paint& paint) { ops_.push_back([=](Canvas& c) { c.drawRect(r, paint); }); }
void PictureRecorder::drawLine(Offset a, Offset b, const Paint& paint) {
  ops_.push_back([=](Canvas& c) { c.drawLine(a, b, paint); });
}
void PictureRecorder::drawColor(Color col, BlendMode m) { ops_.push_back([=](Canvas& c) { c.drawColor(col, m); }); }
void PictureRecorder::drawBackdrop(const Paint& filter) { ops_.push_back([=](Canvas& c) { c.drawBackdrop(filter); }); }
void PictureRecorder::drawImageRect(const QImage& img, const Rect& s, const Rect& d, const Paint& paint) {
  ops_.push_back([=](Canvas& c) { c.drawImageRect(img, s, d, paint); });
}
void PictureRecorder::drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) {
  ops_.push_back([p, at](Canvas& c) { c.drawParagraph(p, at); });
}
// Captures the shared pointer, not the contents, so a nested picture that is disposed before
// playback draws nothing.
void PictureRecorder::drawPicture(const PicturePtr& pic) { ops_.push_back([pic](Canvas& c) { c.drawPicture(pic); }); }
void PictureRecorder::drawShadow(const QPainterPath& path, Color color, double elevation) {
  ops_.push_back([=](Canvas& c) { c.drawShadow(path, color, elevation); });
}

// ---------------------------------------------------------------- PainterCanvas

struct PainterCanvas::Level {
  enum Kind { plain, layer } kind = plain;
  // Marks a layer made by an anti-aliased clip and not by the caller, so restore() can remove it
  // along with the level it belongs to.
  bool implicit = false;
  QImage image;
  std::unique_ptr<QPainter> painter;
  QPoint origin;
  Paint paint;
  std::optional<QPainterPath> mask;
  QTransform maskTransform;
  QPainter* parent = nullptr;
};

static double deviceScaleOf(QPainter* p) { return p->device() ? p->device()->devicePixelRatio() : 1.0; }

PainterCanvas::PainterCanvas(QPainter& painter, double dpr) : root_(&painter), cur_(&painter) {
  root_->save();
  double ds = deviceScaleOf(root_);
  // QPainter already applies its device's own ratio, so only the remainder is added: dpr 2 needs a
  // scale of 2 on a ratio 1 device and none on a ratio 2 device.
  if (dpr / ds != 1.0) root_->scale(dpr / ds, dpr / ds);
  root_->setRenderHint(QPainter::Antialiasing, true);
  root_->setRenderHint(QPainter::TextAntialiasing, true);
  root_->setRenderHint(QPainter::SmoothPixmapTransform, true);
}
PainterCanvas::~PainterCanvas() { finish(); }

// Levels go first because their content is drawn into the painters below them. Clearing root_
// makes a second call harmless, as when the destructor runs after an explicit finish.
void PainterCanvas::finish() {
  while (!levels_.empty()) popLevel();
  if (root_) {
    root_->restore();
    root_ = nullptr;
  }
}

void PainterCanvas::save() {
  cur_->save();
  auto l = std::make_unique<Level>();
  l->parent = cur_;
  levels_.push_back(std::move(l));
}

QRectF PainterCanvas::deviceClipBounds() const {
  QPaintDevice* d = cur_->device();
  QRectF full(0, 0, d->width(), d->height());
  // clipBoundingRect is in the painter's logical coordinates, so it is mapped to device pixels
  // before it is compared with the device size.
  if (cur_->hasClipping()) return cur_->deviceTransform().mapRect(cur_->clipBoundingRect()).intersected(full);
  return full;
}

void PainterCanvas::pushLayer(const QRectF& deviceBounds, std::optional<QPainterPath> mask, const Paint& paint,
                              bool implicit) {
  auto l = std::make_unique<Level>();
  l->kind = Level::layer;
  l->implicit = implicit;
  l->paint = paint;
  l->parent = cur_;
  QRect r = deviceBounds.intersected(deviceClipBounds()).toAlignedRect();
  bool empty = r.isEmpty();
  // A layer with no visible area still gets a one-pixel image under an empty clip. Drawing calls
  // then have a valid painter, and the later restore finds the level it expects.
  if (empty) r = QRect(0, 0, 1, 1);
  l->origin = r.topLeft();
  l->image = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
  l->image.fill(Qt::transparent);
  l->painter = std::make_unique<QPainter>(&l->image);
  l->painter->setRenderHints(cur_->renderHints());
  // Takes over the parent's whole device transform and shifts it by the layer's corner, so the
  // same logical coordinates hit the same pixels. A point at device x 130 lands at 30 in a layer
  // whose left edge is 100.
  l->painter->setWorldTransform(cur_->deviceTransform() * QTransform::fromTranslate(-r.x(), -r.y()));
  if (empty) l->painter->setClipRect(QRect());
  if (mask) {
    l->mask = std::move(mask);
    // Kept now because the caller may move or scale this painter before the level is popped, and
    // the mask belongs to the transform in force when the clip was set.
    l->maskTransform = l->painter->worldTransform();
  }
  // Has to come before the move on the next line, which leaves l null.
  cur_ = l->painter.get();
  levels_.push_back(std::move(l));
}

void PainterCanvas::popLevel() {
  std::unique_ptr<Level> l = std::move(levels_.back());
  levels_.pop_back();
  if (l->kind == Level::plain) {
    l->parent->restore();
    cur_ = l->parent;
    return;
  }
  if (l->mask) {
    QImage m(l->image.size(), QImage::Format_ARGB32_Premultiplied);
    m.fill(Qt::transparent);
    {
      QPainter mp(&m);
      mp.setRenderHint(QPainter::Antialiasing, true);
      mp.setWorldTransform(l->maskTransform);
      mp.fillPath(*l->mask, Qt::black);
    }
    l->painter->resetTransform();
    // DestinationIn changes only the pixels it paints. With a clip or transform still active,
    // parts of the layer outside the mask would stay uncut.
    l->painter->setClipping(false);
    l->painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    l->painter->drawImage(0, 0, m);
  }
  // The painter has to let go of the image before the blur and the filter modify it directly.
  l->painter->end();
  if (l->paint.imageBlurSigma > 0) {
    // Converts the sigma from logical units to pixels: at scale 2 the determinant is 4, its root
    // 2, and a sigma of 3 becomes 6. A layer without a mask still has the identity here, so the
    // parent's transform is used.
    double s = std::sqrt(std::abs(l->maskTransform.isIdentity() ? l->parent->deviceTransform().determinant()
                                                                   : l->maskTransform.determinant()));
    gaussianBlur(l->image, l->paint.imageBlurSigma * s, l->paint.imageBlurSigma * s);
  }
  if (l->paint.colorFilter) l->paint.colorFilter->apply(l->image);
  cur_ = l->parent;
  double ds = deviceScaleOf(cur_);
  cur_->save();
  // Cancels the device ratio, so the origin and the image, both in device pixels, are placed one
  // to one without resampling.
  cur_->setWorldTransform(QTransform::fromScale(1 / ds, 1 / ds));
  // For a saved layer the paint's alpha is the opacity of the whole group, so overlapping shapes
  // inside it fade as one. Clip layers are put back at full strength.
  cur_->setOpacity(cur_->opacity() * std::clamp(l->mask ? 1.0 : l->paint.color.a, 0.0, 1.0));
  cur_->setCompositionMode(toQt(l->paint.blendMode));
  cur_->drawImage(l->origin, l->image);
  cur_->restore();
}

void PainterCanvas::saveLayer(std::optional<Rect> bounds, const Paint& paint) {
  QRectF dev = bounds ? cur_->deviceTransform().mapRect(bounds->qt()) : deviceClipBounds();
  pushLayer(dev, std::nullopt, paint, false);
}

void PainterCanvas::restore() {
  while (!levels_.empty() && levels_.back()->implicit) popLevel();
  if (!levels_.empty()) popLevel();
}

void PainterCanvas::translate(double dx, double dy) { cur_->translate(dx, dy); }
void PainterCanvas::scale(double sx, double sy) { cur_->scale(sx, sy); }
void PainterCanvas::rotate(double r) { cur_->rotate(r * 180 / M_PI); }
// The true flag combines t with the current transform instead of replacing it.
void PainterCanvas::transform(const QTransform& t) { cur_->setWorldTransform(t, true); }

void PainterCanvas::clipRect(const Rect& r, bool aa) {
  QTransform t = cur_->deviceTransform();
  // Qt orders transform types by complexity, so this accepts translation and scaling and refuses
  // rotation, shear and perspective.
  bool pixelAligned = t.type() <= QTransform::TxScale;
  if (pixelAligned) {
    QRectF d = t.mapRect(r.qt());
    auto isInt = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    // When all edges fall on whole pixels, a hard clip looks the same as a soft one and saves an
    // offscreen image. At scale 2 an edge at 1.5 maps to 3 and qualifies; at scale 1.5 an edge at
    // 1 maps to 1.5 and does not.
    pixelAligned = isInt(d.left()) && isInt(d.top()) && isInt(d.right()) && isInt(d.bottom());
  }
  if (!aa || pixelAligned) cur_->setClipRect(r.qt(), Qt::IntersectClip);
  else clipPath(rectPath(r), true);
}

void PainterCanvas::clipPath(const QPainterPath& p, bool aa) {
  if (!aa) {
    cur_->setClipPath(p, Qt::IntersectClip);
    return;
  }
  QRectF dev = cur_->deviceTransform().map(p).boundingRect().adjusted(-1, -1, 1, 1);
  // A soft edge is made by drawing into a layer and cutting it with the anti-aliased path on pop,
  // so the clip takes effect only when that level closes. The one-pixel margin keeps partly
  // covered edge pixels.
  pushLayer(dev, p, Paint(), true);
}

// Nothing is restored after the draw, so hint, mode, opacity, pen and brush are set on each call
// instead of relying on what the last one left.
void PainterCanvas::applyPaint(const Paint& paint) {
  cur_->setRenderHint(QPainter::Antialiasing, paint.antiAlias);
  cur_->setCompositionMode(toQt(paint.blendMode));
  QBrush brush = paint.shader ? paint.shader->toBrush() : QBrush(paint.color.qt());
  // A solid colour carries its alpha in the brush already. A gradient does not include the paint's
  // alpha, so it is applied as painter opacity.
  if (paint.shader && paint.color.a < 1) cur_->setOpacity(paint.color.a);
  else cur_->setOpacity(1.0);
  if (paint.style == PaintingStyle::fill) {
    cur_->setPen(Qt::NoPen);
    cur_->setBrush(brush);
  } else {
    QPen pen(brush, paint.strokeWidth, Qt::SolidLine, paint.cap, paint.join);
    // A zero or negative width means a hairline: a cosmetic pen stays one pixel wide whatever the
    // scale.
    if (paint.strokeWidth <= 0) pen.setCosmetic(true), pen.setWidthF(1.0);
    cur_->setPen(pen);
    cur_->setBrush(Qt::NoBrush);
  }
}

void PainterCanvas::drawMaskBlurred(const QPainterPath& path, const Paint& paint) {
  QTransform t = cur_->deviceTransform();
  double s = std::sqrt(std::abs(t.determinant()));
  double sigma = paint.maskBlurSigma * s;
  double pad = std::ceil(3 * sigma) + 2;
  // The padding matches the reach of the blur kernel, so sigma 4 gives 14 pixels. The clip area is
  // widened by the same amount, because a shape just outside it can still blur into view, while
  // parts further away are not drawn at all.
  QRect r = t.map(path).boundingRect().adjusted(-pad, -pad, pad, pad).toAlignedRect().intersected(deviceClipBounds().toAlignedRect().adjusted(-int(pad), -int(pad), int(pad), int(pad)));
  if (r.isEmpty()) return;
  QImage img(r.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setWorldTransform(t * QTransform::fromTranslate(-r.x(), -r.y()));
    Paint q = paint;
    q.maskBlurSigma = 0;
    // The shape goes onto a transparent image with normal blending; the paint's real mode applies
    // once, when the blurred result is drawn to the canvas.
    q.blendMode = BlendMode::srcOver;
    p.setPen(Qt::NoPen);
    p.setBrush(q.shader ? q.shader->toBrush() : QBrush(q.color.qt()));
    if (q.style == PaintingStyle::stroke) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QBrush(q.color.qt()), q.strokeWidth));
    }
    p.drawPath(path);
  }
  gaussianBlur(img, sigma, sigma);
  double ds = deviceScaleOf(cur_);
  cur_->save();
  cur_->setWorldTransform(QTransform::fromScale(1 / ds, 1 / ds));
  cur_->setCompositionMode(toQt(paint.blendMode));
  cur_->drawImage(r.topLeft(), img);
  cur_->restore();
}

void PainterCanvas::drawPath(const QPainterPath& p, const Paint& paint) {
  if (paint.maskBlurSigma > 0) return drawMaskBlurred(p, paint);
  applyPaint(paint);
  cur_->drawPath(p);
}
void PainterCanvas::drawRect(const Rect& r, const Paint& paint) {
  if (paint.maskBlurSigma > 0) return drawMaskBlurred(rectPath(r), paint);
  applyPaint(paint);
  cur_->drawRect(r.qt());
}
void PainterCanvas::drawLine(Offset a, Offset b, const Paint& paint) {
  Paint p = paint;
  // A line has no interior to fill, so the style is forced on a copy of the paint.
  p.style = PaintingStyle::stroke;
  applyPaint(p);
  cur_->drawLine(a.qt(), b.qt());
}
void PainterCanvas::drawColor(Color c, BlendMode mode) {
  cur_->save();
  // With the transform reset, the huge rectangle covers the device whatever the current scale or
  // rotation. The clip still holds.
  cur_->resetTransform();
  cur_->setCompositionMode(toQt(mode));
  cur_->fillRect(QRectF(-1e5, -1e5, 2e5, 2e5), c.qt());
  cur_->restore();
}
void PainterCanvas::drawImageRect(const QImage& img, const Rect& src, const Rect& dst, const Paint& paint) {
  cur_->save();
  cur_->setRenderHint(QPainter::SmoothPixmapTransform, paint.filterQuality != FilterQuality::none);
  double opacity = std::clamp(paint.color.a, 0.0, 1.0);
  cur_->setCompositionMode(toQt(paint.blendMode));
  // The raster engine applies opacity correctly only for source-over (plus at 0.5 leaves the
  // alpha short of opaque), so other modes get the opacity pre-multiplied into the source.
  bool premultiply = opacity < 1 && paint.blendMode != BlendMode::srcOver;
  if (paint.colorFilter || premultiply) {
    QRect aligned = src.qt().toAlignedRect().intersected(img.rect());
    // Only the used area is copied, and the filter then works on the copy, leaving the caller's
    // image unchanged.
    QImage part = img.copy(aligned).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (paint.colorFilter) paint.colorFilter->apply(part);
    if (premultiply) {
      QPainter scale(&part);
      scale.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      // Multiplies the premultiplied pixels by the opacity; the painter's opacity is then set to 1
      // below so that it is not applied twice.
      scale.fillRect(part.rect(), QColor::fromRgbF(0, 0, 0, float(opacity)));
    }
    cur_->setOpacity(premultiply ? 1.0 : opacity);
    // The source rectangle is moved into the copy's coordinates and keeps its fraction: one
    // starting at 10.5, cut at 10, now starts at 0.5.
    cur_->drawImage(dst.qt(), part, src.qt().translated(-aligned.topLeft()));
  } else {
    cur_->setOpacity(opacity);
    cur_->drawImage(dst.qt(), img, src.qt());
  }
  cur_->restore();
}
void PainterCanvas::drawBackdrop(const Paint& filter) {
  // Device offsets of every save layer, so that the current painter and the image read from share
  // one coordinate space. Anti-aliased clips are implicit layers: the backdrop lies below them.
  QPoint curOrigin, srcOrigin;
  QImage* src = nullptr;
  std::vector<QPoint> origins(levels_.size());
  for (size_t i = 0; i < levels_.size(); ++i) {
    // A layer's origin is relative to its parent, so the running sum gives its position on the
    // root device.
    if (levels_[i]->kind == Level::layer) curOrigin += levels_[i]->origin;
    origins[i] = curOrigin;
  }
  // Searches from the top for the nearest layer the caller saved, passing over clip layers, since
  // what is to be filtered was drawn beneath them.
  for (size_t i = levels_.size(); i-- > 0;) {
    if (levels_[i]->kind == Level::layer && !levels_[i]->implicit) {
      src = &levels_[i]->image;
      srcOrigin = origins[i];
      break;
    }
  }
  // Without such a layer the root device is read, which works only when it is a QImage; on other
  // devices nothing is drawn.
  if (!src) src = dynamic_cast<QImage*>(root_->device());
  if (!src || src->isNull()) return;
  QRect area = deviceClipBounds().toAlignedRect();
  if (area.isEmpty()) return;
  double scale = std::sqrt(std::abs(cur_->deviceTransform().determinant()));
  double sigma = std::max(0.0, filter.imageBlurSigma) * scale;
  int pad = sigma > 0 ? int(std::ceil(3 * sigma)) : 0;
  // With the current layer at (30, 20) and the source at (10, 10) on the root, the shift is (20,
  // 10), so the current pixel (0, 0) reads the source pixel (20, 10).
  QPoint toSrc = curOrigin - srcOrigin;
  // Reads beyond the visible area by the blur's reach, so pixels near the clip edge mix with their
  // real neighbours and not with repeated edge pixels.
  QRect read = area.adjusted(-pad, -pad, pad, pad).translated(toSrc).intersected(src->rect());
  if (read.isEmpty()) return;
  QImage part = src->copy(read).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The copy takes over the source's ratio, and with a ratio of 2 it would be drawn at half size.
  part.setDevicePixelRatio(1.0);
  if (sigma > 0) gaussianBlur(part, sigma, sigma);
  if (filter.colorFilter) filter.colorFilter->apply(part);
  QPoint at = read.topLeft() - toSrc;  // where `part` sits on the current device
  // Drops the padding again, as it served only to feed the blur.
  QRect target = area.intersected(QRect(at, part.size()));
  double ds = deviceScaleOf(cur_);
  cur_->save();
  cur_->setWorldTransform(QTransform::fromScale(1 / ds, 1 / ds));
  cur_->setOpacity(1.0);
  // Replaces the pixels instead of blending: the filtered copy already contains what was there,
  // and blending would show the unfiltered content through it.
  cur_->setCompositionMode(QPainter::CompositionMode_Source);
  cur_->drawImage(target.topLeft(), part, target.translated(-at));
  cur_->restore();
}
void PainterCanvas::drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) {
  // applyPaint leaves its opacity and mode on the painter, and the paragraph draws with that
  // painter directly, so both are reset first.
  cur_->setOpacity(1.0);
  cur_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p->paint(*cur_, at);
}
void PainterCanvas::drawPicture(const PicturePtr& pic) {
  // Skips a null picture. Playback returns to the save count it started with, so the nested
  // picture leaves no open levels behind.
  if (pic) pic->playback(*this);
}

}  // namespace tk
