#pragma once
// The shared-element (hero) transition controller and its scope.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include <utility>

namespace tk {

class Route;

// Hears a navigator's pushes, pops, removals and replacements to fly shared elements between the
// routes. Nothing in this program marks an element as shared, so no transition finds a pair to
// fly: the controller counts the transitions it heard and starts no flight. Owned by whoever
// created it (the kit root's state); the navigator only points to it. Disposed explicitly.
class HeroController : public NavigatorObserver {
 public:
  void didPush(Route* route, Route* previous) override { heard(); }
  void didPop(Route* route, Route* previous) override { heard(); }
  void didRemove(Route* route, Route* previous) override { heard(); }
  void didReplace(Route* newRoute, Route* oldRoute) override { heard(); }
  // Transitions heard, and the flights started for them (always none).
  int transitionsHeard() const { return heard_; }
  int flightsStarted() const { return 0; }
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  void heard();
  int heard_ = 0;
  bool disposed_ = false;
};

// Gives the hero controller to the navigators below; owns nothing.
class HeroControllerScope : public InheritedView {
 public:
  HeroControllerScope(HeroController* controller, ViewPtr child) : InheritedView(std::move(child)), controller(controller) {}
  HeroController* controller;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const HeroControllerScope&>(old).controller != controller;
  }
  // The nearest controller, or null.
  static HeroController* of(BuildContext& ctx);
};

}  // namespace tk
