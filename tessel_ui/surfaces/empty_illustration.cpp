/*
 * Draws a tinted background shape, a glyph and a few small accents, brought in by one of three
 * entrance animations. The state picks the entrance, shape and accent layout at random when it is
 * created and keeps them across rebuilds. A single controller supplies the time t, which poseAt
 * and accentAt turn into poses that the painter applies. At t = 1 every entrance reaches the same
 * resting pose, so the finished picture does not depend on which one ran.
 */
#include "tessel_ui/surfaces/empty_illustration.h"

#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/surfaces/icons/glyph_painter.h"
#include "tessel_ui/surfaces/shapes/morph.h"
#include "tessel_ui/theme/theme.h"

#include <QPainterPath>
#include <cmath>
#include <map>
#include <random>

namespace tessel {

double EmptyIllustration::dimensionOf(tk::BuildContext& ctx) {
  const double h = tk::MediaQuery::sizeOf(ctx).height;
  // NaN fails every comparison, so it is tested by itself and gets the large size. A height of 560
  // gives 160, and 559 gives 120.
  return std::isnan(h) || h >= 560 ? 160 : 120;
}

namespace {

enum class Entrance { spin, morph, orbit };
enum class AccentKind { dot, ring, tile, plus, dash, wave };
// Position and size are shares of the picture's shorter side, measured from its centre, and
// rotation is in radians. At side 160, a dot at -0.42, -0.2 with size 0.05 sits 67.2 left of and
// 32 above the centre and is 8 across.
struct Accent {
  AccentKind kind;
  double x, y, size, rotation;
};
using K = AccentKind;
// The entrances have room for at most four accents: a fifth would still be moving at t = 1 in each
// of them. The number of layouts must match the random range in initState.
const std::vector<Accent> kLayouts[8] = {
    {{K::dot, -0.42, -0.2, 0.05, 0}, {K::ring, 0.43, 0.12, 0.075, 0}, {K::tile, -0.33, 0.35, 0.12, 0.26}},
    {{K::plus, 0.38, -0.36, 0.09, 0}, {K::dot, 0.46, -0.1, 0.04, 0}, {K::dash, -0.4, 0.3, 0.12, -0.8}, {K::ring, -0.38, -0.36, 0.06, 0}},
    {{K::wave, -0.38, -0.38, 0.15, 0}, {K::dot, 0.4, 0.34, 0.06, 0}, {K::dot, 0.46, 0.18, 0.035, 0}, {K::plus, -0.43, 0.2, 0.09, 0.4}},
    {{K::ring, 0.37, -0.37, 0.1, 0}, {K::dash, 0.42, 0.28, 0.1, 1.1}, {K::dot, -0.44, -0.05, 0.045, 0}, {K::tile, -0.38, 0.36, 0.08, -0.4}},
    {{K::tile, 0.38, -0.36, 0.11, 0.4}, {K::wave, -0.36, 0.4, 0.16, -0.2}, {K::dot, -0.42, -0.28, 0.05, 0}},
    {{K::dot, -0.33, -0.4, 0.07, 0}, {K::dot, -0.46, -0.22, 0.035, 0}, {K::plus, 0.42, 0.3, 0.09, 0.3}, {K::dash, 0.38, -0.38, 0.11, 0.8}},
    {{K::plus, -0.4, -0.33, 0.1, 0}, {K::ring, 0.42, 0.33, 0.085, 0}, {K::wave, 0.36, -0.4, 0.14, 0.2}, {K::dot, -0.44, 0.26, 0.04, 0}},
    {{K::ring, -0.36, 0.38, 0.11, 0}, {K::dot, 0.4, -0.34, 0.06, 0}, {K::tile, 0.46, -0.12, 0.06, 0.3}, {K::dash, -0.44, -0.2, 0.1, 1.4}},
};

const std::vector<RoundedPolygonPtr>& backgroundShapes() {
  // Held for the life of the program, which keeps the addresses used as keys in pathOf and morphTo
  // valid.
  static const std::vector<RoundedPolygonPtr> shapes{MaterialShapes::circle(), MaterialShapes::cookie9Sided(),
                                                     MaterialShapes::cookie12Sided(), MaterialShapes::rectangle()};
  return shapes;
}

std::mt19937& random() {
  static std::mt19937 r{std::random_device{}()};
  return r;
}

// Progress of t through the window from a to b, held to 0 before it and 1 after it: t = 0.325 in 0
// to 0.65 gives 0.5. b must be greater than a.
double phase(double t, double a, double b) { return std::clamp((t - a) / (b - a), 0.0, 1.0); }
// Rises past 1 before coming back to it, so scales driven by it briefly overshoot.
double B(double t) {
  static const tk::Cubic c(0.175, 0.885, 0.32, 1.275);
  return c.transform(t);
}
double IO(double t) {
  static const tk::Cubic c(0.645, 0.045, 0.355, 1.0);
  return c.transform(t);
}
double EC(double t) {
  static const tk::Cubic c(0.215, 0.61, 0.355, 1.0);
  return c.transform(t);
}
// A decaying oscillation around 1 with period p. With p = 0.6 and u = 0.3 the sine is at its peak
// and the result is 1 + 2^-3 = 1.125. The formula itself gives 0 at u = 0; at u = 1 a small
// remainder is left, so the end is pinned to 1.
double elastic(double p, double u) {
  if (u <= 0) return 0;
  if (u >= 1) return 1;
  return std::pow(2, -10 * u) * std::sin((u - p / 4) * 2 * M_PI / p) + 1;
}

// A morph of 0 is the circle and 1 the chosen shape.
struct ShapePose {
  double morph, scale, rotation;
};
// dy is a share of the picture's shorter side, positive downwards.
struct GlyphPose {
  double opacity, fill, dy, scale;
};
// rho scales the distance from the picture's centre and phi turns the accent around that centre; k
// scales the accent itself and sigma turns it in place.
struct AccentPose {
  double rho, phi, k, sigma;
};

std::pair<ShapePose, GlyphPose> poseAt(Entrance e, double t) {
  switch (e) {
    case Entrance::spin: {
      const double q = B(phase(t, 0, 0.65));
      return {{1, tk::lerpDouble(0.6, 1, q), -(M_PI / 3) * (1 - q)},
              {phase(t, 0.1, 0.3), IO(phase(t, 0.2, 0.6)), 0,
               tk::lerpDouble(0.5, 1, B(phase(t, 0.1, 0.55))) + 0.08 * std::sin(M_PI * phase(t, 0.55, 0.85))}};
    }
    case Entrance::morph: {
      const double m = IO(phase(t, 0.05, 0.65)), q = B(phase(t, 0.2, 0.6));
      // The shape turns back a quarter turn while it grows out of the circle, and the glyph rises
      // from 0.14 of the side below its place.
      return {{m, tk::lerpDouble(0.5, 1, B(phase(t, 0.05, 0.55))), (M_PI / 2) * (1 - m)},
              {phase(t, 0.2, 0.35), IO(phase(t, 0.3, 0.7)), 0.14 * (1 - q), tk::lerpDouble(0.8, 1, q)}};
    }
    case Entrance::orbit:
      return {{1, tk::lerpDouble(0.3, 1, elastic(0.6, phase(t, 0, 0.6))), 0},
              {phase(t, 0.15, 0.25), IO(phase(t, 0.3, 0.7)), 0, elastic(0.5, phase(t, 0.15, 0.7))}};
  }
  return {{1, 1, 0}, {1, 1, 0, 1}};
}

AccentPose accentAt(Entrance e, int i, int n, double t) {
  switch (e) {
    case Entrance::spin: {
      // Accents start one after another, at 0.4, 0.48, 0.56 and so on, each taking 0.35.
      const double b = 0.4 + 0.08 * i, k = B(phase(t, b, b + 0.35));
      return {tk::lerpDouble(0.7, 1, k), 0, k, -(M_PI / 4) * (1 - k)};
    }
    case Entrance::morph: {
      // Here the last accent leads: with four of them, index 3 starts at 0.45 and index 0 at 0.66.
      const double b = 0.45 + 0.07 * (n - i - 1), k = B(phase(t, b, b + 0.3));
      return {1, 0, k, -(M_PI / 2) * (1 - k)};
    }
    case Entrance::orbit: {
      // Position uses the curve without overshoot and size the one with it. Each accent starts 126
      // degrees back along its circle at 55 % of its distance, and swings into place.
      const double b = 0.3 + 0.1 * i, ec = EC(phase(t, b, b + 0.4)), k = B(phase(t, b, b + 0.3));
      return {tk::lerpDouble(0.55, 1, ec), -0.7 * M_PI * (1 - ec), k, -(M_PI / 2) * (1 - ec)};
    }
  }
  return {1, 0, 1, 0};
}

// Each shape is converted once. References into a std::map survive later insertions, so the
// returned path stays valid.
const QPainterPath& pathOf(const RoundedPolygonPtr& shape) {
  static std::map<const RoundedPolygon*, QPainterPath> paths;
  auto it = paths.find(shape.get());
  if (it == paths.end()) it = paths.emplace(shape.get(), shape->toPath()).first;
  return it->second;
}

const Morph& morphTo(const RoundedPolygonPtr& shape) {
  static std::map<const RoundedPolygon*, Morph> morphs;
  auto it = morphs.find(shape.get());
  if (it == morphs.end()) it = morphs.emplace(shape.get(), Morph(*MaterialShapes::circle(), *shape)).first;
  return it->second;
}

const QPainterPath& wavePath() {
  static const QPainterPath p = [] {
    QPainterPath w;
    w.moveTo(-0.5, 0);
    // A quadratic curve reaches half its control point's height, so the crests lie at 0.25 above
    // and below the line.
    w.quadTo(-0.25, -0.5, 0, 0);
    w.quadTo(0.25, 0.5, 0.5, 0);
    return w;
  }();
  return p;
}

tk::Paint roundStroke(Color c, double w) {
  tk::Paint p = tk::Paint::stroke(c, w);
  p.cap = Qt::RoundCap;
  return p;
}

// Draws about the origin at unit size; the caller's scale sets the real size and the stroke widths
// with it. Round caps count towards the extent: a plus arm reaches 0.37 + 0.13 = 0.5.
void paintAccent(tk::Canvas& c, AccentKind kind, Color full, Color soft) {
  switch (kind) {
    case K::dot: c.drawCircle({0, 0}, 0.5, tk::Paint::fill(full)); break;
    case K::ring: c.drawCircle({0, 0}, 0.36, roundStroke(full, 0.28)); break;
    case K::tile: c.drawRSuperellipse({{-0.5, -0.5, 0.5, 0.5}, tk::BorderRadius::circular(0.3)}, tk::Paint::fill(soft)); break;
    case K::plus:
      c.drawLine({-0.37, 0}, {0.37, 0}, roundStroke(full, 0.26));
      c.drawLine({0, -0.37}, {0, 0.37}, roundStroke(full, 0.26));
      break;
    case K::dash: c.drawLine({-0.38, 0}, {0.38, 0}, roundStroke(soft, 0.24)); break;
    case K::wave: c.drawPath(wavePath(), roundStroke(soft, 0.2)); break;
  }
}

class IllustrationPainter : public tk::CustomPainter {
 public:
  IllustrationPainter(RoundedPolygonPtr shape, GlyphPtr glyph, Color color, const std::vector<Accent>* accents, Entrance entrance,
                      std::shared_ptr<tk::AnimationController> progress)
      : shape(std::move(shape)), glyph(std::move(glyph)), color(color), accents(accents), entrance(entrance), progress(std::move(progress)) {
    // The painter repaints on each change of the animation without a rebuild; its shared pointer
    // keeps the controller alive meanwhile.
    repaint = this->progress.get();
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const double s = std::min(size.width, size.height), t = progress->value(), alpha = color.a;
    const tk::Offset centre{size.width / 2, size.height / 2};
    const auto [sp, gp] = poseAt(entrance, t);
    // Once the morph is complete the cached path is used; before that an intermediate outline is
    // made for each frame.
    const QPainterPath path = sp.morph >= 1 ? pathOf(shape) : morphTo(shape).toPath(sp.morph);
    c.save();
    c.translate(centre.dx, centre.dy);
    c.rotate(sp.rotation);
    c.scale(0.72 * s * sp.scale, 0.72 * s * sp.scale);
    // Runs first on the path's points: it centres an outline spanning 0 to 1, so that scale and
    // rotation act about its middle. At side 160 the resting shape is 115.2 across.
    c.translate(-0.5, -0.5);
    c.drawPath(path, tk::Paint::fill(color.withOpacity(0.15 * alpha)));
    c.restore();
    if (gp.scale > 0 && glyph) {
      const double g = 0.4 * s * gp.scale;
      c.save();
      c.translate(centre.dx - g / 2, centre.dy + gp.dy * s - g / 2);
      GlyphPainter(glyph, gp.fill, color.withOpacity(alpha * std::clamp(gp.opacity, 0.0, 1.0))).paint(c, {g, g});
      c.restore();
    }
    const int n = int(accents->size());
    for (int i = 0; i < n; ++i) {
      const Accent& a = (*accents)[i];
      const AccentPose pose = accentAt(entrance, i, n, t);
      if (pose.k <= 0) continue;
      // Polar form lets the orbit entrance turn and shorten the accent's offset separately.
      const double angle = std::atan2(a.y, a.x) + pose.phi, d = std::sqrt(a.x * a.x + a.y * a.y);
      c.save();
      c.translate(centre.dx + std::cos(angle) * d * s * pose.rho, centre.dy + std::sin(angle) * d * s * pose.rho);
      c.rotate(a.rotation + pose.sigma);
      c.scale(s * a.size * pose.k, s * a.size * pose.k);
      paintAccent(c, a.kind, color, color.withOpacity(0.4 * alpha));
      c.restore();
    }
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const IllustrationPainter*>(&old);
    // Accents are compared by address, which suffices because each layout lives in the static
    // table. The animation's value is not compared, since its changes already cause repaints
    // through repaint.
    return !o || o->shape != shape || o->glyph != glyph || o->accents != accents || o->entrance != entrance ||
           o->progress != progress || !(o->color == color);
  }
  RoundedPolygonPtr shape;
  GlyphPtr glyph;
  Color color;
  const std::vector<Accent>* accents;
  Entrance entrance;
  std::shared_ptr<tk::AnimationController> progress;
};

class EmptyIllustrationState : public tk::TickerProviderState<EmptyIllustration> {
 public:
  void initState() override {
    entrance_ = Entrance(std::uniform_int_distribution<int>(0, 2)(random()));
    shape_ = backgroundShapes()[std::uniform_int_distribution<int>(0, 3)(random())];
    accents_ = &kLayouts[std::uniform_int_distribution<int>(0, 7)(random())];
  }
  void didChangeDependencies() override {
    tk::TickerProviderState<EmptyIllustration>::didChangeDependencies();
    // Dependencies can change many times, but the controller is made and the entrance setting read
    // only the first time, so a theme or size change does not replay the animation.
    if (decided_) return;
    decided_ = true;
    controller_ = std::make_shared<tk::AnimationController>(this, tk::ms(900), 0, 1, 1.0);
    if (view().entrance) controller_->forward(0.0);
  }
  void dispose() override {
    // Released before the base class, which is the ticker provider the controller was made with.
    if (controller_) controller_->dispose();
    tk::TickerProviderState<EmptyIllustration>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const auto& s = *Theme::of(ctx)->colorScheme();
    const Color color = v.illustration && v.illustration->isError() ? s.error : s.primary;
    auto painter = std::make_shared<IllustrationPainter>(shape_, v.illustration ? v.illustration->glyph() : nullptr, color,
                                                         accents_, entrance_, controller_);
    auto paint = tk::mk<tk::CustomPaint>(painter, tk::mk<tk::SizedBox>(v.dimension, v.dimension));
    // The key is the illustration's address, so a different illustration gets a new paint element,
    // while the shape, accents and progress stay with this state.
    return tk::mk<tk::RepaintBoundary>(tk::keyed(tk::valueKey(qint64(reinterpret_cast<quintptr>(v.illustration.get()))), paint));
  }

 private:
  Entrance entrance_ = Entrance::spin;
  RoundedPolygonPtr shape_;
  const std::vector<Accent>* accents_ = nullptr;
  bool decided_ = false;
  std::shared_ptr<tk::AnimationController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> EmptyIllustration::createState() const { return std::make_unique<EmptyIllustrationState>(); }

}  // namespace tessel
