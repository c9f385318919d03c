/*
 * Draws the app's pictures from a few shape primitives and holds some small helpers for colours,
 * shortcuts and emoji matching. Short factory functions wrap the shape classes, and the picture
 * builders combine them in coordinates centred on (12, 12). Fixed pictures are built on first use
 * and then shared through function-local statics, while the play/pause picture is built anew for
 * each call because it depends on the progress. The illustration tables are indexed by the enum's
 * value, so the enum and its count must change together.
 */
#include "verdane/widgets/glyphs.h"

#include "tessel_ui/theme/color_scheme.h"

#include <array>
#include <cmath>

namespace ks::widgets {

using tessel::Glyph;
using tessel::GlyphBox;
using tessel::GlyphCircle;
using tessel::GlyphOval;
using tessel::GlyphPath;
using tessel::GlyphPolyline;
using tessel::GlyphPtr;
using tessel::GlyphRole;
using tessel::GlyphShapePtr;
using tessel::GlyphVertex;

namespace {

// Takes four edges, not a corner and a size: box(3, 3.5, 21, 8.5, 1.8) is 18 wide and 5 high.
GlyphShapePtr box(double l, double t, double r, double b, double radius, GlyphRole role = GlyphRole::body) {
  return std::make_shared<GlyphBox>(tk::Rect(l, t, r, b), radius, role);
}
GlyphShapePtr circle(double x, double y, double r, GlyphRole role = GlyphRole::body, bool filled = false) {
  return std::make_shared<GlyphCircle>(x, y, r, role, filled);
}
GlyphShapePtr dot(double x, double y, double r) { return circle(x, y, r, GlyphRole::detail, true); }
// An open run of segments; closed() differs in joining the last vertex back to the first and in
// defaulting to the body role.
GlyphShapePtr line(std::vector<GlyphVertex> v, GlyphRole role = GlyphRole::line) {
  return std::make_shared<GlyphPolyline>(std::move(v), false, role);
}
GlyphShapePtr closed(std::vector<GlyphVertex> v, GlyphRole role = GlyphRole::body) {
  return std::make_shared<GlyphPolyline>(std::move(v), true, role);
}
GlyphShapePtr path(const char* d, GlyphRole role = GlyphRole::line) { return std::make_shared<GlyphPath>(d, role); }
GlyphPtr glyph(std::vector<GlyphShapePtr> s, bool mirrored = false) { return std::make_shared<Glyph>(std::move(s), mirrored); }

// Makes a new glyph on every call; NullStatusIllustration::glyph() keeps the results, so other
// code should go through it.
GlyphPtr buildIllustration(NullStatusIllustration::Kind kind) {
  using K = NullStatusIllustration::Kind;
  constexpr GlyphRole D = GlyphRole::detail;
  switch (kind) {
    case K::data:
      return glyph({box(3, 3.5, 21, 8.5, 1.8), box(4.5, 10.8, 19.5, 20.5, 2.2), line({{10, 14.2}, {14, 14.2}}, D)});
    case K::logs:
      return glyph({box(3, 4.5, 21, 19.5, 3.5), line({{7.3, 9.3}, {9.9, 11.9}, {7.3, 14.5}}, D), line({{12.2, 14.5}, {16.2, 14.5}}, D)});
    case K::dns:
      return glyph({circle(12, 12, 8.8), std::make_shared<GlyphOval>(tk::Rect(8.2, 3.2, 15.8, 20.8), D), line({{3.2, 12}, {20.8, 12}}, D)});
    case K::profile:
      return glyph({closed({{5, 3}, {13.5, 3}, {19, 8.5}, {19, 21}, {5, 21}}), line({{13.5, 3.2}, {13.5, 8.5}, {18.8, 8.5}}, D),
                    line({{8.5, 12.5}, {15.5, 12.5}}, D), line({{8.5, 16}, {13, 16}}, D)});
    case K::scripts:
      return glyph({line({{7.5, 7.5}, {3, 12}, {7.5, 16.5}}), line({{16.5, 7.5}, {21, 12}, {16.5, 16.5}}), line({{13.8, 5}, {10.2, 19}})});
    // Three rows, each a dot with a line to its right. The final true marks the glyph as mirrored,
    // as for the chevron, so the dots stay at the leading side in right-to-left text.
    case K::rules: {
      std::vector<GlyphShapePtr> s{box(3, 4, 21, 20, 3)};
      for (double y : {8.0, 12.0, 16.0}) {
        s.push_back(dot(7, y, 1.1));
        s.push_back(line({{10.8, y}, {17.2, y}}, D));
      }
      return glyph(std::move(s), true);
    }
    case K::connections:
      return glyph({box(3.5, 3.5, 20.5, 20.5, 5), line({{9, 16.5}, {9, 7.8}}, D), line({{6.8, 10}, {9, 7.8}, {11.2, 10}}, D),
                    line({{15, 7.5}, {15, 16.2}}, D), line({{12.8, 14}, {15, 16.2}, {17.2, 14}}, D)});
    case K::requests:
      return glyph({box(3.5, 3.5, 20.5, 20.5, 5), line({{7.5, 9.2}, {16.2, 9.2}}, D), line({{14, 7}, {16.2, 9.2}, {14, 11.4}}, D),
                    line({{16.5, 14.8}, {7.8, 14.8}}, D), line({{10, 12.6}, {7.8, 14.8}, {10, 17}}, D)});
    case K::proxies:
      return glyph({box(3.5, 3.5, 20.5, 10.5, 2.5), box(3.5, 13.5, 20.5, 20.5, 2.5), dot(7.2, 7, 1.1), dot(7.2, 17, 1.1)});
    case K::ntp:
      return glyph({circle(12, 12, 8.8), line({{12, 7.2}, {12, 12}, {15.2, 14}}, D)});
    case K::sniffer:
      return glyph({path("M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z",
                         GlyphRole::body),
                    circle(12, 12, 2.8, D)});
    case K::tun:
      return glyph({closed({{12, 2.9, 1.5}, {19.6, 5.5, 2}, {19.6, 12.5, 5}, {12, 21.1, 2.5}, {4.4, 12.5, 5}, {4.4, 5.5, 2}}),
                    dot(12, 10.2, 1.6), line({{12, 11}, {12, 14.6}}, D)});
    case K::wifi:
      return glyph({path("M3.32 9.56 A13.5 13.5 0 0 1 20.68 9.56"), path("M6.54 13.39 A8.5 8.5 0 0 1 17.46 13.39"), dot(12, 18.6, 1.7)});
    // Each row's box reaches 1.7 above and below its line: for y = 5 it spans 3.3 to 6.7, which
    // with x from 3.5 to 6.9 makes a 3.4 square.
    case K::list: {
      std::vector<GlyphShapePtr> s;
      for (double y : {5.0, 12.0, 19.0}) {
        s.push_back(box(3.5, y - 1.7, 6.9, y + 1.7, 1));
        s.push_back(line({{10.5, y}, {20.5, y}}, D));
      }
      return glyph(std::move(s));
    }
    case K::icons:
      return glyph({box(3, 3, 21, 21, 5), line({{5.6, 16.8}, {9.6, 12.8}, {12.8, 16}, {14.6, 14.2}, {18.4, 18}}, D), dot(15.2, 8.8, 1.5)});
    case K::fonts:
      return glyph({line({{5.2, 19.6}, {12, 4.4}, {18.8, 19.6}}), line({{7.7, 14}, {16.3, 14}}, D)});
    case K::certificates:
      return glyph({box(5, 10.5, 19, 20.8, 2.5), path("M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7V10.5"), line({{12, 14.4}, {12, 17}}, D)});
    case K::media:
      return glyph({closed({{3, 7.5}, {8.2, 7.5}, {9.6, 5}, {14.4, 5}, {15.8, 7.5}, {21, 7.5}, {21, 19.5}, {3, 19.5}}),
                    circle(12, 13.4, 3.4, D)});
    case K::error:
      return glyph({circle(12, 12, 8.8), line({{12, 7.3}, {12, 12.2}}, D), dot(12, 16.5, 1.4)});
  }
  // Reached only for a value outside the enum; the switch has no default, so the compiler can warn
  // about a new kind without a picture.
  return glyph({});
}

}  // namespace

// The table is filled once, on the first call, and indexed by the enum's value, from data at 0 to
// error at 18. A new kind needs a higher count, or the lookup here and in glyph() would run past
// the end.
tessel::IllustrationPtr NullStatusIllustration::of(Kind kind) {
  static const auto all = [] {
    std::array<tessel::IllustrationPtr, count> a;
    for (int i = 0; i < count; ++i) a[size_t(i)] = std::make_shared<NullStatusIllustration>(Kind(i));
    return a;
  }();
  return all[size_t(kind)];
}

// Looks up by kind in a table of its own, so an illustration constructed directly shares its glyph
// with the one from of(). The drawing sits in a free function because inside this class the name
// glyph means this method, not the helper.
tessel::GlyphPtr NullStatusIllustration::glyph() const {
  static const auto all = [] {
    std::array<GlyphPtr, count> a;
    for (int i = 0; i < count; ++i) a[size_t(i)] = buildIllustration(Kind(i));
    return a;
  }();
  return all[size_t(kind)];
}

namespace AppGlyphs {

// The shape follows the clamped progress but the turn follows the raw one: at 1.1 the bars keep
// their final form while the rotation goes on to 99 degrees.
GlyphPtr playPause(double progress) {
  const double t = std::clamp(progress, 0.0, 1.0);
  const double angle = progress * M_PI / 2;
  const double c = std::cos(angle), s = std::sin(angle);
  // Rotates a point about (12, 12). At progress 1 the corner (5.9, 6.9) lands on (17.1, 5.9),
  // which is how the bars, listed lying flat below, end up upright.
  auto turn = [&](tk::Offset p) {
    double dx = p.dx - 12, dy = p.dy - 12;
    return GlyphVertex{12 + dx * c - dy * s, 12 + dx * s + dy * c, 1.2};
  };
  // At rest the triangle is one shape; the two halves used during the morph would meet along y =
  // 12 as separate shapes.
  if (t == 0) return glyph({closed({turn({8.3, 5.6}), turn({18.8, 12.0}), turn({8.3, 18.4})})});
  // Moves each corner in a straight line to the corner with the same index, so both lists must go
  // round in the same order. Halfway, (8.3, 5.6) heading for (5.9, 6.9) is at (7.1, 6.25) before
  // the turn.
  auto morph = [&](std::array<tk::Offset, 4> play, std::array<tk::Offset, 4> pause) {
    std::vector<GlyphVertex> v;
    for (size_t i = 0; i < 4; ++i)
      v.push_back(turn({play[i].dx + (pause[i].dx - play[i].dx) * t, play[i].dy + (pause[i].dy - play[i].dy) * t}));
    return closed(std::move(v));
  };
  // Each half of the triangle has three corners, so the tip (18.8, 12) is listed twice to pair
  // with a bar's four.
  return glyph({morph({{{8.3, 5.6}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 12.0}}}, {{{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}}}),
                morph({{{8.3, 12.0}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 18.4}}}, {{{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}}})});
}

GlyphPtr chevron() {
  static const GlyphPtr g = glyph({line({{8.75, 5.5}, {15.25, 12, 0.4}, {8.75, 18.5}})}, true);
  return g;
}

GlyphPtr upDown() {
  static const GlyphPtr g =
      glyph({line({{7.5, 9.5}, {12, 5, 0.4}, {16.5, 9.5}}), line({{7.5, 14.5}, {12, 19, 0.4}, {16.5, 14.5}})});
  return g;
}

GlyphPtr imageStack() {
  // The rear picture shows as two edges only, shifted 3.4 right and up from the front frame, so
  // nothing of it crosses the front one.
  static const GlyphPtr g = glyph({box(3, 6.4, 17.6, 21, 2.6), line({{6.4, 3}, {21, 3, 2.6}, {21, 17.6}}),
                                   line({{3, 17.2}, {7.8, 12.4, 0.8}, {12.2, 16.8, 0.8}, {14, 15, 0.8}, {17.6, 18.6}}, GlyphRole::detail),
                                   dot(13.4, 10.6, 1.4)});
  return g;
}

GlyphPtr brokenImage() {
  // Two separate pieces whose facing edges zigzag without touching; the gap is 4.2 high at the
  // left side and 2.8 at the right.
  static const GlyphPtr g = glyph({closed({{3, 3, 2.6}, {21, 3, 2.6}, {21, 12.4}, {17.2, 15.4}, {13.4, 11.8}, {9.6, 15.4}, {3, 10.6}}),
                                   closed({{3, 14.8}, {8.4, 18.6}, {12, 15.4}, {15.8, 18.9}, {21, 15.2}, {21, 21, 2.6}, {3, 21, 2.6}}),
                                   dot(8.4, 7.8, 1.4)});
  return g;
}

GlyphPtr refresh() {
  static const GlyphPtr g = glyph({path("M19 12a7 7 0 1 1-2.05-4.95"), path("M19.2 4.6v3.6h-3.6")});
  return g;
}

GlyphPtr megaphone() {
  static const GlyphPtr g = glyph({path("M4 10v4h3l7 4.5v-13L7 10z"), path("M7 14l1.3 5h2.2l-1-4.4"), path("M17.5 9.2a3.6 3.6 0 0 1 0 5.6")});
  return g;
}

GlyphPtr info() {
  // The role is spelled out because circle() defaults to body and dot() uses detail; ring, stem
  // and point should all be drawn in the line role.
  static const GlyphPtr g = glyph({circle(12, 12, 8.5, GlyphRole::line), path("M12 11v5.2"), circle(12, 7.9, 1.1, GlyphRole::line, true)});
  return g;
}

GlyphPtr alert() {
  static const GlyphPtr g = glyph({circle(12, 12, 8.5, GlyphRole::line), path("M12 7.2v5.2"), circle(12, 16.1, 1.1, GlyphRole::line, true)});
  return g;
}

GlyphPtr bellOff() {
  static const GlyphPtr g = glyph({path("M6.2 16.5h11.6l-1.6-2.2V10a4.2 4.2 0 0 0-7.3-2.8"), path("M7.8 10v4.3l-1.6 2.2"),
                                   path("M10.2 19a2 2 0 0 0 3.6 0"), path("M4.5 4.5l15 15")});
  return g;
}

}  // namespace AppGlyphs

// The negative test comes first because a failed measurement would otherwise count as fast. 0 to
// 599 give success, 600 and up warning.
tk::Color delayColor(const tessel::ColorScheme& scheme, int delayMs) {
  if (delayMs < 0) return scheme.error;
  if (delayMs >= 600) return tessel::ColorSchemeExtension::warning(scheme);
  return tessel::ColorSchemeExtension::success(scheme);
}

tk::SingleActivator controlSingleActivator(int key) {
  tk::SingleActivator a;
  a.key = key;
  a.control = true;
  a.includeRepeats = true;
  return a;
}

const QRegularExpression& emojiPattern() {
  // Emoji that are not keycap bases, each with an optional modifier, presentation selector or tag run.
  static const QRegularExpression re = [] {
    // At most one ending: a skin tone, a presentation selector with an optional keycap mark, or a
    // run of tag characters with its terminator, as in the flags of regions.
    const QString suffix = QStringLiteral("(?:\\p{Emoji_Modifier}|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?");
    // Unicode counts digits, '#' and '*' as emoji, so the lookahead keeps them out; without it
    // every number in a text would match.
    const QString emoji = QStringLiteral("(?![#*0-9])\\p{Emoji}") + suffix;
    // The order of the alternatives matters. A pair of regional indicators is tried first so that
    // a flag matches whole, not as two single emoji. A keycap base matches only with its closing
    // mark, so a plain 5 does not. The last branch then takes an emoji and whatever zero-width
    // joiners attach to it, as in a family.
    return QRegularExpression(QStringLiteral("\\p{Regional_Indicator}{2}|[#*0-9]\\x{FE0F}?\\x{20E3}|") + emoji +
                              QStringLiteral("(?:\\x{200D}") + emoji + QStringLiteral(")*"));
  }();
  return re;
}

}  // namespace ks::widgets
