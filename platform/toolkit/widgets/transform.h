#pragma once
// Transforms its child in paint and hit tests.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QTransform>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// Paints its child through a 4x4 transform about an origin (the offset plus the alignment within
// the box); hits are mapped through it unless switched off. A fractional translation, in child
// sizes, takes the matrix's place.
class RenderTransform : public RenderProxyBox {
 public:
  const Matrix4& transform() const { return transform_; }
  const std::optional<Alignment>& alignment() const { return alignment_; }
  Offset origin() const { return origin_; }
  bool transformHitTests() const { return transformHitTests_; }
  bool enabled() const { return enabled_; }
  const std::optional<Offset>& fractionalTranslation() const { return fractionalTranslation_; }
  // The matrix marks paint and semantics, the origin, alignment, translation and switch paint, on a
  // change; the hit-test switch is read at the next hit test.
  void setTransform(const Matrix4& m) { if (m == transform_) return; transform_ = m; markNeedsPaint(); markNeedsSemanticsUpdate(); }
  void setAlignment(const std::optional<Alignment>& v) { if (v == alignment_) return; alignment_ = v; markNeedsPaint(); }
  void setOrigin(Offset v) { if (v == origin_) return; origin_ = v; markNeedsPaint(); }
  void setFractionalTranslation(const std::optional<Offset>& v) { if (v == fractionalTranslation_) return; fractionalTranslation_ = v; markNeedsPaint(); }
  void setEnabled(bool v) { if (v == enabled_) return; enabled_ = v; markNeedsPaint(); }
  void setTransformHitTests(bool v) { transformHitTests_ = v; }
  // The transform in effect: identity while switched off.
  QTransform effective() const;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  Matrix4 transform_;
  std::optional<Alignment> alignment_;
  Offset origin_;
  bool transformHitTests_ = true;
  bool enabled_ = true;
  std::optional<Offset> fractionalTranslation_;
};

// Transforms its child (RenderTransform) about its alignment, by default the centre.
class Transform : public SingleChildRenderObjectView {
 public:
  Transform(Matrix4 m, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), transform(m) {}
  Matrix4 transform;
  std::optional<Alignment> alignment = Alignment::center();
  Offset origin;
  bool transformHitTests = true;
  bool enabled = true;
  static std::shared_ptr<Transform> scale(double s, ViewPtr child) { return mk<Transform>(Matrix4::scale(s, s), std::move(child)); }
  static std::shared_ptr<Transform> rotate(double radians, ViewPtr child) { return mk<Transform>(Matrix4::rotationZ(radians), std::move(child)); }
  static std::shared_ptr<Transform> translate(Offset o, ViewPtr child) {
    auto t = mk<Transform>(Matrix4::translation(o.dx, o.dy), std::move(child));
    t->alignment.reset();
    return t;
  }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Shifts its child by a fraction of its size.
class FractionalTranslation : public SingleChildRenderObjectView {
 public:
  FractionalTranslation(Offset o, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), translation(o) {}
  Offset translation;
  bool transformHitTests = true;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
