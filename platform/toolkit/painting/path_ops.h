#pragma once
// Boolean combinations of paths (union, intersection, difference, exclusive or).
#include <QPainterPath>

namespace tk {

// How two paths combine: the area in either, in both, in the first only, in the second only, in one but not both.
enum class PathOperation { union_, intersect, difference, reverseDifference, xor_ };

// The area `op` gives of `a` and `b`, as a new path with the non-zero fill (curves come back
// flattened to lines). Throws ks::ArgumentError when a path has a coordinate that is not finite.
QPainterPath combinePaths(PathOperation op, const QPainterPath& a, const QPainterPath& b);

}  // namespace tk
