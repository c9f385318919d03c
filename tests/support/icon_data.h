#pragma once
// Two small icons as data addresses, one vector and one raster, for tests that measure how an
// icon is drawn.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace ks::testing {

// A red 10 x 10 square as SVG.
inline QString vectorIconDataUri() {
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' fill='red'/></svg>";
  return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}

// A blue 64 x 64 square as PNG.
inline QString rasterIconDataUri() {
  QImage png(64, 64, QImage::Format_ARGB32);
  png.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  png.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace ks::testing
