/*
 * Finds images by a linear search through a list kept in order of use, newest at the front, and
 * drops them from the back once the count or the byte total passes its limit.
 */
#include "platform/toolkit/painting/image_cache.h"
#include <QImage>
#include <QString>
#include <optional>

namespace tk {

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
  // Removes an older image under the same key first, so its bytes leave the total.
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
  // An image that alone exceeds the byte limit is dropped too, even one just put.
  while (!entries_.empty() && (int(entries_.size()) > maximumSize || bytes_ > maximumSizeBytes)) {
    bytes_ -= entries_.back().image.sizeInBytes();
    entries_.pop_back();
  }
}

}  // namespace tk
