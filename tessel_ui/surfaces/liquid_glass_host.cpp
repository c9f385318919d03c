/*
 * Captures what lies behind the glass panes of a layer tree, blurs it and hands it to the panes
 * before the tree is added to the scene. The host's render object keeps one layer across paints;
 * when that layer enters the scene it gathers the panes below it, places a capture for each and
 * sorts them into levels, so that a pane over another is captured after it. Each level is drawn
 * into one atlas, which is kept and reused while its recorded contents stay equal. A process-wide
 * epoch numbers the passes and tells results of the current pass from older ones. The view classes
 * at the end pass the enabled flag, pixel ratio and quality down to the render object.
 */
#include "tessel_ui/surfaces/liquid_glass_host.h"

#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <deque>
#include <cmath>

namespace tessel {

namespace glass {
namespace {
int64_t& epoch() {
  static int64_t e = 0;
  return e;
}
}  // namespace
int64_t captureEpoch() { return epoch(); }
void advanceCaptureEpoch() { ++epoch(); }

std::optional<Placement> place(const tk::Rect& device, double s, const LiquidGlassStyle& style, const tk::Rect& bounds, double dpr,
                               const PlaceOptions& o) {
  // A scale that is zero, negative or NaN gives no placement, as does a pane wholly outside the
  // bounds.
  if (!(s > 0) || device.isEmpty() || !device.overlaps(bounds)) return std::nullopt;
  const auto& v = style.values();
  double a = o.haze ? v.hazeBlur : v.blur;
  const tk::Rect span = o.hold ? device.expandToInclude(*o.hold) : device;
  const double d = std::max(-v.refraction, 0.0) + v.lensDepth, e = v.lensBlur + a;
  Placement p;
  // The reach decides which earlier panes count as lying behind this one. It is a little tighter
  // than the captured margin g, which takes 3 blurs and 2 units instead of 2.5 blurs.
  p.reach = span.inflate((2.5 * e + d) * s);
  const double g = (3 * e + d + 2) * s;
  // A kept capture has to cover only need, the pane as it is now. A new one takes area, the whole
  // held span, so that it can go on serving while the pane moves within that span.
  const tk::Rect need = device.inflate(g).intersect(bounds), area = span.inflate(g).intersect(bounds);
  // Capping the blur comes after the margins are fixed, so a held frost changes the resolution and
  // sigma but not the area captured.
  if (!o.haze && o.holdFrost) a = std::min(a, *o.holdFrost);
  // A stronger blur allows a coarser capture. Blur 10 at scale 1 and ratio 2 gives floor(10),
  // clamped to 8, so k is 0.25 texels per unit.
  int factor = std::clamp(int(std::floor(a * s * dpr / 2)), 1, 8);
  // Raises the factor, past 8 if need be, to keep the longer side near 2048 texels: 3000 units at
  // ratio 2 are 6000 pixels and need at least 3.
  factor = std::max(factor, int(std::ceil(std::max(area.width(), area.height()) * dpr / 2048)));
  const double k = dpr / factor;
  const double t = a * s * k, floor = factor == 1 ? 0 : 0.5;
  // A shrunken capture counts as already softened by half a texel, which is taken off in
  // quadrature. With t = 2.5 the blur still to apply is sqrt(6.25 - 0.25), about 2.45, while
  // texelSigma below keeps the full 2.5.
  const double sigma = t > floor ? std::sqrt(t * t - floor * floor) : 0;
  const Placement* kept = o.kept;
  auto holds = [](const tk::Rect& outer, const tk::Rect& r) {
    return outer.left <= r.left && outer.top <= r.top && outer.right >= r.right && outer.bottom >= r.bottom;
  };
  // Reuse needs the same resolution, a capture that covers the pane, and a sigma from 90 to 100
  // percent of the kept one: a kept 2.5 serves 2.25 to 2.5. Small blur changes therefore do not
  // force a new capture, but the reach is still refreshed.
  if (kept && kept->texels == k && 0.9 * kept->sigma <= sigma && sigma <= kept->sigma && holds(kept->captureRect, need)) {
    Placement same = *kept;
    same.reach = p.reach;
    return same;
  }
  p.factor = factor;
  p.texels = k;
  p.sigma = sigma;
  p.texelSigma = std::max(t, floor);
  // Rounds outward to whole texels on a grid fixed at the host's origin, which makes the slot size
  // an integer. At k = 0.25, an area from 3.3 to 101 becomes texels 0 to 26, or 0 to 104 in units.
  const double l = std::floor(area.left * k), tp = std::floor(area.top * k), r = std::ceil(area.right * k), b = std::ceil(area.bottom * k);
  p.captureRect = {l / k, tp / k, r / k, b / k};
  p.slotSize = QSize(int(r - l), int(b - tp));
  return p;
}

}  // namespace glass

namespace {

// Reads only the diagonal terms and takes the larger, so an uneven scale blurs by its stronger
// axis and a mirrored one counts as positive.
double scaleOf(const QTransform& m) { return std::max(std::abs(m.m11()), std::abs(m.m22())); }

// Whether a layer draws its children into a buffer of its own: panes inside it refract only what
// is in that buffer.
bool drawsOffscreen(const tk::Layer& l) {
  if (const auto* c = dynamic_cast<const tk::ClipPathLayer*>(&l)) return c->clip == tk::Clip::antiAliasWithSaveLayer;
  // Has to come before the general opacity test: this layer is an OpacityLayer too and would be
  // reported as offscreen whenever its alpha is below 1.
  if (dynamic_cast<const LiquidGlassFadeLayer*>(&l)) return false;
  if (const auto* o = dynamic_cast<const tk::OpacityLayer*>(&l)) return o->alpha < 1;
  switch (l.kind()) {
    case tk::LayerKind::backdropFilter:
    case tk::LayerKind::shaderMask:
    case tk::LayerKind::colorFilter:
    case tk::LayerKind::imageFilter:
      return true;
    default:
      return false;
  }
}

// One pane's capture in a pass.
struct Behind {
  LiquidGlassLayer* layer = nullptr;
  std::optional<LiquidGlassStyle> style;
  QTransform matrix;  // the pane's parent coordinates to the host's
  // The layer whose contents are replayed for this pane: the host, or the nearest offscreen layer
  // around the pane.
  const tk::Layer* backdrop = nullptr;
  QTransform backdropMatrix;
  // Containers from the host down to the pane's parent; capture() uses them to tell whether a pane
  // lies inside another's backdrop.
  std::vector<const tk::Layer*> ancestors;
  tk::Rect device;
  glass::Placement placed;
  QRect slot;
  int level = 0;
  bool isHaze = false;
  Behind* haze = nullptr;  // the haze companion, captured with a blur of its own
  Color veil = tk::colors::transparent;
};

// Walks the tree depth first and appends the panes in child order, which capture() relies on as
// back-to-front order. It does not descend into a pane. The ancestors vector is one shared stack,
// pushed and popped per call, so each entry takes its own copy.
void gather(const tk::Layer& layer, LiquidGlassQuality quality, const QTransform& matrix, const tk::Layer* backdrop,
            const QTransform& backdropMatrix, std::vector<const tk::Layer*>& ancestors, std::vector<Behind>& out) {
  const auto* container = dynamic_cast<const tk::ContainerLayer*>(&layer);
  if (!container) return;
  ancestors.push_back(&layer);
  for (const tk::LayerPtr& child : container->children()) {
    if (auto* pane = dynamic_cast<LiquidGlassLayer*>(child.get())) {
      LiquidGlassStyle style = pane->style;
      const double s = scaleOf(matrix);
      if (quality == LiquidGlassQuality::standard && (style.values().haze != 0 || style.values().lensDepth != 0)) {
        // The standard quality takes one capture, at the haze's blur where there is a haze.
        LiquidGlassStyleValues v = style.values();
        // Must read hazeBlur before the next line clears it.
        v.blur = v.haze > 0 ? v.hazeBlur : v.blur;
        v.haze = v.hazeBlur = v.lensDepth = 0;
        style = LiquidGlassStyle(v);
      }
      if (pane->steadyFrost && s > 0) {
        const auto& v = style.values();
        // place() multiplies the blur by s, so dividing here keeps the frost equally strong at any
        // scale: blur 8 at s = 2 becomes 4 and is placed as 8 again.
        style = style.copyWith(v.blur / s, v.hazeBlur / s);
      }
      Behind e;
      e.layer = pane;
      e.style = style;
      e.matrix = matrix;
      e.backdrop = backdrop;
      e.backdropMatrix = backdropMatrix;
      e.ancestors = ancestors;
      out.push_back(std::move(e));
    } else if (dynamic_cast<const tk::ContainerLayer*>(child.get())) {
      const auto own = tk::BackdropReplay::geometryOf(*child);
      // Qt applies the left matrix first, so the child's own geometry comes before everything
      // above it.
      const QTransform m = own ? *own * matrix : matrix;
      // An offscreen child becomes the backdrop of the panes below it. Its backdropMatrix is the
      // matrix above the child, without the child's own geometry, while the panes' matrix m
      // includes it.
      if (drawsOffscreen(*child)) gather(*child, quality, m, child.get(), matrix, ancestors, out);
      else gather(*child, quality, m, backdrop, backdropMatrix, ancestors, out);
    }
  }
  ancestors.pop_back();
}

bool contains(const std::vector<const tk::Layer*>& v, const tk::Layer* l) { return std::find(v.begin(), v.end(), l) != v.end(); }

// The eight sampling numbers of an entry's slot: atlas texel to pane-local offset, and the clamp.
void sampling(const Behind& e, std::vector<float>& out) {
  const QTransform& m = e.matrix;
  const tk::Rect& r = e.layer->rect;
  const tk::Rect& c = e.placed.captureRect;
  const double k = e.placed.texels, sx = m.m11(), sy = m.m22();
  // Inverts the capture mapping: offset = texel / (sx * k) + bias. With sx = 1, k = 0.5, pane left
  // 20, capture left 10 and slot left 0, the bias is -10 and the factor 2, so texel 5 falls on the
  // pane's left edge. The clamp stops half a texel inside the slot, so that filtered reads do not
  // pick up a neighbouring slot.
  for (double v : {-((sx * r.left + m.dx() - c.left) * k + e.slot.left()) / (sx * k), -((sy * r.top + m.dy() - c.top) * k + e.slot.top()) / (sy * k),
                   1 / (sx * k), 1 / (sy * k), e.slot.left() + 0.5, e.slot.top() + 0.5, e.slot.left() + e.slot.width() - 0.5,
                   e.slot.top() + e.slot.height() - 0.5})
    out.push_back(float(v));
}

}  // namespace

LiquidGlassHostLayer::~LiquidGlassHostLayer() {
  // captured_ holds raw pointers, and a pane can be gone before the host, so the weak reference at
  // the same index is checked first.
  for (size_t i = 0; i < captured_.size(); ++i)
    if (!capturedRefs_[i].expired()) captured_[i]->dropCaptured();
}

void LiquidGlassHostLayer::addToScene(tk::SceneBuilder& b) {
  bool above = false;
  // Only the outermost host captures; a nested one just adds its children. The capture runs before
  // the children are added, so the panes already hold this frame's result by then.
  for (const tk::Layer* p = parent(); p && !above; p = p->parent()) above = dynamic_cast<const LiquidGlassHostLayer*>(p) != nullptr;
  if (!above && !LiquidGlass::panesSuppressed()) capture();
  addChildrenToScene(b);
}

void LiquidGlassHostLayer::capture() {
  glass::advanceCaptureEpoch();
  // Results handed out below carry this number. The picture hook compares it to tell panes
  // finished in this pass from those still showing an older one.
  const int64_t serial = glass::captureEpoch();
  stats_ = {};
  std::vector<Behind> entries;
  std::vector<const tk::Layer*> ancestors;
  gather(*this, quality, QTransform(), this, QTransform(), ancestors, entries);
  stats_.panes = int(entries.size());

  // Panes no longer below the host fall back to their frost.
  for (size_t i = 0; i < captured_.size(); ++i) {
    if (capturedRefs_[i].expired()) continue;
    // The pointers may be compared because the expiry check has shown that the old pane still
    // exists; a freed address could have been reused by a new pane.
    const bool still = std::any_of(entries.begin(), entries.end(), [&](const Behind& e) { return e.layer == captured_[i]; });
    if (!still) captured_[i]->dropCaptured();
  }
  captured_.clear();
  capturedRefs_.clear();
  for (const Behind& e : entries) {
    captured_.push_back(e.layer);
    capturedRefs_.push_back(e.layer->weak_from_this());
  }

  // A holding pane keeps its captures while they serve; any other forgets them.
  auto placeOne = [&](Behind& e, bool haze) {
    LiquidGlassLayer& pane = *e.layer;
    glass::PlaceOptions o;
    o.haze = haze;
    // Main and haze captures have different blurs, so each keeps a placement of its own.
    std::optional<glass::Placement>& kept = haze ? pane.hazeSampling : pane.mainSampling;
    if (pane.hold) {
      o.hold = tk::Rect::fromQt(e.matrix.mapRect(pane.hold->qt()));
      // The frost cap applies only to panes drawn by a program.
      if (pane.program) o.holdFrost = pane.holdFrost;
      if (kept) o.kept = &*kept;
    }
    auto p = glass::place(e.device, scaleOf(e.matrix), *e.style, bounds, devicePixelRatio, o);
    // Storing the result lets the next frame's place() offer it for reuse. Without a hold the kept
    // placement is dropped, so a later hold starts afresh.
    if (p && pane.hold) kept = *p;
    else if (p) kept.reset();
    return p;
  };
  std::vector<Behind*> placed;
  // A deque, because entries point at their companions through haze, and push_back must not move
  // the earlier elements. placed likewise points into entries, which does not grow after gather().
  std::deque<Behind> companions;
  for (Behind& e : entries) {
    e.device = tk::Rect::fromQt(e.matrix.mapRect(e.layer->rect.qt()));
    auto p = placeOne(e, false);
    if (!p) {
      // Captured as nothing: the pane shows nothing this frame.
      e.layer->mainSampling.reset();
      e.layer->hazeSampling.reset();
      e.layer->dropCaptured();
      e.layer->captureFrom(serial, nullptr, {}, false, *e.style);
      continue;
    }
    e.placed = *p;
    placed.push_back(&e);
    if (e.style->values().haze > 0) {
      // The copy brings the matrices, backdrop and device rectangle with it; only the placement is
      // replaced. If the haze cannot be placed, the pane goes on without one.
      Behind h = e;
      h.isHaze = true;
      if (auto hp = placeOne(h, true)) {
        h.placed = *hp;
        companions.push_back(std::move(h));
        e.haze = &companions.back();
      }
    }
  }

  // A pane over an earlier one goes a level above it, unless one group holds both or the earlier
  // one lies outside the buffer this pane refracts.
  int count = 0;
  // Entries are in paint order, so the level of every earlier pane is final when it is read. Three
  // ungrouped panes, each reaching only the one before it, get levels 0, 1 and 2.
  for (size_t j = 0; j < placed.size(); ++j) {
    Behind& pj = *placed[j];
    for (size_t k = 0; k < j; ++k) {
      const Behind& pk = *placed[k];
      if (pj.backdrop != this && !contains(pk.ancestors, pj.backdrop)) continue;
      if (pj.layer->group && pj.layer->group == pk.layer->group) continue;
      if (pk.device.overlaps(pj.placed.reach)) pj.level = std::max(pj.level, pk.level + 1);
    }
    count = std::max(count, pj.level + 1);
  }
  stats_.levels = count;

  // The replay draws panes captured earlier in this pass, and folds even veils into a colour.
  tk::BackdropReplay::Hooks hooks;
  hooks.picture = [serial](const tk::Layer& l) -> std::optional<std::pair<tk::PicturePtr, tk::Rect>> {
    const auto* pane = dynamic_cast<const LiquidGlassLayer*>(&l);
    if (!pane) return std::nullopt;
    // A pane with no picture from this pass, such as one on the same or a higher level, yields a
    // null picture with its rectangle instead of last frame's image.
    if (pane->serial() != serial || !pane->picture()) return std::make_pair(tk::PicturePtr(), pane->rect);
    return std::make_pair(pane->picture(), pane->rect);
  };
  hooks.wash = [](const tk::Layer& l) -> std::optional<std::pair<Color, tk::Rect>> {
    const auto* veil = dynamic_cast<const LiquidGlassVeilLayer*>(&l);
    if (!veil) return std::nullopt;
    return std::make_pair(veil->color, veil->rect);
  };

  // Levels run bottom up, and each publishes its panes before the next one records, so the replay
  // of a higher level finds the finished pictures of the lower ones.
  for (int level = 0; level < count; ++level) {
    std::vector<Behind*> batch;
    for (Behind* e : placed)
      if (e->level == level) {
        batch.push_back(e);
        // The companion joins its pane's batch directly; its own level field is never consulted.
        if (e->haze) batch.push_back(e->haze);
      }
    // Entries of one blur share a band; a band of blur 0 holds one entry.
    std::vector<std::vector<Behind*>> groups;
    for (Behind* e : batch) {
      auto it = e->placed.sigma > 0 ? std::find_if(groups.begin(), groups.end(),
                                                   [&](const auto& g) { return g.front()->placed.sigma == e->placed.sigma; })
                                    : groups.end();
      if (it == groups.end()) groups.push_back({e});
      else it->push_back(e);
    }
    std::vector<Band> bands;
    std::vector<tk::PicturePtr> pictures;
    int top = 0, width = 0;
    for (auto& g : groups) {
      Band band;
      band.sigma = g.front()->placed.sigma;
      int h = 0, w = 0;
      for (Behind* e : g) {
        // Slots of a band are stacked downwards, and bands follow one another down the atlas
        // through top.
        e->slot = QRect(0, top + h, e->placed.slotSize.width(), e->placed.slotSize.height());
        h += e->placed.slotSize.height();
        w = std::max(w, e->placed.slotSize.width());
      }
      // Rounding up to multiples of 32 (70 becomes 96) lets panes change size slightly without
      // changing the band's size.
      band.rect = QRect(0, top, (w + 31) / 32 * 32, (h + 31) / 32 * 32);
      // drawn is the key for reusing the atlas: the numbers that place each capture go into it,
      // and the replay receives the same record. Any new value that affects the recorded picture
      // has to be added too, or a stale atlas would be kept.
      band.drawn.numbers = {band.sigma, double(band.rect.width()), double(band.rect.height())};
      tk::PictureRecorder rec(tk::Rect::fromLTWH(0, 0, band.rect.width(), band.rect.height()));
      for (Behind* e : g) {
        const QRect slot = e->slot.translated(0, -top);
        const tk::Rect c = e->placed.captureRect;
        const double k = e->placed.texels;
        auto& n = band.drawn.numbers;
        for (double v : {double(slot.left()), double(slot.top()), double(slot.width()), double(slot.height()), c.left, c.top, c.right,
                         c.bottom, k})
          n.push_back(v);
        const QTransform& bm = e->backdropMatrix;
        for (double v : {bm.m11(), bm.m12(), bm.m21(), bm.m22(), bm.dx(), bm.dy()}) n.push_back(v);
        rec.save();
        // Keeps a capture from drawing into its neighbours' slots.
        rec.clipRect(tk::Rect::fromLTWH(slot.left(), slot.top(), slot.width(), slot.height()), false);
        rec.translate(slot.left(), slot.top());
        rec.scale(k, k);
        rec.translate(-c.left, -c.top);
        // The transforms apply in reverse of the calls: backdrop to host coordinates, then
        // relative to the capture's corner, scaled to texels and moved to the slot. The slot is
        // relative to the band, since each band has a recorder of its own.
        rec.transform(bm);
        tk::BackdropReplay replay(rec, *e->layer, c, bm, k, &band.drawn, hooks);
        replay.walk(*e->backdrop);
        e->veil = replay.veil().value_or(tk::colors::transparent);
        rec.restore();
      }
      pictures.push_back(rec.endRecording());
      width = std::max(width, band.rect.width());
      top += band.rect.height();
      bands.push_back(std::move(band));
    }
    stats_.bands += int(bands.size());
    if (size_t(level) >= levels_.size()) levels_.emplace_back();
    Level& cache = levels_[size_t(level)];
    // The pictures are recorded on every pass, but rendering and blurring are skipped when the
    // atlas size, the band rectangles and all recorded contents match the last pass.
    bool same = cache.image && cache.image->width() == width && cache.image->height() == top && cache.bands.size() == bands.size();
    for (size_t i = 0; same && i < bands.size(); ++i) same = cache.bands[i].rect == bands[i].rect && cache.bands[i].drawn == bands[i].drawn;
    if (!same) {
      // Each band is rendered, then blurred on the thread pool, then laid into the atlas.
      std::vector<QImage> images(bands.size());
      for (size_t i = 0; i < bands.size(); ++i) images[i] = pictures[i]->toImageSync(bands[i].rect.width(), bands[i].rect.height(), 1);
      // One blur per band, over the whole band with its edges clamped: the panes of one sigma
      // are blurred together.
      for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].sigma > 0) tk::gaussianBlur(images[i], bands[i].sigma, bands[i].sigma);
      QImage atlas;
      // A lone band already is the atlas, so it is moved instead of copied.
      if (images.size() == 1 && images[0].width() == width) {
        atlas = std::move(images[0]);
      } else {
        atlas = QImage(std::max(width, 1), std::max(top, 1), QImage::Format_ARGB32_Premultiplied);
        atlas.fill(Qt::transparent);
        QPainter p(&atlas);
        // Source mode copies the texels, alpha included, instead of blending them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (size_t i = 0; i < images.size(); ++i) p.drawImage(QPoint(0, bands[i].rect.top()), images[i]);
      }
      // The samplers and the frost read either premultiplied layout; anything else is made one.
      if (atlas.format() != QImage::Format_RGBA8888_Premultiplied && atlas.format() != QImage::Format_ARGB32_Premultiplied)
        atlas = atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      // A new image is made rather than the old one painted over, so whoever still shares the
      // previous atlas keeps it unchanged.
      cache.image = std::make_shared<const QImage>(std::move(atlas));
      cache.bands = std::move(bands);
      ++stats_.renderedLevels;
    }
    // The panes' sampling numbers, then their programs all at once (the tiles of every pane
    // spread over the pool together), then their pictures.
    struct Publish {
      Behind* entry;
      std::vector<float> in;
      double resolution;
      std::optional<LiquidGlassLayer::Shading> shading;
      std::optional<LiquidGlassLayer::Frosting> frosting;
      QImage shaded;
    };
    std::vector<Publish> publish;
    for (Behind* e : batch) {
      if (e->isHaze) continue;
      std::vector<float> in;
      // 8 sampling numbers, 2 for pixel size and blur, 9 for the haze and 4 for the veil make 23.
      // The order is part of the contract with the panes that read them.
      in.reserve(23);
      sampling(*e, in);
      const double s = scaleOf(e->matrix);
      in.push_back(float(1 / (devicePixelRatio * s)));
      in.push_back(float(e->placed.texelSigma));
      if (e->haze) {
        sampling(*e->haze, in);
        in.push_back(float(e->style->values().haze));
      } else {
        // Without a haze the same nine places are filled with unit scales and a haze amount of 0,
        // so the veil stays at the same index.
        for (float v : {0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f}) in.push_back(v);
      }
      for (double v : {e->veil.r, e->veil.g, e->veil.b, e->veil.a}) in.push_back(float(v));
      // The program runs at the capture's resolution, but never coarser than one pixel per unit:
      // finer would only resample the blurred capture.
      const double resolution = std::max(e->placed.texels, 1.0) * s;
      auto shading = e->layer->shadingFor(cache.image, in, e->backdrop != this, *e->style, resolution);
      auto frosting = e->layer->frostingFor(cache.image, in, e->backdrop != this, *e->style);
      // in is moved only after both calls above have used it.
      publish.push_back({e, std::move(in), resolution, std::move(shading), std::move(frosting), QImage()});
    }
    std::vector<tk::ShadeJob> jobs;
    std::vector<Publish*> shaded;
    for (Publish& p : publish) {
      if (!p.shading) continue;
      // The job points into the publish entry, so jobs are built only once publish has stopped
      // growing.
      jobs.push_back({p.shading->program.get(), &p.shading->inputs, p.shading->pixels, p.shading->pixelsPerUnit, p.shading->origin});
      shaded.push_back(&p);
    }
    std::vector<QImage> images = tk::shadeImages(jobs);
    // Images come back in job order. Panes without shading were skipped, so shaded, not publish,
    // shares the jobs' indices.
    for (size_t i = 0; i < shaded.size(); ++i) shaded[i]->shaded = std::move(images[i]);
    // The frost's slices, treated in bands of lines side by side.
    struct FrostBand {
      Publish* p;
      int y0;
    };
    constexpr int kFrostLines = 16;
    std::vector<FrostBand> frostBands;
    for (Publish& p : publish) {
      if (!p.frosting) continue;
      p.shaded = p.frosting->slice();
      // The end passed to treat is not cut to the height: 40 lines give starts 0, 16 and 32 with
      // ends 16, 32 and 48.
      for (int y = 0; y < p.shaded.height(); y += kFrostLines) frostBands.push_back({&p, y});
    }
    if (!frostBands.empty())  // an empty map still wakes the pool
      QtConcurrent::blockingMap(QThreadPool::globalInstance(), frostBands,
                                [](const FrostBand& b) { b.p->frosting->treat(b.p->shaded, b.y0, b.y0 + kFrostLines); });
    // Both parallel steps have finished by now. Publishing under the current serial is what makes
    // these panes visible to the replay of the next level.
    for (Publish& p : publish)
      p.entry->layer->captureFrom(serial, cache.image, p.in, p.entry->backdrop != this, *p.entry->style, p.resolution,
                                  p.shading || p.frosting ? &p.shaded : nullptr);
  }
  // Drops the cached atlases of levels no longer in use; with no pane placed, all of them go.
  levels_.resize(size_t(count));
}


QString LiquidGlassHostLayer::describe() const {
  return QString("LiquidGlassHostLayer dpr %1 %2").arg(devicePixelRatio).arg(toString(quality));
}

RenderLiquidGlassHost::~RenderLiquidGlassHost() { release(); }

void RenderLiquidGlassHost::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  // Switching changes whether this object pushes a layer at all, so the compositing bits need an
  // update as well as the paint; the other setters only repaint.
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderLiquidGlassHost::setDevicePixelRatio(double r) {
  if (r == dpr_) return;
  dpr_ = r;
  markNeedsPaint();
}

void RenderLiquidGlassHost::setQuality(LiquidGlassQuality q) {
  if (q == quality_) return;
  quality_ = q;
  markNeedsPaint();
}

void RenderLiquidGlassHost::release() {
  if (!layer_) return;
  layer_.set(nullptr);
  // Moves the epoch on, so that results of the last capture no longer count as current once the
  // host layer is let go.
  glass::advanceCaptureEpoch();
}

void RenderLiquidGlassHost::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (!enabled_) {
    release();
    if (child_) ctx.paintChild(child_, offset);
    return;
  }
  // The layer is created once and reused by later paints, which keeps its cached levels and its
  // list of captured panes.
  if (!layer_) layer_.set(std::make_shared<LiquidGlassHostLayer>());
  layer_->devicePixelRatio = dpr_;
  layer_->quality = quality_;
  // Set on every paint, since the offset or size may have changed; capture() clips the areas it
  // takes to these bounds.
  layer_->bounds = tk::Rect::fromOffsetSize(offset, size);
  ctx.pushLayer(layer_.shared(), [this](tk::PaintingContext& c, tk::Offset o) {
    if (child_) c.paintChild(child_, o);
  }, offset);
}

namespace {
class LiquidGlassHostBox : public tk::SingleChildRenderObjectView {
 public:
  LiquidGlassHostBox(bool enabled, double dpr, LiquidGlassQuality quality, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), enabled(enabled), dpr(dpr), quality(quality) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderLiquidGlassHost>();
    // Sends a new object through the same setters as an update, so creation and update cannot
    // drift apart.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderLiquidGlassHost&>(ro);
    r.setEnabled(enabled);
    r.setDevicePixelRatio(dpr);
    r.setQuality(quality);
  }
  bool enabled;
  double dpr;
  LiquidGlassQuality quality;
};

// Builds the host box from the view, the pixel ratio and the scope's quality; rebuilt when either
// changes.
class LiquidGlassHostElement : public tk::ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  tk::ViewPtr build() override {
    const auto& v = static_cast<const LiquidGlassHost&>(view());
    return tk::mk<LiquidGlassHostBox>(v.enabled, tk::MediaQuery::devicePixelRatioOf(*this), LiquidGlassScope::qualityOf(*this), v.child);
  }
  void update(tk::ViewPtr v) override {
    // The new view has to be stored first, because the rebuild below reads it through view().
    Element::update(std::move(v));
    dirty_ = true;
    rebuild();
  }
};
}  // namespace

std::unique_ptr<tk::Element> LiquidGlassHost::createElement() const { return std::make_unique<LiquidGlassHostElement>(*this); }

}  // namespace tessel
