/*
 * Carries a state container down the element tree and rebuilds consumers when something they
 * watched changes. A provider scope uses the container it was given or creates a child of the
 * nearest one, and publishes it through an inherited view. A consumer binds a watch session to the
 * container it finds, and its build watches providers through that session. In both states
 * didChangeDependencies() has to run before build(), since it sets up the child container or the
 * session.
 */
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/state/container.h"
#include <memory>
#include <utility>

namespace tk {
namespace {
class ContainerScope : public InheritedView {
 public:
  ContainerScope(sc::Container* c, ViewPtr child) : InheritedView(std::move(child)), container(c) {}
  sc::Container* container;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const ContainerScope&>(old).container != container;
  }
};

class ProviderScopeState : public State<ProviderScope> {
 public:
  void didChangeDependencies() override {
    // The child container is created once and kept through later dependency changes. If no parent
    // was found, owned_ is still null and the next change tries again; until then the scope
    // publishes a null container.
    if (view().container || owned_) return;
    sc::Container* parent = ProviderScope::containerOf(context());
    if (!parent) {
      ErrorReporter::report({"state", "ProviderScope", "A scope with overrides needs a ProviderScope above it"});
      return;
    }
    owned_ = parent->scope(view().overrides);
  }
  void dispose() override {
    if (owned_) owned_->dispose();
    owned_.reset();
  }
  ViewPtr build(BuildContext&) override {
    sc::Container* c = view().container ? view().container : owned_.get();
    return mk<ContainerScope>(c, view().child);
  }

 private:
  std::unique_ptr<sc::Container> owned_;
};

class ConsumerState : public State<ConsumerView>, public sc::Watcher {
 public:
  void dependencyChanged() override {
    if (mounted()) setState();
  }
  void didChangeDependencies() override {
    sc::Container* c = ProviderScope::containerOf(context());
    // The session belongs to one container, so it is replaced only when the container changes. A
    // null container leaves no session, which build() reports.
    if (c != container_) {
      session_.reset();
      container_ = c;
      if (c) session_ = std::make_unique<sc::WatchSession>(*c, *this);
    }
  }
  void dispose() override { session_.reset(); }
  ViewPtr build(BuildContext& ctx) override {
    if (!session_) {
      ErrorReporter::report({"state", "Consumer", "No ProviderScope above this consumer"});
      return mk<StatelessLeaf>();
    }
    session_->begin();
    ViewPtr v;
    try {
      WatchRef ref(*session_);
      v = view().build(ctx, ref);
    } catch (...) {
      // Every begin() needs its end(), also when the builder throws; the exception then goes on to
      // the caller.
      session_->end();
      throw;
    }
    session_->end();
    return v;
  }

 private:
  struct StatelessLeaf : LeafRenderObjectView {
    std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return std::make_unique<RenderBox>(); }
  };
  sc::Container* container_ = nullptr;
  std::unique_ptr<sc::WatchSession> session_;
};
}  // namespace

std::unique_ptr<StateBase> ProviderScope::createState() const { return std::make_unique<ProviderScopeState>(); }
std::unique_ptr<StateBase> ConsumerView::createState() const { return std::make_unique<ConsumerState>(); }
sc::Container* ProviderScope::containerOf(BuildContext& ctx) {
  auto* s = ctx.dependOn<ContainerScope>();
  return s ? s->container : nullptr;
}

}  // namespace tk
