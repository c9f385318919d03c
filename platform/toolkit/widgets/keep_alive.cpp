/*
 * Keeps a lazy-list item alive for as long as something inside it asks. AutomaticKeepAliveState
 * owns a Keeper, gives its config to the item's parent data and passes the Keeper down through a
 * scope. requestKeepAlive finds that scope, counts a holder and raises the flag; the last handle
 * released lowers it and asks for a new layout.
 */
#include "platform/toolkit/widgets/keep_alive.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <memory>
#include <utility>

namespace tk {

std::shared_ptr<ParentDataView> KeepAlive(bool keep, ViewPtr child) {
  auto c = std::make_shared<KeepAliveConfig>();
  c->keepAlive = keep;
  return mk<ParentDataView>(c, std::move(child));
}

namespace {
// The keep-alive flag of one item, shared by its parent data and the handles that hold it.
struct Keeper {
  // KeepAliveConfig defaults to true, so the flag is lowered here until a first request raises it.
  std::shared_ptr<KeepAliveConfig> config = [] {
    auto c = std::make_shared<KeepAliveConfig>();
    c->keepAlive = false;
    return c;
  }();
  int holders = 0;
  Element* element = nullptr;
};

class KeepAliveRequestScope : public InheritedView {
 public:
  KeepAliveRequestScope(std::shared_ptr<Keeper> k, ViewPtr child) : InheritedView(std::move(child)), keeper(std::move(k)) {}
  std::shared_ptr<Keeper> keeper;
  // The state hands the same Keeper to every scope it builds, so dependents have nothing new to
  // learn.
  bool updateShouldNotify(const InheritedView&) const override { return false; }
};

class KeeperHandle : public KeepAliveHandle {
 public:
  explicit KeeperHandle(std::weak_ptr<Keeper> k) : keeper_(std::move(k)) {}
  ~KeeperHandle() override { release(); }
  void release() override {
    // keeper_ is cleared at once, so a second release, such as the destructor's after an explicit
    // one, does not count down again.
    auto k = keeper_.lock();
    keeper_.reset();
    // With two handles, the first release takes holders from 2 to 1 and stops here; the second
    // reaches 0 and goes on.
    if (!k || --k->holders > 0) return;
    k->config->keepAlive = false;
    // A hidden item that is no longer kept goes at the list's next layout.
    if (k->element)
      if (auto* r = k->element->renderObjectBelow(); r && r->parent()) r->parent()->markNeedsLayout();
  }

 private:
  // Weak, so a handle may outlive its item; release then does nothing.
  std::weak_ptr<Keeper> keeper_;
};

class AutomaticKeepAliveState : public State<AutomaticKeepAlive> {
 public:
  void initState() override { keeper_->element = dynamic_cast<Element*>(&context()); }
  // A handle released during or after disposal must not reach the element, so the pointer is
  // cleared.
  void dispose() override { keeper_->element = nullptr; }
  ViewPtr build(BuildContext&) override {
    return mk<ParentDataView>(keeper_->config, mk<KeepAliveRequestScope>(keeper_, view().child));
  }

 private:
  std::shared_ptr<Keeper> keeper_ = std::make_shared<Keeper>();
};
}  // namespace

std::unique_ptr<StateBase> AutomaticKeepAlive::createState() const { return std::make_unique<AutomaticKeepAliveState>(); }
std::shared_ptr<KeepAliveHandle> requestKeepAlive(BuildContext& ctx) {
  const auto* scope = ctx.find<KeepAliveRequestScope>();
  if (!scope) return nullptr;
  ++scope->keeper->holders;
  scope->keeper->config->keepAlive = true;
  return std::make_shared<KeeperHandle>(scope->keeper);
}

}  // namespace tk
