#pragma once
// Interaction states (pressed, hovered, focused...) of a control, the controller that holds them
// and values resolved from them.
#include "platform/toolkit/foundation/change_notifier.h"
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// One interaction state of a control.
enum class WidgetState : uint16_t { hovered, focused, pressed, dragged, selected, scrolledUnder, disabled, error };

// A set of interaction states, compared by value.
class WidgetStates {
 public:
  constexpr WidgetStates() = default;
  WidgetStates(std::initializer_list<WidgetState> s) {
    for (auto x : s) bits_ |= bit(x);
  }
  bool contains(WidgetState s) const { return bits_ & bit(s); }
  bool empty() const { return bits_ == 0; }
  WidgetStates with(WidgetState s, bool on = true) const {
    WidgetStates r = *this;
    r.bits_ = on ? (bits_ | bit(s)) : (bits_ & ~bit(s));
    return r;
  }
  bool operator==(const WidgetStates&) const = default;

 private:
  static constexpr uint16_t bit(WidgetState s) { return uint16_t(1u << uint16_t(s)); }
  uint16_t bits_ = 0;
};

// The interaction states of one control, shared by the parts that set and read them (a press
// surface, its separator, its button style). Owned by the control's state; listeners hear each change.
class WidgetStatesController : public ChangeNotifier {
 public:
  explicit WidgetStatesController(WidgetStates initial = {}) : value_(initial) {}
  const WidgetStates& value() const { return value_; }
  // Adds or removes one state; notifies only when the set changes.
  void update(WidgetState s, bool on) { set(value_.with(s, on)); }
  void set(WidgetStates v) {
    if (v == value_) return;
    value_ = v;
    notifyListeners();
  }

 private:
  WidgetStates value_;
};

// A value for a state set: a function of the set, or an ordered table of (condition, value) where
// the first condition the set satisfies wins and none matching gives nothing.
template <class T>
class WidgetStateProperty {
 public:
  using Condition = std::function<bool(const WidgetStates&)>;
  WidgetStateProperty() = default;
  // The same value for every set.
  static WidgetStateProperty all(T v) {
    return resolveWith([v](const WidgetStates&) -> std::optional<T> { return v; });
  }
  static WidgetStateProperty resolveWith(std::function<std::optional<T>(const WidgetStates&)> f) {
    WidgetStateProperty p;
    p.fn_ = std::move(f);
    return p;
  }
  static WidgetStateProperty table(std::vector<std::pair<Condition, T>> rows) {
    return resolveWith([rows = std::move(rows)](const WidgetStates& s) -> std::optional<T> {
      for (auto& [cond, v] : rows)
        if (cond(s)) return v;
      return std::nullopt;
    });
  }
  // Conditions for tables.
  static Condition when(WidgetState st) { return [st](const WidgetStates& s) { return s.contains(st); }; }
  static Condition any() { return [](const WidgetStates&) { return true; }; }
  std::optional<T> resolve(const WidgetStates& s) const { return fn_ ? fn_(s) : std::nullopt; }
  explicit operator bool() const { return bool(fn_); }

 private:
  std::function<std::optional<T>(const WidgetStates&)> fn_;
};

}  // namespace tk
