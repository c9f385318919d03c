/*
 * Sizes, clips and hit-tests the code field inside a scrollable, and carries view settings over to
 * the render objects. The views create a render object once and afterwards push new values through
 * its setters. The viewport's own setters ask for a layout only on a real change, and that layout
 * turns the field's size into scroll extents for the two positions.
 */
#include "scrivane/code_area/code_field.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>

namespace scrivane {

void RenderCodeViewport::setVertical(tk::ScrollPosition* p) {
  if (p == vertical_) return;
  vertical_ = p;
  markNeedsLayout();
}

void RenderCodeViewport::setHorizontal(tk::ScrollPosition* p) {
  if (p == horizontal_) return;
  horizontal_ = p;
  markNeedsLayout();
}

void RenderCodeViewport::setLineWrap(bool wrap) {
  if (wrap == lineWrap_) return;
  lineWrap_ = wrap;
  markNeedsLayout();
}

void RenderCodeViewport::performLayout() {
  size = constraints().biggest();
  if (!child_) return;
  // The minimum is the viewport itself, so a short text still fills it and takes clicks
  // everywhere. With wrapping, minimum and maximum width are equal and no horizontal extent
  // remains.
  tk::BoxConstraints c{size.width, lineWrap_ ? size.width : tk::kInfinity, size.height, tk::kInfinity};
  child_->layout(c, true);
  tk::Size content = child_->size;
  // Settle both extents; a position that corrects itself asks for one more pass.
  for (int pass = 0; pass < 3; ++pass) {
    bool done = true;
    if (vertical_) {
      done &= vertical_->applyViewportDimension(size.height);
      // A field 2000 high in a viewport 600 high gives a range of 0 to 1400.
      done &= vertical_->applyContentDimensions(0, std::max(0.0, content.height - size.height));
    }
    if (horizontal_) {
      done &= horizontal_->applyViewportDimension(size.width);
      done &= horizontal_->applyContentDimensions(0, std::max(0.0, content.width - size.width));
    }
    // Both axes are applied in every pass, since &= does not short-circuit. Three passes bound the
    // loop if a position keeps correcting itself.
    if (done) break;
  }
}

void RenderCodeViewport::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (!child_) return;
  // The field applies the scroll offsets itself.
  ctx.pushClipRect(true, offset, tk::Rect::fromOffsetSize({0, 0}, size),
                   [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); });
}

bool RenderCodeViewport::hitTestChildren(tk::HitTestResult& r, tk::Offset p) {
  // The field can be larger than the viewport, so points in its clipped part are turned away here.
  if (!child_ || !tk::Rect::fromOffsetSize({0, 0}, size).contains(p)) return false;
  return child_->hitTest(r, p);
}

std::unique_ptr<tk::RenderObject> CodeViewport::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<RenderCodeViewport>();
  r->setVertical(vertical);
  r->setHorizontal(horizontal);
  r->setLineWrap(lineWrap);
  return r;
}

void CodeViewport::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  auto& v = static_cast<RenderCodeViewport&>(r);
  v.setVertical(vertical);
  v.setHorizontal(horizontal);
  v.setLineWrap(lineWrap);
}

std::unique_ptr<tk::RenderObject> CodeField::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<CodeFieldRenderer>(config);
}

void CodeField::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  auto& f = static_cast<CodeFieldRenderer&>(r);
  // Only these settings follow a rebuild. A further config value that may change during the
  // field's life needs its own setter call here, or the render object keeps the first value.
  f.setEditorTheme(config.editorTheme);
  f.setLanguage(config.language);
  f.setTextStyle(config.textStyle);
  f.setInnerPadding(config.innerPadding);
  f.setReadOnly(config.readOnly);
  f.setLineWrap(config.lineWrap);
  f.setGutterStyle(config.gutterStyle);
  f.setSelectionStyle(config.selectionStyle);
}

}  // namespace scrivane
