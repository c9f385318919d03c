/*
 * Builds merged outlines for rounded shapes from signed distance fields and paints one such
 * outline behind a set of registered panes. Neighbouring pills are joined by sampling the blended
 * field along the line between them, a shape and its drop by casting rays from the drop's centre,
 * and the result is united with the plain shapes. Panes register with the nearest surface on
 * attach and leave it on detach; their layouts and presses make it repaint. Each paint collects
 * the panes' current rectangles, sorts them into rows, derives neck widths from the presses, and
 * reuses the cached outline when neither changed.
 */
#include "tessel_ui/surfaces/goo.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/path_ops.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/theme/kit_scopes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace tessel {

namespace goo {

double roundedDistance(const tk::Rect& r, tk::Offset p, double radius) {
  // Limiting the radius keeps the corner circles inside the rectangle: a 40 by 20 box with radius
  // 30 uses 10, and a point 5 to the right of its right edge at mid height gives qx = 15, qy = 0
  // and a distance of 15 - 10 = 5.
  const double rr = std::min(radius, std::min(r.width(), r.height()) / 2);
  const tk::Offset c = r.center();
  const double qx = std::abs(p.dx - c.dx) - r.width() / 2 + rr, qy = std::abs(p.dy - c.dy) - r.height() / 2 + rr;
  // A plain root: the field is sampled thousands of times per outline and std::hypot's overflow
  // care costs several times as much at pixel scales.
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  // The root is the distance outside the inner rectangle of corner centres; the clamped maximum
  // takes over inside it, where the root is 0.
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - rr;
}

double pillDistance(const tk::Rect& r, tk::Offset p) { return roundedDistance(r, p, std::min(r.width(), r.height()) / 2); }

// Equals the plain minimum once a and b differ by k or more, and dips below it by up to k / 4
// where they are equal: a = b = 1 with k = 8 gives -1, so a point just outside both shapes counts
// as inside the blend. k must not be 0, which both outline builders check before they sample.
double smoothMin(double a, double b, double k) {
  const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return b + (a - b) * h - k * h * (1 - h);
}

double offChord(tk::Offset a, tk::Offset b, tk::Offset p) {
  const tk::Offset e = b - a, f = p - a;
  const double len = std::hypot(e.dx, e.dy);
  if (len == 0) return std::hypot(f.dx, f.dy);
  // The cross product is the area of the parallelogram over the chord, so dividing by the chord's
  // length leaves the height of p above it.
  return std::abs(f.dx * e.dy - f.dy * e.dx) / len;
}

// Simplifies an open polyline: both ends stay, and each span keeps its farthest point and splits
// there as long as that point is more than the tolerance off the chord.
std::vector<tk::Offset> douglasPeucker(const std::vector<tk::Offset>& points, double tolerance) {
  if (points.size() < 3) return points;
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  std::function<void(size_t, size_t)> split = [&](size_t lo, size_t hi) {
    double best = 0;
    size_t at = 0;
    for (size_t i = lo + 1; i < hi; ++i) {
      const double d = offChord(points[lo], points[hi], points[i]);
      if (d > best) {
        best = d;
        at = i;
      }
    }
    // Index 0 can stand for "none found" because candidates start at lo + 1.
    if (at == 0 || best <= tolerance) return;
    keep[at] = true;
    split(lo, at);
    split(at, hi);
  };
  split(0, points.size() - 1);
  std::vector<tk::Offset> out;
  for (size_t i = 0; i < points.size(); ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

Reach reachOf(double d, double k) { return d < -k ? Reach::deep : d < k ? Reach::flowing : Reach::clear; }

QString toString(Reach reach) {
  switch (reach) {
    case Reach::deep: return QStringLiteral("_Reach.deep");
    case Reach::flowing: return QStringLiteral("_Reach.flowing");
    case Reach::clear: return QStringLiteral("_Reach.clear");
  }
  return {};
}

// The strict comparisons also turn away inverted and zero-size rectangles, so later code can
// divide by and halve the sizes freely.
bool usable(const tk::Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom) && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace goo

namespace {

QPainterPath polygon(const std::vector<tk::Offset>& pts) {
  QPainterPath p;
  if (pts.empty()) return p;
  p.moveTo(pts[0].qt());
  for (size_t i = 1; i < pts.size(); ++i) p.lineTo(pts[i].qt());
  p.closeSubpath();
  return p;
}

// Returns the part of the blend between a on the left and b on the right, to be united with the
// pills. There is none without a blend width, when the end cap centres meet or cross, or when the
// gap is at least k. For level pills the blend closes the gap below k / 2; with k = 8, a gap of 6
// leaves two separate bulges and a gap of 3 a joined neck.
std::optional<QPainterPath> neck(const tk::Rect& a, const tk::Rect& b, double k) {
  const double ax = a.right - std::min(a.width(), a.height()) / 2, bx = b.left + std::min(b.width(), b.height()) / 2;
  if (k <= 0 || bx <= ax || b.left - a.right >= k) return std::nullopt;
  const double ay = a.center().dy, by = b.center().dy;
  // The sampling line runs between the two cap centres, so members whose centres differ in height
  // get a slanted neck.
  auto axis = [&](double x) { return tk::Offset{x, ay + (by - ay) * (x - ax) / (bx - ax)}; };
  auto field = [&](tk::Offset p) { return goo::smoothMin(goo::pillDistance(a, p), goo::pillDistance(b, p), k); };
  const double reach = std::max(a.height(), b.height()) / 2 + k;
  // Bisects straight up (dir -1) or down (+1) from the axis to the field's zero. The axis point
  // must be inside, which the loop below tests first. For heights of 40 and k = 8 the range of 28
  // shrinks to under 0.001 in 16 halvings.
  auto edge = [&](double x, double dir) {
    const double y0 = axis(x).dy;
    double lo = 0, hi = reach;
    for (int i = 0; i < 16; ++i) {
      const double m = (lo + hi) / 2;
      if (field({x, y0 + dir * m}) >= 0) hi = m;
      else lo = m;
    }
    return y0 + dir * (lo + hi) / 2;
  };
  // Finds where the blend ends on the axis between an inside and an outside sample. xIn may be the
  // larger of the two, since only midpoints are used.
  auto tip = [&](double xIn, double xOut) {
    double lo = xIn, hi = xOut;
    for (int i = 0; i < 16; ++i) {
      const double m = (lo + hi) / 2;
      if (field(axis(m)) >= 0) hi = m;
      else lo = m;
    }
    return (lo + hi) / 2;
  };
  // Samples lie at most 0.5 apart, with at least two steps for very short spans.
  const int n = std::max(int(std::ceil((bx - ax) / 0.5)), 2);
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  std::vector<tk::Offset> upper, lower;
  // Joins the upper edge, left to right, with the lower edge, right to left, into one ring, then
  // resets both for the next bulge.
  auto close = [&] {
    if (!upper.empty()) {
      std::vector<tk::Offset> ring = upper;
      ring.insert(ring.end(), lower.rbegin(), lower.rend());
      out.addPath(polygon(ring));
    }
    upper.clear();
    lower.clear();
  };
  std::optional<double> prevX;
  bool prevInside = false;
  for (int i = 0; i <= n; ++i) {
    const double x = ax + i * (bx - ax) / n;
    const bool inside = field(axis(x)) < 0;
    bool inNeck = false;
    tk::Offset top, bottom;
    if (inside) {
      top = {x, edge(x, -1)};
      bottom = {x, edge(x, +1)};
      // A difference below k is exactly where the smooth minimum departs from the plain one;
      // elsewhere the edge is the pill's own and needs no extra area.
      inNeck = std::abs(goo::pillDistance(a, top) - goo::pillDistance(b, top)) < k ||
               std::abs(goo::pillDistance(a, bottom) - goo::pillDistance(b, bottom)) < k;
    }
    if (inNeck) {
      // A bulge that begins after an outside sample starts at its true tip rather than at a blunt
      // vertical edge.
      if (upper.empty() && prevX && !prevInside) upper.push_back(axis(tip(x, *prevX)));
      upper.push_back(top);
      lower.push_back(bottom);
    } else if (!upper.empty()) {
      // If the axis is still inside, the run ended only because the blend did, and the pill covers
      // what follows, so no tip is needed.
      if (!inside && prevX) upper.push_back(axis(tip(*prevX, x)));
      close();
    }
    prevX = x;
    prevInside = inside;
  }
  close();
  return out;
}

using goo::Reach;

// Casts rays from the centre of b to the edge of the blended field and returns fans from that
// centre, covering the directions in which b flows into a. Gives nothing when no ray ends within k
// of a.
std::optional<QPainterPath> bridge(const tk::Rect& a, const tk::Rect& b, int rays, double radiusA, double k, double tolerance) {
  if (!(k > 0) || !goo::usable(b)) return std::nullopt;
  auto dA = [&](tk::Offset p) { return goo::roundedDistance(a, p, radiusA); };
  auto field = [&](tk::Offset p) { return goo::smoothMin(dA(p), goo::pillDistance(b, p), k); };
  const tk::Offset centre = b.center();
  const double maxReach = std::max(b.width(), b.height()) / 2 + std::max(a.width(), a.height()) + k;
  std::vector<std::optional<tk::Offset>> points(static_cast<size_t>(rays));
  std::vector<double> depths(size_t(rays), 0);
  // Marches outward by the distance the field allows. The centre of b is inside the blend, so the
  // march starts from an inside point, and prev stays the last one known to be inside.
  auto reach = [&](tk::Offset dir) {
    double t = 0, prev = 0;
    while (true) {
      if (t >= maxReach) return centre + dir * prev;
      const tk::Offset p = centre + dir * t;
      // Beyond this depth the point is well covered by a itself, so the exact edge no longer
      // matters.
      if (dA(p) < -k) return p;
      const double f = goo::smoothMin(dA(p), goo::pillDistance(b, p), k);
      if (f >= 0) break;
      prev = t;
      // The step is held to what remains before the deep zone, and to at least 0.5 so that the
      // march cannot stall near the edge.
      t += std::max(std::min(-f, dA(p) + k), 0.5);
    }
    // Four halvings narrow a last step of 0.5 to about 0.03, and the inside end is returned.
    for (int i = 0; i < 4; ++i) {
      const double m = (prev + t) / 2;
      if (field(centre + dir * m) < 0) prev = m;
      else t = m;
    }
    return centre + dir * prev;
  };
  auto cast = [&](int i) {
    const double th = double(i) / rays * 2 * M_PI;
    const tk::Offset p = reach({std::cos(th), std::sin(th)});
    points[size_t(i)] = p;
    depths[size_t(i)] = dA(p);
  };
  auto classOf = [&](int i) {
    return goo::reachOf(depths[size_t(i % rays)], k);
  };
  // Rays left uncast take the depth of the span's first ray, so the run tests below still work,
  // while their points stay empty.
  auto skip = [&](int lo, int hi) {
    for (int i = lo + 1; i < hi; ++i)
      if (!points[size_t(i % rays)]) depths[size_t(i % rays)] = depths[size_t(lo % rays)];
  };
  // Casts more rays only where the outline bends. A span with both ends deep or both clear is left
  // alone; a flowing span is accepted if its middle ray is flowing too and lies within tolerance
  // of the chord; otherwise both halves are refined.
  std::function<void(int, int)> refine = [&](int lo, int hi) {
    if (hi - lo < 2) return;
    const Reach cl = classOf(lo), ch = classOf(hi);
    if (cl == ch && cl != Reach::flowing) {
      skip(lo, hi);
      return;
    }
    const int mid = (lo + hi) / 2;
    cast(mid);
    if (cl == ch && classOf(mid) == cl &&
        goo::offChord(*points[size_t(lo % rays)], *points[size_t(hi % rays)], *points[size_t(mid)]) <= tolerance) {
      skip(lo, hi);
      return;
    }
    refine(lo, mid);
    refine(mid, hi);
  };
  // Every fourth ray is cast first because refine needs both ends of its span. The ray count must
  // be a multiple of 4, as 64 and 128 are, so that the last span's end wraps to ray 0.
  for (int i = 0; i < rays; i += 4) cast(i);
  for (int i = 0; i < rays; i += 4) refine(i, i + 4);
  auto near = [&](int i) { return depths[size_t(i)] < k; };
  bool any = false;
  for (int i = 0; i < rays; ++i) any = any || near(i);
  if (!any) return std::nullopt;
  // Starting at a ray clear of a keeps a run that crosses index 0 in one piece. If every ray is
  // near, the start stays 0.
  int start = 0;
  for (int i = 0; i < rays; ++i)
    if (!near(i)) {
      start = i;
      break;
    }
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  std::vector<int> run;
  // Turns a run of neighbouring near rays into one fan; a single ray encloses no area and is
  // dropped.
  auto closeRun = [&] {
    if (run.size() > 1) {
      std::vector<tk::Offset> pts;
      for (size_t r = 0; r < run.size(); ++r) {
        const int j = run[r];
        if (!points[size_t(j)]) continue;
        const bool inner = r > 0 && r + 1 < run.size();
        // A deep point between two deep neighbours lies within a and adds nothing to the union,
        // but the run's ends and the border to the flowing part are kept.
        if (inner && depths[size_t(run[r - 1])] < -k && depths[size_t(j)] < -k && depths[size_t(run[r + 1])] < -k) continue;
        pts.push_back(*points[size_t(j)]);
      }
      pts = goo::douglasPeucker(pts, tolerance);
      // The centre goes in after simplification, so it is always a corner of the fan.
      pts.insert(pts.begin(), centre);
      out.addPath(polygon(pts));
    }
    run.clear();
  };
  // The inclusive bound visits the start ray twice: this closes the last run when that ray is
  // clear, and completes the full circle when all are near.
  for (int i = 0; i <= rays; ++i) {
    const int j = (start + i) % rays;
    if (near(j)) run.push_back(j);
    else closeRun();
  }
  closeRun();
  return out;
}

QPainterPath pillPath(const tk::Rect& r, double radius) {
  return tk::superellipsePath(tk::RSuperellipse{r, tk::BorderRadius::circular(radius)});
}

}  // namespace

QPainterPath gooOutline(const std::vector<tk::Rect>& rects, const std::vector<double>& necks) {
  // Unusable members (empty, or NaN from a collapsed layout) would poison every union.
  std::vector<tk::Rect> kept;
  std::vector<double> keptNecks;
  for (size_t i = 0; i < rects.size(); ++i) {
    if (!goo::usable(rects[i])) continue;
    // A kept member uses the neck directly before it in the input. With the middle of three
    // members dropped and necks 8 and 12, the outer two are joined with 12. A missing neck counts
    // as 0.
    if (!kept.empty()) keptNecks.push_back(i >= 1 && i - 1 < necks.size() ? necks[i - 1] : 0);
    kept.push_back(rects[i]);
  }
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);  // overlapping members must not cancel out
  for (const tk::Rect& r : kept) path.addPath(pillPath(r, std::min(std::abs(r.width()), std::abs(r.height())) / 2));
  for (size_t j = 1; j < kept.size(); ++j) {
    const double k = std::isfinite(keptNecks[j - 1]) ? keptNecks[j - 1] : 0;
    if (auto n = neck(kept[j - 1], kept[j], k)) path = tk::combinePaths(tk::PathOperation::union_, path, *n);
  }
  return path;
}

// Measures the corners of b's box, not its pill, so the answer errs towards "not swallowed". A 20
// by 20 box centred in a 100 by 100 one with radius 20 has its corners 40 deep; with k = 8 the
// result is 32.
double gooPairDepth(const tk::Rect& a, const tk::Rect& b, double radiusA, double k) {
  double worst = -std::numeric_limits<double>::infinity();
  for (tk::Offset c : {b.topLeft(), tk::Offset{b.right, b.top}, tk::Offset{b.left, b.bottom}, tk::Offset{b.right, b.bottom}})
    worst = std::max(worst, goo::roundedDistance(a, c, radiusA));
  return -worst - k;
}

QPainterPath gooPairOutline(const tk::Rect& a, const tk::Rect& b, bool coarse, double radiusA, double k) {
  QPainterPath A = pillPath(a, radiusA);
  // Winding fill keeps the overlap solid when B is added to this path as a second subpath.
  A.setFillRule(Qt::WindingFill);
  const double rb = std::min(b.width(), b.height()) / 2;
  const QPainterPath B = pillPath(b, rb);
  // A shape at least k inside the other cannot bend the outer edge, so the outer shape alone is
  // the answer and no rays are cast.
  if (gooPairDepth(a, b, radiusA, k) >= 0) return A;
  if (gooPairDepth(b, a, rb, k) >= 0) return B;
  if (auto br = bridge(a, b, coarse ? 64 : 128, radiusA, k, coarse ? 0.15 : 0.05)) {
    A.addPath(B);
    return tk::combinePaths(tk::PathOperation::union_, A, *br);
  }
  return tk::combinePaths(tk::PathOperation::union_, A, B);
}

void RenderGooSurface::setFill(Color c) {
  if (c == fill_) return;
  fill_ = c;
  markNeedsPaint();
}

void RenderGooSurface::setShadows(std::vector<tk::BoxShadow> s) {
  if (s == shadows_) return;
  shadows_ = std::move(s);
  markNeedsPaint();
}

// Stores a bare pointer, once per member; RenderGooPane::detach must remove it before the pane
// goes away.
void RenderGooSurface::addMember(RenderGooPane* p) {
  if (std::find(members_.begin(), members_.end(), p) == members_.end()) members_.push_back(p);
  markNeedsPaint();
}

void RenderGooSurface::removeMember(RenderGooPane* p) {
  std::erase(members_, p);
  markNeedsPaint();
}

// Sorting by height first lets each entry be compared with the latest row only.
std::vector<RenderGooSurface::Entry> RenderGooSurface::rows(std::vector<Entry> entries) {
  std::erase_if(entries, [](const Entry& e) { return !goo::usable(e.rect); });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.rect.center().dy < b.rect.center().dy; });
  std::vector<std::vector<Entry>> grouped;
  for (const Entry& e : entries) {
    if (!grouped.empty()) {
      const Entry& first = grouped.back().front();
      // Compares with the row's first entry, so a slowly descending series cannot drift into one
      // row. With heights of 40, centres 15 apart share a row and centres 20 apart do not.
      if (std::abs(first.rect.center().dy - e.rect.center().dy) < std::min(first.rect.height(), e.rect.height()) / 2) {
        grouped.back().push_back(e);
        continue;
      }
    }
    grouped.push_back({e});
  }
  std::vector<Entry> out;
  for (auto& row : grouped) {
    std::stable_sort(row.begin(), row.end(), [](const Entry& a, const Entry& b) { return a.rect.center().dx < b.rect.center().dx; });
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The cached outline is in the surface's own coordinates, so moving the whole surface does not
// rebuild it. The reference is to a member that the next call may replace.
const QPainterPath& RenderGooSurface::outlineOf(const std::vector<tk::Rect>& rects, const std::vector<double>& necks) {
  if (cached_ && rects == rects_ && necks == necks_) return outline_;
  outline_ = gooOutline(rects, necks);
  rects_ = rects;
  necks_ = necks;
  cached_ = true;
  return outline_;
}

void RenderGooSurface::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  std::vector<Entry> entries;
  for (RenderGooPane* m : members_) {
    // Written as negated comparisons so that NaN sizes are skipped as well.
    if (!m->attached() || !m->hasSize() || !(m->size.width > 0) || !(m->size.height > 0)) continue;
    // Where the member is drawn after the press transforms above it, and how far it is pressed.
    const tk::Rect drawn = ElasticPress::paintBoundsOf(*m);
    const QRectF r = m->getTransformTo(this).mapRect(drawn.qt());
    const auto* press = m->findAncestor<RenderPressTransform>();
    entries.push_back({press ? press->press() : 0.0, tk::Rect{r.left(), r.top(), r.right(), r.bottom()}});
  }
  entries = rows(std::move(entries));
  if (entries.empty()) {
    pane_.clear();
    lastLook_.clear();
    RenderProxyBox::paint(ctx, offset);
    return;
  }
  std::vector<tk::Rect> rects;
  std::vector<double> necks;
  tk::Rect bounds = entries[0].rect;
  for (size_t j = 0; j < entries.size(); ++j) {
    rects.push_back(entries[j].rect);
    bounds = {std::min(bounds.left, entries[j].rect.left), std::min(bounds.top, entries[j].rect.top),
              std::max(bounds.right, entries[j].rect.right), std::max(bounds.bottom, entries[j].rect.bottom)};
    if (j == 0) continue;
    const tk::Rect &p = entries[j - 1].rect, &q = entries[j].rect;
    const bool sameRow = std::abs(p.center().dy - q.center().dy) < std::min(p.height(), q.height()) / 2;
    // Neighbours in a row blend over 8 at rest and 16 at a press of 1, following the more pressed
    // of the two; pairs across rows get no neck.
    necks.push_back(sameRow ? std::max(entries[j - 1].lift, entries[j].lift) * 8 + 8 : 0);
  }
  const QPainterPath outline = outlineOf(rects, necks).translated(offset.qt());
  auto& canvas = ctx.canvas();
  if (!shadows_.empty()) {
    double reach = 0;
    // The clip must reach as far as the farthest shadow: an offset of (0, 4) with blur 12 needs
    // 28.
    for (const auto& s : shadows_) reach = std::max(reach, std::hypot(s.offset.dx, s.offset.dy) + 2 * s.blurRadius);
    QPainterPath clip;
    const tk::Rect b = bounds.shift(offset).inflate(reach);
    clip.addRect(QRectF(b.left, b.top, b.width(), b.height()));
    clip.addPath(outline);
    // Even-odd filling makes the outline a hole in the rectangle, so shadows fall around the shape
    // and do not show through a translucent fill or the glass.
    clip.setFillRule(Qt::OddEvenFill);
    canvas.save();
    canvas.clipPath(clip, true);
    for (const auto& s : shadows_) {
      tk::Paint p = tk::Paint::fill(s.color);
      p.maskBlurSigma = tk::Paint::radiusToSigma(s.blurRadius);
      canvas.drawPath(outline.translated(s.offset.qt()), p);
    }
    canvas.restore();
  }
  if (glass_) {
    // The most pressed member glows, at the pointer while it stays over that member.
    const Entry* top = &entries[0];
    for (const Entry& e : entries)
      if (e.lift > top->lift) top = &e;
    // The pointer and the member rectangles share the surface's coordinates; subtracting the
    // bounds' corner then moves the glow, members and outline alike into the pane's.
    const tk::Offset centre = pointer_ && top->rect.contains(*pointer_) ? *pointer_ : top->rect.center();
    glass::Glow glow{centre - bounds.topLeft(), top->rect.height() / std::sqrt(2.0), top->lift * 0.16, 0};
    std::vector<tk::Rect> local;
    for (const tk::Rect& r : rects) local.push_back(r.shift({-bounds.left, -bounds.top}));
    // The glass host captures the backdrop behind the outline's pane; until the glass program has
    // loaded the pane shows its frost, and it asks for a paint once the program is there.
    LiquidGlassPane::Options o;
    o.glow = glow;
    const LiquidGlassGoo shape{outlineOf(rects, necks).translated(-bounds.left, -bounds.top), local, necks, std::nullopt};
    pane_.paint(ctx, bounds.shift(offset), shape, *glass_, o);
    const auto& look = pane_.layer()->look;
    lastLook_ = look ? look(*glass_) : std::vector<float>{};
  } else {
    pane_.clear();
    lastLook_.clear();
    canvas.drawPath(outline, tk::Paint::fill(fill_));
  }
  // The child comes last so that the panes' content lies over the background.
  RenderProxyBox::paint(ctx, offset);
}

RenderGooSurface::~RenderGooSurface() = default;

void RenderGooSurface::setGlass(std::optional<LiquidGlassStyle> style) {
  const bool had = glass_.has_value();
  if (style == glass_) return;
  glass_ = std::move(style);
  // alwaysNeedsCompositing depends only on whether a style is set, so swapping one style for
  // another needs just a paint.
  if (had != glass_.has_value()) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

// The last position is kept after the pointer lifts, so the glow stays in place while the press
// fades.
void RenderGooSurface::handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry&) {
  if (e.type == tk::PointerEventType::down || e.type == tk::PointerEventType::move) pointer_ = e.localPosition;
}

void RenderGooPane::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  // Without a surface above, the pane remains a plain proxy box.
  surface_ = findAncestor<RenderGooSurface>();
  if (!surface_) return;
  surface_->addMember(this);
  // A press of the member reshapes the outline.
  RenderGooSurface* s = surface_;
  unfollow_ = ElasticPress::followPresses(*this, [s] { s->markNeedsPaint(); });
}

void RenderGooPane::detach() {
  // Undoes attach in reverse: the press callback holds a bare surface pointer, so it is dropped
  // before the pane leaves the surface.
  if (unfollow_) unfollow_();
  unfollow_ = nullptr;
  if (surface_) surface_->removeMember(this);
  surface_ = nullptr;
  RenderProxyBox::detach();
}

void RenderGooPane::performLayout() {
  RenderProxyBox::performLayout();
  // The outline is made from the members' sizes, so a new layout here must repaint the surface,
  // not just this pane.
  if (surface_) surface_->markNeedsPaint();
}

namespace {

// Marks the subtree of a goo surface; never notifies.
class GooScope : public tk::InheritedView {
 public:
  using InheritedView::InheritedView;
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
};

class GooSurfaceBox : public tk::SingleChildRenderObjectView {
 public:
  GooSurfaceBox(Color fill, std::vector<tk::BoxShadow> shadows, std::optional<LiquidGlassStyle> glass, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), fill(fill), shadows(std::move(shadows)), glass(std::move(glass)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderGooSurface>();
    // Creation goes through the same setters as updates, so both leave the render object in the
    // same state.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderGooSurface&>(ro);
    r.setGlass(glass);
    r.setFill(fill);
    r.setShadows(shadows);
  }
  Color fill;
  std::vector<tk::BoxShadow> shadows;
  std::optional<LiquidGlassStyle> glass;
};

}  // namespace

tk::ViewPtr GooSurface::build(tk::BuildContext& ctx) const {
  // The glass program draws goo glass in both qualities (the host simplifies the style for the
  // standard one); without glass the outline is filled, and until the program has loaded it frosts.
  const bool glassOn = glass && LiquidGlassScope::of(ctx);
  return tk::mk<GooScope>(tk::mk<GooSurfaceBox>(fill, shadows, glassOn ? glass : std::nullopt, child));
}

bool GooSurface::of(tk::BuildContext& ctx) { return ctx.find<GooScope>() != nullptr; }

}  // namespace tessel
