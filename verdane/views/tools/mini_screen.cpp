/*
 * Paints a small picture of the app window and runs the live preview built on it. One unit taken
 * from the box width scales the page sketch and the bar alike. paintMiniScreen draws the pages
 * first and the bar over them; MiniScreen wraps that picture as a view and places its tap targets
 * from the same MiniGeometry, so taps and drawing agree. ThemeLivePreviewState holds the shown
 * page and the switch under way, and passes both down in a fresh MiniScreenLook at each build;
 * comparing looks by value decides whether the picture is painted again.
 */
#include "verdane/views/tools/mini_screen.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "tessel_ui/surfaces/shape.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scheme_cache.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/widgets/app_context.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::SurfaceLevel;

// The style crosses from the app's enum to the kit's by its number, so both enums have to list the
// styles in the same order: a style inserted on one side alone would pick a different one here
// without an error.
tessel::ColorSchemePtr schemeForKey(const ColorSchemeKey& k) {
  return tessel::cachedColorScheme({k.seed, k.brightness == Brightness::dark ? tessel::Brightness::dark : tessel::Brightness::light,
                                    static_cast<tessel::ColorStyle>(static_cast<int>(k.style)), k.pureBlack});
}

// The watch is on the generated key, so the caller's builder depends on the key and fetches the
// matching scheme from the cache after it changes.
tessel::ColorSchemePtr watchScheme(tk::WatchRef& ref, ColorSchemeRequest request) {
  return schemeForKey(ref.watch(genColorSchemeProvider(std::move(request))));
}

// Worked through for the preview's 168 by 317.3 box: unit 8.4 and margin 12.6. A floating bar is
// 26.9 high, 142.8 wide and starts at y 277.9; a docked one is 30.2 high, spans the full width and
// starts at y 287.1.
MiniGeometry MiniGeometry::of(tk::Size size, bool floating) {
  MiniGeometry g;
  g.unit = size.width / 20;
  g.margin = 1.5 * g.unit;
  g.barHeight = (floating ? 3.2 : 3.6) * g.unit;
  // Pages run on behind a floating bar down to the bottom edge, while above a docked bar they end
  // at its top.
  g.pageBottomInset = floating ? 0 : g.barHeight;
  g.bar = floating ? tk::Rect::fromLTWH(g.margin, size.height - g.margin - g.barHeight, size.width - 2 * g.margin, g.barHeight)
                   : tk::Rect::fromLTWH(0, size.height - g.barHeight, size.width, g.barHeight);
  return g;
}

// Feeds MiniScreenPainter::shouldRepaint, so a field added to the look has to be compared here
// too, or a change of it leaves the old picture standing. Equal pointers settle the scheme
// cheaply; the contents are compared only when both are set, so a null scheme equals only another
// null.
bool MiniScreenLook::operator==(const MiniScreenLook& o) const {
  const bool sameScheme = scheme == o.scheme || (scheme && o.scheme && *scheme == *o.scheme);
  return sameScheme && floating == o.floating && glass == o.glass && page == o.page && fromPage == o.fromPage &&
         progress == o.progress && tabAnimation == o.tabAnimation;
}

namespace {

// Replaces the alpha instead of scaling it. A caller that wants to thin an already translucent
// colour multiplies first, as speedGraph does with color.a * 0.2.
tk::Color withAlpha(tk::Color c, double a) { return tk::Color{a, c.r, c.g, c.b, c.space}; }

tk::Rect centered(tk::Offset c, double w, double h) { return tk::Rect::fromLTWH(c.dx - w / 2, c.dy - h / 2, w, h); }

// Half the shorter side as radius gives fully round ends whichever way the rectangle lies, and a
// circle when it is square.
QPainterPath pillPath(const tk::Rect& r) {
  const double radius = std::min(r.width(), r.height()) / 2;
  return tk::rrectPath(tk::RRect::fromRectRadius(r, radius));
}

// The corner radius of a block of extent e: u·e/3 taken down to the first step it reaches.
double blockRadius(double u, double e) {
  // With u = 8.4 the default extent 5 gives 14, which drops to the step 8; extent 2.9 gives 8.12
  // and also lands on 8. The steps must stay in falling order because the first match wins. Below
  // 4 the corners are square.
  const double r = u * e / 3;
  for (double step : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
    if (r >= step) return step;
  return 0;
}

// One page drawing in units from the page rectangle's top-left corner.
struct PageSketch {
  // The canvas and the scheme are held by reference, so a sketch must not outlive the paint call;
  // paintPage keeps it on the stack.
  tk::Canvas& c;
  const tessel::ColorScheme& s;
  double u;
  tk::Rect rect;
  double blur;
  // Page width in units. paintPage takes 1.5 units off both sides of a 20 unit box, which leaves
  // 17; right-aligned parts count back from this number.
  double cols;
  tk::Color card, inset, text, muted, faint;

  PageSketch(tk::Canvas& c, const tessel::ColorScheme& s, double u, tk::Rect rect, double blur)
      : c(c), s(s), u(u), rect(rect), blur(blur), cols(rect.width() / u),
        card(tessel::surfaceLevelColorOf(SurfaceLevel::card, s)),
        inset(tessel::surfaceLevelColorOf(SurfaceLevel::inset, s)), text(withAlpha(s.onSurface, 0.72)),
        muted(withAlpha(s.onSurfaceVariant, 0.4)), faint(withAlpha(s.onSurfaceVariant, 0.16)) {}

  // Fills get the blur here, so a new shape should take its paint from this method or it stays
  // sharp in the frosted copy under a glass bar. The stroke in speedGraph sets the blur itself.
  tk::Paint paint(tk::Color color) const {
    tk::Paint p = tk::Paint::fill(color);
    p.maskBlurSigma = blur;
    return p;
  }
  // Turns units into canvas coordinates. In the 168 wide preview at(0, 2.8, 17, 6.2) starts at
  // (12.6, 36.1) and measures 142.8 by 52.1.
  tk::Rect at(double x, double y, double w, double h) const {
    return tk::Rect::fromLTWH(rect.left + x * u, rect.top + y * u, w * u, h * u);
  }
  void pill(tk::Color color, double x, double y, double w, double h) { c.drawPath(pillPath(at(x, y, w, h)), paint(color)); }
  void dot(tk::Color color, double cx, double cy, double r) {
    c.drawCircle({rect.left + cx * u, rect.top + cy * u}, r * u, paint(color));
  }
  void circleIn(tk::Color color, double x, double y, double w, double h) { c.drawOval(at(x, y, w, h), paint(color)); }
  // The corner radius follows e and not the height, so cards of different heights share the same
  // corners. A clip meant to fit a block has to pass the same e as that block.
  QPainterPath blockPath(double x, double y, double w, double h, double e = 5) const {
    return tk::superellipsePath(tk::RSuperellipse::fromRectRadius(at(x, y, w, h), blockRadius(u, e)));
  }
  void block(tk::Color color, double x, double y, double w, double h, double e = 5) {
    c.drawPath(blockPath(x, y, w, h, e), paint(color));
  }

  // Buttons are placed from the right edge inwards, 2.4 units apart: with 17 columns the centres
  // are at 16 and 13.6. Zero buttons leaves only the title bar.
  void header(int buttons) {
    pill(text, 0, 0.45, 7, 1.1);
    for (int i = 0; i < buttons; ++i) {
      const double cx = cols - 1 - 2.4 * i;
      circleIn(card, cx - 1, 0, 2, 2);
      circleIn(muted, cx - 0.3, 0.7, 0.6, 0.6);
    }
  }

  void speedGraph(double x, double y, double w, double h, tk::Color color, double phase) {
    const tk::Rect tile = at(x, y, w, h);
    QPainterPath line;
    for (int i = 0; i <= 16; ++i) {
      const QPointF p(tile.left + tile.width() * i / 16, tile.top + 0.68 * tile.height() + std::sin(0.9 * i + phase) * 0.35 * u);
      if (i == 0) line.moveTo(p);
      else line.lineTo(p);
    }
    // The filled area is the curve carried down to the two bottom corners of the tile; the line
    // itself stays open, so its stroke doesn't run round the tile.
    QPainterPath area = line;
    area.lineTo(tile.right, tile.bottom);
    area.lineTo(tile.left, tile.bottom);
    area.closeSubpath();
    c.save();
    // Keeps the area and the stroke inside the tile's rounded corners. The extent 2.9 repeats the
    // one the dashboard uses for the tile's block.
    c.clipPath(blockPath(x, y, w, h, 2.9));
    c.drawPath(area, paint(withAlpha(color, color.a * 0.2)));
    tk::Paint stroke = tk::Paint::stroke(color, 0.15 * u);
    stroke.maskBlurSigma = blur;
    c.drawPath(line, stroke);
    c.restore();
  }

  // All positions are literal and the cards follow one another with a gap of 0.6: the first ends
  // at 2.8 + 6.2 = 9 and the next starts at 9.6. Changing a height therefore means moving
  // everything below it.
  void dashboard() {
    header(1);
    block(card, 0, 2.8, cols, 6.2);
    c.save();
    // The halo around the button has radius 4.6 at y 5.9, so it would reach from 1.3 to 10.5,
    // beyond the card's 2.8 to 9 and past the right page edge as well.
    c.clipPath(blockPath(0, 2.8, cols, 6.2));
    dot(withAlpha(s.primary, 0.1), cols - 3, 5.9, 4.6);
    c.restore();
    dot(s.primary, cols - 3, 5.9, 1.8);
    pill(s.onPrimary, cols - 3 - 0.675, 5.3, 0.35, 1.2);
    pill(s.onPrimary, cols - 3 + 0.325, 5.3, 0.35, 1.2);
    pill(muted, 1, 3.7, 3, 0.7);
    dot(inset, 1.9, 5.8, 0.9);
    pill(text, 3.5, 5.1, 5, 0.9);
    pill(inset, 3.5, 6.3, 2.4, 0.7);
    pill(muted, 1, 7.6, 2.4, 0.7);
    pill(muted, 4.6, 7.6, 3.6, 0.7);

    block(card, 0, 9.6, cols, 5.8);
    pill(muted, 1, 10.5, 4.5, 0.7);
    // Two tiles share the card after a padding of 1 on both sides and a gap of 0.6: (17 - 2.6) / 2
    // = 7.2, at x 1 and 8.8.
    const double t = (cols - 2.6) / 2;
    for (int i = 0; i < 2; ++i) {
      const double x = 1 + i * (t + 0.6);
      block(inset, x, 11.7, t, 2.9, 2.9);
      pill(muted, x + 0.6, 12.25, 2.4, 0.7);
      speedGraph(x, 11.7, t, 2.9, i == 0 ? withAlpha(s.primary, 0.5) : s.primary, i == 0 ? 0 : 1.7);
    }

    block(card, 0, 16, cols, 4.4);
    pill(muted, 1, 16.9, 4, 0.7);
    // Three segments with two gaps of 0.3 use up the same 2.6 units, so the width is 14.4 / 3 =
    // 4.8, at x 1, 6.1 and 11.2.
    const double w = (cols - 2.6) / 3;
    for (int i = 0; i < 3; ++i) {
      const double x = 1 + i * (w + 0.3);
      pill(i == 0 ? s.primary : inset, x, 18.1, w, 1.6);
      circleIn(i == 0 ? s.onPrimary : muted, x + w / 2 - 0.3, 18.6, 0.6, 0.6);
    }

    block(card, 0, 21, cols, 3);
    dot(s.primary, 1.9, 22.5, 0.9);
    pill(muted, 3.4, 22.1, 2.4, 0.8);
    pill(s.primary, cols - 3.6, 21.8, 2.6, 1.4);
    dot(s.onPrimary, cols - 1.7, 22.5, 0.55);

    // These rows may run past the page: the third spans 34.8 to 39.3 units, while the preview's
    // page is about 36.3 units high under a floating bar and 32.7 above a docked one. The clip in
    // paintPage cuts them off.
    for (int i = 0; i < 3; ++i) {
      const double y = 24.6 + 5.1 * i;
      block(card, 0, y, cols, 4.5);
      pill(muted, 1, y + 0.9, 3.5 + (i % 2), 0.7);
    }
  }

  void proxies() {
    header(2);
    for (int i = 0; i < 9; ++i) {
      const double y = 2.8 + 3.2 * i;
      block(card, 0, y, cols, 2.6);
      circleIn(inset, 0.7, y + 0.5, 1.6, 1.6);
      pill(muted, 3, y + 0.6, 3 + (i % 3), 0.7);
      pill(faint, 3, y + 1.55, 4, 0.5);
      pill(faint, cols - 4.4, y + 1.05, 1.8, 0.5);
      circleIn(inset, cols - 1.85, y + 0.75, 1.1, 1.1);
    }
  }

  // The name shortens by 0.6 a row and the tag after it moves left by as much, so the space
  // between them stays 0.4.
  void profiles() {
    header(2);
    for (int i = 0; i < 3; ++i) {
      const double y = 2.8 + 3.4 * i;
      block(card, 0, y, cols, 2.8);
      pill(muted, 1, y + 0.7, 3.4 - 0.6 * i, 0.75);
      pill(withAlpha(s.primary, 0.16), 4.8 - 0.6 * i, y + 0.72, 2.6, 0.7);
      pill(faint, 1, y + 1.7, 3, 0.5);
      pill(faint, cols - 4.1, y + 1.15, 1.6, 0.5);
      if (i == 0) circleIn(s.primary, cols - 2, y + 0.8, 1.2, 1.2);
    }
  }

  void tools() {
    header(0);
    double y = 2.8;
    // Each group moves y on by itself: the card of 4 rows spans 4.1 to 13.7, the next label starts
    // from 14.9 and the card of 7 spans 16.2 to 33. Another group needs only its row count in this
    // list.
    for (int n : {4, 7}) {
      pill(faint, 0.8, y + 0.2, 1.6 + 0.15 * n, 0.5);
      y += 1.3;
      block(card, 0, y, cols, 2.4 * n);
      for (int j = 0; j < n; ++j) {
        circleIn(muted, 0.85, y + 2.4 * j + 0.75, 0.9, 0.9);
        // The remainder varies the label widths in a fixed pattern, for 4 rows 4, 7, 6 and 5
        // units, so each repaint draws the same picture.
        pill(muted, 2.6, y + 2.4 * j + 0.85, 4 + ((n + 3 * j) % 4), 0.7);
        // A divider belongs between two rows, so the last row gets none.
        if (j + 1 < n) c.drawRect(at(2.6, y + 2.4 * (j + 1) - 0.03, cols - 0.8 - 2.6, 0.06), paint(faint));
      }
      y += 2.4 * n + 1.2;
    }
  }

  void draw(int page) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 3, then 3. The bar and the tap targets wrap the page the same way, so all three agree
    // on which one is shown.
    switch (((page % 4) + 4) % 4) {
      case 0: dashboard(); break;
      case 1: proxies(); break;
      case 2: profiles(); break;
      default: tools(); break;
    }
  }
};

// Draws one page moved by dx. The opacity is clamped and rounded to 255 steps: at 0 nothing is
// drawn, at 255 no layer is needed, and 0.5 becomes 128.
void paintPage(tk::Canvas& c, const tessel::ColorScheme& s, const MiniGeometry& g, tk::Size size, int page, double dx,
               double opacity, double blur) {
  const int alpha = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
  if (alpha == 0) return;
  const tk::Rect rect = tk::Rect(dx + g.margin, g.margin, dx + size.width - g.margin, size.height - g.pageBottomInset);
  c.save();
  // The page is faded as a whole. Giving each shape the opacity instead would let cards show
  // through the text and dots drawn on them.
  if (alpha < 255) {
    tk::Paint layer;
    layer.color = tk::Color{alpha / 255.0, 0, 0, 0};
    c.saveLayer(rect, layer);
  }
  // The clip rectangle includes dx, so a sliding page carries its own edges with it.
  c.clipRect(rect, true);
  PageSketch sketch(c, s, g.unit, rect, blur);
  sketch.draw(page);
  // Closes the extra layer before the outer save; the two conditions on alpha must stay the same
  // or the canvas is left with an unbalanced save.
  if (alpha < 255) c.restore();
  c.restore();
}

// The pages on their page colour: under a glass bar they are drawn again, frosted, and the
// colour covers the sharp copy there.
void paintPages(tk::Canvas& c, const MiniScreenLook& look, const MiniGeometry& g, tk::Size size, double blur) {
  // The scheme must be set here; paintMiniScreen turns a null one away before calling.
  const tessel::ColorScheme& s = *look.scheme;
  c.drawRect(tk::Rect::fromLTWH(0, 0, size.width, size.height), tk::Paint::fill(tessel::surfaceLevelColorOf(SurfaceLevel::page, s)));
  c.save();
  // A sliding page is drawn partly outside the box, up to a full width to either side.
  c.clipRect(tk::Rect::fromLTWH(0, 0, size.width, size.height));
  if (!look.fromPage) {
    paintPage(c, s, g, size, look.page, 0, 1, blur);
  } else if (look.tabAnimation == TabAnimation::fade) {
    // The opacities add up to 1, with the new page drawn over the old one.
    paintPage(c, s, g, size, *look.fromPage, 0, 1 - look.progress, blur);
    paintPage(c, s, g, size, look.page, 0, look.progress, blur);
  } else {
    // A page with a lower index comes in from the left. At progress 0.25 and width 168, a step
    // forward puts the old page at -42 and the new one at 126. Wrapping from page 3 to page 0
    // counts as a step back.
    const double d = look.page < *look.fromPage ? -1 : 1;
    paintPage(c, s, g, size, *look.fromPage, -d * size.width * look.progress, 1, blur);
    paintPage(c, s, g, size, look.page, d * size.width * (1 - look.progress), 1, blur);
  }
  c.restore();
}

}  // namespace

// Order matters: sharp pages, the bar with its shadow, then the indicator and marks on top. A null
// scheme or an empty box paints nothing, so the unit is above zero further down.
void paintMiniScreen(tk::Canvas& c, tk::Size size, const MiniScreenLook& look) {
  if (!look.scheme || size.width <= 0 || size.height <= 0) return;
  const tessel::ColorScheme& s = *look.scheme;
  const MiniGeometry g = MiniGeometry::of(size, look.floating);
  const double u = g.unit;
  paintPages(c, look, g, size, 0);

  const bool dark = s.isDark();
  const SurfaceLevel barLevel = dark ? SurfaceLevel::block : SurfaceLevel::card;
  const tk::Color barColor = tessel::surfaceLevelColorOf(barLevel, s);
  const tk::Color shadow = withAlpha(s.shadow, 0.12);
  const bool glass = look.floating && look.glass;
  const QPainterPath pill = pillPath(g.bar);
  if (!look.floating) {
    c.drawRect(g.bar, tk::Paint::fill(barColor));
  } else if (!glass) {
    c.drawBoxShadow(pill, shadow, {0, 0.3 * u}, u, 0);
    c.drawPath(pill, tk::Paint::fill(barColor));
  } else {
    const tessel::LiquidGlassStyle style = tessel::LiquidGlassStyle::pill(s);
    QPainterPath outside;
    // Under the odd-even rule the pill becomes a hole in the larger rectangle, so the shadow falls
    // only outside the bar. Painted across the whole pill it would darken the translucent glass.
    // The 3 units around leave room for the shadow's offset and blur.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(g.bar.inflate(3 * u).qt());
    outside.addPath(pill);
    c.save();
    c.clipPath(outside);
    c.drawBoxShadow(pill, shadow, {0, 0.3 * u}, u, 0);
    c.restore();
    c.save();
    c.clipPath(pill);
    // The frosted copy goes under the tint and the rim, and the clip holds it to the bar.
    paintPages(c, look, g, size, 0.4 * u);
    c.drawPath(pill, tk::Paint::fill(style.tint()));
    const double edge = style.values().highlight;
    tk::Paint rim = tk::Paint::stroke(tk::colors::white, 0.15 * u);
    rim.shader = tk::Gradient::linear(g.bar.topLeft(), tk::Offset{g.bar.right, g.bar.bottom},
                                      {withAlpha(tk::colors::white, edge), withAlpha(tk::colors::white, 0.15 * edge),
                                       withAlpha(tk::colors::white, 0.5 * edge)});
    // The path is drawn in by half the stroke width, so the outer edge of the rim meets the bar's
    // edge. On the edge itself the clip would cut away half of the stroke.
    c.drawPath(pillPath(g.bar.deflate(0.075 * u)), rim);
    c.restore();
  }

  const double cellWidth = g.bar.width() / 4;
  const double cy = g.bar.center().dy;
  const double iy = cy - 0.4 * u;
  tk::Color indicator;
  // Over glass the indicator is a thin veil, so the frosted page stays visible through it; an
  // opaque bar gets a solid surface colour.
  if (glass) indicator = withAlpha(s.onSurface, dark ? 0.14 : 0.08);
  else indicator = tessel::surfaceLevelColorOf(dark ? SurfaceLevel::inset : SurfaceLevel::block, s);
  for (int i = 0; i < 4; ++i) {
    const double cx = g.bar.left + (i + 0.5) * cellWidth;
    const bool selected = i == ((look.page % 4) + 4) % 4;
    // On a floating bar the mark fills the cell but for 0.5 units, around icon and label; on a
    // docked bar it is a small pill behind the icon alone.
    if (selected) {
      const tk::Rect mark = look.floating
                                ? centered({cx, cy}, cellWidth - 0.5 * u, g.barHeight - 0.5 * u)
                                : centered({cx, iy}, 2.8 * u, 1.5 * u);
      c.drawPath(pillPath(mark), tk::Paint::fill(indicator));
    }
    c.drawCircle({cx, iy}, 0.45 * u, tk::Paint::fill(selected ? s.primary : s.onSurfaceVariant));
    c.drawPath(pillPath(centered({cx, cy + 0.8 * u}, 1.7 * u, 0.35 * u)),
               tk::Paint::fill(selected ? s.primary : withAlpha(s.onSurfaceVariant, 0.6)));
  }
}

namespace {

class MiniScreenPainter : public tk::CustomPainter {
 public:
  explicit MiniScreenPainter(MiniScreenLook look) : look(std::move(look)) {}
  void paint(tk::Canvas& c, tk::Size size) override { paintMiniScreen(c, size, look); }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // A painter of another type has no look to compare, so it counts as changed.
    auto* o = dynamic_cast<const MiniScreenPainter*>(&old);
    return !o || !(o->look == look);
  }
  MiniScreenLook look;
};

}  // namespace

// Without onSelect the picture is returned as it is, with no layout step. With it, the targets
// need the real size, so they are built in a LayoutBuilder, which requires a bounded width and
// height: an infinite width would make the geometry infinite.
ViewPtr MiniScreen::build(tk::BuildContext& ctx) const {
  auto paint = mk<tk::CustomPaint>(std::make_shared<MiniScreenPainter>(look), nullptr, tk::Size{});
  ViewPtr filled = mk<tk::SizedBox>(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), paint);
  if (!onSelect) return filled;
  const bool floating = look.floating;
  const tk::Fn<void(int)> select = onSelect;
  const AppLocalizations& l = textsOf(ctx);
  // The order of the names has to match the page numbers in PageSketch::draw, since the index is
  // both the label's and the one reported to onSelect.
  const QStringList names{l.dashboard(), l.proxies(), l.profiles(), l.tools()};
  const int shown = ((look.page % 4) + 4) % 4;
  // The builder runs later, at layout, so it holds copies and neither `this` nor the build
  // context.
  return mk<tk::LayoutBuilder>([filled, floating, select, names, shown](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    const tk::Size size{bc.maxWidth, bc.maxHeight};
    const MiniGeometry g = MiniGeometry::of(size, floating);
    tk::Views layers{filled};
    for (int i = 0; i < 4; ++i) {
      auto tap = mk<tk::GestureDetector>(mk<tk::SizedBox>(-1, -1));
      // The child is an empty box, so the detector itself has to count as hit for the whole cell
      // to take taps.
      tap->behavior = tk::HitTestBehavior::opaque;
      tap->onTap = tk::Fn<void()>([select, i] { select(i); });
      tk::SemanticsConfiguration sc;
      sc.isButton = true;
      sc.isSelected = i == shown;
      sc.label = names[i];
      auto cursor = mk<tk::MouseRegion>(mk<tk::Semantics>(sc, tap));
      cursor->cursor = tk::MouseCursor::click;
      const double w = g.bar.width() / 4;
      layers.push_back(tk::Positioned(tk::PositionedArgs{g.bar.left + i * w, g.bar.top, {}, {}, w, g.bar.height()}, cursor));
    }
    auto stack = mk<tk::Stack>(layers);
    return stack;
  });
}

// With fromPage left empty a single page is drawn at full opacity, and progress and tabAnimation
// have no effect.
std::shared_ptr<MiniScreen> restingMiniScreen(tessel::ColorSchemePtr scheme, bool floating, bool glass, int page) {
  MiniScreenLook look;
  look.scheme = std::move(scheme);
  look.floating = floating;
  look.glass = glass;
  look.page = page;
  return mk<MiniScreen>(look);
}

// ---------- the live preview ----------

namespace {

struct PreviewInputs {
  bool floating = true;
  bool glass = false;
  TabAnimation tabAnimation = TabAnimation::fade;
  bool operator==(const PreviewInputs&) const = default;
};

// A scheme value that blends: the tween of the preview's colours.
struct SchemeValue {
  tessel::ColorSchemePtr scheme;
  bool operator==(const SchemeValue& o) const { return scheme == o.scheme || (scheme && o.scheme && *scheme == *o.scheme); }
  static SchemeValue lerp(const SchemeValue& a, const SchemeValue& b, double t) {
    // With one side missing there is nothing to blend, so the other is taken whole at any t.
    if (!a.scheme) return b;
    if (!b.scheme) return a;
    return {tessel::ColorScheme::lerp(a.scheme, b.scheme, t)};
  }
};

class ThemeLivePreviewState : public tk::TickerProviderState<ThemeLivePreview> {
 public:
  void initState() override {
    slide_ = std::make_unique<tk::AnimationController>(this, tk::ms(300));
    // Each tick rebuilds the view, and build then reads the new progress from the controller.
    token_ = slide_->addListener([this] { setState(); });
    if (sc::Container* container = tk::ProviderScope::containerOf(context())) {
      // A changed tab animation plays itself once by moving to the next page, with 3 going back to
      // 0. select reads the setting anew, so it already runs with the new animation.
      tabAnimation_ = container->listen(
          sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.tabAnimation; }),
          [this](const std::optional<TabAnimation>&, const TabAnimation&) { select((page_ + 1) % 4); });
    }
  }
  void dispose() override {
    // The subscription goes first, so no settings change can start a switch on a closing state.
    // The flag is cleared before the controller is destroyed, so a run that settles from then on
    // finds it false and does nothing.
    tabAnimation_ = {};
    *alive_ = false;
    if (slide_) slide_->removeListener(token_);
    slide_.reset();
    tk::TickerProviderState<ThemeLivePreview>::dispose();
  }

  void select(int index) {
    // Choosing the shown page again starts nothing. The check also guards the use of context()
    // below.
    if (index == page_ || !mounted()) return;
    sc::Container* container = tk::ProviderScope::containerOf(context());
    const TabAnimation animation = container ? container->read(appSettingProvider).tabAnimation : TabAnimation::fade;
    if (animation == TabAnimation::fade) {
      slide_->duration = tk::ms(220);
      curve_ = tk::curves::easeInOut;
    } else {
      slide_->duration = tk::ms(300);
      curve_ = tk::curves::easeOut;
    }
    // The old page has to be saved before page_ is overwritten. A switch started during another
    // takes the page that was coming in as its origin and runs again from 0.
    setState([&] {
      fromPage_ = page_;
      page_ = index;
    });
    rt::Future<bool> run = slide_->forward(0.0);
    std::weak_ptr<bool> alive = alive_;
    run.onSettled([this, alive, index] {
      // The flag is tested first because `this` may be gone, and the other tests read members. The
      // index test keeps a superseded run from ending its successor: after choosing 1 and quickly
      // 2, the end of the first run finds page_ at 2 and leaves fromPage_ alone.
      if (alive.expired() || !*alive.lock() || !mounted() || page_ != index) return;
      setState([&] { fromPage_.reset(); });
    });
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const int page = page_;
    const std::optional<int> from = fromPage_;
    // The controller runs linearly and the curve is applied here; at rest the progress is 1, which
    // shows the page in full.
    const double progress = from ? curve_->transform(slide_->value()) : 1.0;
    ThemeLivePreviewState* self = this;
    const tessel::ListInsets insets = tessel::BuildContextExtension::listInsets(ctx);
    return mk<tk::Consumer>([=](tk::BuildContext& c, tk::WatchRef& ref) -> ViewPtr {
      const bool glass = ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.liquidGlass != LiquidGlassMode::none; }));
      const PreviewInputs in{ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.floatingNavigationBar; })),
                             glass, ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.tabAnimation; }))};
      ColorSchemeRequest request;
      request.brightness = ref.watch(currentBrightnessProvider);
      const SchemeValue target{watchScheme(ref, request)};
      // The colours blend on their own clock of 300 ms, apart from the page switch. Both meet in
      // the look made here, so a scheme change during a slide disturbs neither.
      auto tween = mk<tk::TweenAnimationBuilder<SchemeValue>>(
          target, tk::ms(300), [=](tk::BuildContext&, const SchemeValue& v, const ViewPtr&) -> ViewPtr {
            MiniScreenLook look;
            look.scheme = v.scheme;
            look.floating = in.floating;
            look.glass = in.glass;
            look.page = page;
            look.fromPage = from;
            look.progress = progress;
            look.tabAnimation = in.tabAnimation;
            auto screen = mk<MiniScreen>(look);
            screen->onSelect = tk::Fn<void(int)>([self](int i) { self->select(i); });
            return screen;
          });
      // A change of bar style gives a new key, so the switcher fades between two miniatures. Pages
      // and colours leave the key alone and update in place.
      auto keyed = mk<tk::KeyedSubtree>(tk::valueKey(QStringLiteral("%1-%2").arg(in.floating).arg(in.glass)), tween);
      auto fade = mk<tk::AnimatedSwitcher>(keyed, tk::ms(300));
      // A width of 168 at 9 to 17 gives a height of about 317.
      auto frame = tk::ClipRSuperellipse(tk::BorderRadius::circular(28), mk<tk::SizedBox>(168, 168 / (9.0 / 17.0), fade));
      tk::ShapeDecoration deco;
      deco.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(c), tessel::BuildContextExtension::colorScheme(c));
      deco.shape = tessel::AppShape::all(28);
      auto card = mk<tk::ShapeDecoratedBox>(deco, mk<tk::Padding>(tk::EdgeInsets{0, 24, 0, 24}, mk<tk::Center>(frame)));
      return mk<tk::Padding>(tk::EdgeInsets{insets.page, 0, insets.page, 0}, card);
    });
  }

 private:
  std::unique_ptr<tk::AnimationController> slide_;
  tk::CurvePtr curve_ = tk::curves::easeOut;
  int token_ = 0;
  int page_ = 0;
  // Set only while a switch is under way; empty means one page at rest.
  std::optional<int> fromPage_;
  sc::Subscription tabAnimation_;
  // Shared with the callbacks of running switches, which hold it weakly and so can tell that this
  // state is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> ThemeLivePreview::createState() const { return std::make_unique<ThemeLivePreviewState>(); }

}  // namespace ks::views
