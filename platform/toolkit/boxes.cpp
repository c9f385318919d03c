#include "platform/toolkit/boxes.h"

namespace tk {

// ---------------------------------------------------------------- scopes

bool MediaQuery::updateShouldNotifyDependent(const InheritedView& oldV, const std::set<Aspect>& aspects) const {
  auto& o = static_cast<const MediaQuery&>(oldV).data;
  auto has = [&](MediaAspect a) { return aspects.count(Aspect(int64_t(a))) > 0; };
  return (has(MediaAspect::size) && o.size != data.size) ||
         (has(MediaAspect::devicePixelRatio) && o.devicePixelRatio != data.devicePixelRatio) ||
         (has(MediaAspect::textScaler) && !(o.textScaler == data.textScaler)) ||
         (has(MediaAspect::brightness) && o.platformBrightness != data.platformBrightness) ||
         (has(MediaAspect::padding) && !(o.padding == data.padding && o.viewPadding == data.viewPadding)) ||
         (has(MediaAspect::viewInsets) && !(o.viewInsets == data.viewInsets)) ||
         (has(MediaAspect::disableAnimations) && o.disableAnimations != data.disableAnimations) ||
         (has(MediaAspect::boldText) && o.boldText != data.boldText) ||
         (has(MediaAspect::navigationMode) && o.navigationMode != data.navigationMode) ||
         (has(MediaAspect::other) && !(o == data));
}
static const MediaQueryData& defaultMedia() {
  static MediaQueryData d;
  return d;
}
const MediaQueryData& MediaQuery::of(BuildContext& ctx) {
  auto* m = ctx.dependOn<MediaQuery>(Aspect(int64_t(MediaAspect::other)));
  return m ? m->data : defaultMedia();
}
#define TK_MQ(fn, T, aspect, field)                                   \
  T MediaQuery::fn(BuildContext& ctx) {                               \
    auto* m = ctx.dependOn<MediaQuery>(Aspect(int64_t(aspect)));      \
    return m ? m->data.field : defaultMedia().field;                  \
  }
TK_MQ(sizeOf, Size, MediaAspect::size, size)
TK_MQ(textScalerOf, TextScaler, MediaAspect::textScaler, textScaler)
TK_MQ(devicePixelRatioOf, double, MediaAspect::devicePixelRatio, devicePixelRatio)
TK_MQ(brightnessOf, MediaQueryData::Brightness, MediaAspect::brightness, platformBrightness)
TK_MQ(disableAnimationsOf, bool, MediaAspect::disableAnimations, disableAnimations)
#undef TK_MQ

const DefaultTextStyle& DefaultTextStyle::of(BuildContext& ctx) {
  static const DefaultTextStyle fallback(TextStyle{}, nullptr);
  auto* d = ctx.dependOn<DefaultTextStyle>();
  return d ? *d : fallback;
}
ViewPtr DefaultTextStyle::merge(BuildContext& ctx, TextStyle style, ViewPtr child) {
  auto& parent = of(ctx);
  auto d = mk<DefaultTextStyle>(parent.style.merge(style), std::move(child));
  d->textAlign = parent.textAlign;
  d->softWrap = parent.softWrap;
  d->overflow = parent.overflow;
  d->maxLines = parent.maxLines;
  return d;
}
SelectionStyle DefaultSelectionStyle::of(BuildContext& ctx) {
  auto* d = ctx.dependOn<DefaultSelectionStyle>();
  return d ? d->style : SelectionStyle{};
}
bool TickerMode::of(BuildContext& ctx) {
  auto* t = ctx.dependOn<TickerMode>();
  return t ? t->enabled : true;
}

namespace {
class ParentDataElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  ViewPtr build() override { return static_cast<const ProxyView&>(view()).child; }
  void mount(Element* p, BuildOwner* o) override {
    ComponentElement::mount(p, o);
    apply();
  }
  void update(ViewPtr v) override {
    Element::update(std::move(v));
    dirty_ = true;
    rebuild();
    apply();
  }
  void performRebuild() override {
    ComponentElement::performRebuild();
    apply();
  }
  void apply() {
    auto* r = renderObjectBelow();
    if (!r) return;
    auto& cfg = static_cast<const ParentDataView&>(view()).config;
    if (r->parentConfig != cfg) {
      r->parentConfig = cfg;
      if (r->parent()) r->parent()->markNeedsLayout();
    }
  }
};
}  // namespace
std::unique_ptr<Element> ParentDataView::createElement() const { return std::make_unique<ParentDataElement>(*this); }

// ---------------------------------------------------------------- padding

void RenderPadding::performLayout() {
  if (!child_) {
    size = constraints().constrain({padding.horizontal(), padding.vertical()});
    return;
  }
  child_->layout(constraints().deflate(padding), true);
  setChildOffset(child_, padding.topLeft());
  size = constraints().constrain({child_->size.width + padding.horizontal(), child_->size.height + padding.vertical()});
}
Size RenderPadding::computeDryLayout(const BoxConstraints& c) {
  if (!child_) return c.constrain({padding.horizontal(), padding.vertical()});
  Size s = child_->getDryLayout(c.deflate(padding));
  return c.constrain({s.width + padding.horizontal(), s.height + padding.vertical()});
}
double RenderPadding::computeMinIntrinsicWidth(double h) {
  return padding.horizontal() + (child_ ? child_->getMinIntrinsicWidth(std::max(0.0, h - padding.vertical())) : 0);
}
double RenderPadding::computeMaxIntrinsicWidth(double h) {
  return padding.horizontal() + (child_ ? child_->getMaxIntrinsicWidth(std::max(0.0, h - padding.vertical())) : 0);
}
double RenderPadding::computeMinIntrinsicHeight(double w) {
  return padding.vertical() + (child_ ? child_->getMinIntrinsicHeight(std::max(0.0, w - padding.horizontal())) : 0);
}
double RenderPadding::computeMaxIntrinsicHeight(double w) {
  return padding.vertical() + (child_ ? child_->getMaxIntrinsicHeight(std::max(0.0, w - padding.horizontal())) : 0);
}
std::optional<double> RenderPadding::computeDistanceToActualBaseline(TextBaseline b) {
  if (!child_) return {};
  auto d = child_->getDistanceToBaseline(b, true);
  if (d) return *d + padding.top;
  return {};
}
std::unique_ptr<RenderObject> Padding::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderPadding>();
  r->padding = padding;
  return r;
}
void Padding::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderPadding&>(r).setPadding(padding); }

// ---------------------------------------------------------------- align

void RenderPositionedBox::performLayout() {
  bool shrinkW = widthFactor || !constraints().hasBoundedWidth();
  bool shrinkH = heightFactor || !constraints().hasBoundedHeight();
  if (child_) {
    child_->layout(constraints().loosen(), true);
    size = constraints().constrain({shrinkW ? child_->size.width * widthFactor.value_or(1) : kInfinity,
                                    shrinkH ? child_->size.height * heightFactor.value_or(1) : kInfinity});
    setChildOffset(child_, alignment.alongOffset({size.width - child_->size.width, size.height - child_->size.height}));
  } else {
    size = constraints().constrain({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  }
}
Size RenderPositionedBox::computeDryLayout(const BoxConstraints& c) {
  bool shrinkW = widthFactor || !c.hasBoundedWidth();
  bool shrinkH = heightFactor || !c.hasBoundedHeight();
  Size cs = child_ ? child_->getDryLayout(c.loosen()) : Size();
  return c.constrain({shrinkW ? cs.width * widthFactor.value_or(1) : kInfinity, shrinkH ? cs.height * heightFactor.value_or(1) : kInfinity});
}
std::optional<double> RenderPositionedBox::computeDistanceToActualBaseline(TextBaseline b) {
  if (!child_) return {};
  auto d = child_->getDistanceToBaseline(b, true);
  if (d) return *d + childOffset(child_).dy;
  return {};
}
std::unique_ptr<RenderObject> Align::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderPositionedBox>();
  updateRenderObject(c, *r);
  return r;
}
void Align::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderPositionedBox&>(ro);
  if (r.alignment == alignment && r.widthFactor == widthFactor && r.heightFactor == heightFactor) return;
  r.alignment = alignment;
  r.widthFactor = widthFactor;
  r.heightFactor = heightFactor;
  r.markNeedsLayout();
}

// ---------------------------------------------------------------- constrained

void RenderConstrainedBox::performLayout() {
  BoxConstraints c = additional.enforce(constraints());
  if (child_) {
    child_->layout(c, true);
    size = child_->size;
  } else {
    size = c.constrain({0, 0});
  }
}
Size RenderConstrainedBox::computeDryLayout(const BoxConstraints& c) {
  BoxConstraints e = additional.enforce(c);
  return child_ ? child_->getDryLayout(e) : e.constrain({0, 0});
}
double RenderConstrainedBox::computeMinIntrinsicWidth(double h) {
  if (additional.hasBoundedWidth() && additional.hasTightWidth()) return additional.minWidth;
  double w = child_ ? child_->getMinIntrinsicWidth(h) : 0;
  return additional.hasBoundedWidth() ? additional.constrainWidth(w) : std::max(w, additional.minWidth);
}
double RenderConstrainedBox::computeMaxIntrinsicWidth(double h) {
  if (additional.hasBoundedWidth() && additional.hasTightWidth()) return additional.minWidth;
  double w = child_ ? child_->getMaxIntrinsicWidth(h) : 0;
  return additional.hasBoundedWidth() ? additional.constrainWidth(w) : std::max(w, additional.minWidth);
}
double RenderConstrainedBox::computeMinIntrinsicHeight(double w) {
  if (additional.hasBoundedHeight() && additional.hasTightHeight()) return additional.minHeight;
  double h = child_ ? child_->getMinIntrinsicHeight(w) : 0;
  return additional.hasBoundedHeight() ? additional.constrainHeight(h) : std::max(h, additional.minHeight);
}
double RenderConstrainedBox::computeMaxIntrinsicHeight(double w) {
  if (additional.hasBoundedHeight() && additional.hasTightHeight()) return additional.minHeight;
  double h = child_ ? child_->getMaxIntrinsicHeight(w) : 0;
  return additional.hasBoundedHeight() ? additional.constrainHeight(h) : std::max(h, additional.minHeight);
}
std::unique_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderConstrainedBox>();
  r->additional = constraints;
  return r;
}
void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderConstrainedBox&>(r).setAdditional(constraints);
}

BoxConstraints RenderLimitedBox::limit(const BoxConstraints& c) const {
  return {c.minWidth, c.hasBoundedWidth() ? c.maxWidth : c.constrainWidth(maxWidth), c.minHeight,
          c.hasBoundedHeight() ? c.maxHeight : c.constrainHeight(maxHeight)};
}
void RenderLimitedBox::performLayout() {
  if (child_) {
    child_->layout(limit(constraints()), true);
    size = constraints().constrain(child_->size);
  } else {
    size = limit(constraints()).constrain({0, 0});
  }
}
Size RenderLimitedBox::computeDryLayout(const BoxConstraints& c) {
  return child_ ? c.constrain(child_->getDryLayout(limit(c))) : limit(c).constrain({0, 0});
}
std::unique_ptr<RenderObject> LimitedBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderLimitedBox>();
  updateRenderObject(c, *r);
  return r;
}
void LimitedBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderLimitedBox&>(ro);
  r.maxWidth = maxWidth;
  r.maxHeight = maxHeight;
  r.markNeedsLayout();
}

Size RenderAspectRatio::applyRatio(const BoxConstraints& c) const {
  if (c.isTight()) return c.smallest();
  double w = c.maxWidth, h;
  if (std::isfinite(w)) h = w / aspectRatio;
  else { h = c.maxHeight; w = h * aspectRatio; }
  if (w > c.maxWidth) { w = c.maxWidth; h = w / aspectRatio; }
  if (h > c.maxHeight) { h = c.maxHeight; w = h * aspectRatio; }
  if (w < c.minWidth) { w = c.minWidth; h = w / aspectRatio; }
  if (h < c.minHeight) { h = c.minHeight; w = h * aspectRatio; }
  return c.constrain({w, h});
}
void RenderAspectRatio::performLayout() {
  size = applyRatio(constraints());
  if (child_) child_->layout(BoxConstraints::tight(size));
}
std::unique_ptr<RenderObject> AspectRatio::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderAspectRatio>();
  r->aspectRatio = ratio;
  return r;
}
void AspectRatio::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderAspectRatio&>(r).aspectRatio = ratio;
  r.markNeedsLayout();
}

BoxConstraints RenderIntrinsicSize::childConstraints(const BoxConstraints& c) {
  if (!child_) return c;
  if (axis == Axis::horizontal) {
    if (c.hasTightWidth()) return c;
    double w = child_->getMaxIntrinsicWidth(c.maxHeight);
    return c.tighten(c.constrainWidth(w));
  }
  if (c.hasTightHeight()) return c;
  double h = child_->getMaxIntrinsicHeight(c.maxWidth);
  return c.tighten(-1, c.constrainHeight(h));
}
void RenderIntrinsicSize::performLayout() {
  if (!child_) { size = constraints().smallest(); return; }
  child_->layout(childConstraints(constraints()), true);
  size = child_->size;
}
Size RenderIntrinsicSize::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(childConstraints(c)) : c.smallest();
}
std::unique_ptr<RenderObject> IntrinsicWidth::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderIntrinsicSize>();
}
std::unique_ptr<RenderObject> IntrinsicHeight::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderIntrinsicSize>();
  r->axis = Axis::vertical;
  return r;
}

// ---------------------------------------------------------------- fitted

std::pair<Size, Size> applyBoxFit(BoxFit fit, Size in, Size out) {
  if (in.isEmpty() || out.isEmpty()) return {{}, {}};
  Size src = in, dst = out;
  switch (fit) {
    case BoxFit::fill: break;
    case BoxFit::contain:
      dst = out.width / out.height > in.width / in.height ? Size(in.width * out.height / in.height, out.height)
                                                          : Size(out.width, in.height * out.width / in.width);
      break;
    case BoxFit::cover:
      src = out.width / out.height > in.width / in.height ? Size(in.width, in.width * out.height / out.width)
                                                          : Size(in.height * out.width / out.height, in.height);
      break;
    case BoxFit::fitWidth: dst = Size(out.width, in.height * out.width / in.width); break;
    case BoxFit::fitHeight: dst = Size(in.width * out.height / in.height, out.height); break;
    case BoxFit::none:
      src = Size(std::min(in.width, out.width), std::min(in.height, out.height));
      dst = src;
      break;
    case BoxFit::scaleDown: {
      Size c = out.width / out.height > in.width / in.height ? Size(in.width * out.height / in.height, out.height)
                                                             : Size(out.width, in.height * out.width / in.width);
      dst = c.width < in.width ? c : in;
      break;
    }
  }
  return {src, dst};
}
void RenderFittedBox::performLayout() {
  if (child_) {
    child_->layout(BoxConstraints(), true);
    Size cs = child_->size;
    size = fit == BoxFit::scaleDown ? constraints().constrain(
                                          applyBoxFit(BoxFit::scaleDown, cs, constraints().biggest()).second)
                                    : constraints().constrain(cs.isEmpty() ? Size() : constraints().biggest());
    if (fit != BoxFit::scaleDown && (!constraints().hasBoundedWidth() || !constraints().hasBoundedHeight()))
      size = constraints().constrain(cs);
    updateTransform();
  } else {
    size = constraints().smallest();
  }
}
Size RenderFittedBox::computeDryLayout(const BoxConstraints& c) {
  if (!child_) return c.smallest();
  Size cs = child_->getDryLayout(BoxConstraints());
  if (fit == BoxFit::scaleDown) return c.constrain(applyBoxFit(BoxFit::scaleDown, cs, c.biggest()).second);
  return c.constrain(cs);
}
void RenderFittedBox::updateTransform() {
  Size cs = child_->size;
  auto [src, dst] = applyBoxFit(fit, cs, size);
  double sx = src.width > 0 ? dst.width / src.width : 0, sy = src.height > 0 ? dst.height / src.height : 0;
  Rect srcRect = alignment.inscribe(src, Rect::fromOffsetSize({}, cs));
  Rect dstRect = alignment.inscribe(dst, Rect::fromOffsetSize({}, size));
  transform_ = QTransform::fromTranslate(-srcRect.left, -srcRect.top) * QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(dstRect.left, dstRect.top);
}
void RenderFittedBox::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || size.isEmpty() || child_->size.isEmpty()) return;
  auto body = [this](PaintingContext& c, Offset o) {
    c.pushTransform(needsCompositing(), o, transform_, [this](PaintingContext& cc, Offset oo) { cc.paintChild(child_, oo); });
  };
  if (clip != Clip::none) ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip);
  else body(ctx, offset);
}
bool RenderFittedBox::hitTestChildren(HitTestResult& r, Offset p) {
  if (!child_) return false;
  return r.addWithPaintTransform(transform_, p, [this](HitTestResult& rr, Offset pp) { return child_->hitTest(rr, pp); });
}
void RenderFittedBox::applyPaintTransform(const RenderObject*, QTransform& t) const { t = transform_ * t; }
std::unique_ptr<RenderObject> FittedBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderFittedBox>();
  updateRenderObject(c, *r);
  return r;
}
void FittedBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderFittedBox&>(ro);
  r.fit = fit;
  r.alignment = alignment;
  r.clip = clip;
  r.markNeedsLayout();
}

void RenderReportedHeight::performLayout() {
  RenderProxyBox::performLayout();
  size = constraints().constrain({size.width, reportedHeight});
}

void RenderOverflowBox::performLayout() {
  if (!child_) return;
  BoxConstraints c{minWidth.value_or(constraints().minWidth), maxWidth.value_or(constraints().maxWidth),
                   minHeight.value_or(constraints().minHeight), maxHeight.value_or(constraints().maxHeight)};
  child_->layout(c.normalize(), true);
  setChildOffset(child_, alignment.alongOffset({size.width - child_->size.width, size.height - child_->size.height}));
}
std::unique_ptr<RenderObject> OverflowBox::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderOverflowBox>();
  updateRenderObject(c, *r);
  return r;
}
void OverflowBox::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderOverflowBox&>(ro);
  r.minWidth = minWidth; r.maxWidth = maxWidth; r.minHeight = minHeight; r.maxHeight = maxHeight;
  r.alignment = alignment;
  r.markNeedsLayout();
}

// ---------------------------------------------------------------- decoration

QPainterPath BoxDecoration::outerPath(const Rect& r) const {
  QPainterPath p;
  switch (shape) {
    case BoxShape::circle: {
      double d = std::min(r.width(), r.height());
      Offset c = r.center();
      p.addEllipse(c.qt(), d / 2, d / 2);
      return p;
    }
    case BoxShape::superellipse: return superellipsePath({r, borderRadius});
    default: return rrectPath({r, borderRadius});
  }
}
bool BoxDecoration::hitTest(Size s, Offset p) const {
  Rect r = Rect::fromOffsetSize({}, s);
  if (shape == BoxShape::rectangle && borderRadius.isZero()) return r.contains(p);
  return outerPath(r).contains(p.qt());
}
BoxDecoration BoxDecoration::lerp(const BoxDecoration& a, const BoxDecoration& b, double t) {
  BoxDecoration r = t < 0.5 ? a : b;
  if (a.color || b.color) r.color = Color::lerp(a.color.value_or(b.color->withOpacity(0)), b.color.value_or(a.color->withOpacity(0)), t);
  r.borderRadius = BorderRadius::lerp(a.borderRadius, b.borderRadius, t);
  if (a.border && b.border) {
    r.border = BorderSide{Color::lerp(a.border->color, b.border->color, t), lerpDouble(a.border->width, b.border->width, t),
                          lerpDouble(a.border->strokeAlign, b.border->strokeAlign, t)};
  }
  return r;
}

void paintDecoration(Canvas& c, const BoxDecoration& d, const Rect& r) {
  QPainterPath shape = d.outerPath(r);
  for (auto& s : d.boxShadow) c.drawBoxShadow(shape, s.color, s.offset, s.blurRadius, s.spreadRadius);
  if (d.gradient) {
    Paint p;
    p.shader = d.gradient;
    c.save();
    c.translate(r.left, r.top);
    c.drawPath(shape.translated(-r.left, -r.top), p);
    c.restore();
  } else if (d.color && !d.color->isTransparent()) {
    if (d.shape == BoxShape::rectangle && d.borderRadius.isZero()) c.drawRect(r, Paint::fill(*d.color));
    else c.drawPath(shape, Paint::fill(*d.color));
  }
  if (d.border && d.border->color.a > 0) {
    const auto& b = *d.border;
    if (b.width <= 0) {
      c.drawPath(shape, Paint::stroke(b.color, 0));
    } else {
      // The stroke's centre line sits strokeAlign half-widths outside the edge.
      double shift = b.width / 2 * b.strokeAlign;
      Rect rr = r.inflate(shift);
      BoxDecoration grown = d;
      auto g = [shift](Radius x) { return Radius(std::max(0.0, x.x + shift), std::max(0.0, x.y + shift)); };
      grown.borderRadius = {g(d.borderRadius.topLeft), g(d.borderRadius.topRight), g(d.borderRadius.bottomRight), g(d.borderRadius.bottomLeft)};
      c.drawPath(grown.outerPath(rr), Paint::stroke(b.color, b.width));
    }
  }
}
void RenderDecoratedBox::paint(PaintingContext& ctx, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size);
  if (!foreground) paintDecoration(ctx.canvas(), decoration, r);
  RenderProxyBox::paint(ctx, offset);
  if (foreground) paintDecoration(ctx.canvas(), decoration, r);
}
std::unique_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderDecoratedBox>();
  r->decoration = decoration;
  r->foreground = foreground;
  return r;
}
void DecoratedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& d = static_cast<RenderDecoratedBox&>(r);
  d.setDecoration(decoration);
  if (d.foreground != foreground) { d.foreground = foreground; d.markNeedsPaint(); }
}
std::unique_ptr<RenderObject> ColoredBox::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderDecoratedBox>();
  r->decoration.color = color;
  return r;
}
void ColoredBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  BoxDecoration d;
  d.color = color;
  static_cast<RenderDecoratedBox&>(r).setDecoration(d);
}

ViewPtr Container::build(BuildContext&) const {
  ViewPtr cur = child;
  if (!cur && (!constraints || !constraints->isTight())) cur = mk<LimitedBox>(0, 0, mk<ConstrainedBox>(BoxConstraints::expand()));
  if (alignment) cur = mk<Align>(*alignment, cur);
  EdgeInsets pad = padding.value_or(EdgeInsets{});
  if (!(pad == EdgeInsets{})) cur = mk<Padding>(pad, cur);
  if (color) cur = mk<ColoredBox>(*color, cur);
  if (clipBehavior != Clip::none && decoration) {
    auto d = *decoration;
    cur = mk<ClipView>(ClipShape::path, cur);
    std::static_pointer_cast<ClipView>(std::const_pointer_cast<View>(cur))->clipper = [d](Size s) {
      return d.outerPath(Rect::fromOffsetSize({}, s));
    };
  }
  if (decoration) cur = mk<DecoratedBox>(*decoration, cur);
  BoxConstraints c = constraints.value_or(BoxConstraints());
  if (width || height) c = BoxConstraints::tightFor(width.value_or(-1), height.value_or(-1)).enforce(c);
  if (width || height || constraints) cur = mk<ConstrainedBox>(c, cur);
  if (margin) cur = mk<Padding>(*margin, cur);
  return cur;
}

// ---------------------------------------------------------------- custom paint

RenderCustomPaint::~RenderCustomPaint() { listen(false); }
void RenderCustomPaint::listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  if (on) {
    if (painter_ && painter_->repaint) token_ = painter_->repaint->addListener([this] { markNeedsPaint(); });
    if (foreground_ && foreground_->repaint) fgToken_ = foreground_->repaint->addListener([this] { markNeedsPaint(); });
  } else {
    if (painter_ && painter_->repaint && token_) painter_->repaint->removeListener(token_);
    if (foreground_ && foreground_->repaint && fgToken_) foreground_->repaint->removeListener(fgToken_);
    token_ = fgToken_ = 0;
  }
}
void RenderCustomPaint::setPainter(CustomPainterPtr p) {
  if (p == painter_) return;
  bool repaint = !painter_ || !p || typeid(*p) != typeid(*painter_) || p->shouldRepaint(*painter_);
  bool was = listening_;
  listen(false);
  painter_ = std::move(p);
  if (was) listen(true);
  if (repaint) markNeedsPaint();
}
void RenderCustomPaint::setForegroundPainter(CustomPainterPtr p) {
  if (p == foreground_) return;
  bool repaint = !foreground_ || !p || typeid(*p) != typeid(*foreground_) || p->shouldRepaint(*foreground_);
  bool was = listening_;
  listen(false);
  foreground_ = std::move(p);
  if (was) listen(true);
  if (repaint) markNeedsPaint();
}
void RenderCustomPaint::attach(PipelineOwner* o) {
  RenderProxyBox::attach(o);
  listen(true);
}
void RenderCustomPaint::detach() {
  listen(false);
  RenderProxyBox::detach();
}
void RenderCustomPaint::performLayout() {
  if (child_) {
    child_->layout(constraints(), true);
    size = child_->size;
  } else {
    size = constraints().constrain(preferredSize);
  }
}
Size RenderCustomPaint::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(c) : c.constrain(preferredSize);
}
void RenderCustomPaint::paint(PaintingContext& ctx, Offset offset) {
  auto run = [&](const CustomPainterPtr& p) {
    Canvas& c = ctx.canvas();
    c.save();
    c.translate(offset.dx, offset.dy);
    guarded("rendering", "in a custom painter", [&] { p->paint(c, size); });
    c.restore();
  };
  if (painter_) run(painter_);
  RenderProxyBox::paint(ctx, offset);
  if (foreground_) run(foreground_);
}
bool RenderCustomPaint::hitTestSelf(Offset p) {
  if (painter_) {
    auto h = painter_->hitTest(p);
    if (h) return *h;
  }
  return painter_ != nullptr;
}
bool RenderCustomPaint::hitTestChildren(HitTestResult& r, Offset p) {
  if (foreground_) {
    auto h = foreground_->hitTest(p);
    if (h && *h) return true;
  }
  return RenderProxyBox::hitTestChildren(r, p);
}
std::unique_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderCustomPaint>();
  updateRenderObject(c, *r);
  return r;
}
void CustomPaint::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderCustomPaint&>(ro);
  r.setPainter(painter);
  r.setForegroundPainter(foregroundPainter);
  if (!(r.preferredSize == size)) { r.preferredSize = size; r.markNeedsLayout(); }
}

// ---------------------------------------------------------------- flex

static double mainOf(Axis a, Size s) { return a == Axis::horizontal ? s.width : s.height; }
static double crossOf(Axis a, Size s) { return a == Axis::horizontal ? s.height : s.width; }

Size RenderFlex::layoutImpl(const BoxConstraints& c, bool dry) {
  bool horiz = direction == Axis::horizontal;
  double maxMain = horiz ? c.maxWidth : c.maxHeight;
  bool canFlex = std::isfinite(maxMain);
  BoxConstraints childBase = crossAxisAlignment == CrossAxisAlignment::stretch
                                 ? (horiz ? BoxConstraints::tightFor(-1, c.maxHeight) : BoxConstraints::tightFor(c.maxWidth, -1))
                                 : (horiz ? BoxConstraints(0, kInfinity, 0, c.maxHeight) : BoxConstraints(0, c.maxWidth, 0, kInfinity));
  int totalFlex = 0;
  double allocated = 0, crossSize = 0;
  std::vector<Size> sizes(children_.size());
  double gaps = children_.empty() ? 0 : spacing * double(children_.size() - 1);
  for (size_t i = 0; i < children_.size(); ++i) {
    auto* ch = children_[i];
    auto* fc = ch->configAs<FlexConfig>();
    int flex = fc ? fc->flex : 0;
    if (flex > 0 && canFlex) {
      totalFlex += flex;
      continue;
    }
    Size s = dry ? ch->getDryLayout(childBase) : (ch->layout(childBase, true), ch->size);
    sizes[i] = s;
    allocated += mainOf(direction, s);
    crossSize = std::max(crossSize, crossOf(direction, s));
  }
  double free = std::max(0.0, (canFlex ? maxMain : 0) - allocated - gaps);
  if (totalFlex > 0) {
    double per = free / totalFlex;
    for (size_t i = 0; i < children_.size(); ++i) {
      auto* ch = children_[i];
      auto* fc = ch->configAs<FlexConfig>();
      if (!fc || fc->flex <= 0) continue;
      double ext = per * fc->flex;
      double minMain = fc->fit == FlexFit::tight ? ext : 0;
      BoxConstraints cc = horiz ? BoxConstraints(minMain, ext, childBase.minHeight, childBase.maxHeight)
                                : BoxConstraints(childBase.minWidth, childBase.maxWidth, minMain, ext);
      Size s = dry ? ch->getDryLayout(cc) : (ch->layout(cc, true), ch->size);
      sizes[i] = s;
      allocated += mainOf(direction, s);
      crossSize = std::max(crossSize, crossOf(direction, s));
    }
  }
  // Baseline alignment: children line up on the largest distance to the baseline.
  double maxBaseline = 0, maxBelow = 0;
  std::vector<std::optional<double>> baselines(children_.size());
  if (crossAxisAlignment == CrossAxisAlignment::baseline && horiz) {
    for (size_t i = 0; i < children_.size(); ++i) {
      auto b = dry ? children_[i]->getDryBaseline(childBase, textBaseline) : children_[i]->getDistanceToBaseline(textBaseline, true);
      baselines[i] = b;
      if (b) {
        maxBaseline = std::max(maxBaseline, *b);
        maxBelow = std::max(maxBelow, sizes[i].height - *b);
      }
    }
    crossSize = std::max(crossSize, maxBaseline + maxBelow);
  }
  double idealMain = mainAxisSize == MainAxisSize::max && canFlex ? maxMain : allocated + gaps;
  Size sz = horiz ? c.constrain({idealMain, crossSize}) : c.constrain({crossSize, idealMain});
  if (dry) return sz;
  double actualMain = mainOf(direction, sz), actualCross = crossOf(direction, sz);
  double remaining = std::max(0.0, actualMain - allocated - gaps);
  overflow_ = std::max(0.0, allocated + gaps - actualMain);
  size_t n = children_.size();
  double lead = 0, between = spacing;
  switch (mainAxisAlignment) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: lead = remaining; break;
    case MainAxisAlignment::center: lead = remaining / 2; break;
    case MainAxisAlignment::spaceBetween: between += n > 1 ? remaining / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround: lead = n ? remaining / double(n) / 2 : 0; between += n ? remaining / double(n) : 0; break;
    case MainAxisAlignment::spaceEvenly: lead = remaining / double(n + 1); between += remaining / double(n + 1); break;
  }
  bool flipMain = !horiz && verticalDirection == VerticalDirection::up;
  double pos = lead;
  for (size_t i = 0; i < n; ++i) {
    auto* ch = children_[i];
    double cm = mainOf(direction, ch->size), cc = crossOf(direction, ch->size);
    double crossPos = 0;
    switch (crossAxisAlignment) {
      case CrossAxisAlignment::start:
      case CrossAxisAlignment::stretch: crossPos = 0; break;
      case CrossAxisAlignment::end: crossPos = actualCross - cc; break;
      case CrossAxisAlignment::center: crossPos = (actualCross - cc) / 2; break;
      case CrossAxisAlignment::baseline: crossPos = baselines[i] ? maxBaseline - *baselines[i] : 0; break;
    }
    double mainPos = flipMain ? actualMain - pos - cm : pos;
    setChildOffset(ch, horiz ? Offset(mainPos, crossPos) : Offset(crossPos, mainPos));
    pos += cm + between;
  }
  return sz;
}
void RenderFlex::performLayout() { size = layoutImpl(constraints(), false); }
Size RenderFlex::computeDryLayout(const BoxConstraints& c) { return layoutImpl(c, true); }
double RenderFlex::intrinsic(Axis sizing, double extent, bool max) {
  double gaps = children_.empty() ? 0 : spacing * double(children_.size() - 1);
  if (sizing == direction) {
    // Along the main axis: inflexible children add up; flexible ones share by flex.
    double inflexible = 0, maxFlexFraction = 0;
    int totalFlex = 0;
    for (auto* c : children_) {
      auto* fc = c->configAs<FlexConfig>();
      int flex = fc ? fc->flex : 0;
      double s = sizing == Axis::horizontal ? (max ? c->getMaxIntrinsicWidth(extent) : c->getMinIntrinsicWidth(extent))
                                            : (max ? c->getMaxIntrinsicHeight(extent) : c->getMinIntrinsicHeight(extent));
      if (flex > 0) {
        totalFlex += flex;
        maxFlexFraction = std::max(maxFlexFraction, s / flex);
      } else {
        inflexible += s;
      }
    }
    return maxFlexFraction * totalFlex + inflexible + gaps;
  }
  double best = 0;
  for (auto* c : children_) {
    double s = sizing == Axis::horizontal ? (max ? c->getMaxIntrinsicWidth(kInfinity) : c->getMinIntrinsicWidth(kInfinity))
                                          : (max ? c->getMaxIntrinsicHeight(kInfinity) : c->getMinIntrinsicHeight(kInfinity));
    best = std::max(best, s);
  }
  return best;
}
double RenderFlex::computeMinIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, false); }
double RenderFlex::computeMaxIntrinsicWidth(double h) { return intrinsic(Axis::horizontal, h, true); }
double RenderFlex::computeMinIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, false); }
double RenderFlex::computeMaxIntrinsicHeight(double w) { return intrinsic(Axis::vertical, w, true); }
std::optional<double> RenderFlex::computeDistanceToActualBaseline(TextBaseline b) {
  return direction == Axis::horizontal ? defaultHighestBaseline(b) : defaultFirstBaseline(b);
}
void RenderFlex::paint(PaintingContext& ctx, Offset offset) {
  if (overflow_ > 0 && clip != Clip::none) {
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size),
                     [this](PaintingContext& c, Offset o) { defaultPaint(c, o); }, clip);
  } else {
    defaultPaint(ctx, offset);
  }
}
std::unique_ptr<RenderObject> Flex::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderFlex>();
  updateRenderObject(c, *r);
  return r;
}
void Flex::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderFlex&>(ro);
  if (r.direction == direction && r.mainAxisAlignment == mainAxisAlignment && r.mainAxisSize == mainAxisSize &&
      r.crossAxisAlignment == crossAxisAlignment && r.verticalDirection == verticalDirection &&
      r.textBaseline == textBaseline && r.spacing == spacing && r.clip == clip)
    return;
  r.direction = direction;
  r.mainAxisAlignment = mainAxisAlignment;
  r.mainAxisSize = mainAxisSize;
  r.crossAxisAlignment = crossAxisAlignment;
  r.verticalDirection = verticalDirection;
  r.textBaseline = textBaseline;
  r.spacing = spacing;
  r.clip = clip;
  r.markNeedsLayout();
}
std::shared_ptr<ParentDataView> Flexible(ViewPtr child, int flex, FlexFit fit) {
  auto c = std::make_shared<FlexConfig>();
  c->flex = flex;
  c->fit = fit;
  return mk<ParentDataView>(c, std::move(child));
}
std::shared_ptr<ParentDataView> Expanded(ViewPtr child, int flex) { return Flexible(std::move(child), flex, FlexFit::tight); }
std::shared_ptr<ParentDataView> Spacer(int flex) { return Expanded(SizedBox::shrink(), flex); }

// ---------------------------------------------------------------- stack

Size RenderStack::computeSize(const BoxConstraints& c, bool dry) {
  BoxConstraints nonPos = fit == StackFit::loose ? c.loosen() : fit == StackFit::expand ? BoxConstraints::tight(c.biggest()) : c;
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
  return any ? c.constrain({w, h}) : c.biggest().width < kInfinity && c.biggest().height < kInfinity ? c.biggest() : c.smallest();
}
void RenderStack::performLayout() {
  size = computeSize(constraints(), false);
  overflows_ = false;
  for (auto* ch : children_) {
    auto* sc = ch->configAs<StackConfig>();
    if (!sc || !sc->isPositioned()) {
      setChildOffset(ch, alignment.alongOffset({size.width - ch->size.width, size.height - ch->size.height}));
      continue;
    }
    BoxConstraints cc;
    if (sc->left && sc->right) cc = cc.tighten(std::max(0.0, size.width - *sc->right - *sc->left));
    else if (sc->width) cc = cc.tighten(*sc->width);
    if (sc->top && sc->bottom) cc = cc.tighten(-1, std::max(0.0, size.height - *sc->bottom - *sc->top));
    else if (sc->height) cc = cc.tighten(-1, *sc->height);
    ch->layout(cc, true);
    double x = sc->left ? *sc->left : sc->right ? size.width - *sc->right - ch->size.width
                                                : alignment.alongOffset({size.width - ch->size.width, 0}).dx;
    double y = sc->top ? *sc->top : sc->bottom ? size.height - *sc->bottom - ch->size.height
                                               : alignment.alongOffset({0, size.height - ch->size.height}).dy;
    if (x < 0 || y < 0 || x + ch->size.width > size.width || y + ch->size.height > size.height) overflows_ = true;
    setChildOffset(ch, {x, y});
  }
}
Size RenderStack::computeDryLayout(const BoxConstraints& c) { return computeSize(c, true); }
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
    if (onlyIndex) {
      if (*onlyIndex >= 0 && *onlyIndex < int(children_.size())) c.paintChild(children_[size_t(*onlyIndex)], o + childOffset(children_[size_t(*onlyIndex)]));
    } else {
      defaultPaint(c, o);
    }
  };
  if (overflows_ && clip != Clip::none) ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip);
  else body(ctx, offset);
}
std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderStack>();
  updateRenderObject(c, *r);
  return r;
}
void Stack::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderStack&>(ro);
  if (r.alignment == alignment && r.fit == fit && r.clip == clip && r.onlyIndex == index) return;
  r.alignment = alignment;
  r.fit = fit;
  r.clip = clip;
  r.onlyIndex = index;
  r.markNeedsLayout();
}
std::shared_ptr<ParentDataView> Positioned(PositionedArgs a, ViewPtr child) {
  auto c = std::make_shared<StackConfig>();
  c->left = a.left; c->top = a.top; c->right = a.right; c->bottom = a.bottom; c->width = a.width; c->height = a.height;
  return mk<ParentDataView>(c, std::move(child));
}
std::shared_ptr<ParentDataView> PositionedFill(ViewPtr child) { return Positioned({0, 0, 0, 0, std::nullopt, std::nullopt}, std::move(child)); }

// ---------------------------------------------------------------- wrap

Size RenderWrap::layoutImpl(const BoxConstraints& c, bool dry) {
  bool horiz = direction == Axis::horizontal;
  double maxMain = horiz ? c.maxWidth : c.maxHeight;
  BoxConstraints cc = horiz ? BoxConstraints(0, c.maxWidth, 0, kInfinity) : BoxConstraints(0, kInfinity, 0, c.maxHeight);
  struct RunInfo { double main = 0, cross = 0; std::vector<size_t> idx; };
  std::vector<RunInfo> runs(1);
  for (size_t i = 0; i < children_.size(); ++i) {
    Size s = dry ? children_[i]->getDryLayout(cc) : (children_[i]->layout(cc, true), children_[i]->size);
    double m = mainOf(direction, s), x = crossOf(direction, s);
    auto& r = runs.back();
    if (!r.idx.empty() && r.main + spacing + m > maxMain + 1e-9) runs.push_back({});
    auto& rr = runs.back();
    if (!rr.idx.empty()) rr.main += spacing;
    rr.main += m;
    rr.cross = std::max(rr.cross, x);
    rr.idx.push_back(i);
  }
  double mainExtent = 0, crossExtent = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    mainExtent = std::max(mainExtent, runs[k].main);
    crossExtent += runs[k].cross + (k ? runSpacing : 0);
  }
  Size sz = horiz ? c.constrain({mainExtent, crossExtent}) : c.constrain({crossExtent, mainExtent});
  if (dry) return sz;
  double actualMain = mainOf(direction, sz);
  double crossPos = 0;
  for (auto& r : runs) {
    double free = std::max(0.0, actualMain - r.main);
    size_t n = r.idx.size();
    double lead = 0, between = spacing;
    switch (alignment) {
      case WrapAlignment::end: lead = free; break;
      case WrapAlignment::center: lead = free / 2; break;
      case WrapAlignment::spaceBetween: between += n > 1 ? free / double(n - 1) : 0; break;
      case WrapAlignment::spaceAround: lead = n ? free / double(n) / 2 : 0; between += n ? free / double(n) : 0; break;
      case WrapAlignment::spaceEvenly: lead = free / double(n + 1); between += free / double(n + 1); break;
      default: break;
    }
    double pos = lead;
    for (size_t i : r.idx) {
      auto* ch = children_[i];
      double cross = crossPos + (r.cross - crossOf(direction, ch->size)) * 0;
      setChildOffset(ch, horiz ? Offset(pos, cross) : Offset(cross, pos));
      pos += mainOf(direction, ch->size) + between;
    }
    crossPos += r.cross + runSpacing;
  }
  return sz;
}
void RenderWrap::performLayout() { size = layoutImpl(constraints(), false); }
Size RenderWrap::computeDryLayout(const BoxConstraints& c) { return layoutImpl(c, true); }
double RenderWrap::computeMinIntrinsicWidth(double h) {
  double m = 0;
  for (auto* c : children_) m = std::max(m, c->getMinIntrinsicWidth(kInfinity));
  return m;
}
double RenderWrap::computeMaxIntrinsicWidth(double h) {
  double s = 0;
  for (auto* c : children_) s += c->getMaxIntrinsicWidth(kInfinity);
  return s + (children_.empty() ? 0 : spacing * double(children_.size() - 1));
}
std::unique_ptr<RenderObject> Wrap::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderWrap>();
  updateRenderObject(c, *r);
  return r;
}
void Wrap::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderWrap&>(ro);
  r.direction = direction; r.spacing = spacing; r.runSpacing = runSpacing; r.alignment = alignment; r.runAlignment = runAlignment;
  r.markNeedsLayout();
}

// ---------------------------------------------------------------- effects

void RenderOpacity::setOpacity(double o) {
  if (o == opacity) return;
  bool wasComposited = opacity > 0 && opacity < 1, nowComposited = o > 0 && o < 1;
  opacity = o;
  if (wasComposited != nowComposited) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}
void RenderOpacity::paint(PaintingContext& ctx, Offset offset) {
  if (!child_ || opacity <= 0) return;
  if (opacity >= 1) return ctx.paintChild(child_, offset);
  ctx.pushOpacity(offset, opacity, [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); });
}
std::unique_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderOpacity>();
  r->opacity = opacity;
  return r;
}
void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderOpacity&>(r).setOpacity(opacity); }

QPainterPath RenderClip::clipPath() const {
  Rect r = Rect::fromOffsetSize({}, size);
  switch (shape) {
    case ClipShape::rect: return rectPath(r);
    case ClipShape::rrect: return rrectPath({r, radius});
    case ClipShape::superellipse: return superellipsePath({r, radius});
    case ClipShape::oval: { QPainterPath p; p.addEllipse(r.qt()); return p; }
    case ClipShape::path: return clipper ? clipper(size) : rectPath(r);
  }
  return rectPath(r);
}
void RenderClip::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  auto body = [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); };
  if (shape == ClipShape::rect) ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip);
  else if (shape == ClipShape::rrect) ctx.pushClipRRect(needsCompositing(), offset, {Rect::fromOffsetSize({}, size), radius}, body, clip);
  else ctx.pushClipPath(needsCompositing(), offset, clipPath(), body, clip);
}
bool RenderClip::hitTest(HitTestResult& r, Offset p) {
  if (clip != Clip::none && shape != ClipShape::rect && !clipPath().contains(p.qt())) return false;
  return RenderProxyBox::hitTest(r, p);
}
std::unique_ptr<RenderObject> ClipView::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderClip>();
  updateRenderObject(c, *r);
  return r;
}
void ClipView::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderClip&>(ro);
  r.shape = shape;
  r.radius = radius;
  r.clipper = clipper;
  r.clip = clip;
  r.markNeedsPaint();
}
std::shared_ptr<ClipView> ClipRect(ViewPtr child, Clip clip) {
  auto v = mk<ClipView>(ClipShape::rect, std::move(child));
  v->clip = clip;
  return v;
}
std::shared_ptr<ClipView> ClipRRect(BorderRadius r, ViewPtr child, Clip clip) {
  auto v = mk<ClipView>(ClipShape::rrect, std::move(child));
  v->radius = r;
  v->clip = clip;
  return v;
}
std::shared_ptr<ClipView> ClipRSuperellipse(BorderRadius r, ViewPtr child, Clip clip) {
  auto v = mk<ClipView>(ClipShape::superellipse, std::move(child));
  v->radius = r;
  v->clip = clip;
  return v;
}
std::shared_ptr<ClipView> ClipOval(ViewPtr child) { return mk<ClipView>(ClipShape::oval, std::move(child)); }
std::shared_ptr<ClipView> ClipPath(std::function<QPainterPath(Size)> clipper, ViewPtr child) {
  auto v = mk<ClipView>(ClipShape::path, std::move(child));
  v->clipper = std::move(clipper);
  return v;
}

QTransform RenderTransform::effective() const {
  if (!enabled) return QTransform();
  Offset o = origin;
  if (alignment) o += alignment->alongSize(size);
  QTransform t = transform.toQTransform();
  if (fractionalTranslation && child_) t = QTransform::fromTranslate(fractionalTranslation->dx * child_->size.width, fractionalTranslation->dy * child_->size.height);
  if (o.dx == 0 && o.dy == 0) return t;
  return QTransform::fromTranslate(-o.dx, -o.dy) * t * QTransform::fromTranslate(o.dx, o.dy);
}
void RenderTransform::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  QTransform t = effective();
  if (t.isIdentity()) return ctx.paintChild(child_, offset);
  if (t.type() == QTransform::TxTranslate) return ctx.paintChild(child_, offset + Offset(t.dx(), t.dy()));
  ctx.pushTransform(needsCompositing(), offset, t, [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); });
}
bool RenderTransform::hitTestChildren(HitTestResult& r, Offset p) {
  if (!child_) return false;
  if (!transformHitTests) return RenderProxyBox::hitTestChildren(r, p);
  return r.addWithPaintTransform(effective(), p, [this](HitTestResult& rr, Offset pp) { return child_->hitTest(rr, pp); });
}
void RenderTransform::applyPaintTransform(const RenderObject*, QTransform& t) const { t = effective() * t; }
std::unique_ptr<RenderObject> Transform::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderTransform>();
  updateRenderObject(c, *r);
  return r;
}
void Transform::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderTransform&>(ro);
  r.setTransform(transform);
  r.alignment = alignment;
  r.origin = origin;
  r.transformHitTests = transformHitTests;
  if (r.enabled != enabled) { r.enabled = enabled; r.markNeedsPaint(); }
  r.markNeedsPaint();
}
std::unique_ptr<RenderObject> FractionalTranslation::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderTransform>();
  updateRenderObject(c, *r);
  return r;
}
void FractionalTranslation::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderTransform&>(ro);
  r.alignment.reset();
  if (r.fractionalTranslation != translation) {
    r.fractionalTranslation = translation;
    r.markNeedsPaint();
  }
  r.transformHitTests = transformHitTests;
}

void RenderColorFiltered::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  ctx.pushColorFilter(offset, filter, [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); });
}
std::unique_ptr<RenderObject> ColorFiltered::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderColorFiltered>();
  r->filter = filter;
  return r;
}
void ColorFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& c = static_cast<RenderColorFiltered&>(r);
  if (!(c.filter == filter)) { c.filter = filter; c.markNeedsPaint(); }
}
void RenderBackdropFilter::paint(PaintingContext& ctx, Offset offset) {
  auto paintChild = [this](PaintingContext& c, Offset o) {
    if (child_) c.paintChild(child_, o);
  };
  if (!enabled) return paintChild(ctx, offset);
  ctx.pushLayer(std::make_shared<BackdropFilterLayer>(sigma, colorFilter), paintChild, offset);
}
std::unique_ptr<RenderObject> BackdropFilter::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderBackdropFilter>();
  updateRenderObject(ctx, *r);
  return r;
}
void BackdropFilter::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderBackdropFilter&>(ro);
  if (r.sigma != sigma || !(r.colorFilter == colorFilter) || r.enabled != enabled) {
    r.sigma = sigma;
    r.colorFilter = colorFilter;
    r.enabled = enabled;
    r.markNeedsPaint();
  }
}
void RenderImageFiltered::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  ctx.pushLayer(std::make_shared<ImageFilterLayer>(sigma), [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); }, offset);
}

namespace {
class RenderShaderMask : public RenderProxyBox {
 public:
  std::function<Shader(Rect)> cb;
  BlendMode mode = BlendMode::dstIn;
  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(PaintingContext& ctx, Offset offset) override {
    if (!child_) return;
    Rect r = Rect::fromOffsetSize(offset, size);
    Shader s = cb ? cb(r) : nullptr;
    ctx.pushLayer(std::make_shared<ShaderMaskLayer>(s, r, mode), [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); }, offset);
  }
};
}  // namespace
std::unique_ptr<RenderObject> ShaderMask::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderShaderMask>();
  updateRenderObject(c, *r);
  return r;
}
void ShaderMask::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderShaderMask&>(ro);
  r.cb = shaderCallback;
  r.mode = blendMode;
  r.markNeedsPaint();
}

QImage RenderRepaintBoundary::toImageSync(double ratio) {
  if (!layer) return {};
  SceneBuilder b(ratio, nullptr);
  layer->addToScene(b);
  Scene s = b.build();
  QImage img(int(std::ceil(size.width * ratio)), int(std::ceil(size.height * ratio)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PainterCanvas c(p, 1.0);
    s.picture->playback(c);
    c.finish();
  }
  img.setDevicePixelRatio(ratio);
  return img;
}
std::unique_ptr<RenderObject> RepaintBoundary::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderRepaintBoundary>();
}

void RenderOffstage::setOffstage(bool o) {
  if (o == offstage) return;
  offstage = o;
  markNeedsLayout();
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}
void RenderOffstage::performLayout() {
  if (offstage) {
    size = constraints().smallest();
    if (child_) child_->layout(constraints());
  } else {
    RenderProxyBox::performLayout();
  }
}
Size RenderOffstage::computeDryLayout(const BoxConstraints& c) { return offstage ? c.smallest() : RenderProxyBox::computeDryLayout(c); }
void RenderOffstage::paint(PaintingContext& ctx, Offset offset) {
  if (!offstage) RenderProxyBox::paint(ctx, offset);
}
std::optional<double> RenderOffstage::computeDistanceToActualBaseline(TextBaseline b) {
  return offstage ? std::nullopt : RenderProxyBox::computeDistanceToActualBaseline(b);
}
std::unique_ptr<RenderObject> Offstage::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderOffstage>();
  r->offstage = offstage;
  return r;
}
void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderOffstage&>(r).setOffstage(offstage); }

// ---------------------------------------------------------------- input

bool RenderIgnorePointer::hitTest(HitTestResult& r, Offset p) {
  if (absorbing) {
    if (!size.contains(p)) return false;
    r.add(this);
    return true;
  }
  return !ignoring && RenderProxyBox::hitTest(r, p);
}
std::unique_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderIgnorePointer>();
  r->ignoring = ignoring;
  return r;
}
void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderIgnorePointer&>(r).ignoring = ignoring;
  r.markNeedsSemanticsUpdate();
}
std::unique_ptr<RenderObject> AbsorbPointer::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderIgnorePointer>();
  r->ignoring = false;
  r->absorbing = absorbing;
  return r;
}
void AbsorbPointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& i = static_cast<RenderIgnorePointer&>(r);
  i.ignoring = false;
  i.absorbing = absorbing;
}

bool RenderPointerListener::hitTest(HitTestResult& r, Offset p) {
  Rect area(-hitInflation.left, -hitInflation.top, size.width + hitInflation.right, size.height + hitInflation.bottom);
  if (!area.contains(p)) return false;
  bool hitChild = child_ && hitTestChildren(r, p);
  if (hitChild || hitTestSelf(p) || behavior == HitTestBehavior::translucent) {
    if (!hitChild && behavior == HitTestBehavior::deferToChild) return false;
    r.add(this);
    return hitChild || behavior == HitTestBehavior::opaque;
  }
  return false;
}
void RenderPointerListener::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  switch (e.type) {
    case PointerEventType::down: if (onPointerDown) onPointerDown(e); break;
    case PointerEventType::move: if (onPointerMove) onPointerMove(e); break;
    case PointerEventType::up: if (onPointerUp) onPointerUp(e); break;
    case PointerEventType::cancel: if (onPointerCancel) onPointerCancel(e); break;
    case PointerEventType::hover: if (onPointerHover) onPointerHover(e); break;
    case PointerEventType::scroll: if (onPointerSignal) onPointerSignal(e); break;
    case PointerEventType::panZoomStart:
    case PointerEventType::panZoomUpdate:
    case PointerEventType::panZoomEnd: if (onPointerPanZoom) onPointerPanZoom(e); break;
    default: break;
  }
}
std::unique_ptr<RenderObject> Listener::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderPointerListener>();
  updateRenderObject(c, *r);
  return r;
}
void Listener::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderPointerListener&>(ro);
  r.behavior = behavior;
  r.onPointerDown = onPointerDown; r.onPointerMove = onPointerMove; r.onPointerUp = onPointerUp;
  r.onPointerCancel = onPointerCancel; r.onPointerHover = onPointerHover; r.onPointerSignal = onPointerSignal;
  r.onPointerPanZoom = onPointerPanZoom;
}

RenderMouseRegion::RenderMouseRegion() = default;
RenderMouseRegion::~RenderMouseRegion() = default;
bool RenderMouseRegion::hitTest(HitTestResult& r, Offset p) {
  if (!size.contains(p)) return false;
  bool hitChild = child_ && hitTestChildren(r, p);
  if (hitChild || opaque || behavior == HitTestBehavior::translucent || behavior == HitTestBehavior::opaque) {
    r.add(this);
    return hitChild || opaque;
  }
  return false;
}
std::unique_ptr<RenderObject> MouseRegion::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderMouseRegion>();
  updateRenderObject(c, *r);
  return r;
}
void MouseRegion::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderMouseRegion&>(ro);
  r.onEnter = onEnter; r.onExit = onExit; r.onHover = onHover;
  r.cursorKind = cursor; r.opaque = opaque; r.behavior = behavior;
}

namespace {
class GestureDetectorState : public State<GestureDetector> {
 public:
  void dispose() override {
    for (auto& [t, r] : recognizers_) r->dispose();
  }
  template <class R>
  R* ensure(bool needed) {
    auto it = recognizers_.find(typeid(R));
    if (!needed) {
      if (it != recognizers_.end()) {
        it->second->dispose();
        recognizers_.erase(it);
      }
      return nullptr;
    }
    if (it == recognizers_.end()) it = recognizers_.emplace(typeid(R), std::make_unique<R>()).first;
    auto* r = static_cast<R*>(it->second.get());
    r->supportedDevices = view().supportedDevices;
    return r;
  }
  ViewPtr build(BuildContext&) override {
    auto& v = view();
    if (auto* t = ensure<TapGestureRecognizer>(v.onTap || v.onTapDown || v.onTapUp || v.onTapCancel || v.onSecondaryTap ||
                                               v.onSecondaryTapDown || v.onSecondaryTapUp)) {
      t->onTap = v.onTap; t->onTapDown = v.onTapDown; t->onTapUp = v.onTapUp; t->onTapCancel = v.onTapCancel;
      t->onSecondaryTap = v.onSecondaryTap; t->onSecondaryTapDown = v.onSecondaryTapDown; t->onSecondaryTapUp = v.onSecondaryTapUp;
    }
    if (auto* d = ensure<DoubleTapGestureRecognizer>(bool(v.onDoubleTap))) d->onDoubleTap = v.onDoubleTap;
    if (auto* l = ensure<LongPressGestureRecognizer>(v.onLongPress || v.onLongPressStart || v.onLongPressEnd)) {
      l->onLongPress = v.onLongPress; l->onLongPressStart = v.onLongPressStart; l->onLongPressEnd = v.onLongPressEnd;
    }
    if (auto* h = ensure<HorizontalDragGestureRecognizer>(v.onHorizontalDragStart || v.onHorizontalDragUpdate || v.onHorizontalDragEnd)) {
      h->onStart = v.onHorizontalDragStart; h->onUpdate = v.onHorizontalDragUpdate; h->onEnd = v.onHorizontalDragEnd;
      h->onCancel = v.onHorizontalDragCancel;
    }
    if (auto* h = ensure<VerticalDragGestureRecognizer>(v.onVerticalDragStart || v.onVerticalDragUpdate || v.onVerticalDragEnd)) {
      h->onStart = v.onVerticalDragStart; h->onUpdate = v.onVerticalDragUpdate; h->onEnd = v.onVerticalDragEnd;
      h->onCancel = v.onVerticalDragCancel;
    }
    if (auto* h = ensure<PanGestureRecognizer>(v.onPanStart || v.onPanUpdate || v.onPanEnd)) {
      h->onStart = v.onPanStart; h->onUpdate = v.onPanUpdate; h->onEnd = v.onPanEnd; h->onCancel = v.onPanCancel;
    }
    auto l = mk<Listener>(v.child);
    l->behavior = v.behavior;
    l->onPointerDown = [this](const PointerEvent& e) {
      for (auto& [t, r] : recognizers_) r->addPointer(e);
    };
    return l;
  }

 private:
  std::map<std::type_index, std::unique_ptr<GestureRecognizer>> recognizers_;
};
}  // namespace
std::unique_ptr<StateBase> GestureDetector::createState() const { return std::make_unique<GestureDetectorState>(); }

// ---------------------------------------------------------------- text

void RenderParagraph::setText(const TextSpan& s) {
  if (s == span_) return;
  bool sameLayout = s.toPlainText() == span_.toPlainText();
  span_ = s;
  painter_.setText(s);
  std::function<bool(const TextSpan&)> taps = [&](const TextSpan& t) {
    if (t.onTap) return true;
    for (auto& c : t.children) if (taps(c)) return true;
    return false;
  };
  hasTaps_ = taps(s);
  (void)sameLayout;
  markNeedsLayout();
  markNeedsSemanticsUpdate();
}
void RenderParagraph::setTextAlign(TextAlign a) { painter_.setTextAlign(a); markNeedsLayout(); }
void RenderParagraph::setMaxLines(std::optional<int> n) {
  if (n == maxLines_) return;
  maxLines_ = n;
  painter_.setMaxLines(n);
  markNeedsLayout();
}
void RenderParagraph::setOverflow(TextOverflow o) {
  if (o == overflow_) return;
  overflow_ = o;
  painter_.setEllipsis(o == TextOverflow::ellipsis ? QString(QChar(0x2026)) : QString());
  markNeedsLayout();
}
void RenderParagraph::setSoftWrap(bool w) {
  if (w == softWrap_) return;
  softWrap_ = w;
  markNeedsLayout();
}
void RenderParagraph::setTextScaler(TextScaler s) { painter_.setTextScaler(s); markNeedsLayout(); }
void RenderParagraph::setWidthBasis(TextWidthBasis b) { painter_.setWidthBasis(b); markNeedsLayout(); }
void RenderParagraph::layoutText(double minW, double maxW) {
  bool wrap = softWrap_ || overflow_ == TextOverflow::ellipsis;
  painter_.layout(minW, wrap ? maxW : kInfinity);
}
void RenderParagraph::performLayout() {
  layoutText(constraints().minWidth, constraints().maxWidth);
  Size ts = painter_.size();
  size = constraints().constrain(ts);
  overflowed_ = ts.width > size.width + 0.01 || ts.height > size.height + 0.01 || painter_.didExceedMaxLines();
}
Size RenderParagraph::computeDryLayout(const BoxConstraints& c) {
  TextPainter p(span_);
  p.setMaxLines(maxLines_);
  p.setEllipsis(overflow_ == TextOverflow::ellipsis ? QString(QChar(0x2026)) : QString());
  p.layout(c.minWidth, softWrap_ ? c.maxWidth : kInfinity);
  return c.constrain(p.size());
}
double RenderParagraph::computeMinIntrinsicWidth(double) { return painter_.minIntrinsicWidth(); }
double RenderParagraph::computeMaxIntrinsicWidth(double) { return painter_.maxIntrinsicWidth(); }
double RenderParagraph::computeMinIntrinsicHeight(double w) {
  TextPainter p(span_);
  p.setMaxLines(maxLines_);
  p.layout(0, w);
  return p.height();
}
double RenderParagraph::computeMaxIntrinsicHeight(double w) { return computeMinIntrinsicHeight(w); }
std::optional<double> RenderParagraph::computeDistanceToActualBaseline(TextBaseline b) {
  layoutText(constraints().minWidth, constraints().maxWidth);
  return b == TextBaseline::alphabetic ? painter_.alphabeticBaseline() : painter_.ideographicBaseline();
}
void RenderParagraph::paint(PaintingContext& ctx, Offset offset) {
  Canvas& c = ctx.canvas();
  if (overflowed_ && overflow_ == TextOverflow::clip) {
    c.save();
    c.clipRect(Rect::fromOffsetSize(offset, size), false);
    painter_.paint(c, offset);
    c.restore();
  } else if (overflowed_ && overflow_ == TextOverflow::fade) {
    c.saveLayer(Rect::fromOffsetSize(offset, size), Paint());
    painter_.paint(c, offset);
    Paint fade;
    double w = size.width;
    fade.shader = Gradient::linear(offset + Offset(w * 0.8, 0), offset + Offset(w, 0), {colors::black, colors::transparent});
    fade.blendMode = BlendMode::dstIn;
    c.drawRect(Rect::fromOffsetSize(offset, size), fade);
    c.restore();
  } else {
    painter_.paint(c, offset);
  }
}
bool RenderParagraph::hitTestSelf(Offset) { return true; }
void RenderParagraph::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  if (!hasTaps_ || e.type != PointerEventType::up) return;
  int pos = painter_.getPositionForOffset(e.localPosition).offset;
  // Find the span covering the position.
  int at = 0;
  std::function<bool(const TextSpan&)> find = [&](const TextSpan& s) {
    int len = int(s.text.size());
    if (pos >= at && pos < at + len && s.onTap) {
      s.onTap();
      return true;
    }
    at += len;
    for (auto& c : s.children)
      if (find(c)) return true;
    return false;
  };
  find(span_);
}
void RenderParagraph::describeSemanticsConfiguration(SemanticsConfiguration& c) const {
  c.label = span_.semanticsLabel.isEmpty() ? span_.toPlainText() : span_.semanticsLabel;
}
QString RenderParagraph::describe() const { return RenderBox::describe() + " \"" + span_.toPlainText().left(40) + "\""; }

std::unique_ptr<RenderObject> RichText::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderParagraph>();
  updateRenderObject(c, *r);
  return r;
}
void RichText::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderParagraph&>(ro);
  r.setText(text);
  r.setTextAlign(textAlign);
  r.setSoftWrap(softWrap);
  r.setOverflow(overflow);
  r.setMaxLines(maxLines);
  r.setTextScaler(textScaler);
  r.setWidthBasis(widthBasis);
}
ViewPtr Text::build(BuildContext& ctx) const {
  auto& d = DefaultTextStyle::of(ctx);
  TextSpan s = span ? *span : TextSpan(data);
  s.style = d.style.merge(style).merge(s.style);
  auto r = mk<RichText>(std::move(s));
  r->textAlign = textAlign.value_or(d.textAlign);
  r->softWrap = softWrap.value_or(d.softWrap);
  r->overflow = overflow.value_or(d.overflow);
  r->maxLines = maxLines ? maxLines : d.maxLines;
  r->textScaler = textScaler.value_or(MediaQuery::textScalerOf(ctx));
  r->widthBasis = widthBasis;
  return r;
}

Size RenderImage::computeDryLayout(const BoxConstraints& c) {
  if (image.isNull()) return c.constrain({width.value_or(0), height.value_or(0)});
  double dpr = image.devicePixelRatio();
  Size natural(image.width() / dpr, image.height() / dpr);
  BoxConstraints cc = BoxConstraints::tightFor(width.value_or(-1), height.value_or(-1)).enforce(c);
  if (width && height) return cc.constrain({*width, *height});
  // Keep the aspect ratio within the constraints.
  double w = natural.width, h = natural.height;
  if (width) { h = h * *width / w; w = *width; }
  else if (height) { w = w * *height / h; h = *height; }
  if (w > cc.maxWidth) { h *= cc.maxWidth / w; w = cc.maxWidth; }
  if (h > cc.maxHeight) { w *= cc.maxHeight / h; h = cc.maxHeight; }
  return cc.constrain({w, h});
}
void RenderImage::paint(PaintingContext& ctx, Offset offset) {
  if (image.isNull() || size.isEmpty()) return;
  double dpr = image.devicePixelRatio();
  Size natural(image.width() / dpr, image.height() / dpr);
  auto [src, dst] = applyBoxFit(fit, natural, size);
  Rect srcRect = Alignment::center().inscribe(src, Rect::fromOffsetSize({}, natural));
  Rect dstRect = alignment.inscribe(dst, Rect::fromOffsetSize(offset, size));
  Rect srcPx{srcRect.left * dpr, srcRect.top * dpr, srcRect.right * dpr, srcRect.bottom * dpr};
  Paint p;
  p.filterQuality = quality;
  if (color) p.colorFilter = ColorFilter::fromMode(*color, BlendMode::srcIn);
  ctx.canvas().drawImageRect(image, srcPx, dstRect, p);
}
std::unique_ptr<RenderObject> RawImage::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderImage>();
  updateRenderObject(c, *r);
  return r;
}
void RawImage::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderImage&>(ro);
  r.image = image; r.width = width; r.height = height; r.fit = fit; r.color = color;
  r.markNeedsLayout();
}

// ---------------------------------------------------------------- builders

namespace {
class RenderLayoutBuilder : public RenderProxyBox {
 public:
  std::function<void(const BoxConstraints&)> callback;
  bool needsBuild = true;
  std::optional<BoxConstraints> last;
  void performLayout() override {
    if (needsBuild || !last || !(*last == constraints())) {
      last = constraints();
      needsBuild = false;
      auto c = constraints();
      invokeLayoutCallback([this, c] { callback(c); });
    }
    RenderProxyBox::performLayout();
  }
};
class LayoutBuilderElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* p, BuildOwner* o) override {
    RenderObjectElement::mount(p, o);
    auto* r = static_cast<RenderLayoutBuilder*>(renderObject());
    r->callback = [this](const BoxConstraints& c) { rebuildWith(c); };
  }
  void update(ViewPtr v) override {
    // Not RenderObjectElement::update: that syncs children to childViews(), which would drop the
    // child built in layout.
    bool sameBuilder = static_cast<const LayoutBuilder&>(*v).builder == static_cast<const LayoutBuilder&>(view()).builder;
    Element::update(std::move(v));
    auto& rv = static_cast<const RenderObjectView&>(view());
    guarded("widgets", "while updating a render object", [&] { rv.updateRenderObject(*this, *renderObject()); });
    dirty_ = false;
    if (!sameBuilder) relayout();
  }
  void performRebuild() override {
    dirty_ = false;
    relayout();
  }
  void relayout() {
    auto* r = static_cast<RenderLayoutBuilder*>(renderObject());
    r->needsBuild = true;
    r->markNeedsLayout();
  }
  void rebuildWith(const BoxConstraints& c) {
    ViewPtr built;
    try {
      auto& b = static_cast<const LayoutBuilder&>(view()).builder;
      if (b) built = b(*this, c);
    } catch (...) {
      ErrorReporter::reportCurrent("widgets", "in a layout builder");
    }
    std::vector<std::unique_ptr<Element>>& kids = children_;
    if (kids.empty()) kids.emplace_back();
    updateChild(kids[0], built);
    if (!kids[0]) kids.clear();
    syncRenderChildren();
  }
};
}  // namespace
std::unique_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const { return std::make_unique<RenderLayoutBuilder>(); }
std::unique_ptr<Element> LayoutBuilder::createElement() const { return std::make_unique<LayoutBuilderElement>(*this); }

namespace {
class ListenableBuilderState : public State<ListenableBuilder> {
 public:
  void initState() override { listen(view().listenable); }
  void didUpdateView(const View& old) override {
    auto* o = static_cast<const ListenableBuilder&>(old).listenable;
    if (o != view().listenable) {
      if (o) o->removeListener(token_);
      listen(view().listenable);
    }
  }
  void dispose() override {
    if (view().listenable) view().listenable->removeListener(token_);
  }
  ViewPtr build(BuildContext& ctx) override { return view().builder(ctx, view().child); }

 private:
  void listen(Listenable* l) {
    if (l) token_ = l->addListener([this] { if (mounted()) setState(); });
  }
  int token_ = 0;
};
class RenderSizeReporter : public RenderProxyBox {
 public:
  std::function<void(Size)> onSize;
  std::optional<Size> reported;
  void performLayout() override {
    RenderProxyBox::performLayout();
    if (!reported || !(*reported == size)) {
      reported = size;
      Size s = size;
      auto cb = onSize;
      addPostFrameCallback([cb, s] { if (cb) cb(s); });
    }
  }
};
}  // namespace
std::unique_ptr<StateBase> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }
std::unique_ptr<RenderObject> SizeReporter::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderSizeReporter>();
  r->onSize = onSize;
  return r;
}
void SizeReporter::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderSizeReporter&>(r).onSize = onSize; }

std::shared_ptr<View> FadeTransition(Animation* a, ViewPtr child) {
  return mk<ListenableBuilder>(a, [a](BuildContext&, const ViewPtr& c) -> ViewPtr { return mk<Opacity>(a->value(), c); }, child);
}
std::shared_ptr<View> ScaleTransition(Animation* a, ViewPtr child, Alignment al) {
  return mk<ListenableBuilder>(a, [a, al](BuildContext&, const ViewPtr& c) -> ViewPtr {
    auto t = Transform::scale(a->value(), c);
    t->alignment = al;
    return t;
  }, child);
}
std::shared_ptr<View> SlideTransition(Animation* a, Offset b, Offset e, ViewPtr child) {
  return mk<ListenableBuilder>(a, [a, b, e](BuildContext&, const ViewPtr& c) -> ViewPtr {
    return mk<FractionalTranslation>(Offset::lerp(b, e, a->value()), c);
  }, child);
}
namespace {
class RenderSizeFactor : public RenderProxyBox {
 public:
  double factor = 1;
  Axis axis = Axis::vertical;
  void performLayout() override {
    if (!child_) { size = constraints().smallest(); return; }
    child_->layout(axis == Axis::vertical ? BoxConstraints(constraints().minWidth, constraints().maxWidth, 0, kInfinity)
                                          : BoxConstraints(0, kInfinity, constraints().minHeight, constraints().maxHeight), true);
    Size cs = child_->size;
    size = constraints().constrain(axis == Axis::vertical ? Size(cs.width, cs.height * factor) : Size(cs.width * factor, cs.height));
  }
  void paint(PaintingContext& ctx, Offset o) override {
    if (!child_ || factor <= 0) return;
    ctx.pushClipRect(needsCompositing(), o, Rect::fromOffsetSize({}, size), [this](PaintingContext& c, Offset oo) { c.paintChild(child_, oo); });
  }
};
}  // namespace
namespace {
class SizeFactorView : public SingleChildRenderObjectView {
 public:
  SizeFactorView(double f, Axis a, ViewPtr c) : SingleChildRenderObjectView(std::move(c)), factor(f), axis(a) {}
  double factor;
  Axis axis;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    auto r = std::make_unique<RenderSizeFactor>();
    updateRenderObject(c, *r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderSizeFactor&>(ro);
    if (r.factor != factor || r.axis != axis) { r.factor = factor; r.axis = axis; r.markNeedsLayout(); }
  }
};
}  // namespace
std::shared_ptr<View> SizeTransition(Animation* a, ViewPtr child, Axis axis) {
  return mk<ListenableBuilder>(a, [a, axis](BuildContext&, const ViewPtr& c) -> ViewPtr {
    return mk<SizeFactorView>(std::max(0.0, a->value()), axis, c);
  }, child);
}

void RenderCustomSingleChildLayout::performLayout() {
  size = constraints().constrain(delegate->getSize(constraints()));
  if (child_) {
    child_->layout(delegate->getConstraintsForChild(BoxConstraints::tight(size)), true);
    setChildOffset(child_, delegate->getPositionForChild(size, child_->size));
  }
}
std::unique_ptr<RenderObject> CustomSingleChildLayout::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderCustomSingleChildLayout>();
  r->delegate = delegate;
  return r;
}
void CustomSingleChildLayout::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderCustomSingleChildLayout&>(ro);
  if (r.delegate != delegate) {
    bool relayout = !r.delegate || delegate->shouldRelayout(*r.delegate);
    r.delegate = delegate;
    if (relayout) r.markNeedsLayout();
  }
}

}  // namespace tk
