#include "verdane/views/dashboard/widgets/glyphs.h"

#include <cmath>
#include <memory>

namespace ks::views::DashboardGlyphs {

using namespace tessel;

namespace {
GlyphShapePtr line(std::vector<GlyphVertex> v, bool closed = false) {
  return std::make_shared<GlyphPolyline>(std::move(v), closed, GlyphRole::line);
}
GlyphShapePtr path(const char* d, GlyphRole role = GlyphRole::line, bool filled = false) {
  return std::make_shared<GlyphPath>(QString::fromLatin1(d), role, filled);
}
GlyphShapePtr circle(double cx, double cy, double r, GlyphRole role = GlyphRole::line, bool filled = false) {
  return std::make_shared<GlyphCircle>(cx, cy, r, role, filled);
}
GlyphPtr glyph(std::vector<GlyphShapePtr> shapes, bool mirrored = false) {
  return std::make_shared<const Glyph>(std::move(shapes), mirrored);
}
}  // namespace

const GlyphPtr& chevronRight() {
  static const GlyphPtr g = glyph({line({{8.75, 5.5}, {15.25, 12, 0.4}, {8.75, 18.5}})}, true);
  return g;
}
const GlyphPtr& chevronLeft() {
  static const GlyphPtr g = glyph({line({{15.25, 5.5}, {8.75, 12, 0.4}, {15.25, 18.5}})}, true);
  return g;
}
const GlyphPtr& alert() {
  static const GlyphPtr g = glyph({circle(12, 12, 9, GlyphRole::body), line({{12, 7.5}, {12, 12.5}}),
                                   circle(12, 16.2, 1.1, GlyphRole::detail, true)});
  return g;
}
const GlyphPtr& pencil() {
  static const GlyphPtr g = glyph({line({{4, 20}, {4.6, 16.2, 0.5}, {15.8, 5, 1.5}, {19, 8.2, 1.5}, {7.8, 19.4, 0.5}}, true),
                                   line({{13.6, 7.2}, {16.8, 10.4}})});
  return g;
}
const GlyphPtr& check() {
  static const GlyphPtr g = glyph({line({{5, 12.5}, {10, 17.5, 1}, {19, 7}})});
  return g;
}
const GlyphPtr& arrowUp() {
  static const GlyphPtr g = glyph({line({{12, 19}, {12, 5}}), line({{6, 11}, {12, 5, 1}, {18, 11}})});
  return g;
}
const GlyphPtr& arrowDown() {
  static const GlyphPtr g = glyph({line({{12, 5}, {12, 19}}), line({{6, 13}, {12, 19, 1}, {18, 13}})});
  return g;
}
const GlyphPtr& code() {
  static const GlyphPtr g = glyph({line({{8, 7}, {3, 12, 1}, {8, 17}}), line({{16, 7}, {21, 12, 1}, {16, 17}}),
                                   line({{13.5, 5}, {10.5, 19}})});
  return g;
}
const GlyphPtr& speedometer() {
  static const GlyphPtr g = glyph({std::make_shared<GlyphArc>(12, 14, 8.5, M_PI * 0.8, M_PI * 1.4),
                                   circle(12, 14, 1.6, GlyphRole::detail, true), line({{12, 14}, {16, 9}})});
  return g;
}
const GlyphPtr& shieldKey() {
  static const GlyphPtr g =
      glyph({path("M12 3 L19.5 6 V11.5 C19.5 16 16.3 19.6 12 21 C7.7 19.6 4.5 16 4.5 11.5 V6 Z", GlyphRole::body),
             circle(12, 11, 2, GlyphRole::detail, true), line({{12, 12.5}, {12, 15.5}})});
  return g;
}
const GlyphPtr& globe() {
  static const GlyphPtr g =
      glyph({circle(12, 12, 8.8, GlyphRole::body), std::make_shared<GlyphOval>(tk::Rect(8.2, 3.2, 15.8, 20.8), GlyphRole::detail),
             std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{3.2, 12}, {20.8, 12}}, false, GlyphRole::detail)});
  return g;
}
const GlyphPtr& compass() {
  static const GlyphPtr g = glyph({circle(12, 12, 9, GlyphRole::body),
                                   line({{15.5, 8.5}, {13.2, 13.2, 0.5}, {8.5, 15.5}, {10.8, 10.8, 0.5}}, true)});
  return g;
}
const GlyphPtr& network() {
  static const GlyphPtr g =
      glyph({std::make_shared<GlyphBox>(tk::Rect(9, 3, 15, 8), 1.5), std::make_shared<GlyphBox>(tk::Rect(3, 16, 9, 21), 1.5),
             std::make_shared<GlyphBox>(tk::Rect(15, 16, 21, 21), 1.5), line({{12, 8}, {12, 12}}),
             line({{6, 16}, {6, 12, 1}, {18, 12, 1}, {18, 16}})});
  return g;
}
const GlyphPtr& notice() {
  static const GlyphPtr g =
      glyph({path("M6 10 C6 6.7 8.7 4 12 4 C15.3 4 18 6.7 18 10 V14.5 L19.5 17 H4.5 L6 14.5 Z", GlyphRole::body),
             line({{10, 20}, {14, 20}})});
  return g;
}
const GlyphPtr& power() {
  static const GlyphPtr g = glyph({std::make_shared<GlyphArc>(12, 13, 7.5, -M_PI * 0.3, M_PI * 1.6), line({{12, 3.5}, {12, 11}})});
  return g;
}
const GlyphPtr& layers() {
  static const GlyphPtr g = glyph({line({{12, 4}, {20.5, 8.5, 1}, {12, 13}, {3.5, 8.5, 1}}, true),
                                   line({{3.5, 12.5}, {12, 17, 1}, {20.5, 12.5}}), line({{3.5, 16.5}, {12, 21, 1}, {20.5, 16.5}})});
  return g;
}
const GlyphPtr& swapArrows() {
  static const GlyphPtr g = glyph({line({{4, 8}, {19, 8}}), line({{15, 4}, {19, 8, 1}, {15, 12}}), line({{20, 16}, {5, 16}}),
                                   line({{9, 12}, {5, 16, 1}, {9, 20}})});
  return g;
}
const GlyphPtr& listLines() {
  static const GlyphPtr g = glyph({line({{9, 6}, {20, 6}}), line({{9, 12}, {20, 12}}), line({{9, 18}, {20, 18}}),
                                   circle(4.5, 6, 1.2, GlyphRole::detail, true), circle(4.5, 12, 1.2, GlyphRole::detail, true),
                                   circle(4.5, 18, 1.2, GlyphRole::detail, true)});
  return g;
}
const GlyphPtr& document() {
  static const GlyphPtr g = glyph({line({{6, 3, 2}, {14, 3}, {19, 8}, {19, 21, 2}, {6, 21, 2}}, true), line({{14, 3}, {14, 8, 1}, {19, 8}}),
                                   line({{9, 13}, {16, 13}}), line({{9, 17}, {14, 17}})});
  return g;
}
const GlyphPtr& route() {
  static const GlyphPtr g = glyph({circle(6, 6, 2.5), circle(18, 18, 2.5), line({{8.5, 6}, {15, 6, 3}, {15, 12, 3}, {9, 12, 3}, {9, 18, 3}, {15.5, 18}})});
  return g;
}
const GlyphPtr& monitor() {
  static const GlyphPtr g =
      glyph({std::make_shared<GlyphBox>(tk::Rect(3, 4, 21, 16), 2.5), line({{9, 20}, {15, 20}}), line({{12, 16}, {12, 20}})});
  return g;
}
const GlyphPtr& statusCheck() {
  static const GlyphPtr g = glyph({line({{4.8, 12.5}, {9.6, 17.3}, {19.4, 6.7}})});
  return g;
}
const GlyphPtr& circularArrow() {
  static const GlyphPtr g =
      glyph({std::make_shared<GlyphArc>(12, 12, 7.78, 0.5969, 5.2339), line({{19, 5}, {19, 8.6, 0.4}, {15.4, 8.6}})});
  return g;
}
const GlyphPtr& gauge() {
  static const GlyphPtr g = glyph({circle(12, 12, 8.6, GlyphRole::body), circle(12, 12, 4.4), line({{12, 12}, {18.1, 5.9}}),
                                   circle(15.2, 15.6, 1.1, GlyphRole::body, true)});
  return g;
}
const GlyphPtr& openChevron() {
  static const GlyphPtr g = glyph({line({{8.75, 5.5}, {15.25, 12, 0.4}, {8.75, 18.5}})}, true);
  return g;
}
const GlyphPtr& bolt() {
  static const GlyphPtr g = glyph({std::make_shared<GlyphPolyline>(
      std::vector<GlyphVertex>{{8.4, 2.8, 2}, {16.8, 2.8, 2}, {13.8, 9.4, 1.2}, {19.2, 9.4, 2.2}, {9.4, 21.2, 4.2},
                               {11, 13.6, 1.2}, {5.2, 13.6, 2.2}},
      true, GlyphRole::body)});
  return g;
}
const GlyphPtr& sliders() {
  static const GlyphPtr g = glyph({line({{3.2, 5.5}, {10.4, 5.5}}), line({{18.6, 5.5}, {20.8, 5.5}}), circle(14.5, 5.5, 2.5, GlyphRole::body),
                                   line({{3.2, 12}, {4.4, 12}}), line({{12.6, 12}, {20.8, 12}}), circle(8.5, 12, 2.5, GlyphRole::body),
                                   line({{3.2, 18.5}, {11.4, 18.5}}), line({{19.6, 18.5}, {20.8, 18.5}}),
                                   circle(15.5, 18.5, 2.5, GlyphRole::body)});
  return g;
}
const GlyphPtr& memoryChip() {
  static const GlyphPtr g = glyph({std::make_shared<GlyphBox>(tk::Rect(3, 7, 21, 16), 2, GlyphRole::body),
                                   line({{7, 16}, {7, 19}}), line({{12, 16}, {12, 19}}), line({{17, 16}, {17, 19}}),
                                   std::make_shared<GlyphBox>(tk::Rect(7, 10, 11, 13), 0.8, GlyphRole::detail, true),
                                   std::make_shared<GlyphBox>(tk::Rect(13, 10, 17, 13), 0.8, GlyphRole::detail, true)});
  return g;
}
const GlyphPtr& broom() {
  static const GlyphPtr g = glyph({line({{19, 4}, {12.5, 10.5}}),
                                   line({{9.5, 9.5}, {14.5, 14.5, 1}, {11, 20, 1}, {4, 13, 1}}, true),
                                   line({{7.5, 16.5}, {9.5, 14.5}})});
  return g;
}
const GlyphPtr& eye() {
  static const GlyphPtr g = glyph({path("M2.5 12C5 7.3 8.3 5 12 5s7 2.3 9.5 7c-2.5 4.7-5.8 7-9.5 7s-7-2.3-9.5-7z"), circle(12, 12, 3)});
  return g;
}

const GlyphPtr& linkedNodes() {
  static const GlyphPtr g = glyph({circle(6, 12, 2.8, GlyphRole::body), circle(18, 6, 2.8, GlyphRole::body),
                                   circle(18, 18, 2.8, GlyphRole::body), line({{8.5, 10.7}, {15.5, 7.3}}),
                                   line({{8.5, 13.3}, {15.5, 16.7}})});
  return g;
}

}  // namespace ks::views::DashboardGlyphs
