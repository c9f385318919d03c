#pragma once
// Tabs: a controller holding the selected tab and an animation of the fractional tab position,
// and a paged view with one page per tab that follows the controller and drives it back when the
// user swipes. Jumps over several tabs slide only one page width.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"

#include <memory>
#include <optional>

namespace tessel {

// Owned by the page that shows the tabs; its animation runs on that page's tickers.
class TabController : public tk::ChangeNotifier {
 public:
  TabController(int length, tk::TickerProvider* vsync, int initialIndex = 0);
  ~TabController() override;
  int length() const { return length_; }
  int index() const { return index_; }
  int previousIndex() const { return previousIndex_; }
  bool indexIsChanging() const { return changing_ > 0; }
  // The tab position, equal to the index at rest; null after dispose.
  tk::AnimationController* animation() const { return animation_.get(); }
  // Changes the index at once.
  void setIndex(int value) { changeIndex(value, std::nullopt, nullptr); }
  // Moves to a tab over `duration` (300 ms) on the ease curve.
  void animateTo(int value, tk::Duration duration = tk::ms(300), tk::CurvePtr curve = tk::curves::ease);
  double offset() const;
  void setOffset(double value);
  void dispose() override;

 private:
  void changeIndex(int value, std::optional<tk::Duration> duration, tk::CurvePtr curve);
  int length_, index_, previousIndex_;
  int changing_ = 0;
  std::unique_ptr<tk::AnimationController> animation_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One page per tab; each page is a tab panel. The controller belongs to the caller.
class TabBarView : public tk::StatefulView {
 public:
  TabBarView(TabController* controller, tk::Views children) : controller(controller), children(std::move(children)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  TabController* controller;
  tk::Views children;
};

}  // namespace tessel
