#pragma once
// SVG documents drawn with a colour for `currentColor`, loading nothing outside themselves.
#include "platform/toolkit/foundation/geometry.h"
#include <QByteArray>
#include <QImage>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace tk {

// A parsed SVG document, safe to draw: references to anything outside the document (images other
// than data addresses, `use` of other files, style sheet imports, external entities, scripts,
// foreign objects) are dropped before Qt sees it, so drawing loads nothing. `currentColor` paints
// take the colour given at render time. Immutable and shared; owns its renderer.
class SvgImage {
 public:
  // Throws ks::FormatError when the bytes are no SVG document.
  static std::shared_ptr<const SvgImage> fromBytes(const QByteArray& bytes);
  ~SvgImage();
  // The document's own size (width and height, else the view box), in logical pixels.
  Size intrinsicSize() const { return intrinsic_; }
  // How many references to the outside were dropped.
  int droppedReferences() const { return dropped_; }
  // The document drawn into `size` (logical) at `dpr`, scaled to fit and centred, its
  // `currentColor` paints in `currentColor` (black when none).
  QImage render(Size size, double dpr, std::optional<Color> currentColor) const;
  // The sanitised document text with `currentColor` set (what the renderer reads).
  QByteArray documentFor(std::optional<Color> currentColor) const;

 private:
  SvgImage() = default;
  QByteArray clean_;  // sanitised, with a colour placeholder on the root element
  Size intrinsic_;
  int dropped_ = 0;
};

}  // namespace tk
