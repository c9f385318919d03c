#pragma once
// Animations: values over time with status listeners, curved, reversed or proxied.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/scheduler/curves.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// Where an animation is: at its start, running either way, or at its end.
enum class AnimationStatus { dismissed, forward, reverse, completed };

// A value over time: listeners hear every new value, status listeners every new status.
class Animation : public ChangeNotifier {
 public:
  virtual double value() const = 0;
  virtual AnimationStatus status() const = 0;
  bool isCompleted() const { return status() == AnimationStatus::completed; }
  bool isDismissed() const { return status() == AnimationStatus::dismissed; }
  bool isAnimating() const { return status() == AnimationStatus::forward || status() == AnimationStatus::reverse; }
  int addStatusListener(std::function<void(AnimationStatus)> l);
  void removeStatusListener(int token);

 protected:
  void notifyStatusListeners(AnimationStatus s);

 private:
  std::vector<std::pair<int, std::function<void(AnimationStatus)>>> status_;
  int nextStatus_ = 1;
};

// Animations are shared by the views that read them.
using AnimationPtr = std::shared_ptr<Animation>;

// A fixed value that never changes.
class AlwaysStoppedAnimation : public Animation {
 public:
  explicit AlwaysStoppedAnimation(double v) : v_(v) {}
  double value() const override { return v_; }
  AnimationStatus status() const override { return AnimationStatus::forward; }

 private:
  double v_;
};

// Applies a curve (and its own reverse curve while reversing) to a parent animation.
class CurvedAnimation : public Animation {
 public:
  CurvedAnimation(Animation* parent, CurvePtr curve, CurvePtr reverseCurve = {});
  ~CurvedAnimation() override;
  double value() const override;
  AnimationStatus status() const override { return parent_->status(); }
  void dispose() override;

 private:
  Animation* parent_;
  CurvePtr curve_, reverse_;
  int token_ = 0, statusToken_ = 0;
  std::optional<AnimationStatus> curveDirection_;
};

// Its parent run backwards: 1 - value, with the status mirrored. The parent outlives it.
class ReverseAnimation : public Animation {
 public:
  explicit ReverseAnimation(Animation* parent);
  ~ReverseAnimation() override;
  double value() const override { return 1.0 - parent_->value(); }
  AnimationStatus status() const override;

 private:
  Animation* parent_;
  int token_ = 0, statusToken_ = 0;
};

// An animation whose parent can be swapped.
class ProxyAnimation : public Animation {
 public:
  explicit ProxyAnimation(Animation* parent = nullptr);
  ~ProxyAnimation() override;
  void setParent(Animation* parent);
  Animation* parent() const { return parent_; }
  double value() const override { return parent_ ? parent_->value() : stopped_; }
  AnimationStatus status() const override { return parent_ ? parent_->status() : AnimationStatus::dismissed; }

 private:
  void attach();
  void detach();
  Animation* parent_ = nullptr;
  double stopped_ = 0;
  int token_ = 0, statusToken_ = 0;
};

}  // namespace tk
