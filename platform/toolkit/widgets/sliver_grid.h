#pragma once
// Lazy grids by column count or maximum cross-axis extent.
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include <memory>
#include <optional>

namespace tk {

class BuildContext;
class RenderBox;

// Grid by column count or maximum cross-axis extent.
// Lays children out in rows of a fixed count, or as many as fit the maximum cross-axis extent;
// each row's extent comes from the main-axis extent or the aspect ratio.
class RenderSliverGrid : public RenderSliverMultiBoxAdaptor {
 public:
  using RenderSliverMultiBoxAdaptor::RenderSliverMultiBoxAdaptor;
  int crossAxisCount() const { return crossAxisCount_; }
  double maxCrossAxisExtent() const { return maxCrossAxisExtent_; }
  double mainAxisSpacing() const { return mainAxisSpacing_; }
  double crossAxisSpacing() const { return crossAxisSpacing_; }
  double childAspectRatio() const { return childAspectRatio_; }
  std::optional<double> mainAxisExtent() const { return mainAxisExtent_; }
  // Each marks layout when the value changes.
  void setCrossAxisCount(int v) { if (v == crossAxisCount_) return; crossAxisCount_ = v; markNeedsLayout(); }
  void setMaxCrossAxisExtent(double v) { if (v == maxCrossAxisExtent_) return; maxCrossAxisExtent_ = v; markNeedsLayout(); }
  void setMainAxisSpacing(double v) { if (v == mainAxisSpacing_) return; mainAxisSpacing_ = v; markNeedsLayout(); }
  void setCrossAxisSpacing(double v) { if (v == crossAxisSpacing_) return; crossAxisSpacing_ = v; markNeedsLayout(); }
  void setChildAspectRatio(double v) { if (v == childAspectRatio_) return; childAspectRatio_ = v; markNeedsLayout(); }
  void setMainAxisExtent(std::optional<double> v) { if (v == mainAxisExtent_) return; mainAxisExtent_ = v; markNeedsLayout(); }
  void performLayout() override;
  double childCrossAxisPosition(const RenderBox* c) const;

 private:
  int crossAxisCount_ = 0;           // >0: fixed count
  double maxCrossAxisExtent_ = 200;  // used when the count is 0
  double mainAxisSpacing_ = 0, crossAxisSpacing_ = 0, childAspectRatio_ = 1;
  std::optional<double> mainAxisExtent_;
};

// A lazy grid (RenderSliverGrid).
class SliverGrid : public SliverMultiBoxView {
 public:
  using SliverMultiBoxView::SliverMultiBoxView;
  int crossAxisCount = 0;
  double maxCrossAxisExtent = 200, mainAxisSpacing = 0, crossAxisSpacing = 0, childAspectRatio = 1;
  std::optional<double> mainAxisExtent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};

}  // namespace tk
