/*
 * Decodes images at no more than their natural size, encodes PNG, and keeps decoded images in one
 * shared cache that drops the least recently used first. Both decoders pass through one scaling
 * helper that yields premultiplied 32-bit pixels. FileImage turns its logical size into device
 * pixels, looks the result up by path and target, and decodes on a miss. The decoders throw on
 * failure, while the view shows a fallback.
 */
#include "platform/toolkit/image.h"
#include "verdane/common/base/errors.h"
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace tk {

static QImage readScaled(QImageReader& r, std::optional<int> w, std::optional<int> h) {
  if ((w && (*w < 1 || *w > 4096)) || (h && (*h < 1 || *h > 4096)))
    throw ks::ArgumentError("Image target size must be 1 to 4096 pixels");
  // The size is known before decoding, so the reader can deliver the smaller image directly. If it
  // is not valid, the image is read at full size.
  QSize natural = r.size();
  if (natural.isValid() && (w || h)) {
    // 4000x3000 becomes 800x600 for a target of 800x800, and 1000x750 for a width of 1000 alone.
    // The floor of 1 keeps very thin images from rounding to an empty side.
    QSize target = natural;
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

ImageCache& ImageCache::instance() {
  static ImageCache c;
  return c;
}
std::optional<QImage> ImageCache::get(const QString& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->key == key) {
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().image;
    }
  return std::nullopt;
}
void ImageCache::put(const QString& key, const QImage& img) {
  // Dropping an older entry first keeps keys unique and bytes_ equal to the sum of the stored
  // images.
  evict(key);
  entries_.push_front({key, img});
  bytes_ += img.sizeInBytes();
  trim();
}
void ImageCache::evict(const QString& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->key == key) {
      bytes_ -= it->image.sizeInBytes();
      entries_.erase(it);
      return;
    }
}
void ImageCache::clear() {
  entries_.clear();
  bytes_ = 0;
}
void ImageCache::trim() {
  // Drops from the least recent end. An image that alone exceeds the byte limit is dropped as
  // well.
  while (!entries_.empty() && (int(entries_.size()) > maximumSize || bytes_ > maximumSizeBytes)) {
    bytes_ -= entries_.back().image.sizeInBytes();
    entries_.pop_back();
  }
}

ViewPtr FileImage::build(BuildContext& ctx) const {
  double dpr = MediaQuery::devicePixelRatioOf(ctx);
  std::optional<int> tw, th;
  if (width) tw = std::clamp(int(std::ceil(*width * dpr)), 1, 4096);
  if (height) th = std::clamp(int(std::ceil(*height * dpr)), 1, 4096);
  // A width of 100 at ratio 1.5 gives 150, so the key ends in |150x0. The 0 marks an unset side
  // and cannot clash with a real target, which is at least 1.
  QString key = path + QString("|%1x%2").arg(tw.value_or(0)).arg(th.value_or(0));
  auto cached = ImageCache::instance().get(key);
  QImage img;
  if (cached) {
    img = *cached;
  } else {
    try {
      img = decodeImageFile(path, tw, th);
      img.setDevicePixelRatio(tw || th ? dpr : 1.0);
      ImageCache::instance().put(key, img);
    } catch (const std::exception&) {
      // A failed decode leaves nothing in the cache, so the next build tries the file again.
      if (errorBuilder) return errorBuilder(ctx);
      return mk<SizedBox>(width.value_or(0), height.value_or(0));
    }
  }
  auto r = mk<RawImage>(img);
  r->width = width;
  r->height = height;
  r->fit = fit;
  r->color = color;
  SemanticsConfiguration c;
  c.isImage = true;
  return mk<Semantics>(c, r);
}

}  // namespace tk
