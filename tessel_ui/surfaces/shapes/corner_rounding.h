#pragma once
// How a polygon corner is rounded: an arc radius and how much of the side blends it in.
namespace tessel {

struct CornerRounding {
  double radius = 0;     // 0: a sharp corner
  double smoothing = 0;  // 0..1; 0: a pure arc
  bool operator==(const CornerRounding&) const = default;
};

}  // namespace tessel
