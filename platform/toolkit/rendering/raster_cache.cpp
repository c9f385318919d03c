/*
 * Decides which layer subtrees are worth keeping as images, and makes those images. Within a
 * frame, beginFrame comes first, then note() compares a layer's content with that of the previous
 * frame, slotFor() hands out or creates an image for a placement, and endFrame() drops what was
 * not noted. An image's memory is counted when its slot is created, but its pixels are drawn
 * later, on the first call of rasterised(). The frame number ties these steps together: an entry
 * is current just when its number equals the cache's.
 */
#include "platform/toolkit/rendering/raster_cache.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/layer_link.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <Qt>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tk {

namespace {

void push(std::vector<double>& out, std::initializer_list<double> vs) { out.insert(out.end(), vs); }
void pushMatrix(std::vector<double>& out, const QTransform& m) {
  push(out, {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()});
}
void pushColorFilter(std::vector<double>& out, const ColorFilter& f) {
  push(out, {double(int(f.kind)), double(int(f.mode)), f.color.a, f.color.r, f.color.g, f.color.b});
  out.insert(out.end(), f.matrix.begin(), f.matrix.end());
}

// Appends what `l` and its subtree draw; false for a layer whose drawing the numbers cannot hold.
bool describe(const Layer& l, LayerContent& c) {
  std::vector<double>& n = c.numbers;
  // The kind goes first, so equal numbers from layers of different kinds do not compare equal.
  n.push_back(double(int(l.kind())));
  switch (l.kind()) {
    case LayerKind::picture: {
      const auto& p = static_cast<const PictureLayer&>(l);
      // Pictures are compared by pointer: one recorded again counts as new content even if it
      // draws the same.
      c.held.push_back(p.picture);
      return true;
    }
    case LayerKind::container:
      break;
    case LayerKind::offset:
    case LayerKind::leader: {
      const auto& o = static_cast<const OffsetLayer&>(l);
      push(n, {o.offset.dx, o.offset.dy});
      break;
    }
    case LayerKind::transform:
      pushMatrix(n, static_cast<const TransformLayer&>(l).transform);
      break;
    case LayerKind::opacity: {
      const auto& o = static_cast<const OpacityLayer&>(l);
      push(n, {o.alpha, o.offset.dx, o.offset.dy});
      break;
    }
    case LayerKind::clipRect:
    case LayerKind::clipRRect:
    case LayerKind::clipPath: {
      const auto& cl = static_cast<const ClipPathLayer&>(l);
      // The element count precedes the elements, so the numbers of a path cannot run into those
      // that follow.
      push(n, {double(int(cl.clip)), double(cl.path.elementCount()), double(int(cl.path.fillRule()))});
      for (int i = 0; i < cl.path.elementCount(); ++i) {
        const QPainterPath::Element e = cl.path.elementAt(i);
        push(n, {double(int(e.type)), e.x, e.y});
      }
      break;
    }
    case LayerKind::colorFilter:
      pushColorFilter(n, static_cast<const ColorFilterLayer&>(l).filter);
      break;
    case LayerKind::imageFilter:
      n.push_back(static_cast<const ImageFilterLayer&>(l).sigma);
      break;
    case LayerKind::shaderMask: {
      const auto& m = static_cast<const ShaderMaskLayer&>(l);
      c.held.push_back(m.shader);
      push(n, {m.maskRect.left, m.maskRect.top, m.maskRect.right, m.maskRect.bottom, double(int(m.blendMode))});
      break;
    }
    case LayerKind::backdropFilter:
    case LayerKind::follower:
    case LayerKind::platformView:
    case LayerKind::custom:
      return false;
  }
  const auto* container = dynamic_cast<const ContainerLayer*>(&l);
  if (!container) return false;
  // The child count records the nesting: a container holding A and B differs from one holding A
  // with B as its sibling.
  n.push_back(double(container->children().size()));
  for (const LayerPtr& child : container->children())
    if (!describe(*child, c)) return false;
  return true;
}

// Numbers equal to a 1/1024 of a pixel place an image alike.
bool near(double a, double b) { return std::abs(a - b) < 1.0 / 1024; }
// Ignores imageToDevice, so a layer that moves by whole pixels or just turns keeps its image. A
// reused slot therefore still holds the imageToDevice of the frame that made it; the current one
// is in the placement passed to slotFor.
bool samePlacement(const RasterCache::Placement& a, const RasterCache::Placement& b) {
  const QTransform &p = a.toImage, &q = b.toImage;
  return a.size == b.size && a.turned == b.turned && near(p.m11(), q.m11()) && near(p.m12(), q.m12()) && near(p.m21(), q.m21()) &&
         near(p.m22(), q.m22()) && near(p.dx(), q.dx()) && near(p.dy(), q.dy());
}

}  // namespace

// Leaves out the root's own properties, so a change to its offset or transform alone does not
// change the content.
std::optional<LayerContent> LayerContent::of(const Layer& root) {
  LayerContent c;
  const auto* container = dynamic_cast<const ContainerLayer*>(&root);
  if (!container) return std::nullopt;
  for (const LayerPtr& child : container->children())
    if (!describe(*child, c)) return std::nullopt;
  return c;
}

const QImage& RasterCache::Slot::rasterised() {
  // Bands of one frame drawing the same slot share one image: the first makes it.
  static std::recursive_mutex making;
  // The mutex is static, so it serialises drawing for all slots, not just this one.
  std::lock_guard lock(making);
  if (image.isNull() && !placement.size.isEmpty()) {
    image = QImage(placement.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PainterCanvas c(p, 1.0);
    c.transform(placement.toImage);
    if (source) source->playback(c);
    c.finish();
    // The pixels replace the picture from here on, so the slot lets go of it.
    source.reset();
  }
  return image;
}

void RasterCache::beginFrame(QRect device) {
  ++frame_;
  slotsUsed_ = 0;
  device_ = device;
}

void RasterCache::endFrame() {
  // Added up afresh from the survivors, since note() drops images without lowering the total
  // during the frame.
  bytes_ = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.frame != frame_ || it->second.layer.expired()) {
      it = entries_.erase(it);
      continue;
    }
    bytes_ += it->second.bytes;
    ++it;
  }
}

void RasterCache::clear() {
  entries_.clear();
  bytes_ = 0;
}

size_t RasterCache::images() const {
  return size_t(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return bool(e.second.slot); }));
}

std::optional<RasterCache::Placement> RasterCache::place(const QTransform& m, const Rect& drawn) const {
  if (drawn.isEmpty() || m.m13() != 0 || m.m23() != 0 || m.m33() != 1) return std::nullopt;
  Placement at;
  QRect r;
  if (m.m12() == 0 && m.m21() == 0 && m.m11() > 0 && m.m22() > 0) {
    // Unturned: the image keeps the device's pixel grid, so it is copied, not resampled.
    r = m.mapRect(drawn.qt()).toAlignedRect().adjusted(-1, -1, 1, 1);
    // Qt applies the left factor first. With `drawn` from 0 to 100 and a shift of 10.25, r.x() is
    // 9 and the shift inside the image 1.25; at 13.25 they are 12 and again 1.25, so the image
    // fits both. At 13.5 the inner shift is 1.5 and the image has to be made anew.
    at.toImage = m * QTransform::fromTranslate(-r.x(), -r.y());
    at.imageToDevice = QTransform::fromTranslate(r.x(), r.y());
  } else {
    // Turned by a rotation with an even scale: drawn unturned at that scale, then turned.
    const double det = m.determinant();
    // A mirrored layer has a negative determinant and is refused; a half turn (m11 and m22 both
    // -1) has determinant 1 and passes.
    if (det <= 0) return std::nullopt;
    const double s = std::sqrt(det);
    // A rotation scaled by s has m11 equal to m22, m12 equal to -m21 and determinant s * s. A
    // quarter turn at scale 2 has m12 = 2 and m21 = -2, which gives 4 and s = 2. Skewed or uneven
    // scales fail here.
    if (std::abs(m.m11() - m.m22()) > 1e-6 * s || std::abs(m.m12() + m.m21()) > 1e-6 * s) return std::nullopt;
    const QTransform scaled = QTransform::fromScale(s, s);
    r = scaled.mapRect(drawn.qt()).toAlignedRect().adjusted(-1, -1, 1, 1);
    at.toImage = scaled * QTransform::fromTranslate(-r.x(), -r.y());
    // Steps back from image pixels to the layer's coordinates, then applies the full transform.
    at.imageToDevice = QTransform::fromTranslate(r.x(), r.y()) * QTransform::fromScale(1 / s, 1 / s) * m;
    at.turned = true;
  }
  at.size = r.size();
  // Half the device at most: whole pages are drawn, not kept.
  const double area = double(r.width()) * r.height();
  if (area > 0.5 * double(device_.width()) * device_.height() || r.width() > 8192 || r.height() > 8192) return std::nullopt;
  if (!at.imageToDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(at.size))).intersects(QRectF(device_))) return std::nullopt;
  return at;
}

bool RasterCache::note(const Layer& layer, LayerContent content) {
  Entry& e = entries_[&layer];
  // Entries are keyed by address, so one left by a destroyed layer is replaced when a new layer
  // gets the same address.
  if (e.layer.lock().get() != &layer) e = Entry{layer.weak_from_this()};
  if (e.frame == frame_) return false;  // composited twice in one frame: kept out
  // A gap of even one frame breaks the run and starts the count again.
  const bool steady = e.frame + 1 == frame_ && e.content == content;
  if (steady) {
    ++e.uses;
  } else {
    e.content = std::move(content);
    e.uses = 0;
    e.placement.reset();
    e.placementUses = 0;
    e.slot.reset();
    e.bytes = 0;
  }
  e.frame = frame_;
  return steady;
}

// Needs note() for the same layer earlier in this frame. With reuseBeforeCaching at 2, a layer
// first noted in frame 10 has `uses` 1 in frame 11 and 2 in frame 12, the earliest frame that can
// give it an image, provided its placement also held since frame 11.
std::shared_ptr<RasterCache::Slot> RasterCache::slotFor(const Layer& layer, const Placement& at, const PicturePtr& source) {
  auto it = entries_.find(&layer);
  if (it == entries_.end() || it->second.frame != frame_) return nullptr;
  Entry& e = it->second;
  if (e.placement && samePlacement(*e.placement, at)) {
    ++e.placementUses;
    if (e.slot) {
      ++slotsUsed_;
      return e.slot;
    }
  } else {
    e.placement = at;
    e.placementUses = 0;
    e.slot.reset();
    // The min keeps the unsigned total from wrapping below zero.
    bytes_ -= std::min(bytes_, e.bytes);
    e.bytes = 0;
  }
  // These tests gate new images; a kept one with the same placement was already returned above.
  if (!enabled || e.uses < reuseBeforeCaching || e.placementUses < 1) return nullptr;
  // Four bytes a pixel: a 200 by 100 image needs 80000 bytes.
  const size_t need = size_t(at.size.width()) * size_t(at.size.height()) * 4;
  if (bytes_ + need > maxBytes_) return nullptr;
  e.slot = std::make_shared<Slot>(Slot{source, at, QImage()});
  e.bytes = need;
  bytes_ += need;
  ++slotsUsed_;
  return e.slot;
}

}  // namespace tk
