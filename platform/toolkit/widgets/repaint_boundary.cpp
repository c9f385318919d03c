/*
 * Replays the boundary's existing layer into a scene and draws that into an image.
 */
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <QPainter>
#include <Qt>
#include <cmath>
#include <memory>

namespace tk {

// Gives a null image while there is no layer.
QImage RenderRepaintBoundary::toImageSync(double ratio) {
  if (!layer) return {};
  SceneBuilder b(ratio, nullptr);
  // The layer sits at the boundary's place in its parent; the image starts at the boundary.
  b.pushOffset(Offset(-layer->offset.dx, -layer->offset.dy));
  layer->addToScene(b);
  b.pop();
  Scene s = b.build();
  // Rounds up so a fractional edge keeps its pixels: 10.5 wide at ratio 1.5 is 15.75, so 16.
  QImage img(int(std::ceil(size.width * ratio)), int(std::ceil(size.height * ratio)), QImage::Format_ARGB32_Premultiplied);
  // A new QImage starts with uninitialised pixels.
  img.fill(Qt::transparent);
  {
    // This scope ends the painter before the image is changed and returned.
    QPainter p(&img);
    PainterCanvas c(p, ratio);
    s.picture->playback(c);
    c.finish();
  }
  img.setDevicePixelRatio(ratio);
  return img;
}

std::unique_ptr<RenderObject> RepaintBoundary::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderRepaintBoundary>();
}

}  // namespace tk
