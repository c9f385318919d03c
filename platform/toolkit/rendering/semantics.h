#pragma once
// Accessibility semantics: configurations, and the tree built from the render tree after paint.
#include "platform/toolkit/foundation/geometry.h"
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class RenderObject;

// What assistive technology may ask a node to do.
enum class SemanticsAction { tap, longPress, increase, decrease, focus, dismiss, scrollUp, scrollDown, scrollLeft,
                             scrollRight, setText, setSelection, copy, cut, paste, showOnScreen };
// What a render object contributes to the semantics tree: its boundary and merging, flags,
// texts and action callbacks.
struct SemanticsConfiguration {
  bool isSemanticBoundary = false;
  bool explicitChildNodes = false;
  bool isMergingSemanticsOfDescendants = false;
  bool excludeChildren = false;
  // Flags.
  bool isButton = false, isSelected = false, isHeader = false, isTextField = false, isObscured = false,
       isReadOnly = false, isFocusable = false, isFocused = false, isHidden = false, isLiveRegion = false,
       isImage = false, scopesRoute = false, namesRoute = false, isSlider = false, isLink = false,
       inMutuallyExclusiveGroup = false;
  // The page shown for one tab of a tab set.
  bool isTabPanel = false;
  std::optional<bool> isEnabled, isChecked, isToggled, isExpanded;
  bool isCheckStateMixed = false;
  // Texts.
  QString label, value, increasedValue, decreasedValue, hint, tooltip, onTapHint;
  std::optional<int> maxValueLength, currentValueLength, indexInParent;
  // A scrollable's number of children that count for assistive technology (its items, not the
  // gaps between them).
  std::optional<int> scrollChildCount;
  std::map<SemanticsAction, std::function<void()>> actions;
  // Replaces a text field's text (assistive technology typing or pasting into it).
  std::function<void(const QString&)> onSetText;
  bool hasContent() const;
  void absorb(const SemanticsConfiguration& child);  // merging
  QString signature() const;
};

// A node of the semantics tree with a stable id; the owner keeps the tree.
class SemanticsNode {
 public:
  int id = 0;
  Rect rect;  // global, logical pixels
  SemanticsConfiguration config;
  std::vector<std::shared_ptr<SemanticsNode>> children;
  SemanticsNode* parent = nullptr;
  const RenderObject* owner = nullptr;
  QString dumpTree(int indent = 0) const;
};

// Nodes are shared by the tree and the accessibility bridge.
using SemanticsNodePtr = std::shared_ptr<SemanticsNode>;

// Builds the semantics tree from the render tree after paint, keeps ids stable across updates and
// reports which nodes changed.
class SemanticsOwner {
 public:
  void update(RenderObject& root);
  SemanticsNode* root() const { return root_.get(); }
  SemanticsNode* nodeById(int id) const;
  // Depth-first, first node whose label (or merged label) equals `label`.
  SemanticsNode* findByLabel(const QString& label) const;
  bool performAction(int id, SemanticsAction a);
  // Ids whose content changed in the last update; live regions that changed are listed apart.
  std::vector<int> changedIds;
  std::vector<int> liveRegionChanges;
  std::function<void(SemanticsOwner&)> onUpdated;

 private:
  SemanticsNodePtr root_;
  std::map<const RenderObject*, int> ids_;
  std::map<int, QString> signatures_;
  std::map<int, SemanticsNode*> byId_;
  int nextId_ = 1;
};

}  // namespace tk
