#pragma once
// Slivers, viewports, scroll positions and physics, lazy lists and the scrollbar.
#include "platform/toolkit/boxes.h"
#include "platform/toolkit/focus.h"

namespace tk {

enum class ScrollDirection { idle, forward, reverse };
enum class GrowthDirection { forward, reverse };

struct SliverConstraints {
  AxisDirection axisDirection = AxisDirection::down;
  GrowthDirection growthDirection = GrowthDirection::forward;
  ScrollDirection userScrollDirection = ScrollDirection::idle;
  double scrollOffset = 0, precedingScrollExtent = 0, overlap = 0, remainingPaintExtent = 0, crossAxisExtent = 0;
  AxisDirection crossAxisDirection = AxisDirection::right;
  double viewportMainAxisExtent = 0, remainingCacheExtent = 0, cacheOrigin = 0;
  Axis axis() const { return axisOf(axisDirection); }
  BoxConstraints asBoxConstraints(double minExtent = 0, double maxExtent = kInfinity) const {
    return axis() == Axis::vertical ? BoxConstraints{crossAxisExtent, crossAxisExtent, minExtent, maxExtent}
                                    : BoxConstraints{minExtent, maxExtent, crossAxisExtent, crossAxisExtent};
  }
  bool operator==(const SliverConstraints&) const = default;
};

struct SliverGeometry {
  double scrollExtent = 0, paintExtent = 0, paintOrigin = 0, layoutExtent = 0, maxPaintExtent = 0,
         maxScrollObstructionExtent = 0, hitTestExtent = 0, cacheExtent = 0;
  bool visible = false, hasVisualOverflow = false;
  std::optional<double> scrollOffsetCorrection;
  // Fills layout, hit-test and cache extents from the paint extent when not given.
  static SliverGeometry make(double scrollExtent, double paintExtent, double maxPaintExtent,
                             std::optional<double> layoutExtent = {}, std::optional<double> cacheExtent = {},
                             bool hasVisualOverflow = false);
};

class RenderSliver : public RenderObject {
 public:
  const SliverConstraints& constraints() const { return constraints_; }
  SliverGeometry geometry;
  void layout(const SliverConstraints& c, bool parentUsesSize = false);
  void performLayout() override {}
  Rect paintBounds() const override;
  // Positions along the main and cross axes, relative to the sliver's visible start.
  virtual bool hitTest(HitTestResult& r, double mainAxisPosition, double crossAxisPosition);
  virtual bool hitTestSelf(double, double) { return false; }
  virtual bool hitTestChildren(HitTestResult& r, double mainAxisPosition, double crossAxisPosition) { return false; }
  double calculatePaintOffset(const SliverConstraints& c, double from, double to) const;
  double calculateCacheOffset(const SliverConstraints& c, double from, double to) const;
  // Where a child box sits along the main axis relative to the visible start.
  virtual double childMainAxisPosition(const RenderObject* child) const { return 0; }
  virtual double childScrollOffset(const RenderObject* child) const { return 0; }
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  Offset childPaintOffset(const RenderBox* child, double mainPos) const;
  QString describe() const override;

 private:
  SliverConstraints constraints_;
  bool hasConstraints_ = false;
};

// Adapts one box.
class RenderSliverToBoxAdapter : public RenderSliver {
 public:
  RenderBox* child() const { return child_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override { if (child_) fn(child_); }
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  double childMainAxisPosition(const RenderObject*) const override { return -constraints().scrollOffset; }
 protected:
  void setupParentData(RenderObject* c) override {
    if (!dynamic_cast<BoxParentData*>(c->parentData.get())) c->parentData = std::make_unique<BoxParentData>();
  }
 private:
  RenderBox* child_ = nullptr;
};

// A header that stays at the leading edge while the content scrolls under it.
class RenderSliverPinnedHeader : public RenderSliverToBoxAdapter {
 public:
  void performLayout() override;
  double childMainAxisPosition(const RenderObject*) const override { return 0; }
};

class RenderSliverPadding : public RenderSliver {
 public:
  EdgeInsets padding;
  RenderSliver* child() const { return child_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override { if (c == child_) { dropChild(child_); child_ = nullptr; } }
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override { if (child_) fn(child_); }
  void performLayout() override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  double childMainAxisPosition(const RenderObject*) const override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  double before() const;
  double after() const;
  RenderSliver* child_ = nullptr;
};

// Children of a lazy list, by index.
struct SliverChildParentData : BoxParentData {
  int index = 0;
  double layoutOffset = 0;
  bool keptAlive = false;
};

struct KeepAliveConfig : ParentDataConfig {
  bool keepAlive = true;
};

class RenderSliverBoxChildManager {
 public:
  virtual ~RenderSliverBoxChildManager() = default;
  // Builds the child for `index` and inserts it into the sliver; false when there is none.
  virtual bool createChild(int index) = 0;
  virtual void removeChild(RenderBox* child) = 0;
  virtual int childCount() const = 0;  // -1: unknown
  virtual double estimateMaxScrollOffset(const SliverConstraints& c, int firstIndex, int lastIndex, double leading, double trailing);
  virtual void didStartLayout() {}
  virtual void didFinishLayout() {}
  virtual void setDidUnderflow(bool) {}
};

class RenderSliverMultiBoxAdaptor : public RenderSliver {
 public:
  explicit RenderSliverMultiBoxAdaptor(RenderSliverBoxChildManager* m) : manager(m) {}
  ~RenderSliverMultiBoxAdaptor() override;
  RenderSliverBoxChildManager* manager;
  // Children in index order.
  const std::map<int, RenderBox*>& children() const { return children_; }
  void insertChild(RenderBox* child, int index);
  void removeRenderChild(RenderObject* c) override;
  void setRenderChildren(const std::vector<RenderObject*>& c) override {}
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    for (auto& [i, c] : children_) fn(c);
  }
  static int indexOf(const RenderBox* c) { return static_cast<SliverChildParentData*>(c->parentData.get())->index; }
  static double layoutOffsetOf(const RenderBox* c) { return static_cast<SliverChildParentData*>(c->parentData.get())->layoutOffset; }
  static void setLayoutOffset(RenderBox* c, double v) { static_cast<SliverChildParentData*>(c->parentData.get())->layoutOffset = v; }
  double childMainAxisPosition(const RenderObject* child) const override;
  double childScrollOffset(const RenderObject* child) const override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, double m, double c) override;
  double paintExtentOf(const RenderBox* c) const;
  // Removes children before `leading` and after `trailing` in index order; kept-alive ones stay, unpainted.
  void collectGarbage(int leadingCount, int trailingCount);
  bool addChildAt(int index);  // through the manager; returns the child or false
  RenderBox* childAt(int index) const;
  bool isVisibleChild(const RenderBox* c) const;

 protected:
  void setupParentData(RenderObject* c) override {
    if (!dynamic_cast<SliverChildParentData*>(c->parentData.get())) c->parentData = std::make_unique<SliverChildParentData>();
  }
  std::map<int, RenderBox*> children_;
  std::set<const RenderBox*> keptAliveHidden_;
};

// Every child has the same main-axis extent: layout is arithmetic.
class RenderSliverFixedExtentList : public RenderSliverMultiBoxAdaptor {
 public:
  using RenderSliverMultiBoxAdaptor::RenderSliverMultiBoxAdaptor;
  double itemExtent = 48;
  void performLayout() override;
};

// Children of any extent, measured as they are laid out.
class RenderSliverList : public RenderSliverMultiBoxAdaptor {
 public:
  using RenderSliverMultiBoxAdaptor::RenderSliverMultiBoxAdaptor;
  void performLayout() override;
};

// Grid by column count or maximum cross-axis extent.
class RenderSliverGrid : public RenderSliverMultiBoxAdaptor {
 public:
  using RenderSliverMultiBoxAdaptor::RenderSliverMultiBoxAdaptor;
  int crossAxisCount = 0;             // >0: fixed count
  double maxCrossAxisExtent = 200;    // used when the count is 0
  double mainAxisSpacing = 0, crossAxisSpacing = 0, childAspectRatio = 1;
  std::optional<double> mainAxisExtent;
  void performLayout() override;
  double childCrossAxisPosition(const RenderBox* c) const;
};

// ---------------------------------------------------------------- positions and physics

class ScrollPosition;
class ScrollPhysics {
 public:
  virtual ~ScrollPhysics() = default;
  virtual double applyPhysicsToUserOffset(const ScrollPosition& p, double offset) const { return offset; }
  virtual bool shouldAcceptUserOffset(const ScrollPosition& p) const;
  // The part of `value` that goes beyond the allowed range (0: accept it all).
  virtual double applyBoundaryConditions(const ScrollPosition& p, double value) const;
  virtual SimulationPtr createBallisticSimulation(const ScrollPosition& p, double velocity) const;
  virtual double adjustPositionForNewDimensions(const ScrollPosition& p, double oldPixels) const;
  virtual bool allowImplicitScrolling() const { return true; }
  Tolerance tolerance;
  double minFlingVelocity = 50, maxFlingVelocity = 8000, dragStartDistanceMotionThreshold = 3.5;
  bool alwaysScrollable = false;
  bool neverScrollable = false;
};
using PhysicsPtr = std::shared_ptr<const ScrollPhysics>;
PhysicsPtr clampingPhysics();
PhysicsPtr neverScrollablePhysics();
PhysicsPtr alwaysScrollablePhysics();
PhysicsPtr pageScrollPhysics();

enum class ScrollActivity { idle, hold, drag, ballistic, driven };

// Scroll notifications, dispatched from the Scrollable's context.
struct ScrollMetrics {
  double pixels = 0, minScrollExtent = 0, maxScrollExtent = 0, viewportDimension = 0;
  AxisDirection axisDirection = AxisDirection::down;
  double extentBefore() const { return std::max(0.0, pixels - minScrollExtent); }
  double extentAfter() const { return std::max(0.0, maxScrollExtent - pixels); }
  double extentTotal() const { return maxScrollExtent - minScrollExtent + viewportDimension; }
  bool atEdge() const { return pixels <= minScrollExtent || pixels >= maxScrollExtent; }
};
struct ScrollNotification : Notification {
  ScrollMetrics metrics;
};
struct ScrollStartNotification : ScrollNotification {
  std::optional<DragStartDetails> dragDetails;
};
struct ScrollUpdateNotification : ScrollNotification {
  double scrollDelta = 0;
  std::optional<DragUpdateDetails> dragDetails;
};
struct OverscrollNotification : ScrollNotification {
  double overscroll = 0, velocity = 0;
};
struct ScrollEndNotification : ScrollNotification {
  std::optional<DragEndDetails> dragDetails;
};
struct UserScrollNotification : ScrollNotification {
  ScrollDirection direction = ScrollDirection::idle;
};
struct ScrollMetricsNotification : ScrollNotification {};

class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(PhysicsPtr physics, double initialPixels = 0);
  ~ScrollPosition() override;
  PhysicsPtr physics;
  double pixels() const { return pixels_; }
  double minScrollExtent() const { return min_; }
  double maxScrollExtent() const { return max_; }
  double viewportDimension() const { return viewport_; }
  bool hasContentDimensions() const { return hasContent_; }
  AxisDirection axisDirection = AxisDirection::down;
  ScrollMetrics metrics() const { return {pixels_, min_, max_, viewport_, axisDirection}; }
  ScrollActivity activity() const { return activity_; }
  ValueNotifier<bool> isScrollingNotifier{false};
  ScrollDirection userScrollDirection() const { return userDirection_; }

  // From the viewport during layout. Returning false asks for another layout pass.
  virtual bool applyViewportDimension(double v);
  // Overridable: a position may correct its first offset before the viewport accepts the layout.
  virtual bool applyContentDimensions(double min, double max);
  void correctBy(double delta) { pixels_ += delta; corrected_ = true; }
  void correctPixels(double v) { pixels_ = v; corrected_ = true; }
  // Keeps the position in range after the content changed size.
  void correctForNewDimensions();

  // Returns the overscroll (the part not applied).
  double setPixels(double v);
  void jumpTo(double v);
  Future<bool> animateTo(double to, Duration d, CurvePtr curve = curves::easeInOut);
  void pointerScroll(double delta);
  // Dragging.
  void dragStart(const DragStartDetails& d);
  void dragUpdate(const DragUpdateDetails& d, double primaryDelta);
  void dragEnd(const DragEndDetails& d, double primaryVelocity);
  void dragCancel();
  void hold();
  void goIdle();
  void goBallistic(double velocity);
  // Scrolls so that `target` (in the viewport's coordinates) shows at `alignment` (0 start, 1 end).
  Future<bool> ensureVisible(RenderObject* target, double alignment = 0, Duration d = Duration(0),
                             CurvePtr curve = curves::ease, bool onlyIfNeeded = false);
  // Notifications go out through this context (the Scrollable's).
  BuildContext* notificationContext = nullptr;
  RenderObject* viewport = nullptr;
  Ticker& ticker() { return ticker_; }

 private:
  void beginActivity(ScrollActivity a);
  void didUpdate(double delta);
  void tick(Duration elapsed);
  template <class N>
  void send(N n);
  double pixels_ = 0, min_ = 0, max_ = 0, viewport_ = 0;
  bool hasContent_ = false, hasViewport_ = false, corrected_ = false;
  ScrollActivity activity_ = ScrollActivity::idle;
  ScrollDirection userDirection_ = ScrollDirection::idle;
  SimulationPtr sim_;
  Ticker ticker_;
  Future<bool> driven_;
  double lastDragVelocity_ = 0;
};

// What a scrollable tells its controller when it asks for a position.
struct ScrollContext {
  AxisDirection axisDirection = AxisDirection::down;
  BuildContext* context = nullptr;          // the scrollable's
  ScrollPosition* oldPosition = nullptr;    // the position being replaced, if any
};

class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0) : initialScrollOffset(initialScrollOffset) {}
  ~ScrollController() override;
  double initialScrollOffset;
  bool keepScrollOffset = true;
  virtual std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial);
  // What scrollables call; by default the form above, which knows nothing of the scrollable.
  virtual std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial,
                                                               const ScrollContext& context) {
    return createScrollPosition(std::move(physics), initial);
  }
  void attach(ScrollPosition* p);
  void detach(ScrollPosition* p);
  bool hasClients() const { return !positions_.empty(); }
  ScrollPosition& position() const;
  double offset() const { return position().pixels(); }
  void jumpTo(double v);
  Future<bool> animateTo(double v, Duration d, CurvePtr curve = curves::easeInOut);
  const std::vector<ScrollPosition*>& positions() const { return positions_; }

 private:
  std::vector<ScrollPosition*> positions_;
  std::map<ScrollPosition*, int> tokens_;
};

// ---------------------------------------------------------------- viewport

class RenderViewport : public RenderBox {
 public:
  AxisDirection axisDirection = AxisDirection::down;
  double cacheExtent = 250;
  bool cacheExtentInViewports = false;
  bool shrinkWrap = false;
  Clip clip = Clip::hardEdge;
  void setOffset(ScrollPosition* p);
  ScrollPosition* offset() const { return offset_; }
  const std::vector<RenderSliver*>& slivers() const { return slivers_; }
  void setRenderChildren(const std::vector<RenderObject*>& c) override;
  void removeRenderChild(RenderObject* c) override;
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override { for (auto* s : slivers_) fn(s); }
  void attach(PipelineOwner* o) override;
  void detach() override;
  bool sizedByParent() const override { return !shrinkWrap; }
  void performResize() override;
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  // The scroll offset that puts `target` at `alignment` (0: leading edge, 1: trailing edge).
  double getOffsetToReveal(RenderObject* target, double alignment, Rect* revealedRect = nullptr);
  bool isRepaintBoundary() const override { return true; }
  int lastLayoutPasses() const { return passes_; }
  double paintOffsetOf(const RenderSliver* s) const;

 private:
  double layoutOnce(double correctedOffset);
  ScrollPosition* offset_ = nullptr;
  int token_ = 0;
  std::vector<RenderSliver*> slivers_;
  std::map<const RenderSliver*, double> layoutOffsets_;
  double contentExtent_ = 0;
  int passes_ = 0;
  bool overflow_ = false;
};

// ---------------------------------------------------------------- views

// Builds the children of a lazy list.
struct SliverChildBuilderDelegate {
  std::function<ViewPtr(BuildContext&, int)> builder;
  int childCount = -1;  // -1: until the builder returns null
  std::function<std::optional<int>(const KeyPtr&)> findChildIndexCallback;
  bool addRepaintBoundaries = true;
  bool addSemanticIndexes = true;
  bool addAutomaticKeepAlives = true;
};

class SliverMultiBoxView : public RenderObjectView {
 public:
  explicit SliverMultiBoxView(SliverChildBuilderDelegate d) : delegate(std::move(d)) {}
  SliverChildBuilderDelegate delegate;
  std::unique_ptr<Element> createElement() const override;
};
class SliverList : public SliverMultiBoxView {
 public:
  using SliverMultiBoxView::SliverMultiBoxView;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
};
class SliverFixedExtentList : public SliverMultiBoxView {
 public:
  SliverFixedExtentList(SliverChildBuilderDelegate d, double extent) : SliverMultiBoxView(std::move(d)), itemExtent(extent) {}
  double itemExtent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};
class SliverGrid : public SliverMultiBoxView {
 public:
  using SliverMultiBoxView::SliverMultiBoxView;
  int crossAxisCount = 0;
  double maxCrossAxisExtent = 200, mainAxisSpacing = 0, crossAxisSpacing = 0, childAspectRatio = 1;
  std::optional<double> mainAxisExtent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};
class SliverToBoxAdapter : public SingleChildRenderObjectView {
 public:
  explicit SliverToBoxAdapter(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};
class PinnedHeaderSliver : public SingleChildRenderObjectView {
 public:
  explicit PinnedHeaderSliver(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};
class SliverPadding : public SingleChildRenderObjectView {
 public:
  SliverPadding(EdgeInsets p, ViewPtr sliver) : SingleChildRenderObjectView(std::move(sliver)), padding(p) {}
  EdgeInsets padding;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};
// Keeps a lazy-list child alive when it scrolls out.
std::shared_ptr<ParentDataView> KeepAlive(bool keepAlive, ViewPtr child);

// Lets something inside a lazy-list item keep that item alive. Lists whose delegate adds
// automatic keep-alives wrap each item in one; requestKeepAlive reaches the nearest.
class AutomaticKeepAlive : public StatefulView {
 public:
  explicit AutomaticKeepAlive(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};
// Held while the item must stay; releasing it (or dropping the last reference) lets the list
// discard the item again once it is out of view.
class KeepAliveHandle {
 public:
  virtual ~KeepAliveHandle() = default;
  virtual void release() = 0;
};
// Keeps the nearest enclosing automatic keep-alive item alive; none outside one.
std::shared_ptr<KeepAliveHandle> requestKeepAlive(BuildContext& ctx);

class Viewport : public MultiChildRenderObjectView {
 public:
  Viewport(ScrollPosition* offset, Views slivers) : MultiChildRenderObjectView(std::move(slivers)), offset(offset) {}
  ScrollPosition* offset;
  AxisDirection axisDirection = AxisDirection::down;
  double cacheExtent = 250;
  bool shrinkWrap = false;
  Clip clip = Clip::hardEdge;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// How the scrollables below scroll: which devices drag them (not the mouse on desktop) and the
// physics used where a scrollable names none.
struct ScrollBehavior {
  std::set<PointerDeviceKind> dragDevices{PointerDeviceKind::touch, PointerDeviceKind::stylus,
                                          PointerDeviceKind::invertedStylus, PointerDeviceKind::trackpad,
                                          PointerDeviceKind::unknown};
  PhysicsPtr physics;  // none: clamping
  bool operator==(const ScrollBehavior&) const = default;
};
class ScrollConfiguration : public InheritedView {
 public:
  ScrollConfiguration(ScrollBehavior b, ViewPtr child) : InheritedView(std::move(child)), behavior(std::move(b)) {}
  ScrollBehavior behavior;
  bool updateShouldNotify(const InheritedView& old) const override {
    return !(static_cast<const ScrollConfiguration&>(old).behavior == behavior);
  }
  static ScrollBehavior of(BuildContext& ctx);  // the default behaviour when there is none
};

// The controller that scrollables marked `primary` (and given no controller) below use.
class PrimaryScrollController : public InheritedView {
 public:
  PrimaryScrollController(ScrollController* c, ViewPtr child) : InheritedView(std::move(child)), controller(c) {}
  ScrollController* controller;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const PrimaryScrollController&>(old).controller != controller;
  }
  static ScrollController* of(BuildContext& ctx);
  // Hides the primary controller from the subtree.
  static std::shared_ptr<PrimaryScrollController> none(ViewPtr child) { return mk<PrimaryScrollController>(nullptr, std::move(child)); }
};

// Gestures, wheel and a position for a viewport built by `viewportBuilder`.
class Scrollable : public StatefulView {
 public:
  Scrollable(std::function<ViewPtr(BuildContext&, ScrollPosition*)> vb) : viewportBuilder(std::move(vb)) {}
  std::function<ViewPtr(BuildContext&, ScrollPosition*)> viewportBuilder;
  AxisDirection axisDirection = AxisDirection::down;
  ScrollController* controller = nullptr;
  PhysicsPtr physics;
  bool primary = false;
  std::unique_ptr<StateBase> createState() const override;
  // The nearest Scrollable's position.
  static ScrollPosition* of(BuildContext& ctx);
  // Scrolls every enclosing Scrollable so that `ctx`'s render object shows.
  static Future<bool> ensureVisible(BuildContext& ctx, double alignment = 0, Duration d = Duration(0),
                                    CurvePtr curve = curves::ease);
};

class CustomScrollView : public StatelessView {
 public:
  explicit CustomScrollView(Views slivers) : slivers(std::move(slivers)) {}
  Views slivers;
  Axis scrollDirection = Axis::vertical;
  bool reverse = false;
  ScrollController* controller = nullptr;
  bool primary = false;  // with no controller: use the PrimaryScrollController
  PhysicsPtr physics;
  bool shrinkWrap = false;
  double cacheExtent = 250;
  ViewPtr build(BuildContext& ctx) const override;
};

struct ListView {
  static std::shared_ptr<CustomScrollView> builder(int itemCount, std::function<ViewPtr(BuildContext&, int)> builder,
                                                   std::optional<double> itemExtent = {}, ScrollController* controller = nullptr,
                                                   EdgeInsets padding = {});
  static std::shared_ptr<CustomScrollView> children(Views children, ScrollController* controller = nullptr);
};

// Pages across the viewport: the position keeps its page when the viewport resizes.
class PageController : public ScrollController {
 public:
  explicit PageController(int initialPage = 0, bool keepPage = true) : initialPage(initialPage), keepPage(keepPage) {}
  int initialPage;
  bool keepPage;
  using ScrollController::createScrollPosition;
  std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial) override;
  double page() const;  // fractional
  void jumpToPage(int page);
  Future<bool> animateToPage(int page, Duration d, CurvePtr curve = curves::easeInOut);
};

class PageView : public StatelessView {
 public:
  PageView(int count, std::function<ViewPtr(BuildContext&, int)> builder, PageController* controller)
      : count(count), builder(std::move(builder)), controller(controller) {}
  int count;
  std::function<ViewPtr(BuildContext&, int)> builder;
  PageController* controller;
  Axis scrollDirection = Axis::horizontal;
  std::function<void(int)> onPageChanged;
  ViewPtr build(BuildContext& ctx) const override;
};

// The raw scrollbar: appears while scrolling and fades 1200 ms after, over 250 ms; the thumb can
// be dragged and the track pages.
class RawScrollbar : public StatefulView {
 public:
  RawScrollbar(ScrollController* c, ViewPtr child) : controller(c), child(std::move(child)) {}
  ScrollController* controller;
  ViewPtr child;
  Color thumbColor{0.4, 0, 0, 0};
  double thickness = 6, minThumbLength = 18, radius = 3, mainAxisMargin = 2, crossAxisMargin = 2;
  bool thumbVisibility = false;  // always shown
  std::function<void(double)> onThumbDrag;  // replaceable drag hook: the new pixel offset
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
