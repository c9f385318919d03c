/*
 * Hit testing for both pointer-blocking views, which share RenderIgnorePointer and differ only in
 * the flags they set on it.
 */
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

bool RenderIgnorePointer::hitTest(HitTestResult& r, Offset p) {
  // Absorbing is tested first and so wins over ignoring. Only this object is added to the result;
  // the child is not asked.
  if (absorbing_) {
    if (!size.contains(p)) return false;
    r.add(this);
    return true;
  }
  return !ignoring_ && RenderProxyBox::hitTest(r, p);
}

std::unique_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderIgnorePointer>();
  r->setIgnoring(ignoring);
  return r;
}

void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderIgnorePointer&>(r).setIgnoring(ignoring);
}

std::unique_ptr<RenderObject> AbsorbPointer::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderIgnorePointer>();
  // A new render object starts out ignoring, so this must be switched off; otherwise absorbing =
  // false would still keep the subtree from being hit.
  r->setIgnoring(false);
  r->setAbsorbing(absorbing);
  return r;
}

void AbsorbPointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& i = static_cast<RenderIgnorePointer&>(r);
  i.setIgnoring(false);
  i.setAbsorbing(absorbing);
}

}  // namespace tk
