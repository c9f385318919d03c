#pragma once
// The lazy multi-box sliver: children created and collected by index as they scroll.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tk {

class HitTestResult;
class PaintingContext;
class RenderObject;

// Children of a lazy list, by index.
struct SliverChildParentData : BoxParentData {
  int index = 0;
  double layoutOffset = 0;
  bool keptAlive = false;
};

// Makes and removes the children of a lazy sliver by index during its layout (its element).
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

// The children of a lazy sliver by index, made through the manager as they come into the cache
// extent and collected when they leave it, unless kept alive.
class RenderSliverMultiBoxAdaptor : public RenderSliver {
 public:
  // The manager (the list's element) outlives the sliver.
  explicit RenderSliverMultiBoxAdaptor(RenderSliverBoxChildManager* m) : manager_(m) {}
  ~RenderSliverMultiBoxAdaptor() override;
  RenderSliverBoxChildManager* manager() const { return manager_; }
  // Children in index order.
  const std::map<int, RenderBox*>& children() const { return children_; }
  void insertChild(RenderBox* child, int index);
  // Puts built children at new indexes (keyed items the list moved), each at the layout offset of
  // the child that held that index; a child there that does not move itself is dropped.
  void moveChildren(const std::vector<std::pair<RenderBox*, int>>& moves);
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
  RenderSliverBoxChildManager* manager_;
  std::map<int, RenderBox*> children_;
  std::set<const RenderBox*> keptAliveHidden_;
};

// Builds the children of a lazy list.
struct SliverChildBuilderDelegate {
  std::function<ViewPtr(BuildContext&, int)> builder;
  int childCount = -1;  // -1: until the builder returns null
  std::function<std::optional<int>(const KeyPtr&)> findChildIndexCallback;
  // The semantic index of a child (none: the child is not counted); by default its index.
  std::function<std::optional<int>(int)> semanticIndexCallback;
  bool addRepaintBoundaries = true;
  bool addSemanticIndexes = true;
  bool addAutomaticKeepAlives = true;
  // The whole list's scroll extent, given the first and last built indexes and their leading and
  // trailing offsets, when the owner knows it (children measured beforehand); none, or no
  // callback: the extent is estimated from the built children's average.
  std::function<std::optional<double>(int firstIndex, int lastIndex, double leading, double trailing)>
      estimateMaxScrollOffset;
};

class SliverMultiBoxView;

// The element of a lazy sliver view: builds item views on demand, by index, for its render object
// (it is the render object's child manager). Owns the item elements.
class SliverMultiBoxElement : public RenderObjectElement, public RenderSliverBoxChildManager {
 public:
  explicit SliverMultiBoxElement(const SliverMultiBoxView& v);
  ~SliverMultiBoxElement() override;
  const SliverChildBuilderDelegate& delegate() const;
  RenderSliverMultiBoxAdaptor* sliver() const;
  bool createChild(int index) override;
  void removeChild(RenderBox* child) override;
  int childCount() const override;
  double estimateMaxScrollOffset(const SliverConstraints& c, int firstIndex, int lastIndex, double leading,
                                 double trailing) override;
  void visitChildren(const std::function<void(Element*)>& fn) override;
  std::unique_ptr<Element> forgetChild(Element* c) override;
  void syncRenderChildren() override;
  void update(ViewPtr v) override;
  void performRebuild() override;
  void unmount() override;

 private:
  ViewPtr buildItem(int index);
  void rebuildItems();
  // Moves each built item whose key the delegate finds at another built index there, with its
  // state; the item it replaces there goes.
  void moveKeyedItems();
  std::map<int, std::unique_ptr<Element>> items_;
  std::map<int, std::pair<ViewPtr, ViewPtr>> wrapped_;  // per live item: the builder's view, the wrapped one
};

// The child manager behind a lazy list's context (the one its createRenderObject receives).
RenderSliverBoxChildManager* managerOf(BuildContext& ctx);

// A lazy sliver view: its element is the child manager over the delegate.
class SliverMultiBoxView : public RenderObjectView {
 public:
  explicit SliverMultiBoxView(SliverChildBuilderDelegate d) : delegate(std::move(d)) {}
  SliverChildBuilderDelegate delegate;
  std::unique_ptr<Element> createElement() const override;
};

}  // namespace tk
