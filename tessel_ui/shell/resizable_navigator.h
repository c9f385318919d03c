#pragma once
// A sheet's page navigator sized to the natural size of the page it shows, animated between pages
// on push, pop, removal, replacement and drag-back. Sizes are read at every frame, so a page whose
// content still changes size during a transition is followed without a jump. Routes feed their
// events and content sizes in through ResizableNavigatorRouteMixin.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"

#include <functional>
#include <map>
#include <optional>

namespace tessel {

// The content sizes of a navigator's routes and the size the navigator's box takes now. Owned by
// the NavigatorResizable state; routes hold a plain pointer and forget it when disposed.
class RouteSizes : public tk::ChangeNotifier {
 public:
  ~RouteSizes() override;
  // The box's size: the running interpolation, else the current route's size; the last finite
  // size (or an infinite one) when that is not finite.
  tk::Size value();
  const tk::Route* current() const { return current_; }

  void didInstall(tk::Route* route);
  void didAdd(tk::Route* route);
  void didPush(tk::TransitionRoute* route);
  void didReplace(tk::Route* route, tk::Route* old);
  void didChangePrevious(tk::Route* route, tk::Route* previous);
  void didChangeNext(tk::Route* route, tk::Route* next);
  void uncover(tk::Route* route, tk::Route* next);
  void didDispose(tk::Route* route);
  void didStartDragBack(tk::TransitionRoute* route);
  void didEndDragBack(tk::Route* route);
  void didChangeContentSize(tk::Route* route, tk::Size size);
  void dispose() override;

  // The sizes of the navigator above `ctx`; none without a NavigatorResizable. No dependency.
  static RouteSizes* of(tk::BuildContext& ctx);

 private:
  struct Interpolation {
    tk::Animation* driver;
    std::function<tk::Size()> begin, end;
    int token = 0;
  };
  void settle(tk::Route* route);
  void interpolate(tk::Animation* driver, std::function<tk::Size()> begin, std::function<tk::Size()> end);
  void stopInterpolation();
  tk::Size sizeOf(tk::Route* r) const;
  void watchStatus(tk::Animation* a, std::function<bool(tk::AnimationStatus)> onStatus);
  void dropWatches();

  std::map<tk::Route*, tk::Size> sizes_;
  std::map<tk::Route*, tk::Route*> previous_, next_;
  tk::Route* current_ = nullptr;
  std::optional<Interpolation> interpolation_;
  std::optional<std::pair<tk::Animation*, tk::Route*>> dragBack_;
  std::optional<tk::Size> last_;
  std::vector<std::pair<tk::Animation*, int>> statusWatches_;
};

// Sizes `navigator` to its current page; its state owns the RouteSizes.
class NavigatorResizable : public tk::StatefulView {
 public:
  explicit NavigatorResizable(tk::ViewPtr navigator) : navigator(std::move(navigator)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr navigator;
};

// Wraps a page's content so that its natural size is reported for `route`.
tk::ViewPtr resizableContent(tk::Route* route, RouteSizes* sizes, tk::ViewPtr child);

// Mixed into a page route (Base derives from tk::TransitionRoute) to feed its navigator's sizes.
template <class Base>
class ResizableNavigatorRouteMixin : public Base {
 public:
  using Base::Base;
  void install() override {
    Base::install();
    if (auto* nav = this->navigator(); nav && nav->mounted()) sizes_ = RouteSizes::of(nav->context());
    if (sizes_) sizes_->didInstall(this);
  }
  void didAdd() override {
    Base::didAdd();
    if (sizes_) sizes_->didAdd(this);
  }
  void didPush() override {
    Base::didPush();
    if (sizes_) sizes_->didPush(this);
  }
  void didReplace(tk::Route* old) override {
    Base::didReplace(old);
    if (sizes_) sizes_->didReplace(this, old);
  }
  void didChangePrevious(tk::Route* previous) override {
    Base::didChangePrevious(previous);
    if (sizes_) sizes_->didChangePrevious(this, previous);
  }
  void didChangeNext(tk::Route* next) override {
    Base::didChangeNext(next);
    if (sizes_) sizes_->didChangeNext(this, next);
  }
  void didPopNext(tk::Route* next) override {
    Base::didPopNext(next);
    if (sizes_) sizes_->uncover(this, next);
  }
  void dispose() override {
    if (sizes_) sizes_->didDispose(this);
    sizes_ = nullptr;
    Base::dispose();
  }
  // The page content, measured for this route.
  tk::ViewPtr resizable(tk::ViewPtr child) { return resizableContent(this, sizes_, std::move(child)); }
  RouteSizes* routeSizes() const { return sizes_; }

 private:
  RouteSizes* sizes_ = nullptr;
};

}  // namespace tessel
