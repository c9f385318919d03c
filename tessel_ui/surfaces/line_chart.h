#pragma once
// Charts: a smoothed, filled sparkline of the newest samples and a pill split by shares.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

#include <memory>
#include <vector>

namespace tessel {

// A fixed-length window of samples, oldest first, with its Gaussian-smoothed copy. Immutable.
class ChartSeries {
 public:
  static constexpr int kRadius = 4;
  // `length` entries: zeros, then the newest of `values`.
  static std::shared_ptr<const ChartSeries> of(const std::vector<double>& values, int length);
  // These samples followed by `fresh`, the oldest dropped to keep the length.
  std::shared_ptr<const ChartSeries> append(const std::vector<double>& fresh) const;
  // Per index: 0 at both ends, else the central difference limited to 3 times the value.
  static std::vector<double> slopesOf(const std::vector<double>& v);
  static std::vector<double> blur(const std::vector<double>& v);
  std::vector<double> values, smoothed;
};

// The newest `capacity` samples right-aligned, scaled so that max(top, minRange) sits 2 below the
// top edge; negative samples count as 0.
class LineChart : public tk::StatefulView {
 public:
  LineChart(std::vector<double> values, int total, int capacity, double minRange, Color color)
      : values(std::move(values)), total(total), capacity(capacity), minRange(minRange), color(color) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::vector<double> values;
  int total;
  int capacity;
  double minRange;
  Color color;
};

// A pill 8 high split into coloured segments by their whole-percent shares, resizing over 300 ms.
class ProportionBar : public tk::StatelessView {
 public:
  struct Segment {
    Color color;
    int value;
  };
  explicit ProportionBar(std::vector<Segment> segments) : segments(std::move(segments)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The whole-percent shares of the positive values.
  static std::vector<double> sharesOf(const std::vector<Segment>& segments);
  std::vector<Segment> segments;
};

}  // namespace tessel
