#pragma once
// Views (immutable configuration), elements (the mounted tree), states, inherited scopes and
// global keys.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace tk {

struct FrameStats;
class Listenable;
class RenderObject;

class BuildContext;
class Element;
class GlobalKeyBase;
class StateBase;
class BuildOwner;
class InheritedElement;
class RenderObjectElement;

// Immutable configuration of a part of the UI; an element mounts it. Views are shared; set fields
// and the key before sharing one.
class View : public std::enable_shared_from_this<View> {
 public:
  virtual ~View() = default;
  virtual std::unique_ptr<Element> createElement() const = 0;
  virtual QString describe() const;
  KeyPtr key;
};

// Views are held shared and never changed once mounted.
using ViewPtr = std::shared_ptr<const View>;
using Views = std::vector<ViewPtr>;

// Makes a view; set the key on the result before it is shared.
template <class V, class... A>
std::shared_ptr<V> mk(A&&... a) { return std::make_shared<V>(std::forward<A>(a)...); }

// Sets a view's key and returns it.
template <class V>
std::shared_ptr<V> keyed(KeyPtr k, std::shared_ptr<V> v) { v->key = std::move(k); return v; }

// True when an element holding `a` may be updated to `b`.
bool canUpdate(const View& a, const View& b);

// A part of an inherited scope a dependent reads; such a dependent rebuilds only when that part
// changes.
using Aspect = std::variant<int64_t, QString>;

// Bubbles up the element tree from where it is dispatched.
class Notification {
 public:
  virtual ~Notification() = default;
  // Walks up from `ctx`; stops at the first listener that handles it.
  void dispatch(BuildContext& ctx);
  int depth = 0;  // for scroll notifications: viewports passed
};

// An element as its view's build sees it: lookups up the tree, with or without a dependency.
class BuildContext {
 public:
  virtual ~BuildContext() = default;
  virtual const View& view() const = 0;
  virtual bool mounted() const = 0;
  virtual Element& element() = 0;
  // Nearest inherited view of type T; registers a dependency (for `aspect` only, when given).
  template <class T>
  const T* dependOn(std::optional<Aspect> aspect = {}) {
    return static_cast<const T*>(dependOnType(typeid(T), aspect));
  }
  // The same without a dependency.
  template <class T>
  const T* find() const { return static_cast<const T*>(findType(typeid(T))); }
  template <class S>
  S* findAncestorState(int maxLevels = 1 << 30) const;
  template <class S>
  S* findRootAncestorState() const;
  template <class R>
  R* findAncestorRenderObject(int maxLevels = 1 << 30) const;
  RenderObject* findRenderObject();
  Size size();  // of the nearest render box, after layout
  virtual const View* dependOnType(std::type_index t, std::optional<Aspect> aspect) = 0;
  virtual const View* findType(std::type_index t) const = 0;
  virtual InheritedElement* inheritedElementOf(std::type_index t) const = 0;
};

// The inherited elements above an element, by view type. Every element shares its parent's
// table; an inherited element makes a new one, its parent's with its own entry, in one block, so
// that mounting and tearing down a subtree does not copy a node per scope above it.
class InheritedTable {
 public:
  InheritedElement* find(std::type_index t) const;
  // `base` with `t` naming `e` (replacing an entry of the same type).
  static std::shared_ptr<const InheritedTable> with(const InheritedTable* base, std::type_index t, InheritedElement* e);
  static const std::shared_ptr<const InheritedTable>& empty();

 private:
  struct Entry {
    size_t hash;
    std::type_index type;
    InheritedElement* element;
  };
  std::vector<Entry> entries_;  // by hash; types of one hash are searched in turn
};

// The mounted instance of a view. A parent element owns its children; the build owner keeps the
// dirty list and the global keys.
class Element : public BuildContext {
 public:
  explicit Element(const View& v);
  ~Element() override;

  const View& view() const override { return *view_; }
  ViewPtr viewPtr() const { return view_; }
  bool mounted() const override { return mounted_; }
  Element& element() override { return *this; }
  Element* parent() const { return parent_; }
  // Expires when the element object is destroyed, for waits that may outlive it.
  std::weak_ptr<const bool> lifeToken() const {
    if (!life_) life_ = std::make_shared<const bool>(true);
    return life_;
  }
  int depth() const { return depth_; }
  BuildOwner* owner() const { return owner_; }
  bool dirty() const { return dirty_; }
  bool active() const { return active_; }

  virtual void mount(Element* parent, BuildOwner* owner);
  virtual void update(ViewPtr newView);
  virtual void unmount();
  virtual void deactivate();
  virtual void activate();
  virtual void visitChildren(const std::function<void(Element*)>& fn) {}
  // Removes `child` from this element's children (it moves elsewhere) and hands it over.
  virtual std::unique_ptr<Element> forgetChild(Element* child) { return nullptr; }

  void markNeedsBuild();
  void rebuild();
  virtual void performRebuild() { dirty_ = false; }
  // Called when a scope this element depends on changed.
  virtual void didChangeDependencies();

  // The first render object at or below this element.
  virtual RenderObject* renderObjectBelow() const;
  RenderObjectElement* ancestorRenderObjectElement() const;

  const View* dependOnType(std::type_index t, std::optional<Aspect> aspect) override;
  const View* findType(std::type_index t) const override;
  InheritedElement* inheritedElementOf(std::type_index t) const override;

  // Updates `slot` to show `newView`: reuses, replaces or removes the child.
  Element* updateChild(std::unique_ptr<Element>& slot, const ViewPtr& newView);
  std::unique_ptr<Element> inflate(const ViewPtr& v);
  void deactivateChild(std::unique_ptr<Element> child);

  template <class T>
  T* firstDescendant();
  QString dumpTree(int indent = 0);
  void removeDependencies();

 protected:
  friend class BuildOwner;
  friend class InheritedElement;
  virtual void updateInheritance();
  ViewPtr view_;
  Element* parent_ = nullptr;
  BuildOwner* owner_ = nullptr;
  int depth_ = 0;
  bool dirty_ = true;
  bool active_ = false;
  bool mounted_ = false;
  bool inDirtyList_ = false;
  mutable std::shared_ptr<const bool> life_;  // made on the first lifeToken: most elements never give one
  std::shared_ptr<const InheritedTable> inherited_;
  std::vector<InheritedElement*> dependencies_;  // a handful at most: a list beats a set's nodes
  // Dependencies registered outside build (a state's didChangeDependencies): build resets the
  // others, these stay until that hook runs again.
  std::vector<std::pair<InheritedElement*, std::optional<Aspect>>> lifecycleDependencies_;
  bool recordingLifecycleDependencies_ = false;
  void forgetInherited(InheritedElement* ie);
  void addDependency(InheritedElement* ie) {
    if (std::find(dependencies_.begin(), dependencies_.end(), ie) == dependencies_.end()) dependencies_.push_back(ie);
  }
};

// Elements that build one child from a build method.
class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, BuildOwner* owner) override;
  void performRebuild() override;
  void visitChildren(const std::function<void(Element*)>& fn) override {
    if (child_) fn(child_.get());
  }
  std::unique_ptr<Element> forgetChild(Element* c) override;
  void unmount() override;
  virtual ViewPtr build() = 0;
  Element* child() const { return child_.get(); }

 protected:
  virtual void firstBuild() { rebuild(); }
  std::unique_ptr<Element> child_;
};

// A view built from its fields alone.
class StatelessView : public View {
 public:
  virtual ViewPtr build(BuildContext& ctx) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// Mounts a stateless view; rebuilds when the view changes or a dependency does.
class StatelessElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  ViewPtr build() override;
  void update(ViewPtr v) override;
};

// A view built from a lambda; it rebuilds whenever its parent does.
class Builder : public StatelessView {
 public:
  explicit Builder(std::function<ViewPtr(BuildContext&)> b) : builder(std::move(b)) {}
  ViewPtr build(BuildContext& ctx) const override { return builder(ctx); }
  std::function<ViewPtr(BuildContext&)> builder;
};

class StatefulView;
class StatefulElement;

// The mutable part of a stateful view, owned by its element from mount to unmount.
class StateBase {
 public:
  virtual ~StateBase() = default;
  // Hooks in lifecycle order.
  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual void didUpdateView(const View& oldView) {}
  virtual ViewPtr build(BuildContext& ctx) = 0;
  virtual void deactivate() {}
  virtual void activate() {}
  virtual void dispose() {}

  // Runs `fn` and schedules a rebuild. After dispose it asserts in debug builds and is ignored.
  void setState(const std::function<void()>& fn = {});
  bool mounted() const { return element_ != nullptr && !disposed_; }
  BuildContext& context() const;
  const View& baseView() const;

 private:
  friend class StatefulElement;
  StatefulElement* element_ = nullptr;
  bool disposed_ = false;
};

// A state typed by its view.
template <class V>
class State : public StateBase {
 public:
  const V& view() const { return static_cast<const V&>(baseView()); }
};

// A view with a state that survives rebuilds while type and key stay.
class StatefulView : public View {
 public:
  virtual std::unique_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// Mounts a stateful view and owns its state.
class StatefulElement : public ComponentElement {
 public:
  explicit StatefulElement(const StatefulView& v);
  ~StatefulElement() override;
  StateBase* state() const { return state_.get(); }
  ViewPtr build() override;
  void update(ViewPtr v) override;
  void deactivate() override;
  void activate() override;
  void unmount() override;
  void didChangeDependencies() override;
  void performRebuild() override;

 protected:
  void firstBuild() override;

 private:
  std::unique_ptr<StateBase> state_;
  bool dependenciesChanged_ = false;
};

// A view that wraps one child.
class ProxyView : public View {
 public:
  explicit ProxyView(ViewPtr c) : child(std::move(c)) {}
  ViewPtr child;
};

// Hands data down the tree; dependents rebuild when updateShouldNotify says it changed.
class InheritedView : public ProxyView {
 public:
  using ProxyView::ProxyView;
  virtual bool updateShouldNotify(const InheritedView& old) const = 0;
  // Aspect models: whether a dependent registered for `aspects` must rebuild. Empty set: all.
  virtual bool updateShouldNotifyDependent(const InheritedView& old, const std::set<Aspect>& aspects) const {
    return true;
  }
  std::unique_ptr<Element> createElement() const override;
};

// Mounts a proxy view: builds its one child, and rebuilds at once when the view is replaced.
class ProxyElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  ViewPtr build() override { return static_cast<const ProxyView&>(view()).child; }
  void update(ViewPtr v) override {
    Element::update(std::move(v));
    dirty_ = true;
    rebuild();
  }
};

// Mounts an inherited view and keeps its dependents (not owned), with the aspects they read.
class InheritedElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  ViewPtr build() override { return static_cast<const ProxyView&>(view()).child; }
  void update(ViewPtr v) override;
  void unmount() override;
  void addDependent(Element* e, std::optional<Aspect> aspect);
  void removeDependent(Element* e) { dependents_.erase(e); }
  size_t dependentCount() const { return dependents_.size(); }
  // Rebuilds dependents as if the view had changed (for scopes over a notifier).
  void notifyAllDependents();

 protected:
  void updateInheritance() override;

 private:
  std::unordered_map<Element*, std::optional<std::set<Aspect>>> dependents_;  // nullopt: every aspect
};

// A scope whose value is a Listenable: dependents rebuild when it notifies.
class InheritedNotifier : public InheritedView {
 public:
  InheritedNotifier(Listenable* n, ViewPtr child) : InheritedView(std::move(child)), notifier(n) {}
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const InheritedNotifier&>(old).notifier != notifier;
  }
  std::unique_ptr<Element> createElement() const override;
  Listenable* notifier;
};

// Listens for notifications of type N bubbling from below; return true to stop them.
class NotificationListenerBase : public ProxyView {
 public:
  using ProxyView::ProxyView;
  virtual bool handle(Notification& n) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// Calls back with notifications of type N that bubble from below; returning true stops them.
template <class N>
class NotificationListener : public NotificationListenerBase {
 public:
  NotificationListener(std::function<bool(N&)> f, ViewPtr child) : NotificationListenerBase(std::move(child)), onNotification(std::move(f)) {}
  bool handle(Notification& n) const override {
    if (auto* t = dynamic_cast<N*>(&n)) return onNotification(*t);
    return false;
  }
  std::function<bool(N&)> onNotification;
};

// A view backed by a render object: createRenderObject on mount, updateRenderObject (through the
// render object's setters) when the view changes.
class RenderObjectView : public View {
 public:
  virtual std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const = 0;
  virtual void updateRenderObject(BuildContext& ctx, RenderObject& r) const {}
  virtual void didUnmountRenderObject(RenderObject& r) const {}
  // Children in order; leaves have none.
  virtual Views childViews() const { return {}; }
  std::unique_ptr<Element> createElement() const override;
};

// Convenience bases.
class LeafRenderObjectView : public RenderObjectView {};

// Render-object views with one child or a list of children.
class SingleChildRenderObjectView : public RenderObjectView {
 public:
  explicit SingleChildRenderObjectView(ViewPtr c = {}) : child(std::move(c)) {}
  Views childViews() const override { return child ? Views{child} : Views{}; }
  ViewPtr child;
};

class MultiChildRenderObjectView : public RenderObjectView {
 public:
  explicit MultiChildRenderObjectView(Views c = {}) : children(std::move(c)) {}
  Views childViews() const override { return children; }
  Views children;
};

// Mounts a render-object view: owns the render object and attaches it to the nearest render
// ancestor; its child elements provide the render children.
class RenderObjectElement : public Element {
 public:
  explicit RenderObjectElement(const RenderObjectView& v);
  ~RenderObjectElement() override;
  RenderObject* renderObject() const { return ro_; }
  RenderObject* renderObjectBelow() const override { return ro_; }
  void mount(Element* parent, BuildOwner* owner) override;
  void update(ViewPtr v) override;
  void unmount() override;
  void deactivate() override;
  void activate() override;
  void performRebuild() override;
  void visitChildren(const std::function<void(Element*)>& fn) override;
  std::unique_ptr<Element> forgetChild(Element* c) override;
  // The render children changed below us: resync them (deferred to the end of the build phase).
  void markRenderChildrenDirty();
  virtual void syncRenderChildren();

 protected:
  void updateChildren(const Views& views);
  void attachToRenderParent();
  std::unique_ptr<RenderObject> renderObject_;
  RenderObject* ro_ = nullptr;  // renderObject_, or the root's view
  std::vector<std::unique_ptr<Element>> children_;
};

// Reparenting, dirty lists, global keys.
class BuildOwner {
 public:
  std::function<void()> onBuildScheduled;
  void scheduleBuildFor(Element* e);
  // Rebuilds the dirty elements, shallowest first, then resyncs render children.
  void buildScope(Element* context = nullptr, const std::function<void()>& callback = {});
  void finalizeTree();  // unmounts elements deactivated and not reinserted
  void registerGlobalKey(const GlobalKeyBase* k, Element* e);
  void unregisterGlobalKey(const GlobalKeyBase* k, Element* e);
  Element* elementForGlobalKey(const GlobalKeyBase* k) const;
  void addInactive(std::unique_ptr<Element> e);
  std::unique_ptr<Element> takeInactive(Element* e);
  void addRenderSync(RenderObjectElement* e) { renderSync_.insert(e); }
  void forgetRenderSync(RenderObjectElement* e) { renderSync_.erase(e); }
  void flushRenderSync();
  bool hasDirty() const { return !dirty_.empty(); }
  void removeDirty(Element* e) { std::erase(dirty_, e); }
  FrameStats* stats = nullptr;
  bool building() const { return building_; }
  static BuildOwner* current();

 private:
  std::vector<Element*> dirty_;
  bool building_ = false;
  bool dirtyNeedsResort_ = false;
  std::unordered_map<const GlobalKeyBase*, Element*> globalKeys_;
  std::vector<std::unique_ptr<Element>> inactive_;
  std::unordered_set<RenderObjectElement*> renderSync_;
};

template <class S>
S* BuildContext::findAncestorState(int maxLevels) const {
  for (Element* e = const_cast<BuildContext*>(this)->element().parent(); e && maxLevels-- > 0; e = e->parent())
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* s = dynamic_cast<S*>(se->state())) return s;
  return nullptr;
}

template <class S>
S* BuildContext::findRootAncestorState() const {
  S* found = nullptr;
  for (Element* e = const_cast<BuildContext*>(this)->element().parent(); e; e = e->parent())
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* s = dynamic_cast<S*>(se->state())) found = s;
  return found;
}

template <class R>
R* BuildContext::findAncestorRenderObject(int maxLevels) const {
  for (Element* e = const_cast<BuildContext*>(this)->element().parent(); e && maxLevels-- > 0; e = e->parent())
    if (auto* re = dynamic_cast<RenderObjectElement*>(e))
      if (auto* r = dynamic_cast<R*>(re->renderObject())) return r;
  return nullptr;
}

template <class T>
T* Element::firstDescendant() {
  T* found = nullptr;
  std::function<void(Element*)> walk = [&](Element* e) {
    if (found) return;
    if (auto* t = dynamic_cast<T*>(e)) { found = t; return; }
    e->visitChildren(walk);
  };
  visitChildren(walk);
  return found;
}

// Maps to the element currently mounted with it, unique in the tree.
class GlobalKeyBase : public Key {
 public:
  bool equals(const Key& o) const override { return &o == this; }
  size_t hash() const override { return std::hash<const void*>{}(this); }
  Element* currentElement() const;
  BuildContext* currentContext() const;
  StateBase* currentStateBase() const;
  RenderObject* currentRenderObject() const;
  QString debugLabel;
};

// A global key typed by the state it expects.
template <class S = StateBase>
class GlobalKey : public GlobalKeyBase {
 public:
  S* currentState() const { return dynamic_cast<S*>(currentStateBase()); }
};

template <class S = StateBase>
std::shared_ptr<GlobalKey<S>> globalKey(QString label = {}) {
  auto k = std::make_shared<GlobalKey<S>>();
  k->debugLabel = std::move(label);
  return k;
}

}  // namespace tk
