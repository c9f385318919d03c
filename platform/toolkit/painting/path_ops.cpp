/*
 * Refuses paths holding NaN or infinite coordinates, then lets Qt compute the boolean result and
 * gives it the non-zero fill.
 */
#include "platform/toolkit/painting/path_ops.h"
#include "platform/base/errors.h"
#include <QPainterPath>
#include <QString>
#include <cmath>

namespace tk {

namespace {

void requireFinite(const QPainterPath& p, const char* which) {
  for (int i = 0; i < p.elementCount(); ++i) {
    const auto e = p.elementAt(i);
    if (!std::isfinite(e.x) || !std::isfinite(e.y))
      throw ks::ArgumentError(QString("Cannot combine paths: the %1 path has a coordinate that is not finite").arg(which));
  }
}

}  // namespace

QPainterPath combinePaths(PathOperation op, const QPainterPath& a, const QPainterPath& b) {
  requireFinite(a, "first");
  requireFinite(b, "second");
  QPainterPath r;
  switch (op) {
    case PathOperation::union_: r = a.united(b); break;
    case PathOperation::intersect: r = a.intersected(b); break;
    case PathOperation::difference: r = a.subtracted(b); break;
    case PathOperation::reverseDifference: r = b.subtracted(a); break;
    // Qt has no exclusive-or for paths, so the shared area is cut out of the union: spans 0 to 10
    // and 5 to 15 unite to 0 to 15, lose 5 to 10, and leave two pieces.
    case PathOperation::xor_: r = a.united(b).subtracted(a.intersected(b)); break;
  }
  r.setFillRule(Qt::WindingFill);
  return r;
}

}  // namespace tk
