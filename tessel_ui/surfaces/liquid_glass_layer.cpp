/*
 * Records the picture one glass pane shows and decides, for each scene, whether that picture or a
 * standalone frost is drawn. During a capture, shadingFor or frostingFor may hand out the pixel
 * work first, to be run elsewhere; captureFrom then records the picture, using that image or doing
 * the work itself. All three build the same inputs and ask keeps, so an unchanged capture is not
 * recorded again. addToScene shows the picture only while serial_ equals the shared capture epoch,
 * so advancing the epoch retires pictures without touching their layers.
 */
#include "tessel_ui/surfaces/liquid_glass_layer.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"

#include <QSysInfo>
#include <algorithm>
#include <cmath>

namespace tessel {

namespace glass {

QPainterPath paneShape(const tk::Rect& rect, const tk::BorderRadius& radius) { return tk::superellipsePath(tk::RSuperellipse{rect, radius}); }

void drawFrost(tk::Canvas& c, const tk::Rect& rect, const tk::BorderRadius& radius, const LiquidGlassStyle& style,
               const std::optional<LiquidGlassRim>& rim, bool overCapture, bool tinted) {
  const auto& v = style.values();
  // Radii shrink with the inset so the inner outline stays parallel to the outer one; a corner of
  // 0.5 inset by 0.65 stops at 0 instead of going negative.
  auto shrunk = [&](double d) {
    auto s = [d](tk::Radius r) { return tk::Radius(std::max(0.0, r.x - d), std::max(0.0, r.y - d)); };
    return tk::BorderRadius{s(radius.topLeft), s(radius.topRight), s(radius.bottomRight), s(radius.bottomLeft)};
  };
  Color tint = v.tint;
  if (!overCapture) tint = tint.withOpacity(std::min(1.0, tint.a + 0.2));
  if (tinted) c.drawPath(paneShape(rect, radius), tk::Paint::fill(tint));
  tk::Paint edge = tk::Paint::stroke(tk::colors::white, v.edgeWidth);
  const Color w = tk::colors::white;
  edge.shader = tk::Gradient::linear(rect.topLeft(), {rect.right, rect.bottom},
                                     {w.withOpacity(v.highlight), w.withOpacity(0.15 * v.highlight), w.withOpacity(0.5 * v.highlight)});
  // A stroke is centred on its path, so moving the path in by half the width keeps the line inside
  // `rect`: a width of 1.3 gives an inset of 0.65. The shade line below does the same with 0.335
  // for its 0.67.
  const double inset = v.edgeWidth / 2;
  c.drawPath(paneShape(rect.deflate(inset), shrunk(inset)), edge);
  // The mean of the two shades, scaled by 0.3: 0.4 and 0.2 give an alpha of 0.09.
  const double shade = (v.shade + style.shadeEnd()) / 2 * 0.3;
  c.drawPath(paneShape(rect.deflate(0.335), shrunk(0.335)), tk::Paint::stroke(Color(shade, 0, 0, 0), 0.67));
  // The rim's dark line lies outside the shape: the pane's owner draws it over the layer.
  if (rim) rim->paintShine(c, rect, radius.topLeft.x);
}

}  // namespace glass

namespace {

LiquidGlassStyle neutralStyle() {
  LiquidGlassStyleValues v;
  v.blur = 2.5;
  v.refraction = 60;
  v.bevel = 20;
  v.saturation = 1.5;
  v.highlight = 0.6;
  v.edgeWidth = 1.3;
  return LiquidGlassStyle(v);
}

}  // namespace

LiquidGlassLayer::LiquidGlassLayer() : style(neutralStyle()) {}

QString LiquidGlassLayer::describe() const {
  return QString("LiquidGlassLayer rect=(%1, %2, %3, %4) %5")
      .arg(rect.left).arg(rect.top).arg(rect.right).arg(rect.bottom)
      .arg(serial_ == glass::captureEpoch() ? "captured" : "frost");
}

QPainterPath LiquidGlassLayer::shape() const { return path ? *path : glass::paneShape(rect, borderRadius); }

namespace {

// The frost of an outline: the tint, then the edge light and the shade along the path.
void drawOutlineFrost(tk::Canvas& c, const QPainterPath& path, const tk::Rect& rect, const LiquidGlassStyle& style, bool overCapture,
                      bool tinted) {
  const auto& v = style.values();
  Color tint = v.tint;
  if (!overCapture) tint = tint.withOpacity(std::min(1.0, tint.a + 0.2));
  if (tinted) c.drawPath(path, tk::Paint::fill(tint));
  // A free path is not deflated like a rectangle, so both strokes run along the outline itself at
  // double width. The callers clip to shape(), which cuts away the outer half and leaves edgeWidth
  // of the light and 0.67 of the shade's 1.34 inside. Without that clip the strokes would spill
  // past the pane.
  tk::Paint edge = tk::Paint::stroke(tk::colors::white, 2 * v.edgeWidth);
  const Color w = tk::colors::white;
  edge.shader = tk::Gradient::linear(rect.topLeft(), {rect.right, rect.bottom},
                                     {w.withOpacity(v.highlight), w.withOpacity(0.15 * v.highlight), w.withOpacity(0.5 * v.highlight)});
  c.drawPath(path, edge);
  c.drawPath(path, tk::Paint::stroke(Color((v.shade + style.shadeEnd()) / 2 * 0.3, 0, 0, 0), 1.34));
}

}  // namespace

void LiquidGlassLayer::drawFrost(tk::Canvas& c, bool overCapture, bool tinted) const {
  if (path) drawOutlineFrost(c, *path, rect, style, overCapture, tinted);
  else glass::drawFrost(c, rect, borderRadius, style, rim, overCapture, tinted);
}

void LiquidGlassLayer::setPicture(tk::PicturePtr p) {
  picture_ = std::move(p);
  shown_.fresh = true;
}

// The keys go with the picture, so keeps cannot match afterwards, and this layer's share of the
// atlas is released.
void LiquidGlassLayer::dropCaptured() {
  if (picture_) setPicture(nullptr);
  keyAtlas_.reset();
  keyPath_.reset();
  keyInputs_.clear();
  keyProgram_.reset();
  keyResolution_ = 0;
}

void LiquidGlassLayer::addToScene(tk::SceneBuilder& b) {
  if (LiquidGlass::panesSuppressed()) return;
  tk::PicturePtr show;
  // A matching epoch with no picture, as after a capture with a null atlas, draws nothing; the
  // frost is for panes whose serial is out of date.
  if (serial_ == glass::captureEpoch()) {
    show = picture_;
  } else {
    dropCaptured();
    // These five values are what shape() and drawFrost read, so the frost is recorded again only
    // when one of them changes.
    const auto key = std::make_tuple(rect, borderRadius, path, style, rim);
    if (!frost_ || frostKey_ != key) {
      tk::PictureRecorder rec(rect);
      rec.save();
      rec.clipPath(shape(), true);
      drawFrost(rec, false);
      rec.restore();
      frost_ = rec.endRecording();
      frostKey_ = key;
    }
    show = frost_;
  }
  if (!show) return;
  if (shown_.picture != show) {
    shown_.picture = show;
    shown_.fresh = true;
  }
  shown_.canvasBounds = rect;
  b.addPicture(shown_);
}

std::vector<float> LiquidGlassLayer::inputsFor(const QImage& atlas, const std::vector<float>& sampling, const LiquidGlassStyle& effective) const {
  std::vector<float> in;
  in.reserve(glass::kInputCount);
  // Inputs 0 to 5; `sampling` follows as 6 to 28, so sampling[i] is input 6 + i, and the look
  // fills 29 to 284. The order must match what the program reads.
  for (double v : {double(atlas.width()), double(atlas.height()), -rect.left, -rect.top, 1.0, 1.0}) in.push_back(float(v));
  in.insert(in.end(), sampling.begin(), sampling.end());
  const std::vector<float> shaped = look ? look(effective) : glass::look(rect.size(), borderRadius, effective, glow, rim);
  in.insert(in.end(), shaped.begin(), shaped.end());
  return in;
}

namespace {
double resolutionOf(const std::vector<float>& sampling, double pixelsPerUnit) {
  // sampling[8] is one device pixel in pane units, so its inverse is the device's pixels per unit:
  // 0.5 gives 2. A request of 1.5 is then used as it is, 3 is cut to 2, and 0 means 2. The floor
  // avoids dividing by zero.
  const double device = 1 / std::max(double(sampling[8]), 1e-6);
  return pixelsPerUnit > 0 ? std::min(pixelsPerUnit, device) : device;
}
}  // namespace

std::optional<LiquidGlassLayer::Shading> LiquidGlassLayer::shadingFor(const std::shared_ptr<const QImage>& atlas,
                                                                      const std::vector<float>& sampling, bool replace,
                                                                      const LiquidGlassStyle& effective, double pixelsPerUnit) const {
  if (!atlas || !program) return std::nullopt;
  std::vector<float> in = inputsFor(*atlas, sampling, effective);
  const double k = resolutionOf(sampling, pixelsPerUnit);
  if (keeps(atlas, in, replace, k)) return std::nullopt;
  Shading job;
  job.program = program;
  job.inputs.floats = std::move(in);
  job.inputs.samplers.emplace_back(atlas.get());
  // captureFrom works out the same size and runs the program again if the image differs, so the
  // two formulas must change together. Rounding up covers the whole pane: 10.2 units at 2 pixels
  // per unit give 21 pixels.
  job.pixels = QSize(std::max(1, int(std::ceil(rect.width() * k))), std::max(1, int(std::ceil(rect.height() * k))));
  job.pixelsPerUnit = k;
  job.origin = rect.topLeft();
  return job;
}

// The atlas is compared by pointer, not by pixels, so a new image with equal content still causes
// a recording. The resolution is a key of its own because the inputs do not contain pixelsPerUnit.
bool LiquidGlassLayer::keeps(const std::shared_ptr<const QImage>& atlas, const std::vector<float>& in, bool replace, double k) const {
  return picture_ && keyAtlas_ == atlas && keyPath_ == path && keyProgram_ == program && keyReplace_ == replace && keyInputs_ == in &&
         keyResolution_ == k;
}

// Inverts the mapping pane = offset + scale * texel to find the atlas texels under the pane. With
// an offset of -20, a scale of 0.5 and a width of 100, the source starts at texel 40 and is 200
// wide.
tk::Rect LiquidGlassLayer::frostSource(const std::vector<float>& sampling) const {
  const double ox = sampling[0], oy = sampling[1], sx = sampling[2], sy = sampling[3];
  return tk::Rect::fromLTWH(-ox / sx, -oy / sy, rect.width() / sx, rect.height() / sy);
}

std::optional<LiquidGlassLayer::Frosting> LiquidGlassLayer::frostingFor(const std::shared_ptr<const QImage>& atlas,
                                                                        const std::vector<float>& sampling, bool replace,
                                                                        const LiquidGlassStyle& effective) const {
  if (!atlas || program || sampling[18] > 0) return std::nullopt;
  // Keyed at the device's resolution, which is what captureFrom uses when its pixelsPerUnit is
  // left at 0.
  if (keeps(atlas, inputsFor(*atlas, sampling, effective), replace, resolutionOf(sampling, 0))) return std::nullopt;
  Frosting job;
  job.atlas = atlas;
  // Grown outwards to whole texels; captureFrom repeats this rounding to find where the slice
  // begins in the atlas.
  job.from = frostSource(sampling).qt().toAlignedRect().intersected(atlas->rect());
  const auto m = LiquidGlass::optics(effective.values().saturation, effective.values().brightness).matrix;
  // Every fifth entry is an offset on the 0 to 255 scale, while treat works in 0 to 1, so an
  // offset of 51 becomes 0.2.
  for (size_t i = 0; i < 20; ++i) job.matrix[i] = float(i % 5 == 4 ? m[i] / 255 : m[i]);
  job.veil = Color(sampling[22], sampling[19], sampling[20], sampling[21]);
  job.tint = style.values().tint;
  return job;
}

QImage LiquidGlassLayer::Frosting::run() const {
  QImage img = slice();
  treat(img, 0, img.height());
  return img;
}

QImage LiquidGlassLayer::Frosting::slice() const {
  QImage img = atlas->copy(from);
  img.bits();  // detached here, so that bands treated at once never detach it
  return img;
}

void LiquidGlassLayer::Frosting::treat(QImage& img, int y0, int y1) const {
  if (img.isNull()) return;
  const float va = float(veil.a), ta = float(tint.a);
  // Veil and tint are folded into one blend: `keep` is what remains of the backdrop and `add` what
  // the two layers contribute. With a veil alpha of 0.2 and a tint alpha of 0.5, keep is 0.4, the
  // veil's colour weighs 0.1 and the tint's 0.5.
  const float keep = (1 - va) * (1 - ta);
  const float add[3] = {float(veil.r) * va * (1 - ta) + float(tint.r) * ta, float(veil.g) * va * (1 - ta) + float(tint.g) * ta,
                        float(veil.b) * va * (1 - ta) + float(tint.b) * ta};
  const float addA = 1 - keep;
  const float* m = matrix.data();
  // The slice keeps the atlas's layout: RGBA8888 in memory, or ARGB32's blue, green, red, alpha.
  const int red = img.format() == QImage::Format_ARGB32_Premultiplied && QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 2 : 0, blue = 2 - red;
  for (int y = y0; y < std::min(y1, img.height()); ++y) {
    uint8_t* line = img.scanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      uint8_t* px = line + 4 * x;
      // Straight colour through the matrix, premultiplied again, then the veil and the tint over it.
      const float a = float(px[3]) * (1.f / 255.f), k = px[3] ? 1.f / float(px[3]) : 0.f;
      const float r = float(px[red]) * k, g = float(px[1]) * k, b = float(px[blue]) * k;
      auto row = [&](int i) { return std::clamp(m[i] * r + m[i + 1] * g + m[i + 2] * b + m[i + 3] * a + m[i + 4], 0.f, 1.f); };
      const float na = row(15);
      auto byte = [](float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
      px[red] = byte(row(0) * na * keep + add[0]);
      px[1] = byte(row(5) * na * keep + add[1]);
      px[blue] = byte(row(10) * na * keep + add[2]);
      px[3] = byte(na * keep + addA);
    }
  }
}

QImage LiquidGlassLayer::Shading::run() const { return tk::shadeImage(*program, inputs, pixels, pixelsPerUnit, origin); }

void LiquidGlassLayer::captureFrom(int64_t serial, const std::shared_ptr<const QImage>& atlas, const std::vector<float>& sampling,
                                   bool replace, const LiquidGlassStyle& effective, double pixelsPerUnit, const QImage* shaded) {
  // Set before the early returns, so a kept picture counts as current and a null atlas leaves the
  // pane empty instead of frosted.
  serial_ = serial;
  if (!atlas) {
    dropCaptured();
    return;
  }
  std::vector<float> in = inputsFor(*atlas, sampling, effective);
  const double k = resolutionOf(sampling, pixelsPerUnit);
  if (keeps(atlas, in, replace, k)) return;

  tk::PictureRecorder rec(rect);
  rec.save();
  rec.clipPath(shape(), true);
  tk::Paint paint;
  paint.filterQuality = tk::FilterQuality::medium;
  paint.blendMode = replace ? tk::BlendMode::src : tk::BlendMode::srcOver;
  if (program) {
    // Rendered at `k` pixels per unit over the pane, in its parent's coordinates.
    const QSize px(std::max(1, int(std::ceil(rect.width() * k))), std::max(1, int(std::ceil(rect.height() * k))));
    QImage img;
    if (shaded && shaded->size() == px) {
      img = *shaded;
    } else {
      tk::FragmentInputs fi;
      fi.floats = in;
      fi.samplers.emplace_back(atlas.get());
      img = tk::shadeImage(*program, fi, px, k, rect.topLeft());
    }
    // The target is the pixel size divided by k, not `rect`, so that pixels are not squeezed: 21
    // pixels at k = 2 cover 10.5 units of a 10.2 wide pane, and the clip trims the rest.
    rec.drawImageRect(img, {0, 0, double(px.width()), double(px.height())}, tk::Rect::fromLTWH(rect.left, rect.top, px.width() / k, px.height() / k), paint);
  } else if (shaded && sampling[18] <= 0) {
    // The frost over the slice treated by frostingFor: one image, then the edge light and shade.
    const tk::Rect src = frostSource(sampling);
    const QRect from = src.qt().toAlignedRect().intersected(atlas->rect());
    // The slice's first texel is `from`'s corner in the atlas, so the source moves by that much;
    // its fractional part is kept, which holds the backdrop in place.
    rec.drawImageRect(*shaded, src.shift({-double(from.left()), -double(from.top())}), rect, paint);
    // The tint is already in the treated slice; filling it again would apply it twice.
    drawFrost(rec, true, false);
  } else {
    // The frost over the captured slice: the slot drawn through the colour matrix, then the veil.
    paint.colorFilter = LiquidGlass::optics(effective.values().saturation, effective.values().brightness);
    const tk::Rect src = frostSource(sampling);
    rec.drawImageRect(*atlas, src, rect, paint);
    if (sampling[18] > 0) {
      // The haze capture laid over at its strength.
      const double hx = sampling[10], hy = sampling[11], hsx = sampling[12], hsy = sampling[13];
      tk::Paint haze;
      haze.filterQuality = tk::FilterQuality::medium;
      haze.color = Color(std::min(1.0, double(sampling[18])), 0, 0, 0);
      haze.colorFilter = paint.colorFilter;
      rec.drawImageRect(*atlas, tk::Rect::fromLTWH(-hx / hsx, -hy / hsy, rect.width() / hsx, rect.height() / hsy), rect, haze);
    }
    const Color veil(sampling[22], sampling[19], sampling[20], sampling[21]);
    if (veil.a > 0) rec.drawPath(shape(), tk::Paint::fill(veil));
    drawFrost(rec, true);
  }
  rec.restore();
  // The keys stored below must describe exactly this picture, since the next capture trusts them
  // to skip recording.
  setPicture(rec.endRecording());
  ++recordings_;
  keyAtlas_ = atlas;
  keyPath_ = path;
  keyProgram_ = program;
  keyReplace_ = replace;
  keyInputs_ = std::move(in);
  keyResolution_ = k;
}

}  // namespace tessel
