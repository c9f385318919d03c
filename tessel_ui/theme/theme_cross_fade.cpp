/*
 * Fades from the old theme's look to the new one by blending a picture of the last frame over the
 * live content. When the theme object changes, the state captures the layer before it is
 * repainted, stores the image with its logical size and starts the controller from zero. The views
 * pass image, size and controller to the render object, which repaints on each tick with the old
 * image weighted 1 - t. On completion the image is dropped and only the live child is painted.
 */
#include "tessel_ui/theme/theme_cross_fade.h"

#include <QPainter>
#include <optional>

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"

namespace tessel {

// The same blend as paint(), worked out for one pixel: `n` is the new colour, `o` the old. With
// n.r = 0.2, o.r = 0.8 and t = 0.25, k is 0.75, the new part is 0.05, the old part 0.6, and the
// result 0.65.
Rgba crossFadePixel(const Rgba& n, const Rgba& o, double t) {
  double k = 1.0 - t;
  // Destination-out with a source of alpha k keeps (1 − k) of the destination.
  Rgba d{n.r * (1 - k), n.g * (1 - k), n.b * (1 - k), n.a * (1 - k)};
  // Plus: the source at alpha k is added and clamped.
  auto add = [](double x, double y) { return std::min(1.0, x + y); };
  return {add(d.r, o.r * k), add(d.g, o.g * k), add(d.b, o.b * k), add(d.a, o.a * k)};
}

QImage layerToImage(const tk::OffsetLayer& layer, tk::Size size, double dpr) {
  tk::SceneBuilder builder(dpr, nullptr);
  // The picture covers the layer's own box, so its offset in the parent is undone.
  builder.pushOffset(tk::Offset(-layer.offset.dx, -layer.offset.dy));
  const_cast<tk::OffsetLayer&>(layer).addToScene(builder);
  builder.pop();
  tk::Scene scene = builder.build();
  // Rounding up keeps a partly covered last pixel: 100.5 at a ratio of 1.5 is 150.75 and becomes
  // 151. The minimum of 1 keeps the image from having no pixels when the box is empty.
  int w = std::max(1, int(std::ceil(size.width * dpr)));
  int h = std::max(1, int(std::ceil(size.height * dpr)));
  return scene.picture->toImageSync(w, h, dpr);
}

// ---------------------------------------------------------------- render object

void RenderThemeCrossFade::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listen();
}

void RenderThemeCrossFade::detach() {
  // The listener goes before the base class detaches, the reverse of attach(), so no tick marks a
  // detached object for painting.
  unlisten();
  RenderProxyBox::detach();
}

void RenderThemeCrossFade::listen() {
  // A token of zero means not listening. The check keeps a second call from adding another
  // listener whose token would overwrite the first.
  if (progress_ && !token_) token_ = progress_->addListener([this] { markNeedsPaint(); });
}

void RenderThemeCrossFade::unlisten() {
  if (progress_ && token_) progress_->removeListener(token_);
  token_ = 0;
}

void RenderThemeCrossFade::setProgress(tk::Animation* progress) {
  if (progress == progress_) return;
  bool wasListening = token_ != 0;
  // Must run while progress_ still points at the old animation, because the token belongs to that
  // one.
  unlisten();
  progress_ = progress;
  // attached() covers the change from no animation to one, where there was no listener before. An
  // object not yet attached waits for attach().
  if (wasListening || attached()) listen();
  markNeedsPaint();
}

void RenderThemeCrossFade::setSnapshot(std::shared_ptr<const QImage> image) {
  if (image == snapshot_) return;
  snapshot_ = std::move(image);
  markNeedsPaint();
}

void RenderThemeCrossFade::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (child_) ctx.paintChild(child_, offset);
  // Cleared before the early return, so the flag tells whether this very paint drew the image.
  drewSnapshot_ = false;
  double t = progress_ ? progress_->value() : 1.0;
  double k = 1.0 - t;
  // A box resized during the fade no longer matches the picture, so the old image is left out
  // rather than stretched. Without a progress animation t is 1 and k is 0, which also ends here.
  if (!snapshot_ || k <= 0 || !(size == snapshotSize_)) return;
  tk::Rect box = tk::Rect::fromOffsetSize(offset, size);
  tk::Canvas& canvas = ctx.canvas();
  tk::Paint out;
  // For this blend mode only the source's alpha counts: it leaves the fraction t of what the child
  // has painted.
  out.color = tk::Color(k, 0, 0, 0);
  out.blendMode = tk::BlendMode::dstOut;
  canvas.drawRect(box, out);
  tk::Paint old;
  old.color = tk::Color(k, 0, 0, 0);
  old.blendMode = tk::BlendMode::plus;
  old.filterQuality = tk::FilterQuality::low;
  // The source rectangle is in image pixels and the target in logical units, which undoes the
  // device pixel ratio. The weights t and k add up to 1, so areas that look alike in both themes
  // keep their colour during the fade.
  canvas.drawImageRect(*snapshot_, tk::Rect(0, 0, snapshot_->width(), snapshot_->height()), box, old);
  drewSnapshot_ = true;
}

// ---------------------------------------------------------------- views and state

namespace {

// Gives the child a layer of its own, so a progress tick can repaint the blend without painting
// the child's content again.
class RenderRepaintBoundaryBox : public tk::RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
};

class RepaintBoundaryView : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderRepaintBoundaryBox>();
  }
};

class CrossFadeLayerView : public tk::SingleChildRenderObjectView {
 public:
  CrossFadeLayerView(std::shared_ptr<const QImage> snapshot, tk::Size snapshotSize, tk::Animation* progress,
                     tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)),
        snapshot(std::move(snapshot)),
        snapshotSize(snapshotSize),
        progress(progress) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderThemeCrossFade>();
    // Creation goes through the update path, so both set the same three properties.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderThemeCrossFade&>(ro);
    r.setSnapshot(snapshot);
    r.setSnapshotSize(snapshotSize);
    r.setProgress(progress);
  }
  std::shared_ptr<const QImage> snapshot;
  tk::Size snapshotSize;
  // Not owned: it points at the state's controller, and is null until the first capture has
  // created one.
  tk::Animation* progress;
};

double devicePixelRatioOf(const tk::RenderObject* r) {
  const tk::RenderObject* top = r;
  while (top->parent()) top = top->parent();
  if (auto* view = dynamic_cast<const tk::RenderView*>(top)) return view->devicePixelRatio();
  // Reached when the topmost ancestor is not a render view.
  return 1.0;
}

class ThemeCrossFadeState : public tk::State<ThemeCrossFade>, public tk::TickerProvider {
 public:
  std::unique_ptr<tk::Ticker> createTicker(std::function<void(tk::Duration)> onTick) override {
    return std::make_unique<tk::Ticker>(std::move(onTick), QStringLiteral("ThemeCrossFade"));
  }

  void didChangeDependencies() override {
    ThemeDataPtr theme = Theme::of(context());
    // The first call only records the theme. Comparing pointers also filters out calls caused by
    // other dependencies, such as the media query that capture() reads.
    bool changed = lastTheme_ && theme != lastTheme_;
    lastTheme_ = theme;
    if (changed) capture();
  }

  void didUpdateView(const tk::View&) override {
    // Without a controller nothing is lost, as controller() reads the duration when it creates
    // one.
    if (controller_) controller_->duration = view().duration;
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    auto layer = tk::mk<CrossFadeLayerView>(snapshot_, snapshotSize_, controller_.get(),
                                            tk::mk<RepaintBoundaryView>(view().child));
    // The global key is how capture() finds the render object again.
    return tk::keyed(layerKey_, layer);
  }

  void dispose() override {
    if (controller_) {
      controller_->dispose();
      controller_.reset();
    }
    snapshot_.reset();
  }

 private:
  tk::AnimationController& controller() {
    if (!controller_) {
      controller_ = std::make_unique<tk::AnimationController>(this, view().duration);
      controller_->addStatusListener([this](tk::AnimationStatus s) {
        // Dropping the image frees its memory, and the rebuild hands the render object a null
        // snapshot, so later paints stop after the child.
        if (s == tk::AnimationStatus::completed && mounted()) setState([this] {
            snapshot_.reset();
            snapshotSize_ = {};
          });
      });
    }
    return *controller_;
  }

  void capture() {
    // Each early return below skips the capture, so this theme change starts no fade of its own.
    if (tk::Scheduler::instance().animationsDisabled) return;
    if (const auto* m = context().dependOn<tk::MediaQuery>(); m && m->data.disableAnimations) return;
    // The state the window host reports; nothing reported yet (no window) counts as shown.
    tk::Binding* binding = tk::Binding::instance();
    const std::optional<tk::AppLifecycleState> life = binding ? binding->platform().lifecycleState() : std::nullopt;
    using tk::AppLifecycleState;
    if (life == AppLifecycleState::hidden || life == AppLifecycleState::paused || life == AppLifecycleState::detached)
      return;
    auto* box = dynamic_cast<RenderThemeCrossFade*>(layerKey_->currentRenderObject());
    // Before the first layout and paint there is no earlier frame to fade from.
    if (!box || !box->attached() || !box->hasSize() || !box->layer) return;
    // The layer still holds the previous frame: painting has not happened yet.
    QImage image = layerToImage(*box->layer, box->size, devicePixelRatioOf(box));
    snapshot_ = std::make_shared<const QImage>(std::move(image));  // the older one is released
    // Kept in logical units, because paint() compares it with the box's size.
    snapshotSize_ = box->size;
    // Starts at zero even if a fade is still running. The captured layer then holds the
    // half-blended frame, so the new fade begins from what was on screen.
    controller().forward(0.0);
  }

  std::shared_ptr<tk::GlobalKey<>> layerKey_ = tk::globalKey(QStringLiteral("ThemeCrossFade"));
  ThemeDataPtr lastTheme_;
  std::shared_ptr<const QImage> snapshot_;
  tk::Size snapshotSize_;
  std::unique_ptr<tk::AnimationController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ThemeCrossFade::createState() const { return std::make_unique<ThemeCrossFadeState>(); }

}  // namespace tessel
