/*
 * Keeps glyph coverage and its coloured copies in a list ordered by use, with a map of iterators
 * into it. A hit in a known colour is answered under the lock; a first miss only notes the key's
 * hash, and a second one makes the mask. Making and colouring run with the lock released, so the
 * key is looked up again before a result is stored. Changes in size are booked in bytes_, after
 * which trim evicts from the back.
 */
#include "tessel_ui/surfaces/icons/glyph_mask_cache.h"

#include <bit>
#include <cstdint>

namespace tessel {

namespace {

// Entries are counted with what keeps them besides their pixels.
constexpr qint64 kEntryOverhead = 160;
// The missed keys are forgotten in one go beyond this many.
constexpr size_t kMissedKept = 4096;

size_t mix(size_t h, uint64_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

// `coverage` (Alpha8) in the premultiplied colour `rgb`.
QImage colour(const QImage& coverage, QRgb rgb) {
  const uint a = qAlpha(rgb), r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
  QRgb table[256];
  // Adding 127 rounds to the nearest value: 128 * 127 / 255 is 63.75 and gives 64. Scaling all
  // four channels alike keeps the pixel premultiplied.
  for (uint v = 0; v < 256; ++v) table[v] = qRgba((r * v + 127) / 255, (g * v + 127) / 255, (b * v + 127) / 255, (a * v + 127) / 255);
  QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
  const int width = coverage.width(), height = coverage.height();
  for (int y = 0; y < height; ++y) {
    // Goes row by row because QImage pads its rows to four bytes, and the two formats differ in
    // row length.
    const uchar* in = coverage.constScanLine(y);
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) o[x] = table[in[x]];
  }
  return out;
}

}  // namespace

size_t GlyphMaskCache::Hash::operator()(const GlyphMaskKey& k) const {
  // Adding 0.0 makes -0 hash as +0, which compares equal to it.
  size_t h = std::hash<const void*>()(k.glyph);
  h = mix(h, std::bit_cast<uint64_t>(k.fill + 0.0));
  h = mix(h, std::bit_cast<uint64_t>(k.scaleX + 0.0));
  h = mix(h, std::bit_cast<uint64_t>(k.scaleY + 0.0));
  // The painter's offsets are 0 to 3, so the three fields do not overlap: 1, 2 and true give 1 +
  // 512 + 65536.
  return mix(h, uint64_t(k.subX) | uint64_t(k.subY) << 8 | uint64_t(k.clipped) << 16);
}

GlyphMaskCache& GlyphMaskCache::shared() {
  static GlyphMaskCache cache;
  return cache;
}

std::optional<tk::DeviceImage> GlyphMaskCache::get(const GlyphMaskKey& key, const GlyphPtr& glyph, tk::Color color,
                                                   const std::function<tk::DeviceImage()>& make) {
  const QRgb rgb = qPremultiply(color.qt().rgba());
  tk::DeviceImage coverage;
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
      // Splicing moves the node without invalidating iterators, so index_ needs no update.
      entries_.splice(entries_.begin(), entries_, it->second);
      ++hits_;
      Entry& e = *it->second;
      for (Tint& t : e.tints) {
        // An empty slot has the value 0, the same as a fully transparent colour, so the image must
        // be checked too.
        if (t.image.isNull() || t.premultiplied != rgb) continue;
        std::swap(t, e.tints[0]);
        return tk::DeviceImage{e.tints[0].image, e.coverage.topLeft};
      }
      // The copy shares its pixels with the entry and outlives it, should another thread evict the
      // entry once the lock is gone.
      coverage = e.coverage;
      kept = true;
    } else {
      const size_t hash = Hash()(key);
      if (missed_.insert(hash).second) {
        // This drops the hash just added as well, so that key has to be missed twice more.
        if (missed_.size() > kMissedKept) missed_.clear();
        return std::nullopt;
      }
      missed_.erase(hash);
    }
  }
  if (!kept) {
    coverage = make();
    std::lock_guard lock(mutex_);
    ++made_;
    // Another thread may have made it meanwhile: the first one is kept.
    const qint64 size = coverage.image.sizeInBytes() + kEntryOverhead;
    // A mask larger than the whole limit is returned but not kept; storing it would only empty the
    // cache.
    if (!index_.count(key) && size <= maxBytes_) {
      entries_.push_front(Entry{key, glyph, coverage, {}, size});
      index_.emplace(key, entries_.begin());
      bytes_ += size;
      trim();
    }
  }
  return tinted(key, coverage, rgb);
}

std::optional<tk::DeviceImage> GlyphMaskCache::tinted(const GlyphMaskKey& key, const tk::DeviceImage& coverage, QRgb rgb) {
  // An empty image is still an answer, distinct from the nullopt of a first miss.
  if (coverage.image.isNull()) return tk::DeviceImage{};
  QImage image = colour(coverage.image, rgb);
  std::lock_guard lock(mutex_);
  // The entry may have been evicted, or never stored; the coloured image is then returned without
  // being kept.
  if (auto it = index_.find(key); it != index_.end()) {
    Entry& e = *it->second;
    const qint64 before = e.bytes;
    e.tints[1] = std::move(e.tints[0]);
    e.tints[0] = Tint{rgb, image};
    // A 20 x 20 mask with one tint counts 400 + 160 + 1600 = 2160 bytes; an empty slot adds 0.
    e.bytes = e.coverage.image.sizeInBytes() + kEntryOverhead + e.tints[0].image.sizeInBytes() + e.tints[1].image.sizeInBytes();
    bytes_ += e.bytes - before;
    trim();
  }
  return tk::DeviceImage{image, coverage.topLeft};
}

// The caller must hold mutex_, which is not recursive. The entry's size and key are read before
// pop_back destroys them.
void GlyphMaskCache::trim() {
  while (bytes_ > maxBytes_ && !entries_.empty()) {
    bytes_ -= entries_.back().bytes;
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

// The hit and made counters run on; only the contents and their size are reset.
void GlyphMaskCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  index_.clear();
  missed_.clear();
  bytes_ = 0;
}

void GlyphMaskCache::setMaxBytes(qint64 maxBytes) {
  std::lock_guard lock(mutex_);
  maxBytes_ = maxBytes;
  trim();
}

int GlyphMaskCache::count() const {
  std::lock_guard lock(mutex_);
  return int(entries_.size());
}

qint64 GlyphMaskCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

qint64 GlyphMaskCache::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

qint64 GlyphMaskCache::made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

}  // namespace tessel
