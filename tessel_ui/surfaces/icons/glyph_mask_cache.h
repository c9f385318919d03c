#pragma once
// The coverage masks of glyphs, kept so that a glyph painted again is blitted in its colour
// instead of being rebuilt from its paths.
#include "platform/toolkit/painting/canvas.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QtGlobal>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tessel {

// What a glyph's mask depends on: the glyph object, its fill, the device scale on both axes, the
// sub-pixel offset in quarters of a pixel, and whether it is cut to its grid square (a glyph
// that paints beyond the square is clipped when it is drawn through a layer). Not the colour.
struct GlyphMaskKey {
  const Glyph* glyph = nullptr;
  double fill = 0, scaleX = 1, scaleY = 1;
  int subX = 0, subY = 0;
  bool clipped = false;
  bool operator==(const GlyphMaskKey&) const = default;
};

// A bounded cache of glyph masks (coverage) and of their last two colourings, least recently used
// evicted first beyond its byte limit; a new colour colours the kept coverage. A mask is made only for a key asked for a second time while it is missing, so that a fill or a
// scale that changes every frame (a glyph animating between fills, a page scaling in) draws
// through its paths instead of churning the cache. Each mask keeps its glyph alive, so that the
// glyph's address is not reused while the mask is kept. Safe to use from several painting threads.
class GlyphMaskCache {
 public:
  static constexpr qint64 kDefaultBytes = 8ll * 1024 * 1024;
  explicit GlyphMaskCache(qint64 maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}
  // The cache every glyph icon paints through; lives for the process.
  static GlyphMaskCache& shared();
  // The mask kept for `key` (now the most recently used) in `color`; else the coverage (Alpha8)
  // that `make` gives (called outside the lock and kept), when the key was missed before; else
  // nothing. The image's position is the mask's, relative to the glyph's device origin.
  std::optional<tk::DeviceImage> get(const GlyphMaskKey& key, const GlyphPtr& glyph, tk::Color color,
                                     const std::function<tk::DeviceImage()>& make);
  void clear();
  // Lowering the limit evicts at once.
  void setMaxBytes(qint64 maxBytes);
  int count() const;
  qint64 bytes() const;
  // How many gets found their mask, and how many masks were made.
  qint64 hits() const;
  qint64 made() const;

 private:
  struct Hash {
    size_t operator()(const GlyphMaskKey& k) const;
  };
  struct Tint {
    QRgb premultiplied = 0;
    QImage image;
  };
  struct Entry {
    GlyphMaskKey key;
    GlyphPtr glyph;
    tk::DeviceImage coverage;
    Tint tints[2];  // the latest first
    qint64 bytes;
  };
  // `coverage` in the kept entry of `key`, coloured `rgb` and kept with it (now its latest tint).
  std::optional<tk::DeviceImage> tinted(const GlyphMaskKey& key, const tk::DeviceImage& coverage, QRgb rgb);
  void trim();
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recent first
  std::unordered_map<GlyphMaskKey, std::list<Entry>::iterator, Hash> index_;
  std::unordered_set<size_t> missed_;  // hashes of keys missed once
  qint64 maxBytes_;
  qint64 bytes_ = 0, hits_ = 0, made_ = 0;
};

}  // namespace tessel
