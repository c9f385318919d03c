/*
 * Decodes images from memory or from a file through one shared helper, which checks the requested
 * size, has the reader scale down as it decodes and converts the result to premultiplied ARGB32.
 * PNG encoding writes into a byte array. Failed reads and writes are thrown as errors with the
 * reader's or writer's own message.
 */
#include "platform/toolkit/painting/image_codec.h"
#include "platform/base/errors.h"
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>
#include <QString>
#include <Qt>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tk {

static QImage readScaled(QImageReader& r, std::optional<int> w, std::optional<int> h) {
  if ((w && (*w < 1 || *w > 4096)) || (h && (*h < 1 || *h > 4096)))
    throw ks::ArgumentError("Image target size must be 1 to 4096 pixels");
  QSize natural = r.size();
  // If the reader can't tell the size before decoding, the target is ignored and the image keeps
  // its full size.
  if (natural.isValid() && (w || h)) {
    QSize target = natural;
    // A 4000x3000 image fitted into 1000x1000 becomes 1000x750. With one side given, the other is
    // rounded and kept at 1 or more, so a very thin image never gets an empty side.
    if (w && h) target = natural.scaled(*w, *h, Qt::KeepAspectRatio);
    else if (w) target = QSize(*w, std::max(1, int(std::lround(double(natural.height()) * *w / natural.width()))));
    else target = QSize(std::max(1, int(std::lround(double(natural.width()) * *h / natural.height()))), *h);
    // Never scale up.
    if (target.width() < natural.width()) r.setScaledSize(target);
  }
  QImage img = r.read();
  if (img.isNull()) throw ks::FormatError("Cannot decode the image: " + r.errorString());
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeImage(const QByteArray& bytes, std::optional<int> w, std::optional<int> h) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf);
  r.setAutoTransform(true);
  return readScaled(r, w, h);
}

QImage decodeImageFile(const QString& path, std::optional<int> w, std::optional<int> h) {
  QImageReader r(path);
  r.setAutoTransform(true);
  return readScaled(r, w, h);
}

QByteArray encodePng(const QImage& img) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, "png");
  if (!w.write(img)) throw ks::FormatError("Cannot encode PNG: " + w.errorString());
  return out;
}

}  // namespace tk
