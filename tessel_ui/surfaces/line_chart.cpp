/*
 * Draws a filled sparkline that follows a stream of samples, and a pill of coloured shares. The
 * chart's state holds an immutable series; a view update appends the newest samples or rebuilds
 * the window, and build() hands the current series to a painter. Cleaning and smoothing happen
 * once, when a series is made, while slopes, curve and scale are worked out at each paint. A
 * changed window is a new object, so the painter finds new data by comparing pointers.
 */
#include "tessel_ui/surfaces/line_chart.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/theme.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Gaussian weights by distance from the centre: 1 at 0, about 0.80 at 1 and 0.03 at 4. They are
// not normalised; blur() divides by the weights it used.
const std::array<double, ChartSeries::kRadius + 1>& kernel() {
  static const auto k = [] {
    std::array<double, ChartSeries::kRadius + 1> out{};
    for (int j = 0; j <= ChartSeries::kRadius; ++j) out[j] = std::exp(-double(j * j) / 4.5);
    return out;
  }();
  return k;
}

std::shared_ptr<const ChartSeries> made(std::vector<double> values) {
  auto s = std::make_shared<ChartSeries>();
  for (double& v : values) v = std::isfinite(v) ? std::max(0.0, v) : 0.0;  // the slope limit needs v >= 0
  s->smoothed = ChartSeries::blur(values);
  s->values = std::move(values);
  return s;
}

}  // namespace

std::vector<double> ChartSeries::blur(const std::vector<double>& v) {
  const int n = int(v.size());
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0, weight = 0;
    for (int j = std::max(0, i - kRadius); j <= std::min(n - 1, i + kRadius); ++j) {
      const double k = kernel()[std::abs(j - i)];
      sum += k * v[j];
      weight += k;
    }
    // Dividing by the weights inside the window keeps the ends from sagging where neighbours are
    // missing. The centre's weight of 1 is always among them, so the divisor is never 0.
    out[i] = sum / weight;
  }
  return out;
}

std::vector<double> ChartSeries::slopesOf(const std::vector<double>& v) {
  const size_t n = v.size();
  std::vector<double> out(n, 0);
  // A control point lies a third of the slope above or below its sample, so this limit keeps it at
  // or above 0. With neighbours 0 and 12 around 1, the difference 6 becomes 3 and the lower
  // control point is 1 - 3/3 = 0.
  for (size_t i = 1; i + 1 < n; ++i) out[i] = std::clamp((v[i + 1] - v[i - 1]) / 2, -3 * v[i], 3 * v[i]);
  return out;
}

std::shared_ptr<const ChartSeries> ChartSeries::of(const std::vector<double>& values, int length) {
  std::vector<double> out(size_t(std::max(0, length)), 0);
  const size_t take = std::min(values.size(), out.size());
  // Aligned at the end: 3 values in a length of 5 follow two zeros, and 7 values lose their oldest
  // 2.
  std::copy(values.end() - long(take), values.end(), out.end() - long(take));
  return made(std::move(out));
}

std::shared_ptr<const ChartSeries> ChartSeries::append(const std::vector<double>& fresh) const {
  std::vector<double> all = values;
  all.insert(all.end(), fresh.begin(), fresh.end());
  // Drops as many as were added, so a batch longer than the window loses its own oldest samples
  // too.
  all.erase(all.begin(), all.begin() + long(all.size() - values.size()));
  return made(std::move(all));
}

namespace {

class LineChartPainter : public tk::CustomPainter {
 public:
  LineChartPainter(std::shared_ptr<const ChartSeries> series, int capacity, double minRange, Color color)
      : series(std::move(series)), capacity(capacity), minRange(minRange), color(color) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    const double w = size.width, h = size.height;
    const auto& s = series->smoothed;
    const int n = int(s.size());
    if (n < 2 || w <= 0 || h <= 0) return;
    const auto slope = ChartSeries::slopesOf(s);
    const double c = w / std::max(1, capacity - 1);
    // The newest sample sits on the right edge. With w = 90 and capacity 10 the step is 10, and
    // the state's 15 entries start at x = -50, with index 5 on the left edge.
    auto x = [&](int k) { return w - (n - 1 - k) * c; };
    QPainterPath path;
    path.moveTo(x(0), -s[0]);
    for (int k = 1; k < n; ++k)
      path.cubicTo(x(k - 1) + c / 3, -s[k - 1] - slope[k - 1] / 3, x(k) - c / 3, -s[k] + slope[k] / 3, x(k), -s[k]);
    // The highest the path reaches, its control points included.
    const double top = -path.controlPointRect().top();
    // The floor keeps an all-zero series from dividing by zero.
    const double m = std::max({top, minRange, 1e-9});
    // Points are scaled first, then moved: with h = 40 and m = 10, the value 10 lands at 40 - 38 =
    // 2 and 0 on the bottom edge. Mapping the path instead of the canvas keeps the stroke 2 wide.
    QTransform t;
    t.translate(0, h);
    t.scale(1, (h - 2) / m);
    const QPainterPath line = t.map(path);
    QPainterPath fill = line;
    fill.lineTo(x(n - 1), h);
    fill.lineTo(x(0), h);
    fill.closeSubpath();
    canvas.save();
    canvas.clipRect({0, 0, w, h});
    canvas.drawPath(fill, tk::Paint::fill(color.withAlphaScaled(0.14)));
    tk::Paint stroke = tk::Paint::stroke(color, 2);
    stroke.cap = Qt::RoundCap;
    stroke.join = Qt::RoundJoin;
    canvas.drawPath(line, stroke);
    canvas.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LineChartPainter*>(&old);
    return !o || o->series != series || o->capacity != capacity || !(o->color == color) || o->minRange != minRange;
  }
  std::shared_ptr<const ChartSeries> series;
  int capacity;
  double minRange;
  Color color;
};

class LineChartState : public tk::State<LineChart> {
 public:
  void initState() override { series_ = ChartSeries::of(view().values, length()); }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const LineChart&>(oldView);
    const auto& v = view();
    const int d = v.total - old.total;
    // The growth of `total` tells how many samples at the end of `values` are new: from 100 to
    // 103, the last 3 are appended. Without growth the series stays, even if `values` differs. Any
    // other change rebuilds the window.
    if (v.capacity == old.capacity && d >= 0 && d <= int(v.values.size())) {
      if (d > 0) series_ = series_->append(std::vector<double>(v.values.end() - d, v.values.end()));
      return;
    }
    series_ = ChartSeries::of(v.values, length());
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    const auto& v = view();
    auto paint = tk::mk<tk::CustomPaint>(std::make_shared<LineChartPainter>(series_, std::max(2, v.capacity), v.minRange, v.color),
                                         tk::SizedBox::expand());
    return tk::mk<tk::RepaintBoundary>(paint);
  }

 private:
  // The extra entries lie left of the box. They give the first visible sample and the one before
  // it full smoothing windows, and the slope at the edge both its neighbours.
  int length() const { return std::max(2, view().capacity) + ChartSeries::kRadius + 1; }
  std::shared_ptr<const ChartSeries> series_;
};

}  // namespace

std::unique_ptr<tk::StateBase> LineChart::createState() const { return std::make_unique<LineChartState>(); }

std::vector<double> ProportionBar::sharesOf(const std::vector<Segment>& segments) {
  double total = 0;
  for (const auto& s : segments) total += std::max(0, s.value);
  std::vector<double> out;
  // Each share is rounded by itself, so the sum can miss 100: three equal values give 33 each.
  for (const auto& s : segments) out.push_back(total == 0 ? 0 : std::round(std::max(0, s.value) * 100.0 / total));
  return out;
}

tk::ViewPtr ProportionBar::build(tk::BuildContext& ctx) const {
  const auto shares = sharesOf(segments);
  const auto& scheme = *Theme::of(ctx)->colorScheme();
  tk::ViewPtr bar;
  if (std::all_of(shares.begin(), shares.end(), [](double p) { return p == 0; })) {
    bar = tk::mk<tk::ColoredBox>(surfaceLevelColorOf(SurfaceLevel::inset, scheme));
  } else {
    const tk::Duration d = motionDurationOf(ctx, tk::ms(300));
    const auto curve = std::make_shared<tk::Cubic>(0.2, 0, 0, 1);
    tk::Views children;
    bool earlier = false;
    for (size_t i = 0; i < segments.size(); ++i) {
      if (i > 0) {
        // A gap has width only between visible segments: shares 50, 0, 50 get gaps of 0 and 2. It
        // stays in the row at width 0, so the children keep their places.
        auto gap = tk::mk<tk::TweenAnimationBuilder<double>>(
            shares[i] > 0 && earlier ? 2.0 : 0.0, d,
            [](tk::BuildContext&, const double& w, const tk::ViewPtr&) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(w, -1); });
        gap->curve = curve;
        children.push_back(gap);
      }
      earlier = earlier || shares[i] > 0;
      const Color color = segments[i].color;
      auto share = tk::mk<tk::TweenAnimationBuilder<double>>(
          shares[i], d, [color](tk::BuildContext&, const double& v, const tk::ViewPtr&) -> tk::ViewPtr {
            // Flex is a whole number, so hundredths of a percent make the resizing smooth: 33.5
            // midway gives 3350.
            return tk::Expanded(tk::mk<tk::ColoredBox>(color), int(std::lround(v * 100)));
          });
      share->curve = curve;
      children.push_back(share);
    }
    auto row = tk::mk<tk::Row>(children);
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    bar = row;
  }
  return tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), tk::mk<tk::SizedBox>(-1, 8, bar));
}

}  // namespace tessel
