/*
 * Lets a delegate lay out and place children by id. For each layout the render box builds a map
 * from id to child, lends it to the delegate through children_, and takes it back afterwards. The
 * delegate's helpers work on that map, which lives on the stack of performLayout, so the pointer
 * must not outlast the call.
 */
#include "platform/toolkit/widgets/custom_multi_child_layout.h"
#include "platform/base/errors.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/rendering/box.h"
#include <QString>
#include <memory>
#include <typeinfo>
#include <utility>

namespace tk {

namespace {

// The number 7 becomes "#7" and the text "7" becomes "$7".
QString keyOf(const LayoutChildId& id) {
  // Numbers and texts never collide: the first character tells them apart.
  if (auto* n = std::get_if<int64_t>(&id)) return "#" + QString::number(*n);
  return "$" + std::get<QString>(id);
}

QString textOf(const LayoutChildId& id) {
  if (auto* n = std::get_if<int64_t>(&id)) return QString::number(*n);
  return "\"" + std::get<QString>(id) + "\"";
}

}  // namespace

// False outside a layout pass, when no map is lent.
bool MultiChildLayoutDelegate::hasChild(const LayoutChildId& id) const {
  return children_ && children_->count(keyOf(id));
}

Size MultiChildLayoutDelegate::layoutChild(const LayoutChildId& id, const BoxConstraints& c) {
  // Without a map the iterator is just a placeholder; the check below tests children_ first, so it
  // is never compared.
  auto it = children_ ? children_->find(keyOf(id)) : decltype(children_->end()){};
  if (!children_ || it == children_->end())
    throw ks::StateError("The layout delegate has no child with id " + textOf(id));
  if (it->second.laidOut) throw ks::StateError("The layout delegate laid out the child with id " + textOf(id) + " twice");
  // Set before the layout call, so a child whose layout throws still counts as laid out and is not
  // tried again.
  it->second.laidOut = true;
  it->second.box->layout(c, true);
  return it->second.box->size;
}

// Doesn't need the child to be laid out first. A child that is not placed keeps the offset already
// in its parent data.
void MultiChildLayoutDelegate::positionChild(const LayoutChildId& id, Offset o) {
  auto it = children_ ? children_->find(keyOf(id)) : decltype(children_->end()){};
  if (!children_ || it == children_->end())
    throw ks::StateError("The layout delegate has no child with id " + textOf(id));
  it->second.box->parentDataAs<BoxParentData>()->offset = o;
}

void RenderCustomMultiChildLayout::setDelegate(std::shared_ptr<MultiChildLayoutDelegate> d) {
  if (d == delegate_) return;
  // The old delegate stays alive in a local because shouldRelayout reads it after the swap.
  auto old = std::move(delegate_);
  delegate_ = std::move(d);
  if (!old || typeid(*old) != typeid(*delegate_) || delegate_->shouldRelayout(*old)) markNeedsLayout();
}

void RenderCustomMultiChildLayout::performLayout() {
  // Fixed before any child is laid out, so the box's size can't depend on its children's sizes.
  size = constraints().constrain(delegate_->getSize(constraints()));
  std::unordered_map<QString, MultiChildLayoutDelegate::Slot> byId;
  for (auto* c : children_) {
    auto* cfg = c->configAs<LayoutIdConfig>();
    if (!cfg) {
      ErrorReporter::report({"rendering", "while laying out a custom multi-child layout", "Every child needs a LayoutId"});
      continue;
    }
    // On a duplicate id the map keeps the first child, and that is the one the delegate reaches.
    if (!byId.emplace(keyOf(cfg->id), MultiChildLayoutDelegate::Slot{c}).second)
      ErrorReporter::report({"rendering", "while laying out a custom multi-child layout",
                             "Two children have the id " + textOf(cfg->id)});
  }
  // Saved and restored: a delegate shared with a layout nested in one of the children.
  auto* outer = std::exchange(delegate_->children_, &byId);
  guarded("rendering", "while laying out a custom multi-child layout", [&] { delegate_->performLayout(size); });
  delegate_->children_ = outer;
  // A child the delegate skipped still needs a size for paint and hit tests.
  for (auto& [id, slot] : byId)
    if (!slot.laidOut) slot.box->layout(BoxConstraints::tight({0, 0}));
}

std::unique_ptr<RenderObject> CustomMultiChildLayout::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderCustomMultiChildLayout>();
  updateRenderObject(c, *r);
  return r;
}

void CustomMultiChildLayout::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderCustomMultiChildLayout&>(r).setDelegate(delegate);
}

// The id travels as parent data; performLayout reads it back from the child with configAs.
std::shared_ptr<ParentDataView> LayoutId(LayoutChildId id, ViewPtr child) {
  return mk<ParentDataView>(std::make_shared<LayoutIdConfig>(std::move(id)), std::move(child));
}

}  // namespace tk
