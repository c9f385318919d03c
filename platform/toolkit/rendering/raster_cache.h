#pragma once
// Pixels of unchanged layer subtrees, kept between frames so that one that moves, turns or scales
// is composited from its image instead of drawn again.
#include "platform/toolkit/painting/picture.h"
#include <QImage>
#include <QRect>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tk {

class Layer;

// What a layer subtree draws, by value: the numbers of its offsets, transforms, clips and effects
// and the identities of its pictures and shaders (held, so no address is reused). Equal contents
// draw equal pixels under equal transforms.
struct LayerContent {
  std::vector<double> numbers;
  std::vector<std::shared_ptr<const void>> held;
  bool operator==(const LayerContent&) const = default;
  // The content of `root`'s children; nullopt when some layer below draws what the numbers cannot
  // hold (a backdrop, a platform view, a follower or a layer the toolkit does not know).
  static std::optional<LayerContent> of(const Layer& root);
};

// The raster cache of one window: one image per layer, made from the layer's picture at the
// frame's scale once the same content was composited in `reuseBeforeCaching` frames before, and
// dropped in the first frame that does not composite it (content changed or layer gone). Images
// stay within `maxBytes` in all. The binding owns it; scene builders borrow it for one frame.
class RasterCache {
 public:
  explicit RasterCache(size_t maxBytes = size_t(48) << 20) : maxBytes_(maxBytes) {}
  // How a cached image lands on the device.
  struct Placement {
    QTransform toImage;        // the layer's coordinates to the image's pixels
    QTransform imageToDevice;  // the image's pixels to device pixels
    QSize size;
    bool turned = false;       // drawn under a rotation: sampled bilinearly
  };
  // A kept image, rasterised on first use (on the raster thread) from `source`.
  struct Slot {
    PicturePtr source;
    Placement placement;
    QImage image;
    // The image, rasterised now if it is not yet.
    const QImage& rasterised();
  };
  // Starts a frame whose device is `device` (pixels).
  void beginFrame(QRect device);
  // Drops what the frame did not use.
  void endFrame();
  // The placement of `content` drawn under the device transform `m` (`drawn`: where it paints, in
  // the layer's coordinates); nullopt when its image could not stand in for it (skewed, too big,
  // off the device).
  std::optional<Placement> place(const QTransform& m, const Rect& drawn) const;
  // Notes that this frame composites `layer` with `content`; true when the frame before did too
  // (then its picture may be drawn from an image).
  bool note(const Layer& layer, LayerContent content);
  // The image to draw a noted layer from at `at`: kept from earlier frames, or new once content and
  // placement were reused often enough and it fits in the bound (`source`, the subtree's picture,
  // fills it); null otherwise.
  std::shared_ptr<Slot> slotFor(const Layer& layer, const Placement& at, const PicturePtr& source);
  size_t bytes() const { return bytes_; }
  size_t maxBytes() const { return maxBytes_; }
  void setMaxBytes(size_t b) { maxBytes_ = b; }
  // Images kept, and how many the current (or last) frame draws from.
  size_t images() const;
  int slotsUsed() const { return slotsUsed_; }
  void clear();
  // Frames a content must have been seen in before its image is made.
  int reuseBeforeCaching = 2;
  bool enabled = true;

 private:
  struct Entry {
    std::weak_ptr<const Layer> layer;
    LayerContent content{};
    int uses = 0;  // earlier frames in a row with this content
    std::optional<Placement> placement{};
    int placementUses = 0;  // earlier frames in a row with this placement
    uint64_t frame = 0;
    std::shared_ptr<Slot> slot{};
    size_t bytes = 0;
  };
  size_t maxBytes_;
  size_t bytes_ = 0;
  uint64_t frame_ = 0;
  int slotsUsed_ = 0;
  QRect device_;
  std::unordered_map<const Layer*, Entry> entries_;
};

}  // namespace tk
