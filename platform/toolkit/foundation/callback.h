#pragma once
// Callbacks with identity: equal only to their own copies.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tk {

// A std::function with an identity token: two Fn compare equal only when one is a copy of the other.
template <class Sig>
class Fn;

// Shares its callable: copies are equal, separately made Fn are not (views compare callbacks this way).
template <class R, class... Args>
class Fn<R(Args...)> {
 public:
  Fn() = default;
  Fn(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Fn> && std::is_invocable_v<F&, Args...>>>
  Fn(F f) : f_(std::make_shared<std::function<R(Args...)>>(std::move(f))) {}
  R operator()(Args... a) const { return (*f_)(std::forward<Args>(a)...); }
  explicit operator bool() const { return f_ && *f_; }
  bool operator==(const Fn& o) const { return f_ == o.f_; }

 private:
  std::shared_ptr<std::function<R(Args...)>> f_;
};

}  // namespace tk
