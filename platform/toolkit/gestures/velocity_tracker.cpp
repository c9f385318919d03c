#include "platform/toolkit/gestures/velocity_tracker.h"
#include "platform/toolkit/foundation/geometry.h"
#include <cmath>
#include <utility>
#include <vector>

namespace tk {

void VelocityTracker::addPosition(Duration t, Offset p) {
  samples_.push_back({t, p});
  if (samples_.size() > 20) samples_.erase(samples_.begin());
}

Offset VelocityTracker::velocity() const {
  if (samples_.size() < 2) return {};
  Duration newest = samples_.back().first;
  std::vector<std::pair<double, Offset>> pts;
  // Newest first; a pause of more than 40 ms between samples means the pointer had stopped.
  Duration prev = newest;
  for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
    double age = seconds(newest - it->first);
    if (age > 0.1 || seconds(prev - it->first) > 0.04) break;
    pts.push_back({-age, it->second});
    prev = it->first;
  }
  if (pts.size() < 2) return {};
  // Least-squares slope of position over time, per axis.
  double n = double(pts.size()), st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0;
  for (auto& [t, p] : pts) {
    st += t; sx += p.dx; sy += p.dy; stt += t * t; stx += t * p.dx; sty += t * p.dy;
  }
  double den = n * stt - st * st;
  if (std::abs(den) < 1e-12) return {};
  return {(n * stx - st * sx) / den, (n * sty - st * sy) / den};
}

}  // namespace tk
