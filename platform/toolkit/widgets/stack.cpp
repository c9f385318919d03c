/*
 * Sizes a stack from its non-positioned children, then places the positioned ones against that
 * size. Real and dry layout both go through computeSize, so they share one sizing rule.
 * performLayout settles the size first, because alignment and edge offsets are measured from it,
 * and leaves child offsets and overflows_ behind for paint. Positioned attaches a StackConfig to a
 * child, and layout reads it back through configAs.
 */
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

// With dry false this also lays out the non-positioned children. performLayout relies on that,
// since it reads their size without laying them out again.
Size RenderStack::computeSize(const BoxConstraints& c, bool dry) {
  BoxConstraints nonPos = fit_ == StackFit::loose ? c.loosen() : fit_ == StackFit::expand ? BoxConstraints::tight(c.biggest()) : c;
  bool any = false;
  double w = c.minWidth, h = c.minHeight;
  for (auto* ch : children_) {
    auto* sc = ch->configAs<StackConfig>();
    if (sc && sc->isPositioned()) continue;
    any = true;
    Size s = dry ? ch->getDryLayout(nonPos) : (ch->layout(nonPos, true), ch->size);
    w = std::max(w, s.width);
    h = std::max(h, s.height);
  }
  // With no non-positioned child the stack fills its maximum, but only if both axes are bounded;
  // one unbounded axis is enough to fall back to the smallest size.
  return any ? c.constrain({w, h}) : c.biggest().width < kInfinity && c.biggest().height < kInfinity ? c.biggest() : c.smallest();
}

void RenderStack::performLayout() {
  size = computeSize(constraints(), false);
  overflows_ = false;
  for (auto* ch : children_) {
    auto* sc = ch->configAs<StackConfig>();
    if (!sc || !sc->isPositioned()) {
      setChildOffset(ch, alignment_.alongOffset({size.width - ch->size.width, size.height - ch->size.height}));
      continue;
    }
    BoxConstraints cc;
    // Two opposite edges take precedence over an explicit width. In a stack 200 wide, left 30 and
    // right 50 give 120; edges that cross are held at 0 rather than a negative width.
    if (sc->left && sc->right) cc = cc.tighten(std::max(0.0, size.width - *sc->right - *sc->left));
    else if (sc->width) cc = cc.tighten(*sc->width);
    if (sc->top && sc->bottom) cc = cc.tighten(-1, std::max(0.0, size.height - *sc->bottom - *sc->top));
    else if (sc->height) cc = cc.tighten(-1, *sc->height);
    ch->layout(cc, true);
    // The left edge wins over the right. A right edge needs the child's laid-out width, so layout
    // comes first: 200 wide, right 10 and a child of 50 give x = 140.
    double x = sc->left ? *sc->left : sc->right ? size.width - *sc->right - ch->size.width
                                                : alignment_.alongOffset({size.width - ch->size.width, 0}).dx;
    double y = sc->top ? *sc->top : sc->bottom ? size.height - *sc->bottom - ch->size.height
                                               : alignment_.alongOffset({0, size.height - ch->size.height}).dy;
    if (x < 0 || y < 0 || x + ch->size.width > size.width || y + ch->size.height > size.height) overflows_ = true;
    setChildOffset(ch, {x, y});
  }
}

Size RenderStack::computeDryLayout(const BoxConstraints& c) { return computeSize(c, true); }
// Positioned children are skipped here and in the other intrinsic queries, as in computeSize,
// because they do not affect the stack's size.
double RenderStack::computeMinIntrinsicWidth(double h) {
  double m = 0;
  for (auto* c : children_) if (!c->configAs<StackConfig>() || !c->configAs<StackConfig>()->isPositioned()) m = std::max(m, c->getMinIntrinsicWidth(h));
  return m;
}

double RenderStack::computeMaxIntrinsicWidth(double h) {
  double m = 0;
  for (auto* c : children_) if (!c->configAs<StackConfig>() || !c->configAs<StackConfig>()->isPositioned()) m = std::max(m, c->getMaxIntrinsicWidth(h));
  return m;
}

double RenderStack::computeMinIntrinsicHeight(double w) {
  double m = 0;
  for (auto* c : children_) if (!c->configAs<StackConfig>() || !c->configAs<StackConfig>()->isPositioned()) m = std::max(m, c->getMinIntrinsicHeight(w));
  return m;
}

double RenderStack::computeMaxIntrinsicHeight(double w) {
  double m = 0;
  for (auto* c : children_) if (!c->configAs<StackConfig>() || !c->configAs<StackConfig>()->isPositioned()) m = std::max(m, c->getMaxIntrinsicHeight(w));
  return m;
}

void RenderStack::paint(PaintingContext& ctx, Offset offset) {
  auto body = [this](PaintingContext& c, Offset o) {
    if (onlyIndex_) {
      // An index outside the children paints nothing instead of reading past the list.
      if (*onlyIndex_ >= 0 && *onlyIndex_ < int(children_.size())) c.paintChild(children_[size_t(*onlyIndex_)], o + childOffset(children_[size_t(*onlyIndex_)]));
    } else {
      defaultPaint(c, o);
    }
  };
  if (overflows_ && clip_ != Clip::none) ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip_);
  else body(ctx, offset);
}

std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderStack>();
  updateRenderObject(c, *r);
  return r;
}

void Stack::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderStack&>(ro);
  r.setAlignment(alignment);
  r.setFit(fit);
  r.setClip(clip);
  r.setOnlyIndex(index);
}

std::shared_ptr<ParentDataView> Positioned(PositionedArgs a, ViewPtr child) {
  auto c = std::make_shared<StackConfig>();
  c->left = a.left; c->top = a.top; c->right = a.right; c->bottom = a.bottom; c->width = a.width; c->height = a.height;
  return mk<ParentDataView>(c, std::move(child));
}

// Zero on all four edges makes performLayout tighten the child to the stack's full size.
std::shared_ptr<ParentDataView> PositionedFill(ViewPtr child) { return Positioned({0, 0, 0, 0, std::nullopt, std::nullopt}, std::move(child)); }

}  // namespace tk
