/*
 * Builds the vector icons of the status cards from strokes, circles, boxes, arcs and one outline
 * path. The small helpers wrap shapes in shared pointers, and glyph() seals a list of them into an
 * immutable Glyph. An accessor keeps its glyph in a function-local static, so it is built on the
 * first call, and later calls return a reference to the same pointer.
 */
#include "verdane/views/dashboard/widgets/status_glyphs.h"

#include <cmath>

namespace ks::views::StatusGlyphs {

using namespace tessel;

namespace {
GlyphShapePtr line(std::vector<GlyphVertex> v, GlyphRole role = GlyphRole::line) {
  return std::make_shared<GlyphPolyline>(std::move(v), false, role);
}
GlyphShapePtr circle(double cx, double cy, double r, GlyphRole role, bool filled = false) {
  return std::make_shared<GlyphCircle>(cx, cy, r, role, filled);
}
GlyphShapePtr box(double l, double t, double r, double b, double radius, GlyphRole role) {
  return std::make_shared<GlyphBox>(tk::Rect(l, t, r, b), radius, role);
}
GlyphPtr glyph(std::vector<GlyphShapePtr> shapes) { return std::make_shared<const Glyph>(std::move(shapes)); }
}  // namespace

const GlyphPtr& alertCircle() {
  static const GlyphPtr g = glyph({circle(12, 12, 8.8, GlyphRole::body), line({{12, 7.3}, {12, 12.2}}, GlyphRole::detail),
                                   circle(12, 16.5, 1.4, GlyphRole::detail, true)});
  return g;
}
const GlyphPtr& checkCircle() {
  static const GlyphPtr g = glyph({circle(12, 12, 8.8, GlyphRole::body),
                                   line({{7.59, 12.3}, {10.49, 15.2}, {16.41, 8.79}}, GlyphRole::detail)});
  return g;
}
const GlyphPtr& jigsaw() {
  // The outline runs clockwise, so an arc with sweep flag 1 bulges outward and one with 0 cuts
  // inward. The 2.6 radius arcs are thus a tab on top, a tab on the right and a socket on the
  // left.
  static const GlyphPtr g = glyph({std::make_shared<GlyphPath>(
      QStringLiteral("M3 10A2.2 2.2 0 0 1 5.2 7.8H7.94A2.6 2.6 0 1 1 11.26 7.8H14A2.2 2.2 0 0 1 16.2 10V12.74A2.6 2.6 0 1 1 "
                     "16.2 16.06V18.8A2.2 2.2 0 0 1 14 21H5.2A2.2 2.2 0 0 1 3 18.8V17.58A0.8 0.8 0 0 1 4.08 16.83A2.6 2.6 0 "
                     "1 0 4.08 11.97A0.8 0.8 0 0 1 3 11.22Z"),
      GlyphRole::body)});
  return g;
}
const GlyphPtr& app() {
  static const GlyphPtr g = glyph({line({{11.4, 14.5}, {4, 14.5, 2}, {4, 4, 2}, {18.8, 4, 2}, {18.8, 6.4}}),
                                   line({{2.9, 18.2}, {11.4, 18.2}}), box(15, 10, 20.8, 20.5, 2, GlyphRole::body)});
  return g;
}
const GlyphPtr& chip() {
  // The lambda runs once, when the static is initialised; it is there because the pins are added
  // by a loop.
  static const GlyphPtr g = [] {
    std::vector<GlyphShapePtr> shapes{box(5.5, 5.5, 18.5, 18.5, 2.2, GlyphRole::body),
                                      box(9.2, 9.2, 14.8, 14.8, 1.2, GlyphRole::detail)};
    // The offsets sit 3.6 apart around the centre, 12. One pass adds a pin to each side, 2.6 long,
    // starting on the body's edge at 5.5 or 18.5, so moving the body means moving these ends too.
    for (const double at : {8.4, 12.0, 15.6}) {
      shapes.push_back(line({{at, 5.5}, {at, 2.9}}));
      shapes.push_back(line({{at, 18.5}, {at, 21.1}}));
      shapes.push_back(line({{5.5, at}, {2.9, at}}));
      shapes.push_back(line({{18.5, at}, {21.1, at}}));
    }
    return glyph(std::move(shapes));
  }();
  return g;
}
const GlyphPtr& check() {
  static const GlyphPtr g = glyph({line({{4.8, 12.5}, {9.6, 17.3}, {19.4, 6.7}})});
  return g;
}
const GlyphPtr& chevron() {
  static const GlyphPtr g = glyph({line({{8.75, 5.5}, {15.25, 12, 0.4}, {8.75, 18.5}})});
  return g;
}
const GlyphPtr& cross() {
  static const GlyphPtr g = glyph({line({{6, 6}, {18, 18}}), line({{18, 6}, {6, 18}})});
  return g;
}
const GlyphPtr& wireless() {
  // Both arcs start at -135 degrees and sweep 90, ending at -45, so they open evenly about
  // straight up from the dot at (12, 17).
  static const GlyphPtr g = glyph({std::make_shared<GlyphArc>(12, 17, 11, -M_PI * 3 / 4, M_PI / 2),
                                   std::make_shared<GlyphArc>(12, 17, 6.5, -M_PI * 3 / 4, M_PI / 2),
                                   circle(12, 17, 1.6, GlyphRole::body, true)});
  return g;
}

}  // namespace ks::views::StatusGlyphs
