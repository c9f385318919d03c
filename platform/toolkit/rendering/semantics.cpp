/*
 * Turns the render tree into a tree of semantics nodes and works out which nodes differ from the
 * previous pass. SemanticsOwner::update walks the render objects, folding some configurations into
 * an ancestor's and giving others a node of their own. It then indexes the new tree by id and
 * compares each node's signature with the stored one, so ids and signatures must survive from pass
 * to pass. Lookups and performAction work on the tree of the latest update.
 */
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include <QRectF>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tk {

bool SemanticsConfiguration::hasContent() const {
  return !label.isEmpty() || !value.isEmpty() || !hint.isEmpty() || !tooltip.isEmpty() || isButton || isTextField ||
         isHeader || isImage || isSlider || isLink || isChecked || isToggled || isExpanded || isFocusable || !actions.empty() ||
         scopesRoute || isLiveRegion || scrollChildCount.has_value();
}

// Folds a descendant into this configuration. Labels are joined by a newline, so "Volume" and
// "Low" become two lines, while for value, hint, tooltip and actions whatever is already present
// wins, which favours the ancestor.
void SemanticsConfiguration::absorb(const SemanticsConfiguration& c) {
  auto join = [](QString& a, const QString& b) {
    if (b.isEmpty()) return;
    a = a.isEmpty() ? b : a + "\n" + b;
  };
  join(label, c.label);
  if (value.isEmpty()) value = c.value;
  if (hint.isEmpty()) hint = c.hint;
  if (tooltip.isEmpty()) tooltip = c.tooltip;
  isButton |= c.isButton; isHeader |= c.isHeader; isTextField |= c.isTextField; isImage |= c.isImage;
  isSelected |= c.isSelected; isFocusable |= c.isFocusable; isFocused |= c.isFocused; isLink |= c.isLink;
  // Tests for presence, not truth: an explicit false already held here is kept even if the
  // descendant says true.
  if (!isChecked) isChecked = c.isChecked;
  if (!isToggled) isToggled = c.isToggled;
  if (!isEnabled) isEnabled = c.isEnabled;
  for (auto& [a, f] : c.actions)
    if (!actions.count(a)) actions[a] = f;
  if (!onSetText) onSetText = c.onSetText;
}

// Text that update() compares between passes, so only what is joined here counts as a change of
// content. isChecked and isExpanded also write has_value(), which keeps unset apart from false; an
// unset isEnabled reads the same as true.
QString SemanticsConfiguration::signature() const {
  QString s = label + "|" + value + "|" + hint + "|" + tooltip + "|";
  s += QString("%1%2%3%4%5%6%7").arg(isButton).arg(isSelected).arg(isFocused).arg(isChecked.value_or(false))
           .arg(isChecked.has_value()).arg(isToggled.value_or(false)).arg(isEnabled.value_or(true));
  s += QString("%1%2%3").arg(isExpanded.has_value()).arg(isExpanded.value_or(false)).arg(isHidden);
  s += QString::number(int(actions.size()));
  if (scrollChildCount) s += QString("|%1").arg(*scrollChildCount);
  return s;
}

QString SemanticsNode::dumpTree(int indent) const {
  QString s = QString(indent * 2, ' ') + QString("#%1").arg(id);
  if (!config.label.isEmpty()) s += " \"" + QString(config.label).replace("\n", "\\n") + "\"";
  if (config.isButton) s += " button";
  if (config.isTextField) s += " textField";
  if (config.isHeader) s += " header";
  if (config.isTabPanel) s += " tabPanel";
  if (config.isChecked) s += *config.isChecked ? " checked" : " unchecked";
  if (config.isSelected) s += " selected";
  if (config.isFocused) s += " focused";
  if (config.scopesRoute) s += " route";
  if (config.scrollChildCount) s += QString(" children=%1").arg(*config.scrollChildCount);
  s += "\n";
  for (auto& c : children) s += c->dumpTree(indent + 1);
  return s;
}

namespace {
// A node that hides its children still tells their focus: the focus of a control's parts is the
// control's.
void absorbFocus(RenderObject* r, SemanticsConfiguration& into) {
  if (!r->paintsChildren()) return;
  r->visitChildrenForSemantics([&](RenderObject* ch) {
    if (ch->hasSemantics()) {
      SemanticsConfiguration c;
      ch->describeSemanticsConfiguration(c);
      into.isFocusable |= c.isFocusable;
      into.isFocused |= c.isFocused;
    }
    // Descends through children without semantics too, so a focusable part is found at any depth
    // as long as the objects above it paint their children.
    absorbFocus(ch, into);
  });
}
}  // namespace

void SemanticsOwner::update(RenderObject& rootRo) {
  changedIds.clear();
  liveRegionChanges.clear();
  byId_.clear();
  auto root = std::make_shared<SemanticsNode>();
  root->id = 0;
  root->owner = &rootRo;
  if (auto* b = dynamic_cast<RenderBox*>(&rootRo)) root->rect = Rect::fromOffsetSize({}, b->size);
  std::map<const RenderObject*, int> seen;
  // With merging set, r makes no node and its configuration goes into that ancestor's. Otherwise
  // it may add a node under parent, and its children are walked with the nearest node as their
  // parent.
  std::function<void(RenderObject*, SemanticsNode*, SemanticsConfiguration*)> walk =
      [&](RenderObject* r, SemanticsNode* parent, SemanticsConfiguration* merging) {
        SemanticsConfiguration c;
        if (r->hasSemantics()) r->describeSemanticsConfiguration(c);
        if (merging) {
          merging->absorb(c);
          if (!c.excludeChildren && r->paintsChildren()) r->visitChildrenForSemantics([&](RenderObject* ch) { walk(ch, parent, merging); });
          return;
        }
        SemanticsNode* target = parent;
        // Focus alone makes no node: it is the enclosing node's (a control's surface inside it).
        SemanticsConfiguration rest = c;
        rest.isFocusable = rest.isFocused = false;
        // Needs a real node as parent: directly under the root, whose id is 0, a focusable object
        // still gets its own node, since hasContent() counts isFocusable.
        if (r->hasSemantics() && (c.isFocusable || c.isFocused) && !rest.hasContent() && !c.isSemanticBoundary &&
            !c.isMergingSemanticsOfDescendants && parent->id != 0) {
          parent->config.isFocusable |= c.isFocusable;
          parent->config.isFocused |= c.isFocused;
          if (!c.excludeChildren && r->paintsChildren()) r->visitChildrenForSemantics([&](RenderObject* ch) { walk(ch, parent, nullptr); });
          return;
        }
        bool makeNode = r->hasSemantics() && (c.hasContent() || c.isSemanticBoundary || c.isMergingSemanticsOfDescendants);
        if (makeNode) {
          auto n = std::make_shared<SemanticsNode>();
          auto it = ids_.find(r);
          // Reuses the object's id from the last pass, so the signature comparison below meets the
          // same node again. New ids start from 1, as 0 is the root's.
          n->id = it != ids_.end() ? it->second : (ids_[r] = nextId_++);
          seen[r] = n->id;
          n->owner = r;
          // Has to run before c is copied into the node, or the focus of the hidden children would
          // be lost.
          if (c.excludeChildren) absorbFocus(r, c);
          n->config = c;
          n->parent = parent;
          // mapRect yields the upright bounding box, so a rotated object gets the rectangle that
          // encloses it.
          if (auto* b = dynamic_cast<RenderBox*>(r))
            n->rect = Rect::fromQt(b->getTransformTo(nullptr).mapRect(QRectF(0, 0, b->size.width, b->size.height)));
          parent->children.push_back(n);
          target = n.get();
          // The node's own config is the merge target, so everything walked below is absorbed in
          // place and adds no nested nodes.
          if (c.isMergingSemanticsOfDescendants) {
            if (!c.excludeChildren && r->paintsChildren())
              r->visitChildrenForSemantics([&](RenderObject* ch) { walk(ch, target, &target->config); });
            return;
          }
        }
        if (c.excludeChildren || !r->paintsChildren()) return;
        r->visitChildrenForSemantics([&](RenderObject* ch) { walk(ch, target, nullptr); });
      };
  rootRo.visitChildrenForSemantics([&](RenderObject* ch) { walk(ch, root.get(), nullptr); });
  // Differences against the previous tree.
  std::map<int, QString> sigs;
  std::function<void(SemanticsNode*)> index = [&](SemanticsNode* n) {
    byId_[n->id] = n;
    // The rectangle is part of the signature, so a node that only moved counts as changed.
    QString sig = n->config.signature() + QString("@%1,%2,%3,%4").arg(n->rect.left).arg(n->rect.top).arg(n->rect.right).arg(n->rect.bottom);
    sigs[n->id] = sig;
    auto old = signatures_.find(n->id);
    if (old == signatures_.end() || old->second != sig) {
      changedIds.push_back(n->id);
      // A live region that appears for the first time is not listed, only one whose stored
      // signature differs.
      if (n->config.isLiveRegion && old != signatures_.end()) liveRegionChanges.push_back(n->id);
    }
    for (auto& c : n->children) index(c.get());
  };
  index(root.get());
  signatures_ = std::move(sigs);
  // An object that made no node in this pass loses its id and gets a fresh one if it returns.
  std::erase_if(ids_, [&](auto& p) { return !seen.count(p.first); });
  // Keeps alive the nodes that byId_ points to, and comes before onUpdated so that the callback
  // sees the new tree.
  root_ = root;
  if (onUpdated && !changedIds.empty()) onUpdated(*this);
}

SemanticsNode* SemanticsOwner::nodeById(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

SemanticsNode* SemanticsOwner::findByLabel(const QString& label) const {
  // byId_ is ordered by id, so among equal labels the lowest id wins.
  for (auto& [id, n] : byId_)
    if (n->config.label == label) return n;
  return nullptr;
}

bool SemanticsOwner::performAction(int id, SemanticsAction a) {
  auto* n = nodeById(id);
  if (!n) return false;
  auto it = n->config.actions.find(a);
  if (it == n->config.actions.end()) return false;
  // The result true means that the node offered the action; it says nothing about how the callback
  // fared.
  guarded("semantics", "while performing an action", it->second);
  return true;
}

}  // namespace tk
