// Glyph icons: shape geometry as tables, the painter at fills 0, 0.5 and 1, translucency,
// the path cache, the icon element, and SVG glyphs against rsvg-convert; the pictures both from
// the paths and from the kept masks.
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/surfaces/icons/animated_glyph.h"
#include "tessel_ui/surfaces/icons/caption_icon.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/icons/glyph_mask_cache.h"
#include "tessel_ui/surfaces/icons/glyph_painter.h"
#include "tessel_ui/theme/theme.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// A line adds one entry and a cubic adds three: two control points, then its end. The rounded
// triangle below therefore has 13 points: the start, three sides and three corners of three. The
// element types are dropped, so the tables compare positions alone.
std::vector<QPointF> pointsOf(const QPainterPath& p) {
  std::vector<QPointF> out;
  for (int i = 0; i < p.elementCount(); ++i) out.push_back(p.elementAt(i));
  return out;
}

// The third number of a vertex is its corner size, cut back along both sides that meet there, and
// the curve bends towards the vertex itself.
TEST(GlyphGeometry, PolylineCornersTakeAtMostHalfASegment) {
  struct Case {
    const char* name;
    std::vector<GlyphVertex> vertices;
    bool closed;
    std::vector<QPointF> points;  // every element of the path in order
  };
  // A quadratic raised to a cubic has its control points two thirds of the way from each end to
  // the corner. For the large corner the curve runs from (7, 2) to (12, 4) around (12, 2), which
  // gives 7 + 2/3 x 5 = 10.3333 and 4 - 2/3 x 2 = 2.6667.
  const Case cases[] = {
      {"two vertices are a straight segment", {{2, 2, 5}, {12, 2, 5}}, false, {{2, 2}, {12, 2}}},
      {"a sharp corner stays a corner", {{2, 2, 0}, {12, 2, 0}, {12, 12, 0}}, false,
       {{2, 2}, {12, 2}, {12, 12}}},
      // Each side gives at most half of itself: 5 along the long side, 2 along the short one.
      {"a large corner is limited per segment", {{2, 2, 0}, {12, 2, 8}, {12, 6, 0}}, false,
       {{2, 2}, {7, 2}, {10.3333, 2}, {12, 2.6667}, {12, 4}, {12, 6}}},
      // Quadratic corners come back from the path as cubics (two control points each).
      {"a closed triangle is rounded at every vertex", {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}}, true,
       {{1, 0}, {9, 0}, {9.6667, 0}, {9.7643, 0.2357}, {9.2929, 0.7071}, {0.7071, 9.2929}, {0.2357, 9.7643},
        {0, 9.6667}, {0, 9}, {0, 1}, {0, 0.3333}, {0.3333, 0}, {1, 0}}},
  };
  for (const auto& c : cases) {
    const auto pts = pointsOf(GlyphPolyline(c.vertices, c.closed).path());
    // This must be an ASSERT: the loop below indexes both lists with the same i, so a shorter
    // table would be read past its end.
    ASSERT_EQ(pts.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].x(), c.points[i].x(), 1e-3) << c.name << " #" << i;
      EXPECT_NEAR(pts[i].y(), c.points[i].y(), 1e-3) << c.name << " #" << i;
    }
  }
}

// A link is cut by 1.8 plus its gap at both ends. From x 2 to 12 that leaves 3.8 to 10.2, a width
// of 6.4; with a gap of 1 the line from y 2 to 22 is cut by 2.8 and runs from 4.8 to 19.2.
TEST(GlyphGeometry, LinksStopShortAndShapesKeepTheirBounds) {
  struct Case {
    const char* name;
    GlyphShapePtr shape;
    QRectF bounds;
  };
  // Arc angles start at the right, and a positive sweep turns towards larger y, which is down on
  // the screen. The quarter arc therefore fills the square to the right of and below its centre.
  const Case cases[] = {
      {"link of 10 without gap", std::make_shared<GlyphLink>(tk::Offset{2, 12}, tk::Offset{12, 12}), {3.8, 12, 6.4, 0}},
      {"link with a gap", std::make_shared<GlyphLink>(tk::Offset{12, 2}, tk::Offset{12, 22}, 1.0), {12, 4.8, 0, 14.4}},
      {"circle", std::make_shared<GlyphCircle>(12, 12, 5), {7, 7, 10, 10}},
      {"oval", std::make_shared<GlyphOval>(tk::Rect{8.2, 3.2, 15.8, 20.8}), {8.2, 3.2, 7.6, 17.6}},
      {"box", std::make_shared<GlyphBox>(tk::Rect{4, 6, 20, 18}, 3), {4, 6, 16, 12}},
      {"quarter arc from the right to the bottom", std::make_shared<GlyphArc>(12, 12, 6, 0, M_PI / 2), {12, 12, 6, 6}},
  };
  for (const auto& c : cases) {
    // These are the bounds of the bare path without any stroke width, which is why a straight link
    // has a width or height of 0.
    const QRectF b = c.shape->path().boundingRect();
    EXPECT_NEAR(b.x(), c.bounds.x(), 1e-2) << c.name;
    EXPECT_NEAR(b.y(), c.bounds.y(), 1e-2) << c.name;
    EXPECT_NEAR(b.width(), c.bounds.width(), 1e-2) << c.name;
    EXPECT_NEAR(b.height(), c.bounds.height(), 1e-2) << c.name;
  }
}

TEST(GlyphGeometry, APathTextIsParsedOnceAndBadTextIsRefused) {
  auto shape = std::make_shared<GlyphPath>("M4 4 L20 4 L20 20 Z");
  // The counter is shared by all path glyphs, so the test compares against its value here and not
  // against 1. It is read after the shape is built, so the one parse expected below has to come
  // from the first path() call, not from the constructor.
  const int before = GlyphPath::parseCount();
  for (int i = 0; i < 5; ++i) shape->path();
  EXPECT_EQ(GlyphPath::parseCount(), before + 1);
  // The Q command has no points after it. Building the shape and asking for its path are in one
  // expression, so the error may come from either step.
  EXPECT_THROW(GlyphPath("M4 4 Q").path(), ks::FormatError);
}

// A body box with a detail dot and a line, painted at a fill.
GlyphPtr sampleGlyph() {
  // Between the dot, which ends 3 units from the centre, and the box's sides, 9 units from it,
  // lies a band of 6 units. The fill test takes its "between" samples there.
  return std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect{3, 3, 21, 21}, 4, GlyphRole::body),
      std::make_shared<GlyphCircle>(12, 12, 3, GlyphRole::detail, true),
  });
}

// How a picture is drawn: from the glyph's paths, or blitted from its kept mask.
enum class Through { paths, mask };
constexpr Through kBothWays[] = {Through::paths, Through::mask};
const char* nameOf(Through w) { return w == Through::paths ? "paths" : "mask"; }

// Every call has its own tester and painter, so a mask can pass from one call to the next only
// through the cache. A null cache draws from the paths.
QImage paintGlyphOnce(const GlyphPtr& g, double fill, Color color, int side, GlyphMaskCache* cache) {
  Tester t({double(side), double(side)});
  auto painter = std::make_shared<GlyphPainter>(g, fill, color);
  painter->cache = cache;
  t.pumpView(onPage(tk::mk<tk::CustomPaint>(painter, nullptr, tk::Size(side, side)), pinnedTheme(Brightness::light)));
  return t.renderToImage();
}

QImage paintGlyph(const GlyphPtr& g, double fill, Color color, int side = 96, Through way = Through::paths) {
  if (way == Through::paths) return paintGlyphOnce(g, fill, color, side, nullptr);
  // The mask is made the second time it is asked for.
  GlyphMaskCache cache;
  // This picture is thrown away: the call just counts as the first ask for the key.
  paintGlyphOnce(g, fill, color, side, &cache);
  QImage img = paintGlyphOnce(g, fill, color, side, &cache);
  // Without this check a painter that quietly fell back to the paths would pass all the picture
  // tests in mask mode.
  EXPECT_EQ(cache.made(), 1);
  return img;
}

// A glyph is a value: two built apart from the same shapes are the same icon and hash alike;
// another shape, role, fill or mirroring makes another icon.
TEST(GlyphGeometry, GlyphsCompareByTheirShapes) {
  // Each call makes a new object, so base and same share no shape pointers and can be equal only
  // if the shapes themselves are compared.
  auto circle = [](double r, tessel::GlyphRole role = tessel::GlyphRole::line, bool filled = false) {
    return std::make_shared<tessel::GlyphCircle>(12, 12, r, role, filled);
  };
  const tessel::Glyph base({circle(8), circle(2, tessel::GlyphRole::detail)});
  const tessel::Glyph same({circle(8), circle(2, tessel::GlyphRole::detail)});
  EXPECT_TRUE(base == same);
  EXPECT_EQ(base.hashCode(), same.hashCode());
  // pathGlyph returns a pointer; without the dereference this would compare addresses.
  EXPECT_TRUE(*tessel::pathGlyph({"M4 4h16"}) == *tessel::pathGlyph({"M4 4h16"}));
  struct Case {
    const char* what;
    tessel::Glyph other;
  };
  // Each entry differs from base in a single respect, so a failure names the property that the
  // comparison overlooks. Hashes are not compared here, since unequal glyphs may share one.
  const Case cases[] = {
      {"another radius", tessel::Glyph({circle(9), circle(2, tessel::GlyphRole::detail)})},
      {"another role", tessel::Glyph({circle(8), circle(2, tessel::GlyphRole::body)})},
      {"filled", tessel::Glyph({circle(8, tessel::GlyphRole::line, true), circle(2, tessel::GlyphRole::detail)})},
      {"mirrored", tessel::Glyph({circle(8), circle(2, tessel::GlyphRole::detail)}, true)},
      {"a shape fewer", tessel::Glyph({circle(8)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(base == c.other);
  }
}

TEST(GlyphPainting, FillTurnsOutlinesSolidAndDetailsIntoCutOuts) {
  const Color ink = Color::fromARGB32(0xFF1030A0), white = tk::colors::white;
  struct Case {
    double fill;
    Color ring, between, centre;  // the outline, inside the body, the detail dot
  };
  // The centre is white for two different reasons: at 0.5 the detail has vanished and the fill has
  // not reached the middle yet, while at 1 the dot is a hole in the solid body.
  const Case cases[] = {
      {0, ink, white, ink},
      {0.5, ink, ink, white},  // the body is filled halfway in; the detail is gone
      {1, ink, ink, white},
  };
  for (const Through way : kBothWays) {
    for (const auto& c : cases) {
      const QImage img = paintGlyph(sampleGlyph(), c.fill, ink, 96, way);
      testing::saveToGallery(img, QString("glyph_fill_%1_%2").arg(int(c.fill * 100)).arg(nameOf(way)));
      // Pixels per glyph unit: 96 / 24 = 4. The ring is sampled at y 3.2, close to the box's top
      // edge at 3.
      const double u = 96.0 / 24;
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {12 * u, 3.2 * u}), c.ring, 0.1)) << c.fill << nameOf(way);
      // A half fill grows inwards from the outline, so its sample lies nearer the edge, 2.2 units
      // in at y 5.2 instead of 4 units in at y 7.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {12 * u, (c.fill == 0.5 ? 5.2 : 7) * u}), c.between, 0.1))
          << c.fill << nameOf(way);
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {12 * u, 12 * u}), c.centre, 0.1)) << c.fill << nameOf(way);
    }
  }
}

TEST(GlyphPainting, TranslucentColourAppliesOnceToTheComposedGlyph) {
  // Two crossing lines: the crossing is no darker than either arm.
  auto cross = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphLink>(tk::Offset{0, 12}, tk::Offset{24, 12}, -1.8),
      std::make_shared<GlyphLink>(tk::Offset{12, 0}, tk::Offset{12, 24}, -1.8),
  });
  for (const Through way : kBothWays) {
    // The colour's first component is alpha. Half-transparent black over white gives 0.5 grey; if
    // the two lines were blended one after the other, the crossing would drop to 0.25. The gap of
    // -1.8 cancels the usual cut at the ends, so both lines run the full 24 units.
    const QImage img = paintGlyph(cross, 0, Color(0.5, 0, 0, 0), 96, way);
    const Color arm = tk::test::pixelAt(img, {20, 48}), crossing = tk::test::pixelAt(img, {48, 48});
    EXPECT_TRUE(tk::test::colorsClose(arm, Color(1, 0.5, 0.5, 0.5), 0.03)) << nameOf(way);
    EXPECT_TRUE(tk::test::colorsClose(crossing, arm, 0.02)) << nameOf(way);
  }
}

TEST(GlyphIconElement, SizesFromTheAmbientSettingsAndMirrorsInRightToLeft) {
  // The box inks the left third of the glyph, x 0 to 8 of 24, and the last argument lets it
  // mirror. In right-to-left text the ink moves to x 16 to 24, away from the sample at a tenth of
  // the width.
  auto arrow = std::make_shared<Glyph>(
      std::vector<GlyphShapePtr>{std::make_shared<GlyphBox>(tk::Rect{0, 0, 8, 24}, 0, GlyphRole::body, true)}, true);
  struct Case {
    std::optional<double> size, ambient;
    tk::TextDirection direction;
    double side;
    bool leftInked;
  };
  // The icon's own size wins over the ambient one, and 24 applies when neither is set.
  const Case cases[] = {
      {std::nullopt, std::nullopt, tk::TextDirection::ltr, 24, true},
      {std::nullopt, 40, tk::TextDirection::ltr, 40, true},
      {32, 40, tk::TextDirection::rtl, 32, false},
  };
  for (const auto& c : cases) {
    Tester t({100, 100});
    auto icon = tk::mk<GlyphIcon>(arrow);
    icon->size = c.size;
    icon->color = Color::fromARGB32(0xFF000000);
    IconThemeData ambient;
    ambient.size = c.ambient;
    tk::ViewPtr v = tk::mk<IconThemeScope>(ambient, icon);
    // The direction is not set directly: it follows from the Arabic locale through the widgets'
    // localizations.
    if (c.direction == tk::TextDirection::rtl) {
      v = tk::mk<tk::Localizations>(QLocale("ar"), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, v);
    }
    t.pumpView(onPage(v, pinnedTheme(Brightness::light)));
    const tk::Rect r = t.globalRect(tk::test::byType<GlyphIcon>());
    EXPECT_EQ(r.size(), tk::Size(c.side, c.side));
    const QImage img = t.renderToImage();
    const bool left = tk::test::colorsClose(tk::test::pixelAt(img, {c.side * 0.1, c.side / 2}), tk::colors::black, 0.1);
    EXPECT_EQ(left, c.leftInked) << c.side;
  }
}

// The program that renders SVG outside the toolkit; skipped where it is missing.
QString rsvgConvert() { return QStandardPaths::findExecutable("rsvg-convert"); }

TEST(GlyphPainting, SvgPathGlyphsMatchAReferenceRenderer) {
  if (rsvgConvert().isEmpty()) GTEST_SKIP() << "rsvg-convert is not installed";
  // The second path draws both rectangles in the same direction, so the inner one is a hole under
  // the even-odd rule but would be filled under the non-zero rule. In the last path, T mirrors the
  // previous control point (12, 0) about (19, 5), giving (26, 10).
  const QString paths[] = {
      "M4 12 L12 4 L20 12 L12 20 Z",
      "M3 6 H21 V18 H3 Z M7 9 H17 V15 H7 Z",
      "M12 3 C17 3 21 7 21 12 C21 17 17 21 12 21 C7 21 3 17 3 12 C3 7 7 3 12 3 Z",
      "M5 5 Q12 0 19 5 T19 19 L5 19 Z",
  };
  QTemporaryDir dir;
  int index = 0;
  for (const QString& d : paths) {
    auto glyph = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphPath>(d, GlyphRole::body, true)});
    const QString svg = dir.filePath(QString("g%1.svg").arg(index)), png = dir.filePath(QString("g%1.png").arg(index));
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("<svg xmlns='http://www.w3.org/2000/svg' width='96' height='96' viewBox='0 0 24 24'>"
                    "<rect width='24' height='24' fill='white'/><path fill-rule='evenodd' d='%1' fill='black'/></svg>")
                .arg(d)
                .toUtf8());
    // Closing flushes the text to disk before the other program reads the file.
    f.close();
    // execute waits for the program to end and returns its exit code, or a negative value if it
    // crashed or could not be started.
    ASSERT_EQ(QProcess::execute(rsvgConvert(), {"-o", png, svg}), 0);
    const QImage ref(png);
    ASSERT_FALSE(ref.isNull());
    for (const Through way : kBothWays) {
      // The path is a filled body, so it is solid even at fill 0.
      const QImage ours = paintGlyph(glyph, 0, tk::colors::black, 96, way);
      int differing = 0;
      for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
          if (!tk::test::colorsClose(tk::test::pixelAt(ours, {x + 0.5, y + 0.5}), tk::Color::fromQt(ref.pixelColor(x, y)), 0.25))
            ++differing;
      // The integer limit is 9216 / 100 = 92, so at most 91 pixels may differ by more than the
      // tolerance, which leaves room for two renderers smoothing edges differently.
      EXPECT_LT(differing, 96 * 96 / 100) << d.toStdString() << nameOf(way);  // edge pixels only
      testing::saveToGallery(ours, QString("glyph_svg_%1_%2").arg(index).arg(nameOf(way)));
    }
    ++index;
  }
}

// The fill of the one GlyphIcon and whether it is popped (scaled) right now.
struct GlyphNow {
  // Holds -1 when the icon has no fill set, a value outside the range 0 to 1.
  double fill;
  bool popped;
};
// Returns a copy, so a result taken before a pump can be compared with a later one. The pop is
// recognised by a Transform above the icon, so wrapping the test page in a Transform of its own
// would make every icon look popped.
GlyphNow glyphNow(Tester& t) {
  const auto& icon = dynamic_cast<const GlyphIcon&>(t.element(tk::test::byType<GlyphIcon>())->view());
  return {icon.fill.value_or(-1), t.exists(tk::test::ancestor(tk::test::byType<GlyphIcon>(), tk::test::byType<tk::Transform>()))};
}

TEST(AnimatedGlyph, FillFollowsEachSwitchAndOnlyTurningOnPops) {
  const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 8, GlyphRole::body)});
  Tester t({100, 100});
  auto show = [&](bool on) { t.pumpView(onPage(tk::mk<AnimatedGlyph>(g, on), pinnedTheme(Brightness::light))); };
  show(true);
  EXPECT_EQ(glyphNow(t).fill, 1) << "created on: filled without animating";
  EXPECT_FALSE(glyphNow(t).popped);
  show(false);
  t.pump(tk::ms(100));
  const GlyphNow emptying = glyphNow(t);
  EXPECT_GT(emptying.fill, 0);
  EXPECT_LT(emptying.fill, 1);
  EXPECT_FALSE(emptying.popped) << "turning off never pops";
  show(true);
  t.pump(tk::ms(100));
  // A fill that started again from 0 would be at about 0.12 after 100 ms, far below the level the
  // short emptying had left.
  EXPECT_GT(glyphNow(t).fill, emptying.fill) << "the fill turns back from where it was";
  EXPECT_TRUE(glyphNow(t).popped);
  // Off and on again within the pop: it runs on and is not restarted.
  show(false);
  // No time is pumped between the two switches. The pop began 100 ms ago, so the pumps below reach
  // 300 ms, still inside its 350, and then 400, past its end. A pop restarted here would last
  // until 450 ms and fail the last check.
  show(true);
  t.pump(tk::ms(200));
  EXPECT_TRUE(glyphNow(t).popped);
  t.pump(tk::ms(100));
  EXPECT_FALSE(glyphNow(t).popped) << "the first pop has ended at 350 ms";
  t.pumpAndSettle();
  EXPECT_EQ(glyphNow(t).fill, 1);
  // Tested directly, because glyphNow tells whether a transform is there but not how large its
  // scale is.
  EXPECT_DOUBLE_EQ(animatedGlyphPopScale(0.5), 1.1);
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(AnimatedGlyph, FillEasesInAndOutCubically) {
  const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 8, GlyphRole::body)});
  Tester t({100, 100});
  auto show = [&](bool on) { t.pumpView(onPage(tk::mk<AnimatedGlyph>(g, on), pinnedTheme(Brightness::light))); };
  // The icon has to be created off first; created on, it would be full at once with nothing to
  // measure.
  show(false);
  show(true);
  // 100 of 350 ms: the cubic ease-in-out is at 0.117, the plain one would be at 0.170.
  int at = 0;
  // The times count from the switch while pump takes a step, so the steps are 100, 75 and 100 ms.
  // The middle one lands on half of the 350 ms.
  for (int ms : {100, 175, 275}) {
    t.pump(tk::ms(ms - at));
    at = ms;
    EXPECT_NEAR(glyphNow(t).fill, tk::curves::easeInOutCubic->transform(ms / 350.0), 2e-3) << ms << " ms";
  }
  EXPECT_TRUE(t.takeErrors().empty());
}

// A line one pixel wide centred on 5.5 covers the row from 5 to 6 exactly; centred on a whole
// number it would smear over two rows.
TEST(CaptionIcon, StrokesFallOnWholePixels) {
  const tk::Size box{10, 10};
  const CaptionStrokes min = captionStrokes(CaptionGlyph::minimize, box);
  ASSERT_EQ(min.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(min.lines[0].first.dy, 5.5);
  EXPECT_EQ(captionStrokes(CaptionGlyph::maximize, box).boxes, (std::vector<tk::Rect>{{0.5, 0.5, 9.5, 9.5}}));
  // The front window comes first and the back one second, and the comparison depends on that
  // order. Both are 7 x 7, the back one shifted by 2 to the right and 2 up.
  EXPECT_EQ(captionStrokes(CaptionGlyph::restore, box).boxes,
            (std::vector<tk::Rect>{{0.5, 2.5, 7.5, 9.5}, {2.5, 0.5, 9.5, 7.5}}));
  EXPECT_EQ(captionStrokes(CaptionGlyph::close, box).lines.size(), 2u);
  // Without an icon-theme colour the icon takes the scheme's onSurface; the restore glyph's back
  // window is hidden where the front one covers it.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The page is as large as the box above, so the stroke coordinates are also the pixel
    // positions sampled below.
    Tester t({10, 10});
    const auto theme = pinnedTheme(b);
    const Color page = b == Brightness::light ? tk::colors::white : tk::colors::black;
    t.pumpView(onPage(tk::mk<CaptionIcon>(CaptionGlyph::restore), theme, page));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("caption_restore_%1").arg(b == Brightness::light ? "light" : "dark"));
    const Color onSurface = theme->colorScheme()->onSurface;
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {0, 5}), onSurface, 0.35)) << "front's left edge";
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {9, 3}), onSurface, 0.35)) << "back's right edge";
    // This pixel is inside both windows and clear of all their strokes, so it shows the page: the
    // windows have no fill colour of their own.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {4, 4}), page, 0.05)) << "inside the front window";
  }
}

}  // namespace
}  // namespace tessel
