#pragma once
// Which icon a connection's owner gets: its identifier and the pixel size the native library
// extracts the icon at.
#include <QList>
#include <QString>

namespace ks {

struct Metadata;

// The executable path when known, else the process name.
QString appIconIdOf(const Metadata& metadata);
// 52 logical pixels at the largest pixel ratio of the open views (at least 1), rounded up.
int appIconPixelSize(const QList<double>& devicePixelRatios);
// The share of the icon well the icon fills on the desktop.
inline constexpr double kHostAppIconBody = 1.0;

}  // namespace ks
