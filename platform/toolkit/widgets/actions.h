#pragma once
// Intents and the actions that carry them out, found up the tree.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace tk {

// What a key or control asks for; actions found up the tree carry it out.
class Intent {
 public:
  virtual ~Intent() = default;
};

// The standard intents.
struct ActivateIntent : Intent {};
struct ButtonActivateIntent : Intent {};
struct DismissIntent : Intent {};
struct DoNothingIntent : Intent {};
struct NextFocusIntent : Intent {};
struct PreviousFocusIntent : Intent {};
struct DirectionalFocusIntent : Intent {
  explicit DirectionalFocusIntent(TraversalDirection d) : direction(d) {}
  TraversalDirection direction;
};

// Intents are shared and immutable.
using IntentPtr = std::shared_ptr<const Intent>;

// Carries out intents of one type.
class Action {
 public:
  virtual ~Action() = default;
  virtual bool isEnabled(const Intent&) const { return true; }
  virtual bool consumesKey(const Intent&) const { return true; }
  virtual void invoke(const Intent& i) = 0;
};

// An action from a callback, enabled while `enabled` says so.
template <class I>
class CallbackAction : public Action {
 public:
  explicit CallbackAction(std::function<void(const I&)> f, std::function<bool()> enabled = {})
      : f_(std::move(f)), enabled_(std::move(enabled)) {}
  bool isEnabled(const Intent&) const override { return !enabled_ || enabled_(); }
  void invoke(const Intent& i) override { f_(static_cast<const I&>(i)); }

 private:
  std::function<void(const I&)> f_;
  std::function<bool()> enabled_;
};

// Actions are shared by the Actions views that list them.
using ActionPtr = std::shared_ptr<Action>;

// Makes actions, by intent type, available to the subtree.
class Actions : public ProxyView {
 public:
  Actions(std::map<std::type_index, ActionPtr> actions, ViewPtr child) : ProxyView(std::move(child)), actions(std::move(actions)) {}
  std::map<std::type_index, ActionPtr> actions;
  std::unique_ptr<Element> createElement() const override;
  // The nearest enabled action for the intent's type, looking up from `ctx`.
  static Action* find(BuildContext& ctx, const Intent& i);
  // Invokes it; false when none is enabled.
  static bool invoke(BuildContext& ctx, const Intent& i);
};

template <class I>
std::pair<std::type_index, ActionPtr> action(std::function<void(const I&)> f, std::function<bool()> enabled = {}) {
  return {typeid(I), std::make_shared<CallbackAction<I>>(std::move(f), std::move(enabled))};
}

}  // namespace tk
