/*
 * Compares the size after each layout with the last one reported and posts a callback for the end
 * of the frame when they differ.
 */
#include "platform/toolkit/widgets/size_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <optional>

namespace tk {
namespace {
// Sized like its child; after a layout that changed the size it calls back after the frame.
class RenderSizeReporter : public RenderProxyBox {
 public:
  // Neither marks layout nor reports again, so a new callback first hears of the next size change.
  void setOnSize(std::function<void(Size)> f) { onSize_ = std::move(f); }
  void performLayout() override {
    RenderProxyBox::performLayout();
    if (!reported_ || !(*reported_ == size)) {
      reported_ = size;
      Size s = size;
      // The posted call holds copies of the callback and size, so it does not depend on this
      // render object still existing when it runs.
      auto cb = onSize_;
      addPostFrameCallback([cb, s] { if (cb) cb(s); });
    }
  }

 private:
  std::function<void(Size)> onSize_;
  std::optional<Size> reported_;
};
}  // namespace

std::unique_ptr<RenderObject> SizeReporter::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderSizeReporter>();
  r->setOnSize(onSize);
  return r;
}

void SizeReporter::updateRenderObject(BuildContext&, RenderObject& r) const { static_cast<RenderSizeReporter&>(r).setOnSize(onSize); }

}  // namespace tk
