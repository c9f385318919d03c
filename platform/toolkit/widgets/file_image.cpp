/*
 * Builds the view for an image file by working out the target size in device pixels, asking the
 * shared cache, decoding on a miss and wrapping the picture in image semantics.
 */
#include "platform/toolkit/widgets/file_image.h"
#include "platform/toolkit/painting/image_cache.h"
#include "platform/toolkit/painting/image_codec.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/semantics.h"
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tk {

ViewPtr FileImage::build(BuildContext& ctx) const {
  double dpr = MediaQuery::devicePixelRatioOf(ctx);
  std::optional<int> tw, th;
  // Rounds up to whole device pixels: 33.3 at ratio 1.5 is 49.95, so 50. An unset side stays
  // empty.
  if (width) tw = std::clamp(int(std::ceil(*width * dpr)), 1, 4096);
  if (height) th = std::clamp(int(std::ceil(*height * dpr)), 1, 4096);
  // Zero stands for an unset side and cannot clash with a set one, which is at least 1.
  QString key = path + QString("|%1x%2").arg(tw.value_or(0)).arg(th.value_or(0));
  auto cached = ImageCache::instance().get(key);
  QImage img;
  if (cached) {
    img = *cached;
  } else {
    // A failed decode stores nothing, so the next build tries again.
    try {
      img = decodeImageFile(path, tw, th);
      img.setDevicePixelRatio(tw || th ? dpr : 1.0);
      ImageCache::instance().put(key, img);
    } catch (const std::exception&) {
      if (errorBuilder) return errorBuilder(ctx);
      return mk<SizedBox>(width.value_or(0), height.value_or(0));
    }
  }
  auto r = mk<RawImage>(img);
  r->width = width;
  r->height = height;
  r->fit = fit;
  r->color = color;
  SemanticsConfiguration c;
  c.isImage = true;
  return mk<Semantics>(c, r);
}

}  // namespace tk
