/*
 * Runs short glow animations and draws them with a row shader written here in C++ and registered
 * under the asset name. Each start creates a controller whose ticks notify the listeners; the
 * repaint that follows reads the controller's value, turns it into an ordered list of floats and
 * hands that to the shader. The program is loaded on the first start and shared by all instances,
 * and until it exists painting does nothing. A finished sparkle leaves the list at once, while its
 * controller is kept until later because it is still running its own callback.
 */
#include "tessel_ui/surfaces/press_sparkle.h"

#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/fragment_program.h"
#include "platform/toolkit/scheduler/curves.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// A failed load leaves started true and program null, so paint() tests the program and
// ensureProgram() tests the flag.
struct ProgramSlot {
  bool started = false;
  tk::FragmentProgramPtr program;
};
ProgramSlot& slot() {
  static ProgramSlot s;
  return s;
}

// The kit's sparkle: a soft glow growing to the target radius about the moving centre, with a
// light grain from the noise phase. Reads the inputs in their fixed order.
class SparkleProgram : public tk::FragmentProgram {
 public:
  // Must equal the length of the list uniformsOf() returns.
  int floatCount() const override { return 28; }
  // Fills n pixels of one row, dx apart. Colour is multiplied by the final alpha, so the output is
  // premultiplied. Halfway to the edge, with colour alpha 0.1, full stage alpha and no sparkle, a
  // is 0.1 * 0.5 * 0.85 = 0.0425.
  void shadeRow(const tk::FragmentInputs& in, float y, float x0, float dx, int n, float* rgba) const override {
    // The radius scale is 0 at the start, so the lower bound keeps the division by radius finite.
    const float alpha = in.f(3) * in.f(4), sparkle = in.f(5), radius = std::max(1e-3f, in.f(7) * in.f(10));
    const float cx = in.f(8), cy = in.f(9), phase = in.f(15);
    for (int i = 0; i < n; ++i) {
      const float x = x0 + i * dx;
      const float d = std::hypot(x - cx, y - cy) / radius;
      const float glow = std::clamp(1.f - d, 0.f, 1.f);
      // Input 13 is 2.1 / width, so the angle advances 84 radians across the surface whatever its
      // width. The grain then varies the glow by at most 15%.
      const float grain = 0.5f + 0.5f * std::sin(x * in.f(13) * 40 + y * in.f(14) * 37 + phase * 6283.f);
      const float a = alpha * glow * (0.85f + 0.15f * sparkle * grain);
      rgba[4 * i + 0] = in.f(0) * a;
      rgba[4 * i + 1] = in.f(1) * a;
      rgba[4 * i + 2] = in.f(2) * a;
      rgba[4 * i + 3] = a;
    }
  }
};

// Loads the shader once per process; a failure is reported and never retried.
void ensureProgram() {
  auto& s = slot();
  if (s.started) return;
  s.started = true;
  // The name has to be registered before load() looks it up.
  defineInkSparkleProgram();
  try {
    s.program = tk::FragmentPrograms::load(QString::fromLatin1(kInkSparkleAsset));
  } catch (...) {
    tk::ErrorReporter::reportCurrent(QStringLiteral("tessel_ui"), QStringLiteral("loading the ink sparkle shader"));
  }
}

// Segment `v` of a weighted sequence; `at` gets the position inside the segment.
double staged(double v, std::initializer_list<std::pair<double, std::function<double(double)>>> parts) {
  // Weights count relative to their sum. With 75 and 25 the first segment ends at 0.75, so v =
  // 0.375 calls its function with 0.5, and v = 0.75 still belongs to it with 1.0.
  double total = 0;
  for (const auto& p : parts) total += p.first;
  double start = 0;
  v = std::clamp(v, 0.0, 1.0);
  const std::function<double(double)>* last = nullptr;
  for (const auto& p : parts) {
    const double end = start + p.first / total;
    last = &p.second;
    // The last part takes whatever is left, so rounding in the summed ends cannot miss it. A part
    // of zero width gets 1.0 instead of a division by zero.
    if (v <= end || &p == parts.end() - 1) return p.second(end > start ? std::clamp((v - start) / (end - start), 0.0, 1.0) : 1.0);
    start = end;
  }
  return last ? (*last)(1.0) : 0.0;
}

}  // namespace

void defineInkSparkleProgram() {
  static const bool defined = [] {
    tk::FragmentPrograms::define(QString::fromLatin1(kInkSparkleAsset), [] { return std::make_shared<SparkleProgram>(); });
    return true;
  }();
  (void)defined;
}

// Eases from 0 to 1 over the first three quarters, about 463 of 617 ms, then holds.
double PressSparkles::radiusScaleAt(double v) {
  static const tk::Cubic standard(0.4, 0, 0.2, 1);
  return staged(v, {{75, [](double t) { return standard.transform(t); }}, {25, [](double) { return 1.0; }}});
}

// Rises until 0.13, holds until 0.40, then falls to 0; v = 0.7 gives 0.5.
double PressSparkles::alphaAt(double v) {
  return staged(v, {{13, [](double t) { return t; }}, {27, [](double) { return 1.0; }}, {60, [](double t) { return 1 - t; }}});
}

// These weights add up to 90, not 100, so the rise ends at 13/90, about 0.144, and the fall starts
// at 40/90, about 0.444.
double PressSparkles::sparkleAlphaAt(double v) {
  return staged(v, {{13, [](double t) { return t; }}, {27, [](double) { return 1.0; }}, {50, [](double t) { return 1 - t; }}});
}

PressSparkles::PressSparkles() : random_(std::random_device{}()) {}

PressSparkles::~PressSparkles() = default;

void PressSparkles::start(std::optional<tk::Offset> position, const std::function<tk::Duration(tk::Duration)>& durationOf,
                          tk::TickerProvider* vsync) {
  ensureProgram();
  graveyard_.clear();
  auto s = std::make_unique<Sparkle>();
  s->position = position;
  s->seed = std::uniform_real_distribution<double>(0, 1)(random_) * 1000;
  s->controller = std::make_unique<tk::AnimationController>(vsync, durationOf ? durationOf(tk::ms(617)) : tk::ms(617));
  s->controller->addListener([this] { notifyListeners(); });
  // The raw pointer stays valid after the move below, because the list holds pointers and the
  // Sparkle itself does not move.
  Sparkle* raw = s.get();
  s->controller->addStatusListener([this, raw](tk::AnimationStatus st) {
    if (st == tk::AnimationStatus::completed) remove(raw);
  });
  // Listed before its controller runs, so remove() finds it even if the run completes at once.
  sparkles_.push_back(std::move(s));
  raw->controller->forward(0.0);
}

void PressSparkles::remove(Sparkle* s) {
  auto it = std::find_if(sparkles_.begin(), sparkles_.end(), [s](const auto& p) { return p.get() == s; });
  if (it == sparkles_.end()) return;
  // The controller is still inside its own callback: it is dropped at the next start or clear.
  graveyard_.push_back(std::move((*it)->controller));
  sparkles_.erase(it);
  notifyListeners();
}

std::vector<float> PressSparkles::uniformsOf(double v, double seed, std::optional<tk::Offset> position, tk::Offset offset,
                                             tk::Size size, tk::Color color) {
  const double w = size.width, h = size.height;
  const double r = radiusScaleAt(v);
  tk::Offset centre{w / 2, h / 2};
  // The glow drifts from the tap to the middle and arrives when the radius scale reaches 0.5; at
  // scale 0.25 it is halfway. Adding the offset brings the tap into the rectangle's own
  // coordinates.
  if (position) centre = tk::Offset::lerp(*position + offset, centre, std::min(2 * r, 1.0));
  // The phase sent is c / 1000 and the shader multiplies it by 6283, so as r goes from 0 to 1 the
  // grain turns through about one full cycle.
  const double c = seed + r, k = M_PI / 128;
  const double a1 = 1.7 * M_PI + k * c, a2 = 2 * M_PI - k * c, a3 = 2.75 * M_PI + k * c;
  // The order is a contract with the indexes shadeRow() reads. The target radius is 2.3 times half
  // the diagonal: 300 by 400 gives 575.
  return {float(color.r), float(color.g), float(color.b), float(color.a),
          float(alphaAt(v)), float(sparkleAlphaAt(v)), 1.0f, float(r),
          float(centre.dx), float(centre.dy), float(std::sqrt(w * w + h * h) / 2 * 2.3),
          float(1 / w), float(1 / h), float(2.1 / w), float(2.1 / h), float(c / 1000),
          float(0.75 + 0.01 * c * std::cos(0.825)), float(0.75 + 0.01 * c * std::sin(0.825)),
          float(0.3 - 0.0066 * c * std::cos(0.675)), float(0.3 - 0.0066 * c * std::sin(0.675)),
          float(1.5 - 0.0066 * c * std::cos(0.525)), float(1.5 - 0.0066 * c * std::sin(0.525)),
          float(std::cos(a1)), float(std::sin(a1)), float(std::cos(a2)), float(std::sin(a2)),
          float(std::cos(a3)), float(std::sin(a3))};
}

void PressSparkles::paint(tk::Canvas& canvas, const tk::Rect& rect, tk::Offset offset, tk::Color color) const {
  const auto& program = slot().program;
  if (!program || sparkles_.empty()) return;
  const tk::Size size = rect.size();
  // uniformsOf() divides by width and height.
  if (size.width <= 0 || size.height <= 0) return;
  canvas.save();
  canvas.translate(rect.left, rect.top);
  for (const auto& s : sparkles_) {
    tk::FragmentInputs in;
    // The canvas now starts at the rectangle's corner, so the offset is made relative to it: with
    // offset x 10 and rectangle left 14, a tap at x 20 is drawn from 16.
    in.floats = uniformsOf(s->controller->value(), s->seed, s->position, offset - rect.topLeft(), size, color);
    tk::drawFragmentProgram(canvas, tk::Rect::fromOffsetSize({}, size), *program, in);
  }
  canvas.restore();
}

void PressSparkles::clear() {
  if (sparkles_.empty()) return;
  for (auto& s : sparkles_) s->controller->dispose();
  sparkles_.clear();
  notifyListeners();
}

// Unlike clear(), this does not notify, since the listeners are about to go with the base.
void PressSparkles::dispose() {
  for (auto& s : sparkles_) s->controller->dispose();
  sparkles_.clear();
  graveyard_.clear();
  ChangeNotifier::dispose();
}

}  // namespace tessel
