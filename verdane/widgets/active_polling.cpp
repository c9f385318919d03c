#include "verdane/widgets/active_polling.h"

namespace ks::widgets {

namespace {

class TickBuilderState : public ActivePollingState<TickBuilder> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override { return view().builder(ctx, tick_); }
  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    const bool allowedBefore = canPoll();
    ActivePollingState::didChangeAppLifecycleState(state);
    // Back in the foreground: refresh at once rather than after a full interval.
    if (!allowedBefore && canPoll()) setState([this] { ++tick_; });
  }

 protected:
  rt::Future<void> poll(std::function<bool()>) override {
    setState([this] { ++tick_; });
    rt::Completer<void> done;
    done.complete();
    return done.future();
  }
  // A new interval takes effect at the next start: one chain of ticks keeps the one it began with.
  rt::Millis pollInterval() const override {
    if (intervalGeneration_ != pollGeneration()) {
      intervalGeneration_ = pollGeneration();
      interval_ = view().interval;
    }
    return interval_;
  }
  bool pollOnStart() const override { return false; }

 private:
  int tick_ = 0;
  mutable quint64 intervalGeneration_ = 0;
  mutable rt::Millis interval_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> TickBuilder::createState() const { return std::make_unique<TickBuilderState>(); }

}  // namespace ks::widgets
