/*
 * Turns a tree of layers into one recorded picture plus the device area that changed since the
 * last frame, and can replay part of such a tree onto a canvas. An effect layer pushes itself on a
 * SceneBuilder, adds its children and pops. The builder keeps parallel stacks of transform, effect
 * key, blur reach and clip, and compares where pictures land with the previous FrameRecord;
 * build() completes the damage and stores the new record. BackdropReplay walks a tree in paint
 * order up to a target layer, drawing what lies below it and collecting a key of what it drew.
 */
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/rendering/layer_link.h"
#include "platform/toolkit/rendering/raster_cache.h"
#include <QDebug>
#include <QImage>
#include <cstring>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <typeinfo>
#include <utility>

namespace tk {

QString demangledName(const std::type_info& t);
QString Layer::describe() const { return demangledName(typeid(*this)); }
void Layer::remove() {
  if (!parent_) return;
  auto& v = parent_->children_;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->get() == this) {
      // Cleared before the erase: dropping the pointer may destroy this layer, after which no
      // member may be touched.
      parent_ = nullptr;
      v.erase(it);
      return;
    }
}

void ContainerLayer::append(LayerPtr child) {
  // A layer has one parent: taking it from another container first keeps that container from
  // listing a child that points elsewhere. `child` must not be null.
  if (child->parent_ && child->parent_ != this) child->remove();
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ContainerLayer::removeAllChildren() {
  for (auto& c : children_)
    if (c->parent_ == this) c->parent_ = nullptr;
  children_.clear();
}

void ContainerLayer::addChildrenToScene(SceneBuilder& b) {
  for (auto& c : children_) {
    b.enterLayer(*c);
    c->addToScene(b);
    b.leaveLayer(*c);
  }
}

QString ContainerLayer::dumpTree(int indent) const {
  QString s = QString(indent * 2, ' ') + describe() + "\n";
  for (auto& c : children_) {
    if (auto* cl = dynamic_cast<ContainerLayer*>(c.get())) s += cl->dumpTree(indent + 1);
    else s += QString((indent + 1) * 2, ' ') + c->describe() + "\n";
  }
  return s;
}

void OffsetLayer::addToScene(SceneBuilder& b) {
  b.pushOffset(offset);
  // addChildrenCached returns false before it has drawn anything, so the children are then added
  // the plain way and not twice.
  if (!repaintBoundary || !b.addChildrenCached(*this)) addChildrenToScene(b);
  b.pop();
}

QString OffsetLayer::describe() const { return QString("OffsetLayer offset=(%1, %2)").arg(offset.dx).arg(offset.dy); }
void TransformLayer::addToScene(SceneBuilder& b) {
  b.pushTransform(transform);
  addChildrenToScene(b);
  b.pop();
}

QString TransformLayer::describe() const {
  return QString("TransformLayer [%1 %2 %3 %4 %5 %6]")
      .arg(transform.m11()).arg(transform.m12()).arg(transform.m21()).arg(transform.m22()).arg(transform.dx()).arg(transform.dy());
}

void OpacityLayer::addToScene(SceneBuilder& b) {
  // Fully transparent children are not visited, so they are missing from this frame's record; if
  // they showed last frame, build() damages the places they left.
  if (alpha <= 0) return;
  b.pushOpacity(alpha, offset);
  addChildrenToScene(b);
  b.pop();
}

QString OpacityLayer::describe() const { return QString("OpacityLayer alpha=%1").arg(alpha); }
void ClipPathLayer::addToScene(SceneBuilder& b) {
  b.pushClip(path, clip);
  addChildrenToScene(b);
  b.pop();
}

QString ClipPathLayer::describe() const {
  QString k = kind_ == LayerKind::clipRect ? "ClipRectLayer" : kind_ == LayerKind::clipRRect ? "ClipRRectLayer" : "ClipPathLayer";
  return k + QString(" bounds=(%1, %2, %3, %4)").arg(clipBounds.left).arg(clipBounds.top).arg(clipBounds.right).arg(clipBounds.bottom);
}

void ColorFilterLayer::addToScene(SceneBuilder& b) {
  b.pushColorFilter(filter);
  addChildrenToScene(b);
  b.pop();
}

void ImageFilterLayer::addToScene(SceneBuilder& b) {
  b.pushImageFilter(sigma);
  addChildrenToScene(b);
  b.pop();
}

QString ImageFilterLayer::describe() const { return QString("ImageFilterLayer sigma=%1").arg(sigma); }
void ShaderMaskLayer::addToScene(SceneBuilder& b) {
  b.pushShaderMask(shader, maskRect, blendMode);
  addChildrenToScene(b);
  b.pop();
}

void BackdropFilterLayer::addToScene(SceneBuilder& b) {
  b.pushBackdropFilter(sigma, colorFilter, this);
  addChildrenToScene(b);
  b.pop();
}

QString BackdropFilterLayer::describe() const {
  return QString("BackdropFilterLayer sigma=%1%2").arg(sigma).arg(colorFilter ? " colorFilter" : "");
}

void PictureLayer::addToScene(SceneBuilder& b) { b.addPicture(*this); }
QString PictureLayer::describe() const {
  return QString("PictureLayer bounds=(%1, %2, %3, %4) ops=%5")
      .arg(canvasBounds.left).arg(canvasBounds.top).arg(canvasBounds.right).arg(canvasBounds.bottom)
      .arg(picture ? int(picture->opCount()) : 0);
}

void PlatformViewLayer::addToScene(SceneBuilder& b) { b.addPlatformView(*this); }

namespace {
// Folds values into an effect key.
size_t mix(size_t seed, double v) {
  // The shifted seed makes the result depend on order, so the same effects nested the other way
  // round give another key.
  return seed ^ (std::hash<double>()(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
size_t mix(size_t seed, std::initializer_list<double> vs) {
  for (double v : vs) seed = mix(seed, v);
  return seed;
}
size_t mixTransform(size_t seed, const QTransform& m) {
  return mix(seed, {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()});
}
size_t mixColorFilter(size_t seed, const ColorFilter& f) {
  seed = mix(seed, {double(f.kind), f.color.a, f.color.r, f.color.g, f.color.b, double(f.mode)});
  for (double v : f.matrix) seed = mix(seed, v);
  return seed;
}
}  // namespace

SceneBuilder::SceneBuilder(double dpr, FrameRecord* previous, RasterCache* cache) : cache_(cache), dpr_(dpr), previous_(previous) {
  // The bottom entries are never popped, so back() is valid outside every layer. Device pixels are
  // the root space: at a dpr of 2, a unit square covers 2 by 2 pixels.
  tf_.push_back(QTransform::fromScale(dpr, dpr));
  effects_.push_back(0);
  reach_.push_back(0);
  clips_.push_back(kNoClip);
}

void SceneBuilder::enter(const QTransform& tf, size_t effect) {
  // One entry goes on each of the four stacks, and every caller adds one to pushes_, so a single
  // pop() undoes both. Reach and clip are inherited; pushImageFilter and pushClip change them
  // afterwards.
  tf_.push_back(tf);
  effects_.push_back(effect);
  reach_.push_back(reach_.back());
  clips_.push_back(clips_.back());
}

bool SceneBuilder::skipPush() {
  if (!stopped_) return false;
  // Layers still call pop() after the stop, so a placeholder with zero restores keeps the stacks
  // even without touching the canvas.
  enter(tf_.back(), effects_.back());
  pushes_.push_back(Push{0, nullptr, Rect(), BlendMode::dstIn});
  return true;
}

void SceneBuilder::enterLayer(const Layer& l) {
  // From here on pushes, pictures and platform views add nothing: the stop layer itself is left
  // out along with what is painted after it.
  if (&l == stopAt_) stopped_ = true;
}

void SceneBuilder::leaveLayer(const Layer& l) {
  // A build that is not tracking leaves the flag alone, so the next tracked frame still sees the
  // layer as changed.
  if (tracking()) const_cast<Layer&>(l).fresh = false;
}

// Qt applies the left factor first, so the child's offset goes on the left: with a dpr of 2, an
// offset of (10, 5) puts the origin at device (20, 10).
void SceneBuilder::pushOffset(Offset o) {
  if (skipPush()) return;
  out_->save();
  out_->translate(o.dx, o.dy);
  // Where the pictures land is in their device rectangles; the offset adds no effect.
  enter(QTransform::fromTranslate(o.dx, o.dy) * tf_.back(), effects_.back());
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushTransform(const QTransform& t) {
  if (skipPush()) return;
  out_->save();
  out_->transform(t);
  // A rotation or skew can keep a picture's bounding rectangle: the matrix is part of the key.
  enter(t * tf_.back(), mixTransform(mix(effects_.back(), 1), t));
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

// The children fade as a group when the save layer is restored. Alpha enters the key because a
// fade changes pixels while the rectangles stay put.
void SceneBuilder::pushOpacity(double alpha, Offset o) {
  if (skipPush()) return;
  Paint p;
  p.color = Color(alpha, 0, 0, 0);
  out_->save();
  out_->translate(o.dx, o.dy);
  out_->saveLayer(std::nullopt, p);
  enter(QTransform::fromTranslate(o.dx, o.dy) * tf_.back(), mix(effects_.back(), {2, alpha}));
  pushes_.push_back(Push{2, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushClip(const QPainterPath& path, Clip clip) {
  if (skipPush()) return;
  out_->save();
  out_->clipPath(path, clip != Clip::hardEdge);
  int n = 1;
  if (clip == Clip::antiAliasWithSaveLayer) {
    out_->saveLayer(std::nullopt, Paint());
    n = 2;
  }
  // The clip in device space: its path under the current transform.
  size_t key = mixTransform(mix(effects_.back(), {3, double(clip)}), tf_.back());
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    key = mix(key, {double(e.type), e.x, e.y});
  }
  enter(tf_.back(), key);
  // Only the bounding box of the path narrows the damage; the exact shape is in the key, so a
  // change of shape within the same box still redraws.
  clips_.back() = clips_.back().intersected(tf_.back().mapRect(path.boundingRect()));
  pushes_.push_back(Push{n, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushColorFilter(const ColorFilter& f) {
  if (skipPush()) return;
  Paint p;
  p.color = colors::black;
  p.colorFilter = f;
  out_->saveLayer(std::nullopt, p);
  enter(tf_.back(), mixColorFilter(mix(effects_.back(), 4), f));
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushImageFilter(double sigma) {
  if (skipPush()) return;
  Paint p;
  p.color = colors::black;
  p.imageBlurSigma = sigma;
  out_->saveLayer(std::nullopt, p);
  enter(tf_.back(), mixTransform(mix(effects_.back(), {5, sigma}), tf_.back()));
  // A change below the blur shows as far as the blur carries it.
  reach_.back() += 3 * std::max(0.0, sigma) * std::sqrt(std::abs(tf_.back().determinant()));
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushShaderMask(const Shader& s, const Rect& r, BlendMode m) {
  if (skipPush()) return;
  out_->saveLayer(std::nullopt, Paint());
  // Gradients are immutable and shared: the mask's identity stands for its stops.
  enter(tf_.back(), mixTransform(mix(effects_.back(), {6, double(reinterpret_cast<uintptr_t>(s.get())), r.left, r.top, r.right,
                                                       r.bottom, double(m)}),
                                 tf_.back()));
  pushes_.push_back(Push{1, s, r, m});
}

void SceneBuilder::pushBackdropFilter(double sigma, const std::optional<ColorFilter>& f, const Layer* layer) {
  if (skipPush()) return;
  Paint p;
  p.imageBlurSigma = sigma;
  p.colorFilter = f;
  out_->save();
  out_->drawBackdrop(p);
  size_t key = mix(effects_.back(), {7, sigma});
  if (f) key = mixColorFilter(key, *f);
  // The backdrop rewrites its clip and reads as far around it as the blur reaches (drawBackdrop).
  // (Unclipped, it is the whole device; kept within what a QRect holds.)
  const QRectF area =
      QTransform::fromScale(dpr_, dpr_).mapRect(out_->visiblePart(Rect::largest()).qt()).intersected(QRectF(-1e8, -1e8, 2e8, 2e8));
  const double reach = std::ceil(3 * std::max(0.0, sigma) * std::sqrt(std::abs(tf_.back().determinant())));
  backdrops_.push_back(Backdrop{area, reach});
  if (tracking() && layer) {
    // Like a picture: new, gone, moved, reordered or under other effects, it redraws its area.
    const Placed now{area, key};
    current_.pictures[layer] = now;
    current_.order.push_back(layer);
    auto it = previous_->pictures.find(layer);
    const bool seen = it != previous_->pictures.end();
    if (layer->fresh || !seen || it->second.rect != area || it->second.effects != key) {
      damage_ += area.toAlignedRect();
      if (seen) damage_ += it->second.rect.toAlignedRect();
    }
  }
  // Children are painted over the backdrop and are not blurred by it, so the reach stays as it
  // was; they take the key, and a new sigma redraws them too.
  enter(tf_.back(), key);
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pop() {
  if (pushes_.empty()) return;
  Push p = pushes_.back();
  pushes_.pop_back();
  // The mask goes over the children while their layer is still open; after the restore it would
  // blend with everything below. A placeholder from skipPush has no restores and draws no mask.
  if (p.mask && p.restores > 0) {
    Paint paint;
    paint.shader = p.mask;
    paint.blendMode = p.maskMode;
    out_->drawRect(p.maskRect, paint);
  }
  for (int i = 0; i < p.restores; ++i) out_->restore();
  tf_.pop_back();
  effects_.pop_back();
  reach_.pop_back();
  clips_.pop_back();
}

void SceneBuilder::addPicture(const PictureLayer& layer) {
  if (!layer.picture || stopped_) return;
  // Damage covers where the picture paints inside the clips around it, not the whole boundary it
  // belongs to; what it draws beyond its boundary's box (a card's shadow, a card sliding out) counts.
  // Only a picture whose painting has no bounds of its own is held to its boundary's box.
  Rect area = layer.picture->drawnBounds();
  if (area.width() > kUnboundedSide || area.height() > kUnboundedSide) area = area.intersect(layer.canvasBounds);
  QRectF dev = area.isEmpty() ? QRectF() : tf_.back().mapRect(area.qt()).intersected(clips_.back());
  // A turned picture may be drawn from a resampled image, which spreads a little.
  const double pad = usesCache() && (tf_.back().m12() != 0 || tf_.back().m21() != 0) ? 1 : 0;
  // Added after clipping, as a blur outside the clip spreads pixels past the clip's edge. An empty
  // rectangle stays empty: widening it would damage a patch where nothing is drawn.
  if (const double r = reach_.back() + pad; r > 0 && !dev.isEmpty()) dev.adjust(-r, -r, r, r);
  const Placed now{dev, effects_.back()};
  if (tracking()) {
    current_.pictures[&layer] = now;
    current_.order.push_back(&layer);
    // Changed: recorded again, new here, moved, or under other clips, opacity or filters. A
    // repainted parent reuses the layers of boundaries below it, which stay undamaged.
    auto it = previous_->pictures.find(&layer);
    const bool seen = it != previous_->pictures.end();
    const bool changed = layer.fresh || !seen || it->second.rect != dev || it->second.effects != now.effects;
    if (changed && qEnvironmentVariableIsSet("TK_DEBUG_DAMAGE"))
      qDebug() << "damage picture" << dev << "fresh" << layer.fresh << "prev" << (seen ? it->second.rect : QRectF());
    if (changed) {
      damage_ += dev.toAlignedRect();
      if (seen) damage_ += it->second.rect.toAlignedRect();
    }
  }
  if (tracking()) const_cast<PictureLayer&>(layer).fresh = false;
  if (!caching_) coverPlatformViews(layer.picture->drawnBounds());
  // Turned or scaled (beyond the device scale), an unchanged picture is drawn from its image,
  // whatever changes around it.
  const QTransform& m = tf_.back();
  const bool plain = m.m12() == 0 && m.m21() == 0 && m.m11() == dpr_ && m.m22() == dpr_;
  // A picture that reads the pixels below it cannot come from an image made apart from them. note,
  // place and slotFor may each decline, and the picture is then drawn directly.
  if (!plain && usesCache() && !caching_ && !layer.picture->readsBelow()) {
    LayerContent content;
    content.held.push_back(layer.picture);
    if (cache_->note(layer, std::move(content)))
      if (std::optional<RasterCache::Placement> at = cache_->place(m, layer.picture->drawnBounds()))
        if (std::shared_ptr<RasterCache::Slot> slot = cache_->slotFor(layer, *at, layer.picture))
          return out_->drawPicture(fromImage(std::move(slot), *at, *layer.picture));
  }
  out_->drawPicture(layer.picture);
}

bool SceneBuilder::usesCache() const { return cache_ && cache_->enabled && tracking() && !stopAt_ && !stopped_; }

PicturePtr SceneBuilder::fromImage(std::shared_ptr<RasterCache::Slot> slot, const RasterCache::Placement& at, const Picture& drawn) const {
  // The image's pixels (placed where this frame puts them) in the current coordinates; a picture
  // of one op, skipped like any other where it paints nowhere inside the clip (then it is not
  // rasterised either).
  const QTransform toHere = at.imageToDevice * tf_.back().inverted();
  const bool smooth = at.turned;
  // The op owns a share of the slot, which keeps it alive as long as the picture; rasterised() is
  // called when the op is played, not here.
  Picture::Op op = [slot = std::move(slot), toHere, smooth](Canvas& c) {
    const QImage& img = slot->rasterised();
    if (img.isNull()) return;
    c.save();
    c.transform(toHere);
    if (auto* pc = dynamic_cast<PainterCanvas*>(&c)) pc->painter().setRenderHint(QPainter::Antialiasing, true);
    Paint paint;
    paint.filterQuality = smooth ? FilterQuality::low : FilterQuality::none;
    const Rect whole(0, 0, img.width(), img.height());
    c.drawImageRect(img, whole, whole, paint);
    c.restore();
  };
  return std::make_shared<Picture>(std::vector<Picture::Op>{std::move(op)}, drawn.bounds(), drawn.drawnBounds());
}

void SceneBuilder::coverPlatformViews(const Rect& drawn) {
  if (platformViews_.empty() || drawn.isEmpty()) return;
  // Painted after a platform view: where it overlaps, the native surface would hide it.
  const Rect area = out_->visiblePart(drawn);
  for (auto& v : platformViews_)
    if (area.overlaps(v.placement.visible)) v.placement.covered = true;
}

bool SceneBuilder::addChildrenCached(ContainerLayer& layer) {
  if (!usesCache() || caching_) return false;
  std::optional<LayerContent> content = LayerContent::of(layer);
  // Only content the last frame composited alike is worth recording apart.
  if (!content || !cache_->note(layer, std::move(*content))) return false;
  const QTransform m = tf_.back();
  // The children are recorded apart in the layer's own coordinates, while the stacks, damage and
  // frame record go on as usual. caching_ keeps boundaries and pictures inside from being cached
  // again within this recording.
  PictureRecorder sub;
  out_ = &sub;
  caching_ = true;
  layer.addChildrenToScene(*this);
  caching_ = false;
  out_ = &rec_;
  PicturePtr drawn = sub.endRecording();
  // Back on the main recorder, whose clips decide which part of the group is visible; addPicture
  // left this check out for the pictures inside.
  coverPlatformViews(drawn->drawnBounds());
  std::shared_ptr<RasterCache::Slot> slot;
  std::optional<RasterCache::Placement> at;
  if (!drawn->readsBelow()) at = cache_->place(m, drawn->drawnBounds());
  if (at) slot = cache_->slotFor(layer, *at, drawn);
  // The children have been visited by now, so returning false would add them twice: the recording
  // is drawn as it stands.
  if (!slot) {
    out_->drawPicture(drawn);
    return true;
  }
  out_->drawPicture(fromImage(std::move(slot), *at, *drawn));
  return true;
}

void SceneBuilder::addPlatformView(const PlatformViewLayer& layer) {
  if (stopped_) return;
  QRectF dev = tf_.back().mapRect(layer.rect.qt());
  PlacedPlatformView v{&layer, {}};
  v.placement.rect = Rect::fromQt(QTransform::fromScale(1 / dpr_, 1 / dpr_).mapRect(dev));
  v.placement.visible = out_->visiblePart(layer.rect);
  platformViews_.push_back(v);
}

// Finds layers that kept their rectangle but changed their place in the paint order, which the
// comparison in addPicture cannot see.
void SceneBuilder::damageReordered() {
  std::vector<const Layer*> was, is;
  for (const Layer* l : previous_->order)
    if (current_.pictures.count(l)) was.push_back(l);
  for (const Layer* l : current_.order)
    if (previous_->pictures.count(l)) is.push_back(l);
  // The shared start and end are trimmed: from A B C D to A C B D, first is 1 and last is 3, so B
  // and C are damaged.
  size_t first = 0, last = std::min(was.size(), is.size());
  if (was.size() == is.size()) {
    while (first < last && was[first] == is[first]) ++first;
    while (last > first && was[last - 1] == is[last - 1]) --last;
  } else {
    // The lists can differ in length when a layer was added more than once in a frame; every
    // shared layer is then damaged.
    last = is.size();
  }
  for (size_t i = first; i < last; ++i) {
    damage_ += current_.pictures[is[i]].rect.toAlignedRect();
    damage_ += previous_->pictures[is[i]].rect.toAlignedRect();
  }
}

void SceneBuilder::widenForBackdrops() {
  // A backdrop blurs what lies under its area and around it: when any of that is redrawn, the area
  // is rewritten, and what it reads must be drawn again from below (the frame holds last frame's
  // pixels, backdrop included). Redrawing one can touch another: repeat until nothing grows.
  std::vector<bool> done(backdrops_.size(), false);
  // Each further pass needs a backdrop newly marked done, so the loop ends. With an area from 0 to
  // 100 and a reach of 12, damage at 105 already redraws from -12 to 112.
  for (bool grew = true; grew && !damage_.isEmpty();) {
    grew = false;
    for (size_t i = 0; i < backdrops_.size(); ++i) {
      const Backdrop& b = backdrops_[i];
      if (done[i] || b.area.isEmpty()) continue;
      const QRect reads = b.area.adjusted(-b.reach, -b.reach, b.reach, b.reach).toAlignedRect();
      if (!damage_.intersects(reads)) continue;
      damage_ += reads;
      done[i] = grew = true;
    }
  }
}

Scene SceneBuilder::build() {
  Scene s;
  // The old record is needed for layers that vanished and for the order, so it is replaced after
  // both have been checked. Without a record nothing is compared.
  if (previous_) {
    for (auto& [l, p] : previous_->pictures)
      if (!current_.pictures.count(l)) damage_ += p.rect.toAlignedRect();
    damageReordered();
    *previous_ = std::move(current_);
  }
  widenForBackdrops();
  s.picture = rec_.endRecording();
  s.damage = damage_;
  if (tracking())
    for (auto& v : platformViews_) const_cast<PlatformViewLayer*>(v.layer)->placement = v.placement;
  s.platformViews = std::move(platformViews_);
  return s;
}

namespace {

// Whether a transform is free of rotation, skew and perspective.
bool axisAligned(const QTransform& m) { return m.m12() == 0 && m.m21() == 0 && m.m13() == 0 && m.m23() == 0; }

void pushMatrix(std::vector<double>& out, const QTransform& m) {
  for (double v : {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()}) out.push_back(v);
}

void pushRect(std::vector<double>& out, const Rect& r) {
  for (double v : {r.left, r.top, r.right, r.bottom}) out.push_back(v);
}

Rect mapped(const QTransform& m, const Rect& r) { return Rect::fromQt(m.mapRect(r.qt())); }

// The clip bounds a layer reports, in its own coordinates.
std::optional<Rect> clipBoundsOf(const Layer& l) {
  if (const auto* c = dynamic_cast<const ClipPathLayer*>(&l); c && c->clip != Clip::none) return c->clipBounds;
  return std::nullopt;
}

// A key built from every bit of the values given: two effects that differ in any value get
// different keys (a running sum of doubles rounded the later values away).
class EffectKey {
 public:
  void add(double v) {
    uint64_t bits = 0;
    // Copies the bits rather than converting the value, so 0.25 and 0.5 do not both become 0.
    std::memcpy(&bits, &v, sizeof bits);
    hash_ = (hash_ ^ bits) * 0x100000001b3ull;
    hash_ ^= hash_ >> 29;
  }
  // A whole number below 2^52, so that the double holds it exactly.
  double value() const { return double(hash_ >> 12); }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The paint and key of an effect a layer lays over its children, if any.
std::optional<std::pair<Paint, double>> effectOf(const Layer& l) {
  // Opacity and blur use their plain value as key; apply() writes the layer kind beside it, so an
  // alpha of 0.5 and a sigma of 0.5 stay distinct.
  if (const auto* o = dynamic_cast<const OpacityLayer*>(&l); o && o->alpha < 1) {
    Paint p;
    p.color = Color(o->alpha, 0, 0, 0);
    return std::make_pair(p, o->alpha);
  }
  if (const auto* c = dynamic_cast<const ColorFilterLayer*>(&l)) {
    Paint p;
    p.colorFilter = c->filter;
    EffectKey key;
    for (double v : c->filter.matrix) key.add(v);
    for (double v : {double(int(c->filter.kind)), double(int(c->filter.mode)), c->filter.color.a, c->filter.color.r, c->filter.color.g,
                     c->filter.color.b})
      key.add(v);
    return std::make_pair(p, key.value());
  }
  if (const auto* f = dynamic_cast<const ImageFilterLayer*>(&l); f && f->sigma > 0) {
    Paint p;
    p.imageBlurSigma = f->sigma;
    return std::make_pair(p, f->sigma);
  }
  if (const auto* m = dynamic_cast<const ShaderMaskLayer*>(&l)) {
    // Keyed by what the shader draws: the mask layer is made anew at every paint.
    EffectKey key;
    if (const Gradient* g = m->shader.get()) {
      for (double v : {double(int(g->kind)), g->from.dx, g->from.dy, g->to.dx, g->to.dy, g->startAngle, g->endAngle,
                       double(int(g->tile))})
        key.add(v);
      // The count goes before the list, so that colour channels and stops cannot run together into
      // the same key.
      key.add(double(g->colors.size()));
      for (const Color& c : g->colors)
        for (double v : {c.a, c.r, c.g, c.b}) key.add(v);
      key.add(double(g->stops.size()));
      for (double v : g->stops) key.add(v);
    }
    // The plain paint only opens a buffer; leave() draws the mask into it. A null shader still
    // gives an effect, keyed by no values.
    return std::make_pair(Paint(), key.value());
  }
  return std::nullopt;
}

}  // namespace

BackdropReplay::BackdropReplay(Canvas& canvas, const Layer& target, Rect captureRect, QTransform start, double texelScale,
                               ReplayKey* drawn, Hooks hooks)
    : canvas_(canvas), target_(&target), capture_(captureRect), texelScale_(texelScale), drawn_(drawn ? drawn : &ownKey_),
      hooks_(std::move(hooks)) {
  // walkLayer never culls these: skipping one would miss the target and go on to draw what lies
  // above it.
  for (const Layer* a = target.parent(); a; a = a->parent()) ancestors_.push_back(a);
  // The start matrix sits at the bottom, so the matrix of entered_[i] is matrices_[i + 1];
  // liesEvenly relies on this.
  matrices_.push_back(start);
}

std::optional<QTransform> BackdropReplay::geometryOf(const Layer& l) {
  if (const auto* f = dynamic_cast<const FollowerLayer*>(&l)) {
    std::optional<QTransform> t = f->resolve ? f->resolve() : std::nullopt;
    if (t) return t;
    return QTransform::fromTranslate(f->unlinkedOffset.dx, f->unlinkedOffset.dy);
  }
  if (const auto* t = dynamic_cast<const TransformLayer*>(&l)) return t->transform.isIdentity() ? std::nullopt : std::optional(t->transform);
  Offset o;
  if (const auto* off = dynamic_cast<const OffsetLayer*>(&l)) o = off->offset;
  else if (const auto* op = dynamic_cast<const OpacityLayer*>(&l)) o = op->offset;
  if (o.dx == 0 && o.dy == 0) return std::nullopt;
  return QTransform::fromTranslate(o.dx, o.dy);
}

bool BackdropReplay::overlaps(const Rect& r) const { return mapped(matrices_.back(), r).overlaps(capture_); }

bool BackdropReplay::mayShow(const Layer& l) const {
  if (const auto* o = dynamic_cast<const OpacityLayer*>(&l); o && o->alpha <= 0) return false;
  if (const auto* f = dynamic_cast<const FollowerLayer*>(&l); f && !f->showWhenUnlinked && !(f->resolve && f->resolve())) return false;
  if (auto b = clipBoundsOf(l)) return overlaps(*b);
  return true;
}

bool BackdropReplay::walk(const Layer& root) { return walkLayer(root, true); }

// Draws the layer's children in paint order and returns true once the target is met, so that each
// caller stops too and nothing above the target is drawn.
bool BackdropReplay::walkLayer(const Layer& l, bool isRoot) {
  const bool ancestor = std::find(ancestors_.begin(), ancestors_.end(), &l) != ancestors_.end();
  if (!isRoot && !ancestor && !mayShow(l)) return false;
  const std::optional<QTransform> own = geometryOf(l);
  matrices_.push_back(own ? *own * matrices_.back() : matrices_.back());
  entered_.push_back({&l, own, isRoot});
  bool reached = false;
  if (const auto* c = dynamic_cast<const ContainerLayer*>(&l)) {
    for (const LayerPtr& child : c->children()) {
      if (child.get() == target_) {
        reached = true;
        break;
      }
      if (hooks_.picture) {
        if (auto p = hooks_.picture(*child)) {
          if (p->first && overlaps(p->second)) draw(p->first);
          continue;
        }
      }
      if (const auto* pic = dynamic_cast<const PictureLayer*>(child.get())) {
        if (pic->picture && overlaps(pic->canvasBounds.inflate(64))) draw(pic->picture);
        continue;
      }
      if (hooks_.wash) {
        // An even wash is held back in veil_ instead of being drawn, and merged with the one
        // before it. Two washes of alpha 0.5 give 0.5 + 0.5 * 0.5 = 0.75; with red 1 over red 0,
        // red becomes 0.5 / 0.75, about 0.67. A wash with no picture after it stays in veil_,
        // undrawn.
        if (auto w = hooks_.wash(*child); w && liesEvenly(w->second)) {
          const Color top = w->first;
          if (veil_) {
            const Color& b = *veil_;
            const double a = top.a + b.a * (1 - top.a);
            auto ch = [&](double t, double u) { return a > 0 ? (t * top.a + u * b.a * (1 - top.a)) / a : 0.0; };
            veil_ = Color(a, ch(top.r, b.r), ch(top.g, b.g), ch(top.b, b.b));
          } else {
            veil_ = top;
          }
          continue;
        }
      }
      if (dynamic_cast<const ContainerLayer*>(child.get()) && walkLayer(*child, false)) {
        reached = true;
        break;
      }
    }
  }
  leave();
  matrices_.pop_back();
  return reached;
}

// Tells whether a wash tints the whole capture alike: it must cover it, with no effect or narrower
// clip on the way. Only then can it be drawn as a plain colour from another place in the tree.
bool BackdropReplay::liesEvenly(const Rect& r) const {
  const QTransform& m = matrices_.back();
  if (!axisAligned(m)) return false;
  const Rect at = mapped(m, r);
  auto holds = [&](const Rect& outer) {
    return outer.left <= capture_.left && outer.top <= capture_.top && outer.right >= capture_.right && outer.bottom >= capture_.bottom;
  };
  if (!holds(at)) return false;
  for (size_t i = 0; i < entered_.size(); ++i) {
    const Layer& l = *entered_[i].layer;
    // The root's effect is the backdrop's own buffer, but its clip still bounds what shows.
    if (!entered_[i].root && effectOf(l)) return false;
    if (auto b = clipBoundsOf(l); b && !holds(mapped(matrices_[i + 1], *b))) return false;
  }
  return true;
}

// Opens the layer on the canvas and returns how many restores leave() owes: a half-transparent
// opacity layer with an offset gives 2, one for the matrix and one for the buffer.
int BackdropReplay::apply(const Entered& e) {
  int saves = 0;
  if (e.own) {
    canvas_.save();
    canvas_.transform(*e.own);
    pushMatrix(drawn_->numbers, *e.own);
    ++saves;
  }
  if (!e.root) {
    if (auto fx = effectOf(*e.layer)) {
      canvas_.saveLayer(std::nullopt, fx->first);
      drawn_->numbers.push_back(double(int(e.layer->kind())));
      drawn_->numbers.push_back(fx->second);
      ++saves;
    }
  }
  if (const auto* c = dynamic_cast<const ClipPathLayer*>(e.layer); c && c->clip != Clip::none) {
    canvas_.save();
    canvas_.clipPath(c->path, c->clip != Clip::hardEdge);
    pushRect(drawn_->numbers, c->clipBounds);
    drawn_->numbers.push_back(double(c->path.elementCount()));
    ++saves;
  }
  return saves;
}

// Layers are opened on the canvas only when a picture inside them is drawn, so one that shows
// nothing leaves no mark on canvas or key.
void BackdropReplay::draw(const PicturePtr& p) {
  // The veil lies beneath this picture and outside the effects of layers not yet opened, so it
  // goes down before they are applied; inside a new opacity layer it would fade with it.
  if (veil_) {
    canvas_.drawColor(*veil_);
    for (double v : {veil_->a, veil_->r, veil_->g, veil_->b}) drawn_->numbers.push_back(v);
    veil_.reset();
  }
  while (applied_.size() < entered_.size()) applied_.push_back(apply(entered_[applied_.size()]));
  // The picture's origin falls on a whole texel, so content moved by whole texels captures alike.
  double dx = 0, dy = 0;
  const QTransform& m = matrices_.back();
  // With a texel scale of 0.5, a unit matrix and an origin at 11, 5.5 rounds to 6 and dx is 1, so
  // the origin moves to 12. Dividing by m11 turns the shift into local units.
  if (texelScale_ > 0 && axisAligned(m)) {
    const double s = texelScale_;
    if (m.m11() != 0) dx = (std::round(m.dx() * s) - m.dx() * s) / (m.m11() * s);
    if (m.m22() != 0) dy = (std::round(m.dy() * s) - m.dy() * s) / (m.m22() * s);
  }
  canvas_.save();
  canvas_.translate(dx, dy);
  canvas_.drawPicture(p);
  canvas_.restore();
  drawn_->pictures.push_back(p);
  drawn_->numbers.push_back(dx);
  drawn_->numbers.push_back(dy);
}

void BackdropReplay::leave() {
  const Entered e = entered_.back();
  entered_.pop_back();
  // No picture was drawn inside, so the layer was never opened and there is nothing to undo.
  if (applied_.size() <= entered_.size()) return;
  const int n = applied_.back();
  applied_.pop_back();
  // The mask must be drawn before the buffer is restored, as in pop(). The root's buffer was not
  // opened by apply(), so its mask is left out.
  if (const auto* m = dynamic_cast<const ShaderMaskLayer*>(e.layer); m && m->shader && !e.root) {
    Paint paint;
    paint.shader = m->shader;
    paint.blendMode = m->blendMode;
    canvas_.drawRect(m->maskRect, paint);
    pushRect(drawn_->numbers, m->maskRect);
    drawn_->numbers.push_back(double(int(m->blendMode)));
  }
  for (int i = 0; i < n; ++i) canvas_.restore();
  // Marks the end of the layer in the key, so the same pictures nested differently do not match.
  drawn_->numbers.push_back(n);
}

bool replayBefore(ContainerLayer& root, const Layer& target, Canvas& canvas) {
  // A texel scale of 0 turns the snapping off, and without hooks washes are drawn as ordinary
  // layers. The result is false when the target is not found; by then the whole tree has been
  // walked.
  BackdropReplay replay(canvas, target, Rect::largest(), QTransform(), 0, nullptr);
  return replay.walk(root);
}

}  // namespace tk
