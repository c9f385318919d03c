/*
 * Finds finished blurs by comparing a hash of the key first and the full key second, in a list
 * kept in order of use. The hash walks the whole path, so it is worked out before the mutex is
 * taken and long shapes don't hold up other threads. The list, byte total, limits and hit count
 * are touched only under that mutex.
 */
#include "platform/toolkit/painting/mask_blur_cache.h"
#include <QImage>
#include <QPainterPath>
#include <functional>

namespace tk {

namespace {

// Each step multiplies before it mixes in the next value, so the order of path elements counts. A
// collision costs only a key comparison, since get() and put() check both.
size_t hashOf(const MaskBlurKey& k) {
  size_t h = std::hash<int>()(k.size.width()) * 31 + std::hash<int>()(k.size.height());
  auto mix = [&](double v) { h = h * 1000003u ^ std::hash<double>()(v); };
  for (double v : {k.color.a, k.color.r, k.color.g, k.color.b, k.strokeWidth, k.sigma}) mix(v);
  for (int i = 0; i < k.path.elementCount(); ++i) {
    const QPainterPath::Element e = k.path.elementAt(i);
    mix(e.x);
    mix(e.y);
    mix(double(e.type));
  }
  return h;
}

}  // namespace

bool MaskBlurKey::operator==(const MaskBlurKey& o) const {
  return size == o.size && color == o.color && strokeWidth == o.strokeWidth && sigma == o.sigma && path == o.path;
}

MaskBlurCache& MaskBlurCache::instance() {
  static MaskBlurCache c;
  return c;
}

std::optional<QImage> MaskBlurCache::get(const MaskBlurKey& key) {
  const size_t h = hashOf(key);
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->hash == h && it->key == key) {
      // Relinks the node at the front without copying its key or image.
      entries_.splice(entries_.begin(), entries_, it);
      ++hits_;
      return entries_.front().image;
    }
  return std::nullopt;
}

void MaskBlurCache::put(MaskBlurKey key, const QImage& img) {
  const size_t h = hashOf(key);
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->hash == h && it->key == key) {
      // Subtracts the old image's own size, as the new one may differ.
      bytes_ -= it->image.sizeInBytes();
      entries_.erase(it);
      break;
    }
  entries_.push_front({h, std::move(key), img});
  bytes_ += img.sizeInBytes();
  trim();
}

void MaskBlurCache::clear() {
  std::lock_guard lock(mutex_);
  // The hit count and the limits outlive a clear.
  entries_.clear();
  bytes_ = 0;
}

void MaskBlurCache::setLimits(int maxCount, qint64 maxBytes) {
  std::lock_guard lock(mutex_);
  maxCount_ = maxCount;
  maxBytes_ = maxBytes;
}

int MaskBlurCache::count() const {
  std::lock_guard lock(mutex_);
  return int(entries_.size());
}

qint64 MaskBlurCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

qint64 MaskBlurCache::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

// The caller must hold the mutex: it isn't recursive, so trim() can't lock it again.
void MaskBlurCache::trim() {
  while (!entries_.empty() && (int(entries_.size()) > maxCount_ || bytes_ > maxBytes_)) {
    bytes_ -= entries_.back().image.sizeInBytes();
    entries_.pop_back();
  }
}

}  // namespace tk
