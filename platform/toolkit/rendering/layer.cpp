#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include <QDebug>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>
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
      parent_ = nullptr;
      v.erase(it);
      return;
    }
}

void ContainerLayer::append(LayerPtr child) {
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
  addChildrenToScene(b);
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
  b.pushBackdropFilter(sigma, colorFilter);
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
SceneBuilder::SceneBuilder(double dpr, RectMap* previous) : dpr_(dpr), previous_(previous) {
  tf_.push_back(QTransform::fromScale(dpr, dpr));
}

bool SceneBuilder::skipPush() {
  if (!stopped_) return false;
  tf_.push_back(tf_.back());
  pushes_.push_back(Push{0, nullptr, Rect(), BlendMode::dstIn});
  return true;
}

void SceneBuilder::enterLayer(const Layer& l) {
  if (&l == stopAt_) stopped_ = true;
  freshStack_.push_back(l.fresh);
  if (l.fresh) ++freshDepth_;
}

void SceneBuilder::leaveLayer(const Layer& l) {
  if (freshStack_.empty()) return;
  if (freshStack_.back()) --freshDepth_;
  freshStack_.pop_back();
  if (tracking()) const_cast<Layer&>(l).fresh = false;
}

void SceneBuilder::pushOffset(Offset o) {
  if (skipPush()) return;
  rec_.save();
  rec_.translate(o.dx, o.dy);
  tf_.push_back(QTransform::fromTranslate(o.dx, o.dy) * tf_.back());
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushTransform(const QTransform& t) {
  if (skipPush()) return;
  rec_.save();
  rec_.transform(t);
  tf_.push_back(t * tf_.back());
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushOpacity(double alpha, Offset o) {
  if (skipPush()) return;
  Paint p;
  p.color = Color(alpha, 0, 0, 0);
  rec_.save();
  rec_.translate(o.dx, o.dy);
  rec_.saveLayer(std::nullopt, p);
  tf_.push_back(QTransform::fromTranslate(o.dx, o.dy) * tf_.back());
  pushes_.push_back(Push{2, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushClip(const QPainterPath& path, Clip clip) {
  if (skipPush()) return;
  rec_.save();
  rec_.clipPath(path, clip != Clip::hardEdge);
  int n = 1;
  if (clip == Clip::antiAliasWithSaveLayer) {
    rec_.saveLayer(std::nullopt, Paint());
    n = 2;
  }
  tf_.push_back(tf_.back());
  pushes_.push_back(Push{n, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushColorFilter(const ColorFilter& f) {
  if (skipPush()) return;
  Paint p;
  p.color = colors::black;
  p.colorFilter = f;
  rec_.saveLayer(std::nullopt, p);
  tf_.push_back(tf_.back());
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushImageFilter(double sigma) {
  if (skipPush()) return;
  Paint p;
  p.color = colors::black;
  p.imageBlurSigma = sigma;
  rec_.saveLayer(std::nullopt, p);
  tf_.push_back(tf_.back());
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pushShaderMask(const Shader& s, const Rect& r, BlendMode m) {
  if (skipPush()) return;
  rec_.saveLayer(std::nullopt, Paint());
  tf_.push_back(tf_.back());
  pushes_.push_back(Push{1, s, r, m});
}

void SceneBuilder::pushBackdropFilter(double sigma, const std::optional<ColorFilter>& f) {
  if (skipPush()) return;
  Paint p;
  p.imageBlurSigma = sigma;
  p.colorFilter = f;
  rec_.save();
  rec_.drawBackdrop(p);
  hasBackdrop_ = true;
  tf_.push_back(tf_.back());
  pushes_.push_back(Push{1, nullptr, Rect(), BlendMode::dstIn});
}

void SceneBuilder::pop() {
  if (pushes_.empty()) return;
  Push p = pushes_.back();
  pushes_.pop_back();
  if (p.mask && p.restores > 0) {
    Paint paint;
    paint.shader = p.mask;
    paint.blendMode = p.maskMode;
    rec_.drawRect(p.maskRect, paint);
  }
  for (int i = 0; i < p.restores; ++i) rec_.restore();
  tf_.pop_back();
}

void SceneBuilder::addPicture(const PictureLayer& layer) {
  if (!layer.picture || stopped_) return;
  QRectF dev = tf_.back().mapRect(layer.canvasBounds.qt());
  current_[&layer] = dev;
  // A picture counts as fresh through its own flag or through a fresh container around it.
  bool changed = freshDepth_ > 0 || layer.fresh;
  if (!changed && previous_) {
    auto it = previous_->find(&layer);
    changed = it == previous_->end() || it->second != dev;
  }
  if (changed && qEnvironmentVariableIsSet("TK_DEBUG_DAMAGE")) {
    auto it = previous_ ? previous_->find(&layer) : RectMap::iterator();
    qDebug() << "damage picture" << dev << "fresh" << (freshDepth_ > 0) << layer.fresh
             << "prev" << (previous_ && it != previous_->end() ? it->second : QRectF());
  }
  if (changed) {
    damage_ += dev.toAlignedRect();
    if (previous_) {
      auto it = previous_->find(&layer);
      if (it != previous_->end()) damage_ += it->second.toAlignedRect();
    }
  }
  if (tracking()) const_cast<PictureLayer&>(layer).fresh = false;
  if (!platformViews_.empty() && !layer.picture->drawnBounds().isEmpty()) {
    // Painted after a platform view: where it overlaps, the native surface would hide it.
    Rect area = rec_.visiblePart(layer.picture->drawnBounds());
    for (auto& v : platformViews_)
      if (area.overlaps(v.placement.visible)) v.placement.covered = true;
  }
  rec_.drawPicture(layer.picture);
}

void SceneBuilder::addPlatformView(const PlatformViewLayer& layer) {
  if (stopped_) return;
  QRectF dev = tf_.back().mapRect(layer.rect.qt());
  PlacedPlatformView v{&layer, {}};
  v.placement.rect = Rect::fromQt(QTransform::fromScale(1 / dpr_, 1 / dpr_).mapRect(dev));
  v.placement.visible = rec_.visiblePart(layer.rect);
  platformViews_.push_back(v);
}

Scene SceneBuilder::build() {
  Scene s;
  if (previous_) {
    for (auto& [l, r] : *previous_)
      if (!current_.count(l)) damage_ += r.toAlignedRect();
    *previous_ = std::move(current_);
  }
  s.picture = rec_.endRecording();
  s.damage = damage_;
  // A backdrop filter reads what is below it: redrawing only the damage would filter twice.
  s.fullDamage = hasBackdrop_ && !damage_.isEmpty();
  if (tracking())
    for (auto& v : platformViews_) const_cast<PlatformViewLayer*>(v.layer)->placement = v.placement;
  s.platformViews = std::move(platformViews_);
  return s;
}

bool replayBefore(ContainerLayer& root, const Layer& target, Canvas& canvas) {
  SceneBuilder b(1.0, nullptr);
  b.stopBefore(&target);
  b.enterLayer(root);
  root.addToScene(b);
  b.leaveLayer(root);
  Scene scene = b.build();
  canvas.drawPicture(scene.picture);
  return b.stopped();
}

}  // namespace tk
