#pragma once
// SuperSliverList: a lazy list of items of unknown, differing extents. It lays out only the items
// near the visible window, keeps every item's last measured (or estimated) extent, corrects the
// scroll offset when estimates were wrong, and centres any item on request.
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "tessel_ui/controls/sliver_list/extent_list.h"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {
class RenderViewport;
}

namespace tessel {

class ListController;
class RenderSuperSliverList;

// The estimated main-axis extent of an item (or, without an index, of every item; 0 or less:
// none) at a cross-axis extent.
using ExtentEstimation = std::function<double(std::optional<int> index, double crossAxisExtent)>;

// The list piece (a sliver view) over a builder delegate.
class SuperSliverList : public tk::SliverMultiBoxView {
 public:
  SuperSliverList(tk::SliverChildBuilderDelegate d, ExtentEstimation estimation, ListController* controller = nullptr,
                  bool anchorAtEnd = false)
      : SliverMultiBoxView(std::move(d)), extentEstimation(std::move(estimation)), listController(controller),
        anchorAtEnd(anchorAtEnd) {}
  ExtentEstimation extentEstimation;
  ListController* listController;  // not owned; must outlive the list or be swapped out first
  // Keeps the end of the list in place when extents change while the end is in view.
  bool anchorAtEnd;
  std::unique_ptr<tk::Element> createElement() const override;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

// The live list: builds items for its render object and owns the list's extent bookkeeping,
// which it lends to the configuration's list controller while mounted.
class SuperSliverMultiBoxAdaptorElement : public tk::SliverMultiBoxElement, public ExtentManagerDelegate {
 public:
  explicit SuperSliverMultiBoxAdaptorElement(const SuperSliverList& v);
  ~SuperSliverMultiBoxAdaptorElement() override;
  ExtentManager& extentManager() { return manager_; }
  ListController* listController() const { return controller_; }
  bool didUnderflow() const { return underflow_; }
  void setDidUnderflow(bool v) override { underflow_ = v; }
  void update(tk::ViewPtr v) override;
  void deactivate() override;
  double estimateExtentForItem(std::optional<int> index) override;
  double getOffsetToReveal(int index) override;

 private:
  RenderSuperSliverList* list() const;
  void releaseController();
  ExtentManager manager_;
  ListController* controller_ = nullptr;
  bool underflow_ = false;
};

// A reveal waiting for the layout that lays its item out.
struct ChildScrollOffsetEstimation {
  int index = 0;
  double offset = 0;  // the item's offset within the list at reveal time
  double extent = 0;  // its recorded extent then
  double precedingScrollExtent = 0;
  double alignment = 0.5;
  std::optional<double> revealedOffset;  // the answered viewport offset, when inside the scroll range
};

// The list's render object: lays out around the scroll window with the element's extents.
class RenderSuperSliverList : public tk::RenderSliverMultiBoxAdaptor {
 public:
  RenderSuperSliverList(SuperSliverMultiBoxAdaptorElement* element, ExtentEstimation estimation, bool anchorAtEnd);
  ~RenderSuperSliverList() override;
  void setExtentEstimation(ExtentEstimation e) { estimation_ = std::move(e); }
  bool anchorAtEnd() const { return anchorAtEnd_; }
  void setAnchorAtEnd(bool v);
  double estimateExtentForItem(std::optional<int> index) const;
  ExtentManager& extents() const { return element_->extentManager(); }
  // The viewport offset at which item `index` is centred; records a pending estimation for it.
  double getOffsetToReveal(int index);
  // Drops a pending estimation answered for another offset than the viewport's pixels (by more than 1).
  void sanitizeChildScrollOffsetEstimation(tk::RenderViewport& viewport);
  const std::optional<ChildScrollOffsetEstimation>& pendingEstimation() const { return pending_; }
  // The nearest scrolling viewport above, or null.
  tk::RenderViewport* viewport() const;
  // Every list of `viewport`, in tree order (nested lists are not searched).
  static std::vector<RenderSuperSliverList*> getSuperSliverLists(tk::RenderViewport& viewport);
  double childScrollOffset(const tk::RenderObject* child) const override;
  void performLayout() override;

 // The layout bookkeeping that all lists of one viewport share within one frame.
  struct LayoutPass;

 protected:
  void setupParentData(tk::RenderObject* c) override;

 private:
  std::optional<double> layoutChild(tk::RenderBox* c, const tk::BoxConstraints& b, tk::RenderBox* previous);
  double estimateFor(const tk::RenderObject* standIn);
  void markNeedsLayoutDelayed(const std::shared_ptr<LayoutPass>& pass);
  void reportZero();
  static std::shared_ptr<LayoutPass> getLayoutPass(RenderSuperSliverList* list);
  std::vector<tk::RenderBox*> shownChildren() const;
  void drop(const std::vector<tk::RenderBox*>& boxes);

  SuperSliverMultiBoxAdaptorElement* element_;
  ExtentEstimation estimation_;
  bool anchorAtEnd_ = false;
  std::optional<tk::SliverConstraints> previousConstraints_;
  std::optional<ChildScrollOffsetEstimation> pending_;
};

}  // namespace tessel
