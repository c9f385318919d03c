// The code field's gutter and each line of its text area as layers of their own: recorded each
// paint, but a previous layer is kept while the new recording draws exactly the same, so a
// keystroke inside a line rasterises only the rows that changed.
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "scrivane/code_area/renderer.h"
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace scrivane {
namespace {

// Sums up every call made on it; calls it cannot compare (shaders, images, backdrops, device
// rasters, nested pictures) make the drawing unique, so it is never taken for an earlier one.
class DrawingHash : public tk::Canvas {
 public:
  uint64_t value() const { return hash_; }
  bool unique() const { return unique_; }

  void save() override { mix(1); }
  void saveLayer(std::optional<tk::Rect> bounds, const tk::Paint& paint) override {
    mix(2);
    if (bounds) rect(*bounds);
    this->paint(paint);
  }
  void restore() override { mix(3); }
  int saveCount() const override { return 0; }
  void translate(double dx, double dy) override { mix(4), num(dx), num(dy); }
  void scale(double sx, double sy) override { mix(5), num(sx), num(sy); }
  void rotate(double r) override { mix(6), num(r); }
  void transform(const QTransform& t) override {
    mix(7);
    for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) num(v);
  }
  void clipRect(const tk::Rect& r, bool aa) override { mix(8), rect(r), mix(aa); }
  void clipPath(const QPainterPath& p, bool aa) override { mix(9), path(p), mix(aa); }
  void drawPath(const QPainterPath& p, const tk::Paint& pt) override { mix(10), path(p), paint(pt); }
  void drawRect(const tk::Rect& r, const tk::Paint& pt) override { mix(11), rect(r), paint(pt); }
  void drawLine(tk::Offset a, tk::Offset b, const tk::Paint& pt) override {
    mix(12), num(a.dx), num(a.dy), num(b.dx), num(b.dy), paint(pt);
  }
  void drawColor(tk::Color c, tk::BlendMode m) override { mix(13), color(c), mix(uint64_t(m)); }
  void drawImageRect(const QImage&, const tk::Rect&, const tk::Rect&, const tk::Paint&) override { unique_ = true; }
  // Paragraphs by identity: the earlier picture holds its own alive, so an address is not reused.
  void drawParagraph(std::shared_ptr<const tk::Paragraph> p, tk::Offset at) override {
    mix(14), mix(uint64_t(reinterpret_cast<uintptr_t>(p.get()))), num(at.dx), num(at.dy);
  }
  void drawPicture(const tk::PicturePtr&) override { unique_ = true; }
  void drawBackdrop(const tk::Paint&) override { unique_ = true; }
  void drawBackdropShaded(const BackdropShade&, double) override { unique_ = true; }
  void drawDeviceRaster(const tk::Rect&, const DeviceRaster&, const std::function<void(tk::Canvas&)>&) override {
    unique_ = true;
  }
  void drawShadow(const QPainterPath& p, tk::Color c, double elevation) override {
    mix(15), path(p), color(c), num(elevation);
  }

 private:
  void mix(uint64_t v) { hash_ = (hash_ ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; }
  void num(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    mix(bits);
  }
  void rect(const tk::Rect& r) { num(r.left), num(r.top), num(r.right), num(r.bottom); }
  void color(const tk::Color& c) { num(c.a), num(c.r), num(c.g), num(c.b); }
  void path(const QPainterPath& p) {
    mix(uint64_t(p.elementCount()));
    for (int i = 0; i < p.elementCount(); ++i) {
      QPainterPath::Element e = p.elementAt(i);
      mix(uint64_t(e.type)), num(e.x), num(e.y);
    }
  }
  void paint(const tk::Paint& p) {
    if (p.shader || p.colorFilter || p.imageBlurSigma > 0) unique_ = true;
    color(p.color), mix(uint64_t(p.style)), num(p.strokeWidth), mix(uint64_t(p.cap)), mix(uint64_t(p.join));
    mix(uint64_t(p.blendMode)), num(p.maskBlurSigma), mix(p.antiAlias);
  }

  uint64_t hash_ = 0xCBF29CE484222325ull;
  bool unique_ = false;
};

}  // namespace

void CodeFieldRenderer::addKeptPicture(tk::PaintingContext& ctx, tk::PicturePtr picture, const tk::Rect& area,
                                       const KeptLayers& previous, KeptLayers& next) {
  DrawingHash hash;
  picture->playback(hash);
  std::shared_ptr<tk::PictureLayer> layer;
  if (!hash.unique())
    if (auto it = previous.find(hash.value()); it != previous.end() && it->second->canvasBounds == area) layer = it->second;
  if (!layer) {
    layer = std::make_shared<tk::PictureLayer>(area);
    layer->picture = std::move(picture);
  }
  if (!hash.unique()) next.emplace(hash.value(), layer);
  ctx.addLayer(layer);
}

bool CodeFieldRenderer::paintGutterLayer(tk::PaintingContext& ctx, tk::Offset offset, tk::Color background,
                                         const std::function<bool()>& overBudget) {
  tk::Rect area = tk::Rect::fromLTWH(offset.dx, offset.dy, gutterWidth_, std::min(size.height, vViewport()));
  // The layer covers its last pixel column whole: a gutter ending inside a pixel would leave a
  // seam of half-covered pixels where it meets the text area.
  area.right = std::ceil(area.right);
  tk::PictureRecorder recorder(area);
  recorder.clipRect(area, false);
  recorder.drawRect(tk::Rect(offset.dx + gutterWidth_ - 1, area.top, area.right, area.bottom), tk::Paint::fill(background));
  bool skipped = drawGutter(recorder, offset, background, overBudget);
  KeptLayers previous = std::exchange(gutterLayers_, {});
  addKeptPicture(ctx, recorder.endRecording(), area, previous, gutterLayers_);
  return skipped;
}

void CodeFieldRenderer::paintLineLayers(tk::PaintingContext& ctx, const tk::PicturePtr& text, const tk::Rect& area,
                                        tk::Offset offset) {
  KeptLayers previous = std::exchange(lineLayers_, {});
  if (!text->cuttable()) return addKeptPicture(ctx, text, area, previous, lineLayers_);
  // One row of layers from the top of the text area to its bottom, split where a painted line
  // starts (on whole pixels, so the rows' clips meet without a shared pixel); what a line paints
  // beyond its row (glyphs reaching over, a guide down the block) goes to the rows it reaches.
  double top = area.top;
  for (size_t i = 0; i < paintLines_.size(); ++i) {
    double bottom = area.bottom;
    if (i + 1 < paintLines_.size())
      bottom = std::clamp(std::round(screenY(offset, lineTop(paintLines_[i + 1]))), top, area.bottom);
    if (bottom <= top) continue;
    tk::Rect row(area.left, top, area.right, bottom);
    addKeptPicture(ctx, text->cut(row), row, previous, lineLayers_);
    top = bottom;
  }
}

}  // namespace scrivane
