#pragma once
// Fades the whole subtree from the old theme to the new one: when the theme object changes,
// the last painted frame is kept as a picture and drawn over the new content for a while.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/theme.h"

#include <QImage>

namespace tk {
class Animation;
class OffsetLayer;
class PaintingContext;
class PipelineOwner;
}  // namespace tk

namespace tessel {

// One pixel of the fade: new × t + old × (1 − t), as the paint composes it (destination-out
// of the new content by 1 − t, then the old picture added at 1 − t). Premultiplied, 0..1.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};
Rgba crossFadePixel(const Rgba& newPixel, const Rgba& oldPixel, double t);

// Renders a painted layer (its own coordinates, origin to `size`) into an image.
QImage layerToImage(const tk::OffsetLayer& layer, tk::Size size, double devicePixelRatio);

// Cross-fades from the old theme's last frame to the new theme over `duration` whenever the theme
// object changes; not while the window is hidden, minimised or the application paused, as the
// binding's platform reports it.
class ThemeCrossFade : public tk::StatefulView {
 public:
  ThemeCrossFade(tk::Duration duration, tk::ViewPtr child) : duration(duration), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::Duration duration;
  tk::ViewPtr child;
};

// The render object: paints the child, then the snapshot faded over it.
class RenderThemeCrossFade : public tk::RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;

  void setSnapshot(std::shared_ptr<const QImage> image);
  void setSnapshotSize(tk::Size s) { snapshotSize_ = s; }
  void setProgress(tk::Animation* progress);
  const std::shared_ptr<const QImage>& snapshot() const { return snapshot_; }
  // Whether the last paint drew the old picture.
  bool drewSnapshot() const { return drewSnapshot_; }

 private:
  void listen();
  void unlisten();
  std::shared_ptr<const QImage> snapshot_;
  tk::Size snapshotSize_;
  tk::Animation* progress_ = nullptr;
  int token_ = 0;
  bool drewSnapshot_ = false;
};

}  // namespace tessel
