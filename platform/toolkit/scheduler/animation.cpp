/*
 * Implements the status listener list and the animations that wrap a parent. Each wrapper
 * registers one value listener and one status listener with its parent, keeps both tokens and
 * gives them back when it detaches. The callbacks capture `this`, so a wrapper must not go away
 * while still registered.
 */
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/scheduler/curves.h"
#include <algorithm>
#include <functional>
#include <utility>

namespace tk {

int Animation::addStatusListener(std::function<void(AnimationStatus)> l) {
  status_.push_back({nextStatus_, std::move(l)});
  return nextStatus_++;
}

void Animation::removeStatusListener(int token) {
  std::erase_if(status_, [token](auto& p) { return p.first == token; });
}

void Animation::notifyStatusListeners(AnimationStatus s) {
  // Walks a copy because a listener may add or remove listeners while it runs, which would
  // invalidate the iteration. A change made during a round takes effect from the next one.
  auto copy = status_;
  for (auto& [t, f] : copy) guarded("animation", "while notifying status listeners", [&] { f(s); });
}

CurvedAnimation::CurvedAnimation(Animation* parent, CurvePtr curve, CurvePtr reverseCurve)
    : parent_(parent), curve_(std::move(curve)), reverse_(std::move(reverseCurve)) {
  token_ = parent_->addListener([this] { notifyListeners(); });
  statusToken_ = parent_->addStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::forward || s == AnimationStatus::reverse) curveDirection_ = s;
    else curveDirection_.reset();
    notifyStatusListeners(s);
  });
}

CurvedAnimation::~CurvedAnimation() { dispose(); }
void CurvedAnimation::dispose() {
  if (parent_) {
    parent_->removeListener(token_);
    parent_->removeStatusListener(statusToken_);
    // Marks the wrapper as detached, so the destructor's call after an explicit dispose() does not
    // touch the parent again.
    parent_ = nullptr;
  }
  ChangeNotifier::dispose();
}

double CurvedAnimation::value() const {
  if (!parent_) return 0;
  double t = parent_->value();
  // The remembered direction wins over the parent's status. A controller sets its final status
  // before it sends the last value, and that value must still go through the curve of the run. The
  // parent's status serves when this object was created in the middle of a run.
  bool rev = reverse_ && curveDirection_.value_or(parent_->status()) == AnimationStatus::reverse;
  const CurvePtr& c = rev ? reverse_ : curve_;
  return c ? c->transform(t) : t;
}

ReverseAnimation::ReverseAnimation(Animation* p) : parent_(p) {
  token_ = parent_->addListener([this] { notifyListeners(); });
  // The parent's status is ignored in favour of status(), which mirrors it.
  statusToken_ = parent_->addStatusListener([this](AnimationStatus) { notifyStatusListeners(status()); });
}

ReverseAnimation::~ReverseAnimation() {
  parent_->removeListener(token_);
  parent_->removeStatusListener(statusToken_);
}

AnimationStatus ReverseAnimation::status() const {
  switch (parent_->status()) {
    case AnimationStatus::forward: return AnimationStatus::reverse;
    case AnimationStatus::reverse: return AnimationStatus::forward;
    case AnimationStatus::completed: return AnimationStatus::dismissed;
    case AnimationStatus::dismissed: return AnimationStatus::completed;
  }
  return AnimationStatus::dismissed;
}

ProxyAnimation::ProxyAnimation(Animation* p) : parent_(p) { attach(); }
ProxyAnimation::~ProxyAnimation() { detach(); }
void ProxyAnimation::attach() {
  if (!parent_) return;
  token_ = parent_->addListener([this] { notifyListeners(); });
  statusToken_ = parent_->addStatusListener([this](AnimationStatus s) { notifyStatusListeners(s); });
}

void ProxyAnimation::detach() {
  if (!parent_) return;
  parent_->removeListener(token_);
  parent_->removeStatusListener(statusToken_);
}

void ProxyAnimation::setParent(Animation* p) {
  // Setting the same parent again changes nothing and sends no notification.
  if (p == parent_) return;
  double oldValue = value();
  AnimationStatus oldStatus = status();
  // Must be read before the parent is replaced. Going from a parent at 0.4 to none keeps the value
  // at 0.4, so only a status change is reported.
  if (parent_) stopped_ = parent_->value();
  detach();
  parent_ = p;
  attach();
  if (value() != oldValue) notifyListeners();
  if (status() != oldStatus) notifyStatusListeners(status());
}

}  // namespace tk
