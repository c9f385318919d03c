/*
 * Keeps a tree of mounted elements in step with immutable views and passes the result on to render
 * objects. A change marks an element dirty and queues it with the build owner; buildScope rebuilds
 * queued elements, and updateChild then reuses, replaces or removes each child. Render-object
 * elements do not touch the render tree at once: they queue themselves, and the outermost build
 * scope hands over their child lists at its end. Removed subtrees are parked as inactive, where a
 * view with the same global key can reclaim them, until finalizeTree unmounts and destroys them.
 * So finalizeTree belongs after the build scope, not inside it.
 */
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include <QString>
#include <algorithm>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tk {
namespace {
// One registry serves all build owners. It holds plain pointers, so an entry must be gone before
// its element is destroyed; mount adds it and unmount takes it out.
std::unordered_map<const GlobalKeyBase*, Element*>& globalRegistry() {
  static std::unordered_map<const GlobalKeyBase*, Element*> m;
  return m;
}

// Null both for a view without a key and for one whose key is not global, since the cast of a null
// pointer is null.
const GlobalKeyBase* globalKeyOf(const View& v) { return dynamic_cast<const GlobalKeyBase*>(v.key.get()); }

// Shown in place of a subtree whose build failed.
class RenderErrorBox : public RenderBox {
 public:
  bool sizedByParent() const override { return true; }
  void performResize() override {
    // An unbounded axis asks for 0 instead of infinity: with a maximum width of 300 and unbounded
    // height, the box asks for 300 by 0 before constrain is applied.
    size = constraints().constrain({constraints().hasBoundedWidth() ? constraints().maxWidth : 0,
                                    constraints().hasBoundedHeight() ? constraints().maxHeight : 0});
  }
  void paint(PaintingContext& ctx, Offset o) override {
    ctx.canvas().drawRect(Rect::fromOffsetSize(o, size), Paint::fill(Color::fromARGB32(0xFFCC0000)));
  }
};

class ErrorView : public LeafRenderObjectView {
 public:
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderErrorBox>();
  }
};
}  // namespace

QString demangledName(const std::type_info& t) {
  int status = 0;
  // The demangler allocates the buffer with malloc, hence free. On failure it returns null, the
  // raw name is used, and free(nullptr) does nothing.
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  QString s = status == 0 ? QString::fromUtf8(d) : QString::fromUtf8(t.name());
  free(d);
  if (s.startsWith("tk::")) s = s.mid(4);
  return s;
}

QString View::describe() const {
  QString s = demangledName(typeid(*this));
  if (key) s += "-" + key->describe();
  return s;
}

// The types must be exactly the same; a subclass does not match its base. This is what lets update
// methods static_cast the new view to the type of the old one.
bool canUpdate(const View& a, const View& b) { return typeid(a) == typeid(b) && keysEqual(a.key, b.key); }
Element* GlobalKeyBase::currentElement() const {
  auto it = globalRegistry().find(this);
  return it == globalRegistry().end() ? nullptr : it->second;
}

BuildContext* GlobalKeyBase::currentContext() const { return currentElement(); }
StateBase* GlobalKeyBase::currentStateBase() const {
  auto* se = dynamic_cast<StatefulElement*>(currentElement());
  return se ? se->state() : nullptr;
}

RenderObject* GlobalKeyBase::currentRenderObject() const {
  auto* e = currentElement();
  return e ? e->renderObjectBelow() : nullptr;
}

void Notification::dispatch(BuildContext& ctx) {
  // The walk starts at the parent, so a listener does not receive what is dispatched from its own
  // context.
  for (Element* e = ctx.element().parent(); e; e = e->parent()) {
    if (auto* l = dynamic_cast<const NotificationListenerBase*>(&e->view())) {
      bool handled = false;
      guarded("widgets", "while dispatching a notification", [&] { handled = l->handle(*this); });
      if (handled) return;
    }
  }
}

RenderObject* BuildContext::findRenderObject() { return element().renderObjectBelow(); }
Size BuildContext::size() {
  auto* b = dynamic_cast<RenderBox*>(findRenderObject());
  // Before layout, or when there is no render box, the result is a default Size, so callers need
  // no null check.
  return b && b->hasSize() ? b->size : Size();
}

// shared_from_this needs a view already held by a shared_ptr, as mk makes it; a view on the stack
// would throw std::bad_weak_ptr here.
Element::Element(const View& v) : view_(v.shared_from_this()) {}
Element::~Element() = default;
// The links are set first because updateInheritance reads the parent's table and key registration
// needs the owner. dirty_ keeps its initial true, so that the first rebuild is not skipped.
void Element::mount(Element* parent, BuildOwner* owner) {
  parent_ = parent;
  owner_ = owner;
  depth_ = parent ? parent->depth_ + 1 : 0;
  active_ = true;
  mounted_ = true;
  updateInheritance();
  if (auto* gk = globalKeyOf(*view_)) owner_->registerGlobalKey(gk, this);
}

InheritedElement* InheritedTable::find(std::type_index t) const {
  const size_t h = t.hash_code();
  // Finds the first entry with this hash; the loop then compares types, because two types may
  // share a hash.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), h, [](const Entry& e, size_t v) { return e.hash < v; });
  for (; it != entries_.end() && it->hash == h; ++it)
    if (it->type == t) return it->element;
  return nullptr;
}

// Copies the sorted base with one entry added, leaving the base untouched for the elements that
// share it. With base hashes 10 and 30, a new type of hash 20 gives 10, 20, 30. If the type is
// already present, the new entry goes in front and the old one is skipped, so the size stays the
// same.
std::shared_ptr<const InheritedTable> InheritedTable::with(const InheritedTable* base, std::type_index t,
                                                           InheritedElement* e) {
  auto table = std::make_shared<InheritedTable>();
  const size_t h = t.hash_code();
  const size_t n = base ? base->entries_.size() : 0;
  table->entries_.reserve(n + 1);
  bool placed = false;
  for (size_t i = 0; i < n; ++i) {
    const Entry& x = base->entries_[i];
    if (!placed && x.hash >= h) {
      table->entries_.push_back({h, t, e});
      placed = true;
    }
    if (x.hash == h && x.type == t) continue;  // the nearer scope of one type hides the farther
    table->entries_.push_back(x);
  }
  if (!placed) table->entries_.push_back({h, t, e});
  return table;
}

// Stands in at the root, so a mounted element has a table and lookups can dereference inherited_
// without a check.
const std::shared_ptr<const InheritedTable>& InheritedTable::empty() {
  static const std::shared_ptr<const InheritedTable> none = std::make_shared<const InheritedTable>();
  return none;
}

void Element::updateInheritance() { inherited_ = parent_ ? parent_->inherited_ : InheritedTable::empty(); }

void Element::update(ViewPtr v) { view_ = std::move(v); }
void Element::removeDependencies() {
  for (auto* ie : dependencies_) ie->removeDependent(this);
  dependencies_.clear();
}

// Clears only this element's side of the link. InheritedElement::unmount calls it while looping
// over its dependents, so calling removeDependent from here would change the map under that loop.
void Element::forgetInherited(InheritedElement* ie) {
  std::erase(dependencies_, ie);
  std::erase_if(lifecycleDependencies_, [ie](const auto& d) { return d.first == ie; });
}

// Leaving the scopes stops them from notifying a parked subtree. The elements stay mounted and
// keep their children and states, so activate can bring them back.
void Element::deactivate() {
  removeDependencies();
  lifecycleDependencies_.clear();
  active_ = false;
  visitChildren([](Element* c) { c->deactivate(); });
}

// Schedules the whole moved subtree, since its lookups may now find other scopes. active_ must be
// set first, or markNeedsBuild would ignore the call; clearing dirty_ keeps it from returning
// early.
void Element::activate() {
  active_ = true;
  visitChildren([](Element* c) { c->activate(); });
  dirty_ = false;
  didChangeDependencies();
}

void Element::unmount() {
  removeDependencies();
  lifecycleDependencies_.clear();
  if (auto* gk = globalKeyOf(*view_)) owner_->unregisterGlobalKey(gk, this);
  // The owner's dirty list holds plain pointers, so a queued element must leave it before it is
  // destroyed.
  if (inDirtyList_) {
    inDirtyList_ = false;
    owner_->removeDirty(this);
  }
  active_ = false;
  mounted_ = false;
}

void Element::markNeedsBuild() {
  // A mark on an inactive element is dropped without loss, because activate schedules the element
  // again.
  if (!active_ || !owner_) return;
  // dirty_ alone is not enough: a new element starts dirty without being queued.
  if (dirty_ && inDirtyList_) return;
  dirty_ = true;
  owner_->scheduleBuildFor(this);
}

void Element::rebuild() {
  if (!active_ || !dirty_) return;
  if (owner_ && owner_->stats) owner_->stats->rebuilds++;
  performRebuild();
}

void Element::didChangeDependencies() { markNeedsBuild(); }
RenderObject* Element::renderObjectBelow() const {
  RenderObject* r = nullptr;
  // Takes the first child, in order, that yields a render object. The const_cast is needed because
  // visitChildren is not const; nothing is changed here.
  const_cast<Element*>(this)->visitChildren([&](Element* c) {
    if (!r) r = c->renderObjectBelow();
  });
  return r;
}

RenderObjectElement* Element::ancestorRenderObjectElement() const {
  for (Element* e = parent_; e; e = e->parent_)
    if (auto* r = dynamic_cast<RenderObjectElement*>(e)) return r;
  return nullptr;
}

// Records the link on both sides: the scope knows whom to notify, and this element knows where to
// sign off. With no such scope above, nothing is recorded and the result is null.
const View* Element::dependOnType(std::type_index t, std::optional<Aspect> aspect) {
  InheritedElement* ie = inherited_->find(t);
  if (!ie) return nullptr;
  ie->addDependent(this, aspect);
  addDependency(ie);
  if (recordingLifecycleDependencies_) lifecycleDependencies_.emplace_back(ie, aspect);
  return &ie->view();
}

const View* Element::findType(std::type_index t) const {
  auto* ie = inheritedElementOf(t);
  return ie ? &ie->view() : nullptr;
}

InheritedElement* Element::inheritedElementOf(std::type_index t) const {
  return inherited_->find(t);
}

std::unique_ptr<Element> Element::inflate(const ViewPtr& v) {
  if (auto* gk = globalKeyOf(*v)) {
    Element* existing = owner_->elementForGlobalKey(gk);
    if (existing && canUpdate(existing->view(), *v)) {
      // Re-parenting: the subtree moves with its state and render objects.
      std::unique_ptr<Element> e = owner_->takeInactive(existing);
      if (!e && existing->parent_) {
        // Must come before parent_ changes, since the old render ancestor is found through it.
        if (auto* are = existing->ancestorRenderObjectElement()) are->markRenderChildrenDirty();
        e = existing->parent_->forgetChild(existing);
        if (e) e->deactivate();
      }
      if (e) {
        e->parent_ = this;
        // Goes from the top down because each table is taken from the parent's. Moved under a
        // parent of depth 7, the element gets depth 8 and its children 9.
        std::function<void(Element*, int)> redepth = [&](Element* x, int d) {
          x->depth_ = d;
          x->updateInheritance();
          x->visitChildren([&](Element* c) { redepth(c, d + 1); });
        };
        redepth(e.get(), depth_ + 1);
        // Comes after the new depths and tables are in place, so that a state's activate hook
        // already sees the scopes of the new position.
        e->activate();
        if (auto* re = dynamic_cast<RenderObjectElement*>(e.get())) re->markRenderChildrenDirty();
        if (auto* are = e->ancestorRenderObjectElement()) are->markRenderChildrenDirty();
        if (e->view_ != v) e->update(v);
        return e;
      }
    }
  }
  std::unique_ptr<Element> e;
  try {
    e = v->createElement();
  } catch (...) {
    ErrorReporter::reportCurrent("widgets", "while creating an element");
    // Also covers a throwing createState, which runs in the StatefulElement constructor.
    e = mk<ErrorView>()->createElement();
  }
  e->mount(this, owner_);
  return e;
}

// Parks the child instead of destroying it, so that a view inflated later in the same build can
// still claim it by global key.
void Element::deactivateChild(std::unique_ptr<Element> child) {
  if (!child) return;
  if (auto* are = child->ancestorRenderObjectElement()) are->markRenderChildrenDirty();
  child->deactivate();
  owner_->addInactive(std::move(child));
}

Element* Element::updateChild(std::unique_ptr<Element>& slot, const ViewPtr& nv) {
  if (!nv) {
    if (slot) deactivateChild(std::move(slot));
    slot.reset();
    return nullptr;
  }
  if (slot) {
    // The same view object means unchanged configuration, so the subtree is skipped unless the
    // child itself is dirty. Returning a cached view from build therefore cuts a rebuild short.
    if (slot->view_ == nv) {
      if (slot->dirty_) slot->rebuild();
      return slot.get();
    }
    if (canUpdate(*slot->view_, *nv)) {
      slot->update(nv);
      return slot.get();
    }
    // Parking comes before inflating. If a child with a global key gets wrapped in a new parent
    // view, building that wrapper finds the old child in the inactive list and keeps its state.
    deactivateChild(std::move(slot));
  }
  slot = inflate(nv);
  return slot.get();
}

QString Element::dumpTree(int indent) {
  QString s = QString(indent * 2, ' ') + view_->describe() + "\n";
  visitChildren([&](Element* c) { s += c->dumpTree(indent + 1); });
  return s;
}

void ComponentElement::mount(Element* parent, BuildOwner* owner) {
  Element::mount(parent, owner);
  firstBuild();
}

void ComponentElement::performRebuild() {
  // Starts from no dependencies, so scopes that build no longer reads stop triggering rebuilds.
  // Those recorded in didChangeDependencies are put back, as that hook does not run on every
  // rebuild.
  removeDependencies();
  for (auto& [ie, aspect] : lifecycleDependencies_) {
    ie->addDependent(this, aspect);
    addDependency(ie);
  }
  ViewPtr built;
  try {
    built = build();
  } catch (...) {
    ErrorReporter::reportCurrent("widgets", "while building " + view_->describe());
    built = mk<ErrorView>();
  }
  // Cleared after build and before the child is updated: a mark made by build on its own element
  // is cancelled, while one made by a descendant during updateChild stands. A null result from
  // build removes the child.
  dirty_ = false;
  updateChild(child_, built);
}

std::unique_ptr<Element> ComponentElement::forgetChild(Element* c) {
  if (child_.get() == c) return std::move(child_);
  return nullptr;
}

void ComponentElement::unmount() {
  Element::unmount();
  if (child_) child_->unmount();
}

std::unique_ptr<Element> StatelessView::createElement() const { return std::make_unique<StatelessElement>(*this); }
ViewPtr StatelessElement::build() { return static_cast<const StatelessView&>(view()).build(*this); }
void StatelessElement::update(ViewPtr v) {
  Element::update(std::move(v));
  // rebuild returns at once on an element that is not dirty, so the flag is forced here.
  dirty_ = true;
  rebuild();
}

void StateBase::setState(const std::function<void()>& fn) {
  if (!mounted()) {
    Q_ASSERT_X(false, "setState", "called after dispose");
    return;
  }
  // On a deactivated element the change is still made, but no rebuild is queued until activate.
  if (fn) fn();
  element_->markNeedsBuild();
}

BuildContext& StateBase::context() const { return *element_; }
const View& StateBase::baseView() const { return element_->view(); }
std::unique_ptr<Element> StatefulView::createElement() const { return std::make_unique<StatefulElement>(*this); }
StatefulElement::StatefulElement(const StatefulView& v) : ComponentElement(v), state_(v.createState()) {
  // Set only after createState returns, so a state's constructor cannot use context() or view();
  // initState is the first hook that can.
  state_->element_ = this;
}

StatefulElement::~StatefulElement() {
  if (state_) state_->element_ = nullptr;
}

// Scopes read with dependOn in initState do not stay dependencies: nothing records them, and the
// rebuild that follows drops them. Reads in didChangeDependencies last.
void StatefulElement::firstBuild() {
  guarded("widgets", "in initState", [&] { state_->initState(); });
  dependenciesChanged_ = true;
  rebuild();
}

void StatefulElement::performRebuild() {
  if (dependenciesChanged_) {
    dependenciesChanged_ = false;
    removeDependencies();
    lifecycleDependencies_.clear();
    // While this is set, dependOnType also notes each read in lifecycleDependencies_, from which
    // ComponentElement::performRebuild restores it on later rebuilds.
    recordingLifecycleDependencies_ = true;
    guarded("widgets", "in didChangeDependencies", [&] { state_->didChangeDependencies(); });
    recordingLifecycleDependencies_ = false;
  }
  ComponentElement::performRebuild();
}

ViewPtr StatefulElement::build() { return state_->build(*this); }
void StatefulElement::update(ViewPtr v) {
  // Keeps the previous view alive for didUpdateView, which runs when view() already returns the
  // new one.
  ViewPtr old = view_;
  Element::update(std::move(v));
  guarded("widgets", "in didUpdateView", [&] { state_->didUpdateView(*old); });
  dirty_ = true;
  rebuild();
}

void StatefulElement::didChangeDependencies() {
  // Only sets a flag; the state's hook runs in performRebuild, so several scope changes before
  // that lead to one call.
  dependenciesChanged_ = true;
  Element::didChangeDependencies();
}

void StatefulElement::deactivate() {
  // The hook runs while the element is still active and has its dependencies. In activate the
  // order is reversed, so the hook there sees an active element.
  guarded("widgets", "in deactivate", [&] { state_->deactivate(); });
  ComponentElement::deactivate();
}

void StatefulElement::activate() {
  ComponentElement::activate();
  guarded("widgets", "in activate", [&] { state_->activate(); });
}

void StatefulElement::unmount() {
  // Descendants are unmounted first, so their states are disposed before this one. element_ is
  // cleared after dispose, which can therefore still use context() and view().
  ComponentElement::unmount();
  guarded("widgets", "in dispose", [&] { state_->dispose(); });
  state_->disposed_ = true;
  state_->element_ = nullptr;
}

std::unique_ptr<Element> InheritedView::createElement() const { return std::make_unique<InheritedElement>(*this); }
void InheritedElement::updateInheritance() {
  // The entry is stored under the view's exact type, so a lookup by a base class does not find it.
  // The element's own table includes itself.
  inherited_ = InheritedTable::with(parent_ ? parent_->inherited_.get() : nullptr, typeid(view()), this);
}

void InheritedElement::addDependent(Element* e, std::optional<Aspect> aspect) {
  auto it = dependents_.find(e);
  // Reading everything wins over reading parts. Aspects 1 and 2 collect as {1, 2}; a read without
  // an aspect turns that into nullopt, and a later aspect 3 leaves it so.
  if (!aspect) {
    dependents_[e] = std::nullopt;
  } else if (it == dependents_.end()) {
    dependents_[e] = std::set<Aspect>{*aspect};
  } else if (it->second) {
    it->second->insert(*aspect);
  }
}

void InheritedElement::update(ViewPtr v) {
  ViewPtr old = view_;
  Element::update(std::move(v));
  auto& nv = static_cast<const InheritedView&>(view());
  auto& ov = static_cast<const InheritedView&>(*old);
  if (nv.updateShouldNotify(ov)) {
    // Works on a copy, so that a notified element may change dependents_ without breaking the
    // loop.
    auto deps = dependents_;
    for (auto& [e, aspects] : deps) {
      bool notify = true;
      // Consulted only for dependents that named aspects, and only once updateShouldNotify has
      // returned true.
      if (aspects) notify = nv.updateShouldNotifyDependent(ov, *aspects);
      if (notify) e->didChangeDependencies();
    }
  }
  dirty_ = true;
  rebuild();
}

// Skips updateShouldNotify and the aspects, since there is no old view to compare with.
void InheritedElement::notifyAllDependents() {
  auto deps = dependents_;
  for (auto& [e, aspects] : deps) e->didChangeDependencies();
}

void InheritedElement::unmount() {
  for (auto& [e, a] : dependents_) e->forgetInherited(this);
  dependents_.clear();
  ComponentElement::unmount();
}

namespace {
// The listener captures this element, so it must be removed before the element goes away; unmount
// does that.
class InheritedNotifierElement : public InheritedElement {
 public:
  using InheritedElement::InheritedElement;
  void mount(Element* p, BuildOwner* o) override {
    InheritedElement::mount(p, o);
    listen();
  }
  void update(ViewPtr v) override {
    // Read before the update, as notifier() looks at the current view. The old notifier is still
    // called after the new view is in place, so it must live until then. Its token has to be used
    // before listen overwrites it.
    auto* oldN = notifier();
    InheritedElement::update(std::move(v));
    if (oldN != notifier()) {
      if (oldN) oldN->removeListener(token_);
      listen();
    }
  }
  void unmount() override {
    if (notifier()) notifier()->removeListener(token_);
    InheritedElement::unmount();
  }

 private:
  Listenable* notifier() const { return static_cast<const InheritedNotifier&>(view()).notifier; }
  void listen() {
    if (notifier()) token_ = notifier()->addListener([this] { notifyAllDependents(); });
  }
  int token_ = 0;
};

class NotificationListenerElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
};
}  // namespace

std::unique_ptr<Element> InheritedNotifier::createElement() const {
  return std::make_unique<InheritedNotifierElement>(*this);
}

std::unique_ptr<Element> NotificationListenerBase::createElement() const {
  return std::make_unique<NotificationListenerElement>(*this);
}

std::unique_ptr<Element> RenderObjectView::createElement() const { return std::make_unique<RenderObjectElement>(*this); }
RenderObjectElement::RenderObjectElement(const RenderObjectView& v) : Element(v) {}

RenderObjectElement::~RenderObjectElement() {
  // Children are destroyed while this render object still exists, because their destructors detach
  // from it.
  children_.clear();
  if (ro_ && ro_->parent()) ro_->parent()->removeRenderChild(ro_);
}

void RenderObjectElement::mount(Element* parent, BuildOwner* owner) {
  Element::mount(parent, owner);
  auto& v = static_cast<const RenderObjectView&>(view());
  renderObject_ = v.createRenderObject(*this);
  // Set before the children mount, since their mounting queues this element for a sync that needs
  // the render object. dirty_ is cleared because the new object was just made from the current
  // view.
  ro_ = renderObject_.get();
  dirty_ = false;
  updateChildren(v.childViews());
  markRenderChildrenDirty();
  attachToRenderParent();
}

void RenderObjectElement::attachToRenderParent() {
  if (auto* are = ancestorRenderObjectElement()) are->markRenderChildrenDirty();
}

void RenderObjectElement::markRenderChildrenDirty() {
  if (owner_) owner_->addRenderSync(this);
}

// Each child contributes at most one render object, the first at or below it. If the second of
// three children has none, the list holds the other two in order.
void RenderObjectElement::syncRenderChildren() {
  if (!ro_) return;
  std::vector<RenderObject*> list;
  for (auto& c : children_)
    if (auto* r = c->renderObjectBelow()) list.push_back(r);
  ro_->setRenderChildren(list);
}

void RenderObjectElement::update(ViewPtr v) {
  Element::update(std::move(v));
  auto& rv = static_cast<const RenderObjectView&>(view());
  guarded("widgets", "while updating a render object", [&] { rv.updateRenderObject(*this, *ro_); });
  updateChildren(rv.childViews());
  dirty_ = false;
}

// Runs when a dependency changed but the view did not, so only the render object is updated; the
// child views come from the same view and are left alone.
void RenderObjectElement::performRebuild() {
  auto& rv = static_cast<const RenderObjectView&>(view());
  guarded("widgets", "while updating a render object", [&] { rv.updateRenderObject(*this, *ro_); });
  dirty_ = false;
}

void RenderObjectElement::visitChildren(const std::function<void(Element*)>& fn) {
  for (auto& c : children_) fn(c.get());
}

std::unique_ptr<Element> RenderObjectElement::forgetChild(Element* c) {
  for (auto it = children_.begin(); it != children_.end(); ++it)
    if (it->get() == c) {
      // Moved out before the erase, which would otherwise destroy the element along with its slot.
      auto e = std::move(*it);
      children_.erase(it);
      markRenderChildrenDirty();
      return e;
    }
  return nullptr;
}

void RenderObjectElement::updateChildren(const Views& views) {
  // Keyed children match by key; the others in order among the unkeyed.
  std::vector<std::unique_ptr<Element>> old = std::move(children_);
  children_.clear();
  children_.resize(views.size());
  std::vector<bool> used(old.size(), false);
  size_t nextUnkeyed = 0;
  bool changed = old.size() != views.size();
  for (size_t i = 0; i < views.size(); ++i) {
    const ViewPtr& v = views[i];
    if (!v) continue;
    int match = -1;
    if (v->key) {
      // Takes the first unused match, so with duplicate keys no old child is used twice.
      for (size_t j = 0; j < old.size(); ++j)
        if (!used[j] && old[j] && old[j]->view().key && canUpdate(old[j]->view(), *v)) { match = int(j); break; }
    } else {
      // The cursor stays put on a type mismatch. Old A, B against new C, A, B makes C afresh and
      // reuses both. Old C, A against new A stays at C, so A is made anew and loses its state; a
      // key avoids that.
      while (nextUnkeyed < old.size() && (used[nextUnkeyed] || !old[nextUnkeyed] || old[nextUnkeyed]->view().key))
        ++nextUnkeyed;
      if (nextUnkeyed < old.size() && canUpdate(old[nextUnkeyed]->view(), *v)) match = int(nextUnkeyed);
    }
    if (match >= 0) {
      used[size_t(match)] = true;
      if (size_t(match) != i) changed = true;
      children_[i] = std::move(old[size_t(match)]);
      // A child can keep its place yet end up with another render object below it, which also
      // calls for a sync.
      RenderObject* before = children_[i]->renderObjectBelow();
      updateChild(children_[i], v);
      if (children_[i]->renderObjectBelow() != before) changed = true;
    } else {
      changed = true;
      updateChild(children_[i], v);
    }
  }
  for (size_t j = 0; j < old.size(); ++j)
    if (!used[j] && old[j]) deactivateChild(std::move(old[j]));
  // Null views left empty slots; dropping them keeps the rule that children_ holds no null, on
  // which visitChildren relies.
  std::erase_if(children_, [](const std::unique_ptr<Element>& e) { return !e; });
  if (changed) markRenderChildrenDirty();
}

void RenderObjectElement::deactivate() { Element::deactivate(); }
void RenderObjectElement::activate() { Element::activate(); }
void RenderObjectElement::unmount() {
  Element::unmount();
  for (auto& c : children_) c->unmount();
  // The sync queue holds plain pointers, so this element must leave it before it is destroyed.
  if (owner_) owner_->forgetRenderSync(this);
  if (renderObject_) {
    // Runs while the render object is still alive and before it is taken out of its parent, so the
    // view can release what it tied to it.
    static_cast<const RenderObjectView&>(view()).didUnmountRenderObject(*renderObject_);
    if (renderObject_->parent()) renderObject_->parent()->removeRenderChild(renderObject_.get());
    if (renderObject_->attached()) renderObject_->detach();
  }
}

void BuildOwner::scheduleBuildFor(Element* e) {
  if (e->inDirtyList_) {
    dirtyNeedsResort_ = true;
    return;
  }
  // Asks for a build only when the first element enters an idle list; during a build the running
  // loop picks up new entries by itself.
  if (!building_ && dirty_.empty() && onBuildScheduled) onBuildScheduled();
  e->inDirtyList_ = true;
  dirty_.push_back(e);
  dirtyNeedsResort_ = true;
}

void BuildOwner::buildScope(Element* context, const std::function<void()>& callback) {
  // Scopes may nest. An inner one also drains the dirty list but leaves the render sync to the
  // outermost.
  bool wasBuilding = building_;
  building_ = true;
  if (callback) guarded("widgets", "in a build scope callback", callback);
  while (!dirty_.empty()) {
    std::vector<Element*> batch = std::move(dirty_);
    dirty_.clear();
    // Parents go first because rebuilding one may update its dirty child on the way, which then
    // fails the test below and is not built twice. Depths 5, 2, 3 run as 2, 3, 5.
    std::stable_sort(batch.begin(), batch.end(), [](Element* a, Element* b) { return a->depth_ < b->depth_; });
    for (size_t i = 0; i < batch.size(); ++i) {
      Element* e = batch[i];
      // Cleared before the rebuild, so that a mark made during it can queue the element again.
      e->inDirtyList_ = false;
      // Deeper elements dirtied meanwhile join this batch in order.
      if (!dirty_.empty()) {
        for (Element* d : dirty_) batch.push_back(d);
        dirty_.clear();
        // Sorts only what follows i: the element at i is already chosen and those before it are
        // done.
        std::stable_sort(batch.begin() + long(i) + 1, batch.end(),
                         [](Element* a, Element* b) { return a->depth_ < b->depth_; });
      }
      // Elements removed during this pass are parked, not destroyed, so the pointers in the batch
      // stay valid and these flags are enough to skip them.
      if (e->mounted_ && e->active_ && e->dirty_) e->rebuild();
    }
  }
  building_ = wasBuilding;
  if (!wasBuilding) flushRenderSync();
}

void BuildOwner::flushRenderSync() {
  while (!renderSync_.empty()) {
    // The set is taken over first, since a sync may queue further elements; the loop runs until
    // none are left.
    auto list = std::move(renderSync_);
    renderSync_.clear();
    for (auto* e : list)
      if (e->mounted_ && e->active_) e->syncRenderChildren();
  }
}

void BuildOwner::finalizeTree() {
  // Render parents let go of removed children before the elements owning those render objects are
  // destroyed.
  flushRenderSync();
  while (!inactive_.empty()) {
    auto list = std::move(inactive_);
    inactive_.clear();
    for (auto& e : list) {
      if (e->mounted_) e->unmount();
      std::erase(dirty_, e.get());
    }
    list.clear();
  }
}

void BuildOwner::registerGlobalKey(const GlobalKeyBase* k, Element* e) { globalRegistry()[k] = e; }
void BuildOwner::unregisterGlobalKey(const GlobalKeyBase* k, Element* e) {
  auto it = globalRegistry().find(k);
  // The key may already belong to a newer element that replaced this one under the same key; that
  // entry must stay.
  if (it != globalRegistry().end() && it->second == e) globalRegistry().erase(it);
}

Element* BuildOwner::elementForGlobalKey(const GlobalKeyBase* k) const {
  auto it = globalRegistry().find(k);
  return it == globalRegistry().end() ? nullptr : it->second;
}

void BuildOwner::addInactive(std::unique_ptr<Element> e) { inactive_.push_back(std::move(e)); }
// Finds only the top element of a parked subtree. One nested deeper gives null, and inflate then
// takes it from its parent.
std::unique_ptr<Element> BuildOwner::takeInactive(Element* e) {
  for (auto it = inactive_.begin(); it != inactive_.end(); ++it)
    if (it->get() == e) {
      auto r = std::move(*it);
      inactive_.erase(it);
      return r;
    }
  return nullptr;
}

}  // namespace tk
