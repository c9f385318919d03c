/*
 * Holds a keep-alive handle from the state's first dependency pass until dispose and builds the
 * child unchanged.
 */
#include "tessel_ui/theme/keep_scope.h"

#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/keep_alive.h"

namespace tessel {

namespace {
class KeepScopeState : public tk::State<KeepScope> {
 public:
  void didChangeDependencies() override {
    // This callback can run again when dependencies change; the flag keeps it to one request, even
    // if that returned no handle.
    if (!asked_) {
      asked_ = true;
      handle_ = tk::requestKeepAlive(context());
    }
  }
  void dispose() override {
    if (handle_) handle_->release();
    handle_.reset();
  }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  bool asked_ = false;
  std::shared_ptr<tk::KeepAliveHandle> handle_;
};
}  // namespace

std::unique_ptr<tk::StateBase> KeepScope::createState() const { return std::make_unique<KeepScopeState>(); }

}  // namespace tessel
