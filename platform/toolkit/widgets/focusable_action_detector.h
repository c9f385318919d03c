#pragma once
// Focus, activation and hover for a control.
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace tk {

class FocusNode;

// Focus, activation (Enter, Space) and hover for a control.
class FocusableActionDetector : public StatefulView {
 public:
  explicit FocusableActionDetector(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  bool enabled = true;
  bool autofocus = false;
  FocusNode* focusNode = nullptr;
  std::map<std::type_index, ActionPtr> actions;
  std::vector<std::pair<ShortcutActivator, IntentPtr>> shortcuts;
  std::function<void(bool)> onShowFocusHighlight;
  std::function<void(bool)> onShowHoverHighlight;
  std::function<void(bool)> onFocusChange;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
