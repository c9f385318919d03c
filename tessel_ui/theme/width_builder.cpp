#include "tessel_ui/theme/width_builder.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/layout_builder.h"

namespace tessel {

namespace {
// What was built for one width with one builder.
class WidthBuilt : public tk::StatelessView {
 public:
  WidthBuilt(double width, WidthBuilder::BuilderFn builder) : width(width), builder(std::move(builder)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override { return builder(ctx, width); }
  double width;
  WidthBuilder::BuilderFn builder;
};

class WidthBuilderState : public tk::State<WidthBuilder> {
 public:
  // One layout callback while the builder stays: the layout builder then rebuilds only for new
  // constraints, and even then nothing below is rebuilt while the width is the same.
  tk::ViewPtr build(tk::BuildContext&) override {
    if (!layout_) {
      layout_ = [this](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
        double w = c.maxWidth;
        if (last_ && last_->width == w && last_->builder == view().builder) return last_;
        last_ = tk::mk<WidthBuilt>(w, view().builder);
        return last_;
      };
    }
    return tk::mk<tk::LayoutBuilder>(layout_);
  }
  void didUpdateView(const tk::View& old) override {
    if (!(static_cast<const WidthBuilder&>(old).builder == view().builder)) layout_ = nullptr;
  }

 private:
  tk::LayoutBuilder::BuilderFn layout_;
  std::shared_ptr<const WidthBuilt> last_;
};
}  // namespace

std::unique_ptr<tk::StateBase> WidthBuilder::createState() const { return std::make_unique<WidthBuilderState>(); }

}  // namespace tessel
