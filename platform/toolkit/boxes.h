/*
 * Declares the box side of a declarative view toolkit in pairs: a view object holds configuration,
 * and a render object does the measuring, painting and hit testing. When a view is mounted,
 * createRenderObject builds its partner; later builds reach the same partner through
 * updateRenderObject, which has to carry over changed values and mark what they affect. Inherited
 * scopes at the top pass media data, text defaults and ticker muting down the tree. Views such as
 * Container and Text instead build from other views. Layout comes before painting and hit testing,
 * which rely on the sizes it leaves.
 */
#pragma once
// The library of boxes: layout, decoration, clips, transforms, input, text, and their views.
#include "platform/toolkit/element.h"
#include "platform/toolkit/gestures.h"
#include "platform/toolkit/scheduler.h"
#include "platform/toolkit/semantics.h"
#include "platform/toolkit/text.h"

namespace tk {

// ---------------------------------------------------------------- shared scopes

struct MediaQueryData {
  // Logical units, not device pixels: 800 by 600 at a devicePixelRatio of 2 covers 1600 by 1200
  // physical pixels.
  Size size{800, 600};
  double devicePixelRatio = 1.0;
  TextScaler textScaler;
  enum class Brightness { light, dark } platformBrightness = Brightness::light;
  EdgeInsets padding, viewPadding, viewInsets;
  double displayCornerRadius = 0;
  bool disableAnimations = false;
  bool boldText = false;
  bool accessibleNavigation = false;
  enum class NavigationMode { traditional, directional } navigationMode = NavigationMode::traditional;
  double touchSlop = 18;
  bool alwaysUse24HourFormat = false;
  // Compares member by member and exactly, doubles included. MediaQuery relies on it to decide
  // whether dependents hear of a change, so a new member joins the test without further work. A
  // NaN in a double would make two otherwise equal values differ and notify on each update.
  bool operator==(const MediaQueryData&) const = default;
};

// Aspects: a resize rebuilds only readers of the size.
enum class MediaAspect : int64_t { size, devicePixelRatio, textScaler, brightness, padding, viewInsets, disableAnimations,
                                   // Some members of MediaQueryData, such as touchSlop,
                                   // viewPadding and alwaysUse24HourFormat, have no aspect of
                                   // their own name, which leaves `other` for them. A new member
                                   // needs either its own entry or that one.
                                   boldText, navigationMode, other };

// Two tests decide who rebuilds. updateShouldNotify asks whether anything in the data changed;
// updateShouldNotifyDependent is asked with the set of aspects one dependent registered, so it can
// answer differently for two readers of the same scope.
class MediaQuery : public InheritedView {
 public:
  MediaQuery(MediaQueryData d, ViewPtr child) : InheritedView(std::move(child)), data(std::move(d)) {}
  MediaQueryData data;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const MediaQuery&>(old).data != data;
  }
  bool updateShouldNotifyDependent(const InheritedView& old, const std::set<Aspect>& aspects) const override;
  // Returns a reference to data held elsewhere, so copy what has to outlive the current build.
  // Where one value is enough, the narrower readers below are the better choice, since they name
  // what the caller depends on.
  static const MediaQueryData& of(BuildContext& ctx);
  static Size sizeOf(BuildContext& ctx);
  static TextScaler textScalerOf(BuildContext& ctx);
  static double devicePixelRatioOf(BuildContext& ctx);
  static MediaQueryData::Brightness brightnessOf(BuildContext& ctx);
  static bool disableAnimationsOf(BuildContext& ctx);
};

class DefaultTextStyle : public InheritedView {
 public:
  DefaultTextStyle(TextStyle s, ViewPtr child) : InheritedView(std::move(child)), style(std::move(s)) {}
  TextStyle style;
  TextAlign textAlign = TextAlign::start;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  // The members are listed by hand, so a new one must be added here as well. Left out, a change to
  // it alone would return false and the text below would keep its old look.
  bool updateShouldNotify(const InheritedView& old) const override {
    auto& o = static_cast<const DefaultTextStyle&>(old);
    return !(o.style == style) || o.textAlign != textAlign || o.softWrap != softWrap || o.overflow != overflow || o.maxLines != maxLines;
  }
  static const DefaultTextStyle& of(BuildContext& ctx);
  // A scope that merges `style` into the inherited one.
  static ViewPtr merge(BuildContext& ctx, TextStyle style, ViewPtr child);
};

struct SelectionStyle {
  // An unset colour says that this scope has no opinion, which differs from a transparent colour.
  // Equality treats the two as different, so switching between them notifies.
  std::optional<Color> cursorColor, selectionColor;
  bool operator==(const SelectionStyle&) const = default;
};
class DefaultSelectionStyle : public InheritedView {
 public:
  DefaultSelectionStyle(SelectionStyle s, ViewPtr child) : InheritedView(std::move(child)), style(s) {}
  SelectionStyle style;
  bool updateShouldNotify(const InheritedView& old) const override {
    return !(static_cast<const DefaultSelectionStyle&>(old).style == style);
  }
  // Returns a copy, unlike DefaultTextStyle::of, so the result may be kept after the build.
  static SelectionStyle of(BuildContext& ctx);
};

// Mutes the tickers below it.
class TickerMode : public InheritedView {
 public:
  TickerMode(bool enabled, ViewPtr child) : InheritedView(std::move(child)), enabled(enabled) {}
  bool enabled;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const TickerMode&>(old).enabled != enabled;
  }
  static bool of(BuildContext& ctx);
};

// A state that provides tickers muted by the enclosing TickerMode.
template <class V>
class TickerProviderState : public State<V>, public TickerProvider {
 public:
  // The caller owns the ticker; only a raw pointer is kept here so that a later mode change can
  // reach it. Call forgetTicker before the ticker is destroyed, or the next didChangeDependencies
  // would go through a dangling pointer.
  std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) override {
    auto t = std::make_unique<Ticker>(std::move(onTick));
    // A ticker created while the mode is off has to start muted, since didChangeDependencies runs
    // only on a change and might not come round again to silence it.
    t->setMuted(!tickersEnabled_);
    tickers_.push_back(t.get());
    return t;
  }
  // Reading TickerMode::of here ties this state to the enclosing scope, so a change of mode leads
  // back to this method. A subclass that overrides it must call this version, or its tickers stop
  // following the mode.
  void didChangeDependencies() override {
    // The flag is stored before the tickers are visited, because createTicker uses the same flag
    // for tickers made later. The `this->` is required: context() comes from a base that depends
    // on V and would not be found by plain lookup.
    tickersEnabled_ = TickerMode::of(this->context());
    std::erase_if(tickers_, [](Ticker* t) { return false; });
    for (auto* t : tickers_) t->setMuted(!tickersEnabled_);
  }
  // Removes the pointer without touching the ticker itself. An unknown or already removed pointer
  // does nothing.
  void forgetTicker(Ticker* t) { std::erase(tickers_, t); }

 private:
  std::vector<Ticker*> tickers_;
  // Starts as true, so a ticker created before the first didChangeDependencies runs unmuted until
  // the real mode is read.
  bool tickersEnabled_ = true;
};

// ---------------------------------------------------------------- helpers

// A view over a render-object factory, for leaf boxes written elsewhere.
template <class R>
class LeafBox : public LeafRenderObjectView {
 public:
  using Configure = std::function<void(R&)>;
  explicit LeafBox(Configure c = {}) : configure(std::move(c)) {}
  // Runs on creation and again on each update, against the same R. Values from an earlier run stay
  // on the object, so a callback that sets something only under a condition must also reset it
  // otherwise. May be empty, in which case R keeps its defaults.
  Configure configure;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto r = std::make_unique<R>();
    if (configure) configure(*r);
    return r;
  }
  // Nothing is marked dirty here. If the callback writes plain fields, it must call
  // markNeedsLayout or markNeedsPaint itself, or go through setters that do. The cast is unchecked
  // and relies on the object having come from createRenderObject above, which makes an R.
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    if (configure) configure(static_cast<R&>(r));
  }
};

// Wraps a child so that its render parent reads `config` (Expanded, Positioned).
class ParentDataView : public ProxyView {
 public:
  ParentDataView(std::shared_ptr<const ParentDataConfig> c, ViewPtr child) : ProxyView(std::move(child)), config(std::move(c)) {}
  // Shared and const, so several views may hold one config. To change a value, build a new config
  // rather than altering this one.
  std::shared_ptr<const ParentDataConfig> config;
  std::unique_ptr<Element> createElement() const override;
};

class KeyedSubtree : public StatelessView {
 public:
  // `key` belongs to a base class, so it cannot stand in the initialiser list and is assigned in
  // the body. The parameter `child` hides the member there, which is why nothing after the move
  // may read it.
  KeyedSubtree(KeyPtr k, ViewPtr child) : child(std::move(child)) { key = std::move(k); }
  ViewPtr child;
  ViewPtr build(BuildContext&) const override { return child; }
};

// ---------------------------------------------------------------- simple boxes

class RenderPadding : public RenderProxyBox {
 public:
  EdgeInsets padding;
  // An equal value returns early, so a parent that rebuilds with the same insets costs no layout
  // pass. Writing `padding` directly skips both the test and the mark, leaving the old layout in
  // place.
  void setPadding(EdgeInsets p) { if (p == padding) return; padding = p; markNeedsLayout(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  // Needs its own answer because the child measures from its own top edge: a child baseline at 12
  // under a top inset of 8 lies at 20 in this box.
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
};
class Padding : public SingleChildRenderObjectView {
 public:
  Padding(EdgeInsets p, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), padding(p) {}
  EdgeInsets padding;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class RenderPositionedBox : public RenderProxyBox {
 public:
  Alignment alignment;
  std::optional<double> widthFactor, heightFactor;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
};
class Align : public SingleChildRenderObjectView {
 public:
  Align(Alignment a, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), alignment(a) {}
  Alignment alignment;
  // These are not constructor arguments. They stay unset unless assigned after construction, which
  // has to happen before the view is handed to the tree. Center inherits them and so can be given
  // factors too.
  std::optional<double> widthFactor, heightFactor;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
class Center : public Align {
 public:
  explicit Center(ViewPtr child = {}) : Align(Alignment::center(), std::move(child)) {}
};

class RenderConstrainedBox : public RenderProxyBox {
 public:
  BoxConstraints additional;
  // Same pattern as RenderPadding::setPadding: compare first, then store and mark. The constraints
  // shape this box's size, so a repaint alone would not be enough.
  void setAdditional(const BoxConstraints& c) { if (c == additional) return; additional = c; markNeedsLayout(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
};
class ConstrainedBox : public SingleChildRenderObjectView {
 public:
  ConstrainedBox(BoxConstraints c, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), constraints(c) {}
  BoxConstraints constraints;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
class SizedBox : public ConstrainedBox {
 public:
  // A negative extent leaves that axis free.
  SizedBox(double w, double h, ViewPtr child = {}) : ConstrainedBox(BoxConstraints::tightFor(w, h), std::move(child)) {}
  // The two helpers are opposite extremes: expand requests an infinite width and height, shrink
  // requests 0 by 0. Both are still a request made to the constrained box, which lives under
  // whatever its parent allows.
  static std::shared_ptr<SizedBox> expand(ViewPtr child = {}) { return mk<SizedBox>(kInfinity, kInfinity, std::move(child)); }
  static std::shared_ptr<SizedBox> shrink(ViewPtr child = {}) { return mk<SizedBox>(0, 0, std::move(child)); }
};

class RenderLimitedBox : public RenderProxyBox {
 public:
  // Infinity on an axis means that no limit is set there, so a freshly made object restricts
  // nothing until a view supplies finite values.
  double maxWidth = kInfinity, maxHeight = kInfinity;
  BoxConstraints limit(const BoxConstraints& c) const;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
};
class LimitedBox : public SingleChildRenderObjectView {
 public:
  LimitedBox(double mw, double mh, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), maxWidth(mw), maxHeight(mh) {}
  double maxWidth, maxHeight;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class RenderAspectRatio : public RenderProxyBox {
 public:
  double aspectRatio = 1;
  Size applyRatio(const BoxConstraints& c) const;
  void performLayout() override;
  // The measuring pass is applyRatio and nothing else, so the answer depends on the constraints
  // and the ratio, not on the child. A performLayout that sized the box differently would
  // contradict what the parent was told.
  Size computeDryLayout(const BoxConstraints& c) override { return applyRatio(c); }
};
class AspectRatio : public SingleChildRenderObjectView {
 public:
  AspectRatio(double r, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), ratio(r) {}
  double ratio;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Sizes the child to its intrinsic width (or height).
class RenderIntrinsicSize : public RenderProxyBox {
 public:
  // One class serves both IntrinsicWidth and IntrinsicHeight, and this field tells them apart. It
  // has no setter because neither view changes it after creation.
  Axis axis = Axis::horizontal;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
 private:
  BoxConstraints childConstraints(const BoxConstraints& c);
};
class IntrinsicWidth : public SingleChildRenderObjectView {
 public:
  explicit IntrinsicWidth(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  // There is no updateRenderObject override, here or in IntrinsicHeight: the view carries nothing
  // but its child, so a rebuild has no setting to pass on.
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};
class IntrinsicHeight : public SingleChildRenderObjectView {
 public:
  explicit IntrinsicHeight(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };
// Source and destination sizes for fitting `input` into `output`.
std::pair<Size, Size> applyBoxFit(BoxFit fit, Size input, Size output);

class RenderFittedBox : public RenderProxyBox {
 public:
  BoxFit fit = BoxFit::contain;
  Alignment alignment;
  Clip clip = Clip::none;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset position) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
 private:
  // Cached between calls. applyPaintTransform is const and cannot call the non-const
  // updateTransform, so it works with the matrix as it stands. Anything that changes size, fit or
  // alignment has to bring the matrix up to date before positions are mapped through it.
  QTransform transform_;
  void updateTransform();
};
class FittedBox : public SingleChildRenderObjectView {
 public:
  FittedBox(BoxFit f, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), fit(f) {}
  BoxFit fit;
  Alignment alignment;
  Clip clip = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Reports a different height to its parent than it paints.
class RenderReportedHeight : public RenderProxyBox {
 public:
  // The parent places its other children by this figure. With a child 60 tall and 40 reported
  // inside a column, the lowest 20 reach over whatever follows.
  double reportedHeight = 0;
  void performLayout() override;
};

// Forces a size on its child, which may overflow.
class RenderOverflowBox : public RenderProxyBox {
 public:
  std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
  Alignment alignment;
  // The size comes from the constraints alone, which performResize sets. performLayout must
  // therefore leave `size` untouched and deal with the child only.
  bool sizedByParent() const override { return true; }
  // With constraints of at most 200 by 100 the box is 200 by 100 even if the child is made 300
  // wide. The constraints have to be bounded, since on an unbounded axis there is no finite
  // biggest extent to take.
  void performResize() override { size = constraints().biggest(); }
  void performLayout() override;
};
class OverflowBox : public SingleChildRenderObjectView {
 public:
  // The child is the one constructor argument. The bounds stay unset until assigned, one axis or
  // one side at a time if wanted.
  explicit OverflowBox(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
  Alignment alignment;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ---------------------------------------------------------------- decoration

enum class BoxShape { rectangle, circle, superellipse };
struct BorderSide {
  Color color = colors::black;
  double width = 1.0;        // 0: a hairline
  // Tells where the stroke lies relative to the edge. At the default of -1 a side 4 wide takes its
  // 4 from inside the box; at 0 it reaches 2 to either side.
  double strokeAlign = -1;   // -1 inside, 0 centre, 1 outside
  bool operator==(const BorderSide&) const = default;
};
struct BoxShadow {
  Color color{0.25, 0, 0, 0};
  Offset offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};
struct BoxDecoration {
  std::optional<Color> color;
  Shader gradient;
  BorderRadius borderRadius;
  BoxShape shape = BoxShape::rectangle;
  std::optional<BorderSide> border;
  std::vector<BoxShadow> boxShadow;
  // All six members take part, with shadows compared in list order.
  // RenderDecoratedBox::setDecoration drops a decoration that compares equal, so a new member left
  // out of this list would never lead to a repaint when it alone changes.
  bool operator==(const BoxDecoration& o) const {
    return color == o.color && gradient == o.gradient && borderRadius == o.borderRadius && shape == o.shape &&
           border == o.border && boxShadow == o.boxShadow;
  }
  QPainterPath outerPath(const Rect& r) const;
  // Takes the size as an argument because a decoration knows nothing of the box it is used on. The
  // point is local to that box, as hitTestSelf passes it.
  bool hitTest(Size s, Offset p) const;
  static BoxDecoration lerp(const BoxDecoration& a, const BoxDecoration& b, double t);
};
void paintDecoration(Canvas& c, const BoxDecoration& d, const Rect& r);

class RenderDecoratedBox : public RenderProxyBox {
 public:
  BoxDecoration decoration;
  bool foreground = false;
  // Marks paint but not layout, because a decoration has no effect on the size of the box or its
  // child. `foreground` has no setter, so code that flips it on a live object must mark the
  // repaint itself.
  void setDecoration(const BoxDecoration& d) { if (d == decoration) return; decoration = d; markNeedsPaint(); }
  void paint(PaintingContext& ctx, Offset offset) override;
  // Follows the decoration and not the bare rectangle, so the shape can decide whether a corner of
  // the box belongs to it.
  bool hitTestSelf(Offset p) override { return decoration.hitTest(size, p); }
};
class DecoratedBox : public SingleChildRenderObjectView {
 public:
  DecoratedBox(BoxDecoration d, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), decoration(std::move(d)) {}
  BoxDecoration decoration;
  bool foreground = false;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
class ColoredBox : public SingleChildRenderObjectView {
 public:
  ColoredBox(Color c, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), color(c) {}
  Color color;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Padding, size, constraints, decoration and alignment in one view.
class Container : public StatelessView {
 public:
  explicit Container(ViewPtr child = {}) : child(std::move(child)) {}
  ViewPtr child;
  // Optionals keep "not asked for" apart from a zero value: an unset width leaves the matter open,
  // a width of 0 asks for an empty box. The members are set after construction and read in build.
  std::optional<double> width, height;
  std::optional<EdgeInsets> padding, margin;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<Alignment> alignment;
  std::optional<BoxConstraints> constraints;
  Clip clipBehavior = Clip::none;
  ViewPtr build(BuildContext& ctx) const override;
};

// Strategy object for custom drawing. The same instance may be held by a view and a render object
// at once through CustomPainterPtr, so state kept in it is shared between them.
class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& c, Size size) = 0;
  // The default repaints on each replacement, which is correct but costly. An override may return
  // false only if the old painter would have drawn exactly the same.
  virtual bool shouldRepaint(const CustomPainter& old) const { return true; }
  // Three answers: true and false settle the question, while an empty optional says the painter
  // has no view of its own and leaves the decision to the caller.
  virtual std::optional<bool> hitTest(Offset position) const { return {}; }
  // Not owned. When set, it lets a painter ask for repaints without a rebuild, and it must stay
  // alive for as long as a render object may be listening to it. Null means there is nothing to
  // listen to.
  Listenable* repaint = nullptr;
};
using CustomPainterPtr = std::shared_ptr<CustomPainter>;

class RenderCustomPaint : public RenderProxyBox {
 public:
  ~RenderCustomPaint() override;
  // The painters are private with setters, unlike the plain fields below, because a new painter
  // may bring a different repaint listenable and the subscription has to move with it.
  void setPainter(CustomPainterPtr p);
  void setForegroundPainter(CustomPainterPtr p);
  Size preferredSize;
  bool isComplex = false, willChange = false;
  // Listening is bound to being attached. A detached box has no pipeline to request a repaint
  // from, and a subscription that outlived the box would call into a dead object, hence the
  // destructor as well.
  void attach(PipelineOwner* o) override;
  void detach() override;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestSelf(Offset p) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  const CustomPainterPtr& painter() const { return painter_; }

 private:
  void listen(bool on);
  CustomPainterPtr painter_, foreground_;
  // One token for each painter but a single flag for both: listen() takes only on or off, so the
  // two subscriptions are switched together. Changing a painter while listening therefore needs
  // the old pair released before the new one is taken up.
  int token_ = 0, fgToken_ = 0;
  bool listening_ = false;
};
class CustomPaint : public SingleChildRenderObjectView {
 public:
  CustomPaint(CustomPainterPtr painter, ViewPtr child = {}, Size size = {})
      : SingleChildRenderObjectView(std::move(child)), painter(std::move(painter)), size(size) {}
  CustomPainterPtr painter, foregroundPainter;
  Size size;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ---------------------------------------------------------------- flex

enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class MainAxisSize { min, max };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class FlexFit { tight, loose };

struct FlexConfig : ParentDataConfig {
  // The default fit here is tight while Flexible defaults to loose, so code that makes a config
  // for Flexible must set `fit` explicitly and not lean on this default.
  int flex = 1;
  FlexFit fit = FlexFit::tight;
};

class RenderFlex : public RenderContainerBox {
 public:
  // Plain fields without setters: a writer that changes one on a live object must also mark
  // layout, or paint in the case of `clip`. The defaults repeat those in Flex, so change both
  // together.
  Axis direction = Axis::horizontal;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  VerticalDirection verticalDirection = VerticalDirection::down;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  double spacing = 0;
  Clip clip = Clip::none;
  // Refers to the most recent layout and is 0 before the first one. Do not read it while a layout
  // is pending.
  double overflow() const { return overflow_; }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  // The `dry` flag lets one routine serve both the real layout and the measuring pass, so the two
  // cannot drift apart. A dry pass must leave child sizes and offsets alone, because a parent may
  // ask for it at a time when the real layout is still in use.
  Size layoutImpl(const BoxConstraints& c, bool dry);
  // The axis and the `max` flag together span the four intrinsic queries;
  // computeMaxIntrinsicHeight(w), for instance, corresponds to vertical, w and true. `extent` is
  // the given size on the other axis.
  double intrinsic(Axis sizingAxis, double extent, bool max);
  double overflow_ = 0;
};

class Flex : public MultiChildRenderObjectView {
 public:
  Flex(Axis d, Views children) : MultiChildRenderObjectView(std::move(children)), direction(d) {}
  Axis direction;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  VerticalDirection verticalDirection = VerticalDirection::down;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  double spacing = 0;
  Clip clip = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
class Row : public Flex {
 public:
  explicit Row(Views c) : Flex(Axis::horizontal, std::move(c)) {}
};
class Column : public Flex {
 public:
  explicit Column(Views c) : Flex(Axis::vertical, std::move(c)) {}
};
// These are functions, not classes, despite the capital letter. What they return is a
// ParentDataView, and its config only means something to a flex parent, so the result belongs
// among the children of a Flex, Row or Column.
std::shared_ptr<ParentDataView> Flexible(ViewPtr child, int flex = 1, FlexFit fit = FlexFit::loose);
std::shared_ptr<ParentDataView> Expanded(ViewPtr child, int flex = 1);
std::shared_ptr<ParentDataView> Spacer(int flex = 1);

// ---------------------------------------------------------------- stack

struct StackConfig : ParentDataConfig {
  std::optional<double> left, top, right, bottom, width, height;
  // Tests whether a value is present, not whether it is nonzero: `left` = 0 makes the child
  // positioned, as does a width on its own. Only a child with all six unset counts as an ordinary
  // one.
  bool isPositioned() const { return left || top || right || bottom || width || height; }
};
enum class StackFit { loose, expand, passthrough };
class RenderStack : public RenderContainerBox {
 public:
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::loose;
  Clip clip = Clip::hardEdge;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  // Children of a stack share the same area, so no single child is the natural source of the
  // baseline; the highest one among them is reported.
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override { return defaultHighestBaseline(b); }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }
  // Only the child at `index` paints and hits (IndexedStack).
  std::optional<int> onlyIndex;

 private:
  // Shared by measuring and real layout through `dry`, as in RenderFlex::layoutImpl, and bound by
  // the same rule that a dry pass leaves the children as they were.
  Size computeSize(const BoxConstraints& c, bool dry);
  // Remembers a result of layout for the paint pass, which cannot tell cheaply by itself whether
  // some child reaches past the edge.
  bool overflows_ = false;
};
class Stack : public MultiChildRenderObjectView {
 public:
  explicit Stack(Views c) : MultiChildRenderObjectView(std::move(c)) {}
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::loose;
  Clip clip = Clip::hardEdge;
  std::optional<int> index;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
struct PositionedArgs {
  // Plain aggregate, so a call can name just what it needs, as in Positioned({.left = 0, .top =
  // 8}, child), in declaration order. What is not named stays unset, which
  // StackConfig::isPositioned tells apart from 0.
  std::optional<double> left, top, right, bottom, width, height;
};
std::shared_ptr<ParentDataView> Positioned(PositionedArgs a, ViewPtr child);
std::shared_ptr<ParentDataView> PositionedFill(ViewPtr child);

// ---------------------------------------------------------------- wrap

enum class WrapAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
class RenderWrap : public RenderContainerBox {
 public:
  Axis direction = Axis::horizontal;
  double spacing = 0, runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start, runAlignment = WrapAlignment::start;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  // Only the width queries are overridden here; the height queries fall through to the base class.
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  void paint(PaintingContext& ctx, Offset offset) override { defaultPaint(ctx, offset); }
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }
 private:
  Size layoutImpl(const BoxConstraints& c, bool dry);
};
class Wrap : public MultiChildRenderObjectView {
 public:
  explicit Wrap(Views c) : MultiChildRenderObjectView(std::move(c)) {}
  Axis direction = Axis::horizontal;
  double spacing = 0, runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start, runAlignment = WrapAlignment::start;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ---------------------------------------------------------------- effects

class RenderOpacity : public RenderProxyBox {
 public:
  double opacity = 1.0;
  // Use this rather than writing `opacity`. The value feeds alwaysNeedsCompositing, so a step from
  // 1.0 to 0.9 changes not just the paint but also the answer to whether the box needs
  // compositing.
  void setOpacity(double o);
  // Only a partly transparent child needs a layer of its own, to be blended as a whole. At 0 there
  // is nothing to show and at 1 nothing to blend, so both ends give false, as does a missing
  // child; 0.5 with a child gives true.
  bool alwaysNeedsCompositing() const override { return child_ && opacity > 0 && opacity < 1; }
  void paint(PaintingContext& ctx, Offset offset) override;
};
class Opacity : public SingleChildRenderObjectView {
 public:
  Opacity(double o, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), opacity(o) {}
  double opacity;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

enum class ClipShape { rect, rrect, superellipse, path, oval };
class RenderClip : public RenderProxyBox {
 public:
  ClipShape shape = ClipShape::rect;
  BorderRadius radius;
  // Receives the size only, so the path it returns is in the box's own coordinates and must not
  // include a paint offset.
  std::function<QPainterPath(Size)> clipper;
  Clip clip = Clip::antiAlias;
  QPainterPath clipPath() const;
  void paint(PaintingContext& ctx, Offset offset) override;
  // Overrides the whole test and not just the part for children, so a point outside the clip can
  // be turned away before the box or its child is recorded.
  bool hitTest(HitTestResult& r, Offset p) override;
  // Answers with the full bounds whatever the shape. That is larger than the real clip for an oval
  // or a rounded shape, but an approximation must err that way: too small a rectangle could cause
  // visible content to be dropped.
  std::optional<Rect> describeApproximatePaintClip(const RenderObject*) const override { return paintBounds(); }
};
class ClipView : public SingleChildRenderObjectView {
 public:
  ClipView(ClipShape s, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), shape(s) {}
  ClipShape shape;
  BorderRadius radius;
  std::function<QPainterPath(Size)> clipper;
  Clip clip = Clip::antiAlias;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
// The five helpers cover the five ClipShape values. ClipRect defaults to a hard edge, while a
// ClipView made directly starts with antiAlias, so the two differ even for the same rectangle. The
// oval and path helpers offer no choice of clip in the call.
std::shared_ptr<ClipView> ClipRect(ViewPtr child, Clip clip = Clip::hardEdge);
std::shared_ptr<ClipView> ClipRRect(BorderRadius r, ViewPtr child, Clip clip = Clip::antiAlias);
std::shared_ptr<ClipView> ClipRSuperellipse(BorderRadius r, ViewPtr child, Clip clip = Clip::antiAlias);
std::shared_ptr<ClipView> ClipOval(ViewPtr child);
std::shared_ptr<ClipView> ClipPath(std::function<QPainterPath(Size)> clipper, ViewPtr child);

class RenderTransform : public RenderProxyBox {
 public:
  Matrix4 transform;
  std::optional<Alignment> alignment;  // origin of the transform within the box
  Offset origin;
  bool transformHitTests = true;
  bool enabled = true;  // paint transforms can be switched off
  // Kept apart from `transform` because it depends on a size that is unknown until layout: 0.5
  // across means 100 for a child 200 wide and 20 for one 40 wide.
  std::optional<Offset> fractionalTranslation;  // in child sizes
  // No layout is marked, since a transform moves the drawing and not the space the box takes up.
  // Semantics are marked because the places reported for the content move with it. The other
  // fields have no setter, so their writers must do the same.
  void setTransform(const Matrix4& m) { if (m == transform) return; transform = m; markNeedsPaint(); markNeedsSemanticsUpdate(); }
  QTransform effective() const;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
};
class Transform : public SingleChildRenderObjectView {
 public:
  Transform(Matrix4 m, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), transform(m) {}
  Matrix4 transform;
  // Centre by default, while the render object's own default is unset. Scaling a 100 by 100 box by
  // 2 about its centre puts the corner (0, 0) at 50 + 2 * (0 - 50) = -50 on both axes, so it grows
  // evenly to all sides.
  std::optional<Alignment> alignment = Alignment::center();
  Offset origin;
  bool transformHitTests = true;
  bool enabled = true;
  static std::shared_ptr<Transform> scale(double s, ViewPtr child) { return mk<Transform>(Matrix4::scale(s, s), std::move(child)); }
  static std::shared_ptr<Transform> rotate(double radians, ViewPtr child) { return mk<Transform>(Matrix4::rotationZ(radians), std::move(child)); }
  static std::shared_ptr<Transform> translate(Offset o, ViewPtr child) {
    auto t = mk<Transform>(Matrix4::translation(o.dx, o.dy), std::move(child));
    // A pure translation gives the same result about whatever origin: moving the origin there and
    // back cancels out. Dropping the alignment spares that work and loses nothing.
    t->alignment.reset();
    return t;
  }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
class FractionalTranslation : public SingleChildRenderObjectView {
 public:
  FractionalTranslation(Offset o, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), translation(o) {}
  // Measured in child sizes, so it cannot be turned into a Matrix4 when the view is built; the
  // child has no size yet at that point.
  Offset translation;
  bool transformHitTests = true;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class RenderColorFiltered : public RenderProxyBox {
 public:
  ColorFilter filter;
  // The filter works on the child's finished image, so without a child there is nothing to put in
  // a layer.
  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(PaintingContext& ctx, Offset offset) override;
};
class ColorFiltered : public SingleChildRenderObjectView {
 public:
  ColorFiltered(ColorFilter f, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), filter(f) {}
  ColorFilter filter;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Blurs (and optionally colour-filters) what lies behind it inside the nearest clip, then paints
// the child over it. Wrap it in a ClipRect / ClipRRect to bound the filtered area.
class RenderBackdropFilter : public RenderProxyBox {
 public:
  double sigma = 0;
  std::optional<ColorFilter> colorFilter;
  bool enabled = true;
  // True even without a child or when disabled, in contrast to the other effects here: this one
  // works on what is already painted behind it, so the child has no bearing on the need.
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& ctx, Offset offset) override;
};
class BackdropFilter : public SingleChildRenderObjectView {
 public:
  BackdropFilter(double sigma, ViewPtr child, std::optional<ColorFilter> f = {})
      : SingleChildRenderObjectView(std::move(child)), sigma(sigma), colorFilter(f) {}
  double sigma;
  std::optional<ColorFilter> colorFilter;
  bool enabled = true;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class RenderImageFiltered : public RenderProxyBox {
 public:
  double sigma = 0;
  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(PaintingContext& ctx, Offset offset) override;
};
class ShaderMask : public SingleChildRenderObjectView {
 public:
  ShaderMask(std::function<Shader(Rect)> s, ViewPtr child, BlendMode m = BlendMode::dstIn)
      : SingleChildRenderObjectView(std::move(child)), shaderCallback(std::move(s)), blendMode(m) {}
  std::function<Shader(Rect)> shaderCallback;
  // With dstIn the child is kept in proportion to the shader's alpha: where that is 1 it stays, at
  // 0.5 it is half transparent, at 0 it vanishes. The shader's colours play no part in this mode,
  // only in others.
  BlendMode blendMode;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class RenderRepaintBoundary : public RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
  // A synchronous image of the subtree at `pixelRatio`.
  QImage toImageSync(double pixelRatio = 1.0);
};
class RepaintBoundary : public SingleChildRenderObjectView {
 public:
  explicit RepaintBoundary(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  // No updateRenderObject override, since there are no settings to carry over on a rebuild.
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

class RenderOffstage : public RenderProxyBox {
 public:
  bool offstage = true;
  // The flag changes size as well as painting, since both layout methods are overridden to take
  // account of it. A direct write would leave the parent with an outdated layout.
  void setOffstage(bool o);
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  bool paintsChildren() const override { return !offstage; }
  void paint(PaintingContext& ctx, Offset offset) override;
  // The flag is tested first, so while offstage neither this box nor its child is consulted and
  // the point passes on to whatever else lies there.
  bool hitTest(HitTestResult& r, Offset p) override { return !offstage && RenderProxyBox::hitTest(r, p); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
};
class Offstage : public SingleChildRenderObjectView {
 public:
  Offstage(bool o, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), offstage(o) {}
  bool offstage;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ---------------------------------------------------------------- input boxes

class RenderIgnorePointer : public RenderProxyBox {
 public:
  // The defaults describe an IgnorePointer. Since `ignoring` starts as true, a view that wants
  // absorption has to settle both flags, not just `absorbing`.
  bool ignoring = true;
  bool absorbing = false;  // absorb: hit itself, children not
  bool hitTest(HitTestResult& r, Offset p) override;
};
class IgnorePointer : public SingleChildRenderObjectView {
 public:
  IgnorePointer(ViewPtr child, bool ignoring = true) : SingleChildRenderObjectView(std::move(child)), ignoring(ignoring) {}
  bool ignoring;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
// Differs from IgnorePointer in what happens behind it: an absorbing box counts as hit itself and
// so stops the search there, while an ignoring one lets the point through to what lies below.
class AbsorbPointer : public SingleChildRenderObjectView {
 public:
  AbsorbPointer(ViewPtr child, bool absorbing = true) : SingleChildRenderObjectView(std::move(child)), absorbing(absorbing) {}
  bool absorbing;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

enum class HitTestBehavior { deferToChild, opaque, translucent };

class RenderPointerListener : public RenderProxyBox {
 public:
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  // A point in the inflated margin lies outside `size`, where an ordinary hit test gives up, so
  // hitTest is overridden to take it into account. Listener has no such member; only code that
  // deals with the render object can set it.
  EdgeInsets hitInflation;  // enlarged hit area
  std::function<void(const PointerEvent&)> onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover,
      onPointerSignal, onPointerPanZoom;
  bool hitTest(HitTestResult& r, Offset p) override;
  // Only opaque claims the point without help from a child. Translucent and deferToChild both give
  // false here, so whatever sets those two apart has to be handled in hitTest.
  bool hitTestSelf(Offset) override { return behavior == HitTestBehavior::opaque; }
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;
};
class Listener : public SingleChildRenderObjectView {
 public:
  explicit Listener(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  // A callback left unset means the event is of no interest. Calling an empty std::function
  // throws, so each one must be tested before use.
  std::function<void(const PointerEvent&)> onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover,
      onPointerSignal, onPointerPanZoom;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Plays two roles at once: a box that takes part in hit testing, and the annotation through which
// the mouse tracker sends enter, exit and hover. Since the tracker deals with the object itself,
// its lifetime matters to both sides.
class RenderMouseRegion : public RenderProxyBox, public MouseTrackerAnnotation {
 public:
  RenderMouseRegion();
  ~RenderMouseRegion() override;
  std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
  MouseCursor cursorKind = MouseCursor::defer;
  bool opaque = true;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  bool hitTest(HitTestResult& r, Offset p) override;
  // Looks at `opaque` and not at `behavior`. With the default of true the region counts as hit
  // over its whole area, even where no child is.
  bool hitTestSelf(Offset) override { return opaque; }
  // The callbacks are optional, and the test keeps an empty std::function from being called, which
  // would throw. They are looked up at the time of the event, so one replaced in a rebuild takes
  // effect at once.
  void onMouseEnter(const PointerEvent& e) override { if (onEnter) onEnter(e); }
  void onMouseExit(const PointerEvent& e) override { if (onExit) onExit(e); }
  void onMouseHover(const PointerEvent& e) override { if (onHover) onHover(e); }
  MouseCursor cursor() const override { return cursorKind; }
};
class MouseRegion : public SingleChildRenderObjectView {
 public:
  explicit MouseRegion(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
  MouseCursor cursor = MouseCursor::defer;
  bool opaque = true;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Recognisers keyed by type, kept across rebuilds.
class GestureDetector : public StatefulView {
 public:
  explicit GestureDetector(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  // Unset means that no filter was given, which is not the same as an empty set that names no
  // device at all.
  std::optional<std::set<PointerDeviceKind>> supportedDevices;
  Fn<void(const TapDownDetails&)> onTapDown;
  Fn<void(const TapUpDetails&)> onTapUp;
  Fn<void()> onTap, onTapCancel, onSecondaryTap, onDoubleTap, onLongPress;
  Fn<void(const TapDownDetails&)> onSecondaryTapDown;
  Fn<void(const TapUpDetails&)> onSecondaryTapUp;
  Fn<void(const LongPressStartDetails&)> onLongPressStart;
  Fn<void(const LongPressEndDetails&)> onLongPressEnd;
  Fn<void(const DragStartDetails&)> onHorizontalDragStart, onVerticalDragStart, onPanStart;
  Fn<void(const DragUpdateDetails&)> onHorizontalDragUpdate, onVerticalDragUpdate, onPanUpdate;
  Fn<void(const DragEndDetails&)> onHorizontalDragEnd, onVerticalDragEnd, onPanEnd;
  Fn<void()> onHorizontalDragCancel, onVerticalDragCancel, onPanCancel;
  // The recognisers live in the state and not in this view, because a new view object arrives with
  // each rebuild, while a gesture may be half way through and must go on.
  std::unique_ptr<StateBase> createState() const override;
};

// ---------------------------------------------------------------- text

class RenderParagraph : public RenderBox {
 public:
  RenderParagraph() = default;
  void setText(const TextSpan& s);
  void setTextAlign(TextAlign a);
  void setMaxLines(std::optional<int> n);
  void setOverflow(TextOverflow o);
  void setSoftWrap(bool w);
  void setTextScaler(TextScaler s);
  void setWidthBasis(TextWidthBasis b);
  // Paint only: a highlight colour leaves the line breaks and the size as they are. The mark is
  // made without a comparison, so setting the same colour again still repaints.
  void setSelectionColor(std::optional<Color> c) { selectionColor_ = c; markNeedsPaint(); }
  const TextSpan& text() const { return span_; }
  // Gives out the painter for changing, not just for reading. A change made through it bypasses
  // the setters above, so the caller has to mark layout or paint.
  TextPainter& painter() { return painter_; }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double) override;
  double computeMaxIntrinsicWidth(double) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestSelf(Offset) override;
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;
  // Holds the verdict of the latest text layout, and false before there has been one. Read it
  // after layout, not during a build.
  bool didOverflow() const { return overflowed_; }
  QString describe() const override;
  bool hasSemantics() const override { return true; }
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override;

 private:
  void layoutText(double minW, double maxW);
  TextSpan span_;
  TextPainter painter_;
  TextOverflow overflow_ = TextOverflow::clip;
  bool softWrap_ = true;
  bool overflowed_ = false;
  bool hasTaps_ = false;
  std::optional<int> maxLines_;
  std::optional<Color> selectionColor_;
};
// Takes its values as given and has no fallback to inherited ones: these members are plain, where
// Text has optionals. Use Text when the surrounding style should apply.
class RichText : public LeafRenderObjectView {
 public:
  explicit RichText(TextSpan s) : text(std::move(s)) {}
  TextSpan text;
  TextAlign textAlign = TextAlign::start;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  TextScaler textScaler;
  TextWidthBasis widthBasis = TextWidthBasis::parent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
// Text in the inherited default style, scaled by the media's text scaler.
class Text : public StatelessView {
 public:
  explicit Text(QString data, TextStyle style = {}) : data(std::move(data)), style(std::move(style)) {}
  static std::shared_ptr<Text> rich(TextSpan span) {
    auto t = std::make_shared<Text>(QString());
    t->span = std::move(span);
    return t;
  }
  QString data;
  // Its presence is what makes the text rich: the `rich` helper fills it in after construction, so
  // build has to look here before turning to `data`.
  std::optional<TextSpan> span;
  TextStyle style;
  std::optional<TextAlign> textAlign;
  std::optional<bool> softWrap;
  std::optional<TextOverflow> overflow;
  std::optional<int> maxLines;
  std::optional<TextScaler> textScaler;
  TextWidthBasis widthBasis = TextWidthBasis::parent;
  QString semanticsLabel;
  ViewPtr build(BuildContext& ctx) const override;
};

class RenderImage : public RenderBox {
 public:
  QImage image;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  Alignment alignment;
  std::optional<Color> color;  // tint with src-in
  FilterQuality quality = FilterQuality::medium;
  // An image has no child to lay out, so the measured size is the final one. Sharing the function
  // makes it impossible for the two to disagree.
  void performLayout() override { size = computeDryLayout(constraints()); }
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;
};
class RawImage : public LeafRenderObjectView {
 public:
  explicit RawImage(QImage img) : image(std::move(img)) {}
  // A QImage shares its pixels between copies until one is written to, so passing it from view to
  // render object is cheap. `alignment` and `quality` of RenderImage have no counterpart in this
  // view.
  QImage image;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::optional<Color> color;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// ---------------------------------------------------------------- builders

// Builds from the constraints inside layout.
class LayoutBuilder : public RenderObjectView {
 public:
  // A parent that rebuilds with the same `Fn` does not make the child rebuild; a new one does
  // (the child is updated in place, so state below survives either way).
  using BuilderFn = Fn<ViewPtr(BuildContext&, const BoxConstraints&)>;
  explicit LayoutBuilder(BuilderFn b) : builder(std::move(b)) {}
  BuilderFn builder;
  // The view has no child of its own to hand over: what goes inside is known only once the
  // constraints are, so the builder runs during layout. That is why it also needs an element of
  // its own kind.
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  std::unique_ptr<Element> createElement() const override;
};

// Rebuilds when the listenable notifies.
class ListenableBuilder : public StatefulView {
 public:
  ListenableBuilder(Listenable* l, std::function<ViewPtr(BuildContext&, const ViewPtr&)> b, ViewPtr child = {})
      : listenable(l), builder(std::move(b)), child(std::move(child)) {}
  // Not owned. It has to live as long as the state may be subscribed to it, which usually means
  // keeping it in a state above this view.
  Listenable* listenable;
  std::function<ViewPtr(BuildContext&, const ViewPtr&)> builder;
  // Handed unchanged to the builder on each run. Put here what does not depend on the listenable;
  // it is then made once by the parent and not again at each notification.
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};
using AnimatedBuilder = ListenableBuilder;
// Spell out T when passing a lambda, as in ValueListenableBuilder<int>(...). T also appears inside
// the std::function parameter, and a lambda cannot be matched against that, so deduction would
// fail.
template <class T>
std::shared_ptr<ListenableBuilder> ValueListenableBuilder(ValueNotifier<T>* n,
                                                          std::function<ViewPtr(BuildContext&, const T&, const ViewPtr&)> b,
                                                          ViewPtr child = {}) {
  // The value is read when the builder runs and not when the notification arrives, so several
  // changes before one build show just the last. The lambda copies `b` but holds only the pointer
  // `n`, which must outlive the view.
  return mk<ListenableBuilder>(n, [n, b](BuildContext& c, const ViewPtr& ch) { return b(c, n->value(), ch); }, child);
}

// Calls back with the child's size after each frame in which it changed.
class SizeReporter : public SingleChildRenderObjectView {
 public:
  SizeReporter(std::function<void(Size)> f, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), onSize(std::move(f)) {}
  // Called after the frame, so a state changed from here shows up one frame later at the earliest.
  // A callback that alters the reported size in turn can keep itself going frame after frame.
  std::function<void(Size)> onSize;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Transitions driven by an animation.
std::shared_ptr<View> FadeTransition(Animation* opacity, ViewPtr child);
// The animation is passed as a plain pointer here and in the helpers around it, so its lifetime
// stays with the caller and has to cover that of the view.
std::shared_ptr<View> ScaleTransition(Animation* scale, ViewPtr child, Alignment a = Alignment::center());
std::shared_ptr<View> SlideTransition(Animation* t, Offset begin, Offset end, ViewPtr child);
std::shared_ptr<View> SizeTransition(Animation* factor, ViewPtr child, Axis axis = Axis::vertical);

// Custom single-child layout.
class SingleChildLayoutDelegate {
 public:
  virtual ~SingleChildLayoutDelegate() = default;
  // Sees only the constraints, so the size of the box cannot depend on the child;
  // getPositionForChild is the one step that learns the child's size.
  virtual Size getSize(const BoxConstraints& c) { return c.biggest(); }
  virtual BoxConstraints getConstraintsForChild(const BoxConstraints& c) { return c; }
  virtual Offset getPositionForChild(Size size, Size childSize) { return {}; }
  // The default relayouts whenever the delegate is replaced. Return false only if the old delegate
  // would give the same size, child constraints and position.
  virtual bool shouldRelayout(const SingleChildLayoutDelegate& old) const { return true; }
};
class RenderCustomSingleChildLayout : public RenderProxyBox {
 public:
  // Must be set before the first layout or measuring call, as computeDryLayout goes through it
  // without a null test.
  std::shared_ptr<SingleChildLayoutDelegate> delegate;
  void performLayout() override;
  // The delegate's wish is clamped to the constraints: with a width between 0 and 300, a request
  // for 500 comes out as 300. A delegate may thus ask for too much without breaking the parent's
  // rules.
  Size computeDryLayout(const BoxConstraints& c) override { return c.constrain(delegate->getSize(c)); }
};
class CustomSingleChildLayout : public SingleChildRenderObjectView {
 public:
  CustomSingleChildLayout(std::shared_ptr<SingleChildLayoutDelegate> d, ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), delegate(std::move(d)) {}
  std::shared_ptr<SingleChildLayoutDelegate> delegate;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
