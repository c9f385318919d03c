/*
 * Ties a rebuild to a notifier outside the view tree. The state adds one listener when it starts,
 * moves it when an update brings a different listenable, and removes it on dispose.
 */
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {
namespace {
class ListenableBuilderState : public State<ListenableBuilder> {
 public:
  void initState() override { listen(view().listenable); }
  void didUpdateView(const View& old) override {
    auto* o = static_cast<const ListenableBuilder&>(old).listenable;
    // Compared by address, so a parent rebuild with the same listenable keeps the existing
    // subscription and token.
    if (o != view().listenable) {
      if (o) o->removeListener(token_);
      listen(view().listenable);
    }
  }
  void dispose() override {
    if (view().listenable) view().listenable->removeListener(token_);
  }
  ViewPtr build(BuildContext& ctx) override { return view().builder(ctx, view().child); }

 private:
  void listen(Listenable* l) {
    if (l) token_ = l->addListener([this] { if (mounted()) setState(); });
  }
  int token_ = 0;
};
}  // namespace

std::unique_ptr<StateBase> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

}  // namespace tk
