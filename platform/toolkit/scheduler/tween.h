#pragma once
// Tweens and tween sequences.
#include "platform/toolkit/scheduler/curves.h"
#include <type_traits>
#include <vector>

namespace tk {

class Animation;

template <class T>
T lerpValue(const T& a, const T& b, double t) {
  if constexpr (std::is_arithmetic_v<T>) return T(a + (b - a) * t);
  else return T::lerp(a, b, t);
}

// A value between begin and end for the progress of an animation, through an optional curve.
template <class T>
struct Tween {
  T begin{}, end{};
  CurvePtr curve;
  T transform(double t) const { return lerpValue(begin, end, curve ? curve->transform(t) : t); }
  T evaluate(const Animation& a) const { return transform(a.value()); }
};

// Tweens run one after another, each for its share of the weights.
template <class T>
struct TweenSequence {
  struct Item {
    Tween<T> tween;
    double weight;
  };
  std::vector<Item> items;
  T transform(double t) const {
    double total = 0;
    for (auto& i : items) total += i.weight;
    double at = 0;
    for (size_t k = 0; k < items.size(); ++k) {
      double span = items[k].weight / total;
      if (t <= at + span || k + 1 == items.size()) return items[k].tween.transform(span > 0 ? (t - at) / span : 1.0);
      at += span;
    }
    return T{};
  }
};

}  // namespace tk
