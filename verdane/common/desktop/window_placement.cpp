#include "verdane/common/desktop/window_placement.h"
#include <algorithm>

namespace ks::desktop {

std::optional<DesktopDisplay> primaryDisplay(const QList<DesktopDisplay>& displays) {
  for (const auto& d : displays)
    if (d.isPrimary) return d;
  if (displays.isEmpty()) return std::nullopt;
  return displays.first();
}

std::optional<QPointF> restoredWindowPosition(const StoredWindowGeometry& props, const QList<DesktopDisplay>& displays,
                                              double currentScale) {
  if (!props.left || !props.top) return std::nullopt;
  const double current = currentScale > 0 ? currentScale : 1.0;
  const double saved = props.scale && *props.scale > 0 ? *props.scale : current;
  const double factor = saved / current;
  const QPointF position(*props.left * factor, *props.top * factor);
  const QSizeF size = props.size.value_or(kFallbackWindowSize);
  const QRectF strip(position, QSizeF(size.width() * factor, kHeaderHeight * factor));
  double visible = 0;
  for (const auto& d : displays) {
    const QRectF& w = d.workArea;
    // A strip that crosses the work area's top or bottom edge counts nothing for that display.
    if (strip.top() < w.top() || strip.bottom() > w.bottom()) continue;
    visible += std::max(0.0, std::min(strip.right(), w.right()) - std::max(strip.left(), w.left()));
  }
  if (visible >= strip.width() / 2) return position;
  return std::nullopt;
}

QPointF calcWindowPosition(QSizeF size, double currentScale, const QList<DesktopDisplay>& displays, QPointF cursor) {
  std::optional<DesktopDisplay> target;
  for (const auto& d : displays) {
    const QRectF& b = d.bounds;
    if (cursor.x() >= b.left() && cursor.x() < b.right() && cursor.y() >= b.top() && cursor.y() < b.bottom()) {
      target = d;
      break;
    }
  }
  if (!target) target = primaryDisplay(displays);
  if (!target) return {0, 0};
  const QSizeF scaled = size * (target->scale / currentScale);
  const QRectF& w = target->workArea;
  return {w.left() + (w.width() - scaled.width()) / 2, w.top() + (w.height() - scaled.height()) / 2};
}

QSizeF fittedWindowSize(QSizeF workArea) {
  return {std::min(kFallbackWindowSize.width(), 0.9 * workArea.width()),
          std::min(kFallbackWindowSize.height(), 0.9 * workArea.height())};
}

QSizeF defaultWindowSize(const QList<DesktopDisplay>& displays) {
  const auto primary = primaryDisplay(displays);
  if (!primary) return kFallbackWindowSize;
  return fittedWindowSize(primary->workArea.size());
}

}  // namespace ks::desktop
