/*
 * show() mounts the first view and turns later ones into updates of the same tree, pump() moves
 * the clock on and carries pending changes through build, layout and paint, and render() makes an
 * image of the layers that paint left behind. The element tree, the pipeline and the clock are
 * kept between calls, so state carries over from frame to frame. Call show() first, since it
 * creates the render view the other two need, and pump() after a change, because render() runs no
 * frame itself.
 */
#pragma once
// A small frame loop for kit tests: an element tree on a root render view, pumped frame by
// frame on the scheduler, painted into an image.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/theme.h"

#include <QGuiApplication>
#include <QImage>

namespace tessel::testing {

class RootView : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<tk::RenderView>();
  }
};

// Fills its box with a colour taken from the theme of its context.
class RenderFill : public tk::RenderBox {
 public:
  tk::Color color;
  // The size comes from the constraints alone, so they have to be bounded: a maximum of 200 by 100
  // gives a box of 200 by 100.
  bool sizedByParent() const override { return true; }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.biggest(); }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    ctx.canvas().drawRect(tk::Rect::fromOffsetSize(offset, size), tk::Paint::fill(color));
  }
};
class FillView : public tk::LeafRenderObjectView {
 public:
  explicit FillView(tk::Color c) : color(c) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderFill>();
    r->color = color;
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderFill&>(ro);
    // An equal colour asks for no repaint, so a rebuild under an unchanged theme marks nothing
    // here.
    if (!(r.color == color)) {
      r.color = color;
      r.markNeedsPaint();
    }
  }
  tk::Color color;
};
// The theme's page colour.
inline tk::ViewPtr pageFill() {
  // The Builder puts off the theme lookup until this view is built, when its context lies below
  // the Theme.
  return tk::mk<tk::Builder>([](tk::BuildContext& c) { return tk::mk<FillView>(Theme::of(c)->scaffoldBackgroundColor()); });
}

class FrameHarness {
 public:
  explicit FrameHarness(tk::Size size = {200, 100}, double dpr = 1.0) : size_(size), dpr_(dpr) {
    tk::Scheduler::instance().resetForTests();
  }
  ~FrameHarness() {
    // The destructor body runs before the members go, so owner_ is still alive while the elements
    // unmount.
    if (root_) root_->unmount();
  }

  void show(const tk::ViewPtr& child) {
    auto root = tk::mk<RootView>(child);
    if (!root_) {
      root_ = root->createElement();
      root_->mount(nullptr, &owner_);
      view_ = static_cast<tk::RenderView*>(static_cast<tk::RenderObjectElement*>(root_.get())->renderObject());
      pipeline_.setRoot(view_);
      view_->setConfiguration(size_, dpr_);
      view_->prepareInitialFrame();
    } else {
      root_->update(root);
    }
  }

  // Advances the clock by `dt` and runs one frame: tickers, build, layout, paint.
  void pump(tk::Duration dt = tk::Duration(0)) {
    now_ += dt;
    auto& s = tk::Scheduler::instance();
    // Tickers go first so that what they mark for rebuild is built, laid out and painted in this
    // same frame.
    s.handleBeginFrame(now_);
    owner_.buildScope();
    owner_.finalizeTree();
    pipeline_.flushLayout();
    pipeline_.flushPaint();
    s.handleDrawFrame();
    owner_.buildScope();  // rebuilds asked for after the frame (a finished fade)
  }

  QImage render() const;
  tk::BuildOwner& owner() { return owner_; }
  tk::RenderView* renderView() const { return view_; }
  tk::Element* root() const { return root_.get(); }

 private:
  tk::Size size_;
  double dpr_;
  tk::BuildOwner owner_;
  tk::PipelineOwner pipeline_;
  std::unique_ptr<tk::Element> root_;
  tk::RenderView* view_ = nullptr;
  tk::Duration now_{1'000'000};
};

inline QImage FrameHarness::render() const {
  tk::SceneBuilder b(dpr_, nullptr);
  view_->layer->addToScene(b);
  tk::Scene scene = b.build();
  // The picture is measured in device pixels: 200 by 100 at a ratio of 1.5 gives 300 by 150. The
  // int casts cut off a fraction.
  return scene.picture->toImageSync(int(size_.width * dpr_), int(size_.height * dpr_), dpr_);
}

// Alpha is ignored and the largest difference counts: (10, 20, 30) against (13, 15, 30) gives 5.
inline int channelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace tessel::testing
