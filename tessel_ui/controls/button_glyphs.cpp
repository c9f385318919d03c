/*
 * Builds each glyph from circles and polylines on a grid centred at (12, 12). A glyph is created
 * on the first call to its function and kept in a function-local static, so later calls return a
 * reference to the same shared, immutable object.
 */
#include "tessel_ui/controls/button_glyphs.h"

#include <memory>
#include <vector>

namespace tessel {

namespace ButtonGlyphs {

namespace {
// An open two-point line; no role is passed, so the polyline's default applies.
GlyphShapePtr stroke(double x1, double y1, double x2, double y2) {
  return std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{x1, y1, 0}, {x2, y2, 0}}, false);
}
// Spans 3.2 to 20.8 on both axes, which leaves room for the details inside.
GlyphShapePtr body() { return std::make_shared<GlyphCircle>(12, 12, 8.8, GlyphRole::body); }
GlyphPtr make(std::vector<GlyphShapePtr> s) { return std::make_shared<const Glyph>(std::move(s)); }
}  // namespace

const GlyphPtr& add() {
  // Both bars reach 4.2 either side of the centre.
  static const GlyphPtr g = make({body(), std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{12, 7.8, 0}, {12, 16.2, 0}},
                                                                           false, GlyphRole::detail),
                                  std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7.8, 12, 0}, {16.2, 12, 0}}, false,
                                                                  GlyphRole::detail)});
  return g;
}
const GlyphPtr& remove() {
  static const GlyphPtr g = make({body(), std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7.8, 12, 0}, {16.2, 12, 0}},
                                                                           false, GlyphRole::detail)});
  return g;
}
const GlyphPtr& info() {
  // The dot ends at 8.9 and the stem starts at 11.8, which keeps them apart.
  static const GlyphPtr g =
      make({body(), std::make_shared<GlyphCircle>(12, 7.5, 1.4, GlyphRole::detail, true),
            std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{12, 11.8, 0}, {12, 16.7, 0}}, false, GlyphRole::detail)});
  return g;
}
const GlyphPtr& more() {
  // Centres lie 7.8 apart, so the dots span 2.55 to 21.45.
  static const GlyphPtr g = make({std::make_shared<GlyphCircle>(12, 4.2, 1.65, GlyphRole::line, true),
                                  std::make_shared<GlyphCircle>(12, 12, 1.65, GlyphRole::line, true),
                                  std::make_shared<GlyphCircle>(12, 19.8, 1.65, GlyphRole::line, true)});
  return g;
}
const GlyphPtr& close() {
  static const GlyphPtr g = make({stroke(6, 6, 18, 18), stroke(18, 6, 6, 18)});
  return g;
}

}  // namespace ButtonGlyphs

}  // namespace tessel
