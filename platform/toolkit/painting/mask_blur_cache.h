#pragma once
// The cache of blurred shape masks (shadows), bounded by count and bytes.
#include "platform/toolkit/foundation/geometry.h"
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QtGlobal>
#include <list>
#include <mutex>
#include <optional>

namespace tk {

// What a blurred mask is drawn from: the shape in device pixels relative to the image's corner,
// the image's size, the fill colour, the stroke width (negative for a fill) and the device sigma.
struct MaskBlurKey {
  QPainterPath path;
  QSize size;
  Color color;
  double strokeWidth = -1;
  double sigma = 0;
  bool operator==(const MaskBlurKey& o) const;
};

// The process-wide cache of blurred masks, so that a shadow painted again unchanged is not
// blurred again; least recently used evicted first beyond its count or byte limit. Holds copies
// (shared pixels) of the images it is given. Safe to use from several painting threads.
class MaskBlurCache {
 public:
  static MaskBlurCache& instance();
  std::optional<QImage> get(const MaskBlurKey& key);
  void put(MaskBlurKey key, const QImage& img);
  void clear();
  // Limits; lowering one trims at the next put.
  void setLimits(int maxCount, qint64 maxBytes);
  int count() const;
  qint64 bytes() const;
  // How many gets found their mask.
  qint64 hits() const;

 private:
  void trim();
  struct Entry {
    size_t hash;
    MaskBlurKey key;
    QImage image;
  };
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recent first
  qint64 bytes_ = 0, hits_ = 0;
  int maxCount_ = 64;
  qint64 maxBytes_ = 32ll * 1024 * 1024;
};

}  // namespace tk
