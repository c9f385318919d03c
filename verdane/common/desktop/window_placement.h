#pragma once
// Where the main window goes at start-up: the stored position when enough of its title strip lies
// on a display's work area, else centred on the display under the cursor; the default size is the
// primary work area's share capped at 800 x 600. Pure functions over the displays; every rectangle,
// point and size is in the native library's one unit (physical pixels).
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace ks::desktop {

struct DesktopDisplay {
  QRectF bounds;    // the whole display
  QRectF workArea;  // the display less the task bar
  double scale = 1.0;
  bool isPrimary = false;
};

// The stored geometry, in physical pixels at the ratio it was stored at.
struct StoredWindowGeometry {
  std::optional<QSizeF> size;  // none: nothing stored
  std::optional<double> left, top;
  std::optional<double> scale;  // none: the current one
};

inline constexpr double kHeaderHeight = 32;
inline constexpr QSizeF kFallbackWindowSize{800, 600};
inline constexpr QSizeF kMinimumWindowSize{380, 400};
// The start-up failure screen's window.
inline constexpr QSizeF kInitFailureWindowSize{680, 580};

// The first primary display, else the first one; none without displays.
std::optional<DesktopDisplay> primaryDisplay(const QList<DesktopDisplay>& displays);

// The stored position times the stored ratio over the current one, when at least half the title
// strip's width lies on work areas that contain the strip vertically; else none.
std::optional<QPointF> restoredWindowPosition(const StoredWindowGeometry& props, const QList<DesktopDisplay>& displays,
                                              double currentScale);

// The position that centres a window of `size` in the work area of the display under the cursor
// (else the primary one); (0, 0) without displays.
QPointF calcWindowPosition(QSizeF size, double currentScale, const QList<DesktopDisplay>& displays, QPointF cursor);

// min(800, 0.9 x width) by min(600, 0.9 x height).
QSizeF fittedWindowSize(QSizeF workArea);
// The primary work area fitted; 800 x 600 without displays.
QSizeF defaultWindowSize(const QList<DesktopDisplay>& displays);

}  // namespace ks::desktop
